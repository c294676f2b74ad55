// The Answer and Limits reports: built completely as lists of cells from evaluations on a what-if
// snapshot, then inserted as new sheets before the model's sheet in one commit.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ops/style_ops.h"
#include "solver/solver.h"
#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"
#include "tabryn/jsonfmt/value_text.h"

namespace tabryn::solver {

namespace {

// Builds Answer and Limits report sheets for a solved model and inserts them into the workbook.
// write_reports checks the workbook and takes a fresh what-if snapshot for each report.
// answer_report or limits_report then fills a SolverReport with positioned cells by recalculating
// on that snapshot, and each sheet is named with the first free number. Finally, all sheets go in
// through one insert_report_sheets edit, placed before the model's sheet. limits_report reruns the
// solver once per variable and goal, with the other variables pinned at their final values.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kColumnWidths[] = {14, 110, 140, 120, 120, 120, 120, 120};  // A to H

// Any kind other than Answer reads as "Limits".
std::string_view kind_word(SolverReportKind k) { return k == SolverReportKind::Answer ? "Answer" : "Limits"; }

// A report number: finite numbers as they are (negative zero as 0), anything else #VALUE!.
Value report_number(double x) {
  if (!std::isfinite(x)) return Value::error(CellError::Value);
  return Value::number(x == 0 ? 0.0 : x);
}

// Absolute reference with a 1-based row. For example, row 4, column 1 gives "$B$5".
std::string address(CellRef c) { return fmt::format("${}${}", core::column_letters(c.col), uint64_t(c.row) + 1); }

// Out-of-range reads give NaN, which report_number turns into #VALUE!, so short inputs show as
// errors rather than failing.
double at(std::span<const double> v, size_t i) { return i < v.size() ? v[i] : kNaN; }

// Cells are only collected here; nothing reaches a sheet until insert_report_sheets runs inside
// the commit.
void put(std::vector<SolverReportCell>& cells, uint32_t row, uint32_t col, Value v, bool bold = false) {
  cells.push_back({std::move(v), row, col, bold});
}

CmdError report_invalid(std::string message) {
  return CmdError::invalid_params_with(kReportCommandId, std::move(message));
}

std::string_view engine_name(SolverMethod m) {
  switch (m) {
    case SolverMethod::Simplex: return "Simplex LP";
    case SolverMethod::Grg: return "GRG Nonlinear";
    case SolverMethod::Evolutionary: return "Evolutionary";
  }
  // Reached only for a method value outside the listed enumerators.
  return "GRG Nonlinear";
}

std::string_view relation_text(SolverRelation r) {
  switch (r) {
    case SolverRelation::LessEqual: return "<=";
    case SolverRelation::Equal: return "=";
    case SolverRelation::GreaterEqual: return ">=";
    case SolverRelation::Integer:
    // Integer and binary constraints get their own formula text in answer_report, so no relation
    // symbol is needed.
    case SolverRelation::Binary: return "";
  }
  return "";
}

// The edit of the commit: new sheets at s, s + 1, ... with their cells and column widths, and the
// sheet indexes at or after s moved past them.
std::expected<void, CmdError> insert_report_sheets(EditTx& tx, std::span<const SolverReport> reports, size_t s) {
  // One bold style is derived from style 0 and shared by every bold report cell.
  const uint32_t bold = style_ops::derive(tx.book.styles, 0, [](Style& st) { st.font.bold = true; });
  const size_t count = reports.size();
  for (size_t k = 0; k < count; ++k) {
    Sheet sheet = Sheet::make(reports[k].name);
    for (const SolverReportCell& c : reports[k].cells) sheet.set_cell(c.row, c.col, Cell(c.value, c.bold ? bold : 0));
    for (uint32_t col = 0; col < std::size(kColumnWidths); ++col) {
      LineInfo info;
      info.size = kColumnWidths[col];
      sheet.cols[col] = info;
    }
    // The index is capped at the sheet count, so a position past the end appends. Each report k
    // lands at s+k, keeping the requested order.
    const size_t index = std::min(s + k, tx.book.sheets.size());
    tx.book.sheets.insert(tx.book.sheets.begin() + static_cast<std::ptrdiff_t>(index),
                          std::make_shared<const Sheet>(std::move(sheet)));
  }
  // Sheet-scoped names and the active sheet at or after s move by the number of new sheets. For
  // example, with s=2 and two reports, the old sheet 2 becomes sheet 4.
  for (DefinedName& n : tx.book.names) {
    if (n.scope && *n.scope >= s) *n.scope += count;
  }
  if (tx.book.active_sheet >= s) tx.book.active_sheet += count;
  tx.structural = true;
  return {};
}

}  // namespace

// An absent `reports` key gives an empty optional, while an empty array gives an empty list.
// Repeated kinds keep their first position, so ["Limits","answer","limits"] yields Limits then
// Answer.
std::expected<std::optional<std::vector<SolverReportKind>>, CmdError> parse_reports(std::string_view command_id,
                                                                                    const nlohmann::json& params) {
  const nlohmann::json* list = params::get(params, "reports");
  if (!list) return std::optional<std::vector<SolverReportKind>>();
  if (!list->is_array()) {
    return std::unexpected(CmdError::invalid_params(command_id, "`reports` must be an array of answer and limits"));
  }
  std::vector<SolverReportKind> kinds;
  for (const nlohmann::json& e : *list) {
    std::optional<SolverReportKind> k;
    if (e.is_string()) {
      const std::string w = core::ascii_lower(core::trim_white_space(e.get_ref<const std::string&>()));
      if (w == "answer") k = SolverReportKind::Answer;
      if (w == "limits") k = SolverReportKind::Limits;
    }
    if (!k) {
      return std::unexpected(CmdError::invalid_params_with(
          command_id, fmt::format("unknown report {} (answer or limits)", json::to_compact_text(e))));
    }
    if (std::find(kinds.begin(), kinds.end(), *k) == kinds.end()) kinds.push_back(*k);
  }
  return std::optional(std::move(kinds));
}

// Returns nullopt when the name clashes with an existing sheet or an earlier report in this batch,
// so the caller can try the next number.
std::optional<std::string> report_sheet_name(std::span<const SheetRef> sheets, std::span<const SolverReport> built,
                                             SolverReportKind kind, size_t n) {
  std::string name = fmt::format("{} Report {}", kind_word(kind), n);
  if (find_sheet(sheets, name)) return std::nullopt;
  for (const SolverReport& r : built) {
    if (r.name == name) return std::nullopt;
  }
  return name;
}

void report_title_rows(std::vector<SolverReportCell>& cells, SolverReportKind kind, std::string_view sheet_name) {
  put(cells, 0, 0, Value::text(fmt::format("Tabryn {} Report", kind_word(kind))), true);
  put(cells, 1, 0, Value::text(fmt::format("Worksheet: {}", sheet_name)));
}

// Headers go on header_row from column B, with one row per entry beneath. The returned row leaves
// one blank row after the block. For example, a header at 7 with one row returns 9.
uint32_t report_block(std::vector<SolverReportCell>& cells, uint32_t header_row,
                      std::span<const std::string_view> headers, const std::vector<std::vector<Value>>& rows) {
  for (size_t j = 0; j < headers.size(); ++j) {
    put(cells, header_row, static_cast<uint32_t>(1 + j), Value::text(headers[j]), true);
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t j = 0; j < rows[r].size(); ++j) {
      put(cells, static_cast<uint32_t>(header_row + 1 + r), static_cast<uint32_t>(1 + j), rows[r][j]);
    }
  }
  if (rows.empty()) return header_row + 2;
  return static_cast<uint32_t>(header_row + rows.size() + 2);
}

std::vector<double> evaluate_cells(const SolverModel& model, WhatIfContext& snapshot, std::span<const double> point,
                                   std::span<const CellRef> cells) {
  // Only as many variables as the point covers are set on the snapshot; outputs come back in the
  // order of cells, converted by number_of.
  const size_t n = std::min(point.size(), model.variables.size());
  std::vector<WhatIfInput> inputs;
  inputs.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    inputs.push_back({model.sheet, model.variables[i].row, model.variables[i].col, whatif::trial_value(point[i])});
  }
  std::vector<WhatIfOutput> outputs;
  outputs.reserve(cells.size());
  for (CellRef c : cells) outputs.push_back({model.sheet, c.row, c.col});
  std::vector<double> out;
  out.reserve(cells.size());
  for (const Value& v : whatif::recalc_with_inputs(snapshot, inputs, outputs)) out.push_back(number_of(v));
  return out;
}

std::vector<double> current_variable_values(const Sheet& sheet, std::span<const CellRef> variables) {
  std::vector<double> out;
  out.reserve(variables.size());
  for (CellRef c : variables) out.push_back(number_of(sheet.cell_value(c.row, c.col)));
  return out;
}

// Starts from defaults and overrides entries named by keys such as "$B$2" or "B2"; '$' signs are
// dropped before parsing. Each key must be exactly one variable cell and each value a finite JSON
// number. Otherwise the whole parameter is refused.
std::expected<std::vector<double>, CmdError> cell_values_param(std::span<const double> defaults,
                                                               const nlohmann::json& params,
                                                               std::span<const CellRef> variables,
                                                               std::string_view key) {
  std::vector<double> out(defaults.begin(), defaults.end());
  const nlohmann::json* member = params::get(params, key);
  if (!member) return out;
  if (!member->is_object()) return std::unexpected(report_invalid(fmt::format("`{}` must map cells to numbers", key)));
  for (const auto& [name, value] : member->items()) {
    std::string bare;
    for (char ch : name) {
      if (ch != '$') bare.push_back(ch);
    }
    auto cell = core::parse_cell_prefix(bare);
    if (!cell || !cell->rest.empty()) return std::unexpected(report_invalid(fmt::format("not a cell: `{}`", name)));
    const CellRef ref{cell->row, cell->col};
    auto it = std::find(variables.begin(), variables.end(), ref);
    if (it == variables.end()) {
      return std::unexpected(report_invalid(fmt::format("`{}` is not a variable cell", name)));
    }
    if (!value.is_number() || !std::isfinite(value.get<double>())) {
      return std::unexpected(report_invalid(fmt::format("`{}.{}` must be a number", key, name)));
    }
    const size_t i = static_cast<size_t>(it - variables.begin());
    if (i < out.size()) out[i] = value.get<double>();
  }
  return out;
}

SolverReport answer_report(WhatIfContext& snapshot, const Sheet& model_sheet, const SolverReportInputs& in) {
  const SolverModel& model = in.model;
  SolverReport report;
  auto& cells = report.cells;
  const CellRef objective_only[] = {model.objective};
  // The objective at the original point costs one recalculation on the snapshot; every final value
  // comes from a second one below.
  const double objective_original = at(evaluate_cells(model, snapshot, in.original, objective_only), 0);
  // The order of list fixes the order that take() consumes below: objective, then for each
  // constraint its left cells, then any right-side cells. The constraint loop must read in exactly
  // this order.
  std::vector<CellRef> list{model.objective};
  for (const SolverConstraint& c : model.constraints) {
    list.insert(list.end(), c.lhs.begin(), c.lhs.end());
    if (c.rhs.kind == SolverRhs::Kind::Cells) list.insert(list.end(), c.rhs.cells.begin(), c.rhs.cells.end());
  }
  const std::vector<double> final_values = evaluate_cells(model, snapshot, in.values, list);
  size_t next = 0;
  auto take = [&] { return at(final_values, next++); };

  report_title_rows(cells, SolverReportKind::Answer, model_sheet.name);
  put(cells, 3, 0, Value::text(fmt::format("Result: {}", in.message)));
  put(cells, 4, 0, Value::text(fmt::format("Engine: {}", engine_name(model.method))));
  std::string goal;
  switch (model.goal.kind) {
    case SolverGoalKind::Max: goal = "Max"; break;
    case SolverGoalKind::Min: goal = "Min"; break;
    case SolverGoalKind::Value: goal = fmt::format("Value Of {}", number_text(model.goal.target)); break;
  }
  put(cells, 6, 0, Value::text(fmt::format("Objective Cell ({})", goal)), true);
  static constexpr std::string_view kObjectiveHeaders[] = {"Cell", "Name", "Original Value", "Final Value"};
  const double objective_final = take();
  report_block(cells, 7, kObjectiveHeaders,
               {{Value::text(address(model.objective)), Value::text(cell_label(model_sheet, model.objective)),
                 report_number(objective_original), report_number(objective_final)}});

  const size_t n = model.variables.size();
  put(cells, 10, 0, Value::text("Variable Cells"), true);
  static constexpr std::string_view kVariableHeaders[] = {"Cell", "Name", "Original Value", "Final Value", "Integer"};
  std::vector<std::vector<Value>> rows;
  for (size_t i = 0; i < n; ++i) {
    const CellRef v = model.variables[i];
    bool binary = false;
    for (const SolverConstraint& c : model.constraints) {
      if (c.relation == SolverRelation::Binary && std::find(c.lhs.begin(), c.lhs.end(), v) != c.lhs.end()) {
        binary = true;
      }
    }
    // A variable named in any binary constraint shows "Binary" even when its integer flag is also
    // set.
    const bool integer = i < in.bounds.integer_flags.size() && in.bounds.integer_flags[i];
    rows.push_back({Value::text(address(v)), Value::text(cell_label(model_sheet, v)), report_number(at(in.original, i)),
                    report_number(at(in.values, i)), Value::text(binary ? "Binary" : integer ? "Integer" : "Contin")});
  }
  report_block(cells, 11, kVariableHeaders, rows);

  // The variable block has its header on row 11 and n rows from row 12, then a blank row. For
  // example, n=3 puts the Constraints title on row 16.
  const uint32_t title_row = static_cast<uint32_t>(13 + n);
  put(cells, title_row, 0, Value::text("Constraints"), true);
  static constexpr std::string_view kConstraintHeaders[] = {"Cell", "Name", "Cell Value", "Formula", "Status", "Slack"};
  rows.clear();
  for (const SolverConstraint& c : model.constraints) {
    std::vector<double> left(c.lhs.size());
    for (double& x : left) x = take();
    std::vector<double> right;
    if (c.rhs.kind == SolverRhs::Kind::Cells) {
      right.resize(c.rhs.cells.size());
      for (double& x : right) x = take();
    }
    for (size_t k = 0; k < c.lhs.size(); ++k) {
      const CellRef cell = c.lhs[k];
      double r = kNaN;
      std::string rhs_text;
      if (c.rhs.kind == SolverRhs::Kind::Constant) {
        r = c.rhs.constant;
        rhs_text = core::format_general_number(r);
      } else if (c.rhs.kind == SolverRhs::Kind::Cells && !c.rhs.cells.empty()) {
        // A one-cell right side is shared by every left cell; otherwise left cell k pairs with
        // right cell k.
        const size_t j = c.rhs.cells.size() >= k + 1 ? k : 0;
        r = at(right, j);
        rhs_text = address(c.rhs.cells[j]);
      }
      std::string formula;
      if (c.relation == SolverRelation::Integer) {
        formula = fmt::format("{}=Integer", address(cell));
      } else if (c.relation == SolverRelation::Binary) {
        formula = fmt::format("{}=Binary", address(cell));
      } else {
        formula = fmt::format("{}{}{}", address(cell), relation_text(c.relation), rhs_text);
      }
      // Equality, integer and binary rows are always Binding with slack 0. An inequality is
      // Binding when |left − r| ≤ (|r|+1)·1e-6. For example, r=10 and left=9.99999 give d=1e-5
      // against 1.1e-5. The negated test sends a NaN distance to Not Binding with a #VALUE! slack.
      Value status = Value::text("Binding");
      Value slack = report_number(0);
      if (c.relation == SolverRelation::LessEqual || c.relation == SolverRelation::GreaterEqual) {
        const double d = std::fabs(left[k] - r);
        if (!((std::fabs(r) + 1) * 0.000001 >= d)) {
          status = Value::text("Not Binding");
          slack = report_number(d);
        }
      }
      rows.push_back({Value::text(address(cell)), Value::text(cell_label(model_sheet, cell)), report_number(left[k]),
                      Value::text(formula), std::move(status), std::move(slack)});
    }
  }
  report_block(cells, title_row + 1, kConstraintHeaders, rows);
  return report;
}

SolverReport limits_report(WhatIfContext& snapshot, const Sheet& model_sheet, const SolverReportInputs& in) {
  const SolverModel& model = in.model;
  const size_t n = model.variables.size();
  // The snapshot is moved into the evaluator for the solves and moved back at the end, so the
  // caller's snapshot reflects this work afterwards.
  SolverEvaluator ev = make_evaluator(std::move(snapshot), model, in.bounds.scalar_constraints, 1);
  double g = kNaN;
  if (auto e = evaluate(ev, in.values)) g = e->objective;
  // Each of the 2n solves gets an equal share of the budget, but never fewer than n+3 evaluations.
  // For example, a budget of 1000 with 5 variables gives 100 each.
  const uint64_t share = in.budget / std::max<uint64_t>(2 * n, 1);
  const uint64_t b = std::max<uint64_t>(share, n + 3);

  std::vector<std::vector<Value>> rows;
  for (size_t i = 0; i < n; ++i) {
    // Every variable but i is pinned at its final value by equal lower and upper bounds; only
    // variable i gets its model bounds.
    std::vector<double> lower(in.values), upper(in.values);
    if (i < in.bounds.lower.size() && i < in.bounds.upper.size() && i < in.values.size()) {
      lower[i] = in.bounds.lower[i];
      upper[i] = in.bounds.upper[i];
    }
    Value limit[2], result[2];
    const SolverGoalKind goals[2] = {SolverGoalKind::Min, SolverGoalKind::Max};
    for (int k = 0; k < 2; ++k) {
      ev.objective_override = i;
      ev.used = 0;
      ev.budget = b;
      const SolverResult r =
          solve(ev, model, SolverGoal{goals[k], 0}, in.values, lower, upper, in.bounds.integer_flags, 0);
      ev.objective_override.reset();
      if (has_solution(r)) {
        limit[k] = report_number(at(r.outcome.point, i));
        // Allows exactly one more evaluation to read the objective at the limit point.
        ev.budget = ev.used + 1;
        double obj = kNaN;
        if (auto e = evaluate(ev, r.outcome.point)) obj = e->objective;
        result[k] = report_number(obj);
      } else if (!r.not_linear && r.outcome.kind == EngineResult::Kind::Unbounded) {
        limit[k] = Value::text("Unbounded");
      } else {
        limit[k] = Value::error(CellError::NA);
      }
    }
    const CellRef v = model.variables[i];
    rows.push_back({Value::text(address(v)), Value::text(cell_label(model_sheet, v)), report_number(at(in.values, i)),
                    limit[0], result[0], limit[1], result[1]});
  }
  snapshot = std::move(ev.context);

  SolverReport report;
  report_title_rows(report.cells, SolverReportKind::Limits, model_sheet.name);
  static constexpr std::string_view kObjectiveHeaders[] = {"Objective Cell", "Name", "Value"};
  report_block(report.cells, 3, kObjectiveHeaders,
               {{Value::text(address(model.objective)), Value::text(cell_label(model_sheet, model.objective)),
                 report_number(g)}});
  static constexpr std::string_view kVariableHeaders[] = {"Variable Cell",   "Name",        "Value",
                                                          "Lower Limit",     "Objective Result",
                                                          "Upper Limit",     "Objective Result"};
  report_block(report.cells, 6, kVariableHeaders, rows);
  return report;
}

std::expected<std::vector<std::string>, CmdError> write_reports(Engine& engine, std::span<const SolverReportKind> kinds,
                                                                const SolverReportInputs& inputs) {
  // With no kinds requested, nothing is checked and no edit is made.
  if (kinds.empty()) return std::vector<std::string>{};
  Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  if (book.protected_structure) return std::unexpected(CmdError::message("The workbook is protected and cannot be changed."));
  const size_t s = inputs.model.sheet;
  if (s >= book.sheets.size()) return std::unexpected(CmdError::no_workbook());
  const Sheet& model_sheet = *book.sheets[s];

  std::vector<SolverReport> reports;
  for (SolverReportKind kind : kinds) {
    SolverReport report;
    // Each report gets its own snapshot of the current document, so one report's recalculations
    // never feed into another's.
    WhatIfContext snapshot = WhatIfContext::from_document(*doc);
    if (kind == SolverReportKind::Answer) {
      report = answer_report(snapshot, model_sheet, inputs);
    } else {
      const auto& flags = inputs.bounds.integer_flags;
      // These refusals return before the commit, so any report already built in this call is
      // dropped with nothing written.
      if (std::any_of(flags.begin(), flags.end(), [](uint8_t f) { return f != 0; })) {
        return std::unexpected(
            CmdError::message("The Limits report doesn't apply to models with integer or binary constraints."));
      }
      if (inputs.model.method == SolverMethod::Evolutionary) {
        return std::unexpected(CmdError::message("The Limits report is available for Simplex LP and GRG Nonlinear."));
      }
      report = limits_report(snapshot, model_sheet, inputs);
    }
    std::optional<std::string> name;
    // Numbers are tried from 1 within each kind. For example, an existing "Answer Report 1" makes
    // this one "Answer Report 2".
    for (size_t k = 1; k <= kMaxReportNumber && !name; ++k) name = report_sheet_name(book.sheets, reports, kind, k);
    if (!name) return std::unexpected(CmdError::message("Too many report sheets."));
    report.name = std::move(*name);
    reports.push_back(std::move(report));
  }

  auto committed = engine.commit([&](EditTx& tx) { return insert_report_sheets(tx, reports, s); });
  if (!committed) return std::unexpected(std::move(committed.error()));
  // The document is fetched again because the commit may have replaced it.
  doc = engine.active_document();
  std::vector<std::string> names;
  for (size_t k = 0; k < reports.size(); ++k) {
    // A default selection is inserted at each new sheet's index, keeping the per-sheet selection
    // list aligned with the sheets.
    const size_t at_index = std::min(s + k, doc->sheet_selections.size());
    doc->sheet_selections.insert(doc->sheet_selections.begin() + static_cast<std::ptrdiff_t>(at_index),
                                 Selection::at(CellRef{}));
    names.push_back(reports[k].name);
  }
  return names;
}

}  // namespace tabryn::solver
