// Placing and removing the fields of a PivotTable.
#include "tabryn/engine/ops/pivot_fields.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tabryn/core/text.h"

namespace tabryn::pivot {

namespace {

// Highest number unique_value_caption appends to a caption before it stops trying.
constexpr uint32_t kMaxCaptionSuffix = 9999;

// ASCII case-insensitive match used for every field, caption and filter comparison here, so
// "sales" and "SALES" name the same field.
bool same(std::string_view a, std::string_view b) noexcept { return core::ascii_iequals(a, b); }

// Returns a reference so callers edit the chosen axis in place: true selects rows, false selects
// columns.
std::vector<PivotField>& axis(PivotTable& p, bool rows) { return rows ? p.rows : p.columns; }

CmdError too_many_values() { return CmdError::message("A PivotTable can have at most 256 value fields."); }
CmdError too_many_axis_fields() {
  return CmdError::message("A PivotTable can have at most 32 row and column fields.");
}

// The calculated field the text names when no source field has the untrimmed text.
std::optional<size_t> calc_field_named(const PivotTable& p, const PivotSource& source, std::string_view field) {
  // The untrimmed text is checked against source headers first, so a source column shadows a
  // calculated field of the same name.
  if (field_position(source.names, field)) return std::nullopt;
  // Trimming applies only to the calculated-field search, so " Margin " still finds a calculated
  // field named "Margin".
  const std::string_view trimmed = core::trim_white_space(field);
  for (size_t i = 0; i < p.calculated_fields.size(); ++i) {
    if (same(p.calculated_fields[i].name, trimmed)) return i;
  }
  return std::nullopt;
}

// An absent position, or one past the end, means append. With size 3, position 5 gives 3 and
// position 2 gives 2.
size_t at_or_end(std::optional<size_t> position, size_t size) {
  return position && *position <= size ? *position : size;
}

}  // namespace

// The label is picked by the func's underlying integer, and anything outside the table falls back
// to "Sum"; index 1 with "Region" gives "Count of Region".
std::string default_value_caption(PivotFunc func, std::string_view name) {
  static constexpr std::array<std::string_view, 11> kLabels{
      "Sum", "Count", "Average", "Max", "Min", "Product", "Count Numbers", "StdDev", "StdDevp", "Var", "Varp"};
  const auto i = static_cast<size_t>(func);
  return fmt::format("{} of {}", i < kLabels.size() ? kLabels[i] : kLabels[0], name);
}

// Skipping index `skip` lets a value being renamed keep its own caption without counting as a
// clash.
bool value_caption_taken(std::span<const PivotValue> values, std::string_view caption, std::optional<size_t> skip) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (skip && *skip == i) continue;
    if (same(values[i].name, caption)) return true;
  }
  return false;
}

// The number is appended with no separator: if "Sum of Sales" is taken and "Sum of Sales2" is
// free, the result is "Sum of Sales2". If every suffix up to the limit is taken, the caption comes
// back as given.
std::string unique_value_caption(std::span<const PivotValue> values, std::string_view caption,
                                 std::optional<size_t> skip) {
  if (!value_caption_taken(values, caption, skip)) return std::string(caption);
  for (uint32_t n = 2; n <= kMaxCaptionSuffix; ++n) {
    std::string candidate = fmt::format("{}{}", caption, n);
    if (!value_caption_taken(values, candidate, skip)) return candidate;
  }
  return std::string(caption);
}

// Matches by source column on either axis, not by any caption.
bool in_rows_or_columns(const PivotTable& p, std::string_view name) noexcept {
  auto has = [&](const std::vector<PivotField>& list) {
    return std::any_of(list.begin(), list.end(), [&](const PivotField& f) { return same(f.source_col, name); });
  };
  return has(p.rows) || has(p.columns);
}

// Returns the stored spelling of the name, so "sales" resolves to the header "Sales". The
// calculated-field branch is reached only when no source header matches the untrimmed text.
std::expected<std::string, CmdError> resolve_field_name(std::string_view command, const PivotTable& p,
                                                        const PivotSource& source, std::string_view field) {
  if (auto calc = calc_field_named(p, source, field)) return p.calculated_fields[*calc].name;
  if (auto at = field_position(source.names, field)) return source.names[*at];
  return std::unexpected(CmdError::invalid_params_with(command, fmt::format("no field `{}` in the source data", field)));
}

// `index` must be within the chosen list. When the list is the axis holding the values
// placeholder, a removal before the placeholder shifts it down by one, and a position that ends up
// at or past the end is cleared. With rows [A,B,C] and position 2, removing index 2 leaves
// position 2 against size 2, so it is cleared.
PivotField remove_axis_field_at(PivotTable& p, bool rows, size_t index) {
  auto& list = axis(p, rows);
  PivotField removed = std::move(list[index]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  if (rows == p.values_on_rows && p.values_position) {
    size_t at = *p.values_position;
    if (index < at) --at;
    p.values_position = at < list.size() ? std::optional<size_t>(at) : std::nullopt;
  }
  return removed;
}

// Removes every occurrence of the name from rows and then from columns; `i` is not advanced after
// a removal because the next field slides into that slot. Only the first field removed is
// returned, so its settings carry over and later duplicates are discarded.
std::optional<PivotField> take_axis_field(PivotTable& p, std::string_view name) {
  std::optional<PivotField> first;
  for (bool rows : {true, false}) {
    auto& list = axis(p, rows);
    for (size_t i = 0; i < list.size();) {
      if (!same(list[i].source_col, name)) {
        ++i;
        continue;
      }
      PivotField f = remove_axis_field_at(p, rows, i);
      if (!first) first = std::move(f);
    }
  }
  return first;
}

void insert_axis_field(PivotTable& p, bool rows, PivotField field, std::optional<size_t> position) {
  auto& list = axis(p, rows);
  // Clamped like every other position: absent or past the end means append.
  const size_t at = at_or_end(position, list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(field));
  // A placeholder at or after the insertion point moves right with the fields behind it; inserting
  // at 1 with the placeholder at 1 moves it to 2.
  if (rows == p.values_on_rows && p.values_position && *p.values_position >= at) ++*p.values_position;
}

// Any area other than "values", "rows" or "columns" is handled as the filters area. The
// calculated-field check and name resolution run before any state changes, so a failure leaves the
// table untouched.
std::expected<void, CmdError> place_field_checked(std::string_view command, PivotTable& p, const PivotSource& source,
                                                  std::string_view field, std::string_view area,
                                                  std::optional<PivotFunc> func, std::optional<std::string> caption,
                                                  std::optional<size_t> position) {
  const bool calculated = calc_field_named(p, source, field).has_value();
  if (calculated && area != "values") {
    return std::unexpected(CmdError::message("A calculated field can only be placed in the Values area."));
  }
  auto name = resolve_field_name(command, p, source, field);
  if (!name) return std::unexpected(std::move(name.error()));

  if (area == "values") {
    // The limit is checked before anything is built, so a full values area rejects the call with
    // no change.
    if (p.values.size() >= kMaxValueFields) return std::unexpected(too_many_values());
    PivotValue v;
    v.source_col = *name;
    if (func) {
      v.func = *func;
    } else {
      // When no function is given, a calculated field or a source column flagged numeric gets Sum,
      // and anything else gets Count. A column index past the end of `numeric` counts as
      // non-numeric.
      const auto col = field_position(source.names, *name);
      const bool numeric = calculated || (col && *col < source.numeric.size() && source.numeric[*col]);
      v.func = numeric ? PivotFunc::Sum : PivotFunc::Count;
    }
    // A blank or whitespace-only caption falls back to the default caption; a non-blank one may
    // not equal a source header.
    if (caption && !core::trim_white_space(*caption).empty()) {
      if (field_position(source.names, *caption)) {
        return std::unexpected(CmdError::message("PivotTable field name already exists."));
      }
      v.name = std::move(*caption);
    } else {
      v.name = default_value_caption(v.func, *name);
    }
    // Values may repeat a source column, so only the caption is deduplicated: a second "Sum of
    // Sales" becomes "Sum of Sales2".
    v.name = unique_value_caption(p.values, v.name);
    const size_t at = at_or_end(position, p.values.size());
    p.values.insert(p.values.begin() + static_cast<std::ptrdiff_t>(at), std::move(v));
    return {};
  }

  if (area == "rows" || area == "columns") {
    // The limit applies only to a field not already on an axis. Moving one of 32 existing fields
    // between rows and columns is allowed because it is taken off before it is reinserted.
    if (p.rows.size() + p.columns.size() >= kMaxAxisFields && !in_rows_or_columns(p, *name)) {
      return std::unexpected(too_many_axis_fields());
    }
    // Taking the field off first stops it from appearing twice and makes `position` count the list
    // without it.
    std::optional<PivotField> taken = take_axis_field(p, *name);
    // Filter entries for this field that have no selection are dropped; entries that carry a
    // selection stay beside the axis field.
    std::erase_if(p.filters, [&](const PivotFilter& f) { return same(f.source_col, *name) && !f.selected; });
    PivotField f;
    if (taken) {
      f = std::move(*taken);
    } else {
      f.source_col = *name;
    }
    insert_axis_field(p, area == "rows", std::move(f), position);
    return {};
  }

  // Filters: the field leaves rows and columns, losing its sort, grouping and collapsed items.
  take_axis_field(p, *name);
  // A field already in the filters keeps its selection and only moves. The old entry is erased
  // before the position is clamped, so the position counts the list without it.
  PivotFilter entry{.source_col = *name, .selected = std::nullopt};
  auto it = std::find_if(p.filters.begin(), p.filters.end(),
                         [&](const PivotFilter& f) { return same(f.source_col, *name); });
  if (it != p.filters.end()) {
    entry = std::move(*it);
    p.filters.erase(it);
  }
  const size_t at = at_or_end(position, p.filters.size());
  p.filters.insert(p.filters.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  return {};
}

// Returns the source column of what was removed, even when a value field was matched by its
// caption.
std::expected<std::string, CmdError> remove_from_area(std::string_view command, PivotTable& p,
                                                      std::string_view field, std::string_view area) {
  if (area == "rows" || area == "columns") {
    const bool rows = area == "rows";
    auto& list = axis(p, rows);
    // Only the first matching field on the axis is removed.
    auto it = std::find_if(list.begin(), list.end(), [&](const PivotField& f) { return same(f.source_col, field); });
    if (it == list.end()) {
      return std::unexpected(CmdError::invalid_params_with(command, fmt::format("`{}` isn't in the {} area", field, area)));
    }
    PivotField removed = remove_axis_field_at(p, rows, static_cast<size_t>(it - list.begin()));
    // Every filter entry on that column goes with it, selected or not.
    std::erase_if(p.filters, [&](const PivotFilter& f) { return same(f.source_col, removed.source_col); });
    return removed.source_col;
  }
  if (area == "values") {
    // Searches by caption first and then by source column, so both "Sum of Sales" and "Sales" find
    // the same value field; only the first match is removed.
    auto it = std::find_if(p.values.begin(), p.values.end(), [&](const PivotValue& v) { return same(v.name, field); });
    if (it == p.values.end()) {
      it = std::find_if(p.values.begin(), p.values.end(),
                        [&](const PivotValue& v) { return same(v.source_col, field); });
    }
    if (it == p.values.end()) {
      return std::unexpected(CmdError::invalid_params_with(command, fmt::format("`{}` isn't in the values area", field)));
    }
    std::string name = it->source_col;
    p.values.erase(it);
    return name;
  }
  auto it = std::find_if(p.filters.begin(), p.filters.end(), [&](const PivotFilter& f) {
    // Entries whose column also sits on rows or columns are skipped; these are the selected
    // entries that placement keeps beside an axis field.
    return same(f.source_col, field) && !in_rows_or_columns(p, f.source_col);
  });
  if (it == p.filters.end()) {
    return std::unexpected(CmdError::invalid_params_with(command, fmt::format("`{}` isn't in the filters area", field)));
  }
  std::string name = it->source_col;
  p.filters.erase(it);
  return name;
}

// The placeholder token always counts. The plain word "values", in any case, counts only when no
// source column is itself named "values", which keeps a real column of that name reachable.
bool is_values_placeholder(const PivotSource& source, std::string_view field) {
  const std::string_view trimmed = core::trim_white_space(field);
  if (trimmed == kValuesPlaceholder) return true;
  if (!same(trimmed, "values")) return false;
  return std::none_of(source.names.begin(), source.names.end(),
                      [](const std::string& n) { return same(n, "values"); });
}

std::expected<nlohmann::json, CmdError> move_values_placeholder(std::string_view command, PivotTable& p,
                                                                std::string_view from, std::string_view to,
                                                                std::optional<size_t> position) {
  // The placeholder lives on exactly one axis, and `from` must name that axis.
  const std::string_view holds = p.values_on_rows ? "rows" : "columns";
  if (from != holds) {
    return std::unexpected(
        CmdError::invalid_params_with(command, fmt::format("`{}` isn't in the {} area", kValuesPlaceholder, from)));
  }
  if (to != "rows" && to != "columns") {
    return std::unexpected(CmdError::message("The field you are moving cannot be placed in that PivotTable area."));
  }
  p.values_on_rows = to == "rows";
  // A position is kept only when moving to rows and only while it is inside the row list.
  // Otherwise it is cleared, so on columns the placeholder always goes to the end.
  p.values_position = position && to == "rows" && *position < p.rows.size() ? position : std::nullopt;
  return nlohmann::json{{"field", kValuesPlaceholder}, {"to", to}};
}

}  // namespace tabryn::pivot
