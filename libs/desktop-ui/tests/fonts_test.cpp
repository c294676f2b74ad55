// Font discovery against a temporary root holding copies of a real font, and the mapping of cell
// font names to families.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tabryn/desktop_ui/fonts.h"

namespace tabryn::ui::theme {
namespace {

namespace fs = std::filesystem;

// Each fixture test copies this file into its temporary root, and the tests that need it skip when
// it is absent.
const char* const kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Reads the whole file as raw bytes; a missing file yields an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Reads a big-endian 32-bit value at `at`; the caller must make sure four bytes exist there.
uint32_t be32(const std::string& s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
         (uint32_t(uint8_t(s[at + 2])) << 8) | uint8_t(s[at + 3]);
}
// Writes a big-endian 32-bit value over four existing bytes; the string never grows.
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (24 - 8 * i));
}

// A font collection of `faces` faces that all share one font's tables: the single font behind a
// collection header, its table offsets moved by the header's length.
std::string make_collection(const std::string& ttf, uint32_t faces) {
  // The header holds a tag, a version, a face count and one 4-byte offset per face, so 4 faces
  // give 12 + 16 = 28 bytes.
  const uint32_t header = 12 + 4 * faces;
  std::string out(header, '\0');
  std::memcpy(out.data(), "ttcf", 4);
  put32(out, 4, 0x00010000);
  put32(out, 8, faces);
  // Every face offset points at the single font placed right after the header.
  for (uint32_t i = 0; i < faces; ++i) put32(out, 12 + 4 * i, header);
  std::string body = ttf;
  // The table count is the big-endian 16-bit value at bytes 4–5 of the font's offset table.
  const uint32_t tables = (uint8_t(body[4]) << 8) | uint8_t(body[5]);
  // Table records are 16 bytes each and start at byte 12, and each record's offset field sits at
  // +8. Because the font now sits after the header, each offset grows by the header length, so
  // with 4 faces a table at 1000 moves to 1028.
  for (uint32_t t = 0; t < tables; ++t) put32(body, 12 + 16 * t + 8, be32(body, 12 + 16 * t + 8) + header);
  return out + body;
}

// Gives each test its own font root: env_.root points discovery there, and put() writes files
// beneath it.
class Fonts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kSystemFont)) GTEST_SKIP() << "DejaVu Sans is not installed";
    font_ = slurp(kSystemFont);
    // The random seed and the test name keep roots apart, and remove_all clears whatever an
    // earlier run left behind.
    root_ = fs::temp_directory_path() / ("tabryn-fonts-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    env_.root = root_;
  }
  // root_ stays empty when SetUp skips before assigning it, and then there is nothing to remove.
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }
  void put(const std::string& path, const std::string& bytes) {
    // relative_path() drops the leading "/", so a system-style path lands inside the root.
    fs::path p = root_ / fs::path(path).relative_path();
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string font_;
  fs::path root_;
  FontEnv env_;
};

// A single four-face collection fills exactly one Han family. Without the Chinese preference it
// becomes the ja family with face 0; with the preference it becomes the zh family with face 2.
// Hangul is never registered from it.
TEST_F(Fonts, OneCjkCollectionServesOneHanFamily) {
  put("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", make_collection(font_, 4));
  struct Case {
    bool prefer_chinese;
    const char* family;
    uint32_t face;
  } cases[] = {{false, "sys-cjk-han-ja", 0}, {true, "sys-cjk-han-zh", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    // Fresh definitions for each case, so the first case's registration cannot leak into the
    // second.
    FontDefinitions defs = FontDefinitions::builtin();
    auto found = discover_system_fonts(env_, c.prefer_chinese, defs);
    EXPECT_EQ(found, std::vector<std::string>{c.family});
    ASSERT_TRUE(defs.has_data(c.family));
    EXPECT_EQ(defs.font_data[c.family]->face, c.face);
    EXPECT_FALSE(defs.has_data("sys-cjk-hangul"));
  }
}

TEST_F(Fonts, MainFamiliesFallBackAndShareTheCellFont) {
  put("/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf", font_);
  put("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", font_);
  FontWarnings warnings;
  // The mono path holds non-font bytes, so it must be skipped with a warning.
  put("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "not a font at all");
  FontDefinitions defs = install_fonts(env_, false, &warnings);
  EXPECT_EQ(defs.font_data["sys-cell"]->path, "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf");
  // "ui" found DejaVu; "ui-bold" found nothing and starts with the "ui" font.
  EXPECT_EQ(defs.families["ui-bold"].front(), "sys-ui");
  // Bold cells fall back the same way, starting with the regular cell font.
  EXPECT_EQ(defs.families["cell-bold"].front(), "sys-cell");
  EXPECT_EQ(defs.families["proportional"], defs.families["ui"]);
  const auto& mono = defs.families["mono"];
  // The mono list starts with the built-in font and still includes the cell font further on.
  EXPECT_EQ(mono.front(), "builtin") << "the unparseable mono file is skipped";
  EXPECT_NE(std::find(mono.begin(), mono.end(), "sys-cell"), mono.end());
  // The Hebrew fallback found DejaVu too; the symbols family finds the same path loaded and stays
  // without a font. "sys-cell" goes in front of the first fallback.
  EXPECT_FALSE(defs.has_data("sys-symbols"));
  const auto& ui = defs.families["ui"];
  auto cell = std::find(ui.begin(), ui.end(), "sys-cell");
  auto symbols = std::find(ui.begin(), ui.end(), "sys-hebrew");
  ASSERT_NE(symbols, ui.end());
  EXPECT_LT(cell, symbols);
  // Only the unparseable file warns; candidate paths that simply do not exist add nothing.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("DejaVuSansMono.ttf (face 0) is not a font file"), std::string::npos);
}

// In an empty root every family is just the built-in font, and that font is the only data entry.
TEST_F(Fonts, WithoutAnyFontOnlyTheBuiltinRemains) {
  FontDefinitions defs = install_fonts(env_, true);
  EXPECT_EQ(defs.families["ui-bold"], std::vector<std::string>{"builtin"});
  EXPECT_EQ(defs.families["cell-italic"], std::vector<std::string>{"builtin"});
  EXPECT_EQ(defs.font_data.size(), 1u);
}

// An existing font is loaded and appended at the end of "serif". A missing file and an empty file
// are dropped silently, while a file that fails to parse is dropped with one warning.
TEST_F(Fonts, ArabicFontIsAppendedOrIgnored) {
  put("/arabic.ttf", font_);
  put("/empty.ttf", "");
  put("/junk.ttf", "junk bytes");
  struct Case {
    const char* path;
    bool kept;
    size_t warnings;
  } cases[] = {{"/arabic.ttf", true, 0}, {"/missing.ttf", false, 0}, {"/empty.ttf", false, 0}, {"/junk.ttf", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The path is an absolute host path already inside the root.
    env_.arabic_font = (root_ / fs::path(c.path).relative_path()).string();
    FontWarnings w;
    FontDefinitions defs = install_fonts(env_, false, &w);
    EXPECT_EQ(defs.has_data("mv-arabic"), c.kept);
    EXPECT_EQ(defs.families["serif"].back() == "mv-arabic", c.kept);
    EXPECT_EQ(w.size(), c.warnings);
  }
}

// Uses a default environment. Every candidate for every family must be absolute, and the cell list
// must name the Liberation Sans file in both the liberation2 and liberation directories.
TEST(FontCandidates, OnlyAbsolutePathsAndLiberationTwoBesideLiberation) {
  FontEnv env;
  for (const char* family : {"ui", "cell", "cell-bold-italic", "serif", "mono", "sys-cjk-han-zh", "sys-thai"}) {
    SCOPED_TRACE(family);
    auto list = font_candidates(env, family);
    ASSERT_FALSE(list.empty());
    for (const auto& c : list) EXPECT_EQ(c.path.front(), '/') << c.path;
  }
  auto cell = font_candidates(env, "cell");
  auto has = [&](const char* p) {
    return std::any_of(cell.begin(), cell.end(), [&](const FontCandidate& c) { return c.path == p; });
  };
  EXPECT_TRUE(has("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
  EXPECT_TRUE(has("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"));
  EXPECT_FALSE(has("/Library/Fonts/")) << "no user folder without HOME";
}

TEST(FontCandidates, DebianFontsGiveCarlitoToCells) {
  if (!fs::exists("/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf")) GTEST_SKIP() << "Carlito not installed";
  // With default settings the first loadable cell candidate on such a system is Carlito.
  auto data = load_first_font({}, font_candidates({}, "cell"));
  ASSERT_TRUE(data);
  EXPECT_NE(data->path.find("Carlito-Regular"), std::string::npos);
}

// Mono and serif names map to their own family whatever the bold and italic flags. Other names map
// to "cell" with a -bold, -italic or -bold-italic suffix, and an empty name maps to plain "cell".
TEST(FontFamilyFor, NamesMapIgnoringCase) {
  struct Case {
    const char* name;
    bool bold, italic;
    const char* family;
  } cases[] = {
      {"Segoe UI Mono", false, false, "mono"},    {"Sans Serif Regular", false, false, "cell"},
      {"Noto Serif", true, false, "serif"},       {"Garamond", false, true, "serif"},
      {"COURIER NEW", true, true, "mono"},        {"Calibri", true, true, "cell-bold-italic"},
      {"Arial", true, false, "cell-bold"},        {"Arial", false, true, "cell-italic"},
      {"Times New Roman", false, false, "serif"}, {"", false, false, "cell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(font_family_for(c.name, c.bold, c.italic), c.family);
  }
}

}  // namespace
}  // namespace tabryn::ui::theme
