/*
 * Tests the two settings text formats and the files they are saved in. write_prefs must produce
 * one fixed JSON layout byte for byte, and parse_prefs rejects the whole text when any known key
 * has the wrong type, when JSON rules are broken, or when a key repeats. parse_ui_state instead
 * clamps or ignores many bad values per key, though some mistyped keys still reject the file. The
 * SettingsRoundTrip fixture runs load_settings then save_settings against a per-test temporary
 * directory and reads back the bytes written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings_files.h"
#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/engine/engine.h"

namespace tabryn::app {
namespace {

constexpr std::string_view kDefaultPrefsText =
    "{\n"
    "  \"enterDirection\": \"down\",\n"
    "  \"autocomplete\": true,\n"
    "  \"userName\": \"Tabryn User\",\n"
    "  \"defaultFont\": \"Calibri\",\n"
    "  \"defaultFontSize\": 11.0,\n"
    "  \"sheetsInNewWorkbook\": 1,\n"
    "  \"r1c1\": false,\n"
    "  \"userDictionary\": [],\n"
    "  \"formulaBar\": true\n"
    "}";

// Comparing the whole text makes any change to key order, spacing or number style fail here; for
// example, 11.0 must keep its ".0".
TEST(PrefsFile, WritesTheDefaultsByteForByte) { EXPECT_EQ(write_prefs(Prefs{}), kDefaultPrefsText); }

TEST(PrefsFile, WritesListsStringsAndNumbers) {
  Prefs p;
  p.user_dictionary = {"zeta", "a\"b\\c\x01/é"};
  p.default_font_size = 10.5f;
  p.sheets_in_new_workbook = 1000;
  std::string text = write_prefs(p);
  EXPECT_NE(text.find("  \"defaultFontSize\": 10.5,\n"), std::string::npos);
  EXPECT_NE(text.find("  \"sheetsInNewWorkbook\": 1000,\n"), std::string::npos);
  // A non-empty list is written one element per line at four spaces, with the closing bracket back
  // at two spaces.
  EXPECT_NE(text.find("  \"userDictionary\": [\n    \"zeta\",\n    \"a\\\"b\\\\c\\u0001/é\"\n  ],\n"), std::string::npos);
  // Parsing the written text must restore the escaped strings exactly.
  auto back = parse_prefs(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->user_dictionary, p.user_dictionary);
  EXPECT_EQ(back->default_font_size, 10.5f);
}

TEST(PrefsFile, Reading) {
  // The defaults match Prefs{}, so a valid case names only the fields it changes, and an invalid
  // case needs only its text.
  struct Case {
    const char* text;
    bool valid;
    std::string user_name = "Tabryn User";
    uint64_t sheets = 1;
    bool formula_bar = true;
    float font_size = 11.0f;
  } cases[] = {
      {"{}", true},
      {" \t\r\n{\"other\": [1, {\"x\": null}]}\n", true},
      {"{\"formulaBar\": false}", true, "Tabryn User", 1, false},
      {"{\"userName\": \"Ann\", \"sheetsInNewWorkbook\": 2.0}", false},
      {"{\"userName\": \"Ann\", \"sheetsInNewWorkbook\": -1}", false},
      {"{\"userName\": \"Ann\", \"sheetsInNewWorkbook\": 1e2}", false},
      {"{\"userName\": \"Ann\", \"autocomplete\": null}", false},
      {"{\"sheetsInNewWorkbook\": 0}", true, "Tabryn User", 0},
      {"{\"sheetsInNewWorkbook\": 18446744073709551615}", true, "Tabryn User", UINT64_MAX},
      {"{\"sheetsInNewWorkbook\": 18446744073709551616}", false},
      {"{\"defaultFontSize\": -1.5e1}", true, "Tabryn User", 1, true, -15.0f},
      {"{\"userName\": \"A\", \"userName\": \"B\"}", false},
      {"{} {}", false},
      {"\xEF\xBB\xBF{}", false},
      {"[]", false},
      {"{\"userDictionary\": [\"a\", 1]}", false},
      {"{\"other\": [1,]}", false},
      {"{\"userName\": \"\\ud800\"}", false},
      {"", false},
  };
  // The count must be a plain non-negative integer, so 2.0, -1 and 1e2 fail, while 0 and
  // 18446744073709551615 (UINT64_MAX) pass and one more fails. The font size takes signs and
  // exponents. Unknown keys with any nested value are skipped. A repeated key, trailing text, a
  // byte-order mark, a top-level array, a non-string in the list, a trailing comma, a lone
  // surrogate escape and empty input each reject the text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto p = parse_prefs(c.text);
    // ASSERT ends the test at the first case whose validity differs, instead of reading fields
    // from an empty optional.
    ASSERT_EQ(p.has_value(), c.valid);
    if (!p) continue;
    EXPECT_EQ(p->user_name, c.user_name);
    EXPECT_EQ(p->sheets_in_new_workbook, c.sheets);
    EXPECT_EQ(p->formula_bar, c.formula_bar);
    EXPECT_EQ(p->default_font_size, c.font_size);
  }
}

TEST(PrefsFile, FontSizeIsWrittenShortest) {
  struct Case {
    float size;
    const char* text;
  } cases[] = {{12.0f, "12.0"}, {10.5f, "10.5"}, {0.1f, "0.1"}, {1e30f, "1.0e30"}, {std::numeric_limits<float>::infinity(), "null"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Prefs p;
    p.default_font_size = c.size;
    // The match includes the trailing ",\n", so it covers the whole number and not just a prefix
    // of a longer one.
    EXPECT_NE(write_prefs(p).find(std::string("\"defaultFontSize\": ") + c.text + ",\n"), std::string::npos);
  }
}

// Only systemTheme, recent and language differ from the defaults here. Portuguese is written as
// the code "pt", and the other eight keys show their default values.
TEST(UiStateFile, WritesAllElevenKeys) {
  ui::UiState s;
  s.system_theme = true;
  s.recent = {"/a/b.xlsx"};
  s.language = ui::Language::Portuguese;
  EXPECT_EQ(write_ui_state(s),
            "{\n"
            "  \"dark\": false,\n"
            "  \"systemTheme\": true,\n"
            "  \"ribbonTab\": \"Home\",\n"
            "  \"ribbonCollapsed\": false,\n"
            "  \"formulaBarExpanded\": false,\n"
            "  \"statusBar\": true,\n"
            "  \"animations\": true,\n"
            "  \"autocomplete\": true,\n"
            "  \"recent\": [\n"
            "    \"/a/b.xlsx\"\n"
            "  ],\n"
            "  \"language\": \"pt\",\n"
            "  \"interfaceScale\": 100\n"
            "}");
}

TEST(UiStateFile, Reading) {
  struct Case {
    const char* text;
    bool valid;
    uint16_t scale = 100;
    // Valid cases list only the fields they change. interfaceScale is clamped to 75..200 and
    // rounded half up (137.5 gives 138). A string, bool or null scale falls back to 100, and
    // -1e400, which is beyond double range, still clamps to 75. Language matching ignores case,
    // surrounding spaces and the region after '-' or '_'. An unknown or non-string language leaves
    // the German fallback. A string for "dark" rejects the file, while repeated recent entries are
    // accepted.
    ui::Language settled = ui::Language::German;  // the fallback stands for the system's language
  } cases[] = {
      {"{}", true},
      {"{\"interfaceScale\": 250}", true, 200},
      {"{\"interfaceScale\": 74.4}", true, 75},
      {"{\"interfaceScale\": 137.5}", true, 138},
      {"{\"interfaceScale\": \"150\"}", true, 100},
      {"{\"interfaceScale\": true}", true, 100},
      {"{\"interfaceScale\": null}", true, 100},
      {"{\"interfaceScale\": -1e400}", true, 75},
      {"{\"language\": \"pt-BR\"}", true, 100, ui::Language::Portuguese},
      {"{\"language\": \" PT_br \"}", true, 100, ui::Language::Portuguese},
      {"{\"language\": \"xx\"}", true},
      {"{\"language\": 5}", true},
      {"{\"dark\": \"yes\", \"language\": \"fr\"}", false},
      {"{\"recent\": [\"a\", \"a\"]}", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto s = parse_ui_state(c.text);
    ASSERT_EQ(s.has_value(), c.valid);
    if (!s) continue;
    EXPECT_EQ(s->interface_scale, c.scale);
    // settle_language reads the raw text, not the parsed state.
    EXPECT_EQ(settle_language(c.text, ui::Language::German), c.settled);
    // A parsed file, even "{}", leaves system_theme off, unlike the missing-file case in
    // MissingFilesAreWrittenWithEveryKey.
    EXPECT_FALSE(s->system_theme);
  }
}

// Each test gets its own directory, named after the test and removed before and after.
// TABRYN_NO_PREFS is cleared both times because one test sets it and the environment is shared by
// the whole process.
class SettingsRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is not created here. Tests that need existing files create it, and
    // save_settings must create it otherwise.
    dir = std::filesystem::temp_directory_path() / ("tabryn_settings_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
    unsetenv("TABRYN_NO_PREFS");
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    unsetenv("TABRYN_NO_PREFS");
  }
  // Each call builds a fresh engine with a new workbook and default host services, so every UiApp
  // starts from defaults.
  std::unique_ptr<ui::UiApp> make_ui() {
    auto engine = std::make_unique<Engine>();
    engine->new_workbook();
    return std::make_unique<ui::UiApp>(std::move(engine), ui::HostServices{});
  }
  // Reads in binary mode so byte-for-byte comparisons see the exact bytes. A missing file yields
  // an empty string.
  std::string slurp(const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::filesystem::path dir;
};

// With no files, loading keeps the defaults and turns the system theme on. Saving writes the
// default prefs text, and a second load of the saved files keeps system_theme on.
TEST_F(SettingsRoundTrip, MissingFilesAreWrittenWithEveryKey) {
  auto ui = make_ui();
  load_settings(*ui, dir);
  EXPECT_TRUE(ui->ui_state.system_theme);
  save_settings(*ui, dir);
  EXPECT_EQ(slurp("prefs.json"), kDefaultPrefsText);
  auto again = make_ui();
  load_settings(*again, dir);
  EXPECT_TRUE(again->ui_state.system_theme);
}

// The 2.0 count rejects the whole prefs file, so the user name stays at its default. ui.json is
// still read despite its unknown key, and the next save rewrites both files, dropping "extra".
TEST_F(SettingsRoundTrip, InvalidFileKeepsDefaultsAndIsOverwritten) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "prefs.json") << "{\"userName\": \"Ann\", \"sheetsInNewWorkbook\": 2.0}";
  std::ofstream(dir / "ui.json") << "{\"dark\": true, \"extra\": 1}";
  auto ui = make_ui();
  load_settings(*ui, dir);
  EXPECT_EQ(ui->engine().prefs.user_name, "Tabryn User");
  EXPECT_TRUE(ui->ui_state.dark);
  EXPECT_FALSE(ui->ui_state.system_theme);
  save_settings(*ui, dir);
  EXPECT_EQ(slurp("prefs.json"), kDefaultPrefsText);
  EXPECT_EQ(slurp("ui.json").find("extra"), std::string::npos);
}

TEST_F(SettingsRoundTrip, NoPrefsSwitchTouchesNothing) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "prefs.json") << "{\"formulaBar\": false}";
  // The variable's presence is what counts, since its value is empty. The switch stops both
  // loading and saving: formula_bar keeps its default, prefs.json stays as written, and no ui.json
  // appears.
  setenv("TABRYN_NO_PREFS", "", 1);
  auto ui = make_ui();
  load_settings(*ui, dir);
  EXPECT_TRUE(ui->engine().prefs.formula_bar);
  EXPECT_FALSE(ui->ui_state.system_theme);
  save_settings(*ui, dir);
  EXPECT_EQ(slurp("prefs.json"), "{\"formulaBar\": false}");
  EXPECT_FALSE(std::filesystem::exists(dir / "ui.json"));
}

}  // namespace
}  // namespace tabryn::app
