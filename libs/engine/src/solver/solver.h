// The solver: its model (parsed from command parameters or from the hidden names a sheet keeps), the
// evaluation of a model at a point on a scratch copy of the workbook, the three engines (GRG
// Nonlinear, Simplex LP, the evolutionary search), branch and bound over the first two, the driver
// that picks among them, and the Answer and Limits reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/core/cell_ref.h"
#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/ops/list_transforms.h"
#include "tabryn/engine/ops/whatif.h"
#include "tabryn/model/workbook.h"

namespace tabryn {

class Engine;

// ---- limits ----
namespace solver {
inline constexpr std::string_view kCommandId = "data.solver";
inline constexpr std::string_view kReportCommandId = "data.solverReport";
inline constexpr size_t kMaxVariableCells = 200;
inline constexpr size_t kMaxConstraints = 1000;
inline constexpr size_t kMaxConstraintCells = 1000;
inline constexpr uint64_t kDefaultBudget = 20000;
inline constexpr uint64_t kMaxBudget = 200000;
inline constexpr size_t kGrgNodeLimit = 200;
inline constexpr size_t kSimplexNodeLimit = 10000;
inline constexpr uint64_t kSimplexWorkFloor = 2'000'000'000;
inline constexpr size_t kMaxReportNumber = 10000;
inline constexpr size_t kMaxReportMessageChars = 500;
inline constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace solver

// ---- model ----

enum class SolverGoalKind : uint8_t { Max, Min, Value };
struct SolverGoal {
  SolverGoalKind kind = SolverGoalKind::Max;
  double target = 0;  // only for Value
  bool operator==(const SolverGoal&) const = default;
};

enum class SolverMethod : uint8_t { Simplex, Grg, Evolutionary };
enum class SolverRelation : uint8_t { LessEqual, Equal, GreaterEqual, Integer, Binary };

struct SolverRhs {
  enum class Kind : uint8_t { None, Constant, Cells };
  Kind kind = Kind::None;
  double constant = 0;
  std::vector<CellRef> cells;
  bool operator==(const SolverRhs&) const = default;
};

struct SolverConstraint {
  std::string lhs_text;
  std::vector<CellRef> lhs;
  SolverRelation relation = SolverRelation::LessEqual;
  std::string rhs_text;
  SolverRhs rhs;
  bool operator==(const SolverConstraint&) const = default;
};

struct EvolutionaryOptions {
  uint32_t population_size = 100;
  double mutation_rate = 0.075;
  uint32_t random_seed = 0;
  double convergence = 0.0001;
  uint32_t generations_without_improvement = 50;
  bool require_bounds = true;
  bool operator==(const EvolutionaryOptions&) const = default;
};

struct SolverModel {
  size_t sheet = 0;
  CellRef objective;
  SolverGoal goal;
  std::string variables_text;
  std::vector<CellRef> variables;
  std::vector<SolverConstraint> constraints;
  bool non_negative = true;
  SolverMethod method = SolverMethod::Grg;
  EvolutionaryOptions evolutionary;
};

// ---- evaluation ----

// LessEqual, GreaterEqual, Equal: the order of the scalar comparisons and linear rows.
using ScalarRelation = solver::Relation;
using LinearRow = solver::ConstraintRow;

struct ScalarConstraint {
  CellRef lhs;
  double constant = 0;
  std::optional<CellRef> rhs_cell;
  ScalarRelation relation = ScalarRelation::LessEqual;
};

struct SolverEvaluator {
  WhatIfContext context;
  size_t sheet = 0;
  CellRef objective;
  std::vector<CellRef> variables;
  std::vector<ScalarConstraint> constraints;
  std::optional<size_t> objective_override;
  uint64_t used = 0;
  uint64_t budget = 0;
};

struct ModelEvaluation {
  std::vector<double> differences;
  double objective = 0;
};

struct TrialPoint {
  std::vector<double> point;
  double merit = 0;
  double violation = 0;
};

struct EngineResult {
  enum class Kind : uint8_t { Solved, Infeasible, Unbounded, BudgetExhausted };
  Kind kind = Kind::Infeasible;
  std::vector<double> point;  // Solved only
  double objective = 0;       // Solved only
  bool converged = false;     // Solved only

  static EngineResult solved(std::vector<double> p, double objective, bool converged) {
    return {Kind::Solved, std::move(p), objective, converged};
  }
  static EngineResult of(Kind k) { return {k, {}, 0, false}; }
};

// ---- driver ----

struct SolverBounds {
  std::vector<double> lower;
  std::vector<double> upper;
  std::vector<uint8_t> integer_flags;
  std::vector<ScalarConstraint> scalar_constraints;
};

enum class EvolutionaryStop : uint8_t { Converged, NoImprovement, Budget };

struct SolverResult {
  EngineResult outcome;
  bool not_linear = false;
  std::optional<EvolutionaryStop> evolutionary_stop;
};

enum class SolverStatus : uint8_t {
  Optimal, Converged, CannotImprove, IterationLimit, Infeasible, Unbounded, NotLinear
};

struct LinearModel {
  std::vector<double> objective;
  std::vector<LinearRow> rows;
  uint64_t work_budget = 0;
};

// ---- reports ----

enum class SolverReportKind : uint8_t { Answer, Limits };

struct SolverReportInputs {
  std::vector<double> original;
  std::vector<double> values;
  std::string message;
  SolverModel model;
  SolverBounds bounds;
  uint64_t budget = solver::kDefaultBudget;
};

struct SolverReportCell {
  Value value;
  uint32_t row = 0;
  uint32_t col = 0;
  bool bold = false;
};

struct SolverReport {
  std::string name;
  std::vector<SolverReportCell> cells;
};

namespace solver {

// ---- model parameters (parse.cpp) ----

// Parses the parameter object against the active document's current workbook; the first failure in
// the order objective, goal, variables, constraints, method is returned.
std::expected<SolverModel, CmdError> model_params(const Engine& engine, const nlohmann::json& params);
// The same against a given workbook (what model_params does once it has the document).
std::expected<SolverModel, CmdError> model_params_in(const Workbook& book, const nlohmann::json& params);
// The six evolutionary options, defaults for anything missing or unreadable; never fails.
EvolutionaryOptions evolutionary_options(const nlohmann::json& params);
// One entry of "constraints", resolved on the model sheet.
std::expected<SolverConstraint, CmdError> parse_constraints(std::span<const SheetRef> sheets, size_t model_sheet,
                                                            const nlohmann::json& entry);
// A comma-separated reference list: its one sheet and its cells (row by row, duplicates kept).
std::expected<std::pair<size_t, std::vector<CellRef>>, CmdError> resolve_cells(std::span<const SheetRef> sheets,
                                                                               std::string_view text,
                                                                               size_t default_sheet, size_t limit);
std::optional<SolverRelation> parse_relation(std::string_view text);
// Trimmed typed-input number (1900 dates), finite only.
std::optional<double> parse_number_text(std::string_view text);
// The goal's target from "value": a JSON number, or a string read as parse_number_text.
std::optional<double> value_param(const nlohmann::json& params);
CmdError variables_error(const CmdError& e);
// The row label (leftwards) and column label (upwards) of a cell, joined by a space.
std::string cell_label(const Sheet& sheet, CellRef cell);
// Shortest round-trip decimal digits in fixed notation ("10", "0.5", "-12.25"); -0 gives "0".
std::string number_text(double x);

// ---- storage in defined names (storage.cpp) ----

void save_model_names(Workbook& book, const SolverModel& model);
std::optional<nlohmann::json> load_model_names(const Workbook& book, size_t sheet);
nlohmann::json model_to_params(std::span<const SheetRef> sheets, const SolverModel& model);
std::optional<std::string> read_name(std::span<const DefinedName> names, size_t sheet, std::string_view name);
std::string qualify_refs(std::string_view sheet_name, std::string_view text);
std::string unqualify_refs(std::string_view text);
std::vector<std::string> constraint_strings(std::span<const SolverConstraint> constraints);
// The sheet name as it stands before "!": bare when made only of letters, digits, "." and "_" and
// not starting with a digit, else quoted with inner quotes doubled.
std::string quote_sheet_name(std::string_view name);

// ---- evaluation (evaluate.cpp) ----

SolverEvaluator make_evaluator(WhatIfContext context, const SolverModel& model,
                               std::vector<ScalarConstraint> constraints, uint64_t budget);
std::optional<ModelEvaluation> evaluate(SolverEvaluator& ev, std::span<const double> point);
std::optional<double> evaluate_unbudgeted(SolverEvaluator& ev, std::span<const double> point);
std::optional<TrialPoint> evaluate_trial(const SolverGoal& goal, SolverEvaluator& ev, std::vector<double> point);
void project_point(std::span<const double> lower, std::span<const double> upper,
                   std::span<const uint8_t> integer_flags, std::span<double> point);
// The merit of an objective value: -f for Max, f for Min, (f - target)^2 for Value.
double merit_of(const SolverGoal& goal, double objective) noexcept;
// Per constraint: its difference, negated for GreaterEqual.
double signed_difference(ScalarRelation r, double difference) noexcept;
double violation_of(std::span<const ScalarConstraint> constraints, std::span<const double> differences) noexcept;
// A number as an evaluation reads a cell: Number, Bool 1/0, Empty 0, anything else NaN.
double number_of(const Value& v) noexcept;
// The largest of 1 and the absolute constants of the scalar constraints.
double constraint_scale(std::span<const ScalarConstraint> constraints) noexcept;

// ---- engines ----

EngineResult grg(SolverEvaluator& ev, std::span<const double> start, std::span<const double> lower,
                 std::span<const double> upper, const SolverGoal& goal);
std::optional<std::vector<double>> fd_gradient(SolverEvaluator& ev, std::span<const double> point,
                                               std::span<const double> lower, std::span<const double> upper,
                                               const SolverGoal& goal, std::span<const double> lambda, double rho);
struct GrgNodeContext {
  std::span<const double> start;
  SolverEvaluator* evaluator = nullptr;
  SolverGoal goal;
};
EngineResult grg_node(void* context, std::span<const double> lower, std::span<const double> upper);

EngineResult simplex(const LinearModel& lp, std::span<const double> lower, std::span<const double> upper,
                     uint64_t& work_budget);
enum class PivotOutcome : uint8_t { Optimal, Unbounded, BudgetExhausted };
// The pivoting loop; `pivots` counts the pivots made (for the benchmark and tests).
PivotOutcome simplex_iterate(std::vector<std::vector<double>>& rows, std::vector<size_t>& basis,
                             std::vector<double>& objective, std::span<const uint8_t> eligible, uint64_t& work_budget,
                             uint64_t* pivots = nullptr);
void simplex_pivot(std::vector<std::vector<double>>& rows, std::vector<double>& objective, size_t row, size_t col);
// Total pivots made by simplex_iterate on this thread (a diagnostic for benchmarks and tests).
uint64_t& simplex_pivot_counter() noexcept;

struct SimplexNodeContext {
  const LinearModel* lp = nullptr;
  uint64_t* work_budget = nullptr;
};
EngineResult simplex_node(void* context, std::span<const double> lower, std::span<const double> upper);

using NodeSolver = EngineResult (*)(void* context, std::span<const double> lower, std::span<const double> upper);
EngineResult branch_and_bound(std::span<const double> lower, std::span<const double> upper,
                              std::span<const uint8_t> integer_flags, size_t node_limit, double gap, void* context,
                              NodeSolver node_solver);

// ---- driver (driver.cpp, evolutionary.cpp) ----

SolverBounds derive_bounds(const SolverModel& model);
SolverResult solve(SolverEvaluator& ev, const SolverModel& model, const SolverGoal& goal, std::span<const double> start,
                   std::span<const double> lower, std::span<const double> upper, std::span<const uint8_t> integer_flags,
                   double integer_tolerance);
SolverResult evolutionary(SolverEvaluator& ev, const SolverModel& model, const SolverGoal& goal,
                          std::span<const double> start, std::span<const double> lower, std::span<const double> upper,
                          std::span<const uint8_t> integer_flags);
SolverStatus status_of(const SolverResult& result, SolverMethod method);
std::string_view status_word(SolverStatus s);
std::string_view status_message(const SolverResult& result, SolverMethod method);
bool has_solution(const SolverResult& result) noexcept;

// The SplitMix64 generator of the evolutionary search.
struct SplitMix64 {
  uint64_t state = 0;
  explicit SplitMix64(uint64_t seed) : state(seed ^ 0x2545F4914F6CDD1DULL) {}
  uint64_t next() noexcept {
    state += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double uniform() noexcept { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  size_t index(size_t count) noexcept { return static_cast<size_t>(next() % count); }
};

// ---- command helpers ----

std::vector<double> start_point(std::span<const CellRef> variables, const Sheet& sheet);
std::string cell_name(CellRef c);  // "B2"

// ---- reports (reports.cpp) ----

std::expected<std::optional<std::vector<SolverReportKind>>, CmdError> parse_reports(std::string_view command_id,
                                                                                    const nlohmann::json& params);
std::expected<std::vector<std::string>, CmdError> write_reports(Engine& engine, std::span<const SolverReportKind> kinds,
                                                                const SolverReportInputs& inputs);
std::optional<std::string> report_sheet_name(std::span<const SheetRef> sheets, std::span<const SolverReport> built,
                                             SolverReportKind kind, size_t n);
void report_title_rows(std::vector<SolverReportCell>& cells, SolverReportKind kind, std::string_view sheet_name);
uint32_t report_block(std::vector<SolverReportCell>& cells, uint32_t header_row, std::span<const std::string_view> headers,
                      const std::vector<std::vector<Value>>& rows);
std::vector<double> evaluate_cells(const SolverModel& model, WhatIfContext& snapshot, std::span<const double> point,
                                   std::span<const CellRef> cells);
std::vector<double> current_variable_values(const Sheet& sheet, std::span<const CellRef> variables);
std::expected<std::vector<double>, CmdError> cell_values_param(std::span<const double> defaults,
                                                               const nlohmann::json& params,
                                                               std::span<const CellRef> variables,
                                                               std::string_view key);
// Builds the report cells without writing anything (exposed for tests).
SolverReport answer_report(WhatIfContext& snapshot, const Sheet& model_sheet, const SolverReportInputs& inputs);
SolverReport limits_report(WhatIfContext& snapshot, const Sheet& model_sheet, const SolverReportInputs& inputs);

}  // namespace solver

namespace cmd::solver {
std::expected<nlohmann::json, CmdError> run(Engine& engine, const nlohmann::json& params);
std::expected<nlohmann::json, CmdError> report(Engine& engine, const nlohmann::json& params);
}  // namespace cmd::solver

}  // namespace tabryn
