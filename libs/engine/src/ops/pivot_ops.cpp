/*
 * Lookup, cleanup and parsing helpers for PivotTable state. Value fields are found by caption,
 * while row, column and filter fields are found by source column, and every comparison goes
 * through the ASCII case-insensitive `same`. The keep_*_in_source functions drop entries whose
 * source column is no longer among the source headers and append the dropped names to the caller's
 * list. find_for_move pairs the finders with the error text reported under the pivot.moveField
 * command. parse_value_func and parse_date_group turn user words into enum values.
 */
#include "tabryn/engine/ops/pivot_ops.h"

#include <algorithm>

#include <fmt/format.h>

#include "tabryn/core/text.h"

namespace tabryn::pivot {

namespace {

// ASCII case-insensitive comparison used by every lookup in this file.
bool same(std::string_view a, std::string_view b) noexcept { return core::ascii_iequals(a, b); }

bool matches_any(std::string_view s, std::span<const std::string> list) noexcept {
  return std::any_of(list.begin(), list.end(), [&](const std::string& h) { return same(s, h); });
}

// The predicate records each dropped source column in order while erasing, so a column used by
// several entries is recorded once per entry.
template <class T>
void keep_in_source(std::vector<T>& v, std::span<const std::string> headers, std::vector<std::string>& dropped) {
  std::erase_if(v, [&](const T& x) {
    if (matches_any(x.source_col, headers)) return false;
    dropped.push_back(x.source_col);
    return true;
  });
}

// Command id under which find_for_move reports its errors.
constexpr const char* kMove = "pivot.moveField";

}  // namespace

// Removing a name from the collapsed list is what expands that item; the match ignores ASCII case.
void expand_items(std::vector<std::string>& collapsed_items, std::span<const std::string> named) {
  std::erase_if(collapsed_items, [&](const std::string& s) { return matches_any(s, named); });
}

void keep_values_in_source(std::vector<PivotValue>& values, std::span<const std::string> headers,
                           std::vector<std::string>& dropped) {
  keep_in_source(values, headers, dropped);
}

void keep_filters_in_source(std::vector<PivotFilter>& filters, std::span<const std::string> headers,
                            std::vector<std::string>& dropped) {
  keep_in_source(filters, headers, dropped);
}

// Removes every aggregation of that column, not only the first.
void remove_values_of_calculated_field(std::vector<PivotValue>& values, std::string_view name) {
  std::erase_if(values, [&](const PivotValue& v) { return same(v.source_col, name); });
}

// Keeps entries that carry a selection; see drop_filters_of for removing all of them.
void drop_unselected_filters_of(std::vector<PivotFilter>& filters, std::string_view source_col) {
  std::erase_if(filters, [&](const PivotFilter& f) { return !f.selected && same(f.source_col, source_col); });
}

void drop_filters_of(std::vector<PivotFilter>& filters, std::string_view source_col) {
  std::erase_if(filters, [&](const PivotFilter& f) { return same(f.source_col, source_col); });
}

bool has_value_field(const PivotTable& p, std::string_view source_col) noexcept {
  return std::any_of(p.values.begin(), p.values.end(),
                     [&](const PivotValue& v) { return same(v.source_col, source_col); });
}

// Matches the caption (value name), not the source column.
std::optional<size_t> find_value_field(const PivotTable& p, std::string_view caption) noexcept {
  for (size_t i = 0; i < p.values.size(); ++i) {
    if (same(p.values[i].name, caption)) return i;
  }
  return std::nullopt;
}

// Takes a span so the same search serves both rows and columns.
std::optional<size_t> find_row_column_field(std::span<const PivotField> fields, std::string_view source_col) noexcept {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (same(fields[i].source_col, source_col)) return i;
  }
  return std::nullopt;
}

std::optional<size_t> find_filter(const PivotTable& p, std::string_view source_col) noexcept {
  for (size_t i = 0; i < p.filters.size(); ++i) {
    if (same(p.filters[i].source_col, source_col)) return i;
  }
  return std::nullopt;
}

std::expected<size_t, CmdError> find_for_move(const PivotTable& p, Area area, std::string_view area_word,
                                              std::string_view field) {
  std::optional<size_t> at;
  std::string message;
  switch (area) {
    case Area::Values:
      at = find_value_field(p, field);
      message = fmt::format("`{}` isn't in the values area", field);
      break;
    case Area::Rows:
    case Area::Columns:
      // `area_word` is used only in this message, so it should be the word the caller used for
      // that axis.
      at = find_row_column_field(area == Area::Rows ? p.rows : p.columns, field);
      message = fmt::format("`{}` isn't in the {} area", field, area_word);
      break;
    case Area::Filters:
      at = find_filter(p, field);
      message = fmt::format("`{}` isn't in the filters area", field);
      break;
  }
  if (at) return *at;
  return std::unexpected(CmdError::invalid_params_with(kMove, std::move(message)));
}

// Exact match apart from ASCII case, with no trimming: "AVG" gives Average, while " sum" and an
// unknown word both give nullopt. Several words share a function, such as "count" and "counta".
std::optional<PivotFunc> parse_value_func(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  static constexpr std::pair<std::string_view, PivotFunc> kFuncs[] = {
      {"sum", PivotFunc::Sum},
      {"count", PivotFunc::Count},
      {"counta", PivotFunc::Count},
      {"average", PivotFunc::Average},
      {"avg", PivotFunc::Average},
      {"mean", PivotFunc::Average},
      {"max", PivotFunc::Max},
      {"min", PivotFunc::Min},
      {"product", PivotFunc::Product},
      {"countnums", PivotFunc::CountNumbers},
      {"countnumbers", PivotFunc::CountNumbers},
      {"count numbers", PivotFunc::CountNumbers},
      {"stddev", PivotFunc::StdDev},
      {"stddevp", PivotFunc::StdDevP},
      {"var", PivotFunc::Var},
      {"varp", PivotFunc::VarP},
  };
  for (const auto& [name, f] : kFuncs) {
    if (same(*text, name)) return f;
  }
  return std::nullopt;
}

// Singular and plural words are both accepted. "none" and "ungroup" give DateGroup::None, which
// differs from the nullopt returned for absent or unknown text.
std::optional<DateGroup> parse_date_group(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  static constexpr std::pair<std::string_view, DateGroup> kGroups[] = {
      {"year", DateGroup::Years},   {"years", DateGroup::Years},      {"quarter", DateGroup::Quarters},
      {"quarters", DateGroup::Quarters}, {"month", DateGroup::Months}, {"months", DateGroup::Months},
      {"day", DateGroup::Days},     {"days", DateGroup::Days},        {"none", DateGroup::None},
      {"ungroup", DateGroup::None},
  };
  for (const auto& [name, g] : kGroups) {
    if (same(*text, name)) return g;
  }
  return std::nullopt;
}

}  // namespace tabryn::pivot
