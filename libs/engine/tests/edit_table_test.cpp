// The editing family's rows of the command table, "edit.beginEdit" and the shared run function that
// does nothing.
#include "cmd/edit_commands.h"
#include "cmd/families.h"
#include "edit_test_fixture.h"

namespace tabryn::edit_testing {
namespace {

// Compares the editing family's rows by position. Inserting, removing or reordering any row shifts
// every later expectation.
TEST(EditTable, RowsInOrderWithTheirFlags) {
  struct Row {
    const char* id;
    const char* label;
    const char* shortcut;  // null for none
    // Whether the row is expected to record an undo step. Every row is still expected to be
    // journalled, non-undoable selection moves included.
    bool undoable;
  } expected[] = {
      {"cell.set", "Enter Cell", nullptr, true},
      {"range.setValues", "Set Values", nullptr, true},
      {"range.fill", "Fill Range With Input", "Ctrl+Enter", true},
      {"selection.set", "Select", nullptr, false},
      {"selection.move", "Move Selection", nullptr, false},
      {"selection.next", "Next Cell in Selection", nullptr, false},
      {"edit.selectAll", "Select All", "Cmd+A", false},
      {"selection.currentRegion", "Select Current Region", "Ctrl+Shift+8", false},
      {"selection.row", "Select Entire Row", "Shift+Space", false},
      {"selection.column", "Select Entire Column", "Ctrl+Space", false},
      {"edit.goTo", "Go To…", "Ctrl+G", false},
      {"edit.goToSpecial", "Go To Special…", nullptr, false},
      {"edit.undo", "Undo", "Cmd+Z", false},
      {"edit.redo", "Redo", "Cmd+Y", false},
      {"edit.copy", "Copy", "Cmd+C", false},
      {"edit.cut", "Cut", "Cmd+X", false},
      {"edit.paste", "Paste", "Cmd+V", true},
      {"edit.pasteSpecial", "Paste Special…", "Ctrl+Cmd+V", true},
      {"edit.clearClipboard", "Cancel Copy", "Escape", false},
      {"edit.clearAll", "Clear All", nullptr, true},
      {"edit.clearFormats", "Clear Formats", nullptr, true},
      {"edit.clearContents", "Clear Contents", "Delete", true},
      {"edit.clearComments", "Clear Comments and Notes", nullptr, true},
      {"edit.clearHyperlinks", "Clear Hyperlinks", nullptr, true},
      {"edit.fillDown", "Fill Down", "Cmd+D", true},
      {"edit.fillRight", "Fill Right", "Cmd+R", true},
      {"edit.fillUp", "Fill Up", nullptr, true},
      {"edit.fillLeft", "Fill Left", nullptr, true},
      {"edit.autoFill", "AutoFill", nullptr, true},
      {"edit.fillSeries", "Series…", nullptr, true},
      {"edit.flashFill", "Flash Fill", "Ctrl+E", true},
      {"edit.find", "Find…", "Cmd+F", false},
      {"edit.replace", "Replace…", "Ctrl+H", true},
      {"edit.formatPainter", "Format Painter", nullptr, true},
      {"edit.beginEdit", "Edit Cell", "F2", false},
  };
  const auto rows = cmd::edit::commands();
  // ASSERT rather than EXPECT, so a size mismatch stops the test before the loop can index past
  // either array.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(rows[i].id, expected[i].id);
    EXPECT_EQ(rows[i].label, expected[i].label);
    // A row without a shortcut must hold an empty optional. Its text is compared only when a
    // shortcut is expected.
    EXPECT_EQ(rows[i].shortcut.has_value(), expected[i].shortcut != nullptr);
    if (expected[i].shortcut) {
      EXPECT_EQ(*rows[i].shortcut, expected[i].shortcut);
    }
    // Journalling is independent of undoability. "selection.set", for one, is journalled but takes
    // no undo step.
    EXPECT_TRUE(rows[i].journal);
    EXPECT_EQ(rows[i].undoable, expected[i].undoable);
    // The lookup must return the very entry of the combined table. The edit rows sit right after
    // every file row, so edit row i is table entry i plus the number of file rows. For example,
    // "cell.set" at index 0 maps to table()[file::commands().size()].
    EXPECT_EQ(command::find_command(rows[i].id), &command::table()[&rows[i] - rows.data() + cmd::file::commands().size()]);
  }
  // Joins a row's menu items with " > ", so {"Home", "Editing", "Clear"} gives "Home > Editing >
  // Clear". An unknown id or an empty menu gives "".
  auto menu_of = [&](std::string_view id) {
    const CommandDef* row = command::find_command(id);
    std::string out;
    for (std::string_view item : row ? row->menu : MenuPath{}) out += std::string(out.empty() ? "" : " > ") + std::string(item);
    return out;
  };
  EXPECT_EQ(menu_of("edit.clearContents"), "Home > Editing > Clear");
  EXPECT_EQ(menu_of("edit.goToSpecial"), "Home > Editing > Find & Select");
  EXPECT_EQ(menu_of("edit.fillSeries"), "Home > Editing > Fill");
  EXPECT_EQ(menu_of("edit.selectAll"), "Edit");
  EXPECT_EQ(menu_of("edit.autoFill"), "");
  // Searches only the edit family and dereferences the match, so each id passed in must be one of
  // its rows.
  const auto row = [&](std::string_view id) {
    return *std::find_if(rows.begin(), rows.end(), [&](const CommandDef& d) { return d.id == id; });
  };
  EXPECT_EQ(row("edit.clearContents").menu.size(), 3u);
  EXPECT_EQ(row("edit.clearContents").menu.items[2], "Clear");
  // Every clipboard row sits two levels deep, with "Clipboard" as its second level.
  for (std::string_view id : {"edit.copy", "edit.cut", "edit.paste", "edit.pasteSpecial", "edit.formatPainter"}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(row(id).menu.size(), 2u);
    EXPECT_EQ(row(id).menu.items[1], "Clipboard");
  }
  // "Cancel Copy" has a shortcut but no menu path at all.
  EXPECT_TRUE(row("edit.clearClipboard").menu.empty());
  // Paste Special shares the engine's clipboard check as its enabled function.
  EXPECT_EQ(row("edit.pasteSpecial").enabled, command::enabled_needs_clipboard);
}

using BeginEdit = EditTest;

// Beginning an edit queues one UI request with empty params, whatever params it got. It is
// journalled once, takes no undo step, and leaves the workbook alone.
TEST_F(BeginEdit, QueuesTheEditorRequestAndChangesNothing) {
  // A workbook pointer, so the equality checks below show that no new workbook was installed.
  const auto before = doc().book;
  EXPECT_EQ(ok("edit.beginEdit", {{"anything", 1}}), "null");
  ASSERT_EQ(e.ui_requests.size(), 1u);
  EXPECT_EQ(e.ui_requests[0].name, cmd::edit::kEditCellRequest);
  EXPECT_EQ(json::to_compact_text(e.ui_requests[0].params), "{}");
  EXPECT_EQ(e.journal.size(), 1u);
  EXPECT_TRUE(doc().undo.empty());
  EXPECT_EQ(doc().book, before);

  // A row built on the shared do-nothing run function. run_nothing is called directly here,
  // outside the engine's dispatch.
  const CommandDef quiet{.id = "test.nothing", .run = command::run_nothing};
  EXPECT_EQ(json::to_compact_text(*command::run_nothing(e, quiet, {{"x", 1}})), "null");
  EXPECT_EQ(doc().book, before);
  EXPECT_EQ(cmd::edit::multiple_selections().text(), "This action won't work on multiple selections.");
}

}  // namespace
}  // namespace tabryn::edit_testing
