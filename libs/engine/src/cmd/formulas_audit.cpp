// The auditing commands of the formulas family: precedents and dependents from the dependency
// graph, the show-formulas flag, the error check, and evaluation of a formula part by part.
#include <algorithm>
#include <tuple>
#include <string>
#include <vector>

#include "cmd/formulas_commands.h"
#include "recalc_bridge.h"
#include "tabryn/calc/one_off.h"
#include "tabryn/engine/params.h"
#include "tabryn/engine/value_json.h"
#include "tabryn/formula/parser.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::cmd::formulas {

namespace {

using calc::CellKey;

// The error check stops listing here: a workbook full of errors still answers quickly.
constexpr size_t kMaxErrorEntries = 10000;
// Parts of a formula evaluated one by one; the outer and left parts of a longer one are left out.
constexpr size_t kMaxEvaluationSteps = 200;

// Checks the index against the sheet count before the lookup and before narrowing it to size_t, so
// an index past the end gives JSON null instead of a name; a null from the lookup itself also
// gives null.
nlohmann::json sheet_name_or_null(const Workbook& wb, uint64_t index) {
  const Sheet* s = index < wb.sheets.size() ? wb.sheet(static_cast<size_t>(index)) : nullptr;
  return s ? nlohmann::json(s->name) : nlohmann::json(nullptr);
}

// The cell a command works on: `cell` on the active sheet, else the active cell.
std::expected<CellRef, CmdError> position(const Engine& engine, const Document& doc, const nlohmann::json& p) {
  // The resolver yields an error, an empty optional when `cell` is absent, or a cell; an error is
  // passed on unchanged, and an empty optional falls back to the active cell of the selection.
  auto cell = params::resolve_cell(engine, p, "cell", doc.book->active_sheet);
  if (!cell) return std::unexpected(std::move(cell.error()));
  return cell->value_or(doc.selection.active);
}

}  // namespace

// Lists the areas the dependency graph gives for the chosen cell on the active sheet, one entry
// per area in the graph's order, with no sorting or merging.
Reply trace_precedents(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  auto at = position(engine, *doc, p);
  if (!at) return std::unexpected(std::move(at.error()));
  const Workbook& wb = *doc->book;
  nlohmann::json out = nlohmann::json::array();
  for (const calc::Area& a : doc->calc->graph.precedents_of({wb.active_sheet, at->row, at->col})) {
    const RangeRef r{{a.row1, a.col1}, {a.row2, a.col2}};
    out.push_back(nlohmann::json{{"range", r.fmt_a1()}, {"sheet", sheet_name_or_null(wb, a.sheet)}});
  }
  return out;
}

Reply trace_dependents(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  auto at = position(engine, *doc, p);
  if (!at) return std::unexpected(std::move(at.error()));
  const Workbook& wb = *doc->book;
  std::vector<CellKey> keys;
  // The graph appends the dependents into `keys`, and the same cell may come back more than once.
  doc->calc->graph.dependents_of(wb.active_sheet, at->row, at->col, keys);
  auto order = [](const CellKey& k) { return std::tuple(k.sheet, k.row, k.col); };
  // std::unique only drops neighbouring duplicates, so the keys are sorted first; for example
  // (0,5,1),(0,2,3),(0,5,1) becomes (0,2,3),(0,5,1), ordered by sheet index, then row, then
  // column.
  std::sort(keys.begin(), keys.end(), [&](const CellKey& a, const CellKey& b) { return order(a) < order(b); });
  keys.erase(std::unique(keys.begin(), keys.end(), [&](const CellKey& a, const CellKey& b) { return order(a) == order(b); }),
             keys.end());
  nlohmann::json out = nlohmann::json::array();
  for (const CellKey& k : keys) {
    out.push_back(
        nlohmann::json{{"cell", CellRef{k.row, k.col}.fmt_a1()}, {"sheet", sheet_name_or_null(wb, k.sheet)}});
  }
  return out;
}

Reply show_formulas(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const size_t index = doc->book->active_sheet;
  const Sheet* now = doc->book->sheet(index);
  // Without an `on` parameter the flag is toggled: currently on gives false. A missing active
  // sheet counts as off, so the result is true.
  const bool on = params::get_bool(p, "on").value_or(!(now && now->show_formulas));
  return engine.commit([&](EditTx& tx) -> Reply {
    // The sheet is fetched for writing inside the transaction, and a failure is returned as the
    // command's error.
    auto s = tx.sheet_mut(index);
    if (!s) return std::unexpected(std::move(s.error()));
    (*s)->show_formulas = on;
    return nlohmann::json{{"on", on}};
  });
}

Reply error_checking(Engine& engine, const CommandDef&, const nlohmann::json&) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& wb = *doc->book;
  nlohmann::json errors = nlohmann::json::array();
  // The limit is tested here and after each entry. The inner break ends the current sheet, and
  // this condition keeps the loop from starting another sheet, so at most kMaxErrorEntries entries
  // are returned.
  for (size_t si = 0; si < wb.sheets.size() && errors.size() < kMaxErrorEntries; ++si) {
    const Sheet& s = *wb.sheets[si];
    for (CellEntry e : s.cells.iter()) {
      if (!e.cell.value.is_error()) continue;
      errors.push_back(nlohmann::json{
          {"cell", CellRef{e.row, e.col}.fmt_a1()},
          {"error", std::string(cell_error_text(e.cell.value.as_error()))},
          {"formula", e.cell.formula ? nlohmann::json("=" + e.cell.formula->text) : nlohmann::json(nullptr)},
          {"sheet", s.name}});
      if (errors.size() >= kMaxErrorEntries) break;
    }
  }
  nlohmann::json circular = nlohmann::json::array();
  // Circular cells are not capped. Each is written as "Name!A1", and a sheet index past the end
  // leaves the name empty, giving "!A1".
  for (const CellKey& k : doc->calc->circular) {
    const Sheet* s = k.sheet < wb.sheets.size() ? wb.sheet(static_cast<size_t>(k.sheet)) : nullptr;
    circular.push_back((s ? s->name : std::string()) + "!" + CellRef{k.row, k.col}.fmt_a1());
  }
  return nlohmann::json{{"circular", std::move(circular)}, {"errors", std::move(errors)}};
}

Reply evaluate_formula(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  auto at = position(engine, *doc, p);
  if (!at) return std::unexpected(std::move(at.error()));
  const Workbook& wb = *doc->book;
  const size_t sheet = wb.active_sheet;
  std::string text;
  if (auto given = params::get_str(p, "formula")) {
    std::string_view rest = *given;
    while (!rest.empty() && rest.front() == '=') rest.remove_prefix(1);
    text = std::string(rest);
  } else {
    const Sheet* s = wb.sheet(sheet);
    const Cell* c = s ? s->cells.get(at->row, at->col) : nullptr;
    if (!c || !c->formula) return std::unexpected(CmdError::message("The cell has no formula."));
    text = c->formula->text;
  }
  // A parse error is returned with the parser's own message.
  auto tree = formula::parse(text);
  if (!tree) return std::unexpected(CmdError::message(tree.error().message));

  std::vector<const Expr*> parts;
  // Only references, binary operations and calls become steps; other node kinds are evaluated only
  // as part of a larger step or of the whole formula.
  tree->visit([&](const Expr& e) {
    if (e.is(ExprKind::Ref) || e.is(ExprKind::Binary) || e.is(ExprKind::Call)) parts.push_back(&e);
  });
  nlohmann::json steps = nlohmann::json::array();
  const size_t count = std::min(parts.size(), kMaxEvaluationSteps);
  for (size_t i = 0; i < count; ++i) {
    // Steps are taken from the end of the collected list backwards. With 250 parts, indexes 249
    // down to 50 are shown.
    const Expr& part = *parts[parts.size() - 1 - i];
    steps.push_back(nlohmann::json{{"expression", part.to_text()},
                                   {"value", value_to_json(calc::eval_ast_at(wb, sheet, at->row, at->col, part))}});
  }
  return nlohmann::json{{"formula", "=" + text},
                        {"result", value_to_json(calc::eval_ast_at(wb, sheet, at->row, at->col, *tree))},
                        {"steps", std::move(steps)}};
}

}  // namespace tabryn::cmd::formulas
