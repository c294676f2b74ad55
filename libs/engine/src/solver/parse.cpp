// Reading a solver model from its parameter object: objective, goal, variable cells, constraints,
// method and evolutionary options, each failure worded for the user. Nothing here writes.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>

#include <fmt/format.h>

#include "solver/solver.h"
#include "tabryn/core/cast.h"
#include "tabryn/core/input.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/cell_lists.h"
#include "tabryn/engine/params.h"

namespace tabryn::solver {

namespace {

// Turns a JSON parameter object into a SolverModel and reports each refusal as a CmdError.
// model_params_in reads the objective, goal, variables, constraints, non-negativity, method and
// evolutionary options in that order, and returns at the first error. resolve_cells splits
// comma-separated references into cells on a single sheet under a cell limit. parse_constraints
// accepts either a text form or an object form of a constraint. Numbers may arrive as JSON numbers
// or as text read through parse_number_text, and numeric options are clamped into fixed ranges.
CmdError invalid(std::string message) { return CmdError::invalid_params_with(kCommandId, std::move(message)); }

// The first of the keys whose value is a JSON string.
std::optional<std::string> first_string(const nlohmann::json& p, std::initializer_list<std::string_view> keys) {
  // Keys are tried in the given order, so an earlier alias wins when several are present.
  for (std::string_view k : keys) {
    if (auto s = params::get_str(p, k)) return s;
  }
  return std::nullopt;
}

// A position with no stored cell counts as holding no formula.
bool holds_formula(const Sheet& sheet, CellRef c) {
  const Cell* cell = sheet.cells.get(c.row, c.col);
  return cell && static_cast<bool>(cell->formula);
}

// Matches exact lowercase words only. The caller lowers the text, and "value of" must keep its
// single inner space.
std::optional<SolverGoalKind> goal_word(std::string_view w) {
  if (w == "max" || w == "maximum" || w == "maximize") return SolverGoalKind::Max;
  if (w == "min" || w == "minimum" || w == "minimize") return SolverGoalKind::Min;
  if (w == "value" || w == "valueof" || w == "value of") return SolverGoalKind::Value;
  return std::nullopt;
}

// The caller removes spaces, underscores and hyphens first, so "GRG Nonlinear" arrives as
// "grgnonlinear".
std::optional<SolverMethod> method_word(std::string_view w) {
  if (w == "lp" || w == "linear" || w == "simplex" || w == "simplexlp") return SolverMethod::Simplex;
  if (w == "grg" || w == "nonlinear" || w == "grgnonlinear") return SolverMethod::Grg;
  if (w == "evo" || w == "genetic" || w == "evolutionary") return SolverMethod::Evolutionary;
  return std::nullopt;
}

// A numeric option: a JSON number or a string read as a typed number; finite only.
std::optional<double> option_number(const nlohmann::json& p, std::string_view key) {
  const nlohmann::json* v = params::get(p, key);
  if (!v) return std::nullopt;
  std::optional<double> x;
  if (v->is_number()) x = v->get<double>();
  // Text goes through the same reader as typed cell input; any other JSON type leaves x empty.
  if (v->is_string()) x = parse_number_text(v->get_ref<const std::string&>());
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return x;
}

// A missing or unreadable value returns dflt as given. A present value is clamped into [lo, hi]
// before the saturating conversion. For example, populationSize 5 becomes 10.
uint32_t option_unsigned(const nlohmann::json& p, std::string_view key, uint32_t dflt, double lo, double hi) {
  auto x = option_number(p, key);
  if (!x) return dflt;
  return core::sat_cast<uint32_t>(std::clamp(*x, lo, hi));
}

double option_double(const nlohmann::json& p, std::string_view key, double dflt, double lo, double hi) {
  auto x = option_number(p, key);
  return x ? std::clamp(*x, lo, hi) : dflt;
}

// Resolves one side of a constraint on the model sheet.
std::expected<std::vector<CellRef>, CmdError> constraint_side(std::span<const SheetRef> sheets, size_t model_sheet,
                                                              std::string_view text) {
  // The text may carry a sheet prefix, but the resolved sheet must be the model sheet.
  auto r = resolve_cells(sheets, text, model_sheet, kMaxConstraintCells);
  if (!r) return std::unexpected(std::move(r.error()));
  if (r->first != model_sheet) {
    return std::unexpected(CmdError::message("Constraint cells must be on the objective cell's sheet."));
  }
  return std::move(r->second);
}

}  // namespace

// Fixed notation never uses an exponent, so 1e20 prints as all its digits. The 400-char buffer
// holds any finite double in this form. Zero, including negative zero, and a conversion failure
// both give "0".
std::string number_text(double x) {
  if (x == 0) return "0";
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

std::optional<double> parse_number_text(std::string_view text) {
  auto x = core::parse_number(text);
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return x;
}

// Non-finite JSON numbers pass through here; model_params_in checks finiteness before using the
// target.
std::optional<double> value_param(const nlohmann::json& params) {
  const nlohmann::json* v = params::get(params, "value");
  if (!v) return std::nullopt;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) return parse_number_text(v->get_ref<const std::string&>());
  return std::nullopt;
}

// Input is trimmed and lowered first, so " LE " and "Integer" both match.
std::optional<SolverRelation> parse_relation(std::string_view text) {
  const std::string w = core::ascii_lower(core::trim_white_space(text));
  if (w == "<=" || w == "=<" || w == "le" || w == "\xE2\x89\xA4") return SolverRelation::LessEqual;
  if (w == "=" || w == "==" || w == "eq") return SolverRelation::Equal;
  if (w == ">=" || w == "=>" || w == "ge" || w == "\xE2\x89\xA5") return SolverRelation::GreaterEqual;
  if (w == "int" || w == "integer") return SolverRelation::Integer;
  if (w == "bin" || w == "binary") return SolverRelation::Binary;
  return std::nullopt;
}

CmdError variables_error(const CmdError& e) {
  // resolve_cells words its limit error as "too many cells …". That case is reworded with the
  // variable-cell limit, and every other resolver error becomes a generic reference message.
  if (e.kind() == CmdError::InvalidParams && core::ascii_istarts_with(e.second(), "too many")) {
    return CmdError::message(fmt::format("Too many variable cells (at most {}).", kMaxVariableCells));
  }
  return CmdError::message("The variable cells must be a reference like B2:B4.");
}

std::expected<std::pair<size_t, std::vector<CellRef>>, CmdError> resolve_cells(std::span<const SheetRef> sheets,
                                                                               std::string_view text,
                                                                               size_t default_sheet, size_t limit) {
  std::optional<size_t> fixed;
  std::vector<CellRef> cells;
  size_t start = 0;
  // The `<=` bound makes the loop visit the piece after the last comma. Empty pieces are skipped,
  // so "A1,,B2" reads as A1 and B2.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view piece = core::trim_white_space(text.substr(start, comma - start));
    start = comma + 1;
    if (piece.empty()) continue;
    auto [name, rest] = refs::split_sheet_prefix(piece);
    size_t sheet = default_sheet;
    if (name) {
      auto found = find_sheet(sheets, *name);
      if (!found) return std::unexpected(invalid(fmt::format("no sheet named `{}`", *name)));
      sheet = *found;
    }
    // Pieces without a prefix use default_sheet. Therefore "Sheet2!A1, B1" fails unless Sheet2 is
    // the default sheet.
    if (fixed && *fixed != sheet) return std::unexpected(invalid("all cells of a reference must be on one sheet"));
    fixed = sheet;
    auto range = RangeRef::parse(core::trim_white_space(rest));
    if (!range) return std::unexpected(invalid(fmt::format("not a reference: `{}`", piece)));
    const uint64_t count = range->rows() * range->cols();
    // count is checked alone first, so a huge range is refused before its sum with cells.size()
    // could wrap.
    if (count > limit || count + cells.size() > limit) {
      return std::unexpected(invalid(fmt::format("too many cells (at most {})", limit)));
    }
    auto list = cells_of_range(*range);
    if (!list) return std::unexpected(invalid(fmt::format("too many cells (at most {})", limit)));
    cells.insert(cells.end(), list->begin(), list->end());
  }
  // Text holding only commas or blanks is refused here. This also guarantees fixed is set when it
  // is read below.
  if (cells.empty()) return std::unexpected(invalid(fmt::format("not a reference: `{}`", text)));
  return std::pair{*fixed, std::move(cells)};
}

// The text form is tried in three passes: two-character relation tokens, then a bare '=', then a
// trailing relation word. The object form reads lhs/cell/range, op/relation, and rhs or else
// value.
std::expected<SolverConstraint, CmdError> parse_constraints(std::span<const SheetRef> sheets, size_t model_sheet,
                                                            const nlohmann::json& entry) {
  SolverConstraint c;
  std::optional<nlohmann::json> rhs;  // the right side as given (a string in the string form)
  if (entry.is_string()) {
    const std::string& text = entry.get_ref<const std::string&>();
    bool found = false;
    static constexpr std::string_view kTokens[] = {"<=", ">=", "=<", "=>", "\xE2\x89\xA4", "\xE2\x89\xA5", "=="};
    // Tokens are tried in list order, not by position in the text, and two-character tokens come
    // before the bare '=' fallback. That way "A1<=5" is never split at its '='.
    for (std::string_view tok : kTokens) {
      const size_t at = text.find(tok);
      if (at == std::string::npos) continue;
      c.lhs_text = std::string(core::trim_white_space(std::string_view(text).substr(0, at)));
      rhs = std::string(core::trim_white_space(std::string_view(text).substr(at + tok.size())));
      // Every token in kTokens is also listed in parse_relation, so the dereference always has a
      // value.
      c.relation = *parse_relation(tok);
      found = true;
      break;
    }
    if (!found) {
      if (const size_t at = text.find('='); at != std::string::npos) {
        c.lhs_text = std::string(core::trim_white_space(std::string_view(text).substr(0, at)));
        rhs = std::string(core::trim_white_space(std::string_view(text).substr(at + 1)));
        c.relation = SolverRelation::Equal;
        found = true;
      }
    }
    if (!found) {
      const std::string_view trimmed = core::trim_white_space(text);
      const std::string lowered = core::ascii_lower(trimmed);
      struct Word {
        std::string_view word;
        SolverRelation relation;
      };
      static constexpr Word kWords[] = {{"integer", SolverRelation::Integer},
                                        {"binary", SolverRelation::Binary},
                                        {"int", SolverRelation::Integer},
                                        {"bin", SolverRelation::Binary}};
      for (const Word& w : kWords) {
        // The word may follow the cells with or without a space. "B2:B4 int" and "B2:B4int" both
        // give lhs "B2:B4".
        if (lowered.size() < w.word.size() || !std::string_view(lowered).ends_with(w.word)) continue;
        c.lhs_text = std::string(core::trim_white_space_end(trimmed.substr(0, trimmed.size() - w.word.size())));
        c.relation = w.relation;
        found = true;
        break;
      }
    }
    if (!found) return std::unexpected(invalid(fmt::format("not a constraint: `{}`", text)));
  } else if (entry.is_object()) {
    c.lhs_text = first_string(entry, {"lhs", "cell", "range"}).value_or("");
    const std::string op = first_string(entry, {"op", "relation"}).value_or("");
    auto rel = parse_relation(op);
    // A missing op reaches this error with an empty relation in the message.
    if (!rel) return std::unexpected(invalid(fmt::format("unknown constraint relation `{}`", op)));
    c.relation = *rel;
    if (auto it = entry.find("rhs"); it != entry.end()) {
      rhs = *it;
    } else if (auto it2 = entry.find("value"); it2 != entry.end()) {
      rhs = *it2;
    }
  } else {
    return std::unexpected(invalid("a constraint is a string like \"B5 <= 10\" or {lhs, op, rhs}"));
  }

  auto lhs = constraint_side(sheets, model_sheet, c.lhs_text);
  if (!lhs) return std::unexpected(std::move(lhs.error()));
  c.lhs = std::move(*lhs);

  // Integer and binary constraints need no right side; any right side given is ignored.
  if (c.relation == SolverRelation::Integer || c.relation == SolverRelation::Binary) return c;
  if (rhs && rhs->is_number()) {
    const double x = rhs->get<double>();
    if (!std::isfinite(x)) return std::unexpected(invalid("the constraint's right side must be a number"));
    c.rhs = {SolverRhs::Kind::Constant, x, {}};
    // The shown text is rebuilt by number_text, so a JSON 10 displays as "10".
    c.rhs_text = number_text(x);
    return c;
  }
  if (rhs && rhs->is_string()) {
    std::string_view t = core::trim_white_space(rhs->get_ref<const std::string&>());
    while (!t.empty() && t.front() == '=') t.remove_prefix(1);
    t = core::trim_white_space(t);
    if (auto x = parse_number_text(t)) {
      c.rhs = {SolverRhs::Kind::Constant, *x, {}};
      c.rhs_text = std::string(t);
      return c;
    }
    auto cells = constraint_side(sheets, model_sheet, t);
    if (!cells) return std::unexpected(std::move(cells.error()));
    // The right side is either one cell, shared by every left cell, or exactly as many cells as
    // the left side.
    if (cells->size() != 1 && cells->size() != c.lhs.size()) {
      return std::unexpected(
          CmdError::message("The constraint's two sides must be the same size (or the right side one cell)."));
    }
    c.rhs = {SolverRhs::Kind::Cells, 0, std::move(*cells)};
    c.rhs_text = std::string(t);
    return c;
  }
  // Reached when the right side is absent or of another JSON type, such as a boolean.
  return std::unexpected(invalid("missing the constraint's right side"));
}

// Options that are absent or unreadable keep their defaults, and parameters that are not an object
// keep them all.
EvolutionaryOptions evolutionary_options(const nlohmann::json& p) {
  EvolutionaryOptions o;
  if (!p.is_object()) return o;
  o.population_size = option_unsigned(p, "populationSize", o.population_size, 10, 1000);
  o.mutation_rate = option_double(p, "mutationRate", o.mutation_rate, 0, 1);
  o.random_seed = option_unsigned(p, "randomSeed", o.random_seed, 0, 4294967295.0);
  o.convergence = option_double(p, "convergence", o.convergence, 0, 1);
  o.generations_without_improvement =
      option_unsigned(p, "generationsWithoutImprovement", o.generations_without_improvement, 1, 100000);
  if (auto b = params::get_bool(p, "requireBounds")) o.require_bounds = *b;
  return o;
}

std::expected<SolverModel, CmdError> model_params(const Engine& engine, const nlohmann::json& params) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  return model_params_in(*doc->book, params);
}

std::expected<SolverModel, CmdError> model_params_in(const Workbook& book, const nlohmann::json& params) {
  const std::span<const SheetRef> sheets = book.sheets;
  SolverModel m;

  // Objective: one formula cell; the resolver's own wording is not shown.
  const std::string objective_text = first_string(params, {"objective", "setObjective", "set"}).value_or("");
  // The objective resolves against the active sheet by default, with a limit of one cell. Any
  // failure, including a resolver error, gets the same single-cell message.
  auto objective = resolve_cells(sheets, objective_text, book.active_sheet, 1);
  if (!objective || objective->second.size() != 1 || objective->first >= book.sheets.size()) {
    return std::unexpected(CmdError::message("The objective must be a single cell."));
  }
  m.sheet = objective->first;
  m.objective = objective->second.front();
  const Sheet& sheet = *book.sheets[m.sheet];
  if (!holds_formula(sheet, m.objective)) {
    return std::unexpected(CmdError::message("The objective cell must contain a formula."));
  }

  // Goal: lowered but not trimmed, so "max " is refused with its space.
  const std::string goal = core::ascii_lower(first_string(params, {"goal", "to"}).value_or("max"));
  auto kind = goal_word(goal);
  if (!kind) return std::unexpected(invalid(fmt::format("unknown goal `{}` (max, min or value)", goal)));
  m.goal.kind = *kind;
  // Only the value goal reads a target; max and min leave goal.target untouched.
  if (*kind == SolverGoalKind::Value) {
    auto target = value_param(params);
    if (!target || !std::isfinite(*target)) return std::unexpected(invalid("goal `value` needs a number in `value`"));
    m.goal.target = *target;
  }

  // Variables.
  m.variables_text = first_string(params, {"variables", "changing", "byChanging"}).value_or("");
  // Variables without a sheet prefix default to the objective's sheet, not the active sheet.
  auto vars = resolve_cells(sheets, m.variables_text, m.sheet, kMaxVariableCells);
  if (!vars) return std::unexpected(variables_error(vars.error()));
  if (vars->first != m.sheet) {
    return std::unexpected(CmdError::message("The variable cells must be on the objective cell's sheet."));
  }
  // Duplicates are removed before the formula check, and the order of variables fixes the order of
  // values in start points and results.
  m.variables = dedup_cells(std::move(vars->second));
  for (CellRef c : m.variables) {
    if (holds_formula(sheet, c)) return std::unexpected(CmdError::message("Variable cells must hold constants, not formulas."));
  }

  // Constraints.
  if (const nlohmann::json* list = params::get(params, "constraints")) {
    if (!list->is_array()) return std::unexpected(invalid("`constraints` must be an array"));
    // The entry count is checked before any entry is parsed; the cell total is then checked as
    // entries accumulate.
    if (list->size() > kMaxConstraints) {
      return std::unexpected(CmdError::message(fmt::format("Too many constraints (at most {}).", kMaxConstraints)));
    }
    size_t total = 0;
    for (const nlohmann::json& entry : *list) {
      auto c = parse_constraints(sheets, m.sheet, entry);
      if (!c) return std::unexpected(std::move(c.error()));
      total += c->lhs.size();
      if (total > kMaxConstraintCells) {
        return std::unexpected(
            CmdError::message(fmt::format("Too many constraints (at most {} cells).", kMaxConstraintCells)));
      }
      // Integer and binary constraints may only name variable cells, since they restrict values
      // the solver chooses.
      if (c->relation == SolverRelation::Integer || c->relation == SolverRelation::Binary) {
        for (CellRef cell : c->lhs) {
          if (std::find(m.variables.begin(), m.variables.end(), cell) == m.variables.end()) {
            return std::unexpected(CmdError::message("Integer and binary constraints must be on variable cells."));
          }
        }
      }
      m.constraints.push_back(std::move(*c));
    }
  }

  m.non_negative = params::get_bool(params, "nonNegative").value_or(true);

  std::string method;
  // Separators are stripped after lowering, so "Simplex-LP" and "simplex lp" both become
  // "simplexlp". The error message then shows the stripped form.
  for (char ch : core::ascii_lower(params::get_str(params, "method").value_or("grg"))) {
    if (ch != ' ' && ch != '_' && ch != '-') method.push_back(ch);
  }
  auto mw = method_word(method);
  if (!mw) return std::unexpected(invalid(fmt::format("unknown method `{}` (grg, simplex or evolutionary)", method)));
  m.method = *mw;
  m.evolutionary = evolutionary_options(params);
  return m;
}

// Builds a label from the nearest non-blank text to the left in the same row and the nearest above
// in the same column, joined by a space. For example, "Profit" in A5 and "Q1" in C1 label C5 as
// "Profit Q1". An empty sheet, or no text found, gives an empty string.
std::string cell_label(const Sheet& sheet, CellRef cell) {
  auto candidate = [&](uint32_t r, uint32_t c) -> std::optional<std::string> {
    const Value v = sheet.cell_value(r, c);
    if (!v.is_text()) return std::nullopt;
    const std::string_view t = v.as_text();
    if (core::trim_white_space(t).empty()) return std::nullopt;
    return std::string(t);
  };
  std::optional<std::string> row_label, col_label;
  // Positions outside the used range hold nothing, so the scans start at its edge.
  const auto used = sheet.used_range();
  if (!used) return {};
  const uint32_t col_from = std::min(cell.col, used->end.col + 1);
  // `c-- > 0` tests before decrementing, so the unsigned counter reaches column 0 without
  // wrapping. The scan begins just left of the cell, or at the used range's right edge if that is
  // nearer.
  for (uint32_t c = col_from; c-- > 0 && c >= used->start.col;) {
    if ((row_label = candidate(cell.row, c))) break;
  }
  const uint32_t row_from = std::min(cell.row, used->end.row + 1);
  for (uint32_t r = row_from; r-- > 0 && r >= used->start.row;) {
    if ((col_label = candidate(r, cell.col))) break;
  }
  if (row_label && col_label) return *row_label + " " + *col_label;
  if (row_label) return *row_label;
  if (col_label) return *col_label;
  return {};
}

// Rows are stored from 0 and shown from 1; widening before adding keeps the last row from
// wrapping.
std::string cell_name(CellRef c) { return core::column_letters(c.col) + std::to_string(uint64_t(c.row) + 1); }

// Numbers are taken as they are and booleans as 1 or 0. Text, blanks, errors and non-finite
// numbers all start at 0.
std::vector<double> start_point(std::span<const CellRef> variables, const Sheet& sheet) {
  std::vector<double> out;
  out.reserve(variables.size());
  for (CellRef c : variables) {
    const Value v = sheet.cell_value(c.row, c.col);
    double x = 0;
    if (v.is_number()) x = v.as_number();
    if (v.is_bool()) x = v.as_bool() ? 1 : 0;
    out.push_back(std::isfinite(x) ? x : 0);
  }
  return out;
}

}  // namespace tabryn::solver
