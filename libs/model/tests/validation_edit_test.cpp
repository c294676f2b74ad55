// Cutting cells out of validation ranges and moving validation formulas.
#include <gtest/gtest.h>

#include "tabryn/model/sheet.h"

namespace tabryn {
namespace {

// Dereferences the parse result unchecked, so each A1 text given must parse.
RangeRef range(const char* a1) { return *RangeRef::parse(a1); }

// Joins the rule's ranges with commas in stored order, so the expected strings also check the
// order of the split pieces.
std::string ranges_text(const Validation& v) {
  std::string out;
  for (const RangeRef& r : v.ranges) out += (out.empty() ? "" : ",") + r.fmt_a1();
  return out;
}

// Cutting C3 from B2:D4 leaves full-width strips above and below, then the left and right parts of
// the middle row. A cut that covers the rule removes it, a disjoint cut leaves it, and cutting the
// top row leaves B3:D4.
TEST(ValidationEdit, RemoveCutsAroundAndDropsEmptyRules) {
  struct Case {
    const char* rule;
    const char* cut;
    const char* left;  // "" when the rule is dropped
  } cases[] = {
      {"B2:D4", "C3", "B2:D2,B4:D4,B3,D3"},
      {"B2:D4", "A1:E9", ""},
      {"B2:D4", "F6", "B2:D4"},
      {"B2:D4", "B2:D2", "B3:D4"},
      {"A1", "A1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " - " + c.cut);
    Sheet s = Sheet::make("S");
    Validation v;
    v.ranges = {range(c.rule)};
    s.validations.push_back(v);
    const RangeRef cut = range(c.cut);
    s.remove_validation_in(std::span(&cut, 1));
    if (*c.left) {
      ASSERT_EQ(s.validations.size(), 1u);
      EXPECT_EQ(ranges_text(s.validations[0]), c.left);
    } else {
      EXPECT_TRUE(s.validations.empty());
    }
  }
}

// Moving A1 to C3 shifts relative references two rows and two columns, so B1 becomes D3, while
// $B$1 stays. Text without '=' is rewritten as well, and "==" is kept. B2 to A1 would push A1 off
// the sheet, giving #REF!. Unparsable text is returned unchanged.
TEST(ValidationEdit, MoveFormula) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* moved;
  } cases[] = {
      {"=A1>B1", "A1", "C3", "=C3>D3"},
      {"A1*$B$1", "A1", "A2", "A2*$B$1"},
      {"==A1", "A1", "B1", "==B1"},
      {"=A1", "B2", "A1", "=#REF!"},
      {"=A1", "A1", "A1", "=A1"},
      {"=SUM(", "A1", "B1", "=SUM("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Validation::move_formula(c.text, *CellRef::parse(c.from), *CellRef::parse(c.to)), c.moved);
  }
}

}  // namespace
}  // namespace tabryn
