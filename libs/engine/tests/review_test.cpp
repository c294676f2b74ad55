// The review commands through the engine: sheet and structure protection, allowed edit ranges and
// their unlocking, stepping through comments, converting notes, statistics and accessibility.
#include <string>

#include <gtest/gtest.h>

#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

using nlohmann::json;

// Exercises the review commands through Engine::run_command and compares each reply with an exact
// string. The run helper flattens replies to compact text, so a success shows as its JSON and a
// failure as its message. The helpers sheet and set reach one step into the engine: the active
// document's book, or cell.set on one cell. The tests cover where the review rows sit in the
// command table, sheet protection and its password hashes, workbook structure protection, edit
// ranges with their titles and passwords, stepping through comments across sheets and merges, and
// the accessibility and statistics reports. kProtected and kWrong hold the two messages several
// tests expect.
constexpr const char* kProtected = "The cell or chart you're trying to change is on a protected sheet.";
constexpr const char* kWrong = "The password you supplied is not correct.";

std::string compact(const json& j) { return tabryn::json::to_compact_text(j); }
const Sheet& sheet(const Engine& e, size_t i = 0) { return *e.active_document()->book->sheets[i]; }

// The reply as compact text, or the error's text.
std::string run(Engine& e, std::string_view id, const json& p = json::object()) {
  // Success and failure both come back as plain strings, so later checks tell them apart by the
  // first character, such as '{' or '['.
  auto r = e.run_command(id, p);
  return r ? compact(*r) : r.error().text();
}

std::string set(Engine& e, const std::string& cell, const json& input) {
  return run(e, "cell.set", {{"cell", cell}, {"input", input}});
}

TEST(ReviewTable, ElevenRowsInOrder) {
  // The eleven review ids, in the order the table must list them.
  const char* ids[] = {"review.protectSheet",       "review.unprotectSheet",   "review.protectWorkbook",
                       "review.workbookStatistics", "review.allowEditRanges",  "review.checkAccessibility",
                       "review.previousComment",    "review.nextComment",      "review.showComments",
                       "review.showAllNotes",       "review.convertToComments"};
  const auto& table = command::table();
  size_t at = 0;
  while (at < table.size() && table[at].id != ids[0]) ++at;
  // All eleven rows must fit after at. For example, with 100 rows, at = 89 gives 100 < 101 and
  // passes, while at = 90 gives 101 < 101 and fails.
  ASSERT_LT(at + 11, table.size() + 1);
  for (size_t i = 0; i < 11; ++i) EXPECT_EQ(table[at + i].id, ids[i]);
  // The review block must follow directly on a formulas row.
  EXPECT_TRUE(table[at - 1].id.starts_with("formulas.")) << table[at - 1].id;

  // With no workbook open, each review command must fail with the Disabled kind rather than run.
  Engine none;
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    auto r = none.run_command(id, json::object());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), CmdError::Disabled);
  }
}

TEST(ReviewProtection, SheetPasswordCheckedAndNeverJournalled) {
  Engine e;
  e.new_workbook();
  // The string "yes" is not taken as true, so format_cells stays off, while the boolean sort is
  // honoured. The two select flags come on without being asked for.
  EXPECT_EQ(run(e, "review.protectSheet", {{"password", "x"}, {"formatCells", "yes"}, {"sort", true}}), "null");
  const SheetProtection& p = *sheet(e).protection;
  EXPECT_TRUE(p.select_locked && p.select_unlocked && p.sort);
  EXPECT_FALSE(p.format_cells);
  // A new password is stored as an iterated SHA-512 hash with 100000 spins. The 16-byte salt takes
  // 24 Base64 characters: 16 bytes fill six 3-byte groups (the last one padded), and each group
  // becomes 4 characters.
  const auto* hash = p.password->get_if<PasswordHash::Iterated>();
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->algorithm, "SHA-512");
  EXPECT_EQ(hash->spin_count, 100000u);
  EXPECT_EQ(hash->salt.size(), 24u);  // 16 bytes in Base64

  EXPECT_EQ(set(e, "A1", 1), kProtected);
  // A sheet that already has a password cannot be protected again; the existing protection is
  // kept.
  EXPECT_EQ(run(e, "review.protectSheet", {{"password", "x"}}),
            "The sheet is protected with a password. Unprotect it first (Review \xE2\x80\xBA Unprotect Sheet).");
  EXPECT_EQ(run(e, "review.unprotectSheet", {{"password", "y"}}), kWrong);
  // Giving no password is rejected in the same way as giving a wrong one.
  EXPECT_EQ(run(e, "review.unprotectSheet"), kWrong);
  EXPECT_EQ(run(e, "review.unprotectSheet", {{"password", "x"}}), "null");
  EXPECT_FALSE(sheet(e).protection);
  EXPECT_EQ(set(e, "A1", 1).substr(0, 1), "{");
  // The word password must not appear in the compact parameter text of any journal entry, whatever
  // command made it.
  for (const JournalEntry& entry : e.journal) {
    EXPECT_EQ(compact(entry.params).find("password"), std::string::npos) << entry.id;
  }

  // The same password twice, on one sheet: a fresh salt each time.
  ASSERT_EQ(run(e, "review.protectSheet", {{"password", "x"}}), "null");
  const PasswordHash first = *sheet(e).protection->password;
  ASSERT_EQ(run(e, "review.unprotectSheet", {{"password", "x"}}), "null");
  ASSERT_EQ(run(e, "review.protectSheet", {{"password", "x"}}), "null");
  // Each protect draws a new salt, so two hashes of the same password differ.
  EXPECT_NE(first, *sheet(e).protection->password);
}

TEST(ReviewProtection, WithoutPasswordAndOlderHashes) {
  Engine e;
  e.new_workbook();
  ASSERT_EQ(run(e, "review.protectSheet", {{"password", ""}}), "null");
  EXPECT_FALSE(sheet(e).protection->password);
  // A sheet protected without a password may be protected again, this time with one.
  ASSERT_EQ(run(e, "review.protectSheet", {{"password", "p"}}), "null");
  // Unprotects with the password that the second protect stored.
  ASSERT_EQ(run(e, "review.unprotectSheet", {{"password", "p"}}), "null");
  EXPECT_EQ(run(e, "review.unprotectSheet"), "null");  // not protected: nothing asked

  // Hashes read from files: the 16-bit verifier and the program's own 64-bit hash.
  ASSERT_TRUE(e.commit([](EditTx& tx) -> std::expected<void, CmdError> {
    SheetProtection legacy;
    legacy.password = PasswordHash{PasswordHash::Legacy{password::legacy_verifier("old")}};
    (*tx.sheet_mut(0))->protection = legacy;
    return {};
  }));
  EXPECT_EQ(run(e, "review.unprotectSheet", {{"password", "new"}}), kWrong);
  EXPECT_EQ(run(e, "review.unprotectSheet", {{"password", "old"}}), "null");
  ASSERT_TRUE(e.commit([](EditTx& tx) -> std::expected<void, CmdError> {
    SheetProtection older;
    // The 64-bit hash is kept in password_hash rather than password, yet it still counts as a
    // password for the protect refusal that follows.
    older.password_hash = password::legacy_fnv64("fnv");
    (*tx.sheet_mut(0))->protection = older;
    return {};
  }));
  EXPECT_EQ(run(e, "review.protectSheet"), 
            "The sheet is protected with a password. Unprotect it first (Review \xE2\x80\xBA Unprotect Sheet).");
  // The comparison is case-sensitive, so the upper-case spelling is rejected.
  EXPECT_EQ(run(e, "review.unprotectSheet", {{"password", "FNV"}}), kWrong);
  EXPECT_EQ(run(e, "review.unprotectSheet", {{"password", "fnv"}}), "null");
}

TEST(ReviewProtection, WorkbookStructureToggles) {
  Engine e;
  e.new_workbook();
  // With no parameters the command toggles. This first call turns structure protection on and
  // stores no password.
  EXPECT_EQ(run(e, "review.protectWorkbook"), R"({"on":true})");
  EXPECT_FALSE(e.active_document()->book->structure_password);
  // Undo depth before a no-op: asking for on while it is already on must not add a step.
  const size_t undo = e.active_document()->undo.size();
  EXPECT_EQ(run(e, "review.protectWorkbook", {{"on", true}}), R"({"on":true})");
  EXPECT_EQ(e.active_document()->undo.size(), undo);
  EXPECT_EQ(run(e, "review.protectWorkbook"), R"({"on":false})");

  EXPECT_EQ(run(e, "review.protectWorkbook", {{"password", "s"}}), R"({"on":true})");
  EXPECT_TRUE(e.active_document()->book->structure_password);
  // Turning protection off requires the stored password; with a wrong one, protection stays on.
  EXPECT_EQ(run(e, "review.protectWorkbook", {{"on", false}, {"password", "t"}}), kWrong);
  // A password with no on flag toggles protection off and clears the stored password.
  EXPECT_EQ(run(e, "review.protectWorkbook", {{"password", "s"}}), R"({"on":false})");
  EXPECT_FALSE(e.active_document()->book->structure_password);
  EXPECT_FALSE(e.active_document()->book->protected_structure);
  // Undo restores the protection, so turning it off was an undoable step.
  ASSERT_TRUE(e.run_command("edit.undo", json::object()));
  EXPECT_TRUE(e.active_document()->book->protected_structure);
}

TEST(ReviewEditRanges, TitlesActionsAndErrors) {
  Engine e;
  e.new_workbook();
  // Edit-range changes are undoable but not journalled. This count is checked again at the end.
  const size_t journal = e.journal.size();
  EXPECT_EQ(run(e, "review.allowEditRanges"), "[]");
  // A non-string action acts like no action and only lists the ranges.
  EXPECT_EQ(run(e, "review.allowEditRanges", {{"action", 3}}), "[]");
  // Action names are case-sensitive.
  EXPECT_EQ(run(e, "review.allowEditRanges", {{"action", "Add"}}),
            "invalid parameters for `review.allowEditRanges`: unknown action `Add`");
  // The first range added takes the title Range1. A range without a password is reported as
  // unlocked.
  EXPECT_EQ(run(e, "review.allowEditRanges", {{"action", "add"}, {"range", "A1:B2,D4"}}),
            R"([{"password":false,"range":"A1:B2,D4","title":"Range1","unlocked":true}])");
  ASSERT_EQ(run(e, "review.allowEditRanges", {{"action", "add"}, {"range", "C1"}}).substr(0, 1), "[");
  EXPECT_EQ(sheet(e).edit_ranges[1].title, "Range2");
  // Titles are matched regardless of case when deleting.
  ASSERT_EQ(run(e, "review.allowEditRanges", {{"action", "delete"}, {"title", "range1"}}).substr(0, 1), "[");
  ASSERT_EQ(run(e, "review.allowEditRanges", {{"action", "add"}, {"range", "E1"}}).substr(0, 1), "[");
  // With Range1 deleted, the next add reuses the lowest free number, Range1. The new range lands
  // second in the list because ranges keep their adding order.
  EXPECT_EQ(sheet(e).edit_ranges[1].title, "Range1");
  // A rename that changes only the case is allowed for the range itself.
  ASSERT_EQ(run(e, "review.allowEditRanges", {{"action", "modify"}, {"title", "Range2"}, {"newTitle", "range2"}})
                .substr(0, 1), "[");
  ASSERT_EQ(run(e, "review.allowEditRanges", {{"action", "delete"}, {"title", "Range1"}}).substr(0, 1), "[");
  // Ranges titled "range2" and nothing else: the next free title is Range1; with Range1 and "range2",
  // it is Range3.
  ASSERT_EQ(run(e, "review.allowEditRanges", {{"action", "add"}, {"range", "F1"}}).substr(0, 1), "[");
  ASSERT_EQ(run(e, "review.allowEditRanges", {{"action", "add"}, {"range", "G1"}}).substr(0, 1), "[");
  // The list is now range2 for C1, Range1 for F1 and Range3 for G1, so index 2 is the G1 range.
  EXPECT_EQ(sheet(e).edit_ranges[2].title, "Range3");

  struct Case {
    json params;
    const char* error;
  };
  // Titles are trimmed before they are compared and before they appear in messages. Duplicates are
  // found regardless of case, and a blank title counts as missing.
  const Case cases[] = {
      {{{"action", "add"}, {"title", "  RANGE3 "}}, "a range titled `RANGE3` already exists"},
      {{{"action", "modify"}}, "missing `title`"},
      {{{"action", "delete"}, {"title", "  "}}, "missing `title`"},
      {{{"action", "unlock"}, {"title", " Nope "}}, "no range titled `Nope`"},
      {{{"action", "modify"}, {"title", "Range1"}, {"newTitle", "RANGE2"}}, "a range titled `RANGE2` already exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(compact(c.params));
    EXPECT_EQ(run(e, "review.allowEditRanges", c.params),
              std::string("invalid parameters for `review.allowEditRanges`: ") + c.error);
  }
  ASSERT_EQ(run(e, "review.allowEditRanges", {{"action", "add"}, {"title", " Spaced "}, {"range", "H1"}}).substr(0, 1),
            "[");
  // The stored title is trimmed as well.
  EXPECT_EQ(sheet(e).edit_ranges.back().title, "Spaced");
  EXPECT_EQ(e.journal.size(), journal);  // undoable, never journalled

  // Once the sheet is protected, add, modify and delete are all refused with one message, but
  // unlock still works.
  ASSERT_EQ(run(e, "review.protectSheet"), "null");
  const char* edits[] = {"add", "modify", "delete"};
  for (const char* action : edits) {
    SCOPED_TRACE(action);
    EXPECT_EQ(run(e, "review.allowEditRanges", {{"action", action}, {"title", "Range1"}}),
              "Unprotect the sheet to change its edit ranges.");
  }
  EXPECT_EQ(run(e, "review.allowEditRanges", {{"action", "unlock"}, {"title", "Range1"}}).substr(0, 1), "[");
}

TEST(ReviewEditRanges, PasswordedRangeUnlocksOnlyItsOwnHash) {
  Engine e;
  e.new_workbook();
  // A range with a password starts out locked.
  ASSERT_EQ(run(e, "review.allowEditRanges", {{"action", "add"}, {"range", "B2:C3"}, {"password", "k"}}),
            R"([{"password":true,"range":"B2:C3","title":"Range1","unlocked":false}])");
  ASSERT_EQ(run(e, "review.protectSheet"), "null");
  // The refusal for editing a cell inside a locked, passworded range on a protected sheet.
  const std::string needs =
      "The range \"Range1\" needs its password before it can be changed (Review \xE2\x80\xBA Allow Edit Ranges).";
  EXPECT_EQ(set(e, "B2", 1), needs);
  EXPECT_EQ(run(e, "review.allowEditRanges", {{"action", "unlock"}, {"title", "Range1"}, {"password", "j"}}), kWrong);
  EXPECT_EQ(run(e, "review.allowEditRanges", {{"action", "unlock"}, {"title", "range1"}, {"password", "k"}}),
            R"([{"password":true,"range":"B2:C3","title":"Range1","unlocked":true}])");
  // Unlocking the same range twice leaves a single entry in the document's unlocked_ranges.
  ASSERT_EQ(run(e, "review.allowEditRanges", {{"action", "unlock"}, {"title", "Range1"}, {"password", "k"}})
                .substr(0, 1), "[");
  EXPECT_EQ(e.active_document()->unlocked_ranges.size(), 1u);
  EXPECT_EQ(set(e, "B2", 1).substr(0, 1), "{");
  // Cells outside every allowed range stay protected.
  EXPECT_EQ(set(e, "D4", 1), kProtected);

  // Deleting the range and adding it again under the same title with another password locks it.
  ASSERT_EQ(run(e, "review.unprotectSheet"), "null");
  ASSERT_EQ(run(e, "review.allowEditRanges", {{"action", "delete"}, {"title", "Range1"}}), "[]");
  ASSERT_EQ(run(e, "review.allowEditRanges", {{"action", "add"}, {"range", "B2:C3"}, {"password", "other"}}),
            R"([{"password":true,"range":"B2:C3","title":"Range1","unlocked":false}])");
  ASSERT_EQ(run(e, "review.protectSheet"), "null");
  // The new range has the same title and rectangle but a different password, and it is locked
  // again. So an unlock is tied to the stored hash, not to the title.
  EXPECT_EQ(set(e, "B3", 2), needs);
  // Changing the password locks it too; modify keeps rectangles when only the password is given.
  ASSERT_EQ(run(e, "review.allowEditRanges", {{"action", "unlock"}, {"title", "Range1"}, {"password", "other"}})
                .substr(0, 1), "[");
  ASSERT_EQ(run(e, "review.unprotectSheet"), "null");
  // Modify with only a password keeps the rectangle B2:C3, and the new password locks the range
  // again.
  EXPECT_EQ(run(e, "review.allowEditRanges", {{"action", "modify"}, {"title", "Range1"}, {"password", "third"}}),
            R"([{"password":true,"range":"B2:C3","title":"Range1","unlocked":false}])");
  EXPECT_EQ(run(e, "review.allowEditRanges", {{"action", "modify"}, {"title", "Range1"}, {"password", ""}}),
            R"([{"password":false,"range":"B2:C3","title":"Range1","unlocked":true}])");
}

// Commits a comment straight into the model without any command: a threaded comment is stored
// hidden and a note visible. ASSERT_TRUE in a void helper returns only from the helper, but it
// still marks the calling test as failed.
void add_comment(Engine& e, size_t sheet_index, const char* cell, bool threaded) {
  ASSERT_TRUE(e.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    Comment c;
    c.text = "t";
    c.threaded = threaded;
    c.visible = !threaded;
    (*tx.sheet_mut(sheet_index))->comments[*CellRef::parse(cell)] = c;
    return {};
  }));
}

TEST(ReviewComments, SteppingWrapsAcrossSheets) {
  Engine e;
  e.new_workbook();
  ASSERT_TRUE(e.run_command("home.insertSheet", {{"name", "Sheet2"}, {"before", 1}}));
  ASSERT_EQ(sheet(e, 1).name, "Sheet2");
  ASSERT_TRUE(e.run_command("sheet.activate", {{"sheet", 0}}));
  add_comment(e, 0, "B2", false);
  add_comment(e, 0, "D5", false);
  add_comment(e, 1, "A1", false);
  // Only notes exist so far, and stepping finds nothing, so nextComment looks only at threaded
  // comments.
  EXPECT_EQ(run(e, "review.nextComment"),
            "command `review.nextComment` is not available right now: there are no comments in this workbook");
  // All three notes, across both sheets, become threaded comments and are hidden.
  EXPECT_EQ(run(e, "review.convertToComments"), R"({"converted":3})");
  EXPECT_TRUE(sheet(e).comments.begin()->second.threaded);
  EXPECT_FALSE(sheet(e).comments.begin()->second.visible);
  // A second conversion, with no notes left, reports zero and adds no undo step.
  const size_t undo = e.active_document()->undo.size();
  EXPECT_EQ(run(e, "review.convertToComments"), R"({"converted":0})");
  EXPECT_EQ(e.active_document()->undo.size(), undo);

  ASSERT_TRUE(e.run_command("selection.set", {{"range", "C3"}}));
  // Stepping starts after the selected cell C3, so B2 is passed over and D5 comes first.
  EXPECT_EQ(run(e, "review.nextComment"), R"({"cell":"D5","sheet":"Sheet1"})");
  // Stepping past the last comment on a sheet moves to the next sheet and activates it.
  EXPECT_EQ(run(e, "review.nextComment"), R"({"cell":"A1","sheet":"Sheet2"})");
  EXPECT_EQ(e.active_document()->book->active_sheet, 1u);
  // After the last sheet it wraps to the first sheet; previousComment walks back the same way.
  EXPECT_EQ(run(e, "review.nextComment"), R"({"cell":"B2","sheet":"Sheet1"})");
  EXPECT_EQ(run(e, "review.previousComment"), R"({"cell":"A1","sheet":"Sheet2"})");

  EXPECT_EQ(run(e, "review.showComments"), R"({"on":true})");
  // A non-boolean on is ignored, and the call toggles the setting off again.
  EXPECT_EQ(run(e, "review.showComments", {{"on", "yes"}}), R"({"on":false})");
  EXPECT_EQ(run(e, "review.showAllNotes", {{"on", true}}), R"({"on":true})");
  // With a boolean on given, repeating the call keeps the state instead of toggling.
  EXPECT_EQ(run(e, "review.showAllNotes", {{"on", true}}), R"({"on":true})");
}

// Hidden sheets are stepped over; a comment inside a merged range selects the whole range while the
// reply names the comment's own cell.
TEST(ReviewComments, HiddenSheetsAndMergedCells) {
  Engine e;
  e.new_workbook();
  ASSERT_TRUE(e.run_command("home.insertSheet", {{"name", "Sheet2"}, {"before", 1}}));
  ASSERT_TRUE(e.run_command("sheet.activate", {{"sheet", 0}}));
  add_comment(e, 0, "C4", true);
  add_comment(e, 1, "A1", true);
  // C4 falls inside the merge B3:D5, and the second sheet is hidden, so its comment cannot be
  // reached.
  ASSERT_TRUE(e.commit([](EditTx& tx) -> std::expected<void, CmdError> {
    (*tx.sheet_mut(0))->merges.push_back(*RangeRef::parse("B3:D5"));
    (*tx.sheet_mut(1))->visibility = SheetVisibility::Hidden;
    return {};
  }));
  ASSERT_TRUE(e.run_command("selection.set", {{"range", "A1"}}));
  EXPECT_EQ(run(e, "review.nextComment"), R"({"cell":"C4","sheet":"Sheet1"})");
  // The selection becomes the whole merged range, with C4 as the active cell.
  EXPECT_EQ(e.active_document()->selection.ranges, std::vector<RangeRef>{*RangeRef::parse("B3:D5")});
  EXPECT_EQ(e.active_document()->selection.active, *CellRef::parse("C4"));
  EXPECT_EQ(run(e, "review.nextComment"), R"({"cell":"C4","sheet":"Sheet1"})");  // the only one: stays
}

TEST(ReviewReports, AccessibilityAndStatistics) {
  Engine e;
  e.new_workbook();
  // A fresh workbook's only finding is its default sheet name.
  EXPECT_EQ(run(e, "review.checkAccessibility"), R"([{"issue":"Default sheet name","sheet":"Sheet1"}])");
  ASSERT_EQ(set(e, "A1", 5), set(e, "A1", 5));
  ASSERT_EQ(set(e, "D20", "=A1*2").substr(0, 1), "{");
  add_comment(e, 0, "B2", false);
  add_comment(e, 0, "B3", true);
  // Renaming the sheet clears the default-name finding. The three merges and the picture without
  // alt text produce the two findings below.
  ASSERT_TRUE(e.commit([](EditTx& tx) -> std::expected<void, CmdError> {
    Sheet* s = *tx.sheet_mut(0);
    s->name = "Data";
    s->merges = {*RangeRef::parse("F1:G1"), *RangeRef::parse("F2:G2"), *RangeRef::parse("F3:G3")};
    Image with_alt;
    with_alt.id = 3;
    with_alt.alt = "a chart of sales";
    Image without;
    without.id = 7;
    s->images = {with_alt, without};
    return {};
  }));
  // The picture is named from its id, Picture 7, and the merges are reported once with their
  // count.
  EXPECT_EQ(run(e, "review.checkAccessibility"),
            R"([{"issue":"Missing alternative text","object":"Picture 7","sheet":"Data"},)"
            R"({"count":3,"issue":"Merged cells","sheet":"Data"}])");
  // cellsWithData is 2 (A1 and D20), formulas counts only D20, and endOfSheet is D20. The comments
  // count includes both the note and the threaded comment.
  EXPECT_EQ(run(e, "review.workbookStatistics"),
            R"({"sheet":{"cellsWithData":2,"charts":0,"comments":2,"endOfSheet":"D20","formulas":1,"name":"Data",)"
            R"("tables":0},"workbook":{"cellsWithData":2,"charts":0,"names":0,"sheets":1,"tables":0}})");
}

}  // namespace
}  // namespace tabryn
