// Shared operations of the pivot commands: list edits of a pivot's field lists, field lookups by
// name, the function and date-group words of field lists and the errors of "pivot.moveField".
// Names match ignoring ASCII case only (equal byte length, bytes equal after A-Z map to a-z);
// non-ASCII letters must be written the same way.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/model/pivot.h"

namespace tabryn::pivot {

// ---- list edits: each keeps the order of what stays and removes every entry that qualifies ----

// Removes each collapsed label that matches one of `named`.
void expand_items(std::vector<std::string>& collapsed_items, std::span<const std::string> named);
// Removes each value field (filter) whose source column matches none of `headers`, appending its
// source column to `dropped`.
void keep_values_in_source(std::vector<PivotValue>& values, std::span<const std::string> headers,
                           std::vector<std::string>& dropped);
void keep_filters_in_source(std::vector<PivotFilter>& filters, std::span<const std::string> headers,
                            std::vector<std::string>& dropped);
// Removes each value field over the calculated field just deleted.
void remove_values_of_calculated_field(std::vector<PivotValue>& values, std::string_view name);
// Removes each filter on `source_col` without a selected item (before the field is placed in rows
// or columns).
void drop_unselected_filters_of(std::vector<PivotFilter>& filters, std::string_view source_col);
// Removes each filter on `source_col`, selected or not (after the field left rows or columns).
void drop_filters_of(std::vector<PivotFilter>& filters, std::string_view source_col);

// ---- lookups: the first equal name from the front ----

bool has_value_field(const PivotTable& p, std::string_view source_col) noexcept;
// By caption.
std::optional<size_t> find_value_field(const PivotTable& p, std::string_view caption) noexcept;
std::optional<size_t> find_row_column_field(std::span<const PivotField> fields, std::string_view source_col) noexcept;
std::optional<size_t> find_filter(const PivotTable& p, std::string_view source_col) noexcept;

enum class Area : uint8_t { Rows, Columns, Values, Filters };

// The position of `field` within the area for a move inside it, or InvalidParams for
// "pivot.moveField": "`{field}` isn't in the values area", "`{field}` isn't in the {area_word} area"
// (rows and columns, the word as the caller wrote it) or "`{field}` isn't in the filters area".
std::expected<size_t, CmdError> find_for_move(const PivotTable& p, Area area, std::string_view area_word,
                                              std::string_view field);

// ---- words of field lists ----

// The aggregate a name gives (ASCII case ignored): sum; count, counta; average, avg, mean; max; min;
// product; countnums, countnumbers, "count numbers"; stddev; stddevp; var; varp. Nothing otherwise.
std::optional<PivotFunc> parse_value_func(std::optional<std::string_view> text);
// Years, Quarters, Months, Days from their singular or plural words, None from "none" or "ungroup"
// (ASCII case ignored); nothing for any other text or none.
std::optional<DateGroup> parse_date_group(std::optional<std::string_view> text);

}  // namespace tabryn::pivot
