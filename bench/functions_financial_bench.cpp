// The financial family's iterated functions: IRR and XIRR over 100,000 cash flows, and YIELD lifted over
// 10,000 settlement dates of bonds with 20 coupons left. Each benchmark checks its answer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "tabryn/functions/families/financial.h"
#include "tabryn/functions/registry.h"

namespace {

using namespace tabryn;
using functions::Arg;

constexpr size_t kFlows = 100'000;
constexpr double kRate = 0.0001;
constexpr double kPayment = 100;

const functions::FunctionRegistry& reg() {
  static constexpr functions::FamilyTable kFamilies[] = {&functions::definitions_financial};
  static const functions::FunctionRegistry r{kFamilies};
  return r;
}

Value column(std::vector<Value> values) {
  const size_t n = values.size();
  return Value::from_array(*Array::from_vec(n, 1, std::move(values)));
}

// An outlay followed by kFlows - 1 equal payments whose present value at kRate is the outlay.
Value annuity_flows() {
  const double n = kFlows - 1;
  const double outlay = kPayment * (1 - std::pow(1 + kRate, -n)) / kRate;
  std::vector<Value> v(kFlows, Value::number(kPayment));
  v[0] = Value::number(-outlay);
  return column(std::move(v));
}

void check_rate(benchmark::State& state, const Value& v, double expected) {
  if (!v.is_number() || std::fabs(v.as_number() - expected) > 1e-9) state.SkipWithError("wrong answer");
}

void BM_Irr(benchmark::State& state) {
  const Arg args[] = {{annuity_flows(), true}};
  functions::NullFunctionEnv env;
  for (auto _ : state) {
    Value v = functions::call_function(*reg().find("IRR"), args, env);
    check_rate(state, v, kRate);
    benchmark::DoNotOptimize(v);
  }
}

// The same flows a day apart: a yearly rate of (1 + kRate)^365 - 1.
void BM_Xirr(benchmark::State& state) {
  std::vector<Value> dates(kFlows);
  for (size_t i = 0; i < kFlows; ++i) dates[i] = Value::number(40000.0 + static_cast<double>(i));
  const Arg args[] = {{annuity_flows(), true}, {column(std::move(dates)), true}};
  functions::NullFunctionEnv env;
  for (auto _ : state) {
    Value v = functions::call_function(*reg().find("XIRR"), args, env);
    check_rate(state, v, std::pow(1 + kRate, 365) - 1);
    benchmark::DoNotOptimize(v);
  }
}

// Settlements from 16 November 2020 over the following 180 days, maturity 15 November 2030, twice a
// year: 20 coupons left in every cell.
void BM_YieldLifted(benchmark::State& state) {
  constexpr size_t kCells = 10'000;
  std::vector<Value> settlements(kCells);
  for (size_t i = 0; i < kCells; ++i) settlements[i] = Value::number(44151.0 + static_cast<double>(i % 180));
  const Arg args[] = {{column(std::move(settlements)), false}, {Value::number(47802), false},
                      {Value::number(0.0575), false},          {Value::number(95), false},
                      {Value::number(100), false},             {Value::number(2), false}};
  functions::NullFunctionEnv env;
  for (auto _ : state) {
    Value v = functions::call_function(*reg().find("YIELD"), args, env);
    if (!v.is_array() || v.as_array().data.size() != kCells) {
      state.SkipWithError("wrong answer");
    } else {
      for (const Value& y : v.as_array().data) {
        if (!y.is_number() || y.as_number() < 0.06 || y.as_number() > 0.07) state.SkipWithError("wrong answer");
      }
    }
    benchmark::DoNotOptimize(v);
  }
}

BENCHMARK(BM_Irr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xirr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YieldLifted)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
