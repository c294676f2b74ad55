/*
 * Checks tree walks and reference rewrites on parsed formulas: pre-order visiting, post-order
 * map_refs, collecting references and function names, and offsetting, shifting, renaming and
 * deleting sheets. Results are compared mostly through the printed text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace tabryn {
namespace {

TEST(Walks, VisitIsPreOrderLeftToRight) {
  std::vector<std::string> seen;
  test::parsed("=SUM(A1,B1*C1)").visit([&](const Expr& e) { seen.push_back(e.to_text()); });
  // The visitor sees each node before its children, left to right; a call's name is not a node of
  // its own.
  EXPECT_EQ(seen, (std::vector<std::string>{"SUM(A1,B1*C1)", "A1", "B1*C1", "B1", "C1"}));

  seen.clear();
  test::parsed("=F(1)({2,3})").visit([&](const Expr& e) { seen.push_back(e.to_text()); });
  // For a call expression the callee comes first, then the arguments.
  EXPECT_EQ(seen, (std::vector<std::string>{"F(1)({2,3})", "F(1)", "1", "{2,3}", "2", "3"}));
}

TEST(Walks, MapRefsIsPostOrderAndRebuilds) {
  std::vector<std::string> seen;
  Expr e = test::parsed("=-(A1+F(B2,{1,2}))");
  Expr same = e;
  // map_refs passes children before their parent, including array elements, the array itself, the
  // Paren node and the root. Returning each node unchanged rebuilds an equal tree.
  Expr out = std::move(e).map_refs([&](Expr x) {
    seen.push_back(x.to_text());
    return x;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"A1", "B2", "1", "2", "{1,2}", "F(B2,{1,2})", "A1+F(B2,{1,2})",
                                            "(A1+F(B2,{1,2}))", "-(A1+F(B2,{1,2}))"}));
  EXPECT_EQ(out, same);

  // A callback may replace composite nodes too.
  Expr replaced = same.map_refs([](Expr x) { return x.is(ExprKind::Call) ? Expr::number(7) : x; });
  EXPECT_EQ(replaced.to_text(), "-(A1+7)");
}

TEST(Walks, CollectorsAndBounds) {
  Expr e = test::parsed("=SUM(A1,Sheet2!B5:A1)+IF(x,MAX(3:5),C:A)");
  // collect_refs returns references in source order. bounds() orders rows and columns ascending
  // whatever the written corner order, and whole rows or columns extend to kLastCol or kLastRow.
  auto refs = e.collect_refs();
  ASSERT_EQ(refs.size(), 4u);
  EXPECT_EQ(refs[1]->bounds(), (RangeRef{{0, 0}, {4, 1}}));
  EXPECT_EQ(refs[2]->bounds(), (RangeRef{{2, 0}, {4, kLastCol}}));
  EXPECT_EQ(refs[3]->bounds(), (RangeRef{{0, 0}, {kLastRow, 2}}));
  // Names come in pre-order, so SUM and IF precede MAX, which sits inside IF.
  EXPECT_EQ(e.function_names(), (std::vector<std::string_view>{"SUM", "IF", "MAX"}));
}

TEST(Walks, FirstRelativeRef) {
  struct Case {
    const char* text;
    bool relative;
  };
  // A formula counts as relative if any row or column part of any reference lacks "$". This
  // includes references inside call arguments, while plain numbers give false.
  const Case cases[] = {{"=$A$1+$B$2", false}, {"=$A$1:B$2", true}, {"=$3:$5", false},
                        {"=3:$5", true},       {"=1+2", false},      {"=$A:$B+Sheet1!$C$1", false},
                        {"=F($A$1,x,A1)", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(test::parsed(c.text).first_relative_ref(), c.relative);
  }
}

TEST(Rewrites, OffsetWrapsAndShiftFails) {
  struct Case {
    const char* text;
    int64_t dr;
    int64_t dc;
    const char* offset;  // wrapping
    const char* shift;   // #REF! at the edge
  };
  // offset_refs wraps at the sheet edges: A1 moved by -1,-1 becomes XFD1048576. A:C moved 16382
  // columns puts A at 16382 (XFC) and C at 16384, which wraps to A. shift_refs turns any part that
  // would leave the sheet into #REF!. Absolute parts move under neither, as $A$1 shows.
  const Case cases[] = {
      {"=A1", -1, -1, "XFD1048576", "#REF!"},
      {"=$A1", 5, 5, "$A6", "$A6"},
      {"=A1+B2", -1, 0, "A1048576+B1", "#REF!+B1"},
      {"=$A$1", -1, -1, "$A$1", "$A$1"},
      {"=A:C", 0, 16381, "XFB:XFD", "XFB:XFD"},
      {"=A:C", 0, 16382, "XFC:A", "#REF!"},
      {"=SUM(A1:B$2)*2", 1, 1, "SUM(B2:C$2)*2", "SUM(B2:C$2)*2"},
      {"=3:5", 2, 9, "5:7", "5:7"},
      {"=Sheet2!B2#", -1, -1, "Sheet2!A1#", "Sheet2!A1#"},
      {"=B2#", -2, 0, "B1048576#", "#REF!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Expr e = test::parsed(c.text);
    // offset_refs takes int32 offsets, while shift_refs takes int64.
    EXPECT_EQ(e.offset_refs(int32_t(c.dr), int32_t(c.dc)).to_text(), c.offset);
    EXPECT_EQ(e.shift_refs(c.dr, c.dc).to_text(), c.shift);
  }
  // Offsets far beyond the sheet are an error, not an overflow.
  EXPECT_EQ(test::parsed("=A1").shift_refs(INT64_MAX, INT64_MIN).to_text(), "#REF!");
}

TEST(Rewrites, RenameSheet) {
  struct Case {
    const char* text;
    const char* renamed;
  };
  // Sheet names match regardless of case and only as whole names, so Sheet10 and Sheet1x are left
  // alone. A span is renamed at its matching end, and the new name is quoted where needed.
  const Case cases[] = {
      {"=sheet1!A1", "Data!A1"},
      {"=Sheet1:Sheet3!A1", "Data:Sheet3!A1"},
      {"=SHEET1!Rate", "Data!Rate"},
      {"=Sheet10!A1+Sheet10!Rate", "Sheet10!A1+Sheet10!Rate"},
      {"=A1+Sheet1x!A1", "A1+Sheet1x!A1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(test::parsed(c.text).rename_sheet_refs("Sheet1", "Data").to_text(), c.renamed);
  }
  EXPECT_EQ(test::parsed("=Old!A1+Old!Rate").rename_sheet_refs("old", "New Sheet").to_text(),
            "'New Sheet'!A1+'New Sheet'!Rate");
}

TEST(Rewrites, DeleteSheet) {
  // The order of this list decides where a span's ends move once S2 is gone.
  const std::vector<std::string> sheets{"S1", "S2", "S3", "S4"};
  struct Case {
    const char* text;
    const char* after;
  };
  // Sheets named like cells are written quoted.
  const Case cases[] = {
      {"='S2'!A1", "#REF!"},          {"='S2:S4'!A1", "'S3:S4'!A1"}, {"='S1:S2'!A1", "'S1'!A1"},
      {"='S2:S2'!A1", "#REF!"},       {"='s2:S3'!A1", "'S3'!A1"},    {"='S4:S2'!A1", "'S4:S3'!A1"},
      {"='S1:S3'!A1", "'S1:S3'!A1"},  {"='S2:S9'!A1", "'S2:S9'!A1"}, {"=A1+'S2'!Rate", "A1+'S2'!Rate"},
      {"=SUM('S2'!A1:B2)+'S3'!A1", "SUM(#REF!)+'S3'!A1"},
  };
  // References to S2 alone become #REF!, even inside a call, while names qualified with S2 are
  // kept. A span ending at S2 moves that end one sheet toward its other end, so S1:S2 gives S1 and
  // S4:S2 gives S4:S3. S2:S2 becomes #REF!. Spans with S2 only inside, or with an end not in the
  // list such as S9, are unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(test::parsed(c.text).delete_sheet_refs("S2", sheets).to_text(), c.after);
  }
}

}  // namespace
}  // namespace tabryn
