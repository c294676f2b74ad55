// Choosing the section that shows a number, the minus sign, and the Text and General section
// renderers.
#include <algorithm>
#include <cmath>

#include "tabryn/numfmt/digits.h"
#include "tabryn/numfmt/render.h"

namespace tabryn::numfmt {

namespace {

// Picks which section of a compiled format shows a number and renders it there. format_number
// chooses the section from the value's sign or from the sections' conditions, and falls back to
// General output when the format or the chosen index has no numeric section. It then dispatches on
// the section kind and adds a minus only when a single section must show a negative value. The
// Text and General section renderers walk the tokens, emit literal text and record the first Fill
// position for later padding. kMaxGeneralSignRun caps the run of '#' shown when a General token's
// number does not fit.
constexpr uint32_t kMaxGeneralSignRun = 11;

// Precondition: the section has a condition, which every caller checks before calling. A NaN x
// fails every operator except NotEqual.
bool meets(const FormatSection& s, double x) {
  const double b = s.condition_bound;
  switch (*s.condition_op) {
    case ConditionOp::Equal:
      return x == b;
    case ConditionOp::NotEqual:
      return x != b;
    case ConditionOp::Less:
      return x < b;
    case ConditionOp::LessEqual:
      return x <= b;
    case ConditionOp::Greater:
      return x > b;
    case ConditionOp::GreaterEqual:
      return x >= b;
  }
  return false;
}

// Output for formats with no usable section: General text at the standard width, or the overflow
// text when the number cannot fit.
NumberRendering general_style(double x) {
  NumberRendering r;
  auto text = general_to_width(x, kGeneralWidth);
  r.rendered.text = text ? std::move(*text) : std::string(kOverflowText);
  r.rendered.numeric = true;
  return r;
}

}  // namespace

// Shifting the fill position by the prefix length keeps it on the same character after the text
// moves right.
void Rendered::insert_front(Rendered& r, std::string_view prefix) {
  r.text.insert(0, prefix);
  if (r.fill) r.fill->pos += prefix.size();
}

Rendered render_text_section(const FormatSection& section, std::string_view text) {
  Rendered r;
  for (const FormatToken& t : section.tokens) {
    if (t.tag == TokenTag::TextPlaceholder) {
      r.text += text;
    } else if (t.tag == TokenTag::Fill) {
      // Only the first Fill token counts; later ones are dropped.
      if (!r.fill) r.fill = FillMark{t.ch, r.text.size()};
    } else {
      r.text += t.text();
    }
  }
  return r;
}

Rendered render_general_section(const FormatSection& section, double x, uint32_t width) {
  Rendered r;
  for (const FormatToken& t : section.tokens) {
    if (t.tag == TokenTag::General) {
      if (auto g = general_to_width(x, width)) {
        r.text += *g;
      } else {
        // When the number cannot fit, it is replaced by a run of '#' as long as the width, kept
        // between 1 and 11 characters.
        r.text.append(std::clamp<uint32_t>(width, 1, kMaxGeneralSignRun), '#');
      }
    } else if (t.tag == TokenTag::Fill) {
      if (!r.fill) r.fill = FillMark{t.ch, r.text.size()};
    } else {
      r.text += t.text();
    }
  }
  return r;
}

NumberRendering format_number(const NumberFormat& format, double x, DateSystem date_system) {
  const uint64_t e = format.numeric_sections;
  if (format.is_general || e == 0 || e > format.sections.size()) return general_style(x);
  const auto& secs = format.sections;
  const bool c0 = secs[0].condition_op.has_value();
  const bool c1 = e >= 2 && secs[1].condition_op.has_value();
  size_t index;
  if (!c0 && !c1) {
    // Sign-based choice: with two sections negatives use the second, and with three, zero uses the
    // third. For example, x = -5 with e = 3 picks 1, and x = 0 with e = 2 picks 0.
    index = (e >= 2 && x < 0) ? 1 : (e >= 3 && x == 0) ? 2 : 0;
  } else if (c0) {
    // A failed first condition falls to the second section, which must also pass if it has its own
    // condition; otherwise the third is used.
    index = meets(secs[0], x) ? 0 : (!c1 || meets(secs[1], x)) ? 1 : 2;
  } else {
    index = meets(secs[1], x) ? 1 : 0;
  }
  // Conditions can pick a section the format lacks. For example, a single conditional section
  // whose test fails gives index 1 >= e = 1, so General output is used.
  if (index >= e) return general_style(x);

  const FormatSection& sec = secs[index];
  // Only a lone section shows the sign itself; with several sections the chosen one renders the
  // magnitude with no minus.
  const bool is_signed = e == 1 && x < 0;
  const double mag = std::fabs(x);
  NumberRendering out;
  Rendered& r = out.rendered;
  bool all_zero = false;
  switch (sec.kind) {
    case SectionKind::Number: {
      SectionRendering s = render_number_section(sec, mag);
      r = std::move(s.rendered);
      all_zero = s.all_zero;
      break;
    }
    case SectionKind::DateTime: {
      std::optional<Rendered> d;
      // A negative value in a lone section never reaches the date renderer, so it gets the same
      // overflow output as a date the renderer rejects.
      if (!is_signed) d = render_datetime_section(sec, mag, date_system);
      if (!d) {
        r.text = std::string(kOverflowText);
        r.color = sec.color;
        r.numeric = true;
        out.overflowed = true;
        return out;
      }
      r = std::move(*d);
      break;
    }
    case SectionKind::Text: {
      // The signed x, not mag, fills the text placeholder, so its own minus appears; for that
      // reason the minus prefix step below skips Text sections.
      auto g = general_to_width(x, kGeneralWidth);
      r = render_text_section(sec, g ? *g : std::string());
      break;
    }
    case SectionKind::General:
      // One place fewer when a minus will be prefixed, so the sign and the digits together keep
      // the General width.
      r = render_general_section(sec, mag, is_signed ? kGeneralWidth - 1 : kGeneralWidth);
      break;
  }
  // A Number section whose shown digits are all zero, such as -0.001 under "0.00", gets no minus.
  if (is_signed && sec.kind != SectionKind::Text && !all_zero) Rendered::insert_front(r, "-");
  r.color = sec.color;
  r.numeric = true;
  return out;
}

}  // namespace tabryn::numfmt
