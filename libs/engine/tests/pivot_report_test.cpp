// Pivot reports: the grid in its three layouts, show-as modes, calculated fields, placing the report
// on its sheet and the series of bound charts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "tabryn/engine/pivot.h"
#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

// Shorthands for building cell values.
Value num(double x) { return Value::number(x); }
Value txt(std::string_view t) { return Value::text(t); }

// Region / Product / Sales / Units on Sheet1!A1:D7.
Workbook sales_book() {
  Workbook wb = Workbook::make();
  Sheet* sh = wb.sheet_mut(0);
  // The last record's lower-case "east" joins the East item, named by the first spelling met, so
  // East sums 10 + 5 + 2 = 17.
  const std::vector<std::vector<Value>> rows = {
      {txt("Region"), txt("Product"), txt("Sales"), txt("Units")},
      {txt("East"), txt("Apples"), num(10), num(1)},
      {txt("East"), txt("Pears"), num(5), num(2)},
      {txt("West"), txt("Apples"), num(7), num(3)},
      {txt("North"), txt("Pears"), num(5), num(4)},
      {txt("West"), txt("Pears"), num(1), num(5)},
      {txt("east"), txt("Apples"), num(2), num(6)},
  };
  // Writes each record from A1 downward, header first.
  for (uint32_t r = 0; r < rows.size(); ++r)
    for (uint32_t c = 0; c < rows[r].size(); ++c) sh->set_value(r, c, rows[r][c]);
  return wb;
}

PivotField field(std::string name) {
  PivotField f;
  f.source_col = std::move(name);
  return f;
}

PivotValue value(std::string src, std::string caption, PivotFunc func = PivotFunc::Sum) {
  PivotValue v;
  v.source_col = std::move(src);
  v.name = std::move(caption);
  v.func = func;
  return v;
}

// Sets an absolute source over the sales data and the anchor at G3; the name is left unset.
PivotTable base_pivot() {
  PivotTable p;
  p.source = "Sheet1!$A$1:$D$7";
  p.anchor = CellRef{2, 6};  // G3
  return p;
}

// The grid as lines of "|"-separated shown texts, each row prefixed by its kind.
std::string dump(const pivot::PivotReport& r) {
  std::string out;
  for (size_t i = 0; i < r.rows.size(); ++i) {
    // Each line starts with the row kind as a plain integer.
    out += std::to_string(int(r.row_kinds[i]));
    for (const auto& c : r.rows[i]) out += "|" + c.value.display_text();
    out += "\n";
  }
  return out;
}

pivot::PivotReport build(const Workbook& wb, const PivotTable& p) {
  auto r = pivot::build_report(wb, p, 0);
  // A failed build records its error and yields an empty report, so the caller's comparison fails
  // too.
  EXPECT_TRUE(r) << (r ? "" : r.error());
  return r ? *r : pivot::PivotReport{};
}

TEST(PivotGrid, Layouts) {
  Workbook wb = sales_book();
  // Apples in East is 10 + 2 = 12. Compact puts both fields in one column. With subtotals on top,
  // the parent row carries the group sum; otherwise the parent row is blank and an "East Total"
  // row follows its items. Outline gives each field its own column, and Tabular puts the first
  // child on its parent's row with the subtotal row after.
  struct Case {
    PivotLayout layout;
    bool top;
    std::string want;
  } cases[] = {
      {PivotLayout::Compact, true,
       "4|Row Labels|Sum of Sales\n"
       "1|East|17\n0|Apples|12\n0|Pears|5\n"
       "1|North|5\n0|Pears|5\n"
       "1|West|8\n0|Apples|7\n0|Pears|1\n"
       "7|Grand Total|30\n"},
      {PivotLayout::Compact, false,
       "4|Row Labels|Sum of Sales\n"
       "1|East|\n0|Apples|12\n0|Pears|5\n6|East Total|17\n"
       "1|North|\n0|Pears|5\n6|North Total|5\n"
       "1|West|\n0|Apples|7\n0|Pears|1\n6|West Total|8\n"
       "7|Grand Total|30\n"},
      {PivotLayout::Outline, true,
       "4|Region|Product|Sum of Sales\n"
       "1|East||17\n0||Apples|12\n0||Pears|5\n"
       "1|North||5\n0||Pears|5\n"
       "1|West||8\n0||Apples|7\n0||Pears|1\n"
       "7|Grand Total||30\n"},
      {PivotLayout::Tabular, true,
       "4|Region|Product|Sum of Sales\n"
       "0|East|Apples|12\n0||Pears|5\n6|East Total||17\n"
       "0|North|Pears|5\n6|North Total||5\n"
       "0|West|Apples|7\n0||Pears|1\n6|West Total||8\n"
       "7|Grand Total||30\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.layout));
    PivotTable p = base_pivot();
    p.rows = {field("Region"), field("Product")};
    p.values = {value("Sales", "Sum of Sales")};
    p.layout = c.layout;
    p.subtotals_top = c.top;
    EXPECT_EQ(dump(build(wb, p)), c.want);
  }
}

TEST(PivotGrid, ColumnFieldsAndHeaders) {
  Workbook wb = sales_book();
  PivotTable p = base_pivot();
  p.rows = {field("Region")};
  p.columns = {field("Product")};
  p.values = {value("Sales", "Sum of Sales")};
  // Two header rows: the value caption over "Column Labels", then the items. North sold no Apples,
  // so that cell is blank.
  auto r = build(wb, p);
  EXPECT_EQ(dump(r),
            "4|Sum of Sales|Column Labels||\n"
            "4|Row Labels|Apples|Pears|Grand Total\n"
            "0|East|12|5|17\n0|North||5|5\n0|West|7|1|8\n7|Grand Total|19|11|30\n");
  // One series per column item, named by the item.
  ASSERT_EQ(r.series.size(), 2u);
  EXPECT_EQ(r.series[0].second, "Apples");

  // Two value fields and a column field: per-value captions on their own header row.
  p.values.push_back(value("Units", "Sum of Units"));
  p.rows.clear();
  auto two = build(wb, p);
  // Without row fields the label column stays, empty. Apples sums Sales 10 + 7 + 2 = 19 and Units
  // 1 + 3 + 6 = 10; Pears gives 11 and 11; the grand totals are 30 and 21.
  EXPECT_EQ(dump(two),
            "4||Column Labels|||||\n"
            "4||Apples||Pears||Total Sum of Sales|Total Sum of Units\n"
            "4||Sum of Sales|Sum of Units|Sum of Sales|Sum of Units||\n"
            "0||19|10|11|11|30|21\n");
  // With two value fields, a series name joins the item and the value caption.
  EXPECT_EQ(two.series[1].second, "Apples - Sum of Units");

  // Values on rows without row fields: one row per value field under a Total column.
  PivotTable q = base_pivot();
  q.values = {value("Sales", "Sum of Sales"), value("Units", "Sum of Units")};
  // Values on rows turn each value field into a row under a single Total column.
  q.values_on_rows = true;
  EXPECT_EQ(dump(build(wb, q)), "4|Row Labels|Total\n0|Sum of Sales|30\n0|Sum of Units|21\n");
}

TEST(PivotGrid, FiltersPlaceholderAndLimits) {
  Workbook wb = sales_book();
  PivotTable p = base_pivot();
  p.filters = {PivotFilter{"Region", std::nullopt}, PivotFilter{"Product", std::vector<std::string>{"pears"}}};
  // No rows or values: the filter rows show "(All)" and the selected label as given, and a blank
  // row follows. The report holds only a placeholder naming the default PivotTable1.
  auto r = build(wb, p);
  EXPECT_EQ(dump(r), "2|Region|(All)\n2|Product|pears\n3||\n8|PivotTable1 — choose fields|\n");
  // first_header_row indexes the row after the two filter rows and the gap.
  EXPECT_EQ(r.first_header_row, 3u);

  // Once Region is on rows its filter no longer stands in the filter area.
  p.rows = {field("Region")};
  p.values = {value("Sales", "Sum of Sales")};
  // Only Pears records remain: East 5, North 5, West 1, total 11.
  EXPECT_EQ(dump(build(wb, p)),
            "2|Product|pears\n3||\n4|Row Labels|Sum of Sales\n0|East|5\n0|North|5\n0|West|1\n"
            "7|Grand Total|11\n");
  // An empty selection shows "(Multiple Items)" and leaves no item rows, with a blank grand total.
  p.filters[1].selected = std::vector<std::string>{};
  EXPECT_EQ(dump(build(wb, p)), "2|Product|(Multiple Items)\n3||\n4|Row Labels|Sum of Sales\n"
                                "7|Grand Total|\n");

  PivotTable many = base_pivot();
  // Thirty-three row fields, one past the limit of 32 that the message states.
  for (int i = 0; i < 33; ++i) many.rows.push_back(field("Region"));
  auto refused = pivot::build_report(wb, many, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "A PivotTable can have at most 32 row and column fields.");
}

// One field holding every kind of value: texts differing only in case make one item named by the
// first met, equal numbers one item, and booleans, errors and blanks an item each, in kind order.
TEST(PivotGrid, ItemsOfMixedValues) {
  Workbook wb = Workbook::make();
  Sheet* sh = wb.sheet_mut(0);
  // One Value is reused for two records, so the same text item arrives twice.
  const Value shared = txt("Pear");
  const std::vector<std::vector<Value>> rows = {
      {txt("Key"), txt("Amount")},
      {txt("pear"), num(1)},          {num(3), num(2)},
      {shared, num(4)},               {Value::boolean(true), num(8)},
      {Value::error(CellError::NA), num(16)}, {Value(), num(32)},
      {txt("PEAR"), num(64)},         {num(3), num(128)},
      {Value::boolean(false), num(256)}, {Value::error(CellError::Div0), num(512)},
      {txt("apple"), Value::error(CellError::Value)}, {shared, txt("n/a")},
  };
  for (uint32_t r = 0; r < rows.size(); ++r)
    for (uint32_t c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].is_empty()) sh->set_value(r, c, rows[r][c]);
  PivotTable p;
  p.source = "Sheet1!$A$1:$B$13";
  p.rows = {field("Key")};
  // Sum and Count over the same column; Count also counts the "n/a" text amount, giving pear its
  // four records.
  p.values = {value("Amount", "Sum of Amount"), value("Amount", "Count of Amount", PivotFunc::Count)};
  // Without a selection, 3 sums 2 + 128 = 130 and pear sums 1 + 4 + 64 = 69. Apple's error amount
  // makes its sum and the grand sum #VALUE!, while Count still counts it, 12 records in all. The
  // selection matches labels in any case, leaving 69 + 8 + 16 + 32 = 125 over 4 + 1 + 1 + 1 = 7
  // records.
  struct Case {
    std::optional<std::vector<std::string>> selected;
    std::string want;
  } cases[] = {
      {std::nullopt,
       "4|Row Labels|Sum of Amount|Count of Amount\n0|3|130|2\n0|apple|#VALUE!|1\n0|pear|69|4\n"
       "0|FALSE|256|1\n0|TRUE|8|1\n0|#DIV/0!|512|1\n0|#N/A|16|1\n0|(blank)|32|1\n"
       "7|Grand Total|#VALUE!|12\n"},
      {std::vector<std::string>{"PEAR", "true", "(blank)", "#n/a"},
       "4|Row Labels|Sum of Amount|Count of Amount\n0|pear|69|4\n0|TRUE|8|1\n0|#N/A|16|1\n"
       "0|(blank)|32|1\n7|Grand Total|125|7\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    p.filters = {PivotFilter{"Key", c.selected}};
    EXPECT_EQ(dump(build(wb, p)), c.want);
  }
}

TEST(PivotGrid, WideColumnFieldLimit) {
  Workbook wb = Workbook::make();
  Sheet* sh = wb.sheet_mut(0);
  sh->set_value(0, 0, txt("Key"));
  sh->set_value(0, 1, txt("Sales"));
  // 16384 distinct numeric keys, each becoming its own column item.
  for (uint32_t i = 0; i < 16384; ++i) {
    sh->set_value(i + 1, 0, num(i));
    sh->set_value(i + 1, 1, num(1));
  }
  PivotTable p;
  p.source = "Sheet1!A:B";
  p.columns = {field("Key")};
  p.values = {value("Sales", "Sum of Sales")};
  // Without grand_totals_rows, the width is the label column plus 16384 items, 16385, and the
  // build succeeds.
  p.grand_totals_rows = false;
  auto fits = pivot::build_report(wb, p, 0);
  ASSERT_TRUE(fits) << fits.error();
  EXPECT_EQ(fits->width, 16385u);
  // Turning grand_totals_rows on adds one more column, and the build is refused.
  p.grand_totals_rows = true;
  auto refused = pivot::build_report(wb, p, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The PivotTable report will not fit on the sheet.");
}

TEST(PivotGrid, OutlineCollapsedAndRowLimit) {
  Workbook wb = sales_book();
  PivotTable p = base_pivot();
  p.rows = {field("Region"), field("Product")};
  // Collapsed items match in any case. The collapsed East shows its per-Units sums on its own row,
  // with no Product rows below.
  p.rows[0].collapsed_items = {"EAST"};
  p.rows[1].collapsed_items = {"Apples"};  // the innermost field: no effect
  p.columns = {field("Units")};
  p.columns[0].collapsed_items = {"1"};  // the innermost column field: no effect
  p.values = {value("Sales", "Sum of Sales")};
  p.layout = PivotLayout::Outline;
  p.grand_totals_rows = false;
  p.grand_totals_cols = false;
  auto r = build(wb, p);
  // East per Units: 1 gives 10, 2 gives 5, and 6 gives 2 from the lower-case "east" record.
  EXPECT_EQ(dump(r),
            "4|Sum of Sales||Units|||||\n"
            "4|Region|Product|1|2|3|4|5|6\n"
            "1|East||10|5||||2\n"
            "1|North|||||5||\n0||Pears||||5||\n"
            "1|West||||7||1|\n0||Apples|||7|||\n0||Pears|||||1|\n");
  // label_column is expected as 1, the Product column.
  EXPECT_EQ(r.label_column, 1u);
  // value_rows lists rows 2, 4, 6 and 7: the collapsed East row and the Product rows, but not the
  // North and West parent rows or the headers.
  EXPECT_EQ(r.value_rows, (std::vector<uint32_t>{2, 4, 6, 7}));

  pivot::PivotReport grid;
  // At width 2001, the first 999 rows are accepted and the thousandth is refused.
  grid.width = 2001;
  for (int i = 0; i < 999; ++i) ASSERT_TRUE(grid.push_row(pivot::ReportRowKind::Item));
  auto refused = grid.push_row(pivot::ReportRowKind::Item);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The PivotTable report is too large.");
}

TEST(PivotGrid, CalculatedValuesAndColumnShares) {
  Workbook wb = sales_book();
  PivotTable p = base_pivot();
  p.rows = {field("Region")};
  // Calculated fields are worked out on each cell's summed fields, so One stays 1 in every row and
  // in the grand total. Size tests each region's Sales: East 17 and West 8 are big, North 5 small.
  p.calculated_fields = {{"Size", "=IF(Sales>6,\"big\",\"small\")"}, {"One", "=1"}};
  p.values = {value("Size", "Size"), value("One", "One")};
  EXPECT_EQ(dump(build(wb, p)), "4|Row Labels|Size|One\n0|East|big|1\n0|North|small|1\n0|West|big|1\n"
                                "7|Grand Total|big|1\n");

  // A column whose total is 0: every number in it shows #DIV/0!.
  Workbook zero = sales_book();
  // Every record's Sales is set to 0, so the only column total is 0.
  for (uint32_t r = 1; r <= 6; ++r) zero.sheet_mut(0)->set_value(r, 2, num(0));
  PivotTable q = base_pivot();
  q.rows = {field("Region")};
  q.values = {value("Sales", "Share")};
  q.values[0].show_as = ShowAs::PercentOfColumnTotal;
  auto rep = build(zero, q);
  EXPECT_EQ(rep.rows[1][1].value.display_text(), "#DIV/0!");
  // Show-as percentages default to the 0.00% format unless the value field names its own.
  EXPECT_EQ(rep.rows[1][1].number_format, "0.00%");
  q.values[0].number_format = "0.0";
  EXPECT_EQ(build(zero, q).rows[1][1].number_format, "0.0");
}

TEST(PivotShowAs, RunningTotalRankAndPercent) {
  Workbook wb = Workbook::make();
  Sheet* sh = wb.sheet_mut(0);
  // Three regions whose Sales total 22.
  const std::vector<std::pair<std::string, double>> data = {{"East", 10}, {"North", 5}, {"West", 7}};
  sh->set_value(0, 0, txt("Region"));
  sh->set_value(0, 1, txt("Sales"));
  for (uint32_t i = 0; i < data.size(); ++i) {
    sh->set_value(i + 1, 0, txt(data[i].first));
    sh->set_value(i + 1, 1, num(data[i].second));
  }
  PivotTable p;
  p.source = "Sheet1!A1:B4";
  p.rows = {field("Region")};
  p.values = {value("Sales", "Sales")};
  // Each expected string lists the values per region, then the grand total. The running total adds
  // 10, 5 and 7. Rank orders by size and gives the grand total no rank. 10 / 22 ≈ 0.4545. With no
  // column field, each row is its own row total, 1.
  struct Case {
    ShowAs mode;
    std::string want;
  } cases[] = {
      {ShowAs::RunningTotal, "10|15|22|22"},
      {ShowAs::Rank, "1|3|2|"},
      {ShowAs::PercentOfGrandTotal, "0.454545454545455|0.227272727272727|0.318181818181818|1"},
      {ShowAs::PercentOfRowTotal, "1|1|1|1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    p.values[0].show_as = c.mode;
    auto r = build(wb, p);
    std::string got;
    // Row 0 is the header, so reading starts at row 1 and takes the value column.
    for (size_t i = 1; i < r.rows.size(); ++i) got += (i > 1 ? "|" : "") + r.rows[i][1].value.display_text();
    EXPECT_EQ(got, c.want);
  }
  // Ties share a rank and the next rank is skipped.
  sh->set_value(1, 1, num(9));
  sh->set_value(2, 1, num(7));
  sh->set_value(3, 1, num(7));
  sh->set_value(4, 0, txt("South"));
  sh->set_value(4, 1, num(5));
  // South is a fourth record, so the source grows to A1:B5.
  p.source = "Sheet1!A1:B5";
  p.values[0].show_as = ShowAs::Rank;
  auto r = build(wb, p);
  std::string got;
  // Stops before the last row, the grand total.
  for (size_t i = 1; i + 1 < r.rows.size(); ++i) got += r.rows[i][1].value.display_text() + " ";
  EXPECT_EQ(got, "1 2 4 2 ");  // East 9, North 7, South 5, West 7
}

TEST(PivotCalcFields, ParseCases) {
  // "A1" is a field name here, so "=A1*2" is a field reference while "=B2*2" stays a cell.
  std::vector<std::string> src{"Sales", "Profit", "Unit Price", "A1"};
  std::vector<std::string> calc{"Margin"};
  // `fields` counts distinct fields used, so "=sales+SALES" counts one, Margin counts as a field,
  // and a formula of numbers only counts none. The "=" is optional and may follow spaces; names
  // with spaces need single quotes.
  struct Case {
    std::string formula;
    std::string error;  // empty: parses
    size_t fields = 0;
  } cases[] = {
      {"=Sales*0.1", "", 1},
      {"Sales*0.1", "", 1},
      {" = Sales*0.1", "", 1},
      {"='Unit Price'*2", "", 1},
      {"=Unit Price*2", "There's no field named 'Unit'."},
      {"=sales+SALES", "", 1},
      {"=SUM(Sales)", "", 1},
      {"=A1*2", "", 1},
      {"=B2*2", "A calculated field can't refer to cells or tables; use field names."},
      {"=Sheet1!B2", "A calculated field can't refer to cells or tables; use field names."},
      {"=Foo", "There's no field named 'Foo'."},
      {"=\"abc", "The formula has an unterminated text value."},
      {"='Sales", "The formula has an unterminated field name."},
      {"='Nope'", "There's no field named 'Nope'."},
      {"=   ", "The formula is empty."},
      {"=1E5+Margin", "", 1},
      {"=(", "The formula contains an error."},
      {"=1+" + std::string(8189, ' ') + "1", "", 0},
      {"=1+" + std::string(8190, ' ') + "1", "The formula is too long."},
  };
  // "=1+" plus 8189 spaces plus "1" is 8193 characters and parses; one more space makes it too
  // long.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula.substr(0, 40));
    auto got = pivot::parse_calc_formula(c.formula, src, calc);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(got->fields.size(), c.fields);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), c.error);
    }
  }
}

TEST(PivotCalcFields, ChainsAndCycles) {
  Workbook wb = sales_book();
  // Builds a chain F0 → F1 → … → Sales of n calculated fields and reads the value cell of a report
  // without row fields.
  auto chain_value = [&](int n) {
    PivotTable p = base_pivot();
    for (int i = 0; i < n; ++i) {
      std::string next = i + 1 < n ? "F" + std::to_string(i + 1) : "Sales";
      p.calculated_fields.push_back(PivotCalcField{"F" + std::to_string(i), "=" + next + "+0"});
    }
    p.values = {value("F0", "Chain")};
    auto r = build(wb, p);
    return r.rows.size() > 1 ? r.rows[1][0].value : Value();
  };
  // 65 links resolve to the Sales total, 30; 66 links give #REF!.
  EXPECT_TRUE(chain_value(65).same_as(num(30)));
  EXPECT_TRUE(chain_value(66).same_as(Value::error(CellError::Ref)));

  PivotTable p = base_pivot();
  p.rows = {field("Region")};
  // Margin feeds Pct, A and B refer to each other, and Bad names a missing field.
  p.calculated_fields = {{"Margin", "=Units/Sales"}, {"Pct", "=Margin*100"}, {"A", "=B"}, {"B", "=A"},
                         {"Bad", "=Nope"}};
  p.values = {value("Pct", "Pct"), value("A", "A"), value("Bad", "Bad")};
  auto r = build(wb, p);
  // East: Units 1+2+6 = 9 over Sales 17.
  EXPECT_NEAR(r.rows[1][1].value.as_number(), 900.0 / 17, 1e-9);
  // A cycle evaluates to #REF! and an unknown field to #NAME?.
  EXPECT_TRUE(r.rows[1][2].value.same_as(Value::error(CellError::Ref)));
  EXPECT_TRUE(r.rows[1][3].value.same_as(Value::error(CellError::Name)));
  auto compiled = pivot::compile_calc_fields(p, std::vector<std::string>{"Region", "Product", "Sales", "Units"});
  // Indexes follow the calculated_fields order: 2 is A, which is in a cycle, and 1 is Pct, which
  // is not.
  EXPECT_TRUE(pivot::calc_field_cycle(compiled, 2));
  EXPECT_FALSE(pivot::calc_field_cycle(compiled, 1));
  // Pct's source fields are reached through Margin and listed in formula order.
  EXPECT_EQ(pivot::calc_field_sources(compiled, 1), (std::vector<std::string>{"Units", "Sales"}));
}

std::string golden_path(const std::string& name) {
  // Golden files live under the TABRYN_TEST_DATA directory, in data/pivot.
  return (std::filesystem::path(TABRYN_TEST_DATA) / "data" / "pivot" / name).string();
}

// Every written cell of the report rectangle and the widths of its columns, one line each.
std::string dump_sheet(const Workbook& wb, const RangeRef& rect) {
  const Sheet& sh = *wb.sheet(0);
  std::string out = "range " + rect.fmt_a1() + "\n";
  // Theme colours print as index and tint, anything else as "auto".
  auto color = [](const Color& c) {
    return c.kind == Color::Kind::Theme ? fmt::format("t{}/{}", c.theme_index, c.tint) : std::string("auto");
  };
  for (auto e : sh.cells.iter_range(rect)) {
    const Style& s = wb.styles.style(e.cell.style);
    // A fill shows only when solid and a border only when thin; others print as none or "-".
    out += fmt::format("{} {:?} fmt={} b={} i={} fill={} font={} top={} bottom={} h={} indent={}\n",
                       CellRef{e.row, e.col}.fmt_a1(), e.cell.value.display_text(), s.num_fmt_text(), s.font.bold,
                       s.font.italic, s.fill.pattern == PatternType::Solid ? color(s.fill.fg) : "none",
                       color(s.font.color), s.borders.top.style == BorderStyle::Thin ? color(s.borders.top.color) : "-",
                       s.borders.bottom.style == BorderStyle::Thin ? color(s.borders.bottom.color) : "-",
                       int(s.align.h), int(s.align.indent));
  }
  // Width of every column of the rectangle, to two decimals.
  for (uint32_t c = rect.start.col; c <= rect.end.col; ++c)
    out += fmt::format("width {} {:.2f}\n", core::column_letters(c), sh.col_width(c));
  return out;
}

TEST(PivotPlace, GoldenLayouts) {
  for (auto [layout, name] : {std::pair{PivotLayout::Compact, "compact.txt"}, std::pair{PivotLayout::Outline, "outline.txt"},
                              std::pair{PivotLayout::Tabular, "tabular.txt"}}) {
    SCOPED_TRACE(name);
    Workbook wb = sales_book();
    // Row 1, column 2 is C2, the first Sales figure, which gets its own number format before the
    // report is placed.
    wb.sheet_mut(0)->set_style(1, 2, wb.styles.intern([] {
      Style s;
      s.num_fmt = std::make_shared<const std::string>("#,##0.00");
      return s;
    }()));
    PivotTable p = base_pivot();
    p.rows = {field("Region"), field("Product")};
    p.values = {value("Sales", "Sum of Sales"), value("Units", "Count of Units", PivotFunc::Count)};
    p.layout = layout;
    p.subtotals_top = false;
    wb.sheet_mut(0)->pivots.push_back(p);
    // Places the sheet's first PivotTable, index 0, without replacing data.
    auto placed = pivot::place_report(wb, 0, 0, false);
    ASSERT_TRUE(placed) << placed.error();
    std::string actual = dump_sheet(wb, *placed);
    const std::string path = golden_path(name);
    // Setting TABRYN_UPDATE_GOLDEN to 1 rewrites the golden file and skips the comparison.
    const char* update = std::getenv("TABRYN_UPDATE_GOLDEN");
    if (update && std::string_view(update) == "1") {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      // Binary mode keeps the bytes exactly as they are compared later, line endings included.
      std::ofstream(path, std::ios::binary) << actual;
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden file " << path << " (run with TABRYN_UPDATE_GOLDEN=1 to create it)";
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), actual);
  }
}

TEST(PivotPlace, RectangleAndRefusals) {
  // One filter and the anchor at A3: the filter row goes to row 1; two filters start on row 3.
  for (auto [filters, top] : {std::pair{1, 0u}, std::pair{2, 2u}}) {
    Workbook wb = sales_book();
    wb.push_sheet(Sheet::make("Report"));
    PivotTable p = base_pivot();
    // Anchor A3 on the Report sheet.
    p.anchor = CellRef{2, 0};
    p.rows = {field("Region")};
    p.values = {value("Sales", "Sum of Sales")};
    p.filters = {PivotFilter{"Product", std::nullopt}};
    if (filters == 2) p.filters.push_back(PivotFilter{"Units", std::nullopt});
    wb.sheet_mut(1)->pivots.push_back(p);
    auto placed = pivot::place_report(wb, 1, 0, false);
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(placed->start.row, top);
  }

  Workbook wb = sales_book();
  Sheet* sh = wb.sheet_mut(0);
  PivotTable p = base_pivot();
  p.values = {value("Sales", "Sum of Sales")};
  p.columns = {field("Product")};
  p.grand_totals_rows = true;  // Row-less: a label column, Apples, Pears and Grand Total: four wide
  // XFA to XFD are the last four columns, so a four-wide report just fits.
  p.anchor = *CellRef::parse("XFA10");
  sh->pivots.push_back(p);
  EXPECT_TRUE(pivot::place_report(wb, 0, 0, false));
  // A third product makes the report five columns wide.
  const std::vector<Value> plums{txt("East"), txt("Plums"), num(1), num(1)};
  // Row index 7 is a new record just below the data, and the source is widened to include it.
  for (uint32_t c = 0; c < 4; ++c) wb.sheet_mut(0)->set_value(7, c, plums[c]);
  wb.sheet_mut(0)->pivots[0].source = "Sheet1!$A$1:$D$8";
  // Even with replace, the five-wide report is refused.
  auto wide = pivot::place_report(wb, 0, 0, true);
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error(), "The PivotTable report will not fit on the sheet. Choose a different location.");

  // Data in the way, then replaced.
  Workbook book = sales_book();
  book.sheet_mut(0)->name = "Data";
  book.push_sheet(Sheet::make("Sheet1"));
  PivotTable q = base_pivot();
  q.source = "Data!$A$1:$D$7";
  q.rows = {field("Region")};
  q.values = {value("Sales", "Sum of Sales")};
  q.anchor = CellRef{2, 3};  // D3: the report covers D3:E7
  book.sheet_mut(1)->pivots.push_back(q);
  book.sheet_mut(1)->set_value(6, 3, txt("in the way"));
  Style fill_only;
  fill_only.fill.pattern = PatternType::Solid;
  book.sheet_mut(1)->set_style(5, 4, book.styles.intern(fill_only));  // no obstacle
  auto refused = pivot::place_report(book, 1, 0, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "There's already data in Sheet1!D7. Do you want to replace it? (Run again with replace: true to "
            "overwrite.)");
  auto replaced = pivot::place_report(book, 1, 0, true);
  ASSERT_TRUE(replaced) << replaced.error();
  // Replacing writes the Grand Total label over the old text.
  EXPECT_EQ(book.sheet(1)->cell_value(6, 3).display_text(), "Grand Total");
  // Placing again needs no replace: the cells are the report's own.
  EXPECT_TRUE(pivot::place_report(book, 1, 0, false));

  struct Refusal {
    std::string what;
    std::function<void(Workbook&)> setup;
    std::string message;
  } refusals[] = {
      {"source",
       [](Workbook& b) {
         // Data on the report sheet at A11:B12, with the anchor moved to B11, inside that data.
         Sheet* sh = b.sheet_mut(1);
         sh->set_value(10, 0, txt("Region"));
         sh->set_value(10, 1, txt("Sales"));
         sh->set_value(11, 0, txt("East"));
         sh->set_value(11, 1, num(1));
         sh->pivots[0].source = "A11:B12";
         sh->pivots[0].anchor = CellRef{10, 1};
       },
       "The PivotTable report can't overlap its source data. Choose a different location."},
      {"protected", [](Workbook& b) { b.sheet_mut(1)->protection = SheetProtection{}; },
       "The cell or chart you're trying to change is on a protected sheet."},
      {"table",
       [](Workbook& b) {
         // A table at F20:G22, with the anchor moved to G19 so the report runs into the table.
         Table t;
         t.name = "T";
         t.range = *RangeRef::parse("F20:G22");
         b.sheet_mut(1)->tables.push_back(t);
         b.sheet_mut(1)->pivots[0].anchor = CellRef{18, 6};
       },
       "A PivotTable report cannot overlap a table."},
      {"other report",
       [](Workbook& b) {
         // A copy whose last placed range E1:E3 includes E3, which lies inside the report's D3:E7.
         PivotTable other = b.sheet(1)->pivots[0];
         other.last_range = RangeRef::parse("E1:E3");
         b.sheet_mut(1)->pivots.push_back(other);
       },
       "A PivotTable report cannot overlap another PivotTable report."},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.what);
    // Each case works on its own copy of the placed workbook, so setups don't build up.
    Workbook b = book;
    c.setup(b);
    // replace is true here, so only the rules named in the messages refuse.
    auto got = pivot::place_report(b, 1, 0, true);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.message);
  }
}

TEST(PivotPlace, PlaceholderAndWidths) {
  Workbook wb = sales_book();
  PivotTable p = base_pivot();
  p.name = "Empty";
  wb.sheet_mut(0)->pivots.push_back(p);
  // An empty PivotTable places just one placeholder cell at its anchor, and the placed range is
  // kept in last_range.
  auto placed = pivot::place_report(wb, 0, 0, false);
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(placed->fmt_a1(), "G3");
  EXPECT_EQ(wb.sheet(0)->pivots[0].last_range, placed);
  const Cell* cell = nullptr;
  // The loop keeps the last written cell of the range, here its only one.
  for (auto e : wb.sheet(0)->cells.iter_range(*placed)) cell = &e.cell;
  ASSERT_TRUE(cell);
  const Style& s = wb.styles.style(cell->style);
  EXPECT_TRUE(s.font.italic);
  EXPECT_EQ(s.font.color.theme_index, 1);
  EXPECT_EQ(s.font.color.tint, 500);

  // A long bold caption is capped at 320 pixels; a hidden column keeps its width.
  Workbook w2 = sales_book();
  PivotTable q = base_pivot();
  q.rows = {field("Region")};
  q.values = {value("Sales", std::string(30, 'M'))};
  // Column H, index 7, holds the values of the report at G3; because it is hidden, its width is
  // left unset.
  w2.sheet_mut(0)->cols[7].hidden = true;
  w2.sheet_mut(0)->pivots.push_back(q);
  ASSERT_TRUE(pivot::place_report(w2, 0, 0, false));
  EXPECT_TRUE(w2.sheet(0)->cols.at(7).hidden);
  EXPECT_FALSE(w2.sheet(0)->cols.at(7).size);
  // The second report, at J21, puts its caption in column K, whose width is capped at 320.
  q.anchor = CellRef{20, 9};
  w2.sheet_mut(0)->pivots.push_back(q);
  // Index 1 places the sheet's second PivotTable.
  ASSERT_TRUE(pivot::place_report(w2, 0, 1, false));
  EXPECT_FLOAT_EQ(*w2.sheet(0)->cols.at(10).size, 320.0f);
}

TEST(PivotPlace, StyleFamilies) {
  struct Case {
    std::string style;
    uint8_t header_fill, header_font_kind_theme, rule, band;
    int16_t band_tint;
  } cases[] = {
      {"PivotStyleLight16", 4, 0, 4, 4, 800}, {"PivotStyleMedium9", 4, 1, 4, 4, 800},
      {"PivotStyleLight1", 1, 0, 1, 1, 800},  {"PivotStyleLight8", 1, 0, 1, 1, 800},
      {"PivotStyleMedium15", 1, 1, 1, 1, 800}, {"PivotStyleDark3", 1, 1, 5, 5, 600},
      {"Whatever", 4, 0, 4, 4, 800},
  };
  // An unknown style name is expected to give the same colours as PivotStyleLight16, and the Dark
  // style a band tint of 600 against 800 for the rest.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    auto s = pivot::style_family(c.style);
    EXPECT_EQ(s.header_fill.theme_index, c.header_fill);
    EXPECT_EQ(s.header_font.kind == Color::Kind::Theme, bool(c.header_font_kind_theme));
    EXPECT_EQ(s.rule.theme_index, c.rule);
    EXPECT_EQ(s.band_fill.theme_index, c.band);
    EXPECT_EQ(s.band_fill.tint, c.band_tint);
  }
}

TEST(PivotChart, SeriesAndBinding) {
  Workbook wb = sales_book();
  wb.push_sheet(Sheet::make("Sheet2"));
  PivotTable p = base_pivot();
  p.anchor = CellRef{2, 0};  // A3
  p.rows = {field("Region")};
  p.values = {value("Sales", "Sum of Sales")};
  p.filters = {PivotFilter{"Region", std::vector<std::string>{"East", "West"}}};
  wb.sheet_mut(1)->pivots.push_back(p);
  Chart bound;
  // The link matches the sheet name in any case and in quotes, and the PivotTable name in any
  // case; the unset name defaults to PivotTable1.
  bound.pivot = "'sheet2'!PIVOTTABLE1";
  Chart other;
  other.pivot = "Sheet2!Other";
  wb.sheet_mut(0)->charts = {bound, other};
  auto placed = pivot::place_report(wb, 1, 0, false);
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(placed->fmt_a1(), "A3:B6");  // Region is on rows, so no filter area
  const auto& charts = wb.sheet(0)->charts;
  ASSERT_EQ(charts[0].series.size(), 1u);
  // Only East and West pass the filter, so the values cover B4:B5, with the regions beside them.
  EXPECT_EQ(charts[0].series[0].values, "Sheet2!$B$4:$B$5");
  EXPECT_EQ(charts[0].series[0].categories, "Sheet2!$A$4:$A$5");
  EXPECT_EQ(charts[0].series[0].name, "\"Sum of Sales\"");
  // A chart linked to a PivotTable that doesn't exist gets no series.
  EXPECT_TRUE(charts[1].series.empty());

  // A sheet name containing a space is quoted in the link.
  EXPECT_EQ(pivot::chart_link_text("My Data", "Sales"), "'My Data'!Sales");
  EXPECT_TRUE(pivot::chart_bound_to("'my data'!SALES", "My Data", "Sales"));
  // The link text round-trips through chart_bound_to, even for a name with spaces and "!".
  EXPECT_TRUE(pivot::chart_bound_to(pivot::chart_link_text("S", " odd!name "), "S", " odd!name "));
  EXPECT_FALSE(pivot::chart_bound_to("S!Other", "S", "Sales"));

  // Parent and subtotal rows between the leaves make several areas; the first 10,000 rows only.
  pivot::PivotReport rep;
  rep.value_rows = {1, 2, 3, 5};
  rep.label_column = 0;
  rep.series = {{2, "a\"b"}};
  // Report top row 3 plus value rows 1, 2 and 3 give sheet rows 5 to 7, and value row 5 gives row
  // 9; series column 2 is C. The quote inside the series name is doubled.
  auto s = pivot::chart_series("Sheet1", 3, 0, rep);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].values, "(Sheet1!$C$5:$C$7,Sheet1!$C$9)");
  EXPECT_EQ(s[0].name, "\"a\"\"b\"");
  rep.value_rows.clear();
  for (uint32_t i = 0; i < 12000; ++i) rep.value_rows.push_back(i);
  // Of 12000 value rows only the first 10,000 are used, which at top row 0 gives rows 1 to 10000.
  EXPECT_EQ(pivot::chart_series("Sheet1", 0, 0, rep)[0].values, "Sheet1!$C$1:$C$10000");
  rep.value_rows.clear();
  // No value rows means no series.
  EXPECT_TRUE(pivot::chart_series("Sheet1", 0, 0, rep).empty());
}

}  // namespace
}  // namespace tabryn
