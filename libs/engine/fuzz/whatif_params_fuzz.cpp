// Fuzz target: the what-if commands read reference lists, criteria texts, targets and forecast
// options from client texts, and the scenario store from a workbook file. Arbitrary texts go through
// the criteria reader and test, the cell-list and cell readers, the scenario store loader and whole
// runs of the commands with the text in each parameter.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "tabryn/engine/engine.h"
#include "tabryn/jsonfmt/scenarios_json.h"
#include "whatif/whatif_ops.h"

using namespace tabryn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Parameters reach the commands through the JSON reader, which admits only valid UTF-8; ASCII
  // stands in for that here.
  for (unsigned char ch : text) {
    if (ch >= 0x80) return 0;
  }
  static Engine* engine = [] {
    auto* e = new Engine();
    e->new_workbook();
    for (const char* cell : {"A1", "A2", "A3", "B1", "B2", "B3"}) {
      (void)e->run_command("cell.set", {{"cell", cell}, {"input", std::to_string(cell[1] - '0' + cell[0])}});
    }
    (void)e->run_command("cell.set", {{"cell", "C1"}, {"input", "=A1*B1"}});
    return e;
  }();
  const Workbook& book = *engine->active_document()->book;
  (void)whatif::text_criterion_holds(text, Value::text(text), text, DateSystem::D1900);
  (void)whatif::text_criterion_holds(text, Value::number(3), "3", DateSystem::D1904);
  (void)whatif::resolve_cell_list(book, text, "fuzz", 32);
  (void)whatif::resolve_cell_text(book, text, "cell", "fuzz");
  {
    Workbook store = book;
    store.names.push_back(DefinedName{"_tb_scenarios", std::nullopt, text, std::string(), true});
    (void)json::load_scenarios_checked(store);
  }
  const nlohmann::json runs[] = {
      {"data.goalSeek", {{"set", "C1"}, {"to", text}, {"changing", text}}},
      {"data.dataTable", {{"range", text}, {"columnInput", "D1"}}},
      {"data.dataTable", {{"range", "E1:F3"}, {"rowInput", text}}},
      {"data.consolidate", {{"sources", text}, {"destination", "H1"}}},
      {"data.advancedFilter", {{"range", "A1:B3"}, {"criteria", text}, {"copyTo", "K1"}}},
      {"data.scenarioAdd", {{"name", "s"}, {"changing", text}, {"replace", true}}},
      {"data.scenarioSummary", {{"resultCells", text}}},
      // Few periods: a long horizon is bounded by the command but costly to evaluate under the sanitizers.
      {"data.forecastSheet", {{"range", "A1:B3"}, {"periods", 2}, {"seasonality", text}, {"fillMissing", text}, {"confidence", text}}},
  };
  for (const nlohmann::json& run : runs) {
    if (engine->run_command(run[0].get<std::string>(), run[1])) (void)engine->run_command("edit.undo", {});
  }
  // Keep the workbook from growing across inputs.
  while (engine->active_document()->book->sheets.size() > 1) (void)engine->run_command("edit.undo", {});
  return 0;
}
