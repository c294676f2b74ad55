/*
 * Keeps the toolkit's font atlas in step with what the interface draws. FontAtlas holds a bitset
 * of code points to bake and a set of wanted (family, pixel bucket) keys. install seeds the bitset
 * from a language's ranges, note_text grows it from texts, and font adds keys. Any of these
 * changes marks the atlas dirty. prepare, called between frames, turns the bitset into range
 * pairs, clears and rebuilds the whole atlas with every wanted key, and premultiplies its texture.
 * Until then, font answers with the nearest font already baked.
 */
#include "font_atlas.h"

#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tabryn/core/text.h"

namespace tabryn::ui::detail {
namespace {

// An inclusive pair of code points.
struct Range {
  uint32_t first, last;
};
// Code points baked for every language, as inclusive pairs; language_ranges puts these before the
// script's own.
constexpr Range kBaseRanges[] = {{0x0020, 0x00FF}, {0x0100, 0x017F}, {0x0370, 0x03FF}, {0x2000, 0x206F},
                                 {0x20A0, 0x20CF}, {0x2190, 0x21FF}, {0x2200, 0x22FF}, {0x25A0, 0x25FF},
                                 {0xFFFD, 0xFFFD}};

// Extra blocks for scripts the base ranges do not reach; the Latin-script languages add none.
std::vector<Range> script_ranges(Language language) {
  switch (language) {
    case Language::Russian:
    case Language::Serbian: return {{0x0400, 0x052F}};
    case Language::Arabic: return {{0x0600, 0x06FF}, {0x0750, 0x077F}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}};
    case Language::Japanese: return {{0x3000, 0x30FF}, {0x31F0, 0x31FF}, {0xFF00, 0xFFEF}};
    case Language::Chinese: return {{0x3000, 0x303F}, {0xFF00, 0xFFEF}};
    case Language::Korean: return {{0x3000, 0x303F}, {0x3130, 0x318F}, {0xFF00, 0xFFEF}};
    case Language::English:
    case Language::Spanish:
    case Language::Portuguese:
    case Language::German:
    case Language::Czech:
    case Language::French: return {};
  }
  // Reached only for a value outside the enumerators.
  return {};
}

// The toolkit's AddFont without its copy of the font bytes: it copies every file it is given,
// which for a CJK collection is tens of megabytes per family and size. The bytes stay ours (the
// definitions outlive the atlas's build) and the atlas is told it does not own them.
ImFont* add_font_borrowed(ImFontAtlas* atlas, const ImFontConfig& cfg) {
  // A merged config adds glyphs to an existing font, so only a family's first config creates one.
  if (!cfg.MergeMode) atlas->Fonts.push_back(IM_NEW(ImFont));
  atlas->ConfigData.push_back(cfg);
  ImFontConfig& added = atlas->ConfigData.back();
  added.FontDataOwnedByAtlas = false;
  // With no target given, the config targets the last font pushed: the new one, or when merging,
  // the family's first font, pushed just before it in prepare.
  if (added.DstFont == nullptr) added.DstFont = atlas->Fonts.back();
  // -1 marks an unset ellipsis character on the font; only then is the config's value taken.
  if (added.DstFont->EllipsisChar == static_cast<ImWchar>(-1)) added.DstFont->EllipsisChar = cfg.EllipsisChar;
  // Any texture built earlier no longer matches the font list, so it is discarded before the next
  // Build.
  atlas->ClearTexData();
  return added.DstFont;
}

}  // namespace

// Each range becomes two entries, first and last, and a single 0 ends the list as the toolkit
// expects.
std::vector<ImWchar> language_ranges(Language language) {
  std::vector<ImWchar> out;
  auto add = [&](Range r) {
    out.push_back(static_cast<ImWchar>(r.first));
    out.push_back(static_cast<ImWchar>(r.last));
  };
  for (Range r : kBaseRanges) add(r);
  for (Range r : script_ranges(language)) add(r);
  out.push_back(0);
  return out;
}

// The built-in English definitions give the atlas a font from the start; installed_ is then
// cleared, so installed() stays false until a caller installs its own definitions.
FontAtlas::FontAtlas() { install(theme::FontDefinitions::builtin(), Language::English); installed_ = false; }

// Example: 15 px gives 16, 13.005 px gives 13 through the 0.01 tolerance, 60 px gives 48, and a
// NaN or infinite size is treated as 13.
int FontAtlas::bucket_for(float size) {
  const float px = std::isfinite(size) ? size : 13.0f;
  for (int b : kFontBuckets)
    if (static_cast<float>(b) >= px - 0.01f) return b;
  return kFontBuckets[std::size(kFontBuckets) - 1];
}

void FontAtlas::install(theme::FontDefinitions defs, Language language) {
  defs_ = std::move(defs);
  // The glyph set starts over from the language's ranges and the seen-text budget is reset, so
  // characters noted earlier are dropped until noted again; wanted_ is kept, so sizes already
  // asked for are baked again.
  covered_.reset();
  seen_ = 0;
  const std::vector<ImWchar> base = language_ranges(language);
  // Steps by pairs and stops before the terminating 0.
  for (size_t i = 0; i + 1 < base.size(); i += 2)
    for (uint32_t c = base[i]; c <= base[i + 1]; ++c) covered_.set(c);
  // The body text is always there (the toolkit's default font); other families and sizes are baked
  // once a frame asks for them, which keeps the first frame's build small.
  wanted_.insert(Key{"ui", 13});
  dirty_ = true;
  installed_ = true;
}

void FontAtlas::note_text(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    // ASCII bytes are skipped: the base ranges hold the printable ones.
    if (b < 0x80) {
      ++i;
      continue;
    }
    // utf8_next moves i past the whole sequence, so the loop advances on every branch.
    const char32_t c = core::utf8_next(utf8, i);
    if (c >= 0x10000 || covered_[c]) continue;  // beyond 16 bits the toolkit shows the fallback glyph
    // Once the budget is spent the rest of the text is ignored; only install resets it.
    if (seen_ >= kMaxSeenGlyphs) return;
    covered_.set(c);
    ++seen_;
    dirty_ = true;
  }
}

ImFont* FontAtlas::font(std::string_view family, float size) {
  const int bucket = bucket_for(size);
  Key key{std::string(family), bucket};
  if (auto it = baked_.find(key); it != baked_.end()) return it->second;
  // Only the first request for a key marks the atlas dirty; repeats in the same frame do not.
  if (wanted_.insert(key).second) dirty_ = true;
  ImFont* best = nullptr;
  int best_gap = 1 << 30;
  // Nearest baked bucket of the same family; the map iterates buckets in ascending order and the
  // strict < keeps the smaller on a tie, e.g. baked 12 and 16 for a request of 14 gives 12.
  for (const auto& [k, f] : baked_) {
    if (k.first != family) continue;
    const int gap = std::abs(k.second - bucket);
    if (gap < best_gap) best = f, best_gap = gap;
  }
  if (best != nullptr) return best;
  // The atlas's first font, which prepare makes ui at 13.
  ImGuiIO& io = ImGui::GetIO();
  return io.Fonts->Fonts.Size > 0 ? io.Fonts->Fonts[0] : nullptr;
}

bool FontAtlas::prepare(ImFontAtlas* atlas) {
  if (!dirty_) return false;
  dirty_ = false;
  // ranges_ is a member because every config of the build points into it; it must stay unchanged
  // until the next rebuild.
  ranges_.clear();
  // Coalesces set bits into maximal runs, starting at 1 because 0 ends the list. Example: bits
  // 0x100 to 0x17F plus 0x2000 give the pairs (0x100, 0x17F) and (0x2000, 0x2000).
  for (uint32_t c = 1; c < 0x10000; ++c) {
    if (!covered_[c]) continue;
    uint32_t last = c;
    while (last + 1 < 0x10000 && covered_[last + 1]) ++last;
    ranges_.push_back(static_cast<ImWchar>(c));
    ranges_.push_back(static_cast<ImWchar>(last));
    c = last;
  }
  ranges_.push_back(0);

  // Clear frees every font, so the pointers in baked_ are dropped along with them.
  atlas->Clear();
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  baked_.clear();
  // "ui" at 13 first: the toolkit's default font is the atlas's first.
  std::vector<Key> order(wanted_.begin(), wanted_.end());
  std::stable_partition(order.begin(), order.end(), [](const Key& k) { return k == Key{"ui", 13}; });
  for (const Key& key : order) {
    const auto fam = defs_.families.find(key.first);
    std::vector<std::string> list;
    if (fam != defs_.families.end()) list = fam->second;
    // A family with no definition, or an empty one, is baked from the built-in font.
    if (list.empty()) list = {std::string(theme::kBuiltinFont)};
    ImFont* first = nullptr;
    for (const std::string& data_key : list) {
      auto data = defs_.font_data.find(data_key);
      // Keys without data are skipped; the next one found becomes the family's first font.
      if (data == defs_.font_data.end()) continue;
      ImFontConfig cfg;
      cfg.SizePixels = static_cast<float>(key.second);
      // Every font after the first merges into the first, filling only the glyphs it lacks.
      cfg.MergeMode = first != nullptr;
      cfg.GlyphRanges = ranges_.data();
      cfg.OversampleH = cfg.OversampleV = 1;
      std::snprintf(cfg.Name, sizeof cfg.Name, "%s %d %s", key.first.c_str(), key.second, data_key.c_str());
      ImFont* f = nullptr;
      if (data->second->builtin) {
        // Merged after a system font the built-in font draws only what that font lacks.
        f = atlas->AddFontDefault(&cfg);
      } else {
        const std::string& bytes = *data->second->bytes;
        cfg.FontData = const_cast<char*>(bytes.data());
        // The toolkit takes an int size, so larger sizes are clamped.
        cfg.FontDataSize = static_cast<int>(std::min<size_t>(bytes.size(), 0x7FFFFFFF));
        cfg.FontDataOwnedByAtlas = false;
        // Selects the face within a collection file.
        cfg.FontNo = static_cast<int>(data->second->face);
        f = add_font_borrowed(atlas, cfg);
      }
      if (first == nullptr) first = f;
    }
    baked_[key] = first;
  }
  if (!atlas->Build()) {
    // A face FreeType refused at this size: the built-in font alone keeps the window drawing.
    atlas->Clear();
    baked_.clear();
    ImFontConfig cfg;
    cfg.GlyphRanges = ranges_.data();
    ImFont* f = atlas->AddFontDefault(&cfg);
    atlas->Build();
    // Every wanted key now maps to the one default font, whatever its family or size.
    for (const Key& key : order) baked_[key] = f;
  }
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
  // The pixel count is multiplied in size_t rather than int.
  if (pixels != nullptr) premultiply_rgba(pixels, static_cast<size_t>(w) * static_cast<size_t>(h));
  return true;
}

// count is in pixels and p steps four bytes per pixel. Each colour channel becomes round(c·a/255):
// c=200, a=128 gives (25600+127)/255 = 100. Opaque pixels are left untouched.
void premultiply_rgba(unsigned char* p, size_t count) {
  for (size_t i = 0; i < count; ++i, p += 4) {
    const unsigned a = p[3];
    if (a == 255) continue;
    p[0] = static_cast<unsigned char>((p[0] * a + 127) / 255);
    p[1] = static_cast<unsigned char>((p[1] * a + 127) / 255);
    p[2] = static_cast<unsigned char>((p[2] * a + 127) / 255);
  }
}

void premultiply_draw_data(ImDrawData* data) {
  if (data == nullptr) return;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    ImDrawList* list = data->CmdLists[l];
    for (ImDrawVert& v : list->VtxBuffer) {
      const ImU32 c = v.col;
      // Alpha is read through the toolkit's shift macros, so the packing order of the colour word
      // does not matter here.
      const unsigned a = (c >> IM_COL32_A_SHIFT) & 0xFF;
      if (a == 255) continue;
      // The same rounding as premultiply_rgba, applied to one channel inside the packed word;
      // alpha is put back unchanged.
      auto m = [&](int shift) { return ((((c >> shift) & 0xFF) * a + 127) / 255) << shift; };
      v.col = m(IM_COL32_R_SHIFT) | m(IM_COL32_G_SHIFT) | m(IM_COL32_B_SHIFT) | (a << IM_COL32_A_SHIFT);
    }
  }
}

}  // namespace tabryn::ui::detail
