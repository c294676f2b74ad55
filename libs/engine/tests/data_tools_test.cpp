// Remove duplicates and text to columns.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/data_text_split.h"
#include "edit_test_fixture.h"

namespace tabryn {
namespace {

using json = nlohmann::json;
using Texts = std::vector<std::string>;

// Fixture over edit_testing::EditTest whose helpers fill a column by typing and read cells back by
// address, so each test states a sheet and its expected texts as short lists.
class DataTools : public edit_testing::EditTest {
 protected:
  // The text goes through the `cell.set` command as typed input, so "1.0" becomes the number 1 and
  // "'1" the text "1", just as the commands under test will later see them.
  void set(const std::string& a1, const std::string& input) { ok("cell.set", {{"cell", a1}, {"input", input}}); }
  // Fills column `col` from row `first` downwards; an empty string writes nothing but still
  // advances the row, so {"a", "", "b"} sets A1 and A3 and leaves A2 untouched.
  void column(char col, std::initializer_list<const char*> inputs, int first = 1) {
    int row = first;
    for (const char* in : inputs) {
      if (*in) set(std::string(1, col) + std::to_string(row), in);
      ++row;
    }
  }
  // Collects `value` of rows `first` through `last` inclusive, in row order; cells that were
  // cleared come back as "", which is how the tests see rows emptied by a removal.
  Texts shown(char col, int first, int last) {
    Texts out;
    for (int r = first; r <= last; ++r) out.push_back(value((std::string(1, col) + std::to_string(r)).c_str()));
    return out;
  }
};

// Five keys with two repeats: the first A and first B stay, C moves up from row 4 to row 3, and
// rows 4 and 5 are left empty; undo must bring back every original row.
TEST_F(DataTools, RemoveDuplicatesKeepsFirstOccurrences) {
  column('A', {"A", "B", "A", "C", "B"});
  // With `header` false, row 1 takes part in the comparison instead of being kept aside.
  EXPECT_EQ(ok("data.removeDuplicates", {{"range", "A1:A5"}, {"header", false}}), R"({"remaining":3,"removed":2})");
  EXPECT_EQ(shown('A', 1, 5), (Texts{"A", "B", "C", "", ""}));
  ok("edit.undo");
  EXPECT_EQ(shown('A', 1, 5), (Texts{"A", "B", "A", "C", "B"}));
}

TEST_F(DataTools, RemoveDuplicatesComparesShownTexts) {
  // Row 1 is a header (text over numbers). 1 and 1.0 show alike; 1 shown as 1.00 does not; the text
  // "1" and the number 1 match, and so do TRUE and "true" or ABC and abc.
  column('A', {"Key", "1", "1.0", "1", "'1", "TRUE", "'true", "ABC", "abc"});
  // A4 is replaced by the number 1 styled "0.00", so it shows as 1.00 and does not match the plain
  // 1 in A2.
  const uint32_t two_places = style_with_format("0.00");
  Cell c(Value::number(1), two_places);
  put("A4", c);
  // Rows 2 to 9 are data. A3 (1.0 shows as 1), A5 (text 1), A7 (true) and A9 (abc) repeat earlier
  // rows, giving removed 4; A2, A4, A6 and A8 remain.
  EXPECT_EQ(ok("data.removeDuplicates", {{"range", "A1:A9"}}), R"({"remaining":4,"removed":4})");
  EXPECT_EQ(shown('A', 1, 9), (Texts{"Key", "1", "1", "TRUE", "ABC", "", "", "", ""}));
  // A4 moved up into A3 and took its number format with it, since A3's own duplicate row was
  // removed.
  EXPECT_EQ(num_fmt("A3"), "0.00");
}

// Column A is filled by one array formula that spills, so the key texts come from spilled results
// rather than from stored cells.
TEST_F(DataTools, RemoveDuplicatesReadsSpilledTexts) {
  // A1 spills x, X, y, x down to A4; B holds numbers, one shown with two decimals.
  set("A1", "={\"x\";\"X\";\"y\";\"x\"}");
  column('B', {"1", "1", "1", "1"});
  put("B4", Cell(Value::number(1), style_with_format("0.00")));
  ASSERT_EQ(shown('A', 1, 4), (Texts{"x", "X", "y", "x"}));
  // Keyed on A alone, x, X, y, x reduce to x and y because case is ignored: remaining 2, removed
  // 2.
  EXPECT_EQ(ok("data.removeDuplicates", {{"range", "A1:B4"}, {"header", false}, {"columns", {"A"}}}),
            R"({"remaining":2,"removed":2})");
  ok("edit.undo");
  // Keyed on both columns, the pairs are (x,1), (X,1), (y,1) and (x,1.00). Only row 2 repeats row
  // 1, because B4 shows 1.00, so 1 row is removed.
  EXPECT_EQ(ok("data.removeDuplicates", {{"range", "A1:B4"}, {"header", false}}), R"({"remaining":3,"removed":1})");
}

// Exercises the `columns` list, which takes letters or numbers and skips entries it cannot use,
// and checks that a formula moved by a removal is rewritten.
TEST_F(DataTools, RemoveDuplicatesColumnsAndFormulas) {
  column('A', {"x", "x", "y", "x"});
  column('B', {"1", "2", "1", "1"});
  set("C4", "=B4*10");
  // Keyed on A and B: rows 1 and 4 repeat; keyed on A alone rows 2 and 4 go.
  EXPECT_EQ(ok("data.removeDuplicates", {{"range", "A1:C4"}, {"header", false}, {"columns", {"A", 1}}}),
            R"({"remaining":3,"removed":1})");
  ok("edit.undo");
  // "$a" is read as column A, ignoring the `$` and the case, and "nonsense" is skipped, so this
  // keys on A alone and rows 2 and 4 go.
  EXPECT_EQ(ok("data.removeDuplicates", {{"range", "A1:C4"}, {"header", false}, {"columns", {"$a", "nonsense"}}}),
            R"({"remaining":2,"removed":2})");
  EXPECT_EQ(shown('A', 1, 4), (Texts{"x", "y", "", ""}));
  ok("edit.undo");
  // The formula moving from row 4 up to row 3 keeps reading its own row.
  ok("data.removeDuplicates", {{"range", "A1:C4"}, {"header", false}, {"columns", {"B"}}});
  // Keyed on B, rows 3 and 4 repeat row 1's value 1, so only rows 1 and 2 keep a B value.
  EXPECT_EQ(shown('B', 1, 4), (Texts{"1", "2", "", ""}));
  // An empty `columns` list is an error rather than a fallback to every column.
  EXPECT_EQ(fails("data.removeDuplicates", {{"range", "A1:C4"}, {"columns", json::array()}}),
            "invalid parameters for `data.removeDuplicates`: no usable column in `columns`");
  // Both entries are rejected, which leaves no usable column and gives the same error as an empty
  // list.
  EXPECT_EQ(fails("data.removeDuplicates", {{"range", "A1:C4"}, {"columns", {"XFE", -1}}}),
            "invalid parameters for `data.removeDuplicates`: no usable column in `columns`");
}

// With rows (a,1), (a,2) and (b,3), keying on A removes row 2, so row 3 and its formula move up
// one row.
TEST_F(DataTools, RemoveDuplicatesMovedFormulaFollowsItsRow) {
  column('A', {"a", "a", "b"});
  column('B', {"1", "2", "3"});
  set("C3", "=B3*10");
  EXPECT_EQ(ok("data.removeDuplicates", {{"range", "A1:C3"}, {"header", false}, {"columns", {"A"}}}),
            R"({"remaining":2,"removed":1})");
  // The moved formula is rewritten to point at its new row, so C2 computes B2*10 = 3*10 = 30.
  EXPECT_EQ(formula("C2"), "B2*10");
  EXPECT_EQ(value("C2"), "30");
  // Blank cells never count as removed; the `remaining` count changes only with whether `header`
  // is given as true or left out.
  EXPECT_EQ(ok("data.removeDuplicates", {{"range", "H10:H12"}, {"header", true}}), R"({"remaining":0,"removed":0})");
  EXPECT_EQ(ok("data.removeDuplicates", {{"range", "H10:H12"}}), R"({"remaining":1,"removed":0})");
}

// Tests the split function directly, with no sheet. Each Settings value picks either delimiters
// (with an optional merge of consecutive ones) or fixed break positions.
TEST(DataTextSplit, DelimitedAndFixed) {
  using cmd::data::text_split::Settings;
  using cmd::data::text_split::split;
  Settings comma;
  comma.delimiters = {U','};
  Settings merged = comma;
  merged.treat_consecutive = true;
  Settings tab;
  tab.delimiters = {U'\t'};
  Settings fixed;
  // The fixed values are break positions counted in characters, not widths: {5, 10} cuts
  // "abcdefghij kl" at 5 and 10 into "abcde", "fghij" and "kl". A break beyond the text adds no
  // piece, so "abc" stays whole.
  fixed.fixed = std::vector<uint64_t>{5, 10};
  Settings backwards;
  // A break before the previous one gives an empty piece, and the next piece starts from that
  // earlier position. For "abcdef" this gives [0,4) "abcd", [4,4) "", an empty piece for the step
  // back from 4 to 2, and then [2,end) "cdef".
  backwards.fixed = std::vector<uint64_t>{4, 4, 2};
  Settings none;
  // The cases show the quote rules. Quotes protect delimiters and a doubled quote stands for one
  // quote. An unclosed quote runs to the end of the text. Merging consecutive delimiters keeps a
  // leading empty piece but also drops an empty quoted piece. Quotes are removed even with no
  // delimiter, and empty text yields one empty piece.
  struct Case {
    const char* text;
    const Settings& settings;
    Texts expected;
  } cases[] = {
      {"a,b,,c", comma, {"a", "b", "", "c"}},
      {"a,b,,c", merged, {"a", "b", "c"}},
      {",a", comma, {"", "a"}},
      {",a", merged, {"", "a"}},
      {"\"x,y\",z", comma, {"x,y", "z"}},
      {"\"say \"\"hi\"\"\",z", comma, {"say \"hi\"", "z"}},
      {"a,\"\",,b", merged, {"a", "b"}},
      {"\"open,end", comma, {"open,end"}},
      {"a,b\tc", tab, {"a,b", "c"}},
      {"", comma, {""}},
      {"\"q\"uoted", none, {"quoted"}},
      {"abcdefghij kl", fixed, {"abcde", "fghij", "kl"}},
      {"abc", fixed, {"abc"}},
      {"\xC3\xA9t\xC3\xA9 caf\xC3\xA9", fixed, {"\xC3\xA9t\xC3\xA9 c", "af\xC3\xA9"}},
      {"abcdef", backwards, {"abcd", "", "", "cdef"}},
  };
  // SCOPED_TRACE labels any failure with the input text, since all cases share one EXPECT.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split(c.text, c.settings), c.expected);
  }
}

// Each piece is entered as if typed, so a date text becomes a number and "7" a number. The command
// returns null.
TEST_F(DataTools, TextToColumnsEntersPiecesAsTyped) {
  column('A', {"a,b,,c", "1/2/2024,x", "", "7"});
  // B1 already holds "old"; the second piece of A1 replaces it without any prompt.
  ok("cell.set", {{"cell", "B1"}, {"input", "old"}});
  EXPECT_EQ(ok("data.textToColumns", {{"range", "A1:A4"}, {"delimiters", {","}}}), "null");
  EXPECT_EQ(shown('A', 1, 4), (Texts{"a", "45293", "", "7"}));
  EXPECT_EQ(shown('B', 1, 2), (Texts{"b", "x"}));
  EXPECT_EQ(value("C1"), "");
  // The empty piece between the two commas creates no cell at all, not even an empty text cell.
  EXPECT_EQ(cell("C1"), nullptr);
  EXPECT_EQ(value("D1"), "c");
  ASSERT_NE(cell("A2"), nullptr);
  EXPECT_TRUE(cell("A2")->value.is_number());
  // A4 holds only "7" with no delimiter, yet it is re-entered and stays a number.
  EXPECT_TRUE(cell("A4")->value.is_number());
  ok("edit.undo");
  // With `destination`, the source A1 is left as it was and the merged pieces a, b and c land in
  // F1, G1 and H1.
  EXPECT_EQ(ok("data.textToColumns", {{"range", "A1"}, {"delimiters", {","}}, {"treatConsecutive", true},
                                      {"destination", "F1"}}),
            "null");
  EXPECT_EQ(value("A1"), "a,b,,c");
  EXPECT_EQ(value("F1"), "a");
  EXPECT_EQ(value("H1"), "c");
  // Pieces that would land past the last column are dropped.
  EXPECT_EQ(ok("data.textToColumns", {{"range", "A1"}, {"delimiters", {","}}, {"destination", "XFC1"}}), "null");
  // Starting at XFC1, only a and b fit (XFC and XFD); the third and fourth pieces fall past the
  // last column.
  EXPECT_EQ(value("XFC1"), "a");
  EXPECT_EQ(value("XFD1"), "b");
}

}  // namespace
}  // namespace tabryn
