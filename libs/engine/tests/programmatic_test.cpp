// The programmatic runner: file dialogs refused with a sentence and kept out of the journal, other
// requests dropped, a command's own failure kept, and the stand-in rows.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/files/front_end.h"
#include "tabryn/engine/programmatic.h"

namespace tabryn {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Drives engine::run_programmatic against a fresh workbook in a per-test temporary directory and
// checks three things: the reply or error text, the length of engine_.journal, and whether
// anything is left in engine_.ui_requests. SetUp builds the directory and opens a new workbook
// before each test. TearDown switches file dialogs back off and removes the directory, so a test
// that turns dialogs on cannot carry that into the next one. The fails and runs helpers each make
// one programmatic call, record a gtest failure when the outcome is the wrong kind, and return the
// error text or the JSON reply for exact comparison.
class Programmatic : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the current test's name together keep runs of different tests and of
    // concurrent test processes out of each other's folders.
    dir_ = fs::temp_directory_path() / ("tabryn_programmatic_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removes anything left under the same name by an earlier interrupted run, so each test starts
    // with an empty directory.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    engine_.new_workbook();
  }
  void TearDown() override {
    // Dialog availability is set through a free function in files rather than on engine_, so it is
    // reset here and each test starts without dialogs.
    files::set_dialogs_available(false);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during teardown.
    fs::remove_all(dir_, ec);
  }
  std::string path(std::string_view name) const { return (dir_ / name).string(); }
  std::string fails(std::string_view id, json p) {
    auto r = engine::run_programmatic(engine_, id, std::move(p));
    EXPECT_FALSE(r.has_value()) << (r ? r->dump() : "");
    // Returns an empty string when the call unexpectedly succeeded; EXPECT_FALSE has already
    // logged the reply's dump.
    return r ? "" : r.error().text();
  }
  json runs(std::string_view id, json p) {
    auto r = engine::run_programmatic(engine_, id, std::move(p));
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
    // value_or gives null JSON on failure, so the caller's comparisons fail instead of reading an
    // absent value.
    return r.value_or(json());
  }

  fs::path dir_;
  Engine engine_;
};

TEST_F(Programmatic, FileDialogsAreRefusedAndLeaveNoTrace) {
  struct Case {
    const char* id;
    const char* refusal;  // with a front end that shows dialogs
    const char* own;      // without one: the command's own error
  } cases[] = {
      {"file.save", "invalid parameters for `file.save`: missing `path`: programmatic calls never open dialogs",
       "invalid parameters for `file.save`: missing `path` (there is no dialog to ask for one)"},
      {"file.saveAs", "invalid parameters for `file.saveAs`: missing `path`: programmatic calls never open dialogs",
       "invalid parameters for `file.saveAs`: missing `path` (there is no dialog to ask for one)"},
      {"file.open",
       "invalid parameters for `file.open`: missing `path` or `base64`: programmatic calls never open dialogs",
       "invalid parameters for `file.open`: missing `path` or `base64`"},
  };
  // Baseline journal length: no refused or failed call below may change it.
  const size_t journal = engine_.journal.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Each id is tried twice. With dialogs on, the runner's refusal sentence is expected. With
    // dialogs off, the command's own missing-parameter error comes back unchanged.
    files::set_dialogs_available(true);
    EXPECT_EQ(fails(c.id, json::object()), c.refusal);
    EXPECT_TRUE(engine_.ui_requests.empty());
    EXPECT_EQ(engine_.journal.size(), journal);
    files::set_dialogs_available(false);
    EXPECT_EQ(fails(c.id, json::object()), c.own);
    EXPECT_TRUE(engine_.ui_requests.empty());
    EXPECT_EQ(engine_.journal.size(), journal);
  }
  // The same path-less save goes through to the front end when a window runs it.
  files::set_dialogs_available(true);
  // Unlike run_programmatic, run_command lets the path-less save go through: it returns null and
  // queues exactly one save request.
  auto direct = engine_.run_command("file.save", json::object());
  ASSERT_TRUE(direct.has_value());
  EXPECT_TRUE(direct->is_null());
  ASSERT_EQ(engine_.ui_requests.size(), 1u);
  EXPECT_EQ(engine_.ui_requests[0].name, "save");
  // Cleared so the emptiness checks in the loop below start from nothing.
  engine_.ui_requests.clear();

  for (const char* id : {"data.getData", "data.fromTextCsv"}) {
    // These ids are checked only when the table has them, and their exact refusal wording only
    // when the reply is a refusal at all.
    if (!command::find_command(id)) continue;
    SCOPED_TRACE(id);
    const std::string text = fails(id, json::object());
    if (text.find("never open dialogs") != std::string::npos) {
      EXPECT_EQ(text, "invalid parameters for `" + std::string(id) +
                          "`: missing `path` or `text`: programmatic calls never open dialogs");
    }
    EXPECT_TRUE(engine_.ui_requests.empty());
  }
}

TEST_F(Programmatic, SavesWithAPathAndThenToTheDocumentsOwnPath) {
  files::set_dialogs_available(true);
  const std::string target = path("book.json");
  json saved = runs("file.save", json{{"path", target}});
  EXPECT_EQ(saved["path"], target);
  EXPECT_TRUE(fs::exists(target));
  // The document has a path now, so a path-less save queues nothing and succeeds.
  json again = runs("file.save", json::object());
  EXPECT_EQ(again["path"], target);
  EXPECT_TRUE(engine_.ui_requests.empty());
  ASSERT_GE(engine_.journal.size(), 2u);
  // Both successful saves are journalled, and the last entry is the path-less one.
  EXPECT_EQ(engine_.journal.back().id, "file.save");
}

TEST_F(Programmatic, OwnFailuresWinAndOtherRequestsAreDropped) {
  files::set_dialogs_available(true);
  // The file does not exist, so the command fails on its own terms. Its error, which begins with
  // the path, is kept rather than replaced by a dialog refusal.
  const std::string missing = fails("file.open", json{{"path", path("no/such/book.json")}});
  EXPECT_EQ(missing.find("never open dialogs"), std::string::npos) << missing;
  EXPECT_TRUE(missing.starts_with(path("no/such/book.json") + ": ")) << missing;
  EXPECT_EQ(fails("no.such", json::object()), "unknown command `no.such`");

  // "options" is not a file dialog: the command succeeds and its request is gone.
  EXPECT_TRUE(runs("file.options", json::object()).is_object());
  // file.options succeeds through the runner, yet no front-end request is left behind in
  // ui_requests.
  EXPECT_TRUE(engine_.ui_requests.empty());
  if (command::find_command("formulas.defineName")) {
    runs("formulas.defineName", json::object());
    EXPECT_TRUE(engine_.ui_requests.empty());
  }
}

TEST_F(Programmatic, SheetActivationAndFormulaQueriesAreTableRows) {
  EXPECT_EQ(runs("formulas.evaluate", json{{"formula", "=1+2"}}), json(3));
  EXPECT_EQ(runs("formulas.evaluate", json{{"formula", "=1/0"}}), (json{{"error", "#DIV/0!"}}));
  // An absent formula, a number, a null and a non-object parameter value all give the same
  // missing-formula error.
  for (const json& p : {json::object(), json{{"formula", 5}}, json{{"formula", nullptr}}, json::array()}) {
    SCOPED_TRACE(p.dump());
    EXPECT_EQ(fails("formulas.evaluate", p), "invalid parameters for `formulas.evaluate`: missing `formula`");
  }
  // A reference to a sheet that does not exist is reported as naming a sheet other than the one
  // the command works on.
  EXPECT_EQ(fails("formulas.evaluate", json{{"formula", "=1"}, {"cell", "Nowhere!A1"}}),
            "invalid parameters for `cell`: `Nowhere!A1` for `cell` names a sheet other than the one this command works "
            "on");
  json list = runs("formulas.functions", json{{"search", "sum"}});
  ASSERT_TRUE(list.is_array());
  bool sum = false;
  for (const json& f : list) sum = sum || f["name"] == "SUM";
  EXPECT_TRUE(sum);
  // The name in the reply is compared with the model's first sheet, not with a fixed string.
  EXPECT_EQ(runs("sheet.activate", json{{"sheet", 0}})["name"], engine_.active_document()->book->sheets[0]->name);
}

}  // namespace
}  // namespace tabryn
