// "pivot.calculatedField": adds, changes or deletes a calculated field of a PivotTable, or asks the
// front end for its dialog.
#include <algorithm>

#include <fmt/format.h>

#include "cmd/pivot_commands.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/pivot_fields.h"
#include "tabryn/engine/ops/pivot_ops.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::pivot {

namespace {

namespace pv = ::tabryn::pivot;

constexpr std::string_view kId = "pivot.calculatedField";
// Upper limit on the trimmed name length, counted in UTF-8 scalars, not bytes.
constexpr size_t kMaxCalcNameScalars = 255;

// ASCII case-insensitive, so "Field1" and "FIELD1" count as the same name.
bool same(std::string_view a, std::string_view b) noexcept { return core::ascii_iequals(a, b); }

// Tries Field1, Field2 and so on and returns the first not already used. With "field1" and
// "Field3" present it returns Field2.
std::string suggest_calc_field_name(const PivotTable& p) {
  for (uint32_t n = 1;; ++n) {
    std::string name = fmt::format("Field{}", n);
    if (std::none_of(p.calculated_fields.begin(), p.calculated_fields.end(),
                     [&](const PivotCalcField& c) { return same(c.name, name); })) {
      return name;
    }
  }
}

Reply open_dialog(Engine& engine, const nlohmann::json& params) {
  auto at = find_pivot(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Sheet* sheet = doc->book->sheet(at->sheet);
  // The sheet and index from find_pivot are checked again before indexing pivots.
  if (!sheet || at->position >= sheet->pivots.size()) {
    return std::unexpected(CmdError::message("There's no such PivotTable."));
  }
  const PivotTable& p = sheet->pivots[at->position];
  engine.ui_requests.push_back(UiRequest{
      "pivotCalculatedField",
      nlohmann::json{{"formula", "= 0"}, {"name", suggest_calc_field_name(p)}, {"pivot", p.name}}});
  // The reply is JSON null, and the dialog request travels through engine.ui_requests.
  return nlohmann::json(nullptr);
}

}  // namespace

// Without a name it asks for the dialog. Otherwise it checks name and formula, finds the
// PivotTable, and does the delete or the add-or-change inside run_pivot_edit.
Reply calculated_field(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  const std::optional<std::string> given = params::get_str(params, "name");
  if (!given) return open_dialog(engine, params);
  const std::string name(core::trim_white_space(*given));
  if (name.empty() || core::utf8_scalar_count(name) > kMaxCalcNameScalars) {
    return std::unexpected(CmdError::invalid_params(kId, "`name` must be 1 to 255 characters"));
  }
  const bool remove = params::get_bool(params, "delete").value_or(false);
  std::optional<std::string> formula;
  if (auto text = params::get_str(params, "formula")) {
    const std::string_view trimmed = core::trim_white_space(*text);
    // A missing "=" is added, so "Sales*0.1" is stored as "=Sales*0.1".
    formula = trimmed.starts_with('=') ? std::string(trimmed) : "=" + std::string(trimmed);
  }
  const bool add_value = params::get_bool(params, "values").value_or(true);
  // A formula is needed only for adding or changing. When deleting it is not required and is
  // ignored.
  if (!formula && !remove) return std::unexpected(CmdError::invalid_params(kId, "missing `formula`"));
  auto at = find_pivot(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  return run_pivot_edit(
      engine, *at, replace_flag(params),
      [&](PivotTable& p, const pv::PivotSource& src, EditTx&) -> std::expected<nlohmann::json, CmdError> {
        auto& calc = p.calculated_fields;
        auto found = std::find_if(calc.begin(), calc.end(), [&](const PivotCalcField& c) { return same(c.name, name); });
        if (remove) {
          if (found == calc.end()) {
            return std::unexpected(CmdError::invalid_params_with(kId, fmt::format("no calculated field `{}`", name)));
          }
          // The name is copied before the erase invalidates found. Every value entry summarising
          // it is then removed under the same case-insensitive match.
          std::string removed = found->name;
          calc.erase(found);
          std::erase_if(p.values, [&](const PivotValue& v) { return same(v.source_col, removed); });
          return nlohmann::json{{"deleted", true}, {"name", std::move(removed)}};
        }
        // A calculated field may not share a name with a source field.
        if (pv::field_position(src.names, name)) {
          return std::unexpected(CmdError::message("PivotTable field name already exists."));
        }
        const bool is_new = found == calc.end();
        std::string stored = name;
        // Changing an existing field keeps its stored spelling, so "sales tax" updates "Sales Tax"
        // and replies with "Sales Tax".
        if (!is_new) {
          found->formula = *formula;
          stored = found->name;
        } else if (calc.size() >= pv::kMaxCalcFields) {
          return std::unexpected(CmdError::message(
              fmt::format("A PivotTable can have at most {} calculated fields.", pv::kMaxCalcFields)));
        } else {
          calc.push_back(PivotCalcField{.name = name, .formula = *formula});
        }
        // All calculated fields are compiled together so that references and cycles are checked
        // against the whole set, including this change.
        const pv::CompiledCalcFields compiled = pv::compile_calc_fields(p, src.names);
        const auto index = pv::calc_field_index(compiled, stored);
        if (!index || *index >= compiled.formulas.size()) {
          return std::unexpected(CmdError::message("There's no such calculated field."));
        }
        if (!compiled.formulas[*index]) return std::unexpected(CmdError::invalid_params(kId, compiled.formulas[*index].error()));
        if (pv::calc_field_cycle(compiled, *index)) {
          return std::unexpected(
              CmdError::invalid_params_with(kId, fmt::format("`{}` refers to itself through its formula", stored)));
        }
        const bool summarised =
            std::any_of(p.values.begin(), p.values.end(), [&](const PivotValue& v) { return same(v.source_col, stored); });
        // The new field is placed in Values only when it is new, values is not false, and nothing
        // already summarises it.
        if (is_new && add_value && !summarised) {
          auto placed = pv::place_field_checked(kId, p, src, stored, "values", std::nullopt, std::nullopt, std::nullopt);
          if (!placed) return std::unexpected(std::move(placed.error()));
        }
        nlohmann::json list = nlohmann::json::array();
        for (const PivotCalcField& c : calc) list.push_back({{"formula", c.formula}, {"name", c.name}});
        // An exact match is enough here because stored was taken from the list itself or is the
        // name just added.
        const auto it = std::find_if(calc.begin(), calc.end(), [&](const PivotCalcField& c) { return c.name == stored; });
        return nlohmann::json{{"calculatedFields", std::move(list)},
                              {"formula", it != calc.end() ? it->formula : *formula},
                              {"name", stored}};
      });
}

}  // namespace tabryn::cmd::pivot
