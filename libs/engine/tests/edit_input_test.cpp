// Typed input for cell entry: text format, formulas by "=" and by sign, closing parentheses,
// argument counts, date formats of date functions, implied formats, wrapping, LAMBDA names, and the
// text of JSON parameter values.
#include <gtest/gtest.h>

#include "cmd/edit_input.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::cmd::edit {
namespace {

// Helper that owns a fresh workbook. enter runs interpret_input for sheet 0 at a given cell, and
// style_with interns a copy of style 0 with a number format and a wrap flag.
struct Book {
  Workbook wb = Workbook::make();

  uint32_t style_with(const std::string& code, bool wrap = false) {
    Style s = wb.styles.style(0);
    s.num_fmt = std::make_shared<const std::string>(code);
    s.align.wrap = wrap;
    return wb.styles.intern(std::move(s));
  }
  void put_style(uint32_t row, uint32_t col, uint32_t style) { wb.sheet_mut(0)->set_cell(row, col, Cell(Value(), style)); }
  // The result is an error, no cell (the cell is to be removed), or the cell to store.
  std::expected<std::optional<Cell>, CmdError> enter(std::string_view text, uint32_t row = 0, uint32_t col = 0) {
    return interpret_input(wb, 0, row, col, text);
  }
  std::string fmt_of(const Cell& c) { return wb.styles.style(c.style).num_fmt_text(); }
};

// A formula starts with "=", or with a sign followed by a valid expression. The "=" is dropped
// from the stored text but a leading sign is kept, missing closing parentheses are added, and
// names are upper-cased (-x1 gives -X1). A sign before a number, a lone sign, or a sign followed
// by a space gives a constant instead. "+1e3" shows as 1000, and an apostrophe keeps "=1" as text.
TEST(TypedInput, ConstantsFormulasAndErrors) {
  struct Case {
    const char* text;
    const char* formula;  // expected formula text, or null for a constant
    const char* shown;    // the constant's display text (unused for formulas)
  } cases[] = {
      {"=SUM(1,2", "SUM(1,2)", ""},
      {"=SUM(AVERAGE(B1:B9", "SUM(AVERAGE(B1:B9))", ""},
      {"=1+1", "1+1", ""},
      {"-A1", "-A1", ""},
      {"+SUM(A1:A3)", "+SUM(A1:A3)", ""},
      {"-(B2)", "-(B2)", ""},
      {"-x1", "-X1", ""},
      {"-5", nullptr, "-5"},
      {"+1e3", nullptr, "1000"},
      {"+", nullptr, "+"},
      {"-1x", nullptr, "-1x"},
      {"- A1", nullptr, "- A1"},
      {"true", nullptr, "TRUE"},
      {"#N/A", nullptr, "#N/A"},
      {"'=1", nullptr, "=1"},
      {"hello", nullptr, "hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Book b;
    auto r = b.enter(c.text);
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_TRUE(r->has_value());
    const Cell& cell = **r;
    if (c.formula) {
      ASSERT_TRUE(cell.formula);
      EXPECT_EQ(cell.formula->text, c.formula);
      EXPECT_TRUE(cell.formula->has_tree());
      EXPECT_FALSE(cell.formula->array);
      // A freshly entered formula carries an empty value.
      EXPECT_TRUE(cell.value.is_empty());
    } else {
      EXPECT_FALSE(cell.formula);
      EXPECT_EQ(cell.value.display_text(), c.shown);
    }
  }
}

// Formula problems come back as Message errors. Parse errors share a fixed prefix followed by
// details. Registered functions have their argument counts checked, and ROUND is recognised in
// lower case and behind the _xlfn. prefix.
TEST(TypedInput, FormulaErrors) {
  struct Case {
    const char* text;
    const char* message;  // whole message, or its start when `prefix`
    bool prefix;
  } cases[] = {
      {"=((((((((((1", "There's a problem with this formula: ", true},
      {"=", "There's a problem with this formula: ", true},
      {"=ROUND(1)", "ROUND has too few arguments. Use ROUND(number, num_digits)", false},
      {"=ROUND(1,2,3)", "ROUND has too many arguments. Use ROUND(number, num_digits)", false},
      {"=1+_xlfn.round(1)", "ROUND has too few arguments. Use ROUND(number, num_digits)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Book b;
    auto r = b.enter(c.text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), CmdError::Message);
    if (c.prefix) {
      EXPECT_TRUE(r.error().text().starts_with(c.message)) << r.error().text();
      // The message must carry details beyond the shared prefix.
      EXPECT_GT(r.error().text().size(), std::string_view(c.message).size());
    } else {
      EXPECT_EQ(r.error().text(), c.message);
    }
  }
  // Names that are not registered functions are not checked.
  Book b;
  EXPECT_TRUE(b.enter("=NOSUCHFN(1,2,3,4)"));
}

TEST(TypedInput, EmptyTextAndTextFormat) {
  Book b;
  auto r = b.enter("");
  ASSERT_TRUE(r);
  // Empty text on a cell with style 0 asks for the cell to be removed.
  EXPECT_FALSE(r->has_value());  // style 0: the cell goes

  LineInfo col_style;
  col_style.style = b.style_with("0.00");
  b.wb.sheet_mut(0)->cols[2] = col_style;
  // Row 5, column 2 (C6) lies in a styled column, so the empty entry keeps an empty cell carrying
  // the column's style.
  r = b.enter("", 5, 2);
  ASSERT_TRUE(r && r->has_value());
  EXPECT_TRUE((*r)->value.is_empty());
  EXPECT_EQ((*r)->style, *col_style.style);

  const uint32_t text = b.style_with("@");
  b.put_style(0, 0, text);
  // Under the text format "@" every entry is stored as literal text, even one starting with "=" or
  // an apostrophe.
  for (const char* t : {"=1+1", "'x", "12%", "TRUE"}) {
    SCOPED_TRACE(t);
    r = b.enter(t);
    ASSERT_TRUE(r && r->has_value());
    EXPECT_FALSE((*r)->formula);
    ASSERT_TRUE((*r)->value.is_text());
    EXPECT_EQ((*r)->value.as_text(), t);
    EXPECT_EQ((*r)->style, text);
  }
}

// A cell in General takes a date or time format when the formula begins with a date function, as
// "today()+7" does but "1+TODAY()" does not. DATEVALUE gives no date format, and a percentage
// gives 0%. In each case here an existing non-General format stays.
TEST(TypedInput, FormatsFromInputAndDateFunctions) {
  struct Case {
    const char* text;
    const char* cell_format;  // the cell's format before entry
    const char* expected;     // its format after
  } cases[] = {
      {"=TODAY()", "General", "m/d/yyyy"},
      {"=today()+7", "General", "m/d/yyyy"},
      {"=DATE(2020,1,2)", "General", "m/d/yyyy"},
      {"=EOMONTH(1,1)", "General", "m/d/yyyy"},
      {"=NOW()", "General", "m/d/yyyy h:mm"},
      {"=TIME(1,2,3)", "General", "h:mm AM/PM"},
      {"=1+TODAY()", "General", "General"},
      {"=DATEVALUE(\"1/2/2020\")", "General", "General"},
      {"=TODAY()", "0.00", "0.00"},
      {"12%", "General", "0%"},
      {"12%", "0.000", "0.000"},
      {"$1,234.50", "0.000", "0.000"},
      {"42", "General", "General"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + c.cell_format);
    Book b;
    // The General cases leave the cell absent, so it has style 0.
    if (std::string_view(c.cell_format) != "General") b.put_style(0, 0, b.style_with(c.cell_format));
    auto r = b.enter(c.text);
    ASSERT_TRUE(r && r->has_value());
    EXPECT_EQ(b.fmt_of(**r), c.expected);
  }
  Book b;
  auto r = b.enter("12%");
  // The typed 12% is stored as the number 0.12.
  EXPECT_DOUBLE_EQ((*r)->value.as_number(), 0.12);
}

// A line feed turns wrap on by interning one new style. A carriage return alone leaves style 0,
// and a cell whose style already wraps keeps that style.
TEST(TypedInput, LineFeedWrapsOnceAndCombinesWithAFormat) {
  Book b;
  const size_t before = b.wb.styles.styles.size();
  auto r = b.enter("a\nb");
  ASSERT_TRUE(r && r->has_value());
  EXPECT_TRUE(b.wb.styles.style((*r)->style).align.wrap);
  EXPECT_EQ(b.wb.styles.styles.size(), before + 1);

  auto cr = b.enter("a\rb");  // a carriage return alone does not wrap
  EXPECT_EQ((*cr)->style, 0u);

  const uint32_t wrapping = b.style_with("General", true);
  b.put_style(1, 0, wrapping);
  r = b.enter("a\nb", 1, 0);
  EXPECT_EQ((*r)->style, wrapping);

  // A percentage with a line feed: one derived style carrying both changes.
  Book c;
  const size_t n = c.wb.styles.styles.size();
  // "5%\n" needs both 0% and wrap, and both land in one new style, so the count rises by one, not
  // two.
  auto both = c.enter("5%\n");
  ASSERT_TRUE(both && both->has_value());
  const Style& s = c.wb.styles.style((*both)->style);
  EXPECT_TRUE(s.align.wrap);
  EXPECT_EQ(c.wb.styles.styles.size(), n + 1);
}

// A call of a defined name that holds a LAMBDA is rewritten in the name's own spelling, MyDouble,
// whatever case was typed; the name's formula is written in lower case with a space after "=".
TEST(TypedInput, LambdaNamesTakeTheirOwnSpelling) {
  Book b;
  b.wb.names.push_back(DefinedName{"MyDouble", std::nullopt, "= lambda(x, x*2)", "", false});
  auto r = b.enter("=mydouble(3)+MYDOUBLE(1)");
  ASSERT_TRUE(r && r->has_value());
  EXPECT_EQ((*r)->formula->text, "MyDouble(3)+MyDouble(1)");
}

// value_to_text turns null into empty text and booleans into upper case. Numbers keep their JSON
// spelling (100.0 stays 100.0), strings lose their quotes, and arrays and objects are written
// compactly.
TEST(TypedInput, ValueToText) {
  struct Case {
    const char* json;
    const char* text;
  } cases[] = {
      {"null", ""},       {"true", "TRUE"},   {"false", "FALSE"},         {"42", "42"},
      {"-7", "-7"},       {"0.5", "0.5"},     {"100.0", "100.0"},         {"3.0", "3.0"},
      {"\"abc\"", "abc"}, {"[1,\"a\"]", "[1,\"a\"]"}, {"{\"b\": 1}", "{\"b\":1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto v = json::parse_json(c.json);
    ASSERT_TRUE(v);
    EXPECT_EQ(value_to_text(*v), c.text);
  }
}

}  // namespace
}  // namespace tabryn::cmd::edit
