// Stand-in rows for sheet activation, one-off formula evaluation and the function list, built on the
// engine's parameter resolvers, the calculation library and the function registry. They run through
// Engine::run_row, so they get the same enabled checks, recovery and journal as table rows.
#include "tabryn/engine/programmatic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tabryn/calc/one_off.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/catalogue.h"
#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"
#include "tabryn/engine/value_json.h"
#include "tabryn/functions/registry.h"

namespace tabryn::engine {

namespace {

using Reply = std::expected<nlohmann::json, CmdError>;

// 2^53: every whole double below it in magnitude is an exact 64-bit integer.
constexpr double kMaxExactWhole = 9007199254740992.0;

// The sheet resolver runs before the workbook check, so its own error comes back unchanged. The
// reply names the sheet that is now active, as stored in the workbook.
Reply sheet_activate(Engine& engine, const nlohmann::json& p) {
  auto index = params::resolve_sheet(engine, p);
  if (!index) return std::unexpected(std::move(index.error()));
  Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  doc->activate_sheet(*index);
  return nlohmann::json{{"sheet", doc->book->sheets[*index]->name}};
}

// Without `cell`, the formula is evaluated at the active cell of the selection on the active
// sheet. An unknown sheet prefix and an unparsable reference both give the same refusal naming the
// text.
Reply formulas_evaluate(Engine& engine, const nlohmann::json& p) {
  constexpr std::string_view kId = "formulas.evaluate";
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  auto formula = params::get_str(p, "formula");
  if (!formula) return std::unexpected(CmdError::invalid_params(kId, "missing `formula`"));
  const Workbook& wb = *doc->book;
  size_t sheet = wb.active_sheet;
  CellRef at = doc->selection.active;
  if (auto text = params::get_str(p, "cell")) {
    auto bad = [&] {
      return CmdError::invalid_params_with(kId, "invalid cell reference `" + *text + "` for `cell`");
    };
    auto [prefix, rest] = refs::split_sheet_prefix(*text);
    // With no prefix the active sheet stays; with one, that sheet must exist in the workbook.
    if (prefix) {
      const auto found = wb.sheet_index(*prefix);
      if (!found) return std::unexpected(bad());
      sheet = *found;
    }
    auto cell = CellRef::parse(rest);
    if (!cell) return std::unexpected(bad());
    at = *cell;
  }
  // The workbook is only read here, so evaluation changes no cell.
  Value v = calc::eval_formula_text(wb, sheet, at.row, at.col, *formula);
  nlohmann::json out = cmd::value_to_json(v);
  // Whole numbers read back as integers (3, not 3.0), as scripts comparing the JSON expect.
  auto whole = [](nlohmann::json& j) {
    if (!j.is_number_float()) return;
    const double x = j.get<double>();
    // For example, 3.0 becomes 3 and 2.5 stays 2.5. Negative zero stays a float so its sign
    // survives, and magnitudes of 2^53 or more stay floats because the integer could differ.
    if (x == std::trunc(x) && std::fabs(x) < kMaxExactWhole && !(x == 0.0 && std::signbit(x))) {
      j = static_cast<int64_t>(x);
    }
  };
  // Only elements of nested arrays (rows of cells) are converted. Top-level elements that are not
  // arrays are left as they are.
  if (out.is_array()) {
    for (auto& row : out) {
      if (!row.is_array()) continue;
      for (auto& cell : row) whole(cell);
    }
  } else {
    whole(out);
  }
  return out;
}

// Every registry entry is listed first, then filtered. Search and category are lowered in ASCII
// only before the filter sees them.
Reply formulas_functions(Engine&, const nlohmann::json& p) {
  std::vector<nlohmann::json> list;
  for (const auto& def : functions::registry().entries()) {
    list.push_back(nlohmann::json{{"name", std::string(def.name)},
                                  {"category", std::string(functions::category_name(def.category))},
                                  {"signature", std::string(def.signature)},
                                  {"description", std::string(def.description)}});
  }
  std::optional<std::string> search, category;
  if (auto s = params::get_str(p, "search")) search = core::ascii_lower(*s);
  if (auto c = params::get_str(p, "category")) category = core::ascii_lower(*c);
  catalogue::filter_function_list(list, category, search);
  return nlohmann::json(std::move(list));
}

// Rows are looked up by id through stand_in_command. Only formulas.functions runs without a
// workbook.
const CommandDef kRows[] = {
    {std::nullopt, "sheet.activate", "Activate Sheet", {}, "{sheet: name or index}",
     command::enabled_needs_workbook, sheet_activate, true, false},
    {std::nullopt, "formulas.evaluate", "Evaluate Formula", {}, "{formula, cell?} \xE2\x86\x92 value",
     command::enabled_needs_workbook, formulas_evaluate, false, false},
    {std::nullopt, "formulas.functions", "Function List", {}, "{search?, category?} \xE2\x86\x92 functions",
     command::enabled_always, formulas_functions, false, false},
};

}  // namespace

// A linear search over the three rows, with nullptr for any other id. The pointer is into a static
// array, so it stays valid.
const CommandDef* stand_in_command(std::string_view id) {
  for (const auto& row : kRows)
    if (row.id == id) return &row;
  return nullptr;
}

}  // namespace tabryn::engine
