// Fuzz target: a chart's series and source texts come from files, and range and table-name texts
// from command parameters. Lines of the input feed the series texts, the source, a range and a name;
// the chart's rows and columns are switched, the recommendations run over the range and the table
// name rule is asked; the chart's data and categories are then set from the same texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_lines.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/chart_series.h"
#include "tabryn/engine/ops/table_ops.h"
#include "tabryn/model/workbook.h"

using namespace tabryn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parts = fuzzing::first_lines<6>(text);
  (void)parse_range_text(parts[0]);
  (void)table::is_valid_name(parts[5]);

  Workbook wb = Workbook::make();
  Sheet* sh = wb.sheet_mut(0);
  sh->set_value(0, 0, Value::text("Month"));
  sh->set_value(0, 1, Value::text("Sales"));
  sh->set_value(1, 0, Value::text("Jan"));
  sh->set_value(1, 1, Value::number(3));
  Chart c;
  c.id = 1;
  Series s;
  s.values = std::string(parts[0]);
  if (!parts[1].empty()) s.categories = std::string(parts[1]);
  if (!parts[2].empty()) s.name = std::string(parts[2]);
  c.series.push_back(s);
  (void)chart::derive_source(c.series);
  if (!parts[3].empty()) c.source = std::string(parts[3]);
  sh->charts.push_back(std::move(c));

  Engine e;
  e.documents.push_back(Document::make(std::move(wb), std::nullopt, "Fuzz"));
  e.active = 0;
  (void)e.run_command("chart.switchRowColumn", nlohmann::json::object());
  (void)e.run_command("insert.chartRecommendations", {{"range", std::string(parts[4])}});
  // The chart data commands read a range and a category text with their own sheet prefixes.
  (void)e.run_command("chart.selectData", {{"range", std::string(parts[4])}, {"categories", std::string(parts[1])}});
  (void)e.run_command("chart.selectData", {{"categories", std::string(parts[3])}, {"removeSeries", {0, 1}}});
  return 0;
}
