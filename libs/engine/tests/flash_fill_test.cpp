// Flash-fill learning (words, case changes, candidate programs and their check) and the command.
#include <gtest/gtest.h>

#include "edit_test_fixture.h"
#include "ops/flash_fill.h"

namespace tabryn::flash_fill {
namespace {

// A program as text: W(i,case), I(i,case), "literal".
std::string show(const FlashProgram& p) {
  // The names are picked by the integer value of CaseChange, so they have to follow that enum's
  // order.
  static constexpr const char* kCase[] = {"AsIs", "Upper", "Lower", "Capitalised"};
  std::string out;
  for (const FlashToken& t : p) {
    if (!out.empty()) out += " ";
    // Each token is exactly one alternative, so one of these three branches adds its text.
    if (const auto* l = std::get_if<Literal>(&t)) out += "\"" + l->text + "\"";
    if (const auto* w = std::get_if<Word>(&t)) out += "W(" + std::to_string(w->index) + "," + kCase[int(w->change)] + ")";
    if (const auto* i = std::get_if<Initial>(&t)) out += "I(" + std::to_string(i->index) + "," + kCase[int(i->change)] + ")";
  }
  return out;
}

// Each example yields two programs: one indexes words from the front (0 is the first) and the
// other from the back (-1 is the last). A repeated word takes its first place, and a target with
// no words of the source becomes one literal.
TEST(FlashLearning, BuildsBothCandidates) {
  struct Case {
    const char* source;
    const char* target;
    const char* from_start;
    const char* from_end;
  } cases[] = {
      {"john smith", "John Smith", "W(0,Capitalised) \" \" W(1,Capitalised)", "W(-2,Capitalised) \" \" W(-1,Capitalised)"},
      {"Smith, John", "J. Smith", "I(1,AsIs) \". \" W(0,AsIs)", "I(-1,AsIs) \". \" W(-2,AsIs)"},
      {"Mary Ann Lee", "Lee", "W(2,AsIs)", "W(-1,AsIs)"},
      {"abc def", "ABC DEF", "W(0,Upper) \" \" W(1,Upper)", "W(-2,Upper) \" \" W(-1,Upper)"},
      {"Ann", "Ann", "W(0,AsIs)", "W(-1,AsIs)"},
      {"ab ab", "ab", "W(0,AsIs)", "W(-2,AsIs)"},
      {"xyz", "12-34", "\"12-34\"", "\"12-34\""},
      {"Mary-Ann", "A", "I(1,AsIs)", "I(-1,AsIs)"},
      {"anything", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const FlashExample e{c.source, c.target};
    EXPECT_EQ(show(build_program(e, false)), c.from_start);
    EXPECT_EQ(show(build_program(e, true)), c.from_end);
  }
}

// first_consistent keeps the first candidate that reproduces every example: the front program asks
// for word 2, which "Zod Ziroza" does not have, so the back program W(-1) is chosen.
TEST(FlashLearning, ChecksCandidatesAgainstEveryExample) {
  const FlashExample examples[] = {{"Mary Ann Lee", "Lee"}, {"Zod Ziroza", "Ziroza"}};
  const FlashProgram candidates[] = {build_program(examples[0], false), build_program(examples[0], true)};
  auto chosen = first_consistent(candidates, examples);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(show(*chosen), "W(-1,AsIs)");
  // apply gives no result when a word index is out of range.
  EXPECT_FALSE(flash_fill::apply(candidates[0], "Zod Ziroza"));
  EXPECT_EQ(flash_fill::apply(*chosen, "a b c d"), "d");
  EXPECT_FALSE(flash_fill::apply(*chosen, "..."));  // no words
  // "a" needs the first word and "d" the last, so neither candidate learnt from the first pair
  // fits both.
  const FlashExample clash[] = {{"a b", "a"}, {"c d", "d"}};
  const FlashProgram two[] = {build_program(clash[0], false), build_program(clash[0], true)};
  EXPECT_FALSE(first_consistent(two, clash));
}

TEST(FlashLearning, WordsCasesAndTheStepLimit) {
  // A straight apostrophe stays inside a word, while hyphens, commas and the curly apostrophe
  // split words; superscript digits and Roman numerals count as word characters.
  EXPECT_EQ(words("O'Neil, Mary-Ann"), (std::vector<std::string>{"O'Neil", "Mary", "Ann"}));
  EXPECT_EQ(words("O\u2019Neil"), (std::vector<std::string>{"O", "Neil"}));
  EXPECT_EQ(words("x\u00b2 \u2167"), (std::vector<std::string>{"x\u00b2", "\u2167"}));
  EXPECT_TRUE(words(" -- ").empty());
  // Upper case may lengthen the text: ß becomes SS.
  EXPECT_EQ(change_case("stra\u00dfe", CaseChange::Upper), "STRASSE");
  EXPECT_EQ(change_case("\u039f\u0394\u039f\u03a3", CaseChange::Lower), "\u03bf\u03b4\u03bf\u03c2");
  // Lower turns the closing sigma into its final form, but Capitalised keeps the ordinary small
  // sigma.
  EXPECT_EQ(change_case("\u039f\u0394\u039f\u03a3", CaseChange::Capitalised), "\u039f\u03b4\u03bf\u03c3");
  EXPECT_EQ(change_case("mcDONALD", CaseChange::Capitalised), "Mcdonald");
  // Every literal character is a step: 64 are learnt, 70 are not.
  for (size_t n : {size_t(64), size_t(70)}) {
    SCOPED_TRACE(n);
    const FlashExample e{"abc", std::string(n, '-')};
    const FlashProgram p[] = {build_program(e, false)};
    // The expectation is tied to kMaxProgramSteps, so the two lengths test either side of that
    // limit.
    EXPECT_EQ(first_consistent(p, std::span(&e, 1)).has_value(), n <= size_t(kMaxProgramSteps));
  }
}

}  // namespace
}  // namespace tabryn::flash_fill

namespace tabryn::edit_testing {
namespace {

using FlashFill = EditTest;

// Each pass starts a new workbook with the same data; starting from B2 or from B4, the fill covers
// the three empty rows of the block.
TEST_F(FlashFill, FillsTheEmptyRowsOfTheBlock) {
  for (const char* start : {"B2", "B4"}) {
    SCOPED_TRACE(start);
    e.close_document(0);
    e.new_workbook();
    ok("range.setValues", {{"range", "A1"},
                           {"values", {{"john smith", "John Smith"}, {"mary jones"}, {"ann lee"}, {"zod ziroza"}}}});
    EXPECT_EQ(ok("edit.flashFill", {{"range", start}}), R"({"filled":3})");
    EXPECT_EQ(value("B2"), "Mary Jones");
    EXPECT_EQ(value("B4"), "Zod Ziroza");
  }
  // A single undo removes the whole fill of the last pass.
  ok("edit.undo");
  EXPECT_EQ(value("B3"), "");
}

TEST_F(FlashFill, RefusesWithoutAPatternAndKeepsTextsAsText) {
  const std::string refusal =
      "We looked at all the data next to your selection and didn't see a pattern for filling in values for you.";
  // The learnt value "2025" is stored as text, not turned into a number.
  ok("range.setValues", {{"range", "A1"}, {"values", {{"Order 2024-17", "2024"}, {"Order 2025-3"}}}});
  EXPECT_EQ(ok("edit.flashFill", {{"range", "B2"}}), R"({"filled":1})");
  ASSERT_TRUE(cell("B2"));
  EXPECT_TRUE(cell("B2")->value.is_text());
  EXPECT_EQ(value("B2"), "2025");
  EXPECT_EQ(fails("edit.flashFill", {{"range", "A2"}}), refusal);  // no column to the left
  EXPECT_EQ(fails("edit.flashFill", {{"range", "B1"}}), refusal);  // every row has its result
  // A gap in the source column ends the block.
  ok("range.setValues", {{"range", "D1"}, {"values", {{"a b", "a"}, {"x y"}, {nullptr}, {"c d"}}}});
  // The empty D3 ends the block, so only E2 is filled and E4 stays empty even though D4 has a
  // source.
  EXPECT_EQ(ok("edit.flashFill", {{"range", "E2"}}), R"({"filled":1})");
  EXPECT_EQ(value("E2"), "x");
  EXPECT_EQ(value("E4"), "");
  // A header that breaks the pattern makes every candidate fail.
  ok("range.setValues", {{"range", "G1"}, {"values", {{"Name", "First"}, {"ann lee", "Ann"}, {"bo may"}}}});
  // The header row counts as an example too, and no candidate gives both "First" and "Ann".
  EXPECT_EQ(fails("edit.flashFill", {{"range", "H3"}}), refusal);
}

}  // namespace
}  // namespace tabryn::edit_testing
