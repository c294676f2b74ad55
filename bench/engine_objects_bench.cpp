// The object and rule commands through the engine: a conditional-format rule added in front of
// 10,000 others, and 100 edits after a 32 MiB picture (undo steps share the picture's bytes, so the
// peak resident size stays far below 100 copies).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "tabryn/core/picture.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/files/base64.h"
#include "bench_support.h"

namespace tabryn {
namespace {

using bench::check;

using nlohmann::json;

void BM_ConditionalFormatOver10000Rules(benchmark::State& state) {
  Workbook wb = Workbook::make();
  Sheet* s = wb.sheet_mut(0);
  for (uint32_t i = 0; i < 10'000; ++i) {
    CondFormat f;
    f.ranges = {RangeRef{{i, 0}, {i, 3}}};
    f.rule = CfRule::Blanks{};
    f.priority = i + 1;
    s->cond_formats.push_back(std::move(f));
  }
  Engine e;
  e.documents.push_back(Document::make(std::move(wb), std::nullopt, "Bench"));
  e.active = 0;
  const json p = {{"range", "F1:F100"}, {"rule", {{"type", "cellIs"}, {"operator", "greater"}, {"value", 5}}}};
  for (auto _ : state) {
    auto r = e.run_command("home.conditionalFormat", p);
    check(r.has_value(), "rule added");
    state.PauseTiming();
    check(e.run_command("edit.undo", json::object()).has_value(), "undo");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ConditionalFormatOver10000Rules)->Unit(benchmark::kMillisecond);

void BM_BigPictureThen100Edits(benchmark::State& state) {
  // Noise does not compress: 4,096 × 2,048 RGBA pixels make a PNG of about 32 MiB.
  constexpr uint32_t kWidth = 4'096, kHeight = 2'048;
  std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
  uint32_t x = 2463534242u;
  for (auto& b : rgba) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  const auto png = picture::encode_png_rgba(kWidth, kHeight, rgba);
  check(png.has_value(), "encode");
  rgba = {};
  const std::string payload =
      engine::base64_encode(std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  for (auto _ : state) {
    Engine e;
    e.new_workbook();
    check(e.run_command("insert.picture", {{"base64", payload}}).has_value(), "picture");
    for (int i = 0; i < 100; ++i) {
      check(e.run_command("cell.set", {{"cell", "A" + std::to_string(i + 1)}, {"input", i}}).has_value(), "edit");
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["png_MiB"] = double(png->size()) / (1 << 20);
  state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_BigPictureThen100Edits)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tabryn

BENCHMARK_MAIN();
