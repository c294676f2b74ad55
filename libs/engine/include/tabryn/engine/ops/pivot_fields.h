// Placing fields into the areas of a PivotTable and taking them out again, the way a user drags
// fields in a field list: the checks and limits, default and unique captions of value fields, and
// the placeholder of the value fields among the row or column fields. Everything works on a copy of
// a PivotTable with its resolved source at hand; names match ignoring ASCII case on equal byte
// length, untrimmed, unless a function says otherwise.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/pivot.h"
#include "tabryn/model/pivot.h"

namespace tabryn::pivot {

// The text that names the placeholder of the value fields.
inline constexpr std::string_view kValuesPlaceholder = "\xCE\xA3 Values";

// Field lists of "insert.pivotTable" take at most this many entries; the rest are ignored.
inline constexpr size_t kMaxFieldListEntries = 512;

// The first "PivotTable{n}" no PivotTable of the workbook bears (ASCII case ignored).
std::string default_pivot_name(const Workbook& book);
// Places the entries of one field list of "insert.pivotTable": names or {field, func?, name?, group?}.
std::expected<void, CmdError> apply_field_specs(PivotTable& p, const PivotSource& source,
                                                std::span<const nlohmann::json> entries, std::string_view area);

// The distinct item labels of a source column under a date grouping, in ascending item order, at
// most `limit` of them.
std::vector<std::string> column_item_labels(const Workbook& wb, const PivotSource& source, size_t column,
                                            DateGroup group, size_t limit);

// "Sum of Sales".
std::string default_value_caption(PivotFunc func, std::string_view name);
// Whether a value field other than `skip` has this caption.
bool value_caption_taken(std::span<const PivotValue> values, std::string_view caption,
                         std::optional<size_t> skip = std::nullopt);
// The caption, else the caption with the first free number 2..9999 appended, else the caption.
std::string unique_value_caption(std::span<const PivotValue> values, std::string_view caption,
                                 std::optional<size_t> skip = std::nullopt);

bool in_rows_or_columns(const PivotTable& p, std::string_view name) noexcept;
// The stored name of a field text: a calculated field (text trimmed of white space) unless a source
// field has the untrimmed text, else the source's own spelling; InvalidParams otherwise.
std::expected<std::string, CmdError> resolve_field_name(std::string_view command, const PivotTable& p,
                                                        const PivotSource& source, std::string_view field);
// Removes the field from rows and columns (every occurrence), keeping the place of the value
// placeholder in step; gives the first field removed.
std::optional<PivotField> take_axis_field(PivotTable& p, std::string_view name);
// Removes the axis field at `index`, keeping the place of the value placeholder in step.
PivotField remove_axis_field_at(PivotTable& p, bool rows, size_t index);
// Inserts at `position` (the end when absent or past it); a field inserted at the placeholder's
// index goes before it.
void insert_axis_field(PivotTable& p, bool rows, PivotField field, std::optional<size_t> position);

// Places a field into "rows", "columns", "values" or "filters" with every check of dragging it there.
std::expected<void, CmdError> place_field_checked(std::string_view command, PivotTable& p, const PivotSource& source,
                                                  std::string_view field, std::string_view area,
                                                  std::optional<PivotFunc> func, std::optional<std::string> caption,
                                                  std::optional<size_t> position);
// Removes the field from one area; gives the removed entry's stored name.
std::expected<std::string, CmdError> remove_from_area(std::string_view command, PivotTable& p,
                                                      std::string_view field, std::string_view area);

bool is_values_placeholder(const PivotSource& source, std::string_view field);
// Moves the placeholder between rows and columns (or within rows); gives {"field", "to"}.
std::expected<nlohmann::json, CmdError> move_values_placeholder(std::string_view command, PivotTable& p,
                                                                std::string_view from, std::string_view to,
                                                                std::optional<size_t> position);

}  // namespace tabryn::pivot
