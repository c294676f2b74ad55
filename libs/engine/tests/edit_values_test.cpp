// "range.setValues" and "range.fill": JSON kinds, origin and sheet edges, interpretation, relative
// formulas shifted per cell, styles kept or taken from the active cell, limits and failures.
#include "edit_test_fixture.h"

namespace tabryn::edit_testing {
namespace {

using SetValues = EditTest;
using FillRange = EditTest;

TEST_F(SetValues, WritesRowsOfJsonValues) {
  ok("cell.set", {{"cell", "E2"}, {"input", 7}});
  ok("cell.set", {{"cell", "A1"}, {"input", 4}});
  auto v = json::parse_json(R"({"range": "B2", "values": [[1, "2", true, null], ["=A1*2"]]})");
  ASSERT_TRUE(v);
  EXPECT_EQ(ok("range.setValues", *v), R"({"cells":5})");
  EXPECT_EQ(value("B2"), "1");
  EXPECT_TRUE(cell("C2")->value.is_number());
  EXPECT_EQ(value("C2"), "2");
  EXPECT_EQ(value("D2"), "TRUE");
  EXPECT_EQ(cell("E2"), nullptr);
  EXPECT_EQ(formula("B3"), "A1*2");
  EXPECT_EQ(value("B3"), "8");
  EXPECT_EQ(doc().undo.back().label, "Set Values");

  // Elements that are not arrays are rows of one cell; the origin defaults to the selection.
  doc().selection = Selection::at(CellRef{9, 0});
  EXPECT_EQ(ok("range.setValues", {{"values", {1, 2, 3}}}), R"({"cells":3})");
  EXPECT_EQ(value("A10") + value("A11") + value("A12"), "123");
}

TEST_F(SetValues, NumbersKeepTheCellsFormatAndTextsAreRecognised) {
  const uint32_t pct = style_with_format("0%");
  put("A1", Cell(Value(), pct));
  EXPECT_EQ(ok("range.setValues", {{"range", "A1"}, {"values", {{0.5, "50%", -0.0}}}}), R"({"cells":3})");
  EXPECT_EQ(cell("A1")->style, pct);
  EXPECT_DOUBLE_EQ(cell("A1")->value.as_number(), 0.5);
  EXPECT_DOUBLE_EQ(cell("B1")->value.as_number(), 0.5);
  EXPECT_EQ(num_fmt("B1"), "0%");
  EXPECT_FALSE(std::signbit(cell("C1")->value.as_number()));
  EXPECT_EQ(num_fmt("C1"), "General");
}

TEST_F(SetValues, EdgesAndFailures) {
  EXPECT_EQ(ok("range.setValues", {{"range", "XFD1"}, {"values", {{1, 2}}}}), R"({"cells":1})");
  EXPECT_EQ(ok("range.setValues", {{"range", "A1048576"}, {"values", {1, 2}}}), R"({"cells":1})");
  for (nlohmann::json bad : {nlohmann::json{{"values", {{"a", 1}}}}, nlohmann::json{{"values", "x"}},
                             nlohmann::json::object()}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_EQ(fails("range.setValues", bad), "invalid parameters for `range.setValues`: missing `values` (array of rows)");
  }
  nlohmann::json many = nlohmann::json::array();
  for (size_t i = 0; i <= kMaxRows; ++i) many.push_back(nullptr);
  EXPECT_EQ(fails("range.setValues", {{"values", many}}), "invalid parameters for `range.setValues`: too many rows");
  // An entry error discards the whole block.
  const auto before = doc().book;
  EXPECT_EQ(fails("range.setValues", {{"range", "C1"}, {"values", {{1, "=ROUND(1)"}}}}),
            "ROUND has too few arguments. Use ROUND(number, num_digits)");
  EXPECT_EQ(doc().book, before);
}

TEST_F(FillRange, RelativeFormulasFollowEachCell) {
  doc().selection = Selection{{*RangeRef::parse("B2:B4")}, CellRef{1, 1}, CellRef{1, 1}};
  ok("range.setValues", {{"range", "A1"}, {"values", {1, 2, 3}}});
  EXPECT_EQ(ok("range.fill", {{"input", "=A1+1"}}), "null");
  EXPECT_EQ(formula("B2"), "A1+1");
  EXPECT_EQ(formula("B3"), "A2+1");
  EXPECT_EQ(formula("B4"), "A3+1");
  EXPECT_EQ(value("B4"), "4");
  EXPECT_EQ(doc().undo.back().label, "Fill Range With Input");

  ok("range.fill", {{"input", "=$A$1+1"}});
  EXPECT_EQ(formula("B4"), "$A$1+1");

  // References pushed off the sheet become #REF!.
  doc().selection.ranges = {*RangeRef::parse("A1:B2")};
  ok("range.fill", {{"range", "A1:B2"}, {"input", "=A1"}});
  EXPECT_EQ(formula("B2"), "A1");
  EXPECT_EQ(formula("A1"), "#REF!");
  EXPECT_EQ(formula("B1"), "#REF!");
  EXPECT_EQ(formula("A2"), "#REF!");
}

TEST_F(FillRange, InputIsReadAtTheActiveCellOnlyInsideTheRanges) {
  ok("range.setValues", {{"range", "A1"}, {"values", {1, 2, 3}}});
  struct Case {
    CellRef active;
    const char* range;
    const char* cell;
    const char* formula;
  } cases[] = {
      // Outside: read at the top-left cell, so B1 gets =A1*2, not a reference to itself.
      {{0, 0}, "B1:B2", "B1", "A1*2"},
      {{0, 0}, "B1:B2", "B2", "A2*2"},
      // Inside the second range: read at the active cell.
      {{2, 2}, "B1,C2:C3", "C3", "A1*2"},
      {{2, 2}, "B1,C2:C3", "B1", "#REF!*2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.range) + " " + c.cell);
    doc().selection = Selection::at(c.active);
    ok("range.fill", {{"range", c.range}, {"input", "=A1*2"}});
    EXPECT_EQ(formula(c.cell), c.formula);
  }
  doc().selection = Selection::at(CellRef{0, 0});
  ok("range.fill", {{"range", "B1:B2"}, {"input", "=A1*2"}});
  EXPECT_EQ(value("B1"), "2");
  EXPECT_EQ(value("B2"), "4");
}

TEST_F(FillRange, StylesComeFromStoredCellsOrTheActiveCell) {
  const uint32_t fixed = style_with_format("0.00");
  put("C3", Cell(Value::number(9), fixed));
  doc().selection = Selection::at(CellRef{0, 0});
  ok("range.fill", {{"range", "A1:A2,C3"}, {"input", "5%"}});
  EXPECT_DOUBLE_EQ(cell("A1")->value.as_number(), 0.05);
  EXPECT_EQ(num_fmt("A1"), "0%");
  EXPECT_EQ(num_fmt("A2"), "0%");
  EXPECT_EQ(cell("C3")->style, fixed);
  EXPECT_DOUBLE_EQ(cell("C3")->value.as_number(), 0.05);

  // Without input (active cell unstyled) the values go, styles stay, and nothing is stored where
  // nothing was; with a styled active cell the empty positions receive its style.
  // (An active cell outside the ranges reads the input at the first range's top-left cell.)
  doc().selection = Selection::at(CellRef{4, 4});
  ok("range.fill", {{"range", "B1:C3"}});
  EXPECT_EQ(cell("C3")->style, fixed);
  EXPECT_TRUE(cell("C3")->value.is_empty());
  EXPECT_EQ(cell("B2"), nullptr);
  doc().selection = Selection::at(CellRef{2, 2});
  ok("range.fill", {{"range", "B2:C3"}});
  ASSERT_NE(cell("B2"), nullptr);
  EXPECT_EQ(cell("B2")->style, fixed);
  doc().selection = Selection::at(CellRef{4, 4});
  // A non-string input counts as no input.
  ok("range.fill", {{"range", "D1"}, {"input", 5}});
  EXPECT_EQ(cell("D1"), nullptr);
}

TEST_F(FillRange, RangeTooLargeChangesNothing) {
  const auto before = doc().book;
  EXPECT_EQ(fails("range.fill", {{"range", "A1:A2,A:B"}, {"input", "1"}}),
            "invalid parameters for `range.fill`: range too large");
  EXPECT_EQ(doc().book, before);
  // One whole column passes.
  EXPECT_EQ(ok("range.fill", {{"range", "C:C"}, {"input", "1"}}), "null");
  EXPECT_EQ(sheet().cells.len(), size_t{kMaxRows});
}

}  // namespace
}  // namespace tabryn::edit_testing
