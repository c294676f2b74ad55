// CSV and TSV text of a sheet, the HTML page and clipboard fragment, and base64.
#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "files/xlsx_bridge.h"
#include "tabryn/engine/files/base64.h"
#include "tabryn/engine/files/export.h"
#include "tabryn/engine/files/io.h"

namespace tabryn {
namespace {

// Starts from a default Style, lets the callable change it, and interns it, returning the style id
// that cells refer to.
uint32_t style_with(Workbook& wb, auto&& edit) {
  Style s;
  edit(s);
  return wb.styles.intern(std::move(s));
}

void put(Workbook& wb, std::string_view a1, Value v, uint32_t style = 0) {
  const auto at = CellRef::parse(a1);
  // An ASSERT in a void helper returns only from the helper, so the calling test carries on after
  // a failed parse.
  ASSERT_TRUE(at);
  wb.sheet_mut(0)->set_cell(at->row, at->col, Cell(std::move(v), style));
}

// Delimited text of the first sheet. A failure is recorded and gives an empty string.
std::string csv(const Workbook& wb, uint8_t delim = ',') {
  auto out = io::delimited_text(wb, *wb.sheets[0], delim);
  EXPECT_TRUE(out.has_value());
  return out.value_or("");
}

TEST(DelimitedExport, FieldsNumbersAndQuoting) {
  Workbook wb = Workbook::make();
  const uint32_t two_dp = style_with(wb, [](Style& s) { s.num_fmt = std::make_shared<const std::string>("0.00"); });
  const uint32_t grouped = style_with(wb, [](Style& s) { s.num_fmt = std::make_shared<const std::string>("#,##0"); });
  put(wb, "C3", Value::number(0.1));
  put(wb, "D3", Value::number(0.1), two_dp);
  put(wb, "E3", Value::number(1234), grouped);
  put(wb, "C4", Value::text("two\nlines"));
  put(wb, "D4", Value::text("say \"hi\""));
  put(wb, "E4", Value::boolean(true));
  put(wb, "C5", Value::number(1e21));
  put(wb, "D5", Value::number(-0.0));
  put(wb, "E5", Value::text(" padded "));
  // The text starts at the used range's first cell (C3), so no empty rows or columns come before
  // it. Number formats are applied (0.10, and 1,234 quoted for its comma). Inner quotes are
  // doubled, 1e21 is written in full digits, -0 keeps its sign, and padding spaces alone do not
  // cause quoting.
  EXPECT_EQ(csv(wb),
            "0.1,0.10,\"1,234\"\r\n"
            "\"two\nlines\",\"say \"\"hi\"\"\",TRUE\r\n"
            "1000000000000000000000,-0, padded \r\n");
  // With a tab delimiter, the comma in 1,234 needs no quotes.
  EXPECT_EQ(csv(wb, '\t').substr(0, 16), "0.1\t0.10\t1,234\r\n");
}

TEST(DelimitedExport, EmptySheetGapsAndWideDelimiter) {
  Workbook wb = Workbook::make();
  EXPECT_EQ(csv(wb), "");
  put(wb, "A1", Value::text("a"));
  put(wb, "C2", Value::text("c"));
  // Each row spans the used range A1:C2, so gaps become empty fields. Delimiter 167 is written as
  // two bytes, its UTF-8 form.
  EXPECT_EQ(csv(wb, 167), "a\xC2\xA7\xC2\xA7\r\n\xC2\xA7\xC2\xA7" "c\r\n");
}

TEST(DelimitedExport, SizeLimits) {
  Workbook wb = Workbook::make();
  put(wb, "A1", Value::number(1));
  // A cell at zero-based (1048575, 511) makes the used range 1,048,576 rows by 512 columns. 513
  // MiB equals that many rows of 511 separators plus a two-byte line end, so the size is refused
  // before any text is built.
  wb.sheet_mut(0)->set_cell(1048575, 511, Cell(Value::number(1)));
  auto refused = io::delimited_text(wb, *wb.sheets[0], ',');
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            "the CSV would be at least 513 MiB (1048576 rows by 512 columns), over the limit of 512 MiB; export a "
            "smaller range");

  Workbook small = Workbook::make();
  put(small, "A1", Value::text(std::string(100, 'x')));
  put(small, "A2", Value::text(std::string(100, 'y')));
  // A 50-byte limit is passed at once by row 1's 100 characters. Sizes are shown in whole MiB,
  // hence 0, and this error is a plain string rather than an object with `text()`.
  auto stopped = io::write_delimited(*small.sheets[0], ',', 50, small);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "the CSV would be more than 0 MiB (stopped at row 1), over the limit of 0 MiB; export a "
                             "smaller range");
}

// Cells of the first sheet by position, numbers and texts as they are stored.
std::map<std::pair<uint32_t, uint32_t>, Value> cells_of(const Workbook& wb) {
  std::map<std::pair<uint32_t, uint32_t>, Value> out;
  // The map orders cells by row, then column, so both sides compare position by position.
  for (const CellEntry e : wb.sheets.at(0)->cells.iter()) out.emplace(std::pair{e.row, e.col}, e.cell.value);
  return out;
}

TEST(DelimitedExport, WhatIsReadBackHasTheSameValues) {
  // Numbers whose formats show fewer digits, dates whose formats show two-digit years, and values
  // that General shows exactly.
  const std::string text =
      "6.02214076e23,1.2345e-10,0.1,123456789012345678,1e-300,0.30000000000000004,-3.3333333333333335\n"
      "15-Jan-1925,1/2/1930,2020-02-29,31-Dec-2099,Jan-1925,1-Mar-29,15-Jan\n"
      "12.345%,$1.234,\"1,234.567\",\"$1,234.5\",-7.25%,1.5E+300,0.5%\n"
      "10:30:15,1/2/2020 10:30,12:00:01 PM,1 1/3,TRUE,=A1,\"a,\"\"b\"\"\"\n";
  auto first = io::open_bytes("x.csv", text);
  ASSERT_TRUE(first);
  auto written = io::save_bytes(first->book, "y.csv", FileFormat::Csv);
  ASSERT_TRUE(written);
  auto second = io::open_bytes("y.csv", *written);
  ASSERT_TRUE(second);
  const auto before = cells_of(first->book);
  const auto after = cells_of(second->book);
  // 4 rows of 7 fields give 28 cells. Each one must come back with the same kind and the same
  // value after a CSV write and re-read.
  ASSERT_EQ(before.size(), 28u);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [at, v] : before) {
    SCOPED_TRACE(testing::Message() << "row " << at.first << " column " << at.second);
    const Value& back = after.at(at);
    ASSERT_EQ(back.kind(), v.kind());
    if (v.is_number()) {
      EXPECT_EQ(back.as_number(), v.as_number());
    } else if (v.is_text()) {
      EXPECT_EQ(back.as_text(), v.as_text());
    } else if (v.is_bool()) {
      EXPECT_EQ(back.as_bool(), v.as_bool());
    }
  }
  // Formats are kept where their own text reads back: exponents, four-digit years, percentages.
  EXPECT_EQ(written->substr(0, written->find('\r')),
            "6.02214076E+23,1.2345E-10,0.1,123456789012345680,1.00E-300,0.30000000000000004,-3.3333333333333335");
  // The two-digit year 29 is written as 2029, so the re-read does not depend on how a two-digit
  // year is taken.
  EXPECT_NE(written->find("15-Jan-1925,1/2/1930,2020-02-29,31-Dec-2099,Jan-1925,1-Mar-2029,"), std::string::npos);
  // `$1.234` loses its currency sign, `1,234.567` loses its grouping, and `$1,234.5` is written as
  // `$1,234.50`, quoted for its comma.
  EXPECT_NE(written->find("12.345%,1.234,1234.567,\"$1,234.50\",-7.25%,1.50E+300,0.50%"), std::string::npos);
  // A second round trip gives identical bytes, so the written text is stable after one pass.
  EXPECT_EQ(*io::save_bytes(second->book, "z.csv", FileFormat::Csv), *written);
}

TEST(HtmlExport, PageCellsAndMerges) {
  Workbook wb = Workbook::make();
  wb.sheet_mut(0)->name = "P&L";
  const uint32_t red_bold = style_with(wb, [](Style& s) {
    s.font.bold = true;
    s.font.color = Color::from_rgb(0xFF0000);
    s.align.h = HAlign::Right;
  });
  put(wb, "A1", Value::text("a<b"), red_bold);
  put(wb, "B1", Value::number(5));
  put(wb, "B2", Value::text("m"));
  put(wb, "A2", Value::boolean(false));
  wb.sheet_mut(0)->merges.push_back(RangeRef{{1, 1}, {2, 2}});
  auto page = html::export_sheet(wb, 0);
  ASSERT_TRUE(page);
  // The sheet name becomes the page title with `&` escaped. Numbers align right and booleans left
  // unless a style says otherwise.
  EXPECT_NE(page->find("<title>P&amp;L</title>"), std::string::npos);
  EXPECT_NE(page->find("<td style=\"font-weight:bold;color:#FF0000;text-align:right;\">a&lt;b</td>"), std::string::npos);
  EXPECT_NE(page->find("<td style=\"text-align:right;\">5</td>"), std::string::npos);
  EXPECT_NE(page->find("<td style=\"text-align:left;\">FALSE</td>"), std::string::npos);
  // The merge B2:C3 is written once at B2 with both spans, and that cell ends the table.
  EXPECT_NE(page->find("<td style=\"text-align:left;\" rowspan=\"2\" colspan=\"2\">m</td></tr></table>"),
            std::string::npos);
  EXPECT_TRUE(page->ends_with("</tr></table></body></html>"));
  // An out-of-range sheet index yields an empty page rather than an error.
  EXPECT_EQ(html::export_sheet(wb, 7).value_or("x"), "");
}

TEST(HtmlExport, TallSheetsAreRefused) {
  Workbook wb = Workbook::make();
  put(wb, "A1", Value::number(1));
  // A cell at zero-based row kMaxPageRows - 1 gives exactly kMaxPageRows rows and is allowed. By
  // the message below, that limit is 100001.
  wb.sheet_mut(0)->set_cell(html::kMaxPageRows - 1, 0, Cell(Value::number(1)));
  EXPECT_TRUE(html::export_sheet(wb, 0));
  wb.sheet_mut(0)->set_cell(html::kMaxPageRows, 0, Cell(Value::number(1)));
  auto r = html::export_sheet(wb, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            "the sheet is too tall for a web page (100002 rows, at most 100001). Save as .xlsx or CSV instead.");
}

TEST(HtmlFragment, ClipsMergesAndBreaksLines) {
  Workbook wb = Workbook::make();
  put(wb, "B2", Value::text("x\r\ny"));
  wb.sheet_mut(0)->merges.push_back(RangeRef{{1, 1}, {2, 2}});
  // The range C2:C3 cuts through the merge B2:C3, so the fragment's merge is clipped to one column
  // while keeping both rows.
  auto frag = html::range_table(wb, 0, RangeRef{{1, 2}, {2, 2}}, 0);  // C2:C3
  ASSERT_TRUE(frag);
  EXPECT_NE(frag->find(" rowspan=\"2\" colspan=\"1\">"), std::string::npos);
  auto whole = html::range_table(wb, 0, RangeRef{{1, 1}, {2, 2}}, 0);
  ASSERT_TRUE(whole);
  // CRLF inside a cell becomes a single `<br>`.
  EXPECT_NE(whole->find(">x<br>y</td>"), std::string::npos);
  EXPECT_FALSE(html::range_table(wb, 0, RangeRef{{0, 0}, {10000, 0}}, 0));  // 10,001 cells
  // A value one past kMaxFragmentBytes as the last argument is refused.
  EXPECT_FALSE(html::range_table(wb, 0, RangeRef{{0, 0}, {0, 0}}, html::kMaxFragmentBytes + 1));
}

TEST(Base64, EncodeAndDecode) {
  // Inputs that are not a multiple of three bytes are padded with `=` to a multiple of four
  // characters.
  EXPECT_EQ(engine::base64_encode("abc"), "YWJj");
  EXPECT_EQ(engine::base64_encode("ab"), "YWI=");
  EXPECT_EQ(engine::base64_encode("a"), "YQ==");
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"data:image/png;base64,AAAA", std::string(3, '\0')},
      {"QQ", "A"},
      {"QQ==", "A"},
      {"Q", ""},
      {"Q Q\n=", "A"},
      {"QQ\v", std::nullopt},
      {"Q-Q", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A data URL prefix is skipped, padding is optional, spaces and newlines are ignored, and a
    // lone leftover character yields no byte. A vertical tab or `-` makes the whole payload
    // invalid.
    EXPECT_EQ(engine::decode_base64_payload(c.text), c.bytes);
  }
}

}  // namespace
}  // namespace tabryn
