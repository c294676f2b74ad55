// The print options shared by the print and PDF commands, the page box of a range, and the report
// cell writers of the analysis tools.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tabryn/engine/ops/print_options.h"
#include "tabryn/model/sheet.h"

namespace tabryn {
namespace {

using nlohmann::json;

// Each case feeds one params object to the parser and checks either the exact refusal text or the
// parsed sheets flag, range and fit setting.
TEST(PrintOptions, ParametersAndTheirRefusals) {
  struct Case {
    json params;
    const char* error;  // empty: accepted
    bool all_sheets;
    const char* range;  // empty: none
    std::optional<bool> fit;
  } cases[] = {
      {json::object(), "", false, "", std::nullopt},
      {json{{"sheets", "workbook"}}, "", true, "", std::nullopt},
      {json{{"sheets", "all"}}, "", true, "", std::nullopt},
      {json{{"sheets", 2}}, "", false, "", std::nullopt},
      {json{{"sheets", "All"}, {"range", "hello"}},
       "invalid parameters for `file.print`: `sheets` must be active or all, not `All`", false, "", std::nullopt},
      {json{{"range", "  "}}, "", false, "", std::nullopt},
      {json{{"range", " Other!B2:C3 "}}, "", false, "B2:C3", std::nullopt},
      {json{{"range", "hello"}}, "invalid parameters for `file.print`: not a range: `hello`", false, "", std::nullopt},
      {json{{"fitToPage", "yes"}}, "", false, "", std::nullopt},
      {json{{"fitToPage", false}}, "", false, "", false},
  };
  // Notable cases: "workbook" and "all" both select every sheet; a numeric sheets value is
  // accepted as the active sheet; and "All" is refused by exact case. That refusal reports sheets
  // even though its range is also bad. A blank range means none, and a sheet-qualified range is
  // trimmed and formats as B2:C3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    auto r = print::parse_print_options(c.params, "file.print");
    // A non-empty expected error string marks a case that must be refused.
    if (*c.error) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().text(), c.error);
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ(r->all_sheets, c.all_sheets);
    EXPECT_EQ(r->range ? r->range->fmt_a1() : "", c.range);
    // A fitToPage value that is not a boolean is accepted and leaves the setting unset.
    EXPECT_EQ(r->fit_to_page, c.fit);
  }
}

TEST(PrintOptions, RangeBoxOnAndOffThePage) {
  const Sheet sheet = Sheet::make("Sheet1");
  print::PageGrid g;
  g.sheet = &sheet;
  g.first_col = 1;  // B..C
  g.last_col = 2;
  g.first_row = 0;  // 1..2
  g.last_row = 1;
  // The edges have one more entry than the columns or rows they bound. B spans 10 to 60 and C
  // spans 60 to 110; row 1 spans 20 to 35 and row 2 spans 35 to 50. So B1 is x 10, y 20, width 50,
  // height 15.
  g.col_x = {10, 60, 110};
  g.row_y = {20, 35, 50};
  g.scale = 0.5f;
  EXPECT_EQ(print::range_rect(g, *RangeRef::parse("B1")), (print::PageRect{10, 20, 50, 15}));
  EXPECT_EQ(print::range_rect(g, *RangeRef::parse("C2")), (print::PageRect{60, 35, 50, 15}));
  // Column E lies off the page: placed from the sheet's widths at the page's scale.
  const float span = static_cast<float>(sheet.col_offset(5)) - static_cast<float>(sheet.col_offset(1));
  // col_offset(5) is where F starts and col_offset(1) is where B starts, so their difference is
  // the width of B through E. It is halved by the page scale.
  const print::PageRect off = print::range_rect(g, *RangeRef::parse("B1:E1"));
  EXPECT_FLOAT_EQ(off.x, 10);
  EXPECT_FLOAT_EQ(off.width, span * 0.5f);
  EXPECT_FLOAT_EQ(off.height, 15);
}

TEST(ReportCells, NumbersValuesAndLabels) {
  analysis::ReportGrid g;
  // Infinity and NaN are written as #NUM! errors, and a negative zero is written as a positive
  // zero.
  analysis::report_put_number(g, 0, 0, std::numeric_limits<double>::infinity());
  analysis::report_put_number(g, 0, 1, std::nan(""));
  analysis::report_put_number(g, 0, 2, -0.0);
  // operator[] inserts an empty Value for a cell that was never written.
  auto at = [&](uint32_t row, uint32_t col) -> const Value& { return g.cells[std::pair(row, col)]; };
  EXPECT_EQ(at(0, 0).display_text(), "#NUM!");
  EXPECT_EQ(at(0, 1).display_text(), "#NUM!");
  EXPECT_FALSE(std::signbit(at(0, 2).as_number()));

  // Writing an empty Value leaves the number already stored at that cell in place.
  analysis::report_put_value(g, 0, 2, Value());
  EXPECT_TRUE(at(0, 2).is_number());
  g.cells[std::pair(15u, 2u)] = Value::number(7);
  const std::vector<std::string> labels = {"a", "", "c"};
  // Labels run rightwards from column 1 of row 15. The empty label writes nothing, so the 7 in
  // column 2 survives.
  analysis::report_put_labels(g, 15, 1, labels);
  EXPECT_EQ(at(15, 1).display_text(), "a");
  EXPECT_EQ(at(15, 2).as_number(), 7);
  EXPECT_EQ(at(15, 3).display_text(), "c");

  std::vector<std::string> headers = {"Observation"};
  analysis::add_standard_residuals_header(headers);
  EXPECT_EQ(headers.back(), "Standard Residuals");
}

}  // namespace
}  // namespace tabryn
