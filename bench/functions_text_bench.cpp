// The text and engineering functions' own cost over 100,000 cells, called through the registry's
// dispatcher as the evaluator calls them: REGEXREPLACE with a Unicode \w pattern, SUBSTITUTE, TEXTSPLIT,
// CONVERT, and REGEXTEST compiling a new pattern on every call (the cost the pattern cache saves). Each
// benchmark checks its answer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tabryn/functions/registry.h"

namespace {

using namespace tabryn;
using functions::Arg;

constexpr size_t kCells = 100'000;

const std::vector<Value>& texts() {
  static const std::vector<Value> t = [] {
    std::vector<Value> out;
    out.reserve(kCells);
    for (size_t i = 0; i < kCells; ++i) {
      out.push_back(Value::text("r\u00E9f " + std::to_string(i + 1) + ",part " + std::to_string((i + 1) % 97) + ",x"));
    }
    return out;
  }();
  return t;
}

const functions::FunctionDef& def(std::string_view name) {
  functions::build_registry();
  return *functions::registry().find(name);
}

// Calls `name` once per cell with the cell's value first and `rest` after it; `check` sees each result.
template <class Check>
void run(benchmark::State& state, std::string_view name, const std::vector<Value>& cells, std::vector<Arg> rest,
         Check check) {
  const functions::FunctionDef& f = def(name);
  functions::NullFunctionEnv env;
  std::vector<Arg> args(1 + rest.size());
  for (size_t i = 0; i < rest.size(); ++i) args[i + 1] = rest[i];
  for (auto _ : state) {
    bool ok = true;
    for (const Value& v : cells) {
      args[0].value = v;
      const Value r = functions::call_function(f, args, env);
      ok = ok && check(r);
      benchmark::DoNotOptimize(r);
    }
    if (!ok) state.SkipWithError("wrong answer");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cells.size()));
}

void BM_RegexReplaceWord(benchmark::State& state) {
  run(state, "REGEXREPLACE", texts(), {{Value::text("\\w+")}, {Value::text("w")}},
      [](const Value& r) { return r.is_text() && r.as_text() == "w w,w w,w"; });
}
BENCHMARK(BM_RegexReplaceWord)->Unit(benchmark::kMillisecond);

void BM_Substitute(benchmark::State& state) {
  run(state, "SUBSTITUTE", texts(), {{Value::text("part")}, {Value::text("piece")}},
      [](const Value& r) { return r.is_text() && r.as_text().find("piece") != std::string_view::npos; });
}
BENCHMARK(BM_Substitute)->Unit(benchmark::kMillisecond);

void BM_TextSplit(benchmark::State& state) {
  run(state, "TEXTSPLIT", texts(), {{Value::text(",")}},
      [](const Value& r) { return r.is_array() && r.as_array().cols == 3; });
}
BENCHMARK(BM_TextSplit)->Unit(benchmark::kMillisecond);

void BM_Convert(benchmark::State& state) {
  static const std::vector<Value> numbers = [] {
    std::vector<Value> out;
    for (size_t i = 0; i < kCells; ++i) out.push_back(Value::number(static_cast<double>(i)));
    return out;
  }();
  run(state, "CONVERT", numbers, {{Value::text("mi")}, {Value::text("km")}},
      [](const Value& r) { return r.is_number(); });
}
BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond);

// 1,000 distinct \w patterns, each compiled on its call: what every call would cost without the cache.
void BM_RegexCompileEachCall(benchmark::State& state) {
  std::vector<Value> cells(texts().begin(), texts().begin() + 1000);
  const functions::FunctionDef& f = def("REGEXTEST");
  functions::NullFunctionEnv env;
  size_t round = 0;
  for (auto _ : state) {
    ++round;
    bool ok = true;
    for (size_t i = 0; i < cells.size(); ++i) {
      const Arg args[] = {{cells[i]}, {Value::text("\\w+" + std::to_string(round) + "_" + std::to_string(i) + "|x")}};
      const Value r = functions::call_function(f, args, env);
      ok = ok && r.is_bool() && r.as_bool();
    }
    if (!ok) state.SkipWithError("wrong answer");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cells.size()));
}
BENCHMARK(BM_RegexCompileEachCall)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
