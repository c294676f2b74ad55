// Text layout in mixed directions: FriBiDi resolves the embedding levels, joins and shapes Arabic
// into presentation forms, mirrors brackets and reorders each row; HarfBuzz's Unicode data splits
// runs by script and tells where ideographic text may break. Rows break in logical order at
// spaces (or between ideographs), then each row is reordered for display.
#include "tabryn/desktop_ui/galley.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "tabryn/core/text.h"

namespace tabryn::ui::tk {
namespace {

struct Paragraph {
  std::vector<FriBidiChar> chars;     // shaped, logical order
  std::vector<uint32_t> sections;     // per character
  std::vector<FriBidiCharType> types;
  std::vector<FriBidiLevel> levels;
  FriBidiParType base = FRIBIDI_PAR_LTR;
};

uint32_t script_of(hb_unicode_funcs_t* uf, FriBidiChar c) {
  const hb_script_t s = hb_unicode_script(uf, c);
  if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN) return 0;
  return static_cast<uint32_t>(s);
}

bool ideographic(uint32_t script) {
  return script == HB_SCRIPT_HAN || script == HB_SCRIPT_HIRAGANA || script == HB_SCRIPT_KATAKANA ||
         script == HB_SCRIPT_HANGUL || script == HB_SCRIPT_BOPOMOFO;
}

void resolve(Paragraph& p) {
  const auto n = static_cast<FriBidiStrIndex>(p.chars.size());
  p.types.resize(p.chars.size());
  p.levels.assign(p.chars.size(), 0);
  if (n == 0) return;
  std::vector<FriBidiBracketType> brackets(p.chars.size());
  fribidi_get_bidi_types(p.chars.data(), n, p.types.data());
  fribidi_get_bracket_types(p.chars.data(), n, p.types.data(), brackets.data());
  p.base = FRIBIDI_PAR_ON;
  if (fribidi_get_par_embedding_levels_ex(p.types.data(), brackets.data(), n, &p.base, p.levels.data()) == 0) {
    p.base = FRIBIDI_PAR_LTR;
    std::fill(p.levels.begin(), p.levels.end(), 0);
    return;
  }
  std::vector<FriBidiArabicProp> props(p.chars.size());
  fribidi_get_joining_types(p.chars.data(), n, props.data());
  fribidi_join_arabic(p.types.data(), n, p.levels.data(), props.data());
  fribidi_shape(FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC, p.levels.data(), n, props.data(), p.chars.data());
}

std::string utf8_of(const Paragraph& p, const std::vector<FriBidiStrIndex>& order, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    const FriBidiChar c = p.chars[order[i]];
    // Lam-alef ligatures leave a zero-width filler behind the joined pair.
    if (c == 0xFEFF) continue;
    core::utf8_append(out, c);
  }
  return out;
}

}  // namespace

Galley layout(const LayoutJob& job, const TextMeasure& measure) {
  hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
  Galley g;
  // Split the job into paragraphs at line feeds, keeping each character's section.
  std::vector<Paragraph> paragraphs(1);
  size_t total = 0;
  for (uint32_t s = 0; s < job.sections.size(); ++s) {
    const std::string& t = job.sections[s].text;
    for (size_t i = 0; i < t.size() && total < kMaxGalleyChars;) {
      const char32_t c = core::utf8_next(t, i);
      ++total;
      if (c == U'\n') {
        paragraphs.emplace_back();
        continue;
      }
      if (c == U'\r') continue;
      paragraphs.back().chars.push_back(c);
      paragraphs.back().sections.push_back(s);
    }
  }
  const float wrap = job.wrap_width > 0 ? job.wrap_width : std::numeric_limits<float>::infinity();
  auto style = [&](uint32_t s) -> const TextSection& { return job.sections[s]; };
  auto char_width = [&](const Paragraph& p, size_t i) {
    std::string u;
    core::utf8_append(u, p.chars[i]);
    const TextSection& st = style(p.sections[i]);
    return measure(u, st.family, st.size);
  };

  float y = 0;
  for (Paragraph& p : paragraphs) {
    resolve(p);
    const bool rtl = FRIBIDI_IS_RTL(p.base);
    const size_t n = p.chars.size();
    // Break opportunities in logical order: after white space, and around ideographs.
    std::vector<float> widths(n);
    for (size_t i = 0; i < n; ++i) widths[i] = char_width(p, i);
    std::vector<std::pair<size_t, size_t>> lines;  // [from, to)
    size_t line_start = 0;
    float line_w = 0;
    size_t i = 0;
    while (i < n) {
      // The next unbreakable piece: up to and including trailing white space, or one ideograph.
      size_t j = i;
      float w = 0;
      if (ideographic(script_of(uf, p.chars[i]))) {
        w = widths[j++];
      } else {
        while (j < n && !core::is_white_space(p.chars[j]) && !ideographic(script_of(uf, p.chars[j]))) w += widths[j++];
      }
      float trailing = 0;
      while (j < n && core::is_white_space(p.chars[j])) trailing += widths[j++];
      if (line_w + w > wrap && j > i && line_start < i) {
        lines.emplace_back(line_start, i);
        line_start = i;
        line_w = 0;
      }
      if (w > wrap && line_start == i) {
        // A piece wider than the row breaks between characters.
        size_t k = i;
        float acc = 0;
        while (k < j) {
          if (acc + widths[k] > wrap && k > line_start) {
            lines.emplace_back(line_start, k);
            line_start = k;
            acc = 0;
          }
          acc += widths[k++];
        }
        line_w = acc;
      } else {
        line_w += w + trailing;
      }
      i = j;
    }
    lines.emplace_back(line_start, n);

    std::vector<FriBidiStrIndex> map(n);
    for (size_t k = 0; k < n; ++k) map[k] = static_cast<FriBidiStrIndex>(k);
    for (auto [from, to] : lines) {
      GalleyRow row;
      row.rtl = rtl;
      std::vector<FriBidiLevel> levels = p.levels;  // reordering rewrites trailing white space levels
      if (to > from &&
          fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, p.types.data(), static_cast<FriBidiStrIndex>(to - from),
                               static_cast<FriBidiStrIndex>(from), p.base, levels.data(), nullptr, map.data()) == 0) {
        // Out of memory inside the library: the row stays in logical order.
        for (size_t k = from; k < to; ++k) map[k] = static_cast<FriBidiStrIndex>(k);
      }
      float size = 0;
      for (size_t k = from; k < to; ++k) size = std::max(size, style(p.sections[k]).size);
      if (to == from) size = job.sections.empty() ? 13 : job.sections.front().size;
      // Runs: visual stretches of one section, one direction and one script.
      float x = 0;
      size_t k = from;
      while (k < to) {
        const size_t logical = static_cast<size_t>(map[k]);
        const uint32_t sec = p.sections[logical];
        const bool r = FRIBIDI_LEVEL_IS_RTL(levels[logical]);
        uint32_t script = script_of(uf, p.chars[logical]);
        size_t e = k + 1;
        while (e < to) {
          const size_t l = static_cast<size_t>(map[e]);
          if (p.sections[l] != sec || FRIBIDI_LEVEL_IS_RTL(levels[l]) != r) break;
          const uint32_t s = script_of(uf, p.chars[l]);
          if (s != 0 && script != 0 && s != script) break;
          if (script == 0) script = s;
          ++e;
        }
        GlyphRun run;
        run.text = utf8_of(p, map, k, e);
        run.section = sec;
        run.rtl = r;
        run.script = script;
        run.width = run.text.empty() ? 0 : measure(run.text, style(sec).family, style(sec).size);
        run.pos = {x, y};
        x += run.width;
        if (!run.text.empty()) row.runs.push_back(std::move(run));
        k = e;
      }
      row.width = x;
      row.height = size * job.line_spacing;
      row.y = y;
      g.size.x = std::max(g.size.x, row.width);
      y += row.height;
      g.rows.push_back(std::move(row));
    }
  }
  g.size.y = y;
  // Alignment within the wrap width, or within the widest row when nothing wraps.
  const float box = std::isfinite(wrap) ? wrap : g.size.x;
  for (GalleyRow& row : g.rows) {
    Align a = job.align;
    if (a == Align::Start) a = row.rtl ? Align::Right : Align::Left;
    const float shift = a == Align::Left ? 0 : a == Align::Center ? (box - row.width) / 2 : box - row.width;
    for (GlyphRun& run : row.runs) run.pos.x += shift;
  }
  return g;
}

void paint_galley(Painter& painter, Vec2 origin, const Galley& galley, const LayoutJob& job) {
  for (const GalleyRow& row : galley.rows)
    for (const GlyphRun& run : row.runs) {
      if (run.section >= job.sections.size()) continue;
      const TextSection& s = job.sections[run.section];
      // Rows share a baseline: smaller sections sit lower by the difference in size.
      const float drop = row.height / job.line_spacing - s.size;
      painter.text({origin.x + run.pos.x, origin.y + run.pos.y + std::max(0.0f, drop)}, run.text, s.family, s.size,
                   s.color);
    }
}

bool needs_bidi(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const char32_t c = core::utf8_next(text, i);
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
        (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
      return true;
  }
  return false;
}

}  // namespace tabryn::ui::tk
