// The delimited-text reader: decoding, separator detection, quoting, line ends, typed values and the
// record and field limits.
#include "tabryn/xlsx/delimited.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tabryn/model/workbook.h"

namespace tabryn::csv {
namespace {

// The sheet as rows of cell texts (numbers in shortest form), "" for no cell.
std::vector<std::vector<std::string>> grid(const Workbook& wb) {
  // Each CellEntry is placed by its row and column, and the outer and inner vectors grow on
  // demand. A row with no cells stays an empty vector, which is how a blank line shows up as {} in
  // the expected grids.
  std::vector<std::vector<std::string>> out;
  const Sheet& s = *wb.sheets.at(0);
  for (const CellEntry e : s.cells.iter()) {
    if (out.size() <= e.row) out.resize(e.row + 1);
    auto& row = out[e.row];
    if (row.size() <= e.col) row.resize(e.col + 1);
    const Value& v = e.cell.value;
    // std::to_string writes six decimals, so the number 1 reads as "1.000000". That is why the
    // encoding test compares with std::to_string(1.0). A value that is neither a number nor text,
    // such as a bool, reads as "?".
    row[e.col] = v.is_number() ? std::to_string(v.as_number()) : std::string(v.is_text() ? v.as_text() : "?");
  }
  return out;
}

// If read_delimited returns an error, the current test fails, but a fresh Workbook::make() is
// still handed back so the caller's later checks run on a real object.
Workbook read(std::string_view bytes, CsvOptions o = {}) {
  auto wb = read_delimited(bytes, o);
  EXPECT_TRUE(wb.has_value());
  return wb ? std::move(*wb) : Workbook::make();
}

TEST(DelimitedDetect, Candidates) {
  // A candidate scores its smallest and its total count over the scored lines. In
  // "a,b;c;d\n1,2;3;4", ',' has a smallest count of 1 and ';' has 2, so ';' wins. A line without a
  // candidate drops its smallest count to 0, so in "a;b\nc,d" both reach 0 and the result falls
  // back to ','.
  struct Case {
    std::string text;
    char32_t expected;
  } cases[] = {
      {"a;b;c\n1;2;3\n", U';'},
      {"a,b;c", U','},           // tie on min and sum keeps the earlier candidate
      {"abc\ndef", U','},        // nothing found falls back to ','
      {"a\tb\n1\t2", U'\t'},
      {"a,b;c;d\n1,2;3;4", U';'},  // larger smallest count wins
      {"\"x;y\",z\n1,2", U','},  // quoted separators do not count
      {"a;b\n\r\n\nc;d", U';'},  // blank lines are skipped
      {"a;b\nc,d", U','},        // ';' missing on a line, ',' too: fallback
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detect_delimiter(c.text, U'"'), c.expected);
  }
}

TEST(DelimitedDetect, OnlyFirstTwentyLinesCount) {
  std::string text;
  // Twenty "a;b" lines come first, then a twenty-first line with no separator. ';' still wins,
  // although counting that line would drop its smallest count to 0, as in the fallback case.
  for (int i = 0; i < 20; ++i) text += "a;b\n";
  text += "no separator here\n";
  EXPECT_EQ(detect_delimiter(text, U'"'), U';');
}

TEST(DelimitedRead, QuotingAndLineEnds) {
  using G = std::vector<std::vector<std::string>>;
  // A blank line is an empty row, but a final line end adds none. CR LF and a lone CR each end a
  // record, and a doubled quote inside quotes is one quote. A quote inside an unquoted field is
  // kept, and text after a closing quote is appended. A quote left open runs to the end of input,
  // taking line ends and separators with it.
  struct Case {
    std::string text;
    G expected;
  } cases[] = {
      {"a\n\nb", {{"a"}, {}, {"b"}}},
      {"a\n", {{"a"}}},
      {"a\r\nb\rc", {{"a"}, {"b"}, {"c"}}},
      {"\"x,y\",z", {{"x,y", "z"}}},
      {"\"he said \"\"hi\"\"\"", {{"he said \"hi\""}}},
      {"a\"b", {{"a\"b"}}},
      {"\"ab\"cd", {{"abcd"}}},
      {"\"a\"b\"c", {{"ab\"c"}}},
      {"\"line1\nline2\",x", {{"line1\nline2", "x"}}},
      {"\"open\nrest,of", {{"open\nrest,of"}}},
      {"a,,c", {{"a", "", "c"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(grid(read(c.text)), c.expected);
  }
}

TEST(DelimitedRead, EmptyQuotedRecordMovesTheRowCounter) {
  // The quoted empty field makes row 0 a record with no cell, so "x" lands on row 1 and is the
  // only cell.
  Workbook wb = read("\"\"\nx");
  const Sheet& s = *wb.sheets[0];
  EXPECT_EQ(s.cells.len(), 1u);
  ASSERT_NE(s.cells.get(1, 0), nullptr);
}

TEST(DelimitedRead, EmptyInputGivesOneEmptySheet) {
  Workbook wb = read("");
  ASSERT_EQ(wb.sheets.size(), 1u);
  EXPECT_EQ(wb.sheets[0]->name, "Sheet1");
  EXPECT_TRUE(wb.sheets[0]->cells.empty());
  // With nothing to count, the stored separator is the ',' fallback.
  EXPECT_EQ(wb.csv_delimiter, uint8_t{','});
}

TEST(DelimitedRead, QuoteEqualToSeparatorFails) {
  CsvOptions o;
  o.quote = ',';
  auto wb = read_delimited("a,b,c", o);
  // The read returns an error instead of a workbook. Its fmt() puts the general
  // invalid-spreadsheet sentence before the reason.
  ASSERT_FALSE(wb);
  EXPECT_EQ(wb.error().fmt(), "the file is not a valid spreadsheet: the delimiter and quote character must differ");
}

TEST(DelimitedRead, EncodingsReadTheSame) {
  // "é;1" as UTF-8, UTF-8 with a mark, UTF-16 LE and BE with marks, and windows-1252.
  const std::string cases[] = {
      "\xC3\xA9;1",
      "\xEF\xBB\xBF\xC3\xA9;1",
      std::string("\xFF\xFE\xE9\x00;\x00" "1\x00", 8),
      std::string("\xFE\xFF\x00\xE9\x00;\x00" "1", 8),
      "\xE9;1",
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    Workbook wb = read(c);
    // Every encoding must yield é as the UTF-8 bytes C3 A9 and 1 as a number. So the lone byte E9
    // in the last case is taken as windows-1252.
    EXPECT_EQ(grid(wb), (std::vector<std::vector<std::string>>{{"\xC3\xA9", std::to_string(1.0)}}));
    EXPECT_EQ(wb.csv_delimiter, uint8_t{';'});
  }
}

TEST(DelimitedRead, TypedValuesShareOneStylePerFormat) {
  // The percentages become 0.5 and 0.25 and share one non-zero style with number format "0%".
  // "=A1" stays text with no formula, and TRUE becomes a bool.
  Workbook wb = read("50%,25%,=A1,TRUE\n");
  const Sheet& s = *wb.sheets[0];
  const Cell* a = s.cells.get(0, 0);
  const Cell* b = s.cells.get(0, 1);
  ASSERT_TRUE(a && b);
  EXPECT_DOUBLE_EQ(a->value.as_number(), 0.5);
  EXPECT_NE(a->style, 0u);
  EXPECT_EQ(a->style, b->style);
  EXPECT_EQ(wb.styles.style(a->style).num_fmt_text(), "0%");
  EXPECT_TRUE(s.cells.get(0, 2)->value.is_text());
  EXPECT_FALSE(s.cells.get(0, 2)->formula);
  EXPECT_TRUE(s.cells.get(0, 3)->value.is_bool());

  CsvOptions raw;
  raw.convert_values = false;
  Workbook t = read("50%", raw);
  EXPECT_TRUE(t.sheets[0]->cells.get(0, 0)->value.is_text());
  EXPECT_EQ(t.sheets[0]->cells.get(0, 0)->style, 0u);
}

TEST(DelimitedRead, NonAsciiSeparatorAndQuote) {
  CsvOptions o;
  // Separator and quote are given as code points, while the input carries them as the UTF-8 pairs
  // C2 A7 and C2 AB. The quoted first field keeps its inner §.
  o.delimiter = 0xA7;  // §
  o.quote = 0xAB;      // «
  Workbook wb = read("\xC2\xAB" "a\xC2\xA7" "b\xC2\xAB\xC2\xA7" "c\n", o);
  EXPECT_EQ(grid(wb), (std::vector<std::vector<std::string>>{{"a\xC2\xA7" "b", "c"}}));
  EXPECT_EQ(wb.csv_delimiter, uint8_t{0xA7});
}

TEST(DelimitedRead, FieldsPastTheLastColumnAreDropped) {
  // The string has kMaxFields + 5 commas; the first becomes "x" and "y" is appended, giving
  // kMaxFields + 5 fields. "x" is at column 0, then empty fields, then "y" at index kMaxFields +
  // 4, past the last column, so only "x" is stored.
  std::string line(kMaxFields + 5, ',');
  line.replace(0, 1, "x");
  line += "y";
  Workbook wb = read(line);
  const Sheet& s = *wb.sheets[0];
  EXPECT_EQ(s.cells.len(), 1u);
  EXPECT_NE(s.cells.get(0, 0), nullptr);
}

TEST(DelimitedRead, DataPastTheLimitsIsCountedNotKept) {
  const std::string commas(kMaxFields, ',');  // the field after these is the first one past the limit
  // A count covers the rows or columns past the limit up to the last one holding text. In the
  // first case, "a", the blank line and "b" make 3, and the trailing blank lines add nothing. In
  // the third case, the fields from index kMaxFields through "z" make 6. Fields holding only empty
  // or quoted-empty values raise no warning. In the last case both lines are past the row limit,
  // so only the row warning appears.
  struct Case {
    std::string text;
    std::vector<std::string> warnings;
    size_t cells;
  } cases[] = {
      {std::string(kMaxRecords, '\n') + "a\n\nb\n\n\n", {"rows past 1,048,576 were not read: 3"}, 0},
      {std::string(kMaxRecords - 1, '\n') + "last\n\n,\n\"\"\n", {}, 1},
      {"a" + commas + ",,,,,z,,\n", {"columns past 16,384 were not read: 6"}, 1},
      {"a" + commas + ",\"\",,\n", {}, 1},
      // A quoted line feed past the last column does not end the record.
      {"a" + commas + "\"x\ny\"\nb\n", {"columns past 16,384 were not read: 1"}, 2},
      {std::string(kMaxRecords, '\n') + commas + "x\n" + "a" + commas + "x\n",
       {"rows past 1,048,576 were not read: 2"}, 0},
  };
  for (const Case& c : cases) {
    // The texts run past a million characters, so the trace shows only their last 12.
    SCOPED_TRACE(c.text.substr(c.text.size() - std::min<size_t>(c.text.size(), 12)));
    ImportWarnings warnings;
    auto wb = read_delimited(c.text, CsvOptions{}, warnings);
    ASSERT_TRUE(wb);
    EXPECT_EQ(warnings.sentences, c.warnings);
    EXPECT_EQ(wb->sheets[0]->cells.len(), c.cells);
  }
}

TEST(DelimitedRead, StoreStopsAtTheRowLimit) {
  Sheet sheet = Sheet::make("S");
  StyleTable styles = StyleTable::make_default();
  ImportState st;
  st.sheet = &sheet;
  st.styles = &styles;
  st.row = kMaxRecords - 1;
  const std::vector<std::string> rec{"1"};
  EXPECT_TRUE(store_record(rec, st));
  // The first call stores "1" on row kMaxRecords - 1. The second call finds its row past the
  // limit, stores nothing and returns false.
  EXPECT_FALSE(store_record(rec, st));
  EXPECT_EQ(sheet.cells.len(), 1u);
  EXPECT_NE(sheet.cells.get(kMaxRecords - 1, 0), nullptr);
}

}  // namespace
}  // namespace tabryn::csv
