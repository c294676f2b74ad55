// The clear commands: contents with checkbox cells, formats, everything with merges, comments and
// hyperlinks cut to the used range, protection, and recalculation of dependents.
#include "edit_test_fixture.h"
#include "tabryn/engine/commit_checks.h"

namespace tabryn::edit_testing {
namespace {

using Clear = EditTest;

// Edits the document's workbook directly (no command, no undo step).
template <class F>
void edit_book(Document& d, F&& f) {
  // Only the copy is changed and then installed, so the previous workbook object stays as it was;
  // f receives only sheet 0.
  auto wb = std::make_shared<Workbook>(*d.book);
  f(*wb, *wb->sheet_mut(0));
  d.book = wb;
}

TEST_F(Clear, ContentsUnchecksBoxesThenRemovesThem) {
  const uint32_t box = style_with_format("checkbox");
  const uint32_t fixed = style_with_format("0.00");
  put("A1", Cell(Value::boolean(true), box));
  put("A2", Cell(Value::boolean(false), box));
  put("A3", Cell(Value::number(5), fixed));

  // Checkbox cells A1 (TRUE) and A2 (FALSE) both become FALSE and keep the checkbox style, while
  // A3's number is emptied and its 0.00 style stays. The reply is JSON null.
  EXPECT_EQ(ok("edit.clearContents", {{"range", "A1:A3"}}), "null");
  for (const char* a1 : {"A1", "A2"}) {
    SCOPED_TRACE(a1);
    ASSERT_NE(cell(a1), nullptr);
    EXPECT_EQ(value(a1), "FALSE");
    EXPECT_EQ(cell(a1)->style, box);
  }
  EXPECT_TRUE(cell("A3")->value.is_empty());
  EXPECT_EQ(cell("A3")->style, fixed);
  EXPECT_EQ(doc().undo.back().label, "Clear Contents");

  // A second clear of the same cells, now already FALSE, empties them fully and takes the number
  // format back to General.
  ok("edit.clearContents", {{"range", "A1:A3"}});
  for (const char* a1 : {"A1", "A2"}) {
    SCOPED_TRACE(a1);
    EXPECT_EQ(value(a1), "");
    EXPECT_EQ(num_fmt(a1), "General");
  }
}

TEST_F(Clear, FormatsAndContentsKeepTheOtherHalf) {
  const uint32_t fixed = style_with_format("0.00");
  put("A1", Cell(Value::number(2), fixed));
  ok("cell.set", {{"cell", "B1"}, {"input", "=A1*3"}});
  // B1 gets the 0.00 style by a direct edit, so both its formula and its style can be checked
  // after the format clear.
  edit_book(doc(), [&](Workbook&, Sheet& s) { s.set_style(0, 1, fixed); });

  // Both styles go back to 0 while A1's value and B1's formula stay.
  ok("edit.clearFormats", {{"range", "A1:B1"}});
  EXPECT_EQ(cell("A1")->style, 0u);
  EXPECT_EQ(value("A1"), "2");
  EXPECT_EQ(formula("B1"), "A1*3");
  EXPECT_EQ(cell("B1")->style, 0u);

  ok("cell.set", {{"cell", "A1"}, {"input", "4"}});
  // A1 was entered as the string "4" and B1 = A1*3 shows 12, so the entered text became a number.
  EXPECT_EQ(value("B1"), "12");
  ok("edit.clearContents", {{"range", "A1"}});
  // The cleared A1 is read as 0 by A1*3.
  EXPECT_EQ(value("B1"), "0");  // the dependent is recalculated
}

TEST_F(Clear, AllRemovesMergesInsideAndObjectsWithinTheUsedRange) {
  ok("range.setValues", {{"range", "A1"}, {"values", {{1, 2, 3}, {4, 5, 6}}}});
  edit_book(doc(), [&](Workbook&, Sheet& s) {
    // A1:B1 lies inside the cleared columns A:B and goes; B2:D2 reaches past column B and stays.
    s.merges = {*RangeRef::parse("A1:B1"), *RangeRef::parse("B2:D2")};
    s.comments[CellRef{0, 0}] = Comment{"me", "inside", {}, false, false, false, {}};
    // {19,0} is A20, below the used rows 1 and 2, which the clear of A:B does not reach; A1's
    // comment and B1's hyperlink are inside it.
    s.comments[CellRef{19, 0}] = Comment{"me", "below the used range", {}, false, false, false, {}};
    s.hyperlinks[CellRef{1, 0}] = Hyperlink{"https://example.com", std::nullopt, true};
  });
  ok("edit.clearAll", {{"range", "A:B"}});
  // The values in A1:B2 go and C1 keeps its 3.
  EXPECT_EQ(cell("A1"), nullptr);
  EXPECT_EQ(cell("B2"), nullptr);
  EXPECT_EQ(value("C1"), "3");
  ASSERT_EQ(sheet().merges.size(), 1u);
  EXPECT_EQ(sheet().merges[0], RangeRef::parse("B2:D2"));
  EXPECT_EQ(sheet().comments.size(), 1u);
  EXPECT_TRUE(sheet().comments.contains(CellRef{19, 0}));
  EXPECT_TRUE(sheet().hyperlinks.empty());
}

TEST_F(Clear, CommentsAndHyperlinksOnly) {
  edit_book(doc(), [&](Workbook&, Sheet& s) { s.comments[CellRef{0, 0}] = Comment{}; });
  ok("edit.clearComments", {{"range", "A1"}});
  // The sheet has no stored cells here, so the clear finds no used range and the comment survives.
  EXPECT_EQ(sheet().comments.size(), 1u);  // no stored cells: no used range, nothing cleared

  ok("cell.set", {{"cell", "A1"}, {"input", "x"}});
  // A1 now holds a value, so the used range contains A1, and each clear below reaches it and
  // touches only its own kind.
  edit_book(doc(), [&](Workbook&, Sheet& s) { s.hyperlinks[CellRef{0, 0}] = Hyperlink{}; });
  ok("edit.clearHyperlinks", {{"range", "A1"}});
  EXPECT_TRUE(sheet().hyperlinks.empty());
  EXPECT_EQ(sheet().comments.size(), 1u);
  ok("edit.clearComments", {{"range", "A1"}});
  EXPECT_TRUE(sheet().comments.empty());
  EXPECT_EQ(value("A1"), "x");
}

TEST_F(Clear, ProtectedCellsAreRefused) {
  ok("cell.set", {{"cell", "A1"}, {"input", 1}});
  edit_book(doc(), [&](Workbook&, Sheet& s) { s.protection = SheetProtection{}; });
  const auto before = doc().book;
  EXPECT_EQ(fails("edit.clearContents", {{"range", "A1:B2"}}), commit::kProtectedMessage);
  // The refused clear leaves the very same workbook pointer installed.
  EXPECT_EQ(doc().book, before);
  // "A1:B" does not parse as a range, so this is refused as a parameter error.
  EXPECT_EQ(fails("edit.clearAll", {{"range", "A1:B"}}), "invalid parameters for `range`: not a range: `A1:B`");
}

}  // namespace
}  // namespace tabryn::edit_testing
