// Fuzz target: a pivot's stored texts come from files, so arbitrary texts go through the source
// locator, the calculated-field parser and a report build that evaluates it, the style family and
// the chart binding and reference splitters. Lines of the input feed the texts in turn.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_lines.h"
#include "tabryn/engine/pivot.h"
#include "tabryn/model/workbook.h"

using namespace tabryn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parts = fuzzing::first_lines<4>(text);
  Workbook wb = Workbook::make();
  Sheet* sh = wb.sheet_mut(0);
  sh->set_value(0, 0, Value::text("Region"));
  sh->set_value(0, 1, Value::text("Sales"));
  sh->set_value(1, 0, Value::text("East"));
  sh->set_value(1, 1, Value::number(3));
  sh->set_value(2, 0, Value::text(parts[3]));
  sh->set_value(2, 1, Value::number(-2));

  (void)pivot::locate_source(wb, parts[0], 0);
  (void)split_sheet_reference(parts[0]);
  (void)pivot::chart_bound_to(parts[0], "Sheet1", parts[1]);
  (void)pivot::style_family(parts[2]);

  PivotTable p;
  p.source = "Sheet1!A1:B3";
  p.anchor = CellRef{5, 3};
  p.style = std::string(parts[2]);
  PivotField row;
  row.source_col = "Region";
  row.date_group = DateGroup::Days;
  p.rows = {row};
  p.calculated_fields = {PivotCalcField{"F", std::string(parts[1])}, PivotCalcField{"G", "=F*2"}};
  PivotValue v;
  v.source_col = "G";
  v.name = "G";
  v.show_as = ShowAs::Rank;
  p.values = {v};
  PivotFilter f;
  f.source_col = "Region";
  f.selected = std::vector<std::string>{std::string(parts[3])};
  p.filters = {PivotFilter{"Sales", std::nullopt}, f};
  sh->pivots.push_back(p);
  (void)pivot::place_report(wb, 0, 0, true);
  return 0;
}
