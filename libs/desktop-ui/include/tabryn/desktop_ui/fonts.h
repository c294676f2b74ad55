// The fonts the window draws with, found among the fonts already on the machine: eight named
// families (interface, bold interface, four cell families, serif, monospace), each backed by the
// first usable file of a fixed candidate list, then fallback fonts for Chinese, Japanese, Korean,
// Thai, Hebrew and symbols, and optionally a user-chosen Arabic font.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabryn::ui::theme {

// The largest Arabic font file read from MV_ARABIC_FONT.
inline constexpr uint64_t kMaxArabicFontBytes = 64ull << 20;

struct FontCandidate {
  std::string path;
  uint32_t face = 0;
};

// A whole font file and the face used from it. `builtin` marks the toolkit's own font, which has
// no file.
struct FontData {
  std::shared_ptr<const std::string> bytes;
  uint32_t face = 0;
  std::string path;
  bool builtin = false;
};

// The families the toolkit knows: its proportional and monospace families and the named ones,
// each an ordered list of font-data keys tried glyph by glyph.
inline constexpr std::string_view kProportional = "proportional";
inline constexpr std::string_view kMonospace = "monospace";
inline constexpr std::string_view kBuiltinFont = "builtin";

struct FontDefinitions {
  std::map<std::string, std::shared_ptr<const FontData>> font_data;
  std::map<std::string, std::vector<std::string>, std::less<>> families;

  // The toolkit's built-in definitions: its own font in the proportional and monospace families.
  static FontDefinitions builtin();
  bool has_data(std::string_view key) const { return font_data.count(std::string(key)) != 0; }
};

// Where fonts are looked for. `root` is prefixed to every absolute candidate (empty on a real
// system; a temporary folder in tests). Only absolute candidates are tried: the Windows ones are
// relative paths here and would read files from the working directory.
struct FontEnv {
  std::filesystem::path root;
  std::string home;                         // HOME
  std::optional<std::string> arabic_font;   // MV_ARABIC_FONT
  // Whether fontconfig's best match closes each main family's list (a real system only: under a
  // test root it would find the machine's fonts).
  bool use_fontconfig = false;
  static FontEnv from_process();
};

// The fontconfig pattern whose best match is a main family's last candidate ("sans-serif:bold" ...).
std::string_view fontconfig_pattern(std::string_view family);

// The warnings the build gives (files that are not fonts), in order.
using FontWarnings = std::vector<std::string>;

// True when `bytes` hold a face at `face` with a readable character map.
bool font_is_usable(std::string_view bytes, uint32_t face);

// The first usable candidate, or nothing.
std::optional<FontData> load_first_font(const FontEnv& env, const std::vector<FontCandidate>& candidates,
                                        FontWarnings* warnings = nullptr);

// The candidate lists of a main or fallback family, only absolute paths.
std::vector<FontCandidate> font_candidates(const FontEnv& env, std::string_view family);

// Loads the fallback fonts and returns the names of the fallback families that got one, in order.
std::vector<std::string> discover_system_fonts(const FontEnv& env, bool prefer_chinese, FontDefinitions& defs,
                                               FontWarnings* warnings = nullptr);

// The complete definitions for an interface language (Japanese puts Japanese Han shapes first).
FontDefinitions install_fonts(const FontEnv& env, bool japanese, FontWarnings* warnings = nullptr);

// The family a cell font name maps to.
std::string font_family_for(std::string_view font_name, bool bold, bool italic);

}  // namespace tabryn::ui::theme
