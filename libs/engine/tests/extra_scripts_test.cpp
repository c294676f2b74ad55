// Scripts: saving, listing, running (one journal entry and undo step, a failing step rolls back, no
// file touched unless allowed) and recording the journal into a script.
#include <filesystem>
#include <fstream>
#include <string>

#include "edit_test_fixture.h"
#include "tabryn/engine/ops/hidden_names.h"
#include "tabryn/engine/ops/hidden_store.h"

namespace tabryn {
namespace {

using edit_testing::EditTest;

// Builds one stored script step in the {command, params} shape that automate.newScript keeps. For
// example, set_step("A2", "=A1*2") gives a cell.set step whose input is the formula text,
// unchanged.
nlohmann::json set_step(const char* cell, const char* input) {
  return {{"command", "cell.set"}, {"params", {{"cell", cell}, {"input", input}}}};
}

class ExtraScriptsTest : public EditTest {
 protected:
  // Collects the id of every journal entry, oldest first. A test can then compare the whole
  // journal order with one vector, including the entries that a script's own steps add.
  std::vector<std::string> journal_ids() {
    std::vector<std::string> out;
    for (const JournalEntry& j : e.journal) out.push_back(j.id);
    return out;
  }
};

// Traces a two-step script. A1 becomes 5 and A2 becomes =A1*2, so A2 reads 10, and "ran" counts
// both steps.
TEST_F(ExtraScriptsTest, RunScriptIsOneUndoStepAndJournalsItsSteps) {
  EXPECT_EQ(ok("automate.newScript", {{"name", "s"}, {"commands", {set_step("A1", "5"), set_step("A2", "=A1*2")}}}),
            R"({"name":"s"})");
  // Takes the undo depth after newScript, so the checks below count only what runScript adds.
  const size_t undo = doc().undo.size();
  EXPECT_EQ(ok("automate.runScript", {{"name", "s"}}), R"({"ran":2})");
  EXPECT_EQ(value("A2"), "10");
  ASSERT_EQ(doc().undo.size(), undo + 1);
  EXPECT_EQ(doc().undo.back().label, "Run Script");
  // The two cell.set entries come before automate.runScript. Each step is journalled as it runs,
  // and the script's own entry follows its steps.
  EXPECT_EQ(journal_ids(), (std::vector<std::string>{"automate.newScript", "cell.set", "cell.set", "automate.runScript"}));
  // One undo takes back both steps: A1, which only the first step set, is empty again.
  ok("edit.undo");
  EXPECT_EQ(value("A1"), "");
}

TEST_F(ExtraScriptsTest, AutomationStepsAreSkippedAndFailuresRollBack) {
  // The script deletes itself, sets A1, then runs itself. Only the cell.set counts toward "ran",
  // and allScripts still lists the script with all 3 steps, so neither automation step took
  // effect.
  ok("automate.newScript", {{"name", "s"},
                            {"commands", {{{"command", "automate.deleteScript"}, {"params", {{"name", "s"}}}},
                                          set_step("A1", "1"),
                                          {{"command", "automate.runScript"}, {"params", {{"name", "s"}}}}}}});
  EXPECT_EQ(ok("automate.runScript", {{"name", "s"}}), R"({"ran":1})");
  EXPECT_EQ(ok("automate.allScripts"), R"([{"name":"s","steps":3}])");

  // The third step is the number 7 rather than an object, so it names no command. The refusal
  // quotes an empty command name.
  ok("automate.newScript", {{"name", "bad"}, {"commands", {set_step("B1", "1"), set_step("B2", "2"), 7}}});
  const size_t journal = e.journal.size();
  const size_t undo = doc().undo.size();
  // When a later step fails, every earlier step rolls back. B1 is empty again, and neither the
  // journal nor the undo list grows.
  EXPECT_EQ(fails("automate.runScript", {{"name", "bad"}}), "unknown command ``");
  EXPECT_EQ(value("B1"), "");
  EXPECT_EQ(e.journal.size(), journal);
  EXPECT_EQ(doc().undo.size(), undo);
}

TEST_F(ExtraScriptsTest, Refusals) {
  // A script with no "commands" is saved with no steps. The last line shows that running it
  // succeeds with zero steps.
  ok("automate.newScript", {{"name", "empty"}});
  struct Case {
    const char* id;
    nlohmann::json params;
    const char* error;
  };
  // A name that is not text counts as missing, so 3 and an absent name give the same refusal.
  const Case cases[] = {
      {"automate.runScript", {{"name", 3}}, "invalid parameters for `automate.runScript`: missing `name`"},
      {"automate.runScript", {{"name", "nope"}}, "invalid parameters for `automate.runScript`: no such script"},
      {"automate.newScript", {{"name", "x"}, {"commands", 5}},
       "invalid parameters for `automate.newScript`: `commands` must be an array"},
      {"automate.deleteScript", nlohmann::json::object(), "invalid parameters for `automate.deleteScript`: missing `name`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(fails(c.id, c.params), c.error);
  }
  EXPECT_EQ(ok("automate.runScript", {{"name", "empty"}}), R"({"ran":0})");
}

TEST_F(ExtraScriptsTest, StepsNamingFilesNeedAllowFiles) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "tabryn_script_import.csv";
  // Writes a small two-row CSV for the import step to read.
  std::ofstream(file) << "x,y\n1,2\n";
  ok("automate.newScript",
     {{"name", "s"},
      {"commands", {set_step("A1", "1"),
                    {{"command", "data.fromTextCsv"}, {"params", {{"path", file.string()}}}},
                    {{"command", "cell.get"}, {"params", {{"path", ""}}}}}}});
  // Steps are numbered from 1 in the message. The refusal names only step 2; step 3's empty "path"
  // does not appear in it.
  EXPECT_EQ(fails("automate.runScript", {{"name", "s"}}),
            "Step 2 (data.fromTextCsv) of the script uses the file `" + file.string() +
                "`; run it with allowFiles: true to allow that.");
  // The refusal comes before the first step runs, so A1 stays empty.
  EXPECT_EQ(value("A1"), "");
  // With allowFiles all three steps run, and the CSV import adds a second sheet.
  EXPECT_EQ(ok("automate.runScript", {{"name", "s"}, {"allowFiles", true}}), R"({"ran":3})");
  EXPECT_EQ(book().sheets.size(), 2u);
  std::filesystem::remove(file);
}

TEST_F(ExtraScriptsTest, ListingSortsNamesAndEndsWithAKeptVbaProject) {
  // Copies the workbook and writes the store into the copy, then swaps it into the document
  // without a commit.
  auto wb = std::make_shared<Workbook>(book());
  // Steps are counted from list entries: a two-item list gives 2, an empty list gives 0, and a
  // string also gives 0. Names sort by byte order, so "B" comes before "a".
  store::write_hidden_store(*wb, kScriptsStoreName, {{"b", {1, 2}}, {"B", {}}, {"a", "not a list"}});
  // A 12-byte project is enough to be listed: it comes last, with its byte size and executed
  // false.
  wb->vba_project = SharedBytes(std::vector<uint8_t>(12, 0));
  doc().book = wb;
  EXPECT_EQ(ok("view.macros"), R"([{"name":"B","steps":0},{"name":"a","steps":0},{"name":"b","steps":2},)"
                               R"j({"executed":false,"kind":"vba","name":"(VBA)","size":12,"steps":0}])j");
}

TEST_F(ExtraScriptsTest, RecordingSavesTheJournalledStepsBetweenTwoCalls) {
  // Stopping while not recording only reports recording false, with no "saved" key.
  EXPECT_EQ(ok("automate.recordActions", {{"stop", true}}), R"({"recording":false})");
  EXPECT_EQ(ok("automate.recordActions"), R"({"recording":true})");
  ok("cell.set", {{"cell", "A1"}, {"input", "4"}});
  ok("cell.get", {{"cell", "A1"}});
  ok("automate.newScript", {{"name", "inner"}, {"commands", {set_step("B1", "2")}}});
  ok("automate.runScript", {{"name", "inner"}});
  // Only the two cell.set entries are saved. The cell.get, the newScript and the runScript entries
  // are left out, but the cell.set journalled by the inner script's step is kept.
  EXPECT_EQ(ok("automate.recordActions", {{"name", "rec"}}), R"({"recording":false,"saved":"rec","steps":2})");
  const nlohmann::json scripts = store::read_hidden_store(book().names, kScriptsStoreName);
  EXPECT_EQ(json::to_compact_text(scripts["rec"]),
            R"([{"command":"cell.set","params":{"cell":"A1","input":"4"}},)"
            R"({"command":"cell.set","params":{"cell":"B1","input":"2"}}])");
}

TEST_F(ExtraScriptsTest, RecordingSpansTheJournalBeingTrimmed) {
  // Fills the journal to one entry short of kJournalTrimAt, so the next commands push it past the
  // trim point.
  for (size_t i = 0; i + 1 < kJournalTrimAt; ++i) e.journal.push_back({"view.arrangeAll", nlohmann::json::object()});
  ok("automate.recordActions");
  ok("cell.set", {{"cell", "A1"}, {"input", "1"}});
  ok("cell.set", {{"cell", "A2"}, {"input", "2"}});
  // The trim drops kJournalTrim entries, yet both steps recorded after the start are still saved.
  // With no name given, the script gets a default name.
  EXPECT_EQ(e.journal_dropped, kJournalTrim);
  EXPECT_EQ(ok("automate.recordActions"), R"({"recording":false,"saved":"Script 9999","steps":2})");
}

}  // namespace
}  // namespace tabryn
