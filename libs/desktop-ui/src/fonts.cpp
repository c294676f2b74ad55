/*
 * Finds system fonts for each interface and cell family and gathers them into FontDefinitions for
 * the atlas. raw_candidates lists fixed file paths per family for macOS and Linux folder layouts.
 * font_candidates adds a fontconfig match and drops relative paths, and load_first_font returns
 * the first candidate FreeType accepts. install_fonts runs the whole pass: it marks the file cache
 * unused, loads script fallbacks, builds each main family's list of data keys, and appends an
 * optional Arabic font. It then drops data FreeType rejects and evicts cache entries the pass did
 * not touch.
 */
#include "tabryn/desktop_ui/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <system_error>

namespace tabryn::ui::theme {
namespace {

namespace fs = std::filesystem;

// The largest font file read for any family; CJK collections are about 20 MiB.
constexpr uint64_t kMaxFontFileBytes = 256ull << 20;

// Linux font roots, each list searched in its own order: kL4 for the Latin families, the others
// for the CJK, Thai and Hebrew, and symbol families as raw_candidates uses them.
const std::vector<std::string> kL4 = {"/usr/share/fonts/truetype", "/usr/share/fonts", "/usr/local/share/fonts",
                                      "/usr/share/fonts/TTF"};
const std::vector<std::string> kL10 = {"/usr/share/fonts/opentype/noto", "/usr/share/fonts/google-noto-cjk",
                                       "/usr/share/fonts/noto-cjk",       "/usr/share/fonts/truetype/noto",
                                       "/usr/share/fonts/noto",           "/usr/share/fonts/truetype",
                                       "/usr/share/fonts/TTF",            "/usr/share/fonts",
                                       "/usr/local/share/fonts",          "/usr/local/share/fonts/noto-cjk"};
const std::vector<std::string> kLT = {"/usr/share/fonts/truetype/noto", "/usr/share/fonts/opentype/noto",
                                      "/usr/share/fonts/truetype", "/usr/share/fonts"};
const std::vector<std::string> kLD = {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu-sans-fonts",
                                      "/usr/share/fonts/TTF",             "/usr/share/fonts/dejavu",
                                      "/usr/share/fonts/truetype/ttf-dejavu", "/usr/local/share/fonts/dejavu",
                                      "/usr/local/share/fonts"};
const std::vector<std::string> kLS = {"/usr/share/fonts/noto", "/usr/share/fonts/truetype/noto",
                                      "/usr/share/fonts/opentype/noto", "/usr/share/fonts/google-noto-sans-symbols-2-fonts",
                                      "/usr/share/fonts/google-noto", "/usr/local/share/fonts/noto"};
// The macOS system and supplemental font folders.
const std::string kM = "/System/Library/Fonts";
const std::string kMS = "/System/Library/Fonts/Supplemental";

// The families install_fonts builds from system fonts; a file found for one is stored under the
// family's name with a "sys-" prefix.
const char* const kMainFamilies[] = {"ui", "ui-bold", "cell", "cell-bold", "cell-italic", "cell-bold-italic",
                                     "serif", "mono"};

// For each cell family, the file names tried after the family name, in the order raw_candidates
// lays them out.
struct CellFiles {
  const char *family, *office, *carlito, *arial, *liberation, *dejavu;
};
const CellFiles kCellFiles[] = {
    {"cell", "Calibri.ttf", "Carlito-Regular.ttf", "Arial.ttf", "LiberationSans-Regular.ttf", "DejaVuSans.ttf"},
    {"cell-bold", "Calibri Bold.ttf", "Carlito-Bold.ttf", "Arial Bold.ttf", "LiberationSans-Bold.ttf",
     "DejaVuSans-Bold.ttf"},
    {"cell-italic", "Calibri Italic.ttf", "Carlito-Italic.ttf", "Arial Italic.ttf", "LiberationSans-Italic.ttf",
     "DejaVuSans-Oblique.ttf"},
    {"cell-bold-italic", "Calibri Bold Italic.ttf", "Carlito-BoldItalic.ttf", "Arial Bold Italic.ttf",
     "LiberationSans-BoldItalic.ttf", "DejaVuSans-BoldOblique.ttf"},
};

// The macOS per-user font folder.
std::string user_font_path(const FontEnv& env, std::string_view file) {
  // Without a home folder the path is empty, and font_candidates later drops it.
  if (env.home.empty()) return {};
  return env.home + "/Library/Fonts/" + std::string(file);
}

// Liberation 2 installs under its own folder name; both are tried, the newer first.
void add_liberation(std::vector<FontCandidate>& out, const std::string& d, std::string_view file) {
  out.push_back({d + "/liberation2/" + std::string(file)});
  out.push_back({d + "/liberation/" + std::string(file)});
}

// List order is preference, since load_first_font takes the first usable entry; a face index picks
// one face of a collection file. A name matching no branch and no kCellFiles entry gets an empty
// list.
std::vector<FontCandidate> raw_candidates(const FontEnv& env, std::string_view family) {
  std::vector<FontCandidate> c;
  // Appends every file of rest under every directory, directories outer, so all files are tried in
  // the first directory before any in the second.
  auto each = [&](const std::vector<std::string>& dirs, std::initializer_list<FontCandidate> rest) {
    for (const auto& d : dirs)
      for (const auto& r : rest) c.push_back({d + r.path, r.face});
  };
  if (family == "ui") {
    c = {{kM + "/SFNS.ttf"}, {kM + "/HelveticaNeue.ttc"}};
    for (const auto& d : kL4) {
      c.push_back({d + "/cantarell/Cantarell-Regular.otf"});
      c.push_back({d + "/noto/NotoSans-Regular.ttf"});
      c.push_back({d + "/dejavu/DejaVuSans.ttf"});
      add_liberation(c, d, "LiberationSans-Regular.ttf");
    }
    c.insert(c.end(), {{"/usr/share/fonts/abattis-cantarell-fonts/Cantarell-Regular.otf"},
                       {"/usr/share/fonts/google-noto/NotoSans-Regular.ttf"},
                       {"/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf"},
                       {"/usr/share/fonts/liberation-sans-fonts/LiberationSans-Regular.ttf"}});
  } else if (family == "ui-bold") {
    c = {{kM + "/HelveticaNeue.ttc", 1}};
    for (const auto& d : kL4) {
      c.push_back({d + "/noto/NotoSans-Bold.ttf"});
      c.push_back({d + "/dejavu/DejaVuSans-Bold.ttf"});
      add_liberation(c, d, "LiberationSans-Bold.ttf");
    }
    c.insert(c.end(), {{"/usr/share/fonts/google-noto/NotoSans-Bold.ttf"},
                       {"/usr/share/fonts/dejavu-sans-fonts/DejaVuSans-Bold.ttf"},
                       {"/usr/share/fonts/liberation-sans-fonts/LiberationSans-Bold.ttf"}});
  } else if (family == "serif") {
    c = {{kMS + "/Times New Roman.ttf"}};
    for (const auto& d : kL4) {
      add_liberation(c, d, "LiberationSerif-Regular.ttf");
      c.push_back({d + "/dejavu/DejaVuSerif.ttf"});
    }
  } else if (family == "mono") {
    c = {{kM + "/SFNSMono.ttf"}, {kM + "/Menlo.ttc"}};
    each(kL4, {{"/dejavu/DejaVuSansMono.ttf"}});
  } else if (family == "sys-cjk-han-ja") {
    c = {{kM + "/ヒラギノ角ゴシック W3.ttc"}};
    // The same collection file appears under each CJK family with a different face index (0, 2 and
    // 1 here and below), so each script takes its own face.
    each(kL10, {{"/NotoSansCJKjp-Regular.otf"}, {"/NotoSansCJK-Regular.ttc", 0}});
  } else if (family == "sys-cjk-han-zh") {
    c = {{kM + "/Hiragino Sans GB.ttc"}, {kM + "/PingFang.ttc"}};
    each(kL10, {{"/NotoSansCJKsc-Regular.otf"}, {"/NotoSansCJK-Regular.ttc", 2}});
    each(kL10, {{"/wqy/wqy-microhei.ttc"}, {"/wenquanyi/wqy-microhei.ttc"}, {"/wqy-microhei.ttc"}});
  } else if (family == "sys-cjk-hangul") {
    c = {{kM + "/AppleSDGothicNeo.ttc"}};
    each(kL10, {{"/NotoSansCJKkr-Regular.otf"}, {"/NotoSansCJK-Regular.ttc", 1}});
  } else if (family == "sys-thai") {
    c = {{kMS + "/Thonburi.ttc"}, {kM + "/SukhumvitSet.ttc"}};
    each(kLT, {{"/NotoSansThai-Regular.ttf"}, {"/tlwg/Garuda.ttf"}, {"/garuda/Garuda.ttf"}});
  } else if (family == "sys-hebrew") {
    c = {{kM + "/ArialHB.ttc"},     {kM + "/SFHebrew.ttf"},      {kMS + "/Arial Hebrew.ttf"},
         {kMS + "/David.ttf"},      {kM + "/LucidaGrande.ttc"},  {kM + "/Lucida Grande.ttc"}};
    each(kLT, {{"/NotoSansHebrew-Regular.ttf"}, {"/dejavu/DejaVuSans.ttf"}, {"/freefont/FreeSans.ttf"}});
  } else if (family == "sys-symbols") {
    c = {{"/System/Library/Fonts/Apple Symbols.ttf"}};
    each(kLD, {{"/DejaVuSans.ttf"}});
  } else if (family == "sys-symbols-2") {
    each(kLS, {{"/NotoSansSymbols2-Regular.ttf"}});
  } else {
    // Any other name is looked up in kCellFiles; a name not there gets no candidates.
    for (const auto& f : kCellFiles) {
      if (family != f.family) continue;
      c.push_back({"/Library/Fonts/" + std::string(f.office)});
      c.push_back({user_font_path(env, f.office)});
      for (const auto& d : kL4) {
        c.push_back({d + "/crosextra/" + f.carlito});
        c.push_back({d + "/carlito/" + f.carlito});
      }
      c.push_back({user_font_path(env, f.carlito)});
      c.push_back({kMS + "/" + f.arial});
      for (const auto& d : kL4) {
        add_liberation(c, d, f.liberation);
        c.push_back({d + "/dejavu/" + std::string(f.dejavu)});
      }
    }
  }
  return c;
}

// Font files read before, by path, with the modification time and size they had: a rebuild of the
// definitions (the first frame, a switch to or from Japanese) reads a file again only when it
// changed. Entries a build did not use are dropped at its end.
struct CachedFile {
  fs::file_time_type mtime;
  uint64_t size = 0;
  // Shared with the FontData built from it, so the cache and the definitions hold one copy of a
  // file.
  std::shared_ptr<const std::string> bytes;
  // Cleared on every entry by begin_cache_use, set again when a pass reads or reuses the file.
  bool used = false;
};
// Guards the cache map; read_file reads from disk outside this lock.
std::mutex g_cache_mutex;
// Function-local static, created on first use.
std::map<std::string, CachedFile>& file_cache() {
  static std::map<std::string, CachedFile> cache;
  return cache;
}

// Reads a whole regular file of at most `limit` bytes; nothing when it cannot.
std::shared_ptr<const std::string> read_file(const fs::path& p, uint64_t limit) {
  std::error_code ec;
  auto st = fs::status(p, ec);
  // Directories, devices and missing paths give nothing.
  if (ec || !fs::is_regular_file(st)) return nullptr;
  uint64_t size = fs::file_size(p, ec);
  if (ec || size > limit) return nullptr;
  const fs::file_time_type mtime = fs::last_write_time(p, ec);
  if (ec) return nullptr;
  {
    std::lock_guard lock(g_cache_mutex);
    auto it = file_cache().find(p.string());
    // A hit needs the same modification time and size; otherwise the file is read again and
    // replaces the entry.
    if (it != file_cache().end() && it->second.mtime == mtime && it->second.size == size) {
      it->second.used = true;
      return it->second.bytes;
    }
  }
  // Read without the lock, so other lookups are not held up by a large file.
  std::ifstream in(p, std::ios::binary);
  if (!in) return nullptr;
  std::string bytes(size, '\0');
  // A short read gives nothing rather than a partly zero buffer.
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return nullptr;
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  std::lock_guard lock(g_cache_mutex);
  file_cache()[p.string()] = CachedFile{mtime, size, shared, true};
  return shared;
}

// Called at the start of install_fonts; drop_unused_cache at its end removes the entries the pass
// never touched.
void begin_cache_use() {
  std::lock_guard lock(g_cache_mutex);
  for (auto& [_, f] : file_cache()) f.used = false;
}
void drop_unused_cache() {
  std::lock_guard lock(g_cache_mutex);
  std::erase_if(file_cache(), [](const auto& e) { return !e.second.used; });
}

// fontconfig's best match for a pattern, when it is an absolute path.
std::optional<FontCandidate> fontconfig_match(std::string_view pattern) {
  // Serialises every match, as the loaded configuration is shared by all callers.
  static std::mutex m;
  std::lock_guard lock(m);
  // Loading the configuration reads every cache file of the system: once per process is enough.
  static FcConfig* const config = FcInitLoadConfigAndFonts();
  // A failed load stays null for the whole process, and every later call returns nothing.
  if (config == nullptr) return std::nullopt;
  std::optional<FontCandidate> out;
  // Parses fontconfig name syntax such as "sans-serif:bold", as produced by fontconfig_pattern.
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(std::string(pattern).c_str()));
  if (pat != nullptr) {
    // Configuration and default substitutions fill in the pattern before matching.
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pat, &result)) {
      FcChar8* file = nullptr;
      int index = 0;
      // Only an absolute file path is accepted.
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr && file[0] == '/') {
        // A missing index leaves 0, and a negative one is clamped to 0.
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        out = FontCandidate{reinterpret_cast<const char*>(file), static_cast<uint32_t>(std::max(0, index))};
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
  }
  return out;
}

fs::path rooted(const FontEnv& env, const std::string& path) {
  if (env.root.empty()) return path;
  return env.root / fs::path(path).relative_path();
}

// Warnings are optional; a null list discards them.
void warn(FontWarnings* w, std::string s) {
  if (w) w->push_back(std::move(s));
}

}  // namespace

// The built-in font as the only entry of both the proportional and the monospace family.
FontDefinitions FontDefinitions::builtin() {
  FontDefinitions d;
  FontData builtin;
  builtin.builtin = true;
  d.font_data[std::string(kBuiltinFont)] = std::make_shared<FontData>(std::move(builtin));
  d.families[std::string(kProportional)] = {std::string(kBuiltinFont)};
  d.families[std::string(kMonospace)] = {std::string(kBuiltinFont)};
  return d;
}

// Takes the home folder and an optional Arabic font path from the environment and turns fontconfig
// on.
FontEnv FontEnv::from_process() {
  FontEnv env;
  if (const char* h = std::getenv("HOME")) env.home = h;
  if (const char* a = std::getenv("MV_ARABIC_FONT")) env.arabic_font = a;
  env.use_fontconfig = true;
  return env;
}

// Opens the face with its own FreeType library instance and accepts it only with a cmap table of
// at least 4 bytes and at least one charmap. A size beyond FT_Long is rejected before FreeType
// sees it.
bool font_is_usable(std::string_view bytes, uint32_t face) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return false;
  FT_Face f = nullptr;
  bool ok = false;
  if (bytes.size() <= static_cast<size_t>(std::numeric_limits<FT_Long>::max()) &&
      FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()),
                         static_cast<FT_Long>(face), &f) == 0) {
    FT_ULong len = 0;
    ok = FT_Load_Sfnt_Table(f, TTAG_cmap, 0, nullptr, &len) == 0 && len >= 4 && f->num_charmaps > 0;
    FT_Done_Face(f);
  }
  FT_Done_FreeType(lib);
  return ok;
}

// Script fallback families and unknown names give an empty pattern, so fontconfig is not asked for
// them.
std::string_view fontconfig_pattern(std::string_view family) {
  if (family == "ui" || family == "cell") return "sans-serif";
  if (family == "ui-bold" || family == "cell-bold") return "sans-serif:bold";
  if (family == "cell-italic") return "sans-serif:italic";
  if (family == "cell-bold-italic") return "sans-serif:bold:italic";
  if (family == "serif") return "serif";
  if (family == "mono") return "monospace";
  return {};
}

std::vector<FontCandidate> font_candidates(const FontEnv& env, std::string_view family) {
  auto all = raw_candidates(env, family);
  // fontconfig knows only the running system's fonts, so it is not asked when paths are read under
  // env.root.
  if (env.use_fontconfig && env.root.empty())
    if (auto pattern = fontconfig_pattern(family); !pattern.empty())
      if (auto match = fontconfig_match(pattern)) all.push_back(*match);
  // Drops empty paths, such as user_font_path's without a home folder, and relative ones; the
  // fontconfig match stays last, after every fixed path.
  std::erase_if(all, [](const FontCandidate& c) { return c.path.empty() || c.path.front() != '/'; });
  return all;
}

std::optional<FontData> load_first_font(const FontEnv& env, const std::vector<FontCandidate>& candidates,
                                        FontWarnings* warnings) {
  for (const auto& c : candidates) {
    // Repeated here, since a caller may pass a list that did not come from font_candidates.
    if (c.path.empty() || c.path.front() != '/') continue;
    auto bytes = read_file(rooted(env, c.path), kMaxFontFileBytes);
    // Missing, oversized or unreadable files are skipped silently; only a file FreeType rejects is
    // warned about.
    if (!bytes) continue;
    if (!font_is_usable(*bytes, c.face)) {
      warn(warnings, c.path + " (face " + std::to_string(c.face) + ") is not a font file the GUI toolkit can read");
      continue;
    }
    // The data keeps the shared bytes, so the cache entry and this font use one buffer.
    return FontData{std::move(bytes), c.face, c.path, false};
  }
  return std::nullopt;
}

std::vector<std::string> discover_system_fonts(const FontEnv& env, bool prefer_chinese, FontDefinitions& defs,
                                               FontWarnings* warnings) {
  // The preferred Han family goes first, so when both reach the same collection file, the
  // preferred face is the one loaded.
  std::vector<std::string> order = prefer_chinese
                                       ? std::vector<std::string>{"sys-cjk-han-zh", "sys-cjk-han-ja"}
                                       : std::vector<std::string>{"sys-cjk-han-ja", "sys-cjk-han-zh"};
  order.insert(order.end(), {"sys-cjk-hangul", "sys-thai", "sys-hebrew", "sys-symbols", "sys-symbols-2"});
  std::vector<std::string> loaded_paths, found;
  for (const auto& family : order) {
    for (const auto& c : font_candidates(env, family)) {
      // A collection already loaded for another script is not loaded again for this one.
      if (std::find(loaded_paths.begin(), loaded_paths.end(), c.path) != loaded_paths.end()) break;
      // Loaded one candidate at a time, so the path that succeeded is known.
      if (auto data = load_first_font(env, {c}, warnings)) {
        defs.font_data[family] = std::make_shared<const FontData>(std::move(*data));
        found.push_back(family);
        loaded_paths.push_back(c.path);
        break;
      }
    }
  }
  return found;
}

FontDefinitions install_fonts(const FontEnv& env, bool japanese, FontWarnings* warnings) {
  begin_cache_use();
  FontDefinitions defs = FontDefinitions::builtin();
  // Fallback family names come back in load order, and every main family appends them in that
  // order.
  const auto fallbacks = discover_system_fonts(env, !japanese, defs, warnings);
  // Copies taken before the loop; at this point both hold just the built-in key.
  const auto proportional = defs.families[std::string(kProportional)];
  const auto monospace = defs.families[std::string(kMonospace)];
  for (const char* family : kMainFamilies) {
    const std::string name = family;
    std::vector<std::string> list;
    // Data found is stored as "sys-" plus the family name and heads the family's list.
    if (auto data = load_first_font(env, font_candidates(env, name), warnings)) {
      defs.font_data["sys-" + name] = std::make_shared<const FontData>(std::move(*data));
      list.push_back("sys-" + name);
    } else if (name == "ui-bold") {
      list.push_back("sys-ui");
    } else if (name.starts_with("cell-")) {
      list.push_back("sys-cell");
    }
    const auto& builtin = name == "mono" ? monospace : proportional;
    list.insert(list.end(), builtin.begin(), builtin.end());
    list.insert(list.end(), fallbacks.begin(), fallbacks.end());
    // Removes keys with no data. Example: for ui with sys-ui found and sys-cjk-hangul as the only
    // fallback, the list is sys-ui, the built-in key, sys-cjk-hangul.
    std::erase_if(list, [&](const std::string& k) { return !defs.has_data(k); });
    defs.families[name] = std::move(list);
  }
  // Puts the cell font into the interface, serif and mono lists ahead of the first script
  // fallback, or at the end when there is none. Example: sys-ui, built-in, sys-thai becomes
  // sys-ui, built-in, sys-cell, sys-thai.
  if (defs.has_data("sys-cell")) {
    for (const char* family : {"ui", "ui-bold", "serif", "mono"}) {
      auto& list = defs.families[family];
      if (std::find(list.begin(), list.end(), "sys-cell") != list.end()) continue;
      auto at = std::find_first_of(list.begin(), list.end(), fallbacks.begin(), fallbacks.end());
      list.insert(at, "sys-cell");
    }
  }
  // The proportional family becomes a copy of ui's final list.
  defs.families[std::string(kProportional)] = defs.families["ui"];
  // Appended last to every family list, including the proportional and monospace ones, unless it
  // is already there.
  if (env.arabic_font && !env.arabic_font->empty()) {
    // A path that is not a regular file or is larger than any font is ignored like a missing one.
    if (auto bytes = read_file(*env.arabic_font, kMaxArabicFontBytes); bytes && !bytes->empty()) {
      defs.font_data["mv-arabic"] = std::make_shared<const FontData>(FontData{std::move(bytes), 0, *env.arabic_font, false});
      for (auto& [_, list] : defs.families)
        if (std::find(list.begin(), list.end(), "mv-arabic") == list.end()) list.push_back("mv-arabic");
    }
  }
  // Rechecks every non-built-in entry, which covers the Arabic font, read here without a check.
  // Removing a key also removes it from every family list.
  for (auto it = defs.font_data.begin(); it != defs.font_data.end();) {
    const FontData& d = *it->second;
    if (d.builtin || font_is_usable(*d.bytes, d.face)) {
      ++it;
      continue;
    }
    warn(warnings, "dropping font " + it->first + ": the GUI toolkit cannot parse it");
    for (auto& [_, list] : defs.families) std::erase(list, it->first);
    it = defs.font_data.erase(it);
  }
  // Frees cache entries no read of this pass touched; definitions from earlier passes keep their
  // bytes through their own shared pointers.
  drop_unused_cache();
  return defs;
}

// Matches ASCII-lowercased substrings in order, so the face name wins over the style flags. A name
// containing "courier" is mono even when bold, "Sans Serif" falls through to the cell families,
// and any other name picks cell, cell-bold, cell-italic or cell-bold-italic from bold and italic.
std::string font_family_for(std::string_view font_name, bool bold, bool italic) {
  std::string n(font_name);
  for (char& ch : n)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  auto has = [&](std::string_view s) { return n.find(s) != std::string::npos; };
  if (has("courier") || has("mono") || has("consolas")) return "mono";
  if (has("times") || has("georgia") || has("cambria")) return "serif";
  if (has("serif") && !has("sans")) return "serif";
  if (has("garamond")) return "serif";
  if (bold && italic) return "cell-bold-italic";
  if (bold) return "cell-bold";
  if (italic) return "cell-italic";
  return "cell";
}

}  // namespace tabryn::ui::theme
