// Every worksheet element after the cells, saved by the writer and read back by the reader: the
// model record that comes back must equal the one saved.
#include <gtest/gtest.h>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/workbook_read.h"
#include "tabryn/xlsx/workbook_writer.h"
#include "xlsx_builder.h"

namespace tabryn {
namespace {

// Builds a two-sheet workbook in the model with every worksheet element after the cells filled in.
// Its values are chosen to be awkward: quotes, ampersands, angle brackets, unsorted and repeated
// page breaks, an empty reply date and an empty but present tooltip. The first test saves it with
// write_workbook, reads it back, requires no warnings and compares every extra sheet by sheet. The
// second requires two saves of one workbook to give identical bytes, and a read-and-resave of a
// saved file to be stable from its second save on. range dereferences the parse result directly,
// so every reference passed to it must parse.
RangeRef range(std::string_view a1) { return *RangeRef::parse(a1); }

// A solid fill in the given colour; used as the style of about half of the rules below.
Style fill_style(uint32_t rgb) {
  Style s;
  s.fill.pattern = PatternType::Solid;
  s.fill.fg = Color::from_rgb(rgb);
  return s;
}

// A bold font in the given colour, so this style differs from fill_style even when the colours
// match.
Style font_color_style(uint32_t rgb) {
  Style s;
  s.font.color = Color::from_rgb(rgb);
  s.font.bold = true;
  return s;
}

// One format per rule kind, all on the same two ranges. Priorities run 1, 2, 3 and so on in list
// order, and stop_if_true is set where the priority is a multiple of 3 (3, 6, 9 ...), so both
// values of the flag are covered.
std::vector<CondFormat> every_conditional_format() {
  const Style red = fill_style(0xFFC7CE);
  const Style bold = font_color_style(0x9C0006);
  std::vector<CfRule> rules = {
      CfRule::CellIs{CfOperator::Between, "10", "20", red},
      CfRule::Expression{"MOD(ROW(),2)=0", bold},
      CfRule::ContainsText{"ab\"c", red},
      CfRule::NotContainsText{"zz", bold},
      CfRule::BeginsWith{"x", red},
      CfRule::EndsWith{"y", red},
      CfRule::Blanks{bold},
      CfRule::NoBlanks{red},
      CfRule::Errors{red},
      CfRule::NoErrors{bold},
      CfRule::Duplicate{red},
      CfRule::Unique{bold},
      CfRule::Top10{true, true, 7, red},
      CfRule::AboveAverage{true, true, 2, bold},
      CfRule::TimePeriod{"lastMonth", red},
      CfRule::ColorScale{{{CfValueKind::Min{}, Color::from_rgb(0xFF0000)},
                          {CfValueKind::Percentile{50}, Color::from_theme(4, -250)},
                          {CfValueKind::Max{}, Color::from_rgb(0x00FF00)}}},
      CfRule::DataBar{CfValueKind::Number{5}, CfValueKind::Percent{90}, Color::from_rgb(0x5B9BD5), false, true},
      CfRule::IconSet{"4Arrows",
                      {CfValueKind::Percent{0}, CfValueKind::Number{10}, CfValueKind::Formula{"$A$1"},
                       CfValueKind::Percentile{75}},
                      true,
                      false},
  };
  std::vector<CondFormat> out;
  uint32_t priority = 1;
  for (CfRule& r : rules) {
    // Priorities are already 1..n in list order, which is the order written_priorities gives back,
    // so they survive the round trip unchanged.
    out.push_back(CondFormat{{range("B2:B20"), range("D2:D5")}, std::move(r), priority, priority % 3 == 0});
    ++priority;
  }
  // A gradient bar needs no extension; it must come back with the gradient flag still set.
  out.push_back(CondFormat{{range("F1:F9")},
                           CfRule::DataBar{CfValueKind::Min{}, CfValueKind::Max{}, Color::from_rgb(0x638EC6), true, false},
                           priority, false});
  return out;
}

// Three columns cover no totals function with a label, a sum with a column formula, and a custom
// totals formula held in totals_label; the filter is a top-10 criterion on column 1.
Table sales_table() {
  Table t;
  t.id = 1;
  t.name = "Sales";
  t.range = range("H1:J6");
  t.header_row = true;
  t.totals_row = true;
  TableColumn item;
  item.name = "Item";
  item.totals = TotalsFunc::None;
  item.totals_label = "Total";
  TableColumn qty;
  qty.name = "Qty";
  qty.totals = TotalsFunc::Sum;
  qty.formula = "1+1";
  TableColumn price;
  price.name = "Price";
  price.totals = TotalsFunc::Custom;
  price.totals_label = "SUBTOTAL(109,[Price])";
  price.unique_name = "Price";
  t.columns = {item, qty, price};
  t.style = "TableStyleLight9";
  t.banded_rows = true;
  t.first_col = true;
  t.filter_button = true;
  t.filter = {{1, FilterCriterion::make_top10(false, false, 3)}};
  return t;
}

Workbook every_element_workbook() {
  Workbook wb = Workbook::make();
  Sheet& s = *wb.sheet_mut(0);
  s.name = "Data";
  s.cells.set(0, 0, Cell(Value::number(1)));
  s.merges = {range("B2:C3"), range("E5:E9")};

  SheetProtection p;
  p.password = PasswordHash::Iterated{"SHA-512", "aGFzaA==", "c2FsdA==", 100000};
  p.select_locked = true;
  p.select_unlocked = true;
  p.format_cells = true;
  p.sort = true;
  s.protection = p;
  // The two edit ranges are mirror images: a legacy hash with no fourth value, then no hash with a
  // text fourth value.
  s.edit_ranges = {EditRange{"Inputs", {range("A1:A5"), range("C1")}, PasswordHash::Legacy{0x0ABC}, std::nullopt},
                   EditRange{"Open", {range("Z1:Z2")}, std::nullopt, "O:WDG:WDD:(A;;CC;;;WD)"}};

  // One criterion for each column from 0 to 5, each of a different kind; "a&b" checks escaping of
  // the value.
  s.autofilter = AutoFilter{range("A10:F30"),
                            {{0, FilterCriterion::make_values({"x", "a&b"}, true)},
                             {1, FilterCriterion::make_custom({">=", "10"}, FilterComparison{"<", "20"}, true)},
                             {2, FilterCriterion::make_top10(true, true, 5)},
                             {3, FilterCriterion::make_above_average(false)},
                             {4, FilterCriterion::make_fill_color(Color::from_rgb(0xFFFF00))},
                             {5, FilterCriterion::make_font_color(Color::from_rgb(0x0000FF))}}};

  Validation whole;
  whole.ranges = {range("A2:A9")};
  whole.kind = ValidationKind::Whole;
  whole.op = CfOperator::Greater;
  whole.f1 = "10";
  whole.allow_blank = true;
  whole.in_cell_dropdown = true;
  whole.show_error = true;
  whole.error_title = "Too small";
  // The message carries & and angle brackets, which must survive escaping on write and unescaping
  // on read.
  whole.error_message = "Enter more than 10 & less than <many>";
  whole.error_style = ErrorStyle::Warning;
  Validation list;
  list.ranges = {range("B2:B9"), range("D1")};
  list.kind = ValidationKind::List;
  list.f1 = "\"Red,Green,Blue\"";
  list.in_cell_dropdown = false;
  list.show_input = true;
  list.input_title = "Colour";
  list.input_message = "Pick one";
  list.error_style = ErrorStyle::Information;
  Validation between;
  between.ranges = {range("C2:C9")};
  between.kind = ValidationKind::Decimal;
  between.op = CfOperator::Between;
  between.f1 = "1.5";
  between.f2 = "2.5";
  between.in_cell_dropdown = true;
  s.validations = {whole, list, between};

  // Keys are {row, col}. The first target has a space and a #fragment, the second is a sheet
  // reference, and the third has an empty tooltip that must not come back as absent.
  s.hyperlinks[{0, 1}] = Hyperlink{"https://example.org/a b#top", "Go there", true};
  s.hyperlinks[{1, 0}] = Hyperlink{"Other!A1", std::nullopt, false};
  s.hyperlinks[{3, 2}] = Hyperlink{"mailto:team@example.org", std::string(), true};

  PrintSettings& ps = s.print;
  ps.orientation = Orientation::Landscape;
  ps.paper = "A4";
  ps.margins = Margins{0.5f, 0.6f, 0.7f, 0.8f, 0.25f, 0.35f};
  ps.scale = 85;
  // fit_to {1, 0} is written as fitToWidth 1 and fitToHeight 0; the 0 must survive the trip.
  ps.fit_to = std::pair<uint16_t, uint16_t>{1, 0};
  ps.gridlines = true;
  ps.center_h = true;
  ps.header = "&C&\"Arial,Bold\"Report & <Summary>";
  ps.footer = "&LPage &P of &N";
  ps.even_header = "even";
  ps.first_footer = "first";
  ps.different_first = true;
  ps.different_odd_even = true;
  ps.hf_align_with_margins = false;
  // Unsorted and with a repeat. The writer keeps this order and the duplicate, so the list must
  // come back unchanged.
  ps.row_breaks = {12, 5, 12};
  ps.col_breaks = {3};

  Comment note;
  note.author = "Ann";
  note.text = "Check this\nsecond line";
  note.visible = true;
  s.comments[{2, 1}] = note;
  Comment plain;
  plain.author = "Bo";
  plain.text = "  spaced  ";
  s.comments[{4, 4}] = plain;
  Comment thread;
  thread.author = "Cy";
  thread.text = "Is this right?";
  thread.replies = {{"Ann", "Yes."}, {"Cy", "Thanks & done"}};
  thread.threaded = true;
  thread.resolved = true;
  // One date per message: the comment first, then one for each reply, the second of which is
  // empty.
  thread.dates = {"2024-05-01T10:00:00.000Z", "", "2024-05-02T08:30:00"};
  s.comments[{6, 0}] = thread;

  s.tables = {sales_table()};
  s.cond_formats = every_conditional_format();
  // An automatic colour is saved as the default series colour, so the round trip uses that one.
  s.sparklines = {Sparkline{{1, 12}, "Data!B2:F2", SparklineKind::Line, Color::from_rgb(0x376092), false},
                  Sparkline{{2, 12}, "'My Data'!B3:F3", SparklineKind::WinLoss, Color::from_rgb(0x1F4E79), true},
                  Sparkline{{3, 12}, "Data!B4:F4", SparklineKind::Column, Color::from_theme(5, 0), false}};

  // A second sheet with a threaded comment and a table, so comments and table parts for two sheets
  // must be numbered and read back apart.
  Sheet other = Sheet::make("Other");
  Comment second;
  second.author = "Ann";
  second.text = "Another sheet";
  second.threaded = true;
  other.comments[{0, 0}] = second;
  Table t2;
  t2.id = 2;
  t2.name = "Other";
  t2.range = range("A3:B5");
  t2.columns = {TableColumn{.name = "A"}, TableColumn{.name = "B"}};
  t2.style = "TableStyleMedium2";
  other.tables = {t2};
  wb.push_sheet(std::move(other));
  return wb;
}

// Cells are not compared here. Comments are checked per position with the cell name in the trace,
// while tables and conditional formats are compared by index, so their order must survive the
// round trip.
void expect_sheet_extras_equal(const Sheet& back, const Sheet& want) {
  SCOPED_TRACE(want.name);
  EXPECT_EQ(back.merges, want.merges);
  EXPECT_EQ(back.protection, want.protection);
  EXPECT_EQ(back.edit_ranges, want.edit_ranges);
  EXPECT_EQ(back.autofilter, want.autofilter);
  EXPECT_EQ(back.validations, want.validations);
  EXPECT_EQ(back.hyperlinks, want.hyperlinks);
  EXPECT_EQ(back.print, want.print);
  // Equal sizes plus every wanted position present means the two comment maps hold the same keys.
  ASSERT_EQ(back.comments.size(), want.comments.size());
  for (const auto& [at, c] : want.comments) {
    SCOPED_TRACE(at.fmt_a1());
    ASSERT_TRUE(back.comments.contains(at));
    EXPECT_EQ(back.comments.at(at), c);
  }
  ASSERT_EQ(back.tables.size(), want.tables.size());
  for (size_t i = 0; i < want.tables.size(); ++i) EXPECT_EQ(back.tables[i], want.tables[i]);
  ASSERT_EQ(back.cond_formats.size(), want.cond_formats.size());
  for (size_t i = 0; i < want.cond_formats.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "conditional format " << i);
    EXPECT_EQ(back.cond_formats[i], want.cond_formats[i]);
  }
  EXPECT_EQ(back.sparklines, want.sparklines);
}

TEST(SheetExtrasRoundTrip, EveryElementComesBackEqual) {
  const Workbook wb = every_element_workbook();
  auto bytes = xlsx::write_workbook(wb, xlsx::PackageKind::Xlsx);
  ASSERT_TRUE(bytes.has_value()) << bytes.error().fmt();
  const xlsx::ReadWorkbook read = testing::read_ok(*bytes);
  // Each warning becomes its own failure, so all of them show at once.
  for (const std::string& w : read.warnings.sentences) ADD_FAILURE() << w;
  ASSERT_EQ(read.workbook.sheets.size(), 2u);
  // Sheets are matched by index, so sheet order must survive the save.
  for (size_t i = 0; i < 2; ++i) expect_sheet_extras_equal(*read.workbook.sheets[i], *wb.sheets[i]);
}

// Two saves of one unchanged workbook must be byte for byte equal.
TEST(SheetExtrasRoundTrip, TwoSavesGiveTheSameBytes) {
  const Workbook wb = every_element_workbook();
  auto a = xlsx::write_workbook(wb, xlsx::PackageKind::Xlsx);
  auto b = xlsx::write_workbook(wb, xlsx::PackageKind::Xlsx);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  // A saved file read and saved again gives the same bytes once more.
  auto again = xlsx::write_workbook(testing::read_ok(*a).workbook, xlsx::PackageKind::Xlsx);
  ASSERT_TRUE(again);
  auto third = xlsx::write_workbook(testing::read_ok(*again).workbook, xlsx::PackageKind::Xlsx);
  ASSERT_TRUE(third);
  // The second and third saves are compared, not the first two. A first read may normalise the
  // model, for example renumbered priorities or an automatic colour saved as the default one, so
  // stability is required only from the first resave on.
  EXPECT_EQ(*again, *third);
}

}  // namespace
}  // namespace tabryn
