// The per-frame cycle on the headless driver: first frame, simulated input batches, the one-change
// rule of the toolkit feed, AutoSave and the window title.
#include <gtest/gtest.h>

#include <filesystem>

#include "tabryn/engine/engine.h"
#include "ui_test_support.h"

namespace tabryn::ui {
namespace {

using testing::Rig;

// The first frame only prepares: it draws no vertices, builds no grid cells and requests a
// repaint. Content appears on the second frame.
TEST(FrameCycle, FirstFrameDrawsNothingAndAsksForAnother) {
  Rig rig;
  rig.frame();
  EXPECT_FALSE(rig.ui->drew_content);
  EXPECT_EQ(rig.driver.last_vertex_count, 0u);
  EXPECT_GT(rig.driver.repaints_requested, 0);
  EXPECT_FALSE(rig.ui->grid_cells.has_value());
  rig.frame();
  EXPECT_TRUE(rig.ui->drew_content);
  EXPECT_GT(rig.driver.last_vertex_count, 0u);
  EXPECT_TRUE(rig.ui->grid_cells.has_value());
}

// Each queued batch reaches the toolkit in a frame of its own, so the fourth frame sees no events.
TEST(FrameCycle, ThreeBatchesReachThreeFrames) {
  Rig rig;
  rig.warm_up();
  for (const char* t : {"one", "two", "three"}) rig.ui->injected_input.push_back({TextEvent{t}});
  // Drops the events recorded by the warm-up frames.
  rig.hooks->seen.clear();
  rig.frame();
  rig.frame();
  rig.frame();
  rig.frame();
  ASSERT_EQ(rig.hooks->seen.size(), 4u);
  const char* expected[] = {"one", "two", "three"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(rig.hooks->seen[i].size(), 1u);
    EXPECT_EQ(std::get<TextEvent>(rig.hooks->seen[i][0]).text, expected[i]);
  }
  EXPECT_TRUE(rig.hooks->seen[3].empty());
}

TEST(FrameCycle, SecondChangeOfOneButtonWaitsForTheNextFrame) {
  Rig rig;
  rig.warm_up();
  rig.ui->queue_click(100, 300, PointerButton::Primary, 2, {});  // a double click: two batches
  rig.hooks->seen.clear();
  for (int i = 0; i < 6; ++i) rig.frame();
  // Move; press; release; press; release: the toolkit keeps one state per button and frame.
  std::vector<size_t> sizes;
  for (const auto& f : rig.hooks->seen) sizes.push_back(f.size());
  // Five events, one per frame, then an empty frame, with nothing left carried over.
  EXPECT_EQ(sizes, (std::vector<size_t>{1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(rig.driver.carried_events(), 0u);
}

// A press and a release of the same key cannot share a frame. The first frame delivers the press
// and carries the release and the text (2 events); the next frame delivers both of them, since
// they differ in kind.
TEST(FrameCycle, KeyPressAndReleaseSpreadOverTwoFrames) {
  Rig rig;
  rig.warm_up();
  rig.ui->injected_input.push_back({KeyEvent{Key::Enter, true}, KeyEvent{Key::Enter, false}, TextEvent{"x"}});
  rig.hooks->seen.clear();
  rig.frame();
  EXPECT_EQ(rig.hooks->seen.back().size(), 1u);
  EXPECT_EQ(rig.driver.carried_events(), 2u);
  rig.frame();
  EXPECT_EQ(rig.hooks->seen.back().size(), 2u);
}

// The driver is sent a title only when it changes. After the edit the title gains the suffix, and
// the extra frames add no repeats.
TEST(FrameCycle, WindowTitleFollowsTheDocumentAndIsSentOnlyOnChange) {
  Rig rig;
  rig.warm_up();
  rig.frame();
  ASSERT_EQ(rig.driver.titles, (std::vector<std::string>{"Book1"}));
  ASSERT_TRUE(rig.ui->run_command_reply("cell.set", {{"cell", "A1"}, {"input", "42"}}));
  rig.frame();
  rig.frame();
  EXPECT_EQ(rig.driver.titles, (std::vector<std::string>{"Book1", "Book1 \xE2\x80\x94 Edited"}));
}

// Only the lowercase ".xlsx" extension is autosaved; "XLSX" and ".json" stay dirty.
TEST(FrameCycle, AutoSaveSavesXlsxWorkbooksWithChangesOnly) {
  const auto dir = std::filesystem::temp_directory_path() / "tabryn_autosave_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  struct Case {
    const char* name;
    bool saved;
  } cases[] = {{"Budget.xlsx", true}, {"Budget.XLSX", false}, {"Budget.json", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.warm_up();
    const std::string path = (dir / c.name).string();
    ASSERT_TRUE(rig.ui->run_command_reply("file.save", {{"path", path}}));
    ASSERT_TRUE(rig.ui->run_command_reply("cell.set", {{"cell", "B2"}, {"input", "7"}}));
    rig.ui->autosave = true;
    // Moves the fake clock just past the autosave interval so this frame is due to save.
    testing::g_fake_now += kAutoSaveMs + 1;
    rig.frame();
    // A saved document is no longer dirty.
    EXPECT_EQ(!rig.ui->engine().active_document()->dirty(), c.saved);
  }
  std::filesystem::remove_all(dir);
}

TEST(FrameCycle, NoAutoSaveWhileACellIsEdited) {
  const auto path = (std::filesystem::temp_directory_path() / "tabryn_autosave_edit.xlsx").string();
  Rig rig;
  rig.warm_up();
  ASSERT_TRUE(rig.ui->run_command_reply("file.save", {{"path", path}}));
  ASSERT_TRUE(rig.ui->run_command_reply("cell.set", {{"cell", "B2"}, {"input", "7"}}));
  rig.ui->autosave = true;
  // An open cell editor must hold off the save even though the interval has passed.
  rig.ui->begin_cell_edit("8", false);
  testing::g_fake_now += kAutoSaveMs + 1;
  rig.frame();
  EXPECT_TRUE(rig.ui->engine().active_document()->dirty());
  std::filesystem::remove(path);
}

// Typing "4" and "2x" and then Backspace leaves "42", and Enter commits it as the number 42.
TEST(FrameCycle, TypedTextAndEnterEnterTheActiveCell) {
  Rig rig;
  rig.warm_up();
  rig.ui->injected_input.push_back({TextEvent{"4"}, TextEvent{"2x"}});
  rig.ui->injected_input.push_back({KeyEvent{Key::Backspace, true}});
  rig.ui->injected_input.push_back({KeyEvent{Key::Enter, true}});
  for (int i = 0; i < 4; ++i) rig.frame();
  EXPECT_FALSE(rig.ui->editor.has_value());
  auto got = rig.ui->engine().run_command_text("cell.get", {{"cell", "A1"}});
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)["value"], 42);
  // Escape drops an edit without writing it.
  rig.ui->injected_input.push_back({TextEvent{"9"}});
  rig.ui->injected_input.push_back({KeyEvent{Key::Escape, true}});
  // After Escape the editor is closed and the cell mode is back to Ready.
  for (int i = 0; i < 3; ++i) rig.frame();
  EXPECT_FALSE(rig.ui->editor.has_value());
  EXPECT_EQ(rig.ui->cell_mode, CellMode::Ready);
}

// The scale is clamped into the zoom range: 50% rises to 0.75, 250% falls to 2.0, and 120% stays
// 1.2.
TEST(FrameCycle, InterfaceScaleIsClampedIntoTheZoomFactor) {
  struct Case {
    uint16_t percent;
    float zoom;
  } cases[] = {{50, 0.75f}, {250, 2.0f}, {120, 1.2f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    Rig rig;
    rig.ui->ui_state.interface_scale = c.percent;
    rig.frame();
    EXPECT_FLOAT_EQ(rig.ui->zoom_factor, c.zoom);
  }
}

// Closing the only workbook leads to a new blank "Book1" by the next frame.
TEST(FrameCycle, ANewBlankWorkbookReplacesTheLastClosedOne) {
  Rig rig;
  rig.warm_up();
  rig.ui->engine().close_document(0);
  rig.frame();
  ASSERT_TRUE(rig.ui->engine().has_active());
  EXPECT_EQ(rig.ui->engine().active_document()->display_name(), "Book1");
}

// Only the last value received in a frame counts. After 1 then 2, the unknown 2 is ignored and the
// earlier 1 is not applied, so 0 stays. A later lone 1 is applied.
TEST(FrameCycle, UnknownDesktopThemeNeverOverwritesAKnownOne) {
  Rig rig;
  auto [tx, rx] = core::make_channel<uint8_t>();
  rig.ui->desktop_theme = std::move(rx);
  rig.ui->desktop_dark = 0;
  tx.send(1);
  tx.send(2);
  rig.frame();
  EXPECT_EQ(rig.ui->desktop_dark, 0);
  tx.send(1);
  rig.frame();
  EXPECT_EQ(rig.ui->desktop_dark, 1);
}

}  // namespace
}  // namespace tabryn::ui
