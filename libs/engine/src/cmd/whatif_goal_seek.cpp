// "data.goalSeek": the value of a constant cell for which a formula cell reaches a target, searched
// on recalculated copies of the workbook and written in one commit.
#include <cmath>

#include <fmt/format.h>

#include "cmd/whatif_commands.h"
#include "tabryn/core/input.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/whatif.h"
#include "tabryn/engine/params.h"
#include "tabryn/model/formula_cell.h"
#include "whatif/whatif_ops.h"

namespace tabryn::cmd::whatif {

namespace wi = ::tabryn::whatif;

namespace {

// Command id used in parameter errors and cell resolution.
constexpr std::string_view kGoalSeekId = "data.goalSeek";

// `to`: a JSON number, or a text read as typed numeric input in the workbook's date system.
std::optional<double> target_of(const nlohmann::json& p, DateSystem ds) {
  // A missing `to` gives no target. A text is trimmed and parsed as typed input, so date text
  // becomes its serial number in the workbook's date system.
  const nlohmann::json* to = params::get(p, "to");
  if (!to) return std::nullopt;
  std::optional<double> x;
  if (to->is_number()) {
    x = to->get<double>();
  } else if (to->is_string()) {
    if (auto n = core::parse_number_input(core::trim_white_space(to->get_ref<const std::string&>()), ds)) x = n->value;
  }
  // A text that does not parse, or a NaN or infinite result, also gives no target.
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return x;
}

// A missing cell counts as holding no formula. An empty `changing` cell is therefore accepted,
// while an empty `set` cell is rejected.
bool holds_formula(const Sheet& sheet, CellRef c) {
  const Cell* cell = sheet.cells.get(c.row, c.col);
  return cell && cell->formula;
}

}  // namespace

RunResult goal_seek(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  auto set = wi::resolve_cell(engine, p, "set", kGoalSeekId);
  if (!set) return std::unexpected(std::move(set.error()));
  auto changing = wi::resolve_cell(engine, p, "changing", kGoalSeekId);
  if (!changing) return std::unexpected(std::move(changing.error()));
  const Document* doc = engine.active_document();
  const Workbook& book = *doc->book;
  const auto target = target_of(p, book.date_system);
  if (!target) return std::unexpected(CmdError::invalid_params(kGoalSeekId, "`to` must be a number"));
  const Sheet* set_sheet = book.sheet(set->sheet);
  const Sheet* changing_sheet = book.sheet(changing->sheet);
  if (!set_sheet || !changing_sheet) return std::unexpected(CmdError::no_workbook());
  if (!holds_formula(*set_sheet, set->cell)) return std::unexpected(CmdError::message("Cell must contain a formula."));
  if (holds_formula(*changing_sheet, changing->cell)) {
    return std::unexpected(CmdError::message("Cell must contain a value."));
  }
  // The search starts from the changing cell's current number, or from 0 when that cell is blank
  // or not numeric.
  const double x0 = wi::number_value(changing_sheet->cell_value(changing->cell.row, changing->cell.col)).value_or(0);

  // Every trial recalculates through ctx, built from the document. The workbook itself is only
  // changed by the commit below.
  WhatIfContext ctx = WhatIfContext::from_document(*doc);
  const WhatIfOutput output{set->sheet, set->cell.row, set->cell.col};
  // The residual is the formula's result minus the target: with a target of 100 and a trial result
  // of 95, it gives -5. It is NaN when the trial yields no number.
  const auto residual = [&](double x) {
    const WhatIfInput input{changing->sheet, changing->cell.row, changing->cell.col, wi::trial_value(x)};
    const std::vector<Value> out = wi::recalc_with_inputs(ctx, std::span(&input, 1), std::span(&output, 1));
    const auto v = out.empty() ? std::nullopt : wi::number_value(out[0]);
    return v ? *v - *target : std::nan("");
  };
  // Both the iteration limit and the stopping tolerance come from the workbook's calculation
  // settings.
  const wi::GoalSeekResult found = wi::goal_seek_search(x0, residual, book.calc.max_iterations, book.calc.max_change);

  // When no trial gave a number to compare, there is no value to stand for the answer: the cell
  // keeps what it holds rather than turning into the start value.
  const bool write = std::isfinite(found.fx);
  // Only a found point with a finite residual is written.
  if (write) {
    auto committed = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
      auto sheet = tx.sheet_mut(changing->sheet);
      if (!sheet) return std::unexpected(CmdError::message("no such sheet"));
      const CellRef c = changing->cell;
      // The new value keeps the cell's effective style.
      const uint32_t style = (*sheet)->effective_style(c.row, c.col);
      (*sheet)->set_cell(c.row, c.col, Cell(wi::trial_value(found.x), style));
      tx.changed.push_back({changing->sheet, c.row, c.col});
      return {};
    });
    if (!committed) return std::unexpected(std::move(committed.error()));
  }
  // The document is read afresh after the commit, so `result` shows the set cell as recalculated
  // with the written value.
  doc = engine.active_document();
  const Sheet* after = doc->book->sheet(set->sheet);
  nlohmann::json out = nlohmann::json::object();
  // `value` is null when nothing was written. A negative zero is turned into 0.0 so the reply does
  // not show -0.
  out["value"] = write && std::isfinite(found.x) ? nlohmann::json(found.x == 0 ? 0.0 : found.x) : nlohmann::json();
  out["result"] = after ? wi::value_to_json(after->cell_value(set->cell.row, set->cell.col)) : nlohmann::json();
  // Iterations and convergence are reported even when nothing was written.
  out["iterations"] = found.iterations;
  out["converged"] = found.converged;
  return out;
}

}  // namespace tabryn::cmd::whatif
