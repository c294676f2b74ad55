// Rendering a million numbers through General, "#,##0.00", a date format and a fraction format.
// Each benchmark checks a few known renderings first and a checksum of the text lengths after.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tabryn/numfmt/render.h"

using namespace tabryn;

namespace {

// Each benchmark renders this many values per iteration.
constexpr size_t kCount = 1'000'000;

std::vector<double> make_values(double scale, double offset) {
  std::vector<double> v(kCount);
  // A fixed seed for the shift-xor steps below makes every run render the same values.
  uint64_t s = 0x9E3779B97F4A7C15ull;
  for (double& x : v) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    // The top 53 bits divided by 2^53 give a fraction in [0, 1), so x falls in [offset, offset +
    // scale); for General that is [-1e6, 1e6).
    x = offset + scale * double(s >> 11) / double(1ull << 53);
  }
  return v;
}

void expect(const numfmt::NumberFormat& f, double x, const char* want) {
  const std::string got = numfmt::format_number(f, x, DateSystem::D1900).rendered.text;
  if (got != want) {
    std::fprintf(stderr, "wrong rendering of %.17g through \"%s\": \"%s\" (want \"%s\")\n", x, f.code.c_str(),
                 got.c_str(), want);
    // Aborting keeps a wrong renderer from ever being timed.
    std::abort();
  }
}

// `cents` rounds the values to two decimals, as typed amounts are (short decimal texts).
void run(benchmark::State& state, const char* code, double scale, double offset,
         std::initializer_list<std::pair<double, const char*>> checks, bool cents = false) {
  auto f = numfmt::compile(code);
  // The known renderings are checked before any timing, against the same compiled format the loop
  // uses.
  for (const auto& [x, want] : checks) expect(*f, x, want);
  std::vector<double> values = make_values(scale, offset);
  if (cents) {
    // Rounding to two decimals, for example 1234.5678 to 1234.57, makes the inputs short decimal
    // texts.
    for (double& x : values) x = std::round(x * 100) / 100;
  }
  size_t total = 0;
  for (auto _ : state) {
    // The total is reset each pass so avg_len reflects a single pass over the values.
    total = 0;
    for (double x : values) total += numfmt::format_number(*f, x, DateSystem::D1900).rendered.text.size();
    benchmark::DoNotOptimize(total);
  }
  // A zero total means nothing was rendered at all.
  if (total == 0) std::abort();
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
  state.counters["avg_len"] = double(total) / double(kCount);
}

void BM_General(benchmark::State& state) {
  run(state, "General", 2e6, -1e6, {{1234567890123.0, "1.23457E+12"}, {0.1 + 0.2, "0.3"}, {-1234.5, "-1234.5"}});
}

void BM_Grouped(benchmark::State& state) {
  run(state, "#,##0.00", 2e7, -1e7, {{1234.5, "1,234.50"}, {-1234567.891, "-1,234,567.89"}, {0, "0.00"}});
}

void BM_GroupedCents(benchmark::State& state) {
  run(state, "#,##0.00", 2e7, -1e7, {{1234.5, "1,234.50"}}, true);
}

void BM_Date(benchmark::State& state) {
  // Serials from 1 to 60001 stay within the date range; under D1900, serial 60 renders as
  // 1900-02-29, which the check pins.
  run(state, "yyyy-mm-dd h:mm:ss", 60000, 1, {{45292.75, "2024-01-01 18:00:00"}, {60, "1900-02-29 0:00:00"}});
}

void BM_Fraction(benchmark::State& state) {
  run(state, "# ?\?/??", 1000, 0, {{0.75, "  3/4 "}, {3.14159265, "3 14/99"}, {2, "2      "}});
}

}  // namespace

BENCHMARK(BM_General)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grouped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupedCents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Date)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fraction)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
