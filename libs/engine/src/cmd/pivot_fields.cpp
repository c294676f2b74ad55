// Adding, removing and moving the fields of a PivotTable: "pivot.addField", "pivot.removeField" and
// "pivot.moveField".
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

// Every field match in this file ignores ASCII case.
bool same(std::string_view a, std::string_view b) noexcept { return core::ascii_iequals(a, b); }

std::expected<std::string, CmdError> field_param(std::string_view command, const nlohmann::json& params) {
  auto field = params::get_str(params, "field");
  if (!field) return std::unexpected(CmdError::invalid_params(command, "missing `field`"));
  return std::move(*field);
}

// Takes the item out, then inserts it at `position` counted in the shortened list. A missing or
// too-large position puts it last. Example: [a,b,c] moved from 0 to 1 gives [b,a,c], and to 9
// gives [b,c,a].
template <class T>
void move_within(std::vector<T>& list, size_t from, std::optional<size_t> position) {
  T item = std::move(list[from]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
  const size_t at = position && *position <= list.size() ? *position : list.size();
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
}

// Reorders a field inside one area. The values and filters lists are moved directly, and axis
// fields go through the axis helpers.
std::expected<nlohmann::json, CmdError> move_in_area(PivotTable& p, const std::string& field, const std::string& area,
                                                     std::optional<size_t> position) {
  constexpr std::string_view kId = "pivot.moveField";
  // A value is looked up by find_value_field first. It falls back to the first value whose source
  // column matches.
  if (area == "values") {
    auto at = pv::find_value_field(p, field);
    if (!at) {
      auto it = std::find_if(p.values.begin(), p.values.end(), [&](const PivotValue& v) { return same(v.source_col, field); });
      if (it != p.values.end()) at = static_cast<size_t>(it - p.values.begin());
    }
    if (!at) return std::unexpected(CmdError::invalid_params_with(kId, fmt::format("`{}` isn't in the values area", field)));
    move_within(p.values, *at, position);
  } else if (area == "filters") {
    auto it = std::find_if(p.filters.begin(), p.filters.end(), [&](const PivotFilter& f) { return same(f.source_col, field); });
    if (it == p.filters.end()) {
      return std::unexpected(CmdError::invalid_params_with(kId, fmt::format("`{}` isn't in the filters area", field)));
    }
    move_within(p.filters, static_cast<size_t>(it - p.filters.begin()), position);
  } else {
    // Any area other than values or filters is handled as an axis: rows when named, otherwise
    // columns.
    const bool rows = area == "rows";
    auto& list = rows ? p.rows : p.columns;
    auto it = std::find_if(list.begin(), list.end(), [&](const PivotField& f) { return same(f.source_col, field); });
    if (it == list.end()) {
      return std::unexpected(CmdError::invalid_params_with(kId, fmt::format("`{}` isn't in the {} area", field, area)));
    }
    // Axis fields are removed and re-inserted through remove_axis_field_at and insert_axis_field,
    // not move_within.
    PivotField f = pv::remove_axis_field_at(p, rows, static_cast<size_t>(it - list.begin()));
    pv::insert_axis_field(p, rows, std::move(f), position);
  }
  return nlohmann::json::object();
}

}  // namespace

// Every parameter is checked before the PivotTable is looked up, so bad input fails without
// starting an edit. The reply names the field as resolve_field_name gives it after placement.
Reply add_field(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  constexpr std::string_view kId = "pivot.addField";
  auto field = field_param(kId, params);
  if (!field) return std::unexpected(std::move(field.error()));
  auto area = parse_area(kId, params, "area");
  if (!area) return std::unexpected(std::move(area.error()));
  std::optional<PivotFunc> func;
  if (auto text = params::get_str(params, "func")) {
    func = pv::parse_value_func(*text);
    // An unknown function name is an error, while an absent `func` leaves the choice to
    // place_field_checked.
    if (!func) return std::unexpected(CmdError::invalid_params_with(kId, fmt::format("unknown function `{}`", *text)));
  }
  std::optional<std::string> caption = params::get_str(params, "name");
  const std::optional<size_t> position = position_param(params);
  auto at = find_pivot(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  return run_pivot_edit(engine, *at, replace_flag(params),
                        [&](PivotTable& p, const pv::PivotSource& src, EditTx&) -> std::expected<nlohmann::json, CmdError> {
                          auto placed = pv::place_field_checked(kId, p, src, *field, *area, func, caption, position);
                          if (!placed) return std::unexpected(std::move(placed.error()));
                          auto name = pv::resolve_field_name(kId, p, src, *field);
                          if (!name) return std::unexpected(std::move(name.error()));
                          return nlohmann::json{{"area", *area}, {"field", *name}};
                        });
}

// With `area`, the field is removed only from that area, and a failure there is returned. Without
// `area`, the field is removed from every area it is in, and it fails only when no area held it.
Reply remove_field(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  constexpr std::string_view kId = "pivot.removeField";
  auto field = field_param(kId, params);
  if (!field) return std::unexpected(std::move(field.error()));
  std::optional<std::string> area;
  if (params::get_str(params, "area")) {
    auto parsed = parse_area(kId, params, "area");
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    area = std::move(*parsed);
  }
  auto at = find_pivot(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  return run_pivot_edit(engine, *at, replace_flag(params),
                        [&](PivotTable& p, const pv::PivotSource&, EditTx&) -> std::expected<nlohmann::json, CmdError> {
                          if (area) {
                            auto r = pv::remove_from_area(kId, p, *field, *area);
                            if (!r) return std::unexpected(std::move(r.error()));
                            return nlohmann::json::object();
                          }
                          bool removed = false;
                          for (std::string_view a : {"rows", "columns", "values", "filters"}) {
                            // The call comes before `|| removed`, so every area is tried even
                            // after an earlier removal succeeds.
                            removed = pv::remove_from_area(kId, p, *field, a).has_value() || removed;
                          }
                          if (!removed) {
                            return std::unexpected(
                                CmdError::invalid_params_with(kId, fmt::format("`{}` isn't in the PivotTable", *field)));
                          }
                          return nlohmann::json::object();
                        });
}

Reply move_field(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  constexpr std::string_view kId = "pivot.moveField";
  auto field = field_param(kId, params);
  if (!field) return std::unexpected(std::move(field.error()));
  auto from = parse_area(kId, params, "from");
  if (!from) return std::unexpected(std::move(from.error()));
  auto to = parse_area(kId, params, "to");
  if (!to) return std::unexpected(std::move(to.error()));
  const std::optional<size_t> position = position_param(params);
  auto at = find_pivot(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  return run_pivot_edit(
      engine, *at, replace_flag(params),
      [&](PivotTable& p, const pv::PivotSource& src, EditTx&) -> std::expected<nlohmann::json, CmdError> {
        // The values placeholder has its own move that ignores the field lookup below.
        if (pv::is_values_placeholder(src, *field)) return pv::move_values_placeholder(kId, p, *from, *to, position);
        // When from equals to, the field is only reordered within its area.
        if (*from == *to) return move_in_area(p, *field, *from, position);
        // The axis settings and the filter entry are copied before removal, because removal from
        // `from` can drop them.
        std::optional<PivotField> axis_copy;
        for (const auto* list : {&p.rows, &p.columns}) {
          auto it = std::find_if(list->begin(), list->end(), [&](const PivotField& f) { return same(f.source_col, *field); });
          if (it != list->end()) {
            axis_copy = *it;
            break;
          }
        }
        std::optional<PivotFilter> filter_copy;
        auto fit = std::find_if(p.filters.begin(), p.filters.end(), [&](const PivotFilter& f) { return same(f.source_col, *field); });
        if (fit != p.filters.end()) filter_copy = *fit;
        auto name = pv::remove_from_area(kId, p, *field, *from);
        if (!name) return std::unexpected(std::move(name.error()));
        // The field is placed with no function or caption, at `position` in the target area.
        auto placed = pv::place_field_checked(kId, p, src, *name, *to, std::nullopt, std::nullopt, position);
        if (!placed) return std::unexpected(std::move(placed.error()));
        if (*to == "rows" || *to == "columns") {
          auto& list = *to == "rows" ? p.rows : p.columns;
          // Moving to an axis restores the saved axis settings on the newly placed field.
          if (axis_copy) {
            for (PivotField& f : list) {
              if (same(f.source_col, *name)) {
                f = *axis_copy;
                break;
              }
            }
          }
          const bool has_entry = std::any_of(p.filters.begin(), p.filters.end(),
                                             [&](const PivotFilter& f) { return same(f.source_col, *name); });
          // A saved filter entry that has item selections is put back when the target axis left no
          // entry for the field. This keeps the field's selection across the move.
          if (filter_copy && filter_copy->selected && !has_entry) p.filters.push_back(*filter_copy);
        }
        return nlohmann::json{{"field", *name}, {"to", *to}};
      });
}

}  // namespace tabryn::cmd::pivot
