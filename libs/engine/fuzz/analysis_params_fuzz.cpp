// Fuzz target: the analysis tool pack's parameters arrive as JSON texts from clients, so arbitrary
// texts go through the strict decimal reader, the lenient flag and tool matching, and a whole run of
// the command with the text as the tool, the input range, the output cell and a number parameter.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "analysis/analysis.h"
#include "tabryn/engine/engine.h"

using namespace tabryn;
namespace tp = analysis::toolpak;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Parameters reach the command through the JSON reader, which admits only valid UTF-8; ASCII
  // stands in for that here.
  for (unsigned char ch : text) {
    if (ch >= 0x80) return 0;
  }
  (void)tp::parse_decimal(text);
  (void)tp::number_param(nlohmann::json{{"k", text}}, "k");
  (void)tp::flag(nlohmann::json{{"k", text}}, "k");
  (void)tp::tool_key(text);
  static Engine* engine = [] {
    auto* e = new Engine();
    e->new_workbook();
    for (const char* cell : {"A1", "A2", "A3", "B1", "B2", "B3"}) {
      (void)e->run_command("cell.set", {{"cell", cell}, {"input", std::to_string(cell[1] - '0' + cell[0])}});
    }
    return e;
  }();
  const size_t cut = text.find('\n');
  const std::string first = text.substr(0, cut);
  const std::string rest = cut == std::string::npos ? std::string() : text.substr(cut + 1);
  for (const char* tool : {"descriptive", "histogram", "regression", "rankPercentile"}) {
    nlohmann::json p = {{"tool", tool}, {"range", first}, {"inputY", "A1:A3"}, {"inputX", first},
                        {"bins", rest},  {"output", rest}, {"confidence", rest}, {"kthLargest", rest}};
    auto r = engine->run_command("data.analysisToolPak", p);
    if (r) (void)engine->run_command("edit.undo", nlohmann::json::object());
  }
  return 0;
}
