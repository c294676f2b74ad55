// Importing binary workbooks: worksheet parts, the workbook part, shared strings and whole packages
// built with the test support's record writer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tabryn/xlsx/xlsb_read.h"
#include "tabryn/xlsx/xlsb_records.h"
#include "xlsb_writer.h"

namespace tabryn {
namespace {

using namespace test_xlsb;

// The prefix that fmt() puts before each not-a-spreadsheet message from the XLSB reader here.
// SheetList also uses it alone, to check only that a failure is of this kind.
constexpr std::string_view kNotSheet = "the file is not a valid spreadsheet: XLSB: ";
std::string not_sheet(std::string_view m) { return std::string(kNotSheet) + std::string(m); }
// Too-large messages carry no format prefix.
std::string too_large(std::string_view m) { return "the file is too large: " + std::string(m); }

// Bundles a read's result with the warnings it raised and the budget left after the read, so a
// test can see what the sheet consumed.
struct SheetResult {
  std::expected<Sheet, XlsxError> sheet;
  ImportWarnings report;
  xlsb::ImportBudget budget;
};

// The budget is taken by value, read_worksheet updates this copy, and the copy is returned.
// Budgets passes one result's budget into the next read to keep a running total. Every sheet read
// here is named S.
SheetResult read_sheet(const std::string& part, std::span<const Value> strings = {}, xlsb::ImportBudget budget = {}) {
  ImportWarnings report;
  auto sheet = xlsb::read_worksheet(part, "S", strings, budget, report);
  return {std::move(sheet), std::move(report), budget};
}

// Turns a result into one string, so failing and passing cases compare alike.
std::string outcome(const SheetResult& r) { return r.sheet ? "ok" : r.sheet.error().fmt(); }

// Null for a cell that was never stored, such as a blank with the default style.
const Value* value_at(const Sheet& s, uint32_t row, uint32_t col) {
  const Cell* c = s.cells.get(row, col);
  return c ? &c->value : nullptr;
}

TEST(XlsbWorksheet, StructureFaults) {
  struct Case {
    const char* what;
    std::string part;
    std::string error;
  };
  // One empty row header, reused by cases that need their cells to sit in a row.
  const std::string r0 = row(0);
  // Each case is one broken part and its exact message. The bounds show in the cases: rows must
  // rise strictly and stay below 1,048,576, columns must rise within a row and stay below 16,384,
  // a blank counts for the column order, and formula tokens must be 1 to 16,384 bytes. 0x7FF00000
  // and 0x7FF80000 are the upper halves of infinity and NaN.
  const Case cases[] = {
      {"sheet-data begin first", begin_data() + end_data() + end_sheet(), not_sheet("missing part begin record")},
      {"begin with a payload", rec(129, "x") + begin_data() + end_data() + end_sheet(),
       not_sheet("missing part begin record")},
      {"empty part", "", not_sheet("missing part begin record")},
      {"no data block", begin_sheet() + end_sheet(), not_sheet("incomplete worksheet data")},
      {"data block never closed", begin_sheet() + begin_data() + end_sheet(), not_sheet("incomplete worksheet data")},
      {"no end record", begin_sheet() + begin_data() + end_data(), not_sheet("missing worksheet end record")},
      {"merge inside the data", worksheet(merge(0, 0, 0, 1)), not_sheet("merge inside worksheet data")},
      {"two data blocks", worksheet("", begin_data() + end_data()), not_sheet("duplicate worksheet data")},
      {"data end outside the data", worksheet("", end_data()), not_sheet("unexpected worksheet data end")},
      {"data begin with a payload", begin_sheet() + rec(145, "x") + end_data() + end_sheet(),
       not_sheet("unexpected bytes after record payload")},
      {"row outside the data", worksheet("", r0), not_sheet("row outside worksheet data")},
      {"rows 3 then 3", worksheet(row(3) + row(3)), not_sheet("row is out of bounds or unordered")},
      {"rows 3 then 2", worksheet(row(3) + row(2)), not_sheet("row is out of bounds or unordered")},
      {"row 1,048,576", worksheet(row(1'048'576)), not_sheet("row is out of bounds or unordered")},
      {"17 row spans", worksheet(row(0, 17)), not_sheet("too many row spans")},
      {"row header cut", worksheet(rec(0, u32(1) + std::string(9, '\0'))), not_sheet("truncated record or string")},
      {"row header too long", worksheet(rec(0, u32(1) + std::string(9, '\0') + u32(0) + "x")),
       not_sheet("unexpected bytes after record payload")},
      {"cell outside the data", worksheet(r0, real(0, 1)), not_sheet("cell outside worksheet data")},
      {"cell before a row header", worksheet(real(0, 1)), not_sheet("cell before row header")},
      {"columns 4 then 2", worksheet(r0 + real(4, 1) + real(2, 1)), not_sheet("column is out of bounds or unordered")},
      {"blank in 4 then a cell in 4", worksheet(r0 + blank(4) + real(4, 1)),
       not_sheet("column is out of bounds or unordered")},
      {"column 16,384", worksheet(r0 + real(16'384, 1)), not_sheet("column is out of bounds or unordered")},
      {"infinite RK", worksheet(r0 + rk(0, 0x7FF00000)), not_sheet("nonfinite RK number")},
      {"NaN RK", worksheet(r0 + rk(0, 0x7FF80000)), not_sheet("nonfinite RK number")},
      {"error code 0x2C", worksheet(r0 + error(0, 0x2C)), not_sheet("unknown cell error code")},
      {"formula error code 0x01", worksheet(r0 + fmla_error(0, 0x01)), not_sheet("unknown cell error code")},
      {"boolean 2", worksheet(r0 + rec(4, cell_head(0) + u8(2))), not_sheet("invalid boolean value")},
      {"NaN number", worksheet(r0 + real(0, std::nan(""))), not_sheet("nonfinite numeric value")},
      {"infinite formula number", worksheet(r0 + fmla_num(0, INFINITY)), not_sheet("nonfinite numeric value")},
      {"formula token length 0", worksheet(r0 + fmla_num(0, 1, formula_tail(""))),
       not_sheet("invalid formula token length")},
      {"formula token length 16,385", worksheet(r0 + fmla_num(0, 1, formula_tail(std::string(16'385, '\x1E')))),
       not_sheet("invalid formula token length")},
      {"formula extra data cut", worksheet(r0 + rec(9, cell_head(0) + f64(1) + u16(0) + u32(1) + "\x1E" + u32(5) + "ab")),
       not_sheet("truncated record or string")},
      {"shared string without a list", worksheet(r0 + isst(0, 0)), not_sheet("shared-string index is out of bounds")},
      {"bytes after a number", worksheet(r0 + rec(5, cell_head(0) + f64(1) + "x")),
       not_sheet("unexpected bytes after record payload")},
      {"blank cut", worksheet(r0 + rec(1, u32(0))), not_sheet("truncated record or string")},
      {"merge cut", worksheet("", rec(176, u32(0) + u32(0) + u32(0))), not_sheet("truncated record or string")},
      {"a payload in the end record", begin_sheet() + begin_data() + end_data() + rec(130, "x"),
       not_sheet("records after part end")},
      {"a record after the end", worksheet("") + rec(5), not_sheet("records after part end")},
      {"text over its limit", worksheet(r0 + text(0, std::string(32'768, 'a'))),
       too_large("XLSB string length exceeds its limit")},
      {"lone surrogate in a cell", worksheet(r0 + rec(6, cell_head(0) + u32(1) + u16(0xDC00))),
       not_sheet("invalid UTF-16 string")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The sheet is read with no shared strings, which is why an isst cell fails as out of bounds.
    EXPECT_EQ(outcome(read_sheet(c.part)), c.error);
  }
}

TEST(XlsbWorksheet, Values) {
  const std::vector<Value> strings{Value::text("shared")};
  // row(0, 2) gives row 0 two spans. rk_int(100) reads as 100, and the same with bit 0 set reads
  // as 1 (divided by 100). 0x3FF00001 reads as 0.01 and 0xFFFFFFFE as -1. The last rows reach
  // column 16,383 and row 1,048,575, and one formula holds the full 16,384 token bytes plus extra
  // data.
  const std::string data =
      row(0, 2) + blank(0) + rk(1, rk_int(100)) + rk(2, rk_int(100) | 1) + rk(3, 0x3FF00000) + rk(4, 0x3FF00001) +
      rk(5, 0xFFFFFFFE) + error(6, 0x2B) + error(7, 0x2A) + boolean(8, true) + real(9, -2.5) +
      row(1) + text(0, "caf\xC3\xA9") + isst(1, 0) + fmla_text(2, "") + fmla_num(3, 42) + fmla_bool(4, false) +
      fmla_error(5, 0x07) + rich_text(6, "rich") + fmla_num(7, 7, formula_tail(std::string(16'384, '\x1E'), "xy")) +
      row(3) + row(7) + real(16'383, 3) + row(1'048'575) + real(0, 4);
  const auto r = read_sheet(worksheet(data), strings);
  ASSERT_TRUE(r.sheet) << r.sheet.error().fmt();
  const Sheet& s = *r.sheet;
  EXPECT_EQ(s.name, "S");
  struct Case {
    uint32_t row, col;
    Value expected;
  };
  const Case cases[] = {
      {0, 1, Value::number(100)},   {0, 2, Value::number(1)},      {0, 3, Value::number(1.0)},
      {0, 4, Value::number(0.01)},  {0, 5, Value::number(-1)},     {0, 6, Value::error(CellError::GettingData)},
      {0, 7, Value::error(CellError::NA)}, {0, 8, Value::boolean(true)}, {0, 9, Value::number(-2.5)},
      {1, 0, Value::text("caf\xC3\xA9")}, {1, 1, Value::text("shared")}, {1, 2, Value::text("")},
      {1, 3, Value::number(42)},    {1, 4, Value::boolean(false)}, {1, 5, Value::error(CellError::Div0)},
      {1, 6, Value::text("rich")},  {1, 7, Value::number(7)},      {7, 16'383, Value::number(3)},
      {1'048'575, 0, Value::number(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
    const Cell* cell = s.cells.get(c.row, c.col);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->value.same_as(c.expected)) << cell->value.display_text();
    // Formula records contribute only their cached values here: no formula is kept and no style is
    // applied.
    EXPECT_FALSE(cell->formula);
    EXPECT_EQ(cell->style, 0u);
  }
  // The blank cell is neither stored nor counted; the shared string is the list's own text.
  EXPECT_EQ(value_at(s, 0, 0), nullptr);
  // The blank is not stored, so the sheet and the budget both count exactly the 19 listed cells.
  EXPECT_EQ(s.cells.len(), std::size(cases));
  EXPECT_EQ(r.budget.cells, std::size(cases));
  // Equal data pointers show the cell refers to the shared list's own text buffer.
  EXPECT_EQ(value_at(s, 1, 1)->as_text().data(), strings[0].as_text().data());
  // Text of cells counts toward the budget (shared strings were counted when read).
  EXPECT_EQ(r.budget.text_bytes, 5u + 0u + 4u);
  EXPECT_TRUE(r.report.sentences.empty());
}

TEST(XlsbWorksheet, RkForms) {
  struct Case {
    uint32_t rk;
    double expected;
  };
  // Bit 0 divides by 100 and bit 1 marks a 30-bit integer in the upper bits. Without bit 1, the
  // upper 30 bits are the top of a double, so 0xC0000000 is -2.0. rk_int(-536,870,912) is the
  // smallest such integer, -2^29.
  const Case cases[] = {
      {0x3FF00000, 1.0}, {0x3FF00001, 0.01}, {rk_int(100), 100.0}, {rk_int(100) | 1, 1.0},
      {0xFFFFFFFE, -1.0}, {rk_int(-536'870'912), -536'870'912.0}, {0xC0000000, -2.0}, {0x00000002, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rk);
    EXPECT_EQ(xlsb::rk_number(c.rk), c.expected);
  }
  // rk_number itself returns infinity for this input; the rejection seen in StructureFaults
  // happens while reading the worksheet.
  EXPECT_TRUE(std::isinf(xlsb::rk_number(0x7FF00000)));
}

TEST(XlsbWorksheet, MergesAndOtherRecords) {
  // Merge arguments are rows, then columns. After the data, four merges are dropped: rows 5 to 3,
  // columns 2 to 1, row 1,048,576 and column 16,384. The cases also show that a merge before the
  // data block, an empty repeated begin record and unknown record types are accepted.
  const std::string part = begin_sheet() + merge(0, 1, 0, 1) + rec(129) + rec(500, "anything") +
                           begin_data() + row(0) + real(0, 1) + rec(40, "ignored") + end_data() +
                           merge(5, 3, 0, 0) + merge(0, 0, 2, 1) + merge(0, 1'048'576, 0, 0) +
                           merge(0, 0, 0, 16'384) + merge(2, 2, 2, 2) + merge(0, 1, 0, 1) + end_sheet();
  const auto r = read_sheet(part);
  ASSERT_TRUE(r.sheet) << r.sheet.error().fmt();
  ASSERT_EQ(r.sheet->merges.size(), 3u);
  EXPECT_EQ(r.sheet->merges[0].fmt_a1(), "A1:B2");
  EXPECT_EQ(r.sheet->merges[1], (RangeRef{{2, 2}, {2, 2}}));  // a single cell is kept
  EXPECT_EQ(r.sheet->merges[2].fmt_a1(), "A1:B2");  // overlapping ranges are kept as they are
  // The four dropped merges produce a single sentence.
  EXPECT_EQ(r.report.sentences, std::vector<std::string>{std::string(xlsb::kInvalidMergesSkipped)});
}

TEST(XlsbWorksheet, MergeLimit) {
  std::string merges;
  merges.reserve(20 * (xlsb::kMaxMerges + 1));
  for (size_t i = 0; i < xlsb::kMaxMerges; ++i) merges += merge(uint32_t(i), uint32_t(i), 0, 1);
  const std::string invalid = merge(5, 3, 0, 0);
  // Invalid merges before and after the valid ones do not count toward the limit, so exactly
  // kMaxMerges are kept.
  const auto at_limit = read_sheet(worksheet("", invalid + merges + invalid));
  ASSERT_TRUE(at_limit.sheet) << at_limit.sheet.error().fmt();
  EXPECT_EQ(at_limit.sheet->merges.size(), xlsb::kMaxMerges);
  // One more valid merge, even a single cell, fails the whole sheet instead of being skipped.
  EXPECT_EQ(outcome(read_sheet(worksheet("", merges + merge(0, 0, 0, 0)))), too_large("XLSB exceeds 100000 merges"));
}

TEST(XlsbWorksheet, Budgets) {
  // The blank is not counted, so this sheet adds two cells.
  const std::string two = worksheet(row(0) + real(0, 1) + blank(1) + real(2, 2));
  // Starting two below kMaxCells, the read lands exactly on the limit.
  xlsb::ImportBudget nearly{xlsb::kMaxCells - 2, 0};
  const auto fits = read_sheet(two, {}, nearly);
  ASSERT_TRUE(fits.sheet);
  EXPECT_EQ(fits.budget.cells, xlsb::kMaxCells);
  // Reusing the now full budget makes the first cell of a second read exceed it.
  EXPECT_EQ(outcome(read_sheet(two, {}, fits.budget)), too_large("XLSB exceeds 1 million imported cells"));

  // 2 + 1 + 1 = 4 bytes of text from a plain cell, a formula cell and a rich cell.
  const std::string texts = worksheet(row(0) + text(0, "ab") + fmla_text(1, "c") + rich_text(2, "d"));
  xlsb::ImportBudget text_budget{0, xlsb::kMaxTextBytes - 4};
  const auto exact = read_sheet(texts, {}, text_budget);
  ASSERT_TRUE(exact.sheet);
  EXPECT_EQ(exact.budget.text_bytes, xlsb::kMaxTextBytes);
  text_budget.text_bytes += 1;
  EXPECT_EQ(outcome(read_sheet(texts, {}, text_budget)), too_large("XLSB decoded text exceeds 64 MiB"));
  text_budget.text_bytes = UINT64_MAX - 1;  // saturates rather than wrapping round
  // Adding the 4 bytes to UINT64_MAX - 1 must not wrap round to a small total that passes the
  // check.
  EXPECT_EQ(outcome(read_sheet(texts, {}, text_budget)), too_large("XLSB decoded text exceeds 64 MiB"));
}

TEST(XlsbWorksheet, ExtensionBlocksInsideASheet) {
  // real(0, 9) sits inside an extension block, and the merge sits inside another kind of block.
  // Both blocks are skipped whole, so only the cell after the first block remains, and no merge.
  const std::string part = worksheet(row(0) + frt_block(real(0, 9)) + real(1, 2), ac_block(merge(0, 0, 0, 1)));
  const auto r = read_sheet(part);
  ASSERT_TRUE(r.sheet) << r.sheet.error().fmt();
  EXPECT_EQ(value_at(*r.sheet, 0, 0), nullptr);
  EXPECT_TRUE(value_at(*r.sheet, 0, 1)->same_as(Value::number(2)));
  EXPECT_TRUE(r.sheet->merges.empty());
  // The two skipped blocks give one sentence.
  EXPECT_EQ(r.report.sentences, std::vector<std::string>{std::string(xlsb::kBlocksSkipped)});
}

// ---- workbook part ----

struct BookResult {
  // The sheet entries or the error, next to the workbook that the records write into, so
  // date-system tests can inspect the book.
  std::expected<std::vector<xlsb::SheetEntry>, XlsxError> entries;
  Workbook book;
};

BookResult read_book_part(const std::string& part) {
  BookResult r{std::vector<xlsb::SheetEntry>{}, Workbook()};
  ImportWarnings report;
  // Fills r.book; the warnings are discarded.
  r.entries = xlsb::read_workbook_records(part, r.book, report);
  return r;
}

TEST(XlsbWorkbookPart, Records) {
  // bundle_sheet takes visibility, tab id, relationship id and name. B has no relationship id.
  const std::string list = rec(143) + bundle_sheet(0, 1, "rId1", "A") + bundle_sheet(1, 2, std::nullopt, "B") + rec(144);
  struct Case {
    const char* what;
    std::string part;
    std::string error;  // empty: reads the two entries of `list`
  };
  // The cases bound each field: visibility up to 2, tab ids from 1 to 65,535, relationship ids
  // under 256 characters and names under 32. Visibility is checked before the tab id. Other
  // records between the begin record and the list, including a second begin, are skipped.
  const Case cases[] = {
      {"list", rec(131) + list + rec(132), ""},
      {"other records skipped, a second begin too", rec(131) + rec(128, "v") + rec(131) + list + rec(39, "n") + rec(132),
       ""},
      {"no begin", list + rec(132), not_sheet("missing part begin record")},
      {"begin with a payload", rec(131, "x") + list + rec(132), not_sheet("missing part begin record")},
      {"no end", rec(131) + list, not_sheet("missing workbook end record")},
      {"end inside the list", rec(131) + rec(143) + rec(132), not_sheet("incomplete worksheet list")},
      {"no list", rec(131) + rec(132), not_sheet("incomplete worksheet list")},
      {"two lists", rec(131) + list + rec(143) + rec(144) + rec(132), not_sheet("duplicate worksheet list")},
      {"list end outside", rec(131) + list + rec(144) + rec(132), not_sheet("unexpected worksheet list end")},
      {"sheet outside the list", rec(131) + bundle_sheet(0, 1, "r", "A") + list + rec(132),
       not_sheet("worksheet outside the worksheet list")},
      {"visibility 3", rec(131) + rec(143) + bundle_sheet(3, 1, "r", "A"), not_sheet("invalid sheet visibility")},
      {"tab id 0", rec(131) + rec(143) + bundle_sheet(0, 0, "r", "A"), not_sheet("invalid worksheet ID")},
      {"tab id 65536", rec(131) + rec(143) + bundle_sheet(0, 65'536, "r", "A"), not_sheet("invalid worksheet ID")},
      {"visibility before tab id", rec(131) + rec(143) + bundle_sheet(3, 0, "r", "A"),
       not_sheet("invalid sheet visibility")},
      {"relationship id of 256", rec(131) + rec(143) + bundle_sheet(0, 1, std::string(256, 'r'), "A"),
       too_large("XLSB string length exceeds its limit")},
      {"name of 32", rec(131) + rec(143) + bundle_sheet(0, 1, "r", std::string(32, 'n')),
       too_large("XLSB string length exceeds its limit")},
      {"extra bytes in a sheet entry", rec(131) + rec(143) + rec(156, u32(0) + u32(1) + wstr("r") + wstr("A") + "x"),
       not_sheet("unexpected bytes after record payload")},
      {"sheet entry cut", rec(131) + rec(143) + rec(156, u32(0) + u32(1)), not_sheet("truncated record or string")},
      {"workbook properties cut", rec(131) + rec(153, u32(1)) + list + rec(132), not_sheet("truncated record or string")},
      {"a payload in the end record", rec(131) + list + rec(132, "x"), not_sheet("records after part end")},
      {"a record after the end", rec(131) + list + rec(132) + rec(1), not_sheet("records after part end")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BookResult r = read_book_part(c.part);
    if (!c.error.empty()) {
      ASSERT_FALSE(r.entries);
      EXPECT_EQ(r.entries.error().fmt(), c.error);
      continue;
    }
    ASSERT_TRUE(r.entries) << r.entries.error().fmt();
    // B's missing relationship id stays nullopt rather than becoming an empty string.
    EXPECT_EQ(*r.entries, (std::vector<xlsb::SheetEntry>{{"A", "rId1", 0}, {"B", std::nullopt, 1}}));
  }
}

TEST(XlsbWorkbookPart, DateSystemAndSheetCount) {
  const std::string list = rec(143) + bundle_sheet(2, 65'535, "r", "A") + rec(144);
  // Only bit 0 of the property flags selects 1904, so 0xFFFFFFFE, with every other bit set, stays
  // 1900. A later properties record replaces an earlier one.
  EXPECT_EQ(read_book_part(rec(131) + wb_prop(1) + list + rec(132)).book.date_system, DateSystem::D1904);
  EXPECT_EQ(read_book_part(rec(131) + wb_prop(1) + list + wb_prop(0) + rec(132)).book.date_system, DateSystem::D1900);
  EXPECT_EQ(read_book_part(rec(131) + wb_prop(0xFFFFFFFE) + list + rec(132)).book.date_system, DateSystem::D1900);

  std::string many = rec(131) + rec(143);
  // Repeated names and tab ids are not checked at this level, so only the count decides.
  for (size_t i = 0; i < xlsb::kMaxSheets; ++i) many += bundle_sheet(0, 1, "r", "S");
  const BookResult full = read_book_part(many + rec(144) + rec(132));
  ASSERT_TRUE(full.entries);
  EXPECT_EQ(full.entries->size(), xlsb::kMaxSheets);
  // One entry past kMaxSheets fails the whole part.
  const BookResult over = read_book_part(many + bundle_sheet(0, 1, "r", "S") + rec(144) + rec(132));
  ASSERT_FALSE(over.entries);
  EXPECT_EQ(over.entries.error().fmt(), too_large("XLSB exceeds 1024 sheets"));
}

// ---- shared strings ----

TEST(XlsbSharedStrings, Parts) {
  // In begin(total, unique), unique is the count the items must match, and total may not be below
  // it.
  auto begin = [](uint32_t total, uint32_t unique) { return rec(159, u32(total) + u32(unique)); };
  auto item = [](std::string_view s) { return rec(19, rich(s)); };
  struct Case {
    const char* what;
    std::string part;
    std::string error;  // empty: reads "a", "b"
  };
  // Extension blocks may sit between items, while any other record is an error. Too few and too
  // many items give different messages.
  const Case cases[] = {
      {"two items", begin(5, 2) + item("a") + item("b") + rec(160), ""},
      {"blocks between items", begin(2, 2) + item("a") + frt_block(rec(7)) + item("b") + rec(160), ""},
      {"no begin", item("a") + rec(160), not_sheet("missing shared-string begin record")},
      {"empty part", "", not_sheet("missing shared-string begin record")},
      {"counts cut", rec(159, u32(2)), not_sheet("truncated record or string")},
      {"counts with extra bytes", rec(159, u32(2) + u32(2) + "x"), not_sheet("unexpected bytes after record payload")},
      {"3 declared, 2 held", begin(3, 3) + item("a") + item("b") + rec(160),
       not_sheet("shared-string count does not match records")},
      {"3 declared, 4 held", begin(3, 3) + item("a") + item("b") + item("c") + item("d") + rec(160),
       not_sheet("too many shared-string items")},
      {"total below unique", begin(2, 3), too_large("invalid or oversized shared-string count")},
      {"unique above a million", begin(2'000'000, 1'000'001), too_large("invalid or oversized shared-string count")},
      {"another record", begin(2, 2) + item("a") + rec(20) + item("b") + rec(160),
       not_sheet("unexpected shared-string record")},
      {"no end", begin(2, 2) + item("a") + item("b"), not_sheet("missing shared-string end record")},
      {"extra bytes in an item", begin(1, 1) + rec(19, rich("a") + "x") + rec(160),
       not_sheet("unexpected bytes after record payload")},
      {"a record after the end", begin(2, 2) + item("a") + item("b") + rec(160) + item("c"),
       not_sheet("records after part end")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xlsb::ImportBudget budget;
    ImportWarnings report;
    auto r = xlsb::read_shared_strings(c.part, budget, report);
    if (!c.error.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().fmt(), c.error);
      continue;
    }
    ASSERT_TRUE(r) << r.error().fmt();
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].as_text(), "a");
    EXPECT_EQ((*r)[1].as_text(), "b");
    // Each item's text counts toward the budget: "a" and "b" make 2 bytes.
    EXPECT_EQ(budget.text_bytes, 2u);
  }
  // A million unique strings may be declared (the list is never reserved beyond what the part holds).
  xlsb::ImportBudget budget;
  ImportWarnings report;
  auto empty_items = xlsb::read_shared_strings(begin(1'000'000, 1'000'000) + rec(160), budget, report);
  ASSERT_FALSE(empty_items);
  EXPECT_EQ(empty_items.error().fmt(), not_sheet("shared-string count does not match records"));
  // A budget already at kMaxTextBytes cannot take even one more byte.
  budget.text_bytes = xlsb::kMaxTextBytes;
  auto over = xlsb::read_shared_strings(begin(1, 1) + item("a") + rec(160), budget, report);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().fmt(), too_large("XLSB decoded text exceeds 64 MiB"));
}

// ---- whole packages ----

BookSpec small_book() {
  // Data uses both shared strings, inline text, numbers, a boolean, an error, formula results, the
  // merge A4:B4 and a skipped extension block. Hidden gets visibility 1.
  BookSpec b;
  b.strings = std::vector<std::string>{"Item", "Apple"};
  const std::string data = row(0) + isst(0, 0) + text(1, "Qty") + row(1) + isst(0, 1) + rk(1, rk_int(3)) +
                           real(2, 2.5) + boolean(3, true) + error(4, 0x07) + fmla_num(5, 5.5) + fmla_text(6, "x");
  b.sheets.push_back({"Data", worksheet(data, merge(3, 3, 0, 1), frt_block(rec(600, "future")))});
  b.sheets.push_back({"Hidden", worksheet(row(0) + real(0, 1)), 1});
  return b;
}

// Gives "ok" or the error text, so package cases compare plain strings.
std::string import_error(const std::string& bytes) {
  auto r = xlsb::read(bytes);
  return r ? "ok" : r.error().fmt();
}

TEST(XlsbImport, WholeBook) {
  auto r = xlsb::read(build_package(small_book()));
  ASSERT_TRUE(r) << r.error().fmt();
  const Workbook& book = r->first;
  ASSERT_EQ(book.sheets.size(), 2u);
  EXPECT_EQ(book.sheets[0]->name, "Data");
  EXPECT_EQ(book.sheets[1]->name, "Hidden");
  EXPECT_EQ(book.sheets[1]->visibility, SheetVisibility::Hidden);
  // Data is visible, so it is the active sheet.
  EXPECT_EQ(book.active_sheet, 0u);
  const Sheet& s = *book.sheets[0];
  EXPECT_EQ(value_at(s, 0, 0)->as_text(), "Item");
  EXPECT_EQ(value_at(s, 1, 0)->as_text(), "Apple");
  EXPECT_TRUE(value_at(s, 1, 1)->same_as(Value::number(3)));
  EXPECT_TRUE(value_at(s, 1, 4)->same_as(Value::error(CellError::Div0)));
  ASSERT_EQ(s.merges.size(), 1u);
  EXPECT_EQ(s.merges[0].fmt_a1(), "A4:B4");
  // The extension block in Data yields the only sentence after the import note.
  EXPECT_EQ(r->second.sentences,
            (std::vector<std::string>{std::string(xlsb::kImportNote), std::string(xlsb::kBlocksSkipped)}));
  EXPECT_EQ(book.date_system, DateSystem::D1900);
  EXPECT_TRUE(book.names.empty());
}

TEST(XlsbImport, PackageFaults) {
  const auto parts = package_parts(small_book());
  // Replaces one part in a copy of the sample package and zips it again, so every other part stays
  // as built.
  auto with = [&](std::string_view name, std::string content) {
    auto p = parts;
    part(p, name) = std::move(content);
    return zip(p);
  };
  // Drops one part by name from a copy and zips the rest.
  auto without = [&](std::string_view name) {
    auto p = parts;
    std::erase_if(p, [&](const auto& x) { return x.first == name; });
    return zip(p);
  };
  // Relationships for the two sheets. Cases that rewrite the workbook relationships reuse them, so
  // only the shared-string or sheet entries differ.
  const std::string book_rels_head =
      relationship("rId1", "worksheet", "worksheets/sheet1.bin") + relationship("rId2", "worksheet", "worksheets/sheet2.bin");
  const std::string strings_rel = relationship("rId3", "sharedStrings", "sharedStrings.bin");
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  };
  // An empty error means the bytes are not a readable zip, and only the zip-error prefix is
  // checked.
  const Case cases[] = {
      {"not a zip", "PK\x03\x04 nothing more", ""},
      {"no officeDocument relationship", with("_rels/.rels", relationships("")),
       not_sheet("expected one workbook relationship")},
      {"two officeDocument relationships",
       with("_rels/.rels", relationships(relationship("a", "officeDocument", "xl/workbook.bin") +
                                         relationship("b", "officeDocument", "xl/workbook.bin"))),
       not_sheet("expected one workbook relationship")},
      {"external workbook",
       with("_rels/.rels", relationships("<Relationship Id=\"a\" Type=\"" + std::string(kOfficeRels) +
                                         "officeDocument\" Target=\"x.bin\" TargetMode=\"External\"/>")),
       not_sheet("external workbook relationship")},
      {"workbook of another type", with("[Content_Types].xml", content_types("<Override PartName=\"/xl/workbook.bin\" ContentType=\"text/plain\"/>")),
       not_sheet("wrong or missing content type for xl/workbook.bin")},
      {"no workbook part", without("xl/workbook.bin"), not_sheet("missing part xl/workbook.bin")},
      {"no content types", without("[Content_Types].xml"), not_sheet("missing content types")},
      {"no root relationships", without("_rels/.rels"), not_sheet("missing relationships for ")},
      {"no workbook relationships", without("xl/_rels/workbook.bin.rels"),
       not_sheet("missing relationships for xl/workbook.bin")},
      {"two shared-string relationships",
       with("xl/_rels/workbook.bin.rels", relationships(book_rels_head + relationship("s1", "sharedStrings", "a.bin") +
                                                        relationship("s2", "sharedStrings", "b.bin"))),
       not_sheet("multiple shared-string relationships")},
      {"external shared strings",
       with("xl/_rels/workbook.bin.rels",
            relationships(book_rels_head + "<Relationship Id=\"s\" Type=\"" + std::string(kOfficeRels) +
                          "sharedStrings\" Target=\"a.bin\" TargetMode=\"External\"/>")),
       not_sheet("external shared-string relationship")},
      {"shared strings of another type",
       with("xl/_rels/workbook.bin.rels", relationships(book_rels_head + relationship("s", "sharedStrings", "a.xml"))),
       not_sheet("wrong or missing content type for xl/a.xml")},
      {"no shared-string part", without("xl/sharedStrings.bin"), not_sheet("missing part xl/sharedStrings.bin")},
      {"a sheet relationship missing",
       with("xl/_rels/workbook.bin.rels",
            relationships(relationship("rId1", "worksheet", "worksheets/sheet1.bin") + strings_rel)),
       not_sheet("worksheet relationship is missing")},
      {"an external sheet",
       with("xl/_rels/workbook.bin.rels",
            relationships(relationship("rId1", "worksheet", "worksheets/sheet1.bin") + strings_rel +
                          "<Relationship Id=\"rId2\" Type=\"" + std::string(kOfficeRels) +
                          "worksheet\" Target=\"s.bin\" TargetMode=\"External\"/>")),
       not_sheet("external sheet relationship")},
      {"a sheet of an unknown kind",
       with("xl/_rels/workbook.bin.rels",
            relationships(relationship("rId1", "worksheet", "worksheets/sheet1.bin") + strings_rel +
                          relationship("rId2", "image", "worksheets/sheet2.bin"))),
       not_sheet("unknown sheet relationship type")},
      {"a worksheet of another type",
       with("[Content_Types].xml",
            content_types("<Override PartName=\"/xl/worksheets/sheet1.bin\" ContentType=\"application/vnd.ms-excel.worksheet\"/>"
                          "<Override PartName=\"/xl/worksheets/sheet2.bin\" ContentType=\"x\"/>"
                          "<Override PartName=\"/xl/sharedStrings.bin\" ContentType=\"application/vnd.ms-excel.sharedStrings\"/>")),
       not_sheet("wrong or missing content type for xl/worksheets/sheet2.bin")},
      {"a shared string cell beyond the list", with("xl/worksheets/sheet2.bin", worksheet(row(0) + isst(0, 2))),
       not_sheet("shared-string index is out of bounds")},
      {"a worksheet part missing", without("xl/worksheets/sheet2.bin"), not_sheet("missing part xl/worksheets/sheet2.bin")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string got = import_error(c.bytes);
    if (c.error.empty()) {
      // rfind at position 0 tests for a prefix.
      EXPECT_EQ(got.rfind("the file is not a valid zip package: ", 0), 0u) << got;
    } else {
      EXPECT_EQ(got, c.error);
    }
  }
}

TEST(XlsbImport, SheetList) {
  const std::string ws = worksheet(row(0) + real(0, 1));
  // Each sheet spec gives a name, a part body, visibility, kind and whether it has a relationship.
  struct Case {
    const char* what;
    std::vector<SheetSpec> sheets;
    std::string error;                   // empty: imports
    std::vector<std::string> names;      // the imported sheets
    size_t active = 0;
    std::vector<std::string> sentences;  // after the import note
  };
  const std::string module(xlsb::kModuleSheetsSkipped);
  const std::string other(xlsb::kOtherSheetsSkipped);
  // A sheet without a relationship is skipped as a module only at visibility 2; at 0 or 1 it fails
  // the import. Names compare without case, chart sheets do not take part in the name check, and
  // each other kind is reported once. With A and B hidden, C at index 2 becomes active; with all
  // sheets hidden, index 0 does.
  const Case cases[] = {
      {"only a chart sheet", {{"C", "", 0, "chartsheet"}}, not_sheet("no supported worksheets"), {}, 0, {}},
      {"module sheet skipped", {{"M", "", 2, "worksheet", false}, {"A", ws}}, "", {"A"}, 0, {module}},
      {"visible sheet without a relationship", {{"A", ws}, {"M", "", 0, "worksheet", false}},
       not_sheet("worksheet relationship is null"), {}, 0, {}},
      {"hidden sheet without a relationship", {{"M", "", 1, "worksheet", false}},
       not_sheet("worksheet relationship is null"), {}, 0, {}},
      {"duplicate names", {{"A", ws}, {"a", ws}},
       not_sheet("That name is already taken. Try a different one."), {}, 0, {}},
      {"a chart sheet of the same name does not count", {{"A", "", 0, "chartsheet"}, {"A", ws}}, "", {"A"}, 0, {other}},
      {"other sheets once", {{"C1", "", 0, "chartsheet"}, {"A", ws}, {"D", "", 0, "dialogsheet"},
                             {"X", "", 0, "xlMacrosheet"}, {"I", "", 0, "xlIntlMacrosheet"}},
       "", {"A"}, 0, {other}},
      {"third sheet active", {{"A", ws, 1}, {"B", ws, 2}, {"C", ws}, {"D", ws}}, "", {"A", "B", "C", "D"}, 2, {}},
      {"all hidden", {{"A", ws, 1}, {"B", ws, 2}}, "", {"A", "B"}, 0, {}},
      {"empty name refused", {{"", ws}}, not_sheet("A sheet name can't be blank."), {}, 0, {}},
      {"forbidden character refused", {{"a:b", ws}},
       not_sheet("A sheet name can't contain any of these characters: : \\ / ? * [ ]"), {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BookSpec b;
    b.sheets = c.sheets;
    auto r = xlsb::read(build_package(b));
    // An empty names list marks a case that must fail.
    if (c.names.empty()) {
      ASSERT_FALSE(r);
      if (!c.error.empty()) {
        EXPECT_EQ(r.error().fmt(), c.error);
      } else {
        EXPECT_EQ(r.error().fmt().rfind(kNotSheet, 0), 0u) << r.error().fmt();
      }
      continue;
    }
    ASSERT_TRUE(r) << r.error().fmt();
    std::vector<std::string> names;
    for (const auto& s : r->first.sheets) names.push_back(s->name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(r->first.active_sheet, c.active);
    // The import note comes first, and each case lists only the sentences that follow it.
    std::vector<std::string> sentences{std::string(xlsb::kImportNote)};
    sentences.insert(sentences.end(), c.sentences.begin(), c.sentences.end());
    EXPECT_EQ(r->second.sentences, sentences);
  }
}

TEST(XlsbImport, ThousandTwentyFourSheets) {
  BookSpec many;
  // Sheets S1 to S1024 each hold their own index, so the last sheet's cell shows the order held
  // through all 1,024.
  for (size_t i = 0; i < xlsb::kMaxSheets; ++i) many.sheets.push_back({"S" + std::to_string(i + 1), worksheet(row(0) + real(0, double(i)))});
  auto r = xlsb::read(build_package(many));
  ASSERT_TRUE(r) << r.error().fmt();
  EXPECT_EQ(r->first.sheets.size(), xlsb::kMaxSheets);
  EXPECT_TRUE(value_at(*r->first.sheets[1023], 0, 0)->same_as(Value::number(1023)));
}

TEST(XlsbImport, CellBudgetOverTheWorkbook) {
  // The cell budget holds for the workbook as a whole: two sheets of 500,000 cells import, one more
  // cell on either fails.
  auto sheet_of = [](uint32_t rows, uint32_t extra) {
    // Each row holds five RK cells. Its 0 is still a stored cell, and a non-zero extra adds one
    // row with one more cell.
    std::string data;
    data.reserve(size_t(rows) * 50);
    for (uint32_t r = 0; r < rows; ++r) {
      data += row(r);
      for (uint32_t c = 0; c < 5; ++c) data += rk(c, rk_int(int32_t(c)));
    }
    if (extra) data += row(rows) + rk(0, rk_int(1));
    return worksheet(data);
  };
  BookSpec full;
  // Two sheets of 100,000 rows × 5 cells reach 1,000,000, exactly the limit.
  full.sheets = {{"A", sheet_of(100'000, 0)}, {"B", sheet_of(100'000, 0)}};
  auto full_read = xlsb::read(build_package(full));
  ASSERT_TRUE(full_read) << full_read.error().fmt();
  EXPECT_EQ(full_read->first.sheets[0]->cells.len() + full_read->first.sheets[1]->cells.len(), 1'000'000u);
  full.sheets[1] = {"B", sheet_of(100'000, 1)};
  // The one extra cell on the second sheet pushes the workbook total over.
  EXPECT_EQ(import_error(build_package(full)), too_large("XLSB exceeds 1 million imported cells"));
}

TEST(XlsbImport, TextBudgetOverTheWorkbook) {
  // Shared strings and cell text share the 64 MiB of text.
  BookSpec text;
  const std::string long_text(32'767, 'x');
  // The shared strings hold 1,024 × 32,767 = 33,553,408 bytes.
  text.strings = std::vector<std::string>(1'024, long_text);  // 32 MiB less 1,024 bytes
  std::string data;
  // Cell text adds 1,025 × 32,767 = 33,586,175 bytes, for 67,139,583 in all, which is over the
  // 67,108,864 of 64 MiB. With one row fewer the total would be 67,106,816 and would fit.
  for (uint32_t r = 0; r < 1'025; ++r) data += row(r) + test_xlsb::text(0, long_text);
  text.sheets = {{"A", worksheet(data)}};
  EXPECT_EQ(import_error(build_package(text)), too_large("XLSB decoded text exceeds 64 MiB"));
}

TEST(XlsbImport, DateSystemAndNoSharedStrings) {
  BookSpec b;
  // wb_flags 1 selects the 1904 date system, and the number is kept as stored, not shifted.
  b.wb_flags = 1;
  b.sheets = {{"A", worksheet(row(0) + real(0, 45000))}};
  auto r = xlsb::read(build_package(b));
  ASSERT_TRUE(r) << r.error().fmt();
  EXPECT_EQ(r->first.date_system, DateSystem::D1904);
  EXPECT_TRUE(value_at(*r->first.sheets[0], 0, 0)->same_as(Value::number(45000)));
  b.sheets = {{"A", worksheet(row(0) + isst(0, 0))}};
  // With no strings given, index 0 is out of bounds for the whole package.
  EXPECT_EQ(import_error(build_package(b)), not_sheet("shared-string index is out of bounds"));
}

}  // namespace
}  // namespace tabryn
