// Parse and print of a realistic mix of 100,000 formulas: references and ranges, arithmetic, nested
// calls, text, sheet-qualified and whole-column references, structured references and array constants.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tabryn/formula/expr.h"
#include "tabryn/formula/parser.h"

namespace {

std::vector<std::string> make_formulas(int n) {
  // The formulas cycle through ten templates by i % 10. The row r runs from 1 to 5000 and r2 = r +
  // 19, so i = 1 gives "SUM(A2:A21)". None of the texts starts with "=".
  std::vector<std::string> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    std::string r = std::to_string(i % 5000 + 1);
    std::string r2 = std::to_string(i % 5000 + 20);
    switch (i % 10) {
      case 0: out.push_back("A" + r + "+B" + r); break;
      case 1: out.push_back("SUM(A" + r + ":A" + r2 + ")"); break;
      case 2: out.push_back("IF(C" + r + ">0,D" + r + "/C" + r + ",\"n/a\")"); break;
      case 3: out.push_back("VLOOKUP($A" + r + ",Data!$A$1:$F$500,3,FALSE)"); break;
      case 4: out.push_back("ROUND(AVERAGE(B" + r + ":F" + r + ")*1.175,2)"); break;
      case 5: out.push_back("SUMIFS('Sales 2024'!C:C,'Sales 2024'!A:A,A" + r + ",'Sales 2024'!B:B,\">=\"&B1)"); break;
      // Cases 6 and 8 do not depend on i, so those texts repeat unchanged.
      case 6: out.push_back("Sales[@Qty]*Sales[@[Unit Price]]"); break;
      case 7: out.push_back("IFERROR(INDEX($B$2:$B$900,MATCH(E" + r + ",$A$2:$A$900,0)),0)"); break;
      case 8: out.push_back("SUMPRODUCT((A1:A100=\"x\")*(B1:B100))+{1,2,3;4,5,6}"); break;
      default: out.push_back("-G" + r + "^2+H" + r + "%&TEXT(NOW(),\"yyyy-mm-dd\")"); break;
    }
  }
  return out;
}

const std::vector<std::string>& formulas() {
  // The formulas are built once, on first use, and shared by the check and all benchmarks.
  static const std::vector<std::string> f = make_formulas(100000);
  return f;
}

// The answer every run must reproduce: each formula prints back exactly as written.
void check_round_trip() {
  // Any parse failure, or any text that prints differently, aborts the process before a benchmark
  // runs.
  for (const std::string& f : formulas()) {
    auto e = tabryn::formula::parse(f);
    if (!e || e->to_text() != f) {
      std::fprintf(stderr, "round trip failed for %s\n", f.c_str());
      std::abort();
    }
  }
}

void BM_Parse(benchmark::State& state) {
  const auto& fs = formulas();
  for (auto _ : state) {
    for (const std::string& f : fs) {
      // The time also includes destroying each parsed tree at the end of its loop pass.
      auto e = tabryn::formula::parse(f);
      benchmark::DoNotOptimize(e);
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(fs.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_Print(benchmark::State& state) {
  std::vector<tabryn::Expr> trees;
  // The dereference relies on check_round_trip, run first in main, having parsed every formula.
  for (const std::string& f : formulas()) trees.push_back(*tabryn::formula::parse(f));
  std::string out;
  for (auto _ : state) {
    size_t bytes = 0;
    for (const tabryn::Expr& t : trees) {
      // The string is cleared but keeps its buffer, so the loop times writing rather than
      // allocation.
      out.clear();
      t.write_text(out);
      bytes += out.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(trees.size()));
}
BENCHMARK(BM_Print)->Unit(benchmark::kMillisecond);

void BM_ParseLongChain(benchmark::State& state) {
  std::string text = "A1";
  // The text is "A1+A2+…+AN" with N terms, for N of 1000 or 100,000.
  for (int i = 2; i <= state.range(0); ++i) text += "+A" + std::to_string(i);
  for (auto _ : state) {
    auto e = tabryn::formula::parse(text);
    benchmark::DoNotOptimize(e);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseLongChain)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The round trip runs before flags are read, so every invocation pays for it.
  check_round_trip();
  benchmark::Initialize(&argc, argv);
  // Unrecognized command-line arguments end the program with status 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
