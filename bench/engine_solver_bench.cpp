// The solver's hot paths: a GRG solve whose every evaluation recalculates a copy of a 100,000-cell
// workbook (only the written band may be copied), and the dense simplex tableau of a linear program
// with 200 variables and 1,000 rows. Each run checks its answer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "solver/solver.h"
#include "tabryn/engine/engine.h"
#include "bench_support.h"

namespace tabryn {
namespace {

using bench::check;

// 50 variables in A1:A50 (all 0), targets in B1:B50, squared gaps in C1:C50 and their sum in E1; the
// rest of the 100,000 cells are constants in columns G to P that no formula reads.
void fill_workbook(Engine& e) {
  e.new_workbook();
  std::vector<std::vector<nlohmann::json>> rows;
  for (int r = 1; r <= 50; ++r) {
    check(bool(e.run_command("cell.set", {{"cell", "A" + std::to_string(r)}, {"input", "0"}})), "variable");
    check(bool(e.run_command("cell.set", {{"cell", "B" + std::to_string(r)}, {"input", std::to_string(r % 7 + 1)}})),
          "target");
    check(bool(e.run_command("cell.set", {{"cell", "C" + std::to_string(r)},
                                          {"input", "=(A" + std::to_string(r) + "-B" + std::to_string(r) + ")^2"}})),
          "gap");
  }
  check(bool(e.run_command("cell.set", {{"cell", "E1"}, {"input", "=SUM(C1:C50)"}})), "objective");
  nlohmann::json block = nlohmann::json::array();
  for (int r = 0; r < 9985; ++r) {
    nlohmann::json row = nlohmann::json::array();
    for (int c = 0; c < 10; ++c) row.push_back(r * 10 + c);
    block.push_back(std::move(row));
  }
  check(bool(e.run_command("range.setValues", {{"range", "G1:P9985"}, {"values", block}})), "filler");
}

void BM_SolverGrg50Variables(benchmark::State& state) {
  Engine e;
  fill_workbook(e);
  const nlohmann::json params = {{"objective", "E1"}, {"goal", "min"}, {"variables", "A1:A50"},
                                 {"nonNegative", false}, {"keep", false}, {"saveModel", false}};
  uint64_t evaluations = 0;
  for (auto _ : state) {
    auto r = e.run_command("data.solver", params);
    check(r.has_value(), "solve ran");
    check((*r)["status"] == "converged", "converged");
    check(std::fabs((*r)["values"]["A10"].get<double>() - 4) < 1e-4, "A10 reaches its target");
    evaluations += (*r)["evaluations"].get<uint64_t>();
  }
  state.counters["evaluations"] = benchmark::Counter(double(evaluations) / double(state.iterations()));
  state.counters["evaluations_per_s"] = benchmark::Counter(double(evaluations), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SolverGrg50Variables)->Unit(benchmark::kMillisecond);

// The same workbook with a Rosenbrock chain over the variables: GRG does not converge within the
// default budget, so the solve spends all 20,000 evaluations.
void BM_SolverGrgFullBudget(benchmark::State& state) {
  Engine e;
  fill_workbook(e);
  for (int r = 1; r < 50; ++r) {
    const std::string a = "A" + std::to_string(r), b = "A" + std::to_string(r + 1);
    check(bool(e.run_command("cell.set", {{"cell", "C" + std::to_string(r)},
                                          {"input", "=100*(" + b + "-" + a + "^2)^2+(1-" + a + ")^2"}})),
          "chain term");
  }
  check(bool(e.run_command("cell.set", {{"cell", "C50"}, {"input", "0"}})), "last term");
  const nlohmann::json params = {{"objective", "E1"}, {"goal", "min"}, {"variables", "A1:A50"},
                                 {"nonNegative", false}, {"keep", false}, {"saveModel", false}};
  uint64_t evaluations = 0;
  for (auto _ : state) {
    auto r = e.run_command("data.solver", params);
    check(r.has_value(), "solve ran");
    check((*r)["status"] == "iterationLimit" || (*r)["status"] == "converged", "a status with a solution");
    check((*r)["objective"].get<double>() < 49, "the chain improved on its start");
    evaluations += (*r)["evaluations"].get<uint64_t>();
  }
  state.counters["evaluations"] = benchmark::Counter(double(evaluations) / double(state.iterations()));
  state.counters["evaluations_per_s"] = benchmark::Counter(double(evaluations), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SolverGrgFullBudget)->Unit(benchmark::kMillisecond);

// max c·x with 900 rows a·x <= b and 100 rows a·x >= small (so phase 1 runs), x >= 0.
LinearModel dense_program(size_t n, size_t m) {
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> coef(0.0, 1.0), rhs(50.0, 100.0), small(1.0, 5.0);
  LinearModel lp;
  lp.objective.resize(n);
  for (double& c : lp.objective) c = -(0.5 + coef(rng));
  for (size_t i = 0; i < m; ++i) {
    LinearRow row;
    row.coefficients.resize(n);
    for (double& a : row.coefficients) a = coef(rng);
    const bool at_least = i % 10 == 9;
    row.relation = at_least ? ScalarRelation::GreaterEqual : ScalarRelation::LessEqual;
    row.rhs = at_least ? small(rng) : rhs(rng);
    lp.rows.push_back(std::move(row));
  }
  return lp;
}

void BM_SimplexDense200x1000(benchmark::State& state) {
  const size_t n = 200, m = 1000;
  const LinearModel lp = dense_program(n, m);
  const std::vector<double> lower(n, 0.0), upper(n, solver::kInf);
  uint64_t pivots = 0;
  for (auto _ : state) {
    uint64_t work = std::max<uint64_t>(solver::kSimplexWorkFloor, (m + 2 * n + 1) * (4 * n + 2 * m + 1));
    const uint64_t before = solver::simplex_pivot_counter();
    EngineResult r = solver::simplex(lp, lower, upper, work);
    pivots = solver::simplex_pivot_counter() - before;
    check(r.kind == EngineResult::Kind::Solved, "solved");
    for (const LinearRow& row : lp.rows) {
      double s = 0;
      for (size_t j = 0; j < n; ++j) s += row.coefficients[j] * r.point[j];
      const bool ok = row.relation == ScalarRelation::LessEqual ? s <= row.rhs + 1e-6 : s >= row.rhs - 1e-6;
      check(ok, "rows hold");
    }
  }
  state.counters["pivots"] = benchmark::Counter(double(pivots));
}
BENCHMARK(BM_SimplexDense200x1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabryn

BENCHMARK_MAIN();
