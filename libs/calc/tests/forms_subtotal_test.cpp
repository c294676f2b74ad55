// SUBTOTAL and AGGREGATE: hidden rows (by hand or by a filter), nested subtotals, error-skipping options, the k
// argument and the function-number checks.
#include <gtest/gtest.h>

#include <span>

#include "eval_test_host.h"
#include "formula_cases.h"

namespace tabryn::calc::testing {
namespace {

// Row indexes start at 0, so index 3 is sheet row 4.
void hide_row(TestHost& host, uint32_t row) { host.sheet().rows[row].hidden = true; }

// A1:A10 hold 1..10, except A3 which holds a subtotal of A1:A2.
void fill(TestHost& host) {
  for (int r = 1; r <= 10; ++r) host.set("A" + std::to_string(r), r);
  // A3 now holds 3, the sum of A1:A2. SUBTOTAL skips it as a nested subtotal, so A1:A10 sums to
  // 55-3=52.
  host.set_formula(0, "A3", "=SUBTOTAL(9,A1:A2)");
}

TEST(FormsSubtotal, NestedSubtotalsAndNumbers) {
  TestHost host;
  fill(host);
  host.set("B1", 5);
  host.set("B2", Value::error(CellError::Div0));
  host.set("B3", 7);
  host.set("B4", Value::text("x"));
  host.set("B5", 1);
  host.set("B6", 9);
  // Though written in lower case, C1 still counts as nested, so SUBTOTAL(9,C1,A1) gives only A1's
  // 1.
  host.set_formula(0, "C1", "=aggregate(9,4,A1:A2)");
  // B1:B6 hold 5, #DIV/0!, 7, text, 1 and 9. Skipping the error gives 5+7=12, the second largest
  // number is 7, and the 0.5 percentile of 1, 5, 7 and 9 is 6.
  const Case cases[] = {
      {"=SUBTOTAL(9,A1:A10)", "52"},
      {"=SUBTOTAL(109,A1:A10)", "52"},
      {"=SUBTOTAL(9,A:A)", "52"},
      {"=SUBTOTAL(2,A1:A10)", "9"},
      {"=SUBTOTAL(9,A1:A2,A1:A2)", "6"},
      {"=SUBTOTAL(9,C1,A1)", "1"},
      {"=SUBTOTAL(9.9,A1:A2)", "3"},
      {"=SUBTOTAL(\"9\",A1:A2)", "3"},
      {"=SUBTOTAL(12,A1:A3)", "#VALUE!"},
      {"=SUBTOTAL(100,A1:A3)", "#VALUE!"},
      {"=SUBTOTAL(0,A1:A3)", "#VALUE!"},
      {"=SUBTOTAL(-109,A1:A3)", "#VALUE!"},
      {"=SUBTOTAL(1/0,A1:A3)", "#DIV/0!"},
      {"=SUBTOTAL(9)", "#VALUE!"},
      {"=SUBTOTAL(9,{1,2,3},4)", "10"},
      {"=SUBTOTAL(9,LAMBDA(x,x))", "#VALUE!"},
      {"=SUBTOTAL(9,B1:B3)", "#DIV/0!"},
      {"=AGGREGATE(9,6,B1:B3)", "12"},
      {"=AGGREGATE(9,6,B1:B3,1/0)", "#DIV/0!"},
      {"=AGGREGATE(9,4,B1:B3)", "#DIV/0!"},
      {"=AGGREGATE(9,6,{1,#N/A,2})", "3"},
      {"=AGGREGATE(4,4,A1:A10)", "10"},
      {"=AGGREGATE(9,0,A1:A10)", "52"},
      {"=AGGREGATE(9,4,A1:A10)", "55"},
      {"=AGGREGATE(14,6,B1:B6,2)", "7"},
      {"=AGGREGATE(15,6,B1:B6,1)", "1"},
      {"=AGGREGATE(14,6,B1:B6,2,1/0)", "7"},
      {"=AGGREGATE(14,6,B1:B6)", "#VALUE!"},
      {"=AGGREGATE(16,6,B1:B6,0.5)", "6"},
      {"=AGGREGATE(109,0,A1:A3)", "#VALUE!"},
      {"=AGGREGATE(20,0,A1:A3)", "#VALUE!"},
      {"=AGGREGATE(9,1/0,A1:A3)", "#DIV/0!"},
      {"=AGGREGATE(9,0)", "#VALUE!"},
  };
  run_cases(host, cases);
}

TEST(FormsSubtotal, HiddenRowsAndColumns) {
  TestHost host;
  fill(host);
  hide_row(host, 3);  // row 4 hidden by hand
  // A hidden column changes no result. Only the hidden row 4 is left out: 52-4=48, and option 5
  // gives 55-4=51.
  host.sheet().cols[0].hidden = true;
  const Case by_hand[] = {
      {"=SUBTOTAL(9,A1:A10)", "52"},
      {"=SUBTOTAL(109,A1:A10)", "48"},
      {"=AGGREGATE(9,1,A1:A10)", "48"},
      {"=AGGREGATE(9,5,A1:A10)", "51"},
      {"=AGGREGATE(9,4,A1:A10)", "55"},
      {"=SUBTOTAL(109,A4)", "0"},
  };
  run_cases(host, by_hand);

  // The same row hidden by an active autofilter over A1:A10.
  host.sheet().autofilter = AutoFilter{};
  host.sheet().autofilter->range = *RangeRef::parse("A1:A10");
  host.sheet().autofilter->criteria.emplace_back();
  const Case by_filter[] = {
      {"=SUBTOTAL(9,A1:A10)", "48"},
      {"=SUBTOTAL(109,A1:A10)", "48"},
  };
  run_cases(host, by_filter);
}

}  // namespace
}  // namespace tabryn::calc::testing
