// The readers of foreign clipboard contents (tab text, HTML tables) and the recorded numbers with
// their inferred number formats.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tabryn/engine/ops/clipboard_numbers.h"
#include "tabryn/engine/ops/clipboard_reader.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn::clipboard {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Fields split on tabs and rows on line feeds. A quote opens quoting only at the start of a field,
// and a doubled quote inside is one quote. A lone CR is dropped, a trailing line feed adds no row,
// and empty text gives no rows at all.
TEST(ClipboardTabText, Cases) {
  struct Case {
    const char* name;
    std::string text;
    Rows rows;
  } cases[] = {
      {"quoted field with a tab", "a\t\"b\tc\"\n", {{"a", "b\tc"}}},
      {"doubled quote inside quotes", "\"x\"\"y\"\n", {{"x\"y"}}},
      {"quote not at the start stays", "x\"y\n", {{"x\"y"}}},
      {"crlf like lf", "1\t2\r\n3\t4\r\n", {{"1", "2"}, {"3", "4"}}},
      {"lone cr splits nothing", "a\rb\n", {{"ab"}}},
      {"no final line feed", "a\nb", {{"a"}, {"b"}}},
      {"trailing tab gives an empty field", "a\t", {{"a", ""}}},
      {"single line feed", "\n", {{""}}},
      {"empty text", "", {}},
      {"quote at the very end ends reading", "\"abc\"", {{"abc"}}},
      {"closing quote then text continues the field", "\"ab\"cd\te\n", {{"abcd", "e"}}},
      {"line feed inside quotes is kept", "\"a\nb\"\tc\n", {{"a\nb", "c"}}},
      {"rows of unequal length", "1\t2\t3\n4\n", {{"1", "2", "3"}, {"4"}}},
      {"unclosed quote runs to the end", "\"a\tb\nc", {{"a\tb\nc"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_tab_text(c.text), c.rows);
  }
}

// The grid as texts with "=number" appended where a number was recorded.
Rows shown(const HtmlGrid& g) {
  Rows out;
  for (const auto& row : g) {
    out.emplace_back();
    for (const HtmlCell& c : row) {
      std::string t = c.text;
      if (c.number) {
        std::ostringstream n;
        // The stream's default format prints 1e3 as 1000 and 5 as 5, which is the form the
        // expected "=number" suffixes are written in.
        n << *c.number;
        t += "=" + n.str();
      }
      out.back().push_back(t);
    }
  }
  return out;
}

// Reading takes the first table that has rows, stops at a nested table or at an unclosed tag or
// comment, and keeps only text inside cells. Named entities are read only in lower case. Numeric
// ones take decimal or hex, a sign included, but a surrogate, a code past U+10FFFF or a missing
// semicolon is left as written. White space collapses, while &nbsp; stays as its UTF-8 bytes.
TEST(ClipboardHtml, Cases) {
  struct Case {
    const char* name;
    std::string html;
    Rows rows;
  } cases[] = {
      {"simple table", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", {{"a", "b"}, {"c"}}},
      {"only the first of two tables", "<table><tr><td>1</td></tr></table><table><tr><td>2</td></tr></table>",
       {{"1"}}},
      {"a table without rows does not stop reading", "<table></table><table><tr><td>x</td></tr></table>", {{"x"}}},
      {"nested table ends the reading", "<table><tr><td>a<table><tr><td>b</td></tr></table></td></tr></table>",
       {{"a"}}},
      {"entities", "<table><tr><td>&lt;b&gt; &amp;&quot;&apos;</td><td>&LT;</td><td>&#65;&#x41;&#X41;&#+65;&#x+41;</td>"
                   "<td>&#xD800;</td><td>&#x110000;</td><td>&amp</td><td>&;</td></tr></table>",
       {{"<b> &\"'", "&LT;", "AAAAA", "&#xD800;", "&#x110000;", "&amp", "&;"}}},
      {"non-breaking spaces survive collapsing", "<table><tr><td> a&nbsp;&nbsp;b  \n c </td><td>   </td></tr></table>",
       {{"a\xC2\xA0\xC2\xA0" "b c", ""}}},
      {"colspan fills empty cells", "<table><tr><td colspan=3>a</td><td>b</td></tr></table>", {{"a", "", "", "b"}}},
      {"bad colspans count as one",
       "<table><tr><td colspan=-2>a</td><td colspan=abc>b</td><td colspan=\" +2 \">c</td><td colspan=0>d</td></tr>"
       "</table>",
       {{"a", "b", "c", "", "d"}}},
      {"x:num without value falls back to sdval", "<table><tr><td x:num sdval=\"5\">five</td></tr></table>",
       {{"five=5"}}},
      {"x:num exponent", "<table><tr><td x:num=\"1e3\">1,000</td></tr></table>", {{"1,000=1000"}}},
      {"x:num inf records nothing", "<table><tr><td x:num=inf>x</td></tr></table>", {{"x"}}},
      {"a bad x:num hides sdval", "<table><tr><td x:num=abc sdval=5>x</td></tr></table>", {{"x"}}},
      {"text outside cells is dropped", "before<table>in table<tr>in row<td>cell</td>after cell</tr></table>after",
       {{"cell"}}},
      {"comments, style and script skipped",
       "<style>td{x:'<td>'}</style><table><!-- <td>no</td> --><tr><td>a<script>'</td>'</SCRIPT>b</td></tr></table>",
       {{"ab"}}},
      {"br is a space, attributes quoted with >", "<table><tr><td title=\"a>b\">x<br>y<br/>z</td></tr></table>",
       {{"x y z"}}},
      {"upper-case tags and th", "<TABLE><TR><TH>h</TH><TD>d</TD></TR></TABLE>", {{"h", "d"}}},
      {"td outside a table is ignored", "<td>x</td><table><td>y</td></table>", {{"y"}}},
      {"unclosed tag ends reading", "<table><tr><td>a</td><td b=\"x>", {{"a"}}},
      {"unclosed comment ends reading", "<table><tr><td>a<!-- b", {{"a"}}},
      {"cell without closing tag is finished at the end", "<table><tr><td>a", {{"a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A colspan of n adds n-1 empty cells after the text. 0, negatives and non-numbers count as
    // one, while " +2 " reads as 2. x:num falls back to sdval only when x:num has no value; inf or
    // a bad x:num records nothing.
    EXPECT_EQ(shown(parse_html_table(c.html)), c.rows);
  }
}

TEST(ClipboardHtml, AttributeLookup) {
  struct Case {
    const char* attrs;
    const char* name;
    std::optional<std::string> value;
  } cases[] = {
      {" a=1 b=\"2 3\" c='4'", "b", "2 3"},
      {" a=1 b=\"2 3\" c='4'", "C", "4"},
      {" x:num sdval=5", "x:num", std::nullopt},
      {" x:num= 7 ", "x:num", "7"},
      {"/a=1/", "a", "1/"},
      {" a=1 a=2", "a", "1"},
      {" b=\"unclosed", "b", "unclosed"},
      {"", "a", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attrs) + " / " + c.name);
    // Names match in any case (C finds c), and a name without "=" gives no value. Spaces around
    // "=" are skipped, the first of two equal names wins, an unclosed quote runs to the end, and
    // "/" does not end an unquoted value.
    auto v = html_attribute(c.attrs, c.name);
    // The found value is turned into a string so it can be compared with the expected optional.
    EXPECT_EQ(v ? std::optional<std::string>(std::string(*v)) : std::nullopt, c.value);
  }
}

TEST(ClipboardHtml, WideColspansStayBounded) {
  std::string html = "<table>";
  // Unbounded, each row would ask for 99999 + 5 cells, about 40 million over 400 rows; the bound
  // keeps the grid near kMaxHtmlCells.
  for (int i = 0; i < 400; ++i) html += "<tr><td colspan=99999>x</td><td colspan=5>y</td>";
  const HtmlGrid g = parse_html_table(html);
  ASSERT_EQ(g.size(), 400u);
  size_t cells = 0;
  for (const auto& row : g) cells += row.size();
  EXPECT_LE(cells, kMaxHtmlCells + 800);  // the bound, and the 800 cells written out
  // Filling stops at the row limit; the second cell is still read, and its own filling has no room.
  EXPECT_EQ(g[0].size(), kMaxColspan + 1);
  EXPECT_EQ(g[0].back().text, "y");
}

// Grouping with a trailing unit gives #,##0 with the unit quoted, and a leading $ becomes a quoted
// literal with the decimals kept. Parentheses, a space inside the number, a text that does not
// read as the given number, and a value too small to show all give no format.
TEST(ClipboardNumbers, InferredFormats) {
  struct Case {
    const char* text;
    double x;
    std::optional<std::string> code;
  } cases[] = {
      {"1,234 kg", 1234, "#,##0\" kg\""},
      {"$1,234.50", 1234.5, "\"$\"#,##0.00"},
      {"-5 units", -5, "0\" units\""},
      {"(1,234)", -1234, std::nullopt},
      {"12", 12, "0"},
      {"1\xC2\xA0" "234  kg", 1234, std::nullopt},  // a space inside the number is not a number
      {"abc", 1, std::nullopt},
      {"1.5", 2, std::nullopt},
      {"1-2", 1, std::nullopt},
      {"0.000000000000000000000000000000001", 1e-33, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(infer_number_format(c.text, c.x), c.code);
  }
  // Runs of white space, non-breaking spaces included, fold to one space, and the ends are
  // trimmed.
  EXPECT_EQ(normalize_spaces(" a\xC2\xA0\xC2\xA0 b\t\nc "), "a b c");
  EXPECT_EQ(quote_literal(""), "");
  // The quote inside is dropped and the rest is wrapped in quotes; empty text stays empty.
  EXPECT_EQ(quote_literal("a\"b"), "\"ab\"");
}

TEST(ClipboardNumbers, DecimalsAreCappedAtThirty) {
  const std::string text = "0." + std::string(35, '0') + " u";
  auto code = infer_number_format(text, 0);
  // The rendering under 30 places differs from the 35 of the text, so no code comes back; the cap
  // keeps the code itself bounded.
  EXPECT_EQ(code, std::nullopt);
  const std::string thirty = "0." + std::string(30, '0');
  // Thirty zeros are within the cap, and 0 rendered to 30 places matches the text, so a code comes
  // back.
  EXPECT_EQ(infer_number_format(thirty, 0), "0." + std::string(30, '0'));
}

TEST(ClipboardNumbers, RecordedNumberApplies) {
  Workbook book = Workbook::make();
  // Both styles start from style 0 and differ only in number format, so each case's resulting
  // format can be read from its style.
  Style text_style = book.styles.style(0);
  text_style.num_fmt = std::make_shared<const std::string>("@");
  const uint32_t at_text = book.styles.intern(text_style);
  Style two = book.styles.style(0);
  two.num_fmt = std::make_shared<const std::string>("0.00");
  const uint32_t fixed = book.styles.intern(two);

  struct Case {
    const char* name;
    Cell cell;
    const char* field;
    HtmlCell html;
    std::optional<double> number;  // the value after, when a number
    const char* format;            // the number format after
  } cases[] = {
      {"kg", Cell(Value::text("1,234 kg")), "1,234 kg", {1234.0, "1,234\xC2\xA0kg"}, 1234.0, "#,##0\" kg\""},
      {"already a number", Cell(Value::number(1.5)), "1.5", {2.0, "1.5"}, 1.5, "General"},
      {"different text", Cell(Value::text("x")), "x", {1.0, "y"}, std::nullopt, "General"},
      {"text format", Cell(Value::text("1 kg"), at_text), "1 kg", {1.0, "1 kg"}, std::nullopt, "@"},
      {"fixed format kept", Cell(Value::text("1 kg"), fixed), "1 kg", {1.0, "1 kg"}, 1.0, "0.00"},
      {"no number recorded", Cell(Value::text("1 kg")), "1 kg", {std::nullopt, "1 kg"}, std::nullopt, "General"},
      {"parenthesised negative keeps General", Cell(Value::text("(1,234)")), "(1,234)", {-1234.0, "(1,234)"}, -1234.0,
       "General"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A number applies only when the field matches the HTML cell text, with the non-breaking space
    // counted as a space, and when the cell holds text under a format that is not text. General
    // takes the inferred code and any other format stays. The parenthesised case takes the number
    // but keeps General, since no code is inferred.
    apply_recorded_number(c.cell, c.field, &c.html, book);
    EXPECT_EQ(c.cell.value.is_number(), c.number.has_value());
    if (c.number) {
      EXPECT_EQ(c.cell.value.as_number(), *c.number);
    }
    EXPECT_EQ(book.styles.style(c.cell.style).num_fmt_text(), c.format);
  }
  // A formula cell keeps its text value even though the field and the recorded number agree.
  Cell formula(Value::text("1"), FormulaRef(Formula::parse("=1")), 0);
  HtmlCell one{1.0, "1"};
  apply_recorded_number(formula, "1", &one, book);
  EXPECT_TRUE(formula.value.is_text());
}

// Inputs the fuzzer once found troublesome stay here as permanent cases.
TEST(ClipboardReaders, FuzzRegressions) {
  const std::string dir = std::string(TABRYN_TEST_DATA) + "/data/clipboard_fuzz";
  std::ifstream list(dir + "/LIST");
  std::string name;
  // Each non-empty line of the list names a file whose raw bytes go through both readers; the test
  // passes as long as both calls return.
  while (std::getline(list, name)) {
    if (name.empty()) continue;
    SCOPED_TRACE(name);
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    parse_tab_text(data);
    parse_html_table(data);
  }
}

}  // namespace
}  // namespace tabryn::clipboard
