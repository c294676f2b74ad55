// A workbook built in code, saved by the writer and opened by the reader, compared field by field.
#include <gtest/gtest.h>

#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/workbook_read.h"
#include "tabryn/xlsx/workbook_writer.h"

namespace tabryn {
namespace {

// Builds a cell whose cached value is v and whose formula is parsed from text, so the round trip
// can check that both the cached result and the formula text survive.
Cell formula_cell(std::string_view text, Value v, uint32_t style = 0) {
  return Cell(std::move(v), FormulaRef(Formula::parse(text)), style);
}

// Sets font, fill, two borders, alignment and a custom number format in one style, so one Style
// comparison after reload covers each of these groups.
Style rich_style() {
  Style s;
  s.font.name = "Arial";
  s.font.size = 14;
  s.font.bold = true;
  s.font.italic = true;
  s.font.underline = Underline::Single;
  s.font.color = Color::from_rgb(0x1F4E79);
  s.fill.pattern = PatternType::Solid;
  s.fill.fg = Color::from_theme(4, 400);
  s.borders.left = {BorderStyle::Thin, Color::from_rgb(0xFF0000)};
  s.borders.bottom = {BorderStyle::Double, Color::automatic()};
  s.align.h = HAlign::Center;
  s.align.wrap = true;
  s.num_fmt = std::make_shared<const std::string>("#,##0.00 \"kg\"");
  return s;
}

Workbook built_workbook() {
  Workbook wb = Workbook::make();
  const uint32_t rich = wb.styles.intern(rich_style());
  Style percent;
  percent.num_fmt = std::make_shared<const std::string>("0.0%");
  const uint32_t pct = wb.styles.intern(percent);

  Sheet& data = *wb.sheet_mut(0);
  data.name = "Data";
  data.cells.set(0, 0, Cell(Value::number(1.25), rich));
  data.cells.set(0, 1, Cell(Value::text("café & <tags>")));
  data.cells.set(0, 2, Cell(Value::boolean(true)));
  data.cells.set(0, 3, Cell(Value::error(CellError::NA)));
  data.cells.set(1, 0, Cell(Value::number(-0.125), pct));
  // The formula uses the defined name Rate added below; its cached 2.6 is stored as given, not
  // recalculated.
  data.cells.set(1, 1, formula_cell("A1*2+Rate", Value::number(2.6)));
  data.cells.set(1, 2, formula_cell("SEQUENCE(3)", Value::number(1)));
  // The SEQUENCE anchor at row 1 col 2 spills over rows 1 to 3 of that column. The results for
  // rows 2 and 3 live in spill_values, not in cells.
  data.spill_ranges[{1, 2}] = RangeRef{{1, 2}, {3, 2}};
  data.spill_values[{2, 2}] = Value::number(2);
  data.spill_values[{3, 2}] = Value::number(3);
  data.cols[0].size = 120.0f;
  data.cols[3].hidden = true;
  data.freeze = std::pair<uint32_t, uint32_t>{1, 1};
  data.view_active = CellRef{4, 2};

  Sheet hidden = Sheet::make("Hidden one");
  hidden.cells.set(2, 1, Cell(Value::text("kept")));
  hidden.visibility = SheetVisibility::Hidden;
  wb.push_sheet(std::move(hidden));
  Sheet last = Sheet::make("Last");
  last.cells.set(0, 0, Cell(Value::number(7)));
  wb.push_sheet(std::move(last));
  wb.active_sheet = 2;

  wb.names.push_back(DefinedName{.name = "Rate", .formula = "Data!$A$1"});
  // Scope 2 ties this name to the third sheet, "Last".
  wb.names.push_back(DefinedName{.name = "Local", .scope = 2, .formula = "Last!$A$1:$A$3", .hidden = true});
  wb.theme.name = "Harbour";
  wb.theme.colors[4] = 0x2E75B6;
  wb.theme.major_font = "Georgia";
  return wb;
}

// Writes and then reads, stopping if either step fails, and requires the reader to report no
// warnings before comparing fields.
TEST(WorkbookRoundTrip, BuiltWorkbookComesBackFieldByField) {
  const Workbook wb = built_workbook();
  auto bytes = xlsx::write_workbook(wb, xlsx::PackageKind::Xlsx);
  ASSERT_TRUE(bytes.has_value()) << bytes.error().fmt();
  auto read = xlsx::read_workbook(*bytes);
  ASSERT_TRUE(read.has_value()) << read.error().fmt();
  const Workbook& back = read->workbook;
  EXPECT_TRUE(read->warnings.sentences.empty());

  ASSERT_EQ(back.sheets.size(), 3u);
  EXPECT_EQ(back.active_sheet, 2u);
  EXPECT_EQ(back.names, wb.names);
  EXPECT_EQ(back.theme, wb.theme);

  // Only cells present in the built workbook are visited, so extra cells on the read side go
  // unnoticed; written makes an empty iteration fail.
  for (size_t i = 0; i < wb.sheets.size(); ++i) {
    const Sheet& a = *wb.sheets[i];
    const Sheet& b = *back.sheets[i];
    SCOPED_TRACE(a.name);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.visibility, a.visibility);
    EXPECT_EQ(b.freeze, a.freeze);
    EXPECT_EQ(b.view_active, a.view_active);
    EXPECT_EQ(b.cols, a.cols);
    size_t written = 0;
    for (CellEntry e : a.cells.iter()) {
      const uint32_t row = e.row, col = e.col;
      const Cell& want = e.cell;
      ++written;
      SCOPED_TRACE(testing::Message() << "row " << row << " col " << col);
      const Cell* got = b.cells.get(row, col);
      ASSERT_NE(got, nullptr);
      EXPECT_TRUE(values_equal(got->value, want.value)) << got->edit_text() << " vs " << want.edit_text();
      ASSERT_EQ(bool(got->formula), bool(want.formula));
      if (want.formula) EXPECT_EQ(got->formula->text, want.formula->text);
      // Comparing resolved Style values rather than ids keeps the check valid even if the reader
      // numbers styles differently.
      EXPECT_EQ(back.styles.style(got->style), wb.styles.style(want.style));
    }
    EXPECT_GT(written, 0u);
  }
  // The dynamic array comes back as one anchor, not as a legacy array over its spill.
  const Cell* anchor = back.sheets[0]->cells.get(1, 2);
  ASSERT_TRUE(anchor != nullptr && anchor->formula);
  EXPECT_FALSE(anchor->formula->array.has_value());
  // Row 2 col 2 held only a spill value, so reading must not turn it into a stored cell.
  EXPECT_EQ(back.sheets[0]->cells.get(2, 2), nullptr);
}

}  // namespace
}  // namespace tabryn
