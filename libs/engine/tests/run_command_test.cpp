// Running commands: errors, the journal, undo steps, recovery from failures and breakdowns, nesting.
#include "engine_fixture.h"

namespace tabryn {
namespace {

using namespace testing_rows;

// Checks Engine::run_command and run_row using rows from engine_fixture.h, such as kWrite, kFail,
// kThrow and kNested, plus rows declared inside the tests. Each test follows one part of a run:
// lookup and the enabled check, validation against a row's ParamSpec list, the run function, then
// the commit that updates the book, the undo and redo stacks, generation and the journal. When a
// run fails or throws, the document and the journal must be left as they were. Error wording is
// compared as exact text through CmdError::text.
TEST(RunCommand, LookupAndEnabledErrors) {
  Engine e;
  auto r = e.run_command("no.such", nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "unknown command `no.such`");
  // Ids must match exactly; case and a trailing space both count.
  EXPECT_FALSE(e.run_command("Document.Inspect", nullptr));
  EXPECT_FALSE(e.run_command("document.inspect ", nullptr));

  r = e.run_command("document.inspect", nullptr);
  ASSERT_FALSE(r);
  // Without a workbook, document.inspect is disabled, while app.commands still runs.
  EXPECT_EQ(r.error().text(), "command `document.inspect` is not available right now: no workbook open");
  EXPECT_TRUE(e.run_command("app.commands", nullptr));

  // run_command_text reports the same disabled error, as a plain string.
  auto t = e.run_command_text("sheet.read", nullptr);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error(), "command `sheet.read` is not available right now: no workbook open");
  EXPECT_TRUE(e.journal.empty());
}

TEST(RunCommand, ErrorTexts) {
  struct Case {
    CmdError err;
    const char* text;
  } cases[] = {
      {CmdError::invalid_params("sheet", "no such sheet"), "invalid parameters for `sheet`: no such sheet"},
      {CmdError::no_workbook(), "no workbook open"},
      {CmdError::message("You can't change part of an array."), "You can't change part of an array."},
      {CmdError::internal("cell.set", "boom"),
       "internal error in `cell.set` (the workbook was kept as it was): boom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.err.text(), c.text);
  }
}

TEST(RunCommand, JournalAndUndoOfASuccessfulEdit) {
  Engine e;
  e.new_workbook();
  // The journal copy drops the top-level password key and the newPassword key inside opts, which
  // leaves an empty opts object.
  auto r = e.run_row(kWrite, {{"cell", "B2"}, {"value", 5}, {"password", "x"}, {"opts", {{"newPassword", 1}}}});
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(e.journal.size(), 1u);
  EXPECT_EQ(compact(e.journal[0].params), R"({"cell":"B2","opts":{},"value":5})");
  const Document& d = doc(e);
  ASSERT_EQ(d.undo.size(), 1u);
  EXPECT_EQ(d.undo[0].label, "Write");  // every trailing ellipsis removed
  // generation is 1 after new_workbook and rises by one for each committed edit, so one edit gives
  // 2.
  EXPECT_EQ(d.generation, 2u);
  EXPECT_TRUE(d.dirty());
  EXPECT_EQ(d.book->sheets[0]->cell_value(1, 1).as_number(), 5.0);
  // The undo entry keeps the book from before the edit, in which B2 was empty.
  EXPECT_TRUE(d.undo[0].book->sheets[0]->cell_value(1, 1).is_empty());
}

TEST(RunCommand, NullParamsBecomeAnObjectAndOtherValuesPassUnchanged) {
  Engine e;
  e.new_workbook();
  static nlohmann::json seen;
  static constexpr CommandDef kEcho{
      .id = "test.echo",
      .label = "Echo",
      .params = "{}",
      .enabled = command::enabled_always,
      .run = [](Engine&, const CommandDef&, const nlohmann::json& p) -> std::expected<nlohmann::json, CmdError> {
        // seen is static so that the test can read what the run function was given.
        seen = p;
        return p;
      },
      .journal = true};
  // Null params reach the run function, and the journal, as an empty object. An array is passed on
  // unchanged.
  ASSERT_TRUE(e.run_row(kEcho, nullptr));
  EXPECT_EQ(compact(seen), "{}");
  EXPECT_EQ(compact(e.journal.back().params), "{}");
  ASSERT_TRUE(e.run_row(kEcho, nlohmann::json::array({1, 2})));
  EXPECT_EQ(compact(seen), "[1,2]");
  // The echo row never commits, so no undo step appears.
  EXPECT_TRUE(doc(e).undo.empty());
}

TEST(RunCommand, DeclaredParametersAreCheckedBeforeTheRunFunction) {
  Engine e;
  e.new_workbook();
  static int runs = 0;
  static constexpr ParamSpec kParams[] = {
      {.name = "n", .kind = ParamKind::Integer, .required = true},
      {.name = "rows", .kind = ParamKind::Array, .required = true, .note = "array of rows"},
      {.name = "at", .kind = ParamKind::Sheet, .required = true},
      {.name = "flag", .kind = ParamKind::Bool, .default_text = "false"},
  };
  static constexpr CommandDef kCounted{
      .id = "test.counted",
      .label = "Counted",
      .params = "{n, rows, at, flag?}",
      .parameters = kParams,
      .enabled = command::enabled_always,
      .run = [](Engine&, const CommandDef& def, const nlohmann::json&) -> std::expected<nlohmann::json, CmdError> {
        ++runs;
        return nlohmann::json(def.id);
      },
      .journal = true};
  // flag holds a string yet passes, so this optional parameter is not type-checked here.
  const nlohmann::json good{{"n", 2}, {"rows", nlohmann::json::array()}, {"at", "Sheet1"}, {"flag", "ignored"}};
  struct Case {
    nlohmann::json params;
    const char* error;  // null: runs
  } cases[] = {
      {good, nullptr},
      {nlohmann::json{{"n", 0}, {"rows", {1}}, {"at", 0}}, nullptr},
      {nullptr, "invalid parameters for `test.counted`: missing `n`"},
      {nlohmann::json::array({1}), "invalid parameters for `test.counted`: missing `n`"},
      {nlohmann::json{{"n", -1}, {"rows", {1}}, {"at", 0}}, "invalid parameters for `test.counted`: missing `n`"},
      {nlohmann::json{{"n", 1.5}, {"rows", {1}}, {"at", 0}}, "invalid parameters for `test.counted`: missing `n`"},
      {nlohmann::json{{"n", "3"}, {"rows", {1}}, {"at", 0}}, "invalid parameters for `test.counted`: missing `n`"},
      {nlohmann::json{{"n", 3}, {"rows", "x"}, {"at", 0}},
       "invalid parameters for `test.counted`: missing `rows` (array of rows)"},
      {nlohmann::json{{"n", 3}, {"rows", nullptr}, {"at", 0}},
       "invalid parameters for `test.counted`: missing `rows` (array of rows)"},
      {nlohmann::json{{"n", 3}, {"rows", {1}}, {"at", true}}, "invalid parameters for `test.counted`: missing `at`"},
  };
  // Any bad value for n is reported as missing n: -1, 1.5 and "3" are rejected, while 0 is
  // accepted. A failing case must stop before the run function and leave the journal as it was.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    const int before = runs;
    const size_t journal = e.journal.size();
    auto r = e.run_row(kCounted, c.params);
    if (!c.error) {
      ASSERT_TRUE(r);
      // The run function receives its own row.
      EXPECT_EQ(*r, "test.counted");
      EXPECT_EQ(runs, before + 1);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), c.error);
      EXPECT_EQ(runs, before);
      EXPECT_EQ(e.journal.size(), journal);
    }
  }
  // Optional parameters are written with a ? and followed by their default after =.
  EXPECT_EQ(command::parameters_text(kParams),
            "n: integer, rows: array (array of rows), at: sheet, flag?: bool = false");
  // The JSON listing leaves out the note and default keys for a parameter that has neither.
  EXPECT_EQ(compact(command::parameters_json(std::span(kParams).subspan(1, 3))),
            R"([{"kind":"array","name":"rows","note":"array of rows","required":true},)"
            R"({"kind":"sheet","name":"at","required":true},)"
            R"({"default":"false","kind":"bool","name":"flag","required":false}])");
}

TEST(RunCommand, UndoStackKeepsTheNewestHundredAndRedoIsCleared) {
  Engine e;
  e.new_workbook();
  // A redo entry is planted so the test can check that a new edit clears it.
  e.documents[0].redo.push_back(UndoEntry{"old", {}, e.documents[0].book});
  for (int i = 0; i < 101; ++i) ASSERT_TRUE(e.run_row(kWrite, {{"cell", "A1"}, {"value", i}}));
  const Document& d = doc(e);
  // 101 edits overflow the cap by one, so the entry saved before the first edit is dropped.
  EXPECT_EQ(d.undo.size(), kMaxUndo);
  EXPECT_TRUE(d.redo.empty());
  EXPECT_EQ(d.undo.front().book->sheets[0]->cell_value(0, 0).as_number(), 0.0);  // state before change 2
  EXPECT_EQ(d.generation, 102u);
}

TEST(RunCommand, JournalTrimsToTheNewest5001) {
  Engine e;
  e.new_workbook();
  static constexpr CommandDef kNote{
      .id = "test.note",
      .label = "Note",
      .params = "{}",
      .enabled = command::enabled_always,
      .run = [](Engine&, const CommandDef&, const nlohmann::json&) -> std::expected<nlohmann::json, CmdError> {
        return nullptr;
      },
      .journal = true};
  // Trimming happens only once the journal grows past 10000. The 10001st append cuts it to the
  // newest 5001 entries, n = 5000 through 10000.
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(e.run_row(kNote, {{"n", i}}));
  EXPECT_EQ(e.journal.size(), 10000u);
  ASSERT_TRUE(e.run_row(kNote, {{"n", 10000}}));
  ASSERT_EQ(e.journal.size(), 5001u);
  EXPECT_EQ(e.journal.front().params["n"], 5000);
  EXPECT_EQ(e.journal.back().params["n"], 10000);
}

TEST(RunCommand, FailureAfterACommitLeavesNoTrace) {
  Engine e;
  e.new_workbook();
  ASSERT_TRUE(e.run_row(kWrite, {{"cell", "A1"}, {"value", 1}}));
  Document& d = e.documents[0];
  // A redo entry that the failing command must not clear.
  d.redo.push_back(UndoEntry{"kept", d.selection, d.book});
  const WorkbookRef before = d.book;
  // kFail writes and then fails. The book, undo, redo, generation and journal must all stay as
  // they were.
  auto r = e.run_row(kFail, {{"cell", "A1"}, {"value", 2}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "failed after writing");
  EXPECT_EQ(d.book, before);
  EXPECT_EQ(d.undo.size(), 1u);
  EXPECT_EQ(d.redo.size(), 1u);
  EXPECT_EQ(d.generation, 2u);
  EXPECT_EQ(e.journal.size(), 1u);
}

TEST(RunCommand, BreakdownGivesInternalErrorAndKeepsTheWorkbook) {
  Engine e;
  e.new_workbook();
  const WorkbookRef before = doc(e).book;
  // An exception from the run function becomes an internal error that names the command; nothing
  // is committed or journalled.
  auto r = e.run_row(kThrow, {{"cell", "C3"}, {"value", 9}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "internal error in `test.throw` (the workbook was kept as it was): boom");
  EXPECT_EQ(doc(e).book, before);
  EXPECT_TRUE(doc(e).undo.empty());
  EXPECT_TRUE(e.journal.empty());
  r = e.run_row(kThrow, {{"cell", "C3"}, {"value", 9}, {"plain", true}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().second(), "panic");
}

TEST(RunCommand, NestedCommandsAreOneJournalEntryAndOneUndoStep) {
  Engine e;
  e.new_workbook();
  // The outer row runs its inner commands. Only the outer row is journalled, and all its edits
  // make one undo step whose saved book predates every one of them.
  ASSERT_TRUE(e.run_row(kNested, nullptr));
  ASSERT_EQ(e.journal.size(), 1u);
  EXPECT_EQ(e.journal[0].id, "test.nested");
  ASSERT_EQ(doc(e).undo.size(), 1u);
  EXPECT_TRUE(doc(e).undo[0].book->sheets[0]->cell_value(0, 0).is_empty());
  EXPECT_EQ(sheet0(e).cell_value(1, 0).as_number(), 2.0);

  // A failing outer command takes its nested edits back with it.
  const WorkbookRef before = doc(e).book;
  // With fail set, the outer row fails after its nested edits, and the book, undo stack and
  // journal stay as the first run left them.
  ASSERT_FALSE(e.run_row(kNested, {{"fail", true}}));
  EXPECT_EQ(doc(e).book, before);
  EXPECT_EQ(doc(e).undo.size(), 1u);
  EXPECT_EQ(e.journal.size(), 1u);
}

TEST(RunCommand, FlagsDecideJournalAndUndo) {
  Engine e;
  e.new_workbook();
  // kJournalOnly is journalled but adds no undo step. kWriteQuiet writes with neither, and neither
  // row raises generation.
  ASSERT_TRUE(e.run_row(kJournalOnly, {{"cell", "A1"}, {"value", 1}}));
  ASSERT_TRUE(e.run_row(kWriteQuiet, {{"cell", "A1"}, {"value", 2}}));
  EXPECT_EQ(e.journal.size(), 1u);
  EXPECT_TRUE(doc(e).undo.empty());
  EXPECT_EQ(doc(e).generation, 1u);
  // An undoable edit that changes nothing still leaves a step: the commit installs a new object.
  ASSERT_TRUE(e.run_row(kWrite, {{"cell", "A1"}, {"value", 2}}));
  EXPECT_EQ(doc(e).undo.size(), 1u);
}

}  // namespace
}  // namespace tabryn
