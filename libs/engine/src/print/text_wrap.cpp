// Wrapping cell text for print and stroking border edges. Lines are measured in the font's width
// units and grown word by word, so a paragraph costs one measure of each word rather than one of
// each candidate line.
#include "tabryn/engine/print/text_wrap.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tabryn/core/text.h"
#include "tabryn/pdf/writer.h"

namespace tabryn::print {

namespace {

struct Line {
  std::string text;
  uint64_t units = 0;
};

// Breaks `line` by characters while it is wider than `width` and holds two characters or more: the
// longest prefix that fits (at least one character) goes out as a line.
void break_characters(Line& line, std::vector<std::string>& out, PdfFont font, float size, float width) {
  while (pdf::units_width(size, line.units) > width) {
    const std::string_view t = line.text;
    size_t end = 0;
    core::utf8_next(t, end);
    if (end >= t.size()) return;  // a single character stays, however wide
    uint64_t units = pdf::text_units(font, t.substr(0, end));
    while (end < t.size()) {
      size_t next = end;
      core::utf8_next(t, next);
      const uint64_t u = units + pdf::text_units(font, t.substr(end, next - end));
      if (pdf::units_width(size, u) > width) break;
      end = next;
      units = u;
    }
    out.emplace_back(t.substr(0, end));
    line.text.erase(0, end);
    line.units -= units;
  }
}

}  // namespace

std::vector<std::string> wrap_lines(std::string_view text, PdfFont font, float size, float width) {
  std::vector<std::string> out;
  const uint64_t space = pdf::text_units(font, " ");
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    const std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    Line cur;
    size_t w = 0;
    while (true) {
      const size_t sp = para.find(' ', w);
      const std::string_view word = para.substr(w, sp == std::string_view::npos ? std::string_view::npos : sp - w);
      const uint64_t word_units = pdf::text_units(font, word);
      if (cur.text.empty()) {
        cur.text.assign(word);
        cur.units = word_units;
      } else if (pdf::units_width(size, cur.units + space + word_units) > width) {
        out.push_back(std::move(cur.text));
        cur.text.assign(word);
        cur.units = word_units;
      } else {
        (cur.text += ' ') += word;
        cur.units += space + word_units;
      }
      break_characters(cur, out, font, size, width);
      if (out.size() > kMaxWrapLines) return out;
      if (sp == std::string_view::npos) break;
      w = sp + 1;
    }
    out.push_back(std::move(cur.text));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

namespace {

constexpr float kMinBorderWidth = 0.25f;
constexpr float kMaxBorderWidth = 6.0f;
// Horizontal edges: end points whose y values differ by less than this.
constexpr float kFlatEdge = 0.001f;

struct BorderStroke {
  float width_factor = 1;       // of the base width
  std::array<float, 6> dash{};  // in multiples of max(w, 0.2); zeros past `dash_count`
  size_t dash_count = 0;
};

BorderStroke stroke_of(BorderStyle style) {
  constexpr std::array<float, 6> kDashed{4, 2}, kDotted{1, 1}, kHair{0.75f, 0.75f}, kDashDot{4, 1.5f, 1, 1.5f},
      kDashDotDot{4, 1.5f, 1, 1.5f, 1, 1.5f};
  switch (style) {
    case BorderStyle::None:
    case BorderStyle::Thin:
    case BorderStyle::Double: return {1, {}, 0};
    case BorderStyle::Medium: return {2, {}, 0};
    case BorderStyle::Thick: return {3, {}, 0};
    case BorderStyle::Dashed: return {1, kDashed, 2};
    case BorderStyle::Dotted: return {1, kDotted, 2};
    case BorderStyle::Hair: return {1, kHair, 2};
    case BorderStyle::MediumDashed: return {2, kDashed, 2};
    case BorderStyle::DashDot: return {1, kDashDot, 4};
    case BorderStyle::MediumDashDot:
    case BorderStyle::SlantDashDot: return {2, kDashDot, 4};
    case BorderStyle::DashDotDot: return {1, kDashDotDot, 6};
    case BorderStyle::MediumDashDotDot: return {2, kDashDotDot, 6};
  }
  return {1, {}, 0};
}

}  // namespace

void stroke_border(PdfPage& page, const Color& color, BorderStyle style, const Theme& theme, float x1, float y1,
                   float x2, float y2, float w) {
  if (style == BorderStyle::None) return;
  const Rgb8 rgb = color.resolve(theme).value_or(Rgb8{});
  const PdfColor c{rgb.r, rgb.g, rgb.b, 255};
  if (style == BorderStyle::Double) {
    const float width = std::max(0.75f * w, 0.2f);
    if (std::fabs(y1 - y2) < kFlatEdge) {
      page.line(x1, y1 - w, x2, y2 - w, width, c);
      page.line(x1, y1 + w, x2, y2 + w, width, c);
    } else {
      page.line(x1 - w, y1, x2 - w, y2, width, c);
      page.line(x1 + w, y1, x2 + w, y2, width, c);
    }
    return;
  }
  const BorderStroke s = stroke_of(style);
  const float m = std::max(w, 0.2f);
  std::array<float, 6> dash{};
  for (size_t i = 0; i < s.dash_count; ++i) dash[i] = s.dash[i] * m;
  const float width = std::clamp(s.width_factor * w, kMinBorderWidth, kMaxBorderWidth);
  page.line(x1, y1, x2, y2, width, c, std::span<const float>(dash.data(), s.dash_count));
}

}  // namespace tabryn::print
