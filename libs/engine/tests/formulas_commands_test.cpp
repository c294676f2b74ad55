// The formulas family: its table rows, the function catalogue, defined names (with the rename
// through formulas), names from labels, calculation options and commands, and AutoSum.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/families.h"
#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"
#include "tabryn/functions/registry.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn {
namespace {

using nlohmann::json;

class Formulas : public ::testing::Test {
 protected:
  void SetUp() override { engine_.new_workbook(); }
  // Expects the command to succeed and returns its reply. On failure it records the error text and
  // returns a null json, so later comparisons fail instead of crashing.
  json runs(std::string_view id, json p = json::object()) {
    auto r = engine_.run_command(id, std::move(p));
    EXPECT_TRUE(r.has_value()) << id << ": " << (r ? "" : r.error().text());
    return r.value_or(json());
  }
  // Expects the command to fail and returns the error text. If it succeeded, the failure message
  // shows the reply and the function returns an empty string.
  std::string fails(std::string_view id, json p = json::object()) {
    auto r = engine_.run_command(id, std::move(p));
    EXPECT_FALSE(r.has_value()) << id << ": " << (r ? r->dump() : "");
    return r ? "" : r.error().text();
  }
  // Goes through the cell.set command like a user edit, so a later edit.undo can take it back.
  void set(const char* cell, json input) { runs("cell.set", json{{"cell", cell}, {"input", input}}); }
  // Reads through the active document on every call, so it sees the book as it stands after the
  // latest command.
  const Sheet& sheet(size_t i = 0) const { return *engine_.active_document()->book->sheets[i]; }
  // The stored formula text has no leading '=', so one is added here. A cell holding only a value,
  // or no cell at all, gives an empty string. `a1` must parse, because the result of parse is
  // dereferenced unchecked.
  std::string formula_at(const char* a1, size_t s = 0) const {
    const CellRef at = *CellRef::parse(a1);
    const Cell* c = sheet(s).cells.get(at.row, at.col);
    return c && c->formula ? "=" + c->formula->text : "";
  }
  // Always reads sheet 0.
  Value value_at(const char* a1) const {
    const CellRef at = *CellRef::parse(a1);
    return sheet().cell_value(at.row, at.col);
  }
  // Holds the workbook-scoped names and the sheet-scoped ones together. After a workbook-level and
  // a Sheet2-level "Rate" are defined, it has two entries.
  const std::vector<DefinedName>& names() const { return engine_.active_document()->book->names; }
  // Adds the sheet in one committed transaction. The ASSERT inside only leaves this helper, not
  // the calling test.
  void add_sheet() {
    auto done = engine_.commit([](EditTx& tx) -> std::expected<void, CmdError> {
      tx.book.push_sheet(Sheet::make("Sheet2"));
      return {};
    });
    ASSERT_TRUE(done.has_value());
  }
  // Tests compare this before and after a command to show whether it added exactly one undo step
  // or none.
  size_t undo_depth() const { return engine_.active_document()->undo.size(); }

  Engine engine_;
};

// Compares the ids of cmd::formulas::commands() with this list, element by element and in order.
TEST_F(Formulas, TableHoldsTheSeventeenRowsInOrder) {
  const std::vector<std::string> ids = {
      "formulas.autoSum",         "formulas.insertFunction",   "formulas.functions",
      "formulas.defineName",      "formulas.deleteName",       "formulas.nameManager",
      "formulas.createFromSelection", "formulas.tracePrecedents", "formulas.traceDependents",
      "formulas.removeArrows",    "formulas.showFormulas",     "formulas.errorChecking",
      "formulas.evaluateFormula", "formulas.evaluate",         "formulas.calculateNow",
      "formulas.calculateSheet",  "formulas.calculationOptions"};
  std::vector<std::string> seen;
  // The function library rows of the extra commands also start with "formulas.".
  for (const CommandDef& row : cmd::formulas::commands()) seen.emplace_back(row.id);
  EXPECT_EQ(seen, ids);
  // The shared command lookup must find autoSum with this shortcut and this parameter description.
  const CommandDef* sum = command::find_command("formulas.autoSum");
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(sum->shortcut, "Cmd+Shift+T");
  EXPECT_EQ(sum->params, "{function?: SUM|AVERAGE|COUNT|MAX|MIN, range?}");
}

// std::is_sorted on std::string compares bytes. So "LOG" comes before "LOG10" as its prefix, and
// "BETA.DIST" before "BETADIST" because '.' sorts before 'D'.
TEST_F(Formulas, CatalogueIsInByteOrderWithEachSpecialFormOnce) {
  const json all = runs("formulas.functions");
  ASSERT_TRUE(all.is_array());
  EXPECT_EQ(all[0]["name"], "ABS");
  // The 33 forms the evaluator handles itself, nine of which are registered functions too.
  EXPECT_EQ(all.size(), functions::registry().entries().size() + 24);
  std::vector<std::string> names;
  for (const auto& e : all) names.push_back(e["name"]);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  auto pos = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(pos("LOG"), pos("LOG10"));
  EXPECT_LT(pos("BETA.DIST"), pos("BETADIST"));
  // Forms that are also registered functions are counted once in the catalogue, not listed twice.
  for (const char* n : {"IF", "LAMBDA", "MAP", "OFFSET", "ROW", "ISOMITTED"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), n), 1) << n;
  }
  // The category filter ignores case, so "lookup" selects the "Lookup" entries. An empty category
  // matches nothing, and a non-string category (5) is ignored and returns the full list.
  const json lookup = runs("formulas.functions", json{{"category", "lookup"}});
  ASSERT_FALSE(lookup.empty());
  for (const auto& e : lookup) EXPECT_EQ(e["category"], "Lookup") << e.dump();
  EXPECT_TRUE(runs("formulas.functions", json{{"category", ""}}).empty());
  EXPECT_EQ(runs("formulas.functions", json{{"category", 5}}).size(), all.size());
  bool map = false;
  // Search looks beyond function names. MAP, whose name lacks "LAMBDA", is still found.
  for (const auto& e : runs("formulas.functions", json{{"search", "LAMBDA"}})) map = map || e["name"] == "MAP";
  EXPECT_TRUE(map);
}

// A good definition echoes the name and the refersTo text as given.
TEST_F(Formulas, DefineNameStoresTheNameAndRefusesBadOnes) {
  EXPECT_EQ(runs("formulas.defineName", json{{"name", "Rate"}, {"refersTo", "=Sheet1!$B$1"}}),
            (json{{"name", "Rate"}, {"refersTo", "=Sheet1!$B$1"}}));
  // Rejected: empty, cell references up to the last cell, R/C forms alone or with numbers, a
  // leading digit, a space, a hyphen, and 256 characters.
  for (std::string bad : {"", "A1", "xfd1048576", "R", "r12", "RC", "R1C1", "c3", "1st", "my name", "a-b",
                          std::string(256, 'a').c_str()}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(fails("formulas.defineName", json{{"name", bad}, {"refersTo", "=1"}}),
              "The name that you entered is not valid.");
  }
  // Accepted: a leading underscore or backslash, dots, '?', XFE1 (one column past the last, so not
  // a cell), R1x, and non-ASCII bytes.
  for (const char* good : {"_1st", "Tax.Rate", "Q?", "\\x", "XFE1", "R1x", "Gr\xC3\xB6\xC3\x9F" "e"}) {
    SCOPED_TRACE(good);
    runs("formulas.defineName", json{{"name", good}, {"refersTo", "=1"}});
  }
  // A refersTo that does not parse gets the formula message, not the name message.
  EXPECT_EQ(fails("formulas.defineName", json{{"name", "Bad"}, {"refersTo", "=SUM("}}),
            "There's a problem with this formula.");
}

// A relative refersTo is read from the active cell. "=A1" from B2 means one row up and one column
// left. Stored relative to A1, that wraps to XFD1048576. An absolute reference keeps its typed
// case. Without refersTo, the selection becomes a sheet-qualified absolute range.
TEST_F(Formulas, RelativeReferenceWrapsAndSelectionIsTheDefault) {
  engine_.active_document()->selection = Selection::at({1, 1});  // B2
  EXPECT_EQ(runs("formulas.defineName", json{{"name", "Left"}, {"refersTo", "=A1"}})["refersTo"], "=XFD1048576");
  EXPECT_EQ(runs("formulas.defineName", json{{"name", "Abs"}, {"refersTo", "=$a$1"}})["refersTo"], "=$a$1");
  engine_.active_document()->selection.ranges = {*RangeRef::parse("B2:C4")};
  EXPECT_EQ(runs("formulas.defineName", json{{"name", "Block"}})["refersTo"], "=Sheet1!$B$2:$C$4");
}

// The rename finds the old name without regard to case ("rate"). It rewrites bare uses in cells
// and in other names' formulas, but leaves the sheet-qualified Sheet1!Rate. The value keeps
// working: B1 = 3, so 3*2 = 6. The whole rename is one undo step.
TEST_F(Formulas, RenamingANameRewritesBareUsesOnly) {
  add_sheet();
  runs("formulas.defineName", json{{"name", "Rate"}, {"refersTo", "=Sheet1!$B$1"}});
  runs("formulas.defineName", json{{"name", "Twice"}, {"refersTo", "=Rate+1"}});
  set("B1", 3);
  set("A1", "=Rate*2");
  set("A2", "=Sheet1!Rate");
  const size_t depth = undo_depth();
  runs("formulas.defineName",
       json{{"name", "Tax"}, {"refersTo", "=Sheet1!$B$1"}, {"oldName", "rate"}});
  EXPECT_EQ(formula_at("A1"), "=Tax*2");
  EXPECT_EQ(formula_at("A2"), "=Sheet1!Rate");
  EXPECT_EQ(value_at("A1").as_number(), 6);
  // The first stored name is Twice, whose formula now refers to the new name.
  EXPECT_EQ(names().front().formula, "Tax+1");
  EXPECT_EQ(undo_depth(), depth + 1);
  EXPECT_EQ(fails("formulas.defineName", json{{"name", "X"}, {"refersTo", "=1"}, {"oldName", "Nope"}}),
            "invalid parameters for `formulas.defineName`: no such name to edit");
  EXPECT_EQ(fails("formulas.defineName", json{{"name", "Twice"}, {"refersTo", "=1"}, {"oldName", "Tax"}}),
            "The name entered already exists. Enter a unique name.");
  // A change of case only is accepted. A1 still reads =Tax*2, so formulas are not rewritten for
  // it.
  runs("formulas.defineName", json{{"name", "TAX"}, {"refersTo", "=1"}, {"oldName", "Tax"}});
  EXPECT_EQ(formula_at("A1"), "=Tax*2");
}

// With no scope given, oldName picks the workbook-level Rate. Sheet1's formula is rewritten to
// Fee. Sheet2's formula resolves to its own sheet-level Rate and stays unchanged.
TEST_F(Formulas, SheetLevelNameShadowsTheWorkbookOne) {
  add_sheet();
  runs("formulas.defineName", json{{"name", "Rate"}, {"refersTo", "=1"}});
  runs("formulas.defineName", json{{"name", "Rate"}, {"refersTo", "=2"}, {"scope", "Sheet2"}});
  set("A1", "=Rate");
  // The sheet parameter targets Sheet2 without switching the active sheet.
  runs("cell.set", json{{"cell", "A1"}, {"input", "=Rate"}, {"sheet", 1}});
  runs("formulas.defineName", json{{"name", "Fee"}, {"refersTo", "=1"}, {"oldName", "Rate"}});
  EXPECT_EQ(formula_at("A1", 0), "=Fee");
  EXPECT_EQ(formula_at("A1", 1), "=Rate");
  EXPECT_EQ(names().size(), 2u);
}

// The name manager reports each name's scope as "Workbook" or a sheet name, plus its current
// value. $A$1:$A$2 evaluates to rows [4] and [null], with the empty cell as null.
TEST_F(Formulas, DeleteAndListNames) {
  add_sheet();
  runs("formulas.defineName", json{{"name", "Rate"}, {"refersTo", "=Sheet1!$A$1:$A$2"}});
  runs("formulas.defineName", json{{"name", "Rate"}, {"refersTo", "=2"}, {"scope", "Sheet2"}});
  set("A1", 4);
  const json listed = runs("formulas.nameManager");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], (json{{"comment", ""}, {"name", "Rate"}, {"refersTo", "=Sheet1!$A$1:$A$2"},
                             {"scope", "Workbook"}, {"value", json{json{4.0}, json{nullptr}}}}));
  EXPECT_EQ(listed[1]["scope"], "Sheet2");
  // Deleting with an explicit Workbook scope ignores case and leaves Sheet2's Rate in place.
  runs("formulas.deleteName", json{{"name", "rate"}, {"scope", "Workbook"}});
  EXPECT_EQ(names().size(), 1u);
  const size_t depth = undo_depth();
  EXPECT_EQ(fails("formulas.deleteName", json{{"name", "Gone"}}),
            "invalid parameters for `formulas.deleteName`: no such name");
  // A failed delete adds no undo step.
  EXPECT_EQ(undo_depth(), depth);
  EXPECT_EQ(fails("formulas.deleteName"), "invalid parameters for `formulas.deleteName`: missing `name`");
  EXPECT_EQ(fails("formulas.deleteName", json{{"name", "Rate"}, {"scope", "Nowhere"}}),
            "invalid parameters for `formulas.deleteName`: no such sheet");
}

// The top row of A1:C4 supplies labels, and each column's rows 2–4 become the named range. "Q1" is
// a cell reference, so it gets a leading underscore.
TEST_F(Formulas, CreateFromSelectionNamesColumnsAfterTheirLabels) {
  set("A1", "Region");
  set("B1", "Q1");
  set("C1", "Q2");
  EXPECT_EQ(runs("formulas.createFromSelection", json{{"range", "A1:C4"}}),
            (json{{"created", 3}, {"skipped", json::array()}}));
  ASSERT_EQ(names().size(), 3u);
  EXPECT_EQ(names()[1].name, "_Q1");
  EXPECT_EQ(names()[1].formula, "Sheet1!$B$2:$B$4");
  // Rerunning over the same area creates nothing and lists each existing name as skipped.
  EXPECT_EQ(runs("formulas.createFromSelection", json{{"range", "A1:C4"}}),
            (json{{"created", 0}, {"skipped", json{"Region", "_Q1", "_Q2"}}}));
  // A one-row area has no cells under its labels, so nothing is created or skipped.
  EXPECT_EQ(runs("formulas.createFromSelection", json{{"range", "A1:C1"}}),
            (json{{"created", 0}, {"skipped", json::array()}}));

  set("E1", "Unit Price");
  set("F1", "  2024 ");
  set("G1", "=NA()");
  // With replace, labels are trimmed, spaces become underscores, and a leading digit or an error
  // value like #N/A gets an underscore. The empty H1 produces no name, so E–H yields only three.
  runs("formulas.createFromSelection", json{{"range", "E1:H3"}, {"replace", true}});
  std::vector<std::string> made;
  for (size_t i = 3; i < names().size(); ++i) made.push_back(names()[i].name);
  EXPECT_EQ(made, (std::vector<std::string>{"Unit_Price", "_2024", "_N_A"}));
}

// With no parameters, the command only reports the current options.
TEST_F(Formulas, CalculationOptionsClampAndManualModeWaits) {
  EXPECT_EQ(runs("formulas.calculationOptions"),
            (json{{"iterative", false}, {"maxChange", 0.001}, {"maxIterations", 100}, {"mode", "Automatic"}}));
  // maxIterations is held to 1..32767. After 2.5 it still reads the 32767 set the line before.
  // maxChange takes the absolute value of a negative input.
  EXPECT_EQ(runs("formulas.calculationOptions", json{{"maxIterations", 0}})["maxIterations"], 1);
  EXPECT_EQ(runs("formulas.calculationOptions", json{{"maxIterations", 50000}})["maxIterations"], 32767);
  EXPECT_EQ(runs("formulas.calculationOptions", json{{"maxIterations", 2.5}})["maxIterations"], 32767);
  EXPECT_EQ(runs("formulas.calculationOptions", json{{"maxChange", -0.01}})["maxChange"], 0.01);
  // Only the lowercase spelling switches the mode. "Manual" leaves it Automatic.
  EXPECT_EQ(runs("formulas.calculationOptions", json{{"mode", "Manual"}})["mode"], "Automatic");
  EXPECT_EQ(runs("formulas.calculationOptions", json{{"mode", "manual"}})["mode"], "Manual");

  set("A1", 1);
  set("B1", "=A1*10");
  set("A1", 2);
  // In manual mode, editing A1 from 1 to 2 leaves B1 at 10 until calculateNow recomputes its one
  // formula cell, giving 20.
  EXPECT_EQ(value_at("B1").as_number(), 10);
  const size_t depth = undo_depth();
  EXPECT_EQ(runs("formulas.calculateNow"), (json{{"cells", 1}}));
  EXPECT_EQ(value_at("B1").as_number(), 20);
  // calculateNow adds no undo step, so the next undo reverts the A1 edit instead.
  EXPECT_EQ(undo_depth(), depth);
  runs("edit.undo");
  EXPECT_EQ(value_at("A1").as_number(), 1);
}

// Above A5, the single blank A3 is spanned and gives A1:A4. With both A2 and A3 blank, only A4 is
// taken. A row run to the left works the same way. With no adjacent numbers, nothing is written
// and an edit request with "=SUM()" is queued.
TEST_F(Formulas, AutoSumFindsTheNumbersNextToACell) {
  struct Case {
    std::vector<std::pair<const char*, json>> cells;
    const char* at;
    json reply;  // null: nothing written
  } cases[] = {
      {{{"A1", 1}, {"A2", 2}, {"A4", 4}}, "A5", json{{"formula", "=SUM(A1:A4)"}}},
      {{{"A1", 1}, {"A4", 4}}, "A5", json{{"formula", "=SUM(A4)"}}},
      {{{"A2", 1}, {"B2", 2}}, "C2", json{{"formula", "=SUM(A2:B2)"}}},
      {{{"A2", 1}}, "C2", json(nullptr)},
      {{}, "A1", json(nullptr)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    // Each case starts from a fresh workbook, so cells from earlier cases do not count.
    engine_.new_workbook();
    for (const auto& [cell, v] : c.cells) set(cell, v);
    // Cleared so that only this command's request is counted.
    engine_.ui_requests.clear();
    engine_.active_document()->selection = Selection::at(*CellRef::parse(c.at));
    EXPECT_EQ(runs("formulas.autoSum"), c.reply);
    if (c.reply.is_null()) {
      EXPECT_EQ(formula_at(c.at), "");
      ASSERT_EQ(engine_.ui_requests.size(), 1u);
      EXPECT_EQ(engine_.ui_requests[0].params, (json{{"text", "=SUM()"}}));
    } else {
      EXPECT_EQ(formula_at(c.at), c.reply["formula"]);
    }
  }
}

// An area gets a total under each of its columns in row 6. The reply is null, and all totals form
// one undo step.
TEST_F(Formulas, AutoSumOverAnAreaIsOneStep) {
  set("B2", 1);
  set("C2", 2);
  set("D5", 3);
  const size_t depth = undo_depth();
  EXPECT_EQ(runs("formulas.autoSum", json{{"range", "B2:D5"}}), json(nullptr));
  EXPECT_EQ(formula_at("B6"), "=SUM(B2:B5)");
  EXPECT_EQ(formula_at("D6"), "=SUM(D2:D5)");
  EXPECT_EQ(undo_depth(), depth + 1);
  // An empty one-row area under numbers gets the single-cell total, never one over its own cell.
  runs("formulas.autoSum", json{{"range", "B3:C3"}});
  EXPECT_EQ(formula_at("B3"), "=SUM(B2)");
  EXPECT_EQ(formula_at("C3"), "=SUM(C2)");
  set("A1048576", 1);
  // With A1048576 filled, the totals would need row 1048577, which does not exist.
  EXPECT_EQ(fails("formulas.autoSum", json{{"range", "A1048575:B1048576"}}),
            "There's no room below the selection for the totals.");
}

// A string name is uppercased and opened as "=NAME(" even when no such function exists. A
// non-string or missing name queues the dialog instead. Every case replies null with exactly one
// request.
TEST_F(Formulas, InsertFunctionQueuesTheDialogOrTheFormulaStart) {
  struct Case {
    json params;
    UiRequest request;
  } cases[] = {
      {json{{"name", "vlookup"}}, {"editCell", json{{"text", "=VLOOKUP("}}}},
      {json{{"name", "MyFn"}}, {"editCell", json{{"text", "=MYFN("}}}},
      {json{{"name", 3}}, {"insertFunction", json::object()}},
      {json::object(), {"insertFunction", json::object()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    engine_.ui_requests.clear();
    EXPECT_EQ(runs("formulas.insertFunction", c.params), json(nullptr));
    ASSERT_EQ(engine_.ui_requests.size(), 1u);
    EXPECT_EQ(engine_.ui_requests[0].name, c.request.name);
    EXPECT_EQ(engine_.ui_requests[0].params, c.request.params);
  }
}

// With enter false, the formula is returned and queued as edit text, but the cell stays empty and
// no undo step is added. A lowercase function name is accepted.
TEST_F(Formulas, AutoSumWithEnterFalseOnlyStartsTheEdit) {
  set("A1", 2);
  set("A2", 4);
  engine_.active_document()->selection = Selection::at(*CellRef::parse("A3"));
  engine_.ui_requests.clear();
  const size_t depth = undo_depth();
  EXPECT_EQ(runs("formulas.autoSum", json{{"function", "average"}, {"enter", false}}),
            (json{{"formula", "=AVERAGE(A1:A2)"}}));
  EXPECT_EQ(formula_at("A3"), "");
  EXPECT_EQ(undo_depth(), depth);
  ASSERT_EQ(engine_.ui_requests.size(), 1u);
  EXPECT_EQ(engine_.ui_requests[0].params, (json{{"text", "=AVERAGE(A1:A2)"}}));
}

// Changing another option in manual mode still leaves B1 stale. Switching back to automatic
// recalculates the pending change, and later edits update at once.
TEST_F(Formulas, SwitchingBackToAutomaticRecalculatesWhatManualLeft) {
  set("A1", 1);
  set("B1", "=A1*10");
  runs("formulas.calculationOptions", json{{"mode", "manual"}});
  set("A1", 2);
  runs("formulas.calculationOptions", json{{"iterative", true}});
  EXPECT_EQ(value_at("B1").as_number(), 10);
  EXPECT_EQ(runs("formulas.calculationOptions", json{{"mode", "automatic"}})["mode"], "Automatic");
  EXPECT_EQ(value_at("B1").as_number(), 20);
  set("A1", 3);
  EXPECT_EQ(value_at("B1").as_number(), 30);
}

// Setting a default SheetProtection is enough to block the rename. The refusal leaves the formula,
// the name and the undo depth unchanged.
TEST_F(Formulas, RenameIsRefusedWhenItWouldRewriteAProtectedSheet) {
  runs("formulas.defineName", json{{"name", "Rate"}, {"refersTo", "=Sheet1!$B$1"}});
  set("B1", 3);
  set("A1", "=Rate*2");
  auto protect = engine_.commit([](EditTx& tx) -> std::expected<void, CmdError> {
    tx.book.sheet_mut(0)->protection = SheetProtection{};
    return {};
  });
  ASSERT_TRUE(protect.has_value());
  const size_t depth = undo_depth();
  EXPECT_EQ(fails("formulas.defineName", json{{"name", "Tax"}, {"refersTo", "=Sheet1!$B$1"}, {"oldName", "Rate"}}),
            "The cell or chart you're trying to change is on a protected sheet.");
  EXPECT_EQ(formula_at("A1"), "=Rate*2");
  EXPECT_EQ(names().front().name, "Rate");
  EXPECT_EQ(undo_depth(), depth);
}

// The auditing and evaluation commands share the family's fixture.
class FormulaAuditing : public Formulas {};

// Whole-column references are reported as B:B. An empty cell has no precedents. Dependents come
// out row by row, and C1 is listed once although it uses B2 twice. A cell on another sheet is
// refused.
TEST_F(FormulaAuditing, PrecedentsAndDependents) {
  set("A1", "=SUM(B1:B5)");
  set("C1", "=B2+B2");
  set("C9", "=B2*2");
  set("D1", "=B:B");
  EXPECT_EQ(runs("formulas.tracePrecedents", json{{"cell", "A1"}}),
            (json{json{{"range", "B1:B5"}, {"sheet", "Sheet1"}}}));
  EXPECT_EQ(runs("formulas.tracePrecedents", json{{"cell", "D1"}}), (json{json{{"range", "B:B"}, {"sheet", "Sheet1"}}}));
  EXPECT_EQ(runs("formulas.tracePrecedents", json{{"cell", "B2"}}), json::array());
  std::vector<std::string> cells;
  for (const auto& d : runs("formulas.traceDependents", json{{"cell", "B2"}})) cells.push_back(d["cell"]);
  EXPECT_EQ(cells, (std::vector<std::string>{"A1", "C1", "D1", "C9"}));
  EXPECT_EQ(runs("formulas.traceDependents", json{{"cell", "Z9"}}), json::array());
  EXPECT_NE(fails("formulas.traceDependents", json{{"cell", "Sheet2!A1"}}).find("names a sheet other"),
            std::string::npos);
}

// Without a parameter the command toggles. Undo takes back the last call, so the flag returns to
// the false it held before.
TEST_F(FormulaAuditing, ShowFormulasTogglesAndUndoes) {
  EXPECT_EQ(runs("formulas.showFormulas"), (json{{"on", true}}));
  EXPECT_EQ(runs("formulas.showFormulas"), (json{{"on", false}}));
  EXPECT_EQ(runs("formulas.showFormulas", json{{"on", true}}), (json{{"on", true}}));
  runs("edit.undo");
  EXPECT_FALSE(engine_.active_document()->book->sheets[0]->show_formulas);
}

// A typed error value is listed with a null formula. The self-referencing C3 also appears under
// circular, as a sheet-qualified name.
TEST_F(FormulaAuditing, ErrorCheckingListsStoredErrorsAndStopsAtTheCap) {
  EXPECT_EQ(runs("formulas.errorChecking"), (json{{"circular", json::array()}, {"errors", json::array()}}));
  set("A1", "=1/0");
  set("B2", "#N/A");
  set("C3", "=C3+1");
  const json r = runs("formulas.errorChecking");
  ASSERT_GE(r["errors"].size(), 2u);
  EXPECT_EQ(r["errors"][0], (json{{"cell", "A1"}, {"error", "#DIV/0!"}, {"formula", "=1/0"}, {"sheet", "Sheet1"}}));
  EXPECT_EQ(r["errors"][1], (json{{"cell", "B2"}, {"error", "#N/A"}, {"formula", nullptr}, {"sheet", "Sheet1"}}));
  EXPECT_EQ(r["circular"], (json{"Sheet1!C3"}));

  // The filled cells run from F11 to F12010. Entries 0–2 are A1, B2 and C3. Index 9999 is the
  // 9997th F cell: row 11 + 9996 = F10007.
  auto filled = engine_.commit([](EditTx& tx) -> std::expected<void, CmdError> {
    Sheet* s = *tx.sheet_mut(0);
    for (uint32_t row = 10; row < 10 + 12000; ++row) s->set_cell(row, 5, Cell(Value::error(CellError::NA)));
    return {};
  });
  ASSERT_TRUE(filled.has_value());
  const json capped = runs("formulas.errorChecking");
  ASSERT_EQ(capped["errors"].size(), 10000u);
  EXPECT_EQ(capped["errors"][9999]["cell"], "F10007");  // after A1, B2 and the circular C3
}

// C1 evaluates to (1+2+3)*2+5 = 17. Its steps begin with B1 before the SUM part, and a range
// step's value is a one-column array.
TEST_F(FormulaAuditing, EvaluateFormulaStepsThroughItsParts) {
  set("A1", 1);
  set("A2", 2);
  set("A3", 3);
  set("B1", 5);
  set("C1", "=SUM(A1:A3)*2+B1");
  engine_.active_document()->selection = Selection::at({0, 2});
  const json r = runs("formulas.evaluateFormula");
  EXPECT_EQ(r["formula"], "=SUM(A1:A3)*2+B1");
  EXPECT_EQ(r["result"], 17.0);
  std::vector<std::string> parts;
  for (const auto& s : r["steps"]) parts.push_back(s["expression"]);
  EXPECT_EQ(parts, (std::vector<std::string>{"B1", "A1:A3", "SUM(A1:A3)", "SUM(A1:A3)*2", "SUM(A1:A3)*2+B1"}));
  EXPECT_EQ(r["steps"][1]["value"], (json{json{1.0}, json{2.0}, json{3.0}}));

  // A doubled '=' is reduced to one. A constant gives no steps, and a cell without a formula is
  // refused.
  EXPECT_EQ(runs("formulas.evaluateFormula", json{{"formula", "==1+1"}})["formula"], "=1+1");
  EXPECT_TRUE(runs("formulas.evaluateFormula", json{{"formula", "=5"}})["steps"].empty());
  EXPECT_EQ(fails("formulas.evaluateFormula", json{{"cell", "A1"}}), "The cell has no formula.");
  // A parse error fails evaluateFormula, while formulas.evaluate reports it as a #NAME? value.
  EXPECT_FALSE(fails("formulas.evaluateFormula", json{{"formula", "=SUM("}}).empty());
  EXPECT_EQ(runs("formulas.evaluate", json{{"formula", "=SUM("}}), (json{{"error", "#NAME?"}}));
  EXPECT_EQ(runs("formulas.evaluate", json{{"formula", "=1/0"}}), (json{{"error", "#DIV/0!"}}));

  // Builds A1+…+A201. Only A1:A3 hold numbers, so the result is 1+2+3 = 6. The step list holds 200
  // entries, from A201 down to A2.
  std::string longest = "=A1";
  for (int i = 2; i <= 201; ++i) longest += "+A" + std::to_string(i);
  const json big = runs("formulas.evaluateFormula", json{{"formula", longest}});
  ASSERT_EQ(big["steps"].size(), 200u);
  EXPECT_EQ(big["steps"][0]["expression"], "A201");
  EXPECT_EQ(big["steps"][199]["expression"], "A2");
  EXPECT_EQ(big["result"], 6.0);
}

}  // namespace
}  // namespace tabryn
