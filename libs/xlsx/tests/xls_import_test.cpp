// Importing legacy workbooks built in code: sheets, cells, formulas (shared and array), columns,
// rows, merges, names, print ranges and the import report.
#include <gtest/gtest.h>

#include "biff_writer.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/reader_ops.h"
#include "tabryn/xlsx/xls_read.h"

namespace tabryn {
namespace {

using namespace test_biff;

using Import = std::expected<std::pair<Workbook, ImportWarnings>, XlsxError>;

// Reads the whole file that xls_file builds from the layout, so each test goes through the same
// path as a real .xls file, with the globals first and then each sheet's substream.
Import import(const BookLayout& b) { return xls::read_globals(xls_file(b)); }
// Wraps one body in a book whose only sheet is named Data. The optional globals text goes in front
// of the sheet list, which is where the style test puts its xf and format_record entries.
Import import_sheet(const std::string& body, const std::string& globals = "") {
  BookLayout b;
  b.globals = globals;
  b.sheets = {{"Data", body}};
  return import(b);
}

// Returns null when the sheet stores no cell at that position, which several tests assert for
// cells the importer drops. The sheet index must be in range.
const Cell* cell(const Workbook& wb, uint32_t row, uint32_t col, size_t sheet = 0) {
  return wb.sheets[sheet]->cells.get(row, col);
}
// Yields an empty string both for a missing cell and for a cell without a formula, so an empty
// result means the formula was dropped, not that its text is blank.
std::string formula_text(const Workbook& wb, uint32_t row, uint32_t col) {
  const Cell* c = cell(wb, row, col);
  return c && c->formula ? c->formula->text : "";
}
// Matches whole sentences exactly, so a sentence that differs by any character counts as absent.
bool has_sentence(const ImportWarnings& w, std::string_view s) {
  return std::find(w.sentences.begin(), w.sentences.end(), s) != w.sentences.end();
}

TEST(XlsImport, ValuesAndReport) {
  // RK forms in row 1: 0x403 has both low flag bits set, so 0x403 >> 2 = 256 is divided by 100 and
  // gives the expected 2.56. (-5 << 2) | 2 sets only the integer flag, which leaves -5. The two
  // records with id 0x0205 in row 2 are expected to read as TRUE and #DIV/0!.
  const std::string body = number(0, 0, 1.5) + label(0, 1, "text") + rk(1, 0, 0x403) + rk(1, 1, 0x3FF00000) +
                           rk(1, 2, (uint32_t(-5) << 2) | 2) + rec(0x0205, cell_head(2, 0, 0) + u8(1) + u8(0)) +
                           rec(0x0205, cell_head(2, 1, 0) + u8(0x07) + u8(1)) + number(2, 2, -0.0) +
                           rec(0x00BD, u16(3) + u16(0) + u16(0) + u32(0x00000402) + u16(0) + u32(0x3FF00000) +
                                           u16(1)) +
                           labelsst(4, 0, 1) + labelsst(4, 1, 7);
  // The shared-string table comes after the sheet substreams in the stream, and the cell at (4,0)
  // is still expected to read as its entry.
  BookLayout with_sst;
  with_sst.sheets = {{"Data", body}};
  // Three strings, so index 1 is "one" and index 7 points past the end. That cell is left out and
  // the missing-shared-string sentence is reported.
  with_sst.after_sheets = sst({"zero", "one", "two"}, 5);
  auto r = import(with_sst);
  ASSERT_TRUE(r) << r.error().fmt();
  const Workbook& wb = r->first;
  ASSERT_EQ(wb.sheets.size(), 1u);
  EXPECT_EQ(wb.sheets[0]->name, "Data");
  struct Expect {
    uint32_t row, col;
    Value v;
  };
  // Row 3's two values both come from one record. 0x402 sets only the integer flag, so 0x402 >> 2
  // gives 256, and 0x3FF00000 is the upper half of the double 1.0.
  const Expect expected[] = {
      {0, 0, Value::number(1.5)},   {0, 1, Value::text("text")},       {1, 0, Value::number(2.56)},
      {1, 1, Value::number(1.0)},   {1, 2, Value::number(-5)},         {2, 0, Value::boolean(true)},
      {2, 1, Value::error(CellError::Div0)}, {2, 2, Value::number(0)}, {3, 0, Value::number(256)},
      {3, 1, Value::number(1.0)},   {4, 0, Value::text("one")},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(testing::Message() << e.row << "," << e.col);
    const Cell* c = cell(wb, e.row, e.col);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->value.same_as(e.v));
  }
  // The -0.0 written at (2,2) must come back as a positive zero, which a numeric comparison alone
  // would accept either way.
  EXPECT_FALSE(std::signbit(cell(wb, 2, 2)->value.as_number()));
  EXPECT_EQ(cell(wb, 4, 1), nullptr);
  ASSERT_FALSE(r->second.sentences.empty());
  // The general import note comes first, before any sentence about a specific loss.
  EXPECT_EQ(r->second.sentences[0], xls::kImportNote);
  EXPECT_TRUE(has_sentence(r->second, "Some cells refer to missing shared strings and were left empty."));
}

TEST(XlsImport, FormulaResultsAndStrings) {
  const std::string one = t_int(1);
  // A string result attaches only when its record directly follows the formula. At row 1 a number
  // record sits between them, so the cell keeps its formula with no value and "lost" is not used.
  const std::string body = formula_special(0, 0, 0, 0, one) + string_record("saved") +  // string result
                           formula_special(1, 0, 0, 0, one) + number(9, 9, 1) + string_record("lost") +
                           formula_special(2, 0, 3, 0, one) + formula_special(3, 0, 1, 1, one) +
                           formula_special(4, 0, 2, 0x2A, one) + formula_cell(5, 0, 42, t_ref(0, 0) + t_int(1) + t_add);
  auto r = import_sheet(body);
  ASSERT_TRUE(r) << r.error().fmt();
  const Workbook& wb = r->first;
  EXPECT_TRUE(cell(wb, 0, 0)->value.same_as(Value::text("saved")));
  EXPECT_TRUE(cell(wb, 1, 0)->value.is_empty());
  EXPECT_EQ(formula_text(wb, 1, 0), "1");
  // By these expectations, kind 3 gives an empty text, kind 1 with value 1 gives TRUE, and kind 2
  // with 0x2A gives #N/A.
  EXPECT_TRUE(cell(wb, 2, 0)->value.same_as(Value::text("")));
  EXPECT_TRUE(cell(wb, 3, 0)->value.same_as(Value::boolean(true)));
  EXPECT_TRUE(cell(wb, 4, 0)->value.same_as(Value::error(CellError::NA)));
  EXPECT_TRUE(cell(wb, 5, 0)->value.same_as(Value::number(42)));
  // Tokens are printed without a leading equals sign: a reference to A1, the integer 1 and an add
  // token become A1+1.
  EXPECT_EQ(formula_text(wb, 5, 0), "A1+1");
}

TEST(XlsImport, SharedAndArrayFormulas) {
  const std::string shared = t_ref(0, 0xFF & 0xFF, true, true, 0x2C);  // one column to the left (offset -1)
  // Member cells name their shared or array record by its top-left cell: exp_token(0, 1) names B1
  // for the B1:B3 block, exp_token(0, 3) names D1 for the array at D1:D3, and exp_token(40, 0)
  // names a cell that holds no shared formula.
  const std::string body =
      formula_cell(0, 1, 2, exp_token(0, 1)) + shrfmla(0, 2, 1, 1, shared + t_int(1) + t_add) +
      formula_cell(1, 1, 3, exp_token(0, 1)) + formula_cell(2, 1, 4, exp_token(0, 1)) +
      // Missing shared formula, twice.
      formula_cell(5, 0, 7, exp_token(40, 0)) + formula_cell(6, 0, 8, exp_token(40, 0)) +
      // A three-cell array formula at D1:D3 and a one-cell one at E1.
      formula_cell(0, 3, 1, exp_token(0, 3), "", 0) + array_record(0, 2, 3, 3, t_area(0, 2, 0, 0, false)) +
      formula_cell(1, 3, 2, exp_token(0, 3)) + formula_cell(2, 3, 3, exp_token(0, 3)) +
      formula_cell(0, 4, 5, exp_token(0, 4)) + array_record(0, 0, 4, 4, t_int(5)) +
      // A formula the decoder refuses keeps its saved value.
      formula_cell(8, 0, 1, u8(0x1C) + u8(0x99));
  auto r = import_sheet(body);
  ASSERT_TRUE(r) << r.error().fmt();
  const Workbook& wb = r->first;
  // The relative reference resolves against each host cell in turn, so B1, B2 and B3 get A1, A2
  // and A3.
  EXPECT_EQ(formula_text(wb, 0, 1), "A1+1");
  EXPECT_EQ(formula_text(wb, 1, 1), "A2+1");
  EXPECT_EQ(formula_text(wb, 2, 1), "A3+1");
  // The shared formula supplies only the text. Each cell keeps its own saved result, which is 4 at
  // B3.
  EXPECT_TRUE(cell(wb, 2, 1)->value.same_as(Value::number(4)));
  // Both cells that point at row 41 lose their formula and keep 7 and 8. The count check below
  // shows the sentence is reported once for both.
  EXPECT_EQ(formula_text(wb, 5, 0), "");
  EXPECT_TRUE(cell(wb, 5, 0)->value.same_as(Value::number(7)));
  const Cell* host = cell(wb, 0, 3);
  ASSERT_TRUE(host && host->formula);
  // The area in the array record prints with dollar signs. The range attached to the host is the
  // record's D1:D3, not the formula's own area.
  EXPECT_EQ(host->formula->text, "$A$1:$A$3");
  ASSERT_TRUE(host->formula->array);
  EXPECT_EQ(host->formula->array->fmt_a1(), "D1:D3");
  // Only the top-left cell of an array keeps the formula. D2 and D3 are not stored at all, even
  // though their records carried the results 2 and 3.
  EXPECT_EQ(cell(wb, 1, 3), nullptr);
  EXPECT_EQ(cell(wb, 2, 3), nullptr);
  const Cell* single = cell(wb, 0, 4);
  ASSERT_TRUE(single && single->formula);
  // A one-cell array at E1 is imported as an ordinary formula with no array range.
  EXPECT_FALSE(single->formula->array);
  const auto& s = r->second.sentences;
  EXPECT_EQ(std::count(s.begin(), s.end(),
                       "Some formulas use a shared formula that is missing from the file; their saved results were "
                       "kept as values."),
            1);
  // The token bytes at row 9 lead to this sentence.
  EXPECT_TRUE(has_sentence(r->second, "Some formulas use unknown error constant; their saved results were kept as values."));
}

TEST(XlsImport, StylesColumnsRowsAndMerges) {
  // Style indexes for the cells below: index 0 is a default, index 1 uses built-in format 14, and
  // index 2 uses custom format 164, defined here as 0.000.
  const std::string globals = xf(0) + xf(14) + format_record(164, "0.000") + xf(164);
  // One record declaring four ranges, each given as first row, last row, first column and last
  // column. Only A1:B2 passes the checks.
  std::string merges = rec(0x00E5, u16(4) + u16(0) + u16(1) + u16(0) + u16(1) +  // A1:B2
                                       u16(5) + u16(4) + u16(0) + u16(0) +          // inverted: skipped
                                       u16(0) + u16(0) + u16(0) + u16(300) +        // past the grid: skipped
                                       u16(7) + u16(7) + u16(2) + u16(2));          // one cell: skipped
  // blank(0,0,0) has the default style and is dropped. blank(0,1,1) keeps an empty cell because
  // its style carries a date format. The column record covers columns 0 to 300, the three row
  // records are rows 3, 4 and 5, and the number at column 256 lies past the last column.
  const std::string body = blank(0, 0, 0) + blank(0, 1, 1) + number(1, 0, 3, 2) +
                           rec(0x007D, u16(0) + u16(300) + u16(2560) + u16(0) + u16(0)) +
                           rec(0x0208, u16(3) + u32(0) + u16(300) + u32(0) + u32(0)) +
                           rec(0x0208, u16(4) + u32(0) + u16(300) + u32(0) + u32(0x40)) +
                           rec(0x0208, u16(5) + u32(0) + u16(600) + u32(0) + u32(0x21)) + merges + number(0, 256, 1);
  auto r = import_sheet(body, globals);
  ASSERT_TRUE(r) << r.error().fmt();
  const Workbook& wb = r->first;
  const Sheet& sh = *wb.sheets[0];
  EXPECT_EQ(sh.cells.get(0, 0), nullptr);
  const Cell* date = sh.cells.get(0, 1);
  ASSERT_NE(date, nullptr);
  EXPECT_TRUE(date->value.is_empty());
  // Built-in format 14 is not defined in the file, yet it is expected to resolve to m/d/yyyy.
  EXPECT_EQ(wb.styles.styles[date->style].num_fmt_text(), "m/d/yyyy");
  EXPECT_EQ(wb.styles.styles[sh.cells.get(1, 0)->style].num_fmt_text(), "0.000");
  // Columns 0 to 300 are cut to the 256 columns of the grid, so exactly 256 entries exist, and
  // both ends have width 70.
  ASSERT_EQ(sh.cols.size(), 256u);
  EXPECT_EQ(sh.cols.at(0).size, 70.0f);
  EXPECT_EQ(sh.cols.at(255).size, 70.0f);
  // Row 3's record has height 300 but a flags word of 0, and no row entry is kept for it. Row 4's
  // flags mark a custom height, so the same 300 is kept, as size 20.
  EXPECT_EQ(sh.rows.count(3), 0u);
  ASSERT_EQ(sh.rows.count(4), 1u);
  EXPECT_EQ(sh.rows.at(4).size, 20.0f);
  EXPECT_TRUE(sh.rows.at(4).custom);
  ASSERT_EQ(sh.rows.count(5), 1u);
  // Row 5's flags carry both the hidden state and outline level 1.
  EXPECT_TRUE(sh.rows.at(5).hidden);
  EXPECT_EQ(sh.rows.at(5).outline, 1);
  ASSERT_EQ(sh.merges.size(), 1u);
  EXPECT_EQ(sh.merges[0].fmt_a1(), "A1:B2");
  // The count in this sentence comes from the number at column 256 alone. The skipped merge that
  // runs past the grid does not add to it.
  EXPECT_TRUE(has_sentence(r->second, "1 cells outside the grid were skipped."));
}

// 100 records of 1,001 ranges each make 100,100 ranges. Every range is valid (rows i to i, columns
// A to B), so the whole import fails as too large instead of skipping the excess.
TEST(XlsImport, TooManyMergedRanges) {
  std::string body;
  for (int k = 0; k < 100; ++k) {
    std::string data = u16(1001);
    for (int i = 0; i < 1001; ++i) data += u16(uint16_t(i)) + u16(uint16_t(i)) + u16(0) + u16(1);
    body += rec(0x00E5, data);
  }
  auto r = import_sheet(body);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), XlsxError::too_large("XLS: too many merged ranges"));
}

TEST(XlsImport, EmbeddedChartRecordsAreIgnored) {
  // bof(0x0020) opens a nested substream inside the sheet, which eof() closes. The number at (5,5)
  // and the other record belong to that substream and are ignored, while the number after eof() is
  // read as a sheet cell again.
  const std::string body = number(0, 0, 1) + bof(0x0020) + number(5, 5, 9) + rec(0x001C, "") + eof() + number(1, 0, 2);
  auto r = import_sheet(body);
  ASSERT_TRUE(r) << r.error().fmt();
  EXPECT_EQ(cell(r->first, 5, 5), nullptr);
  EXPECT_NE(cell(r->first, 1, 0), nullptr);
  // The record inside the nested substream must not trigger the note about cell comments.
  EXPECT_FALSE(has_sentence(r->second, "Cell comments in .xls files are not imported yet."));
}

TEST(XlsImport, CalcSettingsOfTheFirstSheet) {
  // Sheet One carries the calculation records, and sheet Two repeats one of them with a different
  // value. The workbook settings must come from One only.
  const std::string body = rec(0x000C, u16(0)) + rec(0x000D, u16(0)) + rec(0x0010, f64(-0.5)) + rec(0x0011, u16(1)) +
                           rec(0x0225, u16(0) + u16(300));
  BookLayout b;
  b.globals = rec(0x000E, u16(0)) + rec(0x0022, u16(1));
  b.sheets = {{"One", body}, {"Two", rec(0x000D, u16(1))}};
  auto r = import(b);
  ASSERT_TRUE(r) << r.error().fmt();
  const Workbook& wb = r->first;
  EXPECT_EQ(wb.calc.max_iterations, 1u);
  EXPECT_EQ(wb.calc.mode, CalcMode::Manual);
  // The stored change of -0.5 comes back as 0.5.
  EXPECT_EQ(wb.calc.max_change, 0.5);
  EXPECT_TRUE(wb.calc.iterative);
  EXPECT_TRUE(wb.calc.precision_as_displayed);
  // The date system comes from the globals, not from a sheet.
  EXPECT_EQ(wb.date_system, DateSystem::D1904);
  // A default row height of 300 becomes 20, the same scale as the row record in the style test.
  EXPECT_EQ(wb.sheets[0]->default_row_height, 20.0f);
}

TEST(XlsImport, SheetsNamesAndPrintRanges) {
  BookLayout b;
  // Three reference entries, each naming a supporting book and a first and last sheet. Entry 0 is
  // this book's first sheet, entry 1 is Main, and entry 2 points into the external other.xls.
  b.globals = supbook_self(4) + externsheet({{0, 0, 0}, {0, 1, 1}, {1, 0, 0}}) + supbook_external("other.xls");
  // Hidden's last field, 2, makes it very hidden. The chart, macro and module kinds are all
  // skipped, so only Hidden and Main remain.
  b.sheets = {{"Hidden", number(0, 0, 1), 0, 2}, {"Main", formula_cell(0, 0, 3, t_name(3)) + number(1, 1, 2)},
              {"Chart", "", 2}, {"Macro", "", 1}, {"Module", "", 6}};
  // A record scope of 2 means the second sheet, Main, and 3 means the chart sheet. 3D references
  // pick their sheet through the entries above, so index 1 is Main and index 2 is the external
  // book.
  b.after_sheets = name_record("\x06", t_area3d(1, 0, 9, 0, 3), 2, 0x20) +   // Print_Area of Main
                   name_record("\x06", t_area3d(1, 0, 1, 0, 1), 3, 0x20) +   // Print_Area of the chart sheet
                   name_record("Far", t_ref3d(2, 0, 0)) +                     // another workbook
                   name_record("Total", t_ref3d(1, 1, 1)) + name_record("Local", t_int(5), 2) +
                   name_record("\x07", t_area3d(1, 0, 1, 0, 255), 2, 0x20) +  // Print_Titles of Main: rows 1-2
                   name_record("Macro1", "", 0, 0x02) + name_record("Fn", t_int(1), 0, 0x02);
  auto r = import(b);
  ASSERT_TRUE(r) << r.error().fmt();
  const Workbook& wb = r->first;
  ASSERT_EQ(wb.sheets.size(), 2u);
  // With the first sheet very hidden, Main is expected to be the active sheet.
  EXPECT_EQ(wb.active_sheet, 1u);
  EXPECT_EQ(wb.sheets[0]->visibility, SheetVisibility::VeryHidden);
  const Sheet& main = *wb.sheets[1];
  ASSERT_TRUE(main.print.print_area);
  EXPECT_EQ(main.print.print_area->fmt_a1(), "A1:D10");
  ASSERT_TRUE(main.print.title_rows);
  EXPECT_EQ(*main.print.title_rows, (std::pair<uint32_t, uint32_t>{0, 1}));
  // Only Total and Local remain as names. The chart's print area, the external Far and both macro
  // names are dropped, and the print names go into the sheet's print settings instead.
  ASSERT_EQ(wb.names.size(), 2u);
  EXPECT_EQ(wb.names[0].name, "Total");
  EXPECT_EQ(wb.names[0].formula, "Main!$B$2");
  EXPECT_FALSE(wb.names[0].scope);
  EXPECT_EQ(wb.names[1].name, "Local");
  // Local's record scope 2 counts sheets from 1, so it becomes index 1, which is Main.
  EXPECT_EQ(wb.names[1].scope, std::optional<size_t>(1));
  // The cell formula refers to the skipped name "Far" and keeps its saved value.
  EXPECT_TRUE(cell(wb, 0, 0, 1)->value.same_as(Value::number(3)));
  // Name index 3 counts records from 1 and lands on Far.
  EXPECT_FALSE(cell(wb, 0, 0, 1)->formula);
  const std::vector<std::string> expected = {
      std::string(xls::kImportNote),
      "Some formulas use defined names Tabryn skipped; their saved results were kept as values.",
      "Chart sheets in .xls files are not imported yet and were skipped.",
      "XLM macro sheets were skipped.",
      "VBA modules and other non-worksheet sheets were skipped.",
      "Some defined names use references to other workbooks (external links) and were skipped.",
      "Macro names were skipped.",
  };
  // The sentences must match in this exact order with no extras, and each skipped kind appears
  // once.
  EXPECT_EQ(r->second.sentences, expected);
}

TEST(XlsImport, StructuralFailures) {
  struct Case {
    const char* what;
    std::string file;
    XlsxError error;
  };
  // Builds the expected not-a-spreadsheet error, whose messages in these cases carry the XLS:
  // prefix.
  auto spreadsheet = [](std::string m) { return XlsxError::not_spreadsheet("XLS: " + m); };
  BookLayout dup;
  dup.sheets = {{"A", ""}, {"B", ""}};
  std::string dup_stream = workbook_stream(dup);
  {
    // Point the second sheet record at the first substream.
    const size_t first = dup_stream.find(std::string("\x85\x00", 2));
    // Each sheet record begins with the bytes 85 00. The search for the second one starts one past
    // the first.
    const size_t second = dup_stream.find(std::string("\x85\x00", 2), first + 1);
    // Past the 4-byte record header (two-byte id, two-byte length) come the first four payload
    // bytes. Copying them from the first record makes both sheets share one substream.
    dup_stream.replace(second + 4, 4, dup_stream.substr(first + 4, 4));
  }
  BookLayout many;
  // 4,097 sheets are expected to go past the sheet limit.
  for (int i = 0; i < 4097; ++i) many.sheets.push_back({"S" + std::to_string(i), ""});
  BookLayout chart_only;
  chart_only.sheets = {{"Chart", "", 2}};
  BookLayout history;
  history.sheets = {{"History", ""}};
  BookLayout encrypted;
  // The presence of this record in the globals is expected to give the encrypted-file error.
  encrypted.globals = rec(0x002F, u16(1));
  encrypted.sheets = {{"A", ""}};
  BookLayout outside;
  outside.sheets = {{"A", ""}};
  std::string outside_stream = workbook_stream(outside);
  outside_stream.resize(outside_stream.size() - 24);  // drop the substream
  // Most cases are raw compound files holding a single stream. A stream named Book and a BIFF5
  // header both count as BIFF5, and a plain string fails before any stream is looked at.
  const Case cases[] = {
      {"Book only", test_cfb::build({{u"Book", bof(0x0005, 0x0500)}}),
       spreadsheet("BIFF5 workbooks are not supported; save the file as .xlsx and try again.")},
      {"BIFF5 header", test_cfb::build({{u"Workbook", bof(0x0005, 0x0500)}}),
       spreadsheet("BIFF5 workbooks are not supported; save the file as .xlsx and try again.")},
      {"no stream", test_cfb::build({{u"Other", "x"}}),
       spreadsheet("the file has no Workbook stream, so it is not a spreadsheet workbook")},
      {"empty stream", test_cfb::build({{u"Workbook", ""}}), spreadsheet("empty Workbook stream")},
      {"not BOF", test_cfb::build({{u"Workbook", number(0, 0, 1)}}),
       spreadsheet("a substream does not start with a BOF record")},
      {"BIFF7", test_cfb::build({{u"Workbook", bof(0x0005, 0x0700)}}),
       spreadsheet("unsupported BIFF version (only legacy BIFF8 files are read)")},
      {"sheet first", test_cfb::build({{u"Workbook", bof(0x0010)}}),
       spreadsheet("the Workbook stream does not start with the workbook globals")},
      {"same substream", test_cfb::build({{u"Workbook", dup_stream}}),
       spreadsheet("two sheets point at the same substream")},
      {"4,097 sheets", xls_file(many), XlsxError::too_large("XLS: too many sheets")},
      {"chart only", xls_file(chart_only), spreadsheet("the workbook has no worksheets Tabryn can read")},
      {"reserved name", xls_file(history), spreadsheet("\"History\" is a reserved name.")},
      {"encrypted", xls_file(encrypted),
       spreadsheet("this .xls workbook is password-protected (encrypted). Tabryn can't open encrypted .xls files; "
                   "remove the password in the program that saved it and try again.")},
      {"outside", test_cfb::build({{u"Workbook", outside_stream}}),
       spreadsheet("sheet 'A' points outside the Workbook stream")},
      {"not a compound file", "plain", spreadsheet("damaged compound file: missing signature")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Calls read_globals directly because several files come from test_cfb::build rather than from
    // a book layout.
    auto r = xls::read_globals(c.file);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error) << r.error().fmt();
  }
}

TEST(XlsImport, ToleratedDamage) {
  // Globals without EOF, a short FORMAT record, a dialog sheet.
  BookLayout b;
  // Both records declare a length of 10. The first carries only part of its text.
  b.globals = rec(0x041E, u16(164) + u16(10) + u8(1) + chars("0.00", true).substr(0, 12 - 4)) +
              rec(0x041E, u16(165) + u16(10) + u8(1) + std::string(12, '0'));
  // The dialog sheet comes first and is skipped, leaving Data as the only imported sheet.
  b.sheets = {{"Dialog", "", 0, 0, 0x0005}, {"Data", number(0, 0, 1)}};
  // With the globals' EOF left out, the sheet list must still be found.
  b.globals_eof = false;
  auto r = import(b);
  ASSERT_TRUE(r) << r.error().fmt();
  EXPECT_EQ(r->first.sheets.size(), 1u);
  const std::vector<std::string> expected = {
      std::string(xls::kImportNote),
      "Some number formats were shorter than their declared length; the characters present were kept.",
      "Dialog sheets and unreadable sheets were skipped.",
  };
  EXPECT_EQ(r->second.sentences, expected);
}

}  // namespace
}  // namespace tabryn

namespace tabryn {
namespace {

TEST(SheetNameUnused, ThirtyOneCharacterRule) {
  Workbook wb;
  wb.push_sheet(Sheet::make("Data"));
  // A name of 31 x's followed by "tail". Names compare only on their first 31 characters, so any
  // candidate that shares them is taken.
  wb.push_sheet(Sheet::make(std::string(31, 'x') + "tail"));
  wb.push_sheet(Sheet::make("Ärger"));
  struct Case {
    std::string candidate;
    bool unused;
  };
  // ASCII case is ignored, so DATA is taken and Data2 is free. 30 x's is shorter than the
  // 31-character prefix, so it is free. The two spellings with Ä differ only outside ASCII.
  const Case cases[] = {
      {"DATA", false},
      {"Data2", true},
      {std::string(31, 'X') + "other", false},
      {std::string(30, 'x'), true},
      {"ärger", true},  // only ASCII letters fold
      {"Ärger", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.candidate);
    EXPECT_EQ(xlsx::sheet_name_unused(wb.sheets, c.candidate), c.unused);
  }
}

}  // namespace
}  // namespace tabryn
