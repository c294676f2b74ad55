// The solver commands: "data.solver" reads a model (typed or saved on the sheet), solves it, keeps
// or restores the values, saves the model as hidden names and writes the reports asked for;
// "data.solverReport" writes Answer and Limits reports for a given solution.
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "cmd/families.h"
#include "solver/solver.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::solver {

namespace sv = ::tabryn::solver;

namespace {

// Name of the UI request that run queues when no objective is given.
constexpr std::string_view kSolverRequest = "solver";

// Help text listing the parameters data.solver accepts and the result it returns.
constexpr std::string_view kSolverParams =
    "{objective: \"B10\" (formula cell), goal?: max|min|value (default max), value?: number (for goal value), "
    "variables: \"B2:B4,D1\" (\xE2\x89\xA4" "200 constant cells, same sheet), constraints?: [\"B5 <= 10\", "
    "\"B2:B4 >= C2:C4\", \"B2 int\", \"B3 bin\", {lhs: \"B6\", op: \"=\", rhs: 3 | \"C6\"}], nonNegative?: bool "
    "(default true: variables without a lower bound get 0), method?: grg|simplex|evolutionary (default grg), "
    "populationSize?: 100, mutationRate?: 0.075, randomSeed?: 0 (a fixed seed, so runs repeat), convergence?: "
    "0.0001, generationsWithoutImprovement?: 50, requireBounds?: bool (default true: every variable needs both "
    "bounds; false searches within \xC2\xB1" "100 of the start) (Evolutionary options), keep?: bool (default true; "
    "false restores the original values), saveModel?: bool (default true: hidden solver_* names), "
    "maxEvaluations?: 20000, integerOptimality?: percent (default 0), saved?: bool (solve the sheet's saved "
    "model; other params override), reports?: [answer|limits] (written on new sheets when a solution is found)} "
    "\xE2\x86\x92 {status: optimal|converged|cannotImprove|iterationLimit|infeasible|unbounded|notLinear, message, "
    "objective, values: {cell: value}, original: {cell: value}, model: the model as params, evaluations, changed, "
    "reports?: [sheet names]}. No `objective` \xE2\x86\x92 {model: the saved model} (the menu opens the dialog).";

// Help text for data.solverReport, including how its defaults fall back to the saved model and
// current values.
constexpr std::string_view kSolverReportParams =
    "{reports: [answer|limits], values?: {cell: number} (the solution; default the variable cells' current "
    "values), original?: {cell: number} (the values before solving; default `values`), message?: text (the "
    "result line), model?: data.solver params (default the sheet's saved model, with any data.solver params "
    "given here over it)} \xE2\x86\x92 {sheets: [names]}. Writes Answer and Limits reports on new sheets before the "
    "model's sheet; Limits needs Simplex LP or GRG Nonlinear and no integer constraints. data.solver's result "
    "can be passed as is.";

// "maxEvaluations": a finite number of at least 1, cut to a whole number and capped; else the default.
uint64_t budget_param(const nlohmann::json& p) {
  // For example, 2.7 becomes 2, while 0.5, NaN and absent all give kDefaultBudget. Anything above
  // kMaxBudget is capped.
  auto x = params::get_number(p, "maxEvaluations");
  if (!x || !std::isfinite(*x) || *x < 1) return sv::kDefaultBudget;
  return static_cast<uint64_t>(std::min(std::trunc(*x), double(sv::kMaxBudget)));
}

// Any of three keys can carry the objective. A value that is empty after trimming white space does
// not count.
bool has_objective(const nlohmann::json& p) {
  for (std::string_view key : {"objective", "setObjective", "set"}) {
    auto s = params::get_str(p, key);
    if (s && !core::trim_white_space(*s).empty()) return true;
  }
  return false;
}

// NaN and infinities become JSON null in results.
nlohmann::json number_or_null(double x) { return std::isfinite(x) ? nlohmann::json(x) : nlohmann::json(nullptr); }

// Maps cell names to values, stopping at the shorter of the two spans.
nlohmann::json cell_map(std::span<const CellRef> cells, std::span<const double> values) {
  nlohmann::json out = nlohmann::json::object();
  for (size_t i = 0; i < cells.size() && i < values.size(); ++i) out[sv::cell_name(cells[i])] = number_or_null(values[i]);
  return out;
}

// Adapters from the CommandDef run signature to run and report.
std::expected<nlohmann::json, CmdError> run_solver(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return run(engine, params);
}

std::expected<nlohmann::json, CmdError> run_report(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return report(engine, params);
}

// Both commands need a workbook and are journaled and undoable.
constexpr std::array<CommandDef, 2> kCommands{{
    {.id = sv::kCommandId,
     .label = "Solver\xE2\x80\xA6",
     .menu = {"Data", "Analysis"},
     .params = kSolverParams,
     .enabled = command::enabled_needs_workbook,
     .run = run_solver,
     .journal = true,
     .undoable = true},
    {.id = sv::kReportCommandId,
     .label = "Solver Reports",
     .params = kSolverReportParams,
     .enabled = command::enabled_needs_workbook,
     .run = run_report,
     .journal = true,
     .undoable = true},
}};

}  // namespace

std::span<const CommandDef> commands() { return kCommands; }

std::expected<nlohmann::json, CmdError> run(Engine& engine, const nlohmann::json& given) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  // Non-object params are treated as empty. An empty object has no objective, so it opens the
  // dialog.
  nlohmann::json p = given.is_object() ? given : nlohmann::json::object();

  // Given keys override the saved model. For example, a saved goal of max with a given goal of min
  // solves for min.
  if (params::get_bool(p, "saved") == true) {
    auto saved = sv::load_model_names(*doc->book, doc->book->active_sheet);
    if (!saved) return std::unexpected(CmdError::message("This sheet has no saved Solver model."));
    for (auto& [key, value] : p.items()) (*saved)[key] = value;
    p = std::move(*saved);
  }

  // With no objective, nothing is solved or written. The dialog request is queued and the saved
  // model, or null, is returned.
  if (!has_objective(p)) {
    auto saved = sv::load_model_names(*doc->book, doc->book->active_sheet);
    engine.ui_requests.push_back(UiRequest{std::string(kSolverRequest), nlohmann::json::object()});
    return nlohmann::json{{"model", saved ? std::move(*saved) : nlohmann::json(nullptr)}};
  }

  auto model = sv::model_params(engine, p);
  if (!model) return std::unexpected(std::move(model.error()));
  const uint64_t budget = budget_param(p);
  double gap = 0;
  // A percentage becomes a fraction clamped to 0..1. For example, 5 gives 0.05 and 150 gives 1.
  if (auto x = params::get_number(p, "integerOptimality"); x && std::isfinite(*x)) gap = std::clamp(*x, 0.0, 100.0) / 100;
  // Only an explicit false stops the solution from being written. An absent keep counts as keep.
  const std::optional<bool> keep = params::get_bool(p, "keep");
  const bool save_model = params::get_bool(p, "saveModel").value_or(true);
  auto reports = sv::parse_reports(sv::kCommandId, p);
  if (!reports) return std::unexpected(std::move(reports.error()));
  SolverBounds bounds = sv::derive_bounds(*model);
  if (model->sheet >= doc->book->sheets.size()) return std::unexpected(CmdError::no_workbook());
  // Start values come from the model's sheet, after its index has been checked.
  const std::vector<double> start = sv::start_point(model->variables, *doc->book->sheets[model->sheet]);

  SolverEvaluator ev = sv::make_evaluator(WhatIfContext::from_document(*doc), *model, bounds.scalar_constraints, budget);
  // Checked before solving, so an unbounded variable fails without spending any evaluations.
  if (model->method == SolverMethod::Evolutionary && model->evolutionary.require_bounds) {
    for (size_t i = 0; i < bounds.lower.size(); ++i) {
      if (!std::isfinite(bounds.lower[i]) || !std::isfinite(bounds.upper[i])) {
        return std::unexpected(CmdError::message(
            "The Evolutionary method needs a lower and an upper bound on every variable cell (constraints such as "
            "\"A1:A3 <= 10\"), or requireBounds: false."));
      }
    }
  }

  const SolverResult result = sv::solve(ev, *model, model->goal, start, bounds.lower, bounds.upper,
                                        bounds.integer_flags, gap);
  const std::string_view status = sv::status_word(sv::status_of(result, model->method));
  const std::string message(sv::status_message(result, model->method));
  // Evaluations that solve spent through the evaluator's budget.
  const uint64_t evaluations = ev.used;
  const bool solution = sv::has_solution(result);
  const std::vector<double>& point = result.outcome.point;
  nlohmann::json objective = nullptr;
  if (solution) {
    // The objective is recomputed at the solution outside the budget, so it is still reported when
    // solving used the whole budget.
    if (auto f = sv::evaluate_unbudgeted(ev, point)) objective = number_or_null(*f);
  }
  const bool changed = solution && keep != false;

  // Writing the solution and saving the model share one commit, so they undo together. The commit
  // is skipped when neither is wanted.
  if (changed || save_model) {
    auto committed = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
      if (changed) {
        auto sheet = tx.sheet_mut(model->sheet);
        if (!sheet) return std::unexpected(CmdError::message("no such sheet"));
        for (size_t i = 0; i < model->variables.size() && i < point.size(); ++i) {
          const CellRef c = model->variables[i];
          // Each written cell keeps its effective style and is recorded in tx.changed.
          const uint32_t style = (*sheet)->effective_style(c.row, c.col);
          (*sheet)->set_cell(c.row, c.col, Cell(::tabryn::whatif::trial_value(point[i]), style));
          tx.changed.push_back({model->sheet, c.row, c.col});
        }
      }
      if (save_model) sv::save_model_names(tx.book, *model);
      return {};
    });
    if (!committed) return std::unexpected(std::move(committed.error()));
  }

  // The document pointer is read again after the commit.
  doc = engine.active_document();
  nlohmann::json out = nlohmann::json::object();
  out["status"] = status;
  out["message"] = message;
  out["objective"] = std::move(objective);
  out["values"] = solution ? cell_map(model->variables, point) : nlohmann::json::object();
  // The original values are always the start values, whether or not the solution was kept.
  out["original"] = cell_map(model->variables, start);
  out["model"] = sv::model_to_params(doc->book->sheets, *model);
  out["evaluations"] = evaluations;
  out["changed"] = changed;

  // Reports are written only when requested and a solution exists. This happens after the commit,
  // so the values written above are already in place.
  if (*reports && solution) {
    SolverReportInputs inputs{start, point, message, *model, std::move(bounds), budget};
    auto names = sv::write_reports(engine, **reports, inputs);
    if (!names) return std::unexpected(std::move(names.error()));
    out["reports"] = std::move(*names);
  }
  return out;
}

std::expected<nlohmann::json, CmdError> report(Engine& engine, const nlohmann::json& params) {
  auto kinds = sv::parse_reports(sv::kReportCommandId, params);
  if (!kinds) return std::unexpected(std::move(kinds.error()));
  // Absent and empty reports are distinct errors. Both are rejected.
  if (!*kinds) return std::unexpected(CmdError::invalid_params(sv::kReportCommandId, "missing `reports` (answer, limits)"));
  if ((*kinds)->empty()) {
    return std::unexpected(CmdError::invalid_params(sv::kReportCommandId, "`reports` is empty (answer, limits)"));
  }
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());

  nlohmann::json model_params;
  const nlohmann::json* given = params::get(params, "model");
  // An explicit model object is used as it stands. Otherwise the saved model is used, with every
  // given param laid over it, report keys included.
  if (given && !given->is_null()) {
    if (!given->is_object()) {
      return std::unexpected(CmdError::invalid_params(sv::kReportCommandId, "`model` must be data.solver params"));
    }
    model_params = *given;
  } else {
    model_params = sv::load_model_names(*doc->book, doc->book->active_sheet).value_or(nlohmann::json::object());
    if (params.is_object()) {
      for (auto& [key, value] : params.items()) model_params[key] = value;
    }
  }
  auto model = sv::model_params(engine, model_params);
  if (!model) return std::unexpected(std::move(model.error()));
  SolverBounds bounds = sv::derive_bounds(*model);
  if (model->sheet >= doc->book->sheets.size()) return std::unexpected(CmdError::no_workbook());

  const std::vector<double> present =
      sv::current_variable_values(*doc->book->sheets[model->sheet], model->variables);
  // The solution defaults to the variable cells' current values.
  auto values = sv::cell_values_param(present, params, model->variables, "values");
  if (!values) return std::unexpected(std::move(values.error()));
  // The original values default to the solution unless "original" is given.
  std::vector<double> original = *values;
  if (params::get(params, "original")) {
    auto o = sv::cell_values_param(present, params, model->variables, "original");
    if (!o) return std::unexpected(std::move(o.error()));
    original = std::move(*o);
  }
  std::string message = params::get_str(params, "message").value_or("");
  // The message is cut to the byte offset core::utf8_offset_of_scalar gives for
  // kMaxReportMessageChars.
  message.resize(core::utf8_offset_of_scalar(message, sv::kMaxReportMessageChars));

  SolverReportInputs inputs{std::move(original), std::move(*values), std::move(message), std::move(*model),
                            std::move(bounds), budget_param(model_params)};
  auto names = sv::write_reports(engine, **kinds, inputs);
  if (!names) return std::unexpected(std::move(names.error()));
  return nlohmann::json{{"sheets", std::move(*names)}};
}

}  // namespace tabryn::cmd::solver
