// A sheet's solver model kept as hidden "solver_" names scoped to it: writing them, reading them back
// into the parameter object, and the parameter object of a parsed model.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "solver/solver.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/ops/hidden_names.h"
#include "tabryn/engine/params.h"

namespace tabryn::solver {

namespace {

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Gives the operator text used in constraint strings. Integer and Binary give the words "int" and
// "bin", which take no right side. The trailing return covers values outside the listed
// enumerators.
std::string_view relation_operator(SolverRelation r) {
  switch (r) {
    case SolverRelation::LessEqual: return "<=";
    case SolverRelation::Equal: return "=";
    case SolverRelation::GreaterEqual: return ">=";
    case SolverRelation::Integer: return "int";
    case SolverRelation::Binary: return "bin";
  }
  return "<=";
}

// Any value outside the three listed methods falls back to "grg", the same default that
// load_model_names uses for an unknown engine code.
std::string_view method_text(SolverMethod m) {
  switch (m) {
    case SolverMethod::Simplex: return "simplex";
    case SolverMethod::Grg: return "grg";
    case SolverMethod::Evolutionary: return "evolutionary";
  }
  return "grg";
}

// Builds a fully absolute cell reference with a one-based row. Row 0 gives a "$...$1" reference.
// The row is widened to 64 bits so adding one can never wrap.
std::string absolute_cell(CellRef c) {
  return fmt::format("${}${}", core::column_letters(c.col), uint64_t(c.row) + 1);
}

// Splits at every comma, keeping empty pieces.
std::vector<std::string_view> split_commas(std::string_view text) {
  // For example, "A1,,B2" gives "A1", "" and "B2", and empty text gives one empty piece. Callers
  // choose for themselves whether to skip the empty pieces.
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

// A stored number: the typed-number reader, finite only.
std::optional<double> stored_number(const std::optional<std::string>& text) {
  // An absent name gives nullopt. Otherwise parse_number_text alone decides, so text that does not
  // parse also gives nullopt.
  if (!text) return std::nullopt;
  return parse_number_text(*text);
}

}  // namespace

// Leaves the name bare only if it is non-empty, does not start with an ASCII digit, and every code
// point is '.', '_', an ASCII letter or digit, or a non-ASCII letter or number. Any other name is
// wrapped in single quotes with each inner quote doubled, so "Q1 Plan" becomes "'Q1 Plan'",
// "Bob's" becomes "'Bob''s'" and an empty name becomes "''".
std::string quote_sheet_name(std::string_view name) {
  bool bare = !name.empty() && !is_ascii_digit(static_cast<unsigned char>(name.front()));
  for (size_t i = 0; bare && i < name.size();) {
    const char32_t c = core::utf8_next(name, i);
    // std::isalnum is applied only below 0x80, because it is undefined for values that do not fit
    // an unsigned char.
    const bool ok = c == '.' || c == '_' || (c < 0x80 && std::isalnum(static_cast<int>(c)) != 0) ||
                    (c >= 0x80 && (core::is_alphabetic(c) || core::is_numeric(c)));
    if (!ok) bare = false;
  }
  if (bare) return std::string(name);
  std::string out = "'";
  // A byte-wise copy is enough here: in UTF-8, the quote byte never appears inside a multi-byte
  // sequence.
  for (char ch : name) {
    if (ch == '\'') out.push_back('\'');
    out.push_back(ch);
  }
  out.push_back('\'');
  return out;
}

// Each comma piece loses its own sheet prefix and is given this sheet's quoted name with absolute
// cells. For example, ("Data", "B2:C3, D4") gives "Data!$B$2:$C$3,Data!$D$4". Blank pieces and
// pieces RangeRef::parse rejects are dropped without an error.
std::string qualify_refs(std::string_view sheet_name, std::string_view text) {
  const std::string sheet = quote_sheet_name(sheet_name);
  std::string out;
  for (std::string_view raw : split_commas(text)) {
    const std::string_view piece = core::trim_white_space(raw);
    if (piece.empty()) continue;
    auto [prefix, rest] = refs::split_sheet_prefix(piece);
    (void)prefix;
    auto range = RangeRef::parse(core::trim_white_space(rest));
    if (!range) continue;
    // A comma goes only between kept pieces, so dropped pieces leave no empty slots.
    if (!out.empty()) out.push_back(',');
    if (range->start == range->end) {
      out += fmt::format("{}!{}", sheet, absolute_cell(range->start));
    } else {
      out += fmt::format("{}!{}:{}", sheet, absolute_cell(range->start), absolute_cell(range->end));
    }
  }
  return out;
}

// Undoes qualify_refs: removes each piece's sheet prefix and every '$', so "Data!$B$2:$C$3" gives
// "B2:C3". Unlike qualify_refs, empty pieces are kept, so ",A1" stays ",A1".
std::string unqualify_refs(std::string_view text) {
  std::string out;
  bool first = true;
  for (std::string_view raw : split_commas(text)) {
    if (!first) out.push_back(',');
    first = false;
    auto [prefix, rest] = refs::split_sheet_prefix(core::trim_white_space(raw));
    (void)prefix;
    for (char ch : rest) {
      if (ch != '$') out.push_back(ch);
    }
  }
  return out;
}

// Returns the first name, in list order, that matches case-insensitively and is either global or
// scoped to this sheet. A global name listed before a sheet-scoped one of the same name therefore
// wins. Leading '=' signs are stripped after trimming.
std::optional<std::string> read_name(std::span<const DefinedName> names, size_t sheet, std::string_view name) {
  for (const DefinedName& n : names) {
    if (!core::ascii_iequals(n.name, name)) continue;
    if (n.scope && *n.scope != sheet) continue;
    std::string_view t = core::trim_white_space(n.formula);
    while (!t.empty() && t.front() == '=') t.remove_prefix(1);
    return std::string(t);
  }
  return std::nullopt;
}

void save_model_names(Workbook& book, const SolverModel& model) {
  // An out-of-range sheet index writes nothing and removes nothing.
  if (model.sheet >= book.sheets.size()) return;
  // The sheet's old solver names are removed first. Without this, a model with fewer constraints
  // would leave stale higher-numbered lhs, rel and rhs names behind.
  names::remove_solver_names(book.names, model.sheet);
  const std::string sheet_name = book.sheets[model.sheet]->name;
  auto add = [&](std::string name, std::string formula) {
    book.names.push_back(DefinedName{std::move(name), model.sheet, std::move(formula), {}, true});
  };
  const std::string objective = cell_name(model.objective);
  add("solver_opt", qualify_refs(sheet_name, objective));
  // Goal codes are 1 for max, 2 for min and 3 for value. load_model_names maps them back, and any
  // other code reads as max.
  const char* typ = model.goal.kind == SolverGoalKind::Max ? "1" : model.goal.kind == SolverGoalKind::Min ? "2" : "3";
  add("solver_typ", typ);
  // The target is stored only for value goals; max and min goals write "0".
  add("solver_val", model.goal.kind == SolverGoalKind::Value ? number_text(model.goal.target) : "0");
  add("solver_adj", qualify_refs(sheet_name, model.variables_text));
  size_t n = 0;
  for (const SolverConstraint& c : model.constraints) {
    ++n;
    add(fmt::format("solver_lhs{}", n), qualify_refs(sheet_name, c.lhs_text));
    // Stores the enumerator's value plus one. load_model_names reads '1' to '5' as <=, =, >=, int
    // and bin, so a round trip depends on the enumerators holding 0 to 4 in that order.
    add(fmt::format("solver_rel{}", n), std::to_string(static_cast<int>(c.relation) + 1));
    std::string rhs;
    switch (c.rhs.kind) {
      case SolverRhs::Kind::Cells: rhs = qualify_refs(sheet_name, c.rhs_text); break;
      case SolverRhs::Kind::Constant: rhs = number_text(c.rhs.constant); break;
      // Integer and binary constraints have no right side, so a quoted word takes the slot.
      case SolverRhs::Kind::None: rhs = c.relation == SolverRelation::Binary ? "\"binary\"" : "\"integer\""; break;
    }
    add(fmt::format("solver_rhs{}", n), std::move(rhs));
  }
  // The count tells load_model_names how many numbered triples to read, from 1 to n.
  add("solver_num", std::to_string(model.constraints.size()));
  add("solver_neg", model.non_negative ? "1" : "2");
  // Engine codes are 1 for grg, 2 for simplex and 3 for evolutionary. On load, an unknown code
  // reads as grg.
  add("solver_eng", model.method == SolverMethod::Grg ? "1" : model.method == SolverMethod::Simplex ? "2" : "3");
  // Evolutionary settings are written only for that method. Convergence and the generations limit
  // are not stored.
  if (model.method == SolverMethod::Evolutionary) {
    add("solver_ssz", std::to_string(model.evolutionary.population_size));
    add("solver_mrt", number_text(model.evolutionary.mutation_rate));
    add("solver_rsd", std::to_string(model.evolutionary.random_seed));
    add("solver_rbv", model.evolutionary.require_bounds ? "1" : "2");
  }
  add("solver_ver", "3");
}

// Returns nullopt when solver_opt is missing or reduces to empty text. Missing entries fall back
// to these defaults: goal max, value 0, no constraints, non-negative true and method grg.
std::optional<nlohmann::json> load_model_names(const Workbook& book, size_t sheet) {
  const std::span<const DefinedName> names = book.names;
  auto get = [&](std::string_view name) { return read_name(names, sheet, name); };
  auto opt = get("solver_opt");
  if (!opt) return std::nullopt;
  const std::string objective = unqualify_refs(*opt);
  if (objective.empty()) return std::nullopt;
  nlohmann::json p = nlohmann::json::object();
  p["objective"] = objective;
  const std::string typ = std::string(core::trim_white_space(get("solver_typ").value_or("")));
  p["goal"] = typ == "3" ? "value" : typ == "2" ? "min" : "max";
  p["value"] = stored_number(get("solver_val")).value_or(0.0);
  // The count is clamped before truncation, so "2.7" gives 2, a negative count gives 0, and a huge
  // count stops at kMaxConstraints.
  const double count = std::clamp(stored_number(get("solver_num")).value_or(0.0), 0.0, double(kMaxConstraints));
  const size_t n = static_cast<size_t>(count);
  nlohmann::json constraints = nlohmann::json::array();
  for (size_t i = 1; i <= n; ++i) {
    auto lhs = get(fmt::format("solver_lhs{}", i));
    auto rel = get(fmt::format("solver_rel{}", i));
    // A constraint with a missing side, or whose relation is not a single digit from 1 to 5, is
    // skipped. Later indices still read under their own numbers.
    if (!lhs || !rel) continue;
    const std::string_view r = core::trim_white_space(*rel);
    if (r.size() != 1 || r[0] < '1' || r[0] > '5') continue;
    const std::string left = unqualify_refs(*lhs);
    // Codes 4 and 5 are integer and binary, which have no right side, so solver_rhs is not read
    // for them.
    if (r[0] == '4' || r[0] == '5') {
      constraints.push_back(fmt::format("{} {}", left, r[0] == '4' ? "int" : "bin"));
      continue;
    }
    const std::string rhs_raw = get(fmt::format("solver_rhs{}", i)).value_or("");
    // A numeric right side is kept exactly as stored. Anything else is treated as references; a
    // missing one gives "".
    const std::string right = parse_number_text(rhs_raw) ? rhs_raw : unqualify_refs(rhs_raw);
    const std::string_view op = r[0] == '1' ? "<=" : r[0] == '2' ? "=" : ">=";
    constraints.push_back(fmt::format("{} {} {}", left, op, right));
  }
  p["variables"] = get("solver_adj") ? unqualify_refs(*get("solver_adj")) : std::string();
  p["constraints"] = std::move(constraints);
  p["nonNegative"] = std::string(core::trim_white_space(get("solver_neg").value_or(""))) != "2";
  const std::string eng = std::string(core::trim_white_space(get("solver_eng").value_or("")));
  p["method"] = eng == "2" ? "simplex" : eng == "3" ? "evolutionary" : "grg";
  // These values come back as JSON numbers even when the model holds integers.
  if (auto x = stored_number(get("solver_ssz"))) p["populationSize"] = *x;
  if (auto x = stored_number(get("solver_mrt"))) p["mutationRate"] = *x;
  if (auto x = stored_number(get("solver_rsd"))) p["randomSeed"] = *x;
  if (auto rbv = get("solver_rbv")) p["requireBounds"] = std::string(core::trim_white_space(*rbv)) != "2";
  return p;
}

// Integer and binary constraints drop the right side. For example, lhs "A1:A3" gives "A1:A3 int",
// and <= with rhs "10" gives "A1:A3 <= 10".
std::vector<std::string> constraint_strings(std::span<const SolverConstraint> constraints) {
  std::vector<std::string> out;
  out.reserve(constraints.size());
  for (const SolverConstraint& c : constraints) {
    if (c.relation == SolverRelation::Integer || c.relation == SolverRelation::Binary) {
      out.push_back(fmt::format("{} {}", c.lhs_text, relation_operator(c.relation)));
    } else {
      out.push_back(fmt::format("{} {} {}", c.lhs_text, relation_operator(c.relation), c.rhs_text));
    }
  }
  return out;
}

nlohmann::json model_to_params(std::span<const SheetRef> sheets, const SolverModel& model) {
  nlohmann::json p = nlohmann::json::object();
  // An out-of-range sheet gives an empty name, which quote_sheet_name turns into "''", so the
  // objective reads like "''!B2".
  const std::string sheet_name = model.sheet < sheets.size() ? sheets[model.sheet]->name : std::string();
  p["objective"] = fmt::format("{}!{}", quote_sheet_name(sheet_name), cell_name(model.objective));
  p["goal"] = model.goal.kind == SolverGoalKind::Max ? "max" : model.goal.kind == SolverGoalKind::Min ? "min" : "value";
  p["value"] = model.goal.kind == SolverGoalKind::Value ? model.goal.target : 0.0;
  p["variables"] = model.variables_text;
  p["constraints"] = constraint_strings(model.constraints);
  p["nonNegative"] = model.non_negative;
  p["method"] = method_text(model.method);
  // The evolutionary block here also carries convergence and generationsWithoutImprovement, which
  // save_model_names does not store.
  if (model.method == SolverMethod::Evolutionary) {
    const EvolutionaryOptions& o = model.evolutionary;
    p["populationSize"] = o.population_size;
    p["mutationRate"] = o.mutation_rate;
    p["randomSeed"] = o.random_seed;
    p["convergence"] = o.convergence;
    p["generationsWithoutImprovement"] = o.generations_without_improvement;
    p["requireBounds"] = o.require_bounds;
  }
  return p;
}

}  // namespace tabryn::solver
