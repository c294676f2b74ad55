// Decoding a cell picture of 8,000 × 2,000 RGBA pixels (64,000,000 bytes of pixels, just inside the
// 64 MiB budget): the check every picture placed in a cell goes through once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tabryn/core/picture.h"

namespace tabryn {
namespace {

void BM_DecodeCellPicture(benchmark::State& state) {
  constexpr uint32_t kWidth = 8'000, kHeight = 2'000;
  std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>((i * 7) ^ (i >> 13));
  const auto png = picture::encode_png_rgba(kWidth, kHeight, rgba);
  if (!png) std::abort();
  for (auto _ : state) {
    auto decoded = picture::decode(*png);
    if (!decoded || decoded->pixels.size() != rgba.size()) {
      std::fprintf(stderr, "benchmark answer wrong: decode\n");
      std::abort();
    }
    benchmark::DoNotOptimize(decoded->pixels.data());
  }
  state.counters["png_bytes"] = double(png->size());
}
BENCHMARK(BM_DecodeCellPicture)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tabryn

BENCHMARK_MAIN();
