// "edit.undo" and "edit.redo": step counts, labels, shared snapshots, selections, the watch list,
// enabled checks, and a scripted session of entries, undos and redos checked end to end.
#include "edit_test_fixture.h"

namespace tabryn::edit_testing {
namespace {

using UndoRedo = EditTest;

// Replaces the watch list of the document's workbook directly, as the watch window does (no step).
void set_watch(Document& d, std::optional<std::string> formula) {
  // Installs a copy so that undo snapshots sharing the old workbook keep their own watch list. No
  // undo step is recorded.
  auto wb = std::make_shared<Workbook>(*d.book);
  // Drops any existing watch entry first, so at most one "_tb_watch" name remains. A nullopt
  // formula leaves none.
  std::erase_if(wb->names, [](const DefinedName& n) { return n.name == "_tb_watch"; });
  if (formula) wb->names.push_back(DefinedName{"_tb_watch", std::nullopt, *formula, "", true});
  d.book = wb;
}

// Returns the first "_tb_watch" defined name, or null when the workbook has none.
const DefinedName* watch(const Workbook& wb) {
  for (const DefinedName& n : wb.names) {
    if (n.name == "_tb_watch") return &n;
  }
  return nullptr;
}

// Asking for five steps undoes only the two on the stack. The reply names the last step undone,
// which is the earliest edit.
TEST_F(UndoRedo, StepsAreCappedByTheStackAndCountOncePerCommand) {
  ok("cell.set", {{"cell", "A1"}, {"input", 1}});
  ok("range.setValues", {{"range", "A2"}, {"values", {2}}});
  const uint64_t gen = doc().generation;
  EXPECT_EQ(ok("edit.undo", {{"steps", 5}}), R"({"undone":"Enter Cell"})");
  EXPECT_TRUE(doc().undo.empty());
  ASSERT_EQ(doc().redo.size(), 2u);
  EXPECT_EQ(doc().redo[0].label, "Set Values");
  // The generation rises by one for the whole multi-step undo, not once per step.
  EXPECT_EQ(doc().generation, gen + 1);
  EXPECT_EQ(cell("A1"), nullptr);
  EXPECT_EQ(ok("edit.redo", {{"steps", 2}}), R"({"redone":"Set Values"})");
  EXPECT_EQ(value("A2"), "2");
  // Undo and redo are journalled but make no step of their own.
  EXPECT_EQ(e.journal.size(), 4u);
  EXPECT_EQ(doc().undo.size(), 2u);
}

// Any steps value other than a positive whole JSON number undoes exactly one step. This covers
// zero, negatives, 2.0, 1e1, a text, a boolean and null. "1" is the control case.
TEST(UndoSteps, MalformedStepsMeanOne) {
  for (const char* steps : {"0", "-3", "2.0", "1e1", "\"2\"", "true", "null", "1"}) {
    SCOPED_TRACE(steps);
    // A fresh engine per case, so every case starts from the same three undo steps.
    Engine e;
    e.new_workbook();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(e.run_command("cell.set", {{"cell", "A1"}, {"input", i}}));
    auto p = json::parse_json(std::string(R"({"steps":)") + steps + "}");
    ASSERT_TRUE(p);
    ASSERT_TRUE(e.run_command("edit.undo", *p));
    EXPECT_EQ(e.active_document()->undo.size(), 2u);
    EXPECT_EQ(e.active_document()->redo.size(), 1u);
  }
}

TEST_F(UndoRedo, RedoRestoresTheSameSnapshotAndSelection) {
  auto wb = std::make_shared<Workbook>(book());
  wb->push_sheet(Sheet::make("Sheet2"));
  doc().book = wb;
  ok("cell.set", {{"cell", "A1"}, {"input", 1}});
  // The sheet switch and the selection are set directly, without a command, so only the snapshot
  // of the next edit captures them.
  doc().activate_sheet(1);
  doc().selection = Selection::at(CellRef{3, 3});
  ok("cell.set", {{"cell", "B2"}, {"input", 2}});
  const WorkbookRef after = doc().book;
  const Selection sel = doc().selection;

  ok("edit.undo");
  EXPECT_EQ(doc().redo.back().book, after);
  // Still sheet 1, because the restored snapshot was taken after the switch.
  EXPECT_EQ(book().active_sheet, 1u);
  ok("edit.redo");
  EXPECT_EQ(doc().book, after);  // the very workbook, not a copy
  EXPECT_EQ(doc().selection, sel);
  EXPECT_EQ(book().active_sheet, 1u);

  // Undoing both steps goes back past the sheet switch recorded in the snapshot.
  ok("edit.undo", {{"steps", 2}});
  // Two steps back reaches the snapshot taken before the switch, so sheet 0 is active again.
  EXPECT_EQ(book().active_sheet, 0u);
}

// Undo and redo carry the current watch list into the workbook they restore, whatever list the
// snapshot held. When the lists match, the snapshot itself is installed.
TEST_F(UndoRedo, TheWatchListStaysAsItWas) {
  ok("cell.set", {{"cell", "A1"}, {"input", 1}});
  const WorkbookRef held = doc().undo.back().book;
  ok("edit.undo");
  EXPECT_EQ(doc().book, held);  // unchanged watch list: the snapshot itself, uncopied
  ok("edit.redo");

  // The watch is added after the edit. Undo still shows it even though the snapshot predates it.
  set_watch(doc(), "Sheet1!$A$1");
  ok("edit.undo");
  EXPECT_EQ(cell("A1"), nullptr);
  ASSERT_NE(watch(book()), nullptr);
  EXPECT_EQ(watch(book())->formula, "Sheet1!$A$1");

  // Removing the watch before redo means the redone workbook has none, although the redo snapshot
  // was taken while... no watch existed either way.
  set_watch(doc(), std::nullopt);
  ok("edit.redo");
  EXPECT_EQ(value("A1"), "1");
  EXPECT_EQ(watch(book()), nullptr);
}

// Undo and redo are refused by their enabled checks when their stack is empty or no workbook is
// open.
TEST_F(UndoRedo, EnabledChecksAndANewEditClearsRedo) {
  EXPECT_EQ(fails("edit.undo"), "command `edit.undo` is not available right now: nothing to undo");
  EXPECT_EQ(fails("edit.redo"), "command `edit.redo` is not available right now: nothing to redo");
  ok("cell.set", {{"cell", "A1"}, {"input", 1}});
  ok("edit.undo");
  // Any new edit after an undo empties the redo stack.
  ok("cell.set", {{"cell", "A2"}, {"input", 2}});
  EXPECT_TRUE(doc().redo.empty());
  EXPECT_EQ(fails("edit.redo"), "command `edit.redo` is not available right now: nothing to redo");

  // An engine on which new_workbook was never called.
  Engine none;
  for (const char* id : {"edit.undo", "edit.redo"}) {
    auto r = none.run_command(id, nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "command `" + std::string(id) + "` is not available right now: no workbook open");
  }
}

TEST_F(UndoRedo, ScriptedSession) {
  ok("cell.set", {{"cell", "A1"}, {"input", 10}});
  ok("cell.set", {{"cell", "A2"}, {"input", 20}});
  // A3 sums A1 and A2: 10 + 20 = 30.
  EXPECT_EQ(ok("cell.set", {{"cell", "A3"}, {"input", "=A1+A2"}}), R"({"cell":"A3","value":"30"})");
  // Two values from A1 fill A1:A2 downward, so A3 recalculates to 1 + 2 = 3.
  EXPECT_EQ(ok("range.setValues", {{"range", "A1"}, {"values", {1, 2}}}), R"({"cells":2})");
  EXPECT_EQ(value("A3"), "3");
  // A1 becomes A2*10 = 20, so A3 = 20 + 2 = 22.
  EXPECT_EQ(ok("cell.set", {{"cell", "A1"}, {"input", "=A2*10"}}), R"({"cell":"A1","value":"20"})");
  EXPECT_EQ(value("A3"), "22");

  EXPECT_EQ(ok("edit.undo"), R"({"undone":"Enter Cell"})");
  EXPECT_EQ(value("A1") + "," + value("A3"), "1,3");
  EXPECT_EQ(ok("edit.undo"), R"({"undone":"Set Values"})");
  EXPECT_EQ(ok("edit.undo"), R"({"undone":"Enter Cell"})");
  // After three undos A3 has no cell, so its value reads as empty.
  EXPECT_EQ(value("A1") + "," + value("A2") + "," + value("A3"), "10,20,");
  EXPECT_EQ(cell("A3"), nullptr);

  EXPECT_EQ(ok("edit.redo"), R"({"redone":"Enter Cell"})");
  EXPECT_EQ(value("A3"), "30");
  EXPECT_EQ(ok("edit.redo"), R"({"redone":"Set Values"})");
  EXPECT_EQ(value("A1") + "," + value("A2") + "," + value("A3"), "1,2,3");
  EXPECT_EQ(formula("A3"), "A1+A2");
  // Four steps are back on the undo stack. The final "Enter Cell" is still waiting in redo.
  EXPECT_EQ(doc().undo.size(), 4u);
  EXPECT_EQ(doc().redo.size(), 1u);

  // The dependency graph follows the restored workbook: a new edit recalculates A3.
  ok("cell.set", {{"cell", "A2"}, {"input", 5}});
  EXPECT_EQ(value("A3"), "6");
  EXPECT_TRUE(doc().redo.empty());
  std::vector<std::string> ids;
  for (const JournalEntry& j : e.journal) ids.push_back(j.id);
  // Eleven entries: five edits, three undos, two redos and the final edit.
  EXPECT_EQ(ids.size(), 11u);
}

}  // namespace
}  // namespace tabryn::edit_testing
