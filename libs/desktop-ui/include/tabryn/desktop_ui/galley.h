// Laid-out text: a job of sections (each with its own family, size and colour) wrapped to a width
// and aligned, in mixed directions. Arabic and Hebrew runs are reordered by the bidirectional
// algorithm, Arabic letters take their joined presentation forms (the forms the glyph atlas holds),
// and runs split where the script changes, so Han, kana and Hangul may break between any two
// characters.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/desktop_ui/tk.h"
#include "tabryn/desktop_ui/tk_ui.h"

namespace tabryn::ui::tk {

struct TextSection {
  std::string text;  // UTF-8; invalid bytes become U+FFFD
  std::string family = "ui";
  float size = 13;
  Color color;
};

// Start is the paragraph's own start side: the left edge for left-to-right paragraphs, the right
// edge for right-to-left ones.
enum class Align : uint8_t { Start, Left, Center, Right };

struct LayoutJob {
  std::vector<TextSection> sections;
  float wrap_width = std::numeric_limits<float>::infinity();
  Align align = Align::Start;
  float line_spacing = 1.3f;  // row height as a multiple of the row's largest size
};

// One piece of a row drawn with one section's style in one direction, its text in visual order.
struct GlyphRun {
  Vec2 pos;  // top-left corner, relative to the galley's origin
  float width = 0;
  std::string text;
  size_t section = 0;
  bool rtl = false;
  uint32_t script = 0;  // ISO 15924 tag as HarfBuzz gives it ('Arab', 'Latn' ...); 0 for common
};
struct GalleyRow {
  std::vector<GlyphRun> runs;  // left to right
  float y = 0, width = 0, height = 0;
  bool rtl = false;  // the paragraph's direction
};
struct Galley {
  std::vector<GalleyRow> rows;
  Vec2 size;
};

// Characters in one job at most; the rest is dropped (a cell holds at most 32,767).
inline constexpr size_t kMaxGalleyChars = 65536;

// Lays the job out; `measure` gives the width of a run's text in its family and size.
Galley layout(const LayoutJob& job, const TextMeasure& measure);
// Whether a text holds right-to-left letters or direction marks, which the galley must order and join
// before the atlas sees them; most cell and label texts do not, and are drawn as they are.
bool needs_bidi(std::string_view text);
// Records the galley's runs as texts in their sections' styles, at `origin`.
void paint_galley(Painter& painter, Vec2 origin, const Galley& galley, const LayoutJob& job);

}  // namespace tabryn::ui::tk
