// The formulas commands (AutoSum, names, calculation options, function lists): their rows of the
// command table, and the one-off evaluation of a formula and the function list.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cmd/families.h"
#include "tabryn/calc/one_off.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/catalogue.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"
#include "tabryn/engine/value_json.h"
#include "tabryn/functions/registry.h"

namespace tabryn::cmd::formulas {

namespace {

using Reply = std::expected<nlohmann::json, CmdError>;
using K = ParamKind;

// 2^53: every whole double below it in magnitude is an exact 64-bit integer.
constexpr double kMaxExactWhole = 9007199254740992.0;

Reply evaluate(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  // Text: the row declares it, so it was checked before this runs.
  const std::string& formula = p.at("formula").get_ref<const std::string&>();
  const Workbook& wb = *doc->book;
  size_t sheet = wb.active_sheet;
  CellRef at = doc->selection.active;
  if (auto text = params::get_str(p, "cell")) {
    auto bad = [&] {
      return CmdError::invalid_params_with(def.id, "invalid cell reference `" + *text + "` for `cell`");
    };
    auto [prefix, rest] = refs::split_sheet_prefix(*text);
    if (prefix) {
      const auto found = wb.sheet_index(*prefix);
      if (!found) return std::unexpected(bad());
      sheet = *found;
    }
    auto cell = CellRef::parse(rest);
    if (!cell) return std::unexpected(bad());
    at = *cell;
  }
  Value v = calc::eval_formula_text(wb, sheet, at.row, at.col, formula);
  nlohmann::json out = cmd::value_to_json(v);
  // Whole numbers read back as integers (3, not 3.0), as scripts comparing the JSON expect.
  auto whole = [](nlohmann::json& j) {
    if (!j.is_number_float()) return;
    const double x = j.get<double>();
    if (x == std::trunc(x) && std::fabs(x) < kMaxExactWhole && !(x == 0.0 && std::signbit(x))) {
      j = static_cast<int64_t>(x);
    }
  };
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

Reply function_list(Engine&, const CommandDef&, const nlohmann::json& p) {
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

constexpr ParamSpec kEvaluateParams[] = {
    {.name = "formula", .kind = K::Text, .required = true},
    {.name = "cell", .kind = K::Cell, .default_text = "the active cell", .note = "may name its sheet"},
};
constexpr ParamSpec kFunctionParams[] = {
    {.name = "search", .kind = K::Text, .default_text = "every function", .note = "in names and descriptions"},
    {.name = "category", .kind = K::Text, .default_text = "every category"},
};

// In table order; the other rows join in their places when these commands are built.
constexpr std::array<CommandDef, 2> kCommands{{
    {.id = "formulas.evaluate",
     .label = "Evaluate Formula",
     .params = "{formula, cell?} \xE2\x86\x92 value",
     .parameters = kEvaluateParams,
     .enabled = command::enabled_needs_workbook,
     .run = evaluate},
    {.id = "formulas.functions",
     .label = "Function List",
     .params = "{search?, category?} \xE2\x86\x92 functions",
     .parameters = kFunctionParams,
     .enabled = command::enabled_always,
     .run = function_list},
}};

}  // namespace

std::span<const CommandDef> commands() { return kCommands; }

}  // namespace tabryn::cmd::formulas
