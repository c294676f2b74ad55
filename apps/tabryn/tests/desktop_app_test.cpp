// The application object on the headless driver: dropped files, the splash switch, the exit hook.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "desktop_app.h"
#include "tabryn/engine/engine.h"

namespace tabryn::app {
namespace {

namespace fs = std::filesystem;

// Builds an app around a fresh engine holding one new blank workbook and default host services.
// splash_off decides whether the splash is ever started, and data_dir, when given, is the folder
// that exit writes its settings into.
std::unique_ptr<DesktopApp> make_app(bool splash_off, std::optional<fs::path> data_dir = std::nullopt) {
  auto engine = std::make_unique<Engine>();
  engine->new_workbook();
  auto ui = std::make_unique<ui::UiApp>(std::move(engine), ui::HostServices{});
  Splash splash{"Morvane Sheet", "0.7.1", "Alpha", "Spreadsheets", splash_off, false, std::nullopt};
  return std::make_unique<DesktopApp>(std::move(ui), std::move(splash), std::move(data_dir), std::nullopt,
                                      DesktopApp::Clock::now());
}

TEST(DesktopApp, SplashRunsOnceThenFinishes) {
  auto app = make_app(false);
  ui::HeadlessDriver driver;
  driver.run_frame(*app);
  driver.run_frame(*app);
  EXPECT_FALSE(app->splash().finished);
  EXPECT_TRUE(app->splash().started_ms.has_value());
  // The hold plus the fade is the splash's whole length, so the frame after this advance sees it
  // finished; the two frames before only started it.
  driver.advance_ms(Splash::kHoldMs + Splash::kFadeMs);
  driver.run_frame(*app);
  EXPECT_TRUE(app->splash().finished);
}

TEST(DesktopApp, SplashSwitchedOffIsNeverPainted) {
  auto app = make_app(true);
  ui::HeadlessDriver driver;
  driver.run_frame(*app);
  driver.run_frame(*app);
  EXPECT_FALSE(app->splash().started_ms.has_value());
}

TEST(DesktopApp, DroppedFilesOpenInOrderAndBadPathsAreSkipped) {
  const fs::path dir = fs::temp_directory_path() / "tabryn_drop_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "a.csv") << "1,2\n";
  std::ofstream(dir / "b.csv") << "3,4\n";
  auto app = make_app(true);
  ui::RawInput raw;
  // Two real files with an empty path and a non-text byte string between them; the two bad entries
  // are skipped and do not stop b.csv from opening after them.
  raw.dropped_files = {(dir / "a.csv").string(), "", "\xff\xfe", (dir / "b.csv").string()};
  app->raw_input_hook(raw);
  // The hook empties the list once it has handled the drops.
  EXPECT_TRUE(raw.dropped_files.empty());
  const Engine& engine = app->ui_app().engine();
  // The untouched blank workbook may give way to the first file; the two files come in drop order.
  ASSERT_GE(engine.documents.size(), 2u);
  const size_t n = engine.documents.size();
  EXPECT_EQ(engine.documents[n - 2].display_name(), "a.csv");
  EXPECT_EQ(engine.documents[n - 1].display_name(), "b.csv");
  // Recent files are kept newest first, so b.csv, opened last, comes before a.csv.
  EXPECT_EQ(app->ui_app().ui_state.recent, (std::vector<std::string>{(dir / "b.csv").string(), (dir / "a.csv").string()}));
  fs::remove_all(dir);
}

TEST(DesktopApp, ExitWritesTheSettingsUnlessSwitchedOff) {
  const fs::path dir = fs::temp_directory_path() / "tabryn_exit_test";
  for (bool no_prefs : {false, true}) {
    SCOPED_TRACE(no_prefs);
    fs::remove_all(dir);
    // setenv with an empty value still defines the variable, and its mere presence is what
    // switches the writing off.
    if (no_prefs) setenv("TABRYN_NO_PREFS", "", 1); else unsetenv("TABRYN_NO_PREFS");
    auto app = make_app(true, dir / "MvSheet");
    app->on_exit();
    EXPECT_EQ(fs::exists(dir / "MvSheet" / "ui.json"), !no_prefs);
    EXPECT_EQ(fs::exists(dir / "MvSheet" / "prefs.json"), !no_prefs);
  }
  unsetenv("TABRYN_NO_PREFS");
  fs::remove_all(dir);
}

TEST(DesktopApp, MissingFileOpensAMessageBox) {
  auto app = make_app(true);
  // A missing file does not fail the call; it leaves a message whose title is the first field
  // given to the splash.
  app->ui_app().open_path("/nonexistent/book.xlsx");
  ASSERT_TRUE(app->ui_app().message.has_value());
  EXPECT_EQ(app->ui_app().message->title, "Morvane Sheet");
}

}  // namespace
}  // namespace tabryn::app
