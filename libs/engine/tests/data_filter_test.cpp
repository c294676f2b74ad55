// The AutoFilter and data-validation commands through the engine: replies, errors, protection, undo
// and journal steps, and what SUBTOTAL sees of filtered rows.
#include <string>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "files/xlsx_bridge.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/autofilter.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

using nlohmann::json;

std::string compact(const json& j) { return tabryn::json::to_compact_text(j); }
// Always reads the first sheet of the active document and dereferences it, so it needs a workbook
// to be open.
const Sheet& sheet(const Engine& e) { return *e.active_document()->book->sheets[0]; }

// The reply as compact text, or the error's text.
std::string run(Engine& e, std::string_view id, const json& p = json::object()) {
  // Success and failure both become one string, so a test can compare either against a literal. A
  // command with no reply gives "null", and an error gives its text.
  auto r = e.run_command(id, p);
  return r ? compact(*r) : r.error().text();
}

// ASSERT_TRUE in a void helper only returns from the helper, so the calling test keeps running
// after a failed cell edit and reports later mismatches too.
void type(Engine& e, const std::string& cell, const json& input) {
  auto r = e.run_command("cell.set", {{"cell", cell}, {"input", input}});
  ASSERT_TRUE(r) << cell << ": " << r.error().text();
}

Value at(const Engine& e, std::string_view a1) {
  // The optional is dereferenced unchecked, so the A1 text must parse. Row and column come out
  // 0-based for cell_value.
  const CellRef c = *CellRef::parse(a1);
  return sheet(e).cell_value(c.row, c.col);
}

// Headers in A1:D1, regions East/West/North in A, the row number in B, values 1..19 in C and D,
// down to row 20; the selection is the header row.
void regions(Engine& e) {
  e.new_workbook();
  const char* heads[] = {"Region", "Row", "Value", "Other"};
  // A1 to D1 get the four headers: column c = 0 gives 'A', up to 3, which gives 'D'.
  for (int c = 0; c < 4; ++c) type(e, fmt::format("{}1", char('A' + c)), heads[c]);
  const char* names[] = {"East", "West", "North"};
  for (int r = 2; r <= 20; ++r) {
    // The region cycles by r % 3. Row 2 gives North, row 3 East and row 4 West, so East holds rows
    // 3, 6, …, 18 (6 rows), West holds 4, …, 19 (6 rows) and North holds 2, …, 20 (7 rows).
    type(e, fmt::format("A{}", r), names[r % 3]);
    type(e, fmt::format("B{}", r), r);
    type(e, fmt::format("C{}", r), r - 1);
    type(e, fmt::format("D{}", r), "x");
  }
  // A successful selection reply is a JSON object, while an error text never starts with a brace,
  // so the first character is enough to tell them apart.
  ASSERT_EQ(run(e, "selection.set", {{"range", "A1:D1"}}).substr(0, 1), "{");
}

void protect(Engine& e, bool allow_filter) {
  // Each call replaces the sheet's whole protection with a default SheetProtection, so only the
  // autofilter permission differs between calls.
  auto r = e.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    SheetProtection p;
    p.autofilter = allow_filter;
    (*tx.sheet_mut(0))->protection = p;
    return {};
  });
  ASSERT_TRUE(r);
}

TEST(DataFilterCommand, ToggleOnHeadersAndOff) {
  Engine e;
  regions(e);
  // From the header-row selection the first toggle widens to the current region A1:D20, and the
  // second toggle removes the filter.
  EXPECT_EQ(run(e, "data.filter"), R"({"filter":true,"range":"A1:D20"})");
  EXPECT_EQ(run(e, "data.filter"), R"({"filter":false})");
  EXPECT_FALSE(sheet(e).autofilter);
  // An explicit range is taken as given, even a single row, with no widening to the region.
  EXPECT_EQ(run(e, "data.filter", {{"range", "A1:D1"}}), R"({"filter":true,"range":"A1:D1"})");
}

TEST(DataFilterCommand, FilterBySubtotalUndoAndJournal) {
  Engine e;
  regions(e);
  // SUBTOTAL code 103 counts non-blank cells in rows that are not hidden. It reads 19 with every
  // row shown and 6 with only East visible.
  type(e, "F1", "=SUBTOTAL(103,A2:A20)");
  const size_t journal = e.journal.size();
  const size_t undo = e.active_document()->undo.size();

  // No AutoFilter yet: it is made on the current region, then filtered, as one step.
  EXPECT_EQ(run(e, "data.filterBy", {{"column", "A"}, {"values", {"East"}}}), R"({"hiddenRows":13})");
  EXPECT_EQ(sheet(e).autofilter->range, *RangeRef::parse("A1:D20"));
  EXPECT_EQ(at(e, "F1").as_number(), 6);
  EXPECT_EQ(e.journal.size(), journal + 1);
  EXPECT_EQ(e.active_document()->undo.size(), undo + 1);

  // Undo of that single step removes both the created AutoFilter and the hidden rows, so F1
  // returns to 19.
  ASSERT_TRUE(e.run_command("edit.undo", json::object()));
  EXPECT_FALSE(sheet(e).autofilter);
  EXPECT_EQ(at(e, "F1").as_number(), 19);
}

TEST(DataFilterCommand, CustomGreaterPassesTextThatSortsAfter) {
  Engine e;
  e.new_workbook();
  type(e, "A1", "N");
  type(e, "A2", "'9");  // the text 9
  type(e, "A3", 9);
  type(e, "A4", 11);
  // A lone header cell still widens to A1:A4, and column 0 is an offset into that range.
  ASSERT_TRUE(e.run_command("selection.set", {{"range", "A1"}}));
  // Of the three data rows only the number 9 fails "> 10". The number 11 passes, and so does the
  // text 9.
  EXPECT_EQ(run(e, "data.filterBy", {{"column", 0}, {"custom", {{"op", ">"}, {"value", "10"}}}}),
            R"({"hiddenRows":1})");
  // row_hidden takes 0-based rows, so index 1 is sheet row 2, the text cell.
  EXPECT_FALSE(sheet(e).row_hidden(1));
  EXPECT_TRUE(sheet(e).row_hidden(2));
  EXPECT_FALSE(sheet(e).row_hidden(3));
}

TEST(DataFilterCommand, ColumnErrorsLeaveNoTrace) {
  Engine e;
  regions(e);
  struct Case {
    json column;
    const char* error;
  };
  // A column that is absent or not a valid spec (too many letters, negative, fractional) is
  // reported as missing. A valid one past D (letter F, offset 4, or a huge offset) is reported as
  // outside the range.
  const Case cases[] = {
      {json(), "invalid parameters for `data.filterBy`: missing `column`"},
      {"ABCD", "invalid parameters for `data.filterBy`: missing `column`"},
      {-1, "invalid parameters for `data.filterBy`: missing `column`"},
      {1.5, "invalid parameters for `data.filterBy`: missing `column`"},
      {"F", "invalid parameters for `data.filterBy`: column outside the filter range"},
      {4, "invalid parameters for `data.filterBy`: column outside the filter range"},
      {json::parse("99999999999"), "invalid parameters for `data.filterBy`: column outside the filter range"},
  };
  const size_t undo = e.active_document()->undo.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(compact(c.column));
    json p = {{"values", {"East"}}};
    // A null case means the `column` key is left out entirely.
    if (!c.column.is_null()) p["column"] = c.column;
    EXPECT_EQ(run(e, "data.filterBy", p), c.error);
    // The AutoFilter made on the way is rolled back with the rest.
    EXPECT_FALSE(sheet(e).autofilter);
    // A failed filterBy adds no undo step, even though it first created an AutoFilter.
    EXPECT_EQ(e.active_document()->undo.size(), undo);
  }
}

TEST(DataFilterCommand, CriteriaPerColumnAndClear) {
  Engine e;
  regions(e);
  ASSERT_EQ(run(e, "data.filter"), R"({"filter":true,"range":"A1:D20"})");
  // $c and offset 2 name the same column; a second criterion on it replaces the first.
  EXPECT_EQ(run(e, "data.filterBy", {{"column", "$c"}, {"top", json::object()}}), R"({"hiddenRows":9})");
  // Values are matched as text: 10 and true become "10" and "TRUE". Only East rows match in A.
  // Together with C's top 10, rows 12, 15 and 18 remain, so 16 are hidden.
  EXPECT_EQ(run(e, "data.filterBy", {{"column", "A"}, {"values", {10, "East", true}}}), R"({"hiddenRows":16})");
  // Offset 2 replaces C's top-10 criterion. A count of 0 passes no row, so all 19 are hidden.
  EXPECT_EQ(run(e, "data.filterBy", {{"column", 2}, {"top", {{"count", 0}}}}), R"({"hiddenRows":19})");
  const auto& criteria = sheet(e).autofilter->criteria;
  ASSERT_EQ(criteria.size(), 2u);
  EXPECT_EQ(criteria[0].second.values, (std::vector<std::string>{"10", "East", "TRUE"}));
  EXPECT_EQ(criteria[1].first, 2u);
  EXPECT_EQ(criteria[1].second.count, 0u);
  // blanks alone removes the column's criterion.
  EXPECT_EQ(run(e, "data.filterBy", {{"column", "C"}, {"blanks", true}}), R"({"hiddenRows":13})");
  // This replaces A's value list. Column A holds only text, so no row is above its average and all
  // 19 hide.
  EXPECT_EQ(run(e, "data.filterBy", {{"column", "A"}, {"aboveAverage", false}}), R"({"hiddenRows":19})");

  // Clearing keeps the AutoFilter itself but empties its criteria and shows the filtered rows
  // again, as index 5 (row 6) shows.
  EXPECT_EQ(run(e, "data.clearFilter"), "null");
  EXPECT_TRUE(sheet(e).autofilter->criteria.empty());
  EXPECT_FALSE(sheet(e).row_hidden(5));
}

TEST(DataFilterCommand, ReapplyAfterDataChangedAndRemovalShowsFilteredRows) {
  Engine e;
  regions(e);
  ASSERT_EQ(run(e, "data.filterBy", {{"column", "A"}, {"values", {"East"}}}), R"({"hiddenRows":13})");
  // Editing a cell does not re-run the filter; row 4 stays hidden until a reapply.
  type(e, "A4", "East");  // row 4 was West, hidden
  EXPECT_TRUE(sheet(e).row_hidden(3));
  EXPECT_EQ(run(e, "data.reapply"), "null");
  EXPECT_FALSE(sheet(e).row_hidden(3));

  // Removing an AutoFilter that has criteria shows every row it had hidden, indices 1 to 19.
  EXPECT_EQ(run(e, "data.filter"), R"({"filter":false})");
  for (uint32_t r = 1; r < 20; ++r) EXPECT_FALSE(sheet(e).row_hidden(r)) << r;
}

TEST(DataFilterCommand, WithoutCriteriaRemovalKeepsRowsHiddenByHand) {
  Engine e;
  regions(e);
  ASSERT_EQ(run(e, "data.filter"), R"({"filter":true,"range":"A1:D20"})");
  // rows[4] is sheet row 5, hidden outside the filter. The AutoFilter has no criteria at this
  // point.
  auto hidden = e.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    (*tx.sheet_mut(0))->rows[4].hidden = true;
    return {};
  });
  ASSERT_TRUE(hidden);
  EXPECT_EQ(run(e, "data.filter"), R"({"filter":false})");
  EXPECT_TRUE(sheet(e).row_hidden(4));
}

TEST(DataFilterCommand, ProtectedSheetNeedsTheAutoFilterPermission) {
  Engine e;
  regions(e);
  // With autofilter disallowed, each of the four filter commands is refused with the same
  // protection message.
  protect(e, false);
  const std::string refused = "The cell or chart you're trying to change is on a protected sheet.";
  EXPECT_EQ(run(e, "data.filter"), refused);
  EXPECT_EQ(run(e, "data.filterBy", {{"column", "A"}, {"values", {"East"}}}), refused);
  EXPECT_EQ(run(e, "data.clearFilter"), refused);
  EXPECT_EQ(run(e, "data.reapply"), refused);

  // The same protected sheet, now with the autofilter permission, accepts filtering and
  // reapplying.
  protect(e, true);
  EXPECT_EQ(run(e, "data.filterBy", {{"column", "A"}, {"values", {"East"}}}), R"({"hiddenRows":13})");
  EXPECT_EQ(run(e, "data.reapply"), "null");
}

TEST(DataFilterCommand, TablesToggleTheirOwnButtons) {
  Engine e;
  regions(e);
  auto made = e.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    Table t;
    t.name = "Sales";
    t.range = *RangeRef::parse("A1:D20");
    t.filter_button = true;
    // The table starts filtered on its first column to East only.
    t.filter = {{0, FilterCriterion::make_values({"East"}, false)}};
    (*tx.sheet_mut(0))->tables.push_back(t);
    return {};
  });
  ASSERT_TRUE(made);
  // The active cell B5 lies inside the table, so data.filter acts on the table's own buttons
  // rather than the sheet's AutoFilter.
  ASSERT_TRUE(e.run_command("selection.set", {{"range", "B5"}}));
  // Toggling off clears the button and the table's criteria, with a null reply and no sheet
  // AutoFilter created.
  EXPECT_EQ(run(e, "data.filter"), "null");
  EXPECT_FALSE(sheet(e).tables[0].filter_button);
  EXPECT_TRUE(sheet(e).tables[0].filter.empty());
  EXPECT_FALSE(sheet(e).autofilter);
  EXPECT_EQ(run(e, "data.filter"), "null");
  EXPECT_TRUE(sheet(e).tables[0].filter_button);
  // filterBy inside the table puts the sheet's AutoFilter on the table's range.
  EXPECT_EQ(run(e, "data.filterBy", {{"column", "A"}, {"values", {"East"}}}), R"({"hiddenRows":13})");
  EXPECT_EQ(sheet(e).autofilter->range, *RangeRef::parse("A1:D20"));
  EXPECT_TRUE(sheet(e).tables[0].filter.empty());
}

TEST(DataFilterCommand, ClearAndReapplyWithoutFilterChangeNothing) {
  Engine e;
  regions(e);
  // Neither command has a filter to act on: each replies null and adds no undo step.
  const size_t undo = e.active_document()->undo.size();
  EXPECT_EQ(run(e, "data.clearFilter"), "null");
  EXPECT_EQ(run(e, "data.reapply"), "null");
  EXPECT_EQ(e.active_document()->undo.size(), undo);
}

TEST(DataFilterCommand, CriteriaAndRulesSurviveAnXlsxRoundTrip) {
  Engine e;
  regions(e);
  // East and North together are 13 rows, so only the 6 West rows hide.
  ASSERT_EQ(run(e, "data.filterBy", {{"column", "A"}, {"values", {"East", "North"}}, {"blanks", true}}),
            R"({"hiddenRows":6})");
  // C between 4 and 15 keeps rows 5 to 16. Of these, 4 are West, leaving 8 of 19 visible and 11
  // hidden.
  ASSERT_EQ(run(e, "data.filterBy", {{"column", "C"}, {"custom", {{"op", ">"}, {"value", "3"}, {"op2", "<="},
                                                                   {"value2", "15"}, {"and", true}}}}),
            R"({"hiddenRows":11})");
  // The rule covers two areas, and `errorStyle` and `errorMessage` are stored with it so the round
  // trip can compare them.
  ASSERT_EQ(run(e, "data.validation", {{"range", "F1:F9,H2"}, {"type", "textLength"}, {"operator", "lessOrEqual"},
                                       {"formula1", "3"}, {"errorStyle", "information"}, {"errorMessage", "short"}}),
            "null");
  const Workbook& before = *e.active_document()->book;
  // The workbook is written to bytes in memory. read_xlsx returns a pair whose first member is the
  // loaded workbook.
  auto bytes = io::bridge::write_xlsx(before, "round.xlsx");
  ASSERT_TRUE(bytes) << bytes.error();
  auto read = io::bridge::read_xlsx(*bytes);
  ASSERT_TRUE(read) << read.error();
  Workbook& after = read->first;
  EXPECT_EQ(after.sheets[0]->autofilter, before.sheets[0]->autofilter);
  EXPECT_EQ(after.sheets[0]->validations, before.sheets[0]->validations);
  // Re-applied on the reloaded workbook, the same rows hide.
  for (auto& [row, info] : after.sheet_mut(0)->rows) info.hidden = false;
  apply_autofilter(after, 0);
  for (uint32_t r = 1; r < 20; ++r) EXPECT_EQ(after.sheets[0]->row_hidden(r), before.sheets[0]->row_hidden(r)) << r;
}

TEST(DataValidationCommand, StoreCheckAndCut) {
  Engine e;
  e.new_workbook();
  EXPECT_EQ(run(e, "data.validation",
                {{"range", "A1:A5"}, {"type", "whole"}, {"operator", "between"}, {"formula1", "1"}, {"formula2", "10"}}),
            "null");
  const Validation& v = sheet(e).validations.at(0);
  EXPECT_EQ(v.ranges, std::vector<RangeRef>{*RangeRef::parse("A1:A5")});
  EXPECT_EQ(v.kind, ValidationKind::Whole);
  // Flags not given in the parameters all default to true.
  EXPECT_TRUE(v.allow_blank && v.in_cell_dropdown && v.show_input && v.show_error);
  EXPECT_EQ(v.f2, std::optional<std::string>("10"));

  // A whole-number rule rejects 5.5. The reply carries the default message, the Stop style and an
  // empty title.
  EXPECT_EQ(run(e, "data.validate", {{"cell", "A2"}, {"input", "5.5"}}),
            R"({"message":"This value doesn't match the data validation restrictions defined for this cell.","ok":false,"style":"Stop","title":""})");
  EXPECT_EQ(run(e, "data.validate", {{"cell", "A2"}, {"input", "5"}}), R"({"ok":true})");

  EXPECT_EQ(run(e, "data.validation", {{"range", "C1"}, {"type", "list"}, {"formula1", "Yes,No"},
                                       {"errorStyle", "warning"}, {"errorTitle", "Pick"}}),
            "null");
  // The list match ignores case, so "yes" passes against "Yes,No".
  EXPECT_EQ(run(e, "data.validate", {{"cell", "C1"}, {"input", "yes"}}), R"({"ok":true})");
  EXPECT_EQ(run(e, "data.validate", {{"cell", "C1"}, {"input", "maybe"}}),
            R"({"message":"This value doesn't match the data validation restrictions defined for this cell.","ok":false,"style":"Warning","title":"Pick"})");

  Engine cut;
  cut.new_workbook();
  // The formula text "==5" is stored as "5", and a numeric `formula2` is not kept.
  ASSERT_EQ(run(cut, "data.validation", {{"range", "A1:C3"}, {"type", "decimal"}, {"formula1", "==5"}, {"formula2", 7}}),
            "null");
  // B2 gets a second rule whose type "Whole" is not taken as whole numbers; it ends as Any with
  // the Between operator. Its range is cut out of the first rule.
  ASSERT_EQ(run(cut, "data.validation", {{"range", "B2"}, {"type", "Whole"}, {"operator", ">="}}), "null");
  const auto& rules = sheet(cut).validations;
  ASSERT_EQ(rules.size(), 2u);
  std::vector<std::string> pieces;
  for (const RangeRef& r : rules[0].ranges) pieces.push_back(r.fmt_a1());
  // A1:C3 minus B2 splits into the row above, the row below, then the two cells beside B2.
  EXPECT_EQ(pieces, (std::vector<std::string>{"A1:C1", "A3:C3", "A2", "C2"}));
  EXPECT_EQ(rules[0].f1, "5");
  EXPECT_FALSE(rules[0].f2);
  EXPECT_EQ(rules[1].kind, ValidationKind::Any);
  EXPECT_EQ(rules[1].op, CfOperator::Between);

  // `clear` removes B2's rule and ignores the type, leaving only the cut first rule.
  ASSERT_EQ(run(cut, "data.validation", {{"range", "B2"}, {"clear", true}, {"type", "list"}}), "null");
  EXPECT_EQ(sheet(cut).validations.size(), 1u);
}

TEST(DataValidationCommand, WithoutTypeTheDialogIsAsked) {
  Engine e;
  e.new_workbook();
  const WorkbookRef before = e.active_document()->book;
  EXPECT_EQ(run(e, "data.validation", {{"range", "A1"}}), "null");
  // Comparing pointers shows that the workbook was not replaced, so nothing was edited.
  EXPECT_EQ(e.active_document()->book, before);
  ASSERT_FALSE(e.ui_requests.empty());
  EXPECT_EQ(e.ui_requests.back().name, "dataValidation");
  EXPECT_EQ(e.ui_requests.back().params, json::object());
}

TEST(DataValidationCommand, CircleInvalidJudgesFormulasByValue) {
  Engine e;
  e.new_workbook();
  type(e, "A1", 1);
  type(e, "A2", 2.5);
  type(e, "A3", "=1+1");
  type(e, "A4", "=1/4");
  ASSERT_EQ(run(e, "data.validation", {{"range", "A1:A9"}, {"type", "whole"}, {"formula1", "0"}, {"formula2", "9"}}),
            "null");
  // A3 (=1+1) evaluates to the whole number 2 and passes. A2 (2.5) and A4 (0.25) fail, so formulas
  // are judged by their results.
  EXPECT_EQ(run(e, "data.circleInvalid"), R"({"invalid":["A2","A4"]})");
  // The four cell edits and the rule make five steps; circleInvalid adds none.
  EXPECT_EQ(e.active_document()->undo.size(), 5u);
}

TEST(DataCommands, NeedAWorkbook) {
  Engine e;
  for (const char* id : {"data.filter", "data.filterBy", "data.clearFilter", "data.reapply", "data.validation",
                         "data.validate", "data.circleInvalid"}) {
    SCOPED_TRACE(id);
    // A fresh Engine has no workbook, so each data command fails whatever its parameters.
    EXPECT_FALSE(e.run_command(id, {{"column", "A"}}));
  }
}

}  // namespace
}  // namespace tabryn
