// The toolkit's font atlas built from the font definitions: each named family at the sizes the
// frames asked for (baked in buckets), its fonts merged glyph by glyph in the family's order,
// rasterised by FreeType. The glyphs are the language's and those of the texts seen so far; a
// change in any of them rebuilds the atlas between two frames, never during one.
#pragma once

#include <imgui.h>

#include <bitset>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/desktop_ui/fonts.h"
#include "tabryn/desktop_ui/language.h"

namespace tabryn::ui::detail {

// Sizes in pixels at which families are baked; a request takes the smallest bucket at least as
// large, or the largest.
inline constexpr int kFontBuckets[] = {10, 11, 12, 13, 14, 16, 18, 20, 24, 28, 32, 40, 48};
// Glyphs added from texts seen, beyond the language's own ranges: past this, further characters
// show the fallback glyph (a sheet of many thousand Han characters would outgrow the texture).
inline constexpr size_t kMaxSeenGlyphs = 4096;

class FontAtlas {
 public:
  FontAtlas();
  // New definitions for an interface language: every bucket is baked again by the next prepare.
  void install(theme::FontDefinitions defs, Language language);
  // Outside a frame: rebuilds `atlas` when the definitions, the buckets or the glyphs changed,
  // with colours premultiplied in its texture. True when it was rebuilt (the renderer then uploads
  // the texture again).
  bool prepare(ImFontAtlas* atlas);
  // The font of `family` for `size` pixels: its bucket when baked, else the nearest baked bucket
  // of the family (the missing one is baked before the next frame), else the atlas's first font.
  ImFont* font(std::string_view family, float size);
  // Notes the characters of a text that the atlas does not hold yet.
  void note_text(std::string_view utf8);
  bool has_glyph(uint32_t codepoint) const { return codepoint < 0x10000 && covered_[codepoint]; }
  bool installed() const { return installed_; }
  const theme::FontDefinitions& definitions() const { return defs_; }
  static int bucket_for(float size);

 private:
  using Key = std::pair<std::string, int>;
  theme::FontDefinitions defs_ = theme::FontDefinitions::builtin();
  std::set<Key> wanted_;
  std::map<Key, ImFont*> baked_;
  std::vector<ImWchar> ranges_;
  std::bitset<0x10000> covered_;  // glyphs the next build includes
  size_t seen_ = 0;
  bool dirty_ = true;
  bool installed_ = false;
};

// The code points of a language's script, as the toolkit's zero-ended range pairs, beside Basic
// Latin, Latin-1, Latin Extended-A, Greek, general punctuation and currency signs.
std::vector<ImWchar> language_ranges(Language language);

// Premultiplies every vertex colour of the frame's draw lists: the toolkit mixes straight colours
// (its own, and the unmultiplied palette values, which come back exactly), and the renderer blends
// premultiplied (one, one minus source alpha). Fully transparent vertices, such as the toolkit's
// anti-aliasing fringes, become transparent black.
void premultiply_draw_data(ImDrawData* data);
// Premultiplies an RGBA texture in place.
void premultiply_rgba(unsigned char* pixels, size_t count);

}  // namespace tabryn::ui::detail
