// Text, name and style rules that several file readers and writers share: table and column names,
// threaded-comment ids, style mapping of the readers, pivot details and the rich-value index of a
// cell.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
struct Table;
struct Style;
class StyleTable;
}  // namespace tabryn

namespace tabryn::xlsx {

// Letters, numbers and "." stay; "\" stays only first; every other character becomes "_".
std::string sanitize_table_name(std::string_view name);
// One name per column from `first_col` to `last_col`: the column record's name when not blank,
// else "Column{k}"; a clash (Unicode lower case) gets 2, 3 ... appended.
std::vector<std::string> table_column_names(const Table& table, uint32_t first_col, uint32_t last_col);
// "{AAAAAAAA-0000-4000-8001-CCCCCCCCCCCC}" for each id, the counter advanced before each.
std::vector<std::string> threaded_comment_ids(uint32_t a, uint64_t& counter, size_t count);
// Index 0 for the first style (not added); every other interned into the workbook's table.
std::vector<uint32_t> intern_reader_styles(std::span<const Style> styles, StyleTable& table);
// One style index per number-format id: 0 for "General", else a default style with that format.
std::vector<uint32_t> styles_for_number_formats(std::span<const uint16_t> ids,
                                                const std::unordered_map<uint32_t, std::string>& custom,
                                                StyleTable& table);
// "Qtr{n}" for n from `first` to `last`.
std::vector<std::string> quarter_item_names(int64_t first, int64_t last);
// For each name, true when no other name has the same Unicode lower-case form.
std::vector<bool> names_missing_from(std::span<const std::string> names, std::span<const std::string> others);
// The "pivotShowAs" of the first "dataField" of an "ext" child of a data field's extension list.
std::optional<std::string> data_field_show_as(const XmlElement* ext_list);
// The rich-value index ("rvb" "i") of each cell's picture extension, or nothing.
std::vector<std::optional<uint32_t>> cell_rich_value_index(std::span<const XmlElement> cells);

}  // namespace tabryn::xlsx
