// MCP server hot paths: a read_range tool call over growing ranges on the in-process engine (engine
// read, pretty result text, compact reply line), the tool list, and the argument check.
#include <benchmark/benchmark.h>

#include <string>

#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/mcp/arg_check.h"
#include "tabryn/mcp/backend.h"
#include "tabryn/mcp/server.h"

namespace {

using J = nlohmann::json;
using namespace tabryn;

// A backend whose sheet holds rows x 10 numbers.
std::unique_ptr<HeadlessBackend> filled(int64_t rows) {
  // Each cell holds r * 10 + c + 0.5, so the last of 100 rows is 999.5.
  auto backend = std::make_unique<HeadlessBackend>();
  backend->engine().new_workbook();
  J values = J::array();
  for (int64_t r = 0; r < rows; ++r) {
    J row = J::array();
    for (int c = 0; c < 10; ++c) row.push_back(static_cast<double>(r * 10 + c) + 0.5);
    values.push_back(std::move(row));
  }
  J params = J::object();
  params["range"] = "A1";
  params["values"] = std::move(values);
  (void)engine::run_programmatic(backend->engine(), "range.setValues", std::move(params));
  return backend;
}

void BM_ReadRangeToolCall(benchmark::State& state) {
  const int64_t rows = state.range(0);
  auto backend = filled(rows);
  // Columns A to J are the ten columns written, so the range covers exactly the filled block.
  const std::string line = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"read_range","arguments":{"range":"A1:J)" +
                           std::to_string(rows) + R"("}}})";
  size_t bytes = 0;
  for (auto _ : state) {
    auto reply = mcp::handle_line(*backend, line);
    if (!reply || reply->find(R"("isError":false)") == std::string::npos ||
        reply->find(std::to_string(rows * 10 - 1) + ".5") == std::string::npos) {
      state.SkipWithError("read_range did not return the sheet");
      break;
    }
    bytes = reply->size();
    benchmark::DoNotOptimize(reply);
  }
  // Items counted are the cells read: rows x 10 per call.
  state.SetItemsProcessed(state.iterations() * rows * 10);
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
// The range grows from 100 to 100,000 rows.
BENCHMARK(BM_ReadRangeToolCall)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ToolsList(benchmark::State& state) {
  HeadlessBackend backend;
  for (auto _ : state) {
    // The request carries no "jsonrpc" field. The benchmark fails if the list lacks
    // list_functions.
    auto reply = mcp::handle_line(backend, R"({"id":1,"method":"tools/list"})");
    if (!reply || reply->find("list_functions") == std::string::npos) {
      state.SkipWithError("tools/list is incomplete");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_ToolsList);

void BM_ArgumentCheck(benchmark::State& state) {
  // The arguments are parsed once, before timing, so only the check for "format_range" is
  // measured.
  const J args = J::parse(R"({"range":"A1:D9","bold":true,"borders":{"preset":"all","style":"thin"},"fontSize":12})");
  for (auto _ : state) {
    auto ok = mcp::check_arguments("format_range", args);
    if (!ok) {
      state.SkipWithError("check refused valid arguments");
      break;
    }
  }
}
BENCHMARK(BM_ArgumentCheck);

}  // namespace

BENCHMARK_MAIN();
