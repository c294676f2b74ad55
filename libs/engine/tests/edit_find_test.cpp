// "edit.find" and "edit.replace".
#include "cmd/edit_fill_find.h"
#include "edit_test_fixture.h"

namespace tabryn::edit_testing {
namespace {

// Fixture for the find and replace tests. Each helper copies the current workbook, changes the
// copy and installs it as the document's book, so the book the document held before is left
// untouched.
class Find : public EditTest {
 protected:
  // Appends a fresh sheet after the existing ones, so it takes the next sheet index (1 when the
  // book had one sheet).
  void add_sheet(const char* name) {
    auto wb = std::make_shared<Workbook>(book());
    wb->sheets.push_back(std::make_shared<Sheet>(Sheet::make(name)));
    doc().book = wb;
  }
  // Interns a copy of style 0 with protection.hidden set, gives it to the cell at a1 on sheet 0,
  // and turns protection on for that sheet. a1 must parse, and the cell must already exist, since
  // both results are used without a check.
  void protect_with_hidden_formula(const char* a1) {
    auto wb = std::make_shared<Workbook>(book());
    Style st = wb->styles.style(0);
    st.protection.hidden = true;
    const uint32_t hidden = wb->styles.intern(std::move(st));
    Sheet& s = *wb->sheet_mut(0);
    auto at = CellRef::parse(a1);
    s.cells.get_mut(at->row, at->col)->style = hidden;
    // Assigning a SheetProtection value is what turns protection on for sheet 0; the replace test
    // later relies on the same assignment.
    s.protection = SheetProtection{};
    doc().book = wb;
  }
  // Makes sheet 0 display formulas, so a formula cell's shown value becomes its formula text.
  void show_formulas() {
    auto wb = std::make_shared<Workbook>(book());
    wb->sheet_mut(0)->show_formulas = true;
    doc().book = wb;
  }
};

// Find starts after the active cell and wraps at the end. From A1 a row-wise scan meets B2 before
// A3, and a third call wraps back to B2. Matching is a case-insensitive substring test by default,
// so "xabc" matches too. count is the number of matches on the sheet, not the position.
TEST_F(Find, MovesToTheNextMatchInEitherOrder) {
  ok("cell.set", {{"cell", "B2"}, {"input", "abc"}});
  ok("cell.set", {{"cell", "A3"}, {"input", "xabc"}});
  ok("selection.set", {{"range", "A1"}});
  EXPECT_EQ(ok("edit.find", {{"what", "abc"}}), R"({"cell":"B2","count":2,"sheet":0,"value":"abc"})");
  EXPECT_EQ(ok("edit.find", {{"what", "abc"}}), R"({"cell":"A3","count":2,"sheet":0,"value":"xabc"})");
  EXPECT_EQ(ok("edit.find", {{"what", "abc"}}), R"({"cell":"B2","count":2,"sheet":0,"value":"abc"})");
  ok("selection.set", {{"range", "A1"}});
  // The selection is reset to A1 so the column-wise scan starts at the top. Column A is scanned
  // before column B, so A3 comes first, and "ABC" still matches the lower-case text.
  EXPECT_EQ(ok("edit.find", {{"what", "ABC"}, {"byColumns", true}}), R"({"cell":"A3","count":2,"sheet":0,"value":"xabc"})");
  // With matchCase neither cell matches. The options are still recorded in last_find, matchCase
  // included.
  EXPECT_EQ(fails("edit.find", {{"what", "ABC"}, {"matchCase", true}}), "We couldn't find what you were looking for: ABC");
  ASSERT_TRUE(e.last_find);
  EXPECT_EQ((*e.last_find)["matchCase"], true);
  ok("selection.set", {{"range", "A3"}});
  // The only match is the active cell itself, so the search wraps all the way round and lands on
  // A3 again.
  EXPECT_EQ(ok("edit.find", {{"what", "xabc"}}), R"({"cell":"A3","count":1,"sheet":0,"value":"xabc"})");
  // An empty `what` is reported exactly like an absent one.
  EXPECT_EQ(fails("edit.find", {{"what", ""}}), "invalid parameters for `edit.find`: missing `what`");
  EXPECT_EQ(fails("edit.find"), "invalid parameters for `edit.find`: missing `what`");
  EXPECT_EQ(doc().undo.size(), 2u);  // the two entries; finding makes no step
}

// lookIn defaults to formulas. A formula cell is searched by its formula text, including the
// leading "=", and a constant by the text it was typed as. So "6" (the SUM result), "1234" and
// "0.5" (the stored numbers behind 1,234 and 50%) are not found. lookIn "values" searches the
// shown result instead, and "Values" is not taken as values.
TEST_F(Find, SearchesFormulasOrShownValues) {
  ok("range.setValues", {{"range", "A1"}, {"values", {{1}, {2}, {3}}}});
  ok("cell.set", {{"cell", "B1"}, {"input", "=SUM(A1:A3)"}});
  ok("cell.set", {{"cell", "C1"}, {"input", "1,234"}});
  ok("cell.set", {{"cell", "C2"}, {"input", "50%"}});
  struct Case {
    nlohmann::json params;
    const char* expected;  // the found cell, or "" for none
  } cases[] = {
      {{{"what", "SUM"}}, "B1"},
      {{{"what", "6"}}, ""},
      {{{"what", "SUM"}, {"lookIn", "values"}}, ""},
      {{{"what", "6"}, {"lookIn", "values"}}, "B1"},
      {{{"what", "6"}, {"lookIn", "Values"}}, ""},
      {{{"what", "=SUM(A1:A3)"}, {"wholeCell", true}}, "B1"},
      {{{"what", "SUM(A1:A3)"}, {"wholeCell", true}}, ""},
      {{{"what", "1,234"}}, "C1"},
      {{{"what", "1234"}}, ""},
      {{{"what", "50%"}}, "C2"},
      {{{"what", "0.5"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    // Each case restarts from A1, so the movement of the previous find does not change which cell
    // is found.
    ok("selection.set", {{"range", "A1"}});
    auto r = run("edit.find", c.params);
    // A search that finds nothing fails, and run then returns an empty result, so an empty string
    // here means "not found".
    EXPECT_EQ(r ? (*r)["cell"].get<std::string>() : std::string(), c.expected);
  }
  show_formulas();
  ok("selection.set", {{"range", "A1"}});
  // With formulas shown, B1's displayed value is its formula, so a values search finds "SUM" and
  // reports the formula text as the value.
  EXPECT_EQ(ok("edit.find", {{"what", "SUM"}, {"lookIn", "values"}}), R"j({"cell":"B1","count":1,"sheet":0,"value":"=SUM(A1:A3)"})j");
  // Once B1's formula is hidden under protection, "SUM" cannot be found in it. A search for "6"
  // then reports the cell by its result.
  protect_with_hidden_formula("B1");
  EXPECT_FALSE(run("edit.find", {{"what", "SUM"}}));
  EXPECT_EQ(ok("edit.find", {{"what", "6"}}), R"({"cell":"B1","count":1,"sheet":0,"value":"6"})");
}

// "?" stands for one character, and wholeCell makes the pattern cover the whole text, so "2?4"
// takes 234 but not 2345. With all set, every match is listed and the sheet is given by name
// instead of by index.
TEST_F(Find, WildcardsStyleOnlyCellsAndWholeWorkbook) {
  ok("cell.set", {{"cell", "A1"}, {"input", "234"}});
  ok("cell.set", {{"cell", "A2"}, {"input", "2345"}});
  EXPECT_EQ(ok("edit.find", {{"what", "2?4"}, {"wholeCell", true}, {"all", true}}),
            R"({"count":1,"results":[{"cell":"A1","sheet":"Sheet1","value":"234"}]})");
  // A cell that holds only a style and no value is counted by "*" (count 3, with A1 and A2), but
  // it cannot match literal text.
  put("D4", Cell(Value(), style_with_format("0.00")));
  EXPECT_FALSE(run("edit.find", {{"what", "x"}}));
  auto star = run("edit.find", {{"what", "*"}, {"all", true}});
  ASSERT_TRUE(star);
  EXPECT_EQ((*star)["count"], 3);

  // The second sheet gets text at A5 (row 4, column 0) for the workbook-wide search.
  add_sheet("Other");
  auto wb = std::make_shared<Workbook>(book());
  wb->sheet_mut(1)->set_cell(4, 0, Cell(Value::text("2 on two")));
  doc().book = wb;
  ok("selection.set", {{"range", "C3"}});
  // A workbook-wide search with all lists the sheets in order and leaves the selection where it
  // was.
  EXPECT_EQ(ok("edit.find", {{"what", "2"}, {"within", "workbook"}, {"all", true}}),
            R"({"count":3,"results":[{"cell":"A1","sheet":"Sheet1","value":"234"},)"
            R"({"cell":"A2","sheet":"Sheet1","value":"2345"},{"cell":"A5","sheet":"Other","value":"2 on two"}]})");
  EXPECT_EQ(doc().selection.active.fmt_a1(), "C3");
  // From Other!A9 a single-match search wraps past the end of Other to Sheet1's A1 and switches
  // the active sheet back to 0. The count of 2 covers A1 and A2, which both contain "234".
  ok("selection.set", {{"sheet", "Other"}, {"range", "A9"}});
  EXPECT_EQ(ok("edit.find", {{"what", "234"}, {"within", "workbook"}}), R"({"cell":"A1","count":2,"sheet":0,"value":"234"})");
  EXPECT_EQ(book().active_sheet, 0u);
}

// Replace edits the text a cell was entered as and enters it again, so references inside a formula
// are rewritten too. replaced counts cells, not occurrences: A2 holds A1 twice and B2 once, which
// gives 2, not 3.
TEST_F(Find, ReplaceRewritesAsTypedInput) {
  ok("cell.set", {{"cell", "A2"}, {"input", "=SUM(A1:A1)"}});
  ok("cell.set", {{"cell", "B2"}, {"input", "Total A1"}});
  EXPECT_EQ(ok("edit.replace", {{"what", "A1"}, {"with", "B1"}}), R"({"replaced":2})");
  EXPECT_EQ(formula("A2"), "SUM(B1:B1)");
  EXPECT_EQ(value("B2"), "Total B1");

  struct Case {
    const char* input;
    nlohmann::json params;
    const char* value;  // shown value afterwards ("" when the cell is gone)
    bool number;
  } cases[] = {
      {"Apple pie", {{"what", "apple"}, {"with", "pear"}}, "pear pie", false},
      {"APPLE", {{"what", "apple"}, {"with", "pear"}}, "pear", false},
      {"apple tart", {{"what", "apple"}, {"with", "X"}, {"wholeCell", true}}, "apple tart", false},
      {"Apple", {{"what", "apple"}, {"with", "X"}, {"wholeCell", true}}, "X", false},
      {"Apple", {{"what", "apple"}, {"with", "X"}, {"matchCase", true}}, "Apple", false},
      {"Q1", {{"what", "Q"}}, "1", true},
      {"1000", {{"what", "0"}, {"with", "5"}}, "1555", true},
      {"abc", {{"what", "a*c"}, {"with", "X"}}, "abc", false},
      {"abc", {{"what", "a*c"}, {"with", "X"}, {"wholeCell", true}}, "X", false},
      {"'00123", {{"what", "0*3"}, {"with", "X"}}, "00123", false},
      {"zz", {{"what", "zz"}, {"with", ""}}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // Each case enters D1 again as typed input, so the apostrophe in "'00123" makes the cell text.
    ok("cell.set", {{"cell", "D1"}, {"input", c.input}});
    // A case without `with` deletes the match. "Q1" thus becomes "1" and is entered again as the
    // number 1, and every zero of 1000 replaced by 5 gives the number 1555.
    ok("edit.replace", c.params);
    EXPECT_EQ(value("D1"), c.value);
    // A cell emptied by replacement is removed, so cell("D1") is null and the number check reads
    // false.
    EXPECT_EQ(cell("D1") && cell("D1")->value.is_number(), c.number);
  }
  // A replace that matches nothing still succeeds and reports zero.
  EXPECT_EQ(ok("edit.replace", {{"what", "nothing here"}}), R"({"replaced":0})");
  EXPECT_EQ(fails("edit.replace", {{"with", "x"}}), "invalid parameters for `edit.replace`: missing `what`");
}

TEST_F(Find, ReplaceKeepsStylesOnlyActiveCellAndProtection) {
  const uint32_t pct = style_with_format("0%");
  // put stores the text directly, without typed input, so the cell starts as text that begins with
  // "=".
  put("A1", Cell(Value::text("=1+2x"), pct));
  ok("edit.replace", {{"what", "x"}});
  // "=1+2" parses now; the formula keeps the cell's style.
  EXPECT_EQ(formula("A1"), "1+2");
  put("A2", Cell(Value::text("=1+2"), pct));
  // "=1+" does not parse as a formula, so the result stays text and keeps the 0% format.
  ok("edit.replace", {{"what", "2"}, {"within", "sheet"}});
  EXPECT_EQ(value("A2"), "=1+");
  EXPECT_EQ(num_fmt("A2"), "0%");
  put("B1", Cell(Value::text("aa"), pct));
  // Emptying the text keeps the cell, because its style is not style 0.
  ok("edit.replace", {{"what", "aa"}, {"with", ""}});
  ASSERT_TRUE(cell("B1"));
  EXPECT_EQ(num_fmt("B1"), "0%");

  ok("range.setValues", {{"range", "C1"}, {"values", {{"k"}, {"k"}}}});
  ok("selection.set", {{"range", "C2"}});
  // With all false only the active cell C2 is rewritten; C1 keeps "k".
  EXPECT_EQ(ok("edit.replace", {{"what", "k"}, {"with", "m"}, {"all", false}}), R"({"replaced":1})");
  EXPECT_EQ(value("C1") + value("C2"), "km");

  // On a protected sheet the replace fails and C1 is not changed.
  auto wb = std::make_shared<Workbook>(book());
  wb->sheet_mut(0)->protection = SheetProtection{};
  doc().book = wb;
  EXPECT_FALSE(run("edit.replace", {{"what", "k"}, {"with", "z"}}));
  EXPECT_EQ(value("C1"), "k");
}

// replace_ignore_case swaps each case-insensitive match and keeps the text between matches as it
// was. Matches do not overlap, so "aaa" with "aa" gives "ba", and an empty pattern replaces
// nothing.
TEST(ReplaceIgnoreCase, KeepsTheCaseBetweenMatches) {
  struct Case {
    const char* text;
    const char* what;
    const char* with;
    const char* expected;
  } cases[] = {
      {"Apple pie, APPLE", "apple", "pear", "pear pie, pear"},
      {"aaa", "aa", "b", "ba"},
      {"ABC", "", "x", "ABC"},
      // Lowering the dotted capital I changes the byte length: the search is then exact.
      {"\u0130stanbul istanbul", "istanbul", "X", "\u0130stanbul X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(replace::replace_ignore_case(c.text, c.what, c.with), c.expected);
  }
}

}  // namespace
}  // namespace tabryn::edit_testing
