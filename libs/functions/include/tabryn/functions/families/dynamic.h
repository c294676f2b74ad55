// Routines shared by the dynamic-array functions (FILTER, SORT, UNIQUE, the stacking and reshaping
// functions, GROUPBY and PIVOTBY): squaring row lists into arrays, row keys for de-duplication and
// grouping, position lists, include flags, the sort-key order and the built-in aggregations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tabryn/core/value.h"
#include "tabryn/functions/function_def.h"

namespace tabryn::dynamic {

// The rows padded with `pad` to the longest row's width and joined into an Array. No rows or no columns:
// #CALC!; more than 10,000,000 cells: #NUM!.
std::expected<Value, CellError> rows_to_array(const std::vector<std::vector<Value>>& rows, const Value& pad);

// The key text of a list of values: two rows are the same row exactly when their keys are equal. Numbers
// by their bits (-0 as 0), texts lower-cased (the separator byte escaped inside them), kinds never equal to
// one another.
std::string row_key(std::span<const Value> values);
// Appends the key piece of one value (and the 0x01 separator) to `key`.
void append_key(std::string& key, const Value& v);

// The elements of a value (row-major; a scalar is one) as whole numbers truncated toward zero. A conversion
// error is returned; a magnitude above 10^15 or a non-finite number gives #VALUE!.
std::expected<std::vector<int64_t>, CellError> index_list(const Value& v);

// FILTER's flags: Empty FALSE, Text #VALUE!, an error value its error, anything else by Value::to_bool.
std::expected<std::vector<bool>, CellError> include_flags(std::span<const Value> values);

// The sort-key order of SORT, SORTBY, GROUPBY and PIVOTBY for one key with direction 1 or -1: negative when
// `a` goes first, 0 when equal, positive when `b` goes first. Empty keys go last in either direction; two
// errors are equal; everything else by Value::compare.
int compare_sort_keys(const Value& a, const Value& b, int direction);

// A whole argument as an array: rows, columns and row-major values (a non-array is 1 x 1).
struct ArrayArg {
  size_t rows = 1;
  size_t cols = 1;
  std::span<const Value> data;
  const Value& at(size_t r, size_t c) const noexcept { return data[r * cols + c]; }
};
// A whole argument as an array; an error value is returned as the error. The value must outlive the view.
std::expected<ArrayArg, CellError> array_arg(const Value& v);

// The built-in aggregations of GROUPBY and PIVOTBY.
enum class Aggregation : uint8_t { Sum, Average, Count, CountA, Max, Min, Product, Median, StDev, StDevP, Var, VarP };

// The function argument: a number code (9, 109 for Sum ...) or a name ("SUM", " sum ", "_xlfn.SUM"). An error
// value is returned; Empty, booleans and names or codes not in the table give #VALUE!.
std::expected<Aggregation, CellError> aggregation_kind(const Value& v);

// The aggregation of a list of values: CountA counts the non-Empty values; the others take the numbers,
// ignore text, booleans and Empty, and stop at the first error (Count skips errors). Non-finite results
// are #NUM!, -0 is 0.
Value aggregate(Aggregation agg, std::span<const Value> values);
// The same over column `col` of a row-major table of `cols` columns at the listed rows.
Value aggregate_rows(Aggregation agg, std::span<const Value> table, size_t cols, size_t col,
                     std::span<const uint32_t> rows);

// An optional whole-number argument: absent or omitted gives nothing; otherwise args::number_arg (its error
// returned), #NUM! above 10^15 in magnitude or not finite, truncated toward zero.
std::expected<std::optional<int64_t>, CellError> optional_int_arg(std::span<const functions::Arg> args, size_t i);

// An optional array argument (filter_array): absent or omitted gives nothing; an error value is returned.
std::expected<std::optional<ArrayArg>, CellError> optional_array_arg(std::span<const functions::Arg> args,
                                                                     size_t i);

// What the preparation of GROUPBY and PIVOTBY gives.
struct PreparedGroups {
  std::vector<Value> field_headers;  // one per key column, over all key arrays in order
  std::vector<Value> value_headers;  // one per values column
  std::vector<uint32_t> kept_rows;   // data rows that take part, counted from 0 with the header row
  bool show_headers = false;
};

// Header mode (field_headers 0..3, or detected when not supplied), generated header names and the rows kept
// after the optional filter. Key arrays with another row count than values, or a mode outside 0..3: #VALUE!;
// a filter value that is an error or an unreadable text: that error.
std::expected<PreparedGroups, CellError> prepare_groups(std::span<const ArrayArg> keys, const ArrayArg& values,
                                                        std::optional<int64_t> field_headers,
                                                        const std::optional<ArrayArg>& filter);

// The distinct key rows (first occurrence kept), ordered: by key column |s| (descending when s < 0) then all
// key columns ascending when 0 < |s| <= key count, otherwise by all key columns ascending. Stable.
std::vector<std::vector<Value>> distinct_sorted_keys(const std::vector<std::vector<Value>>& key_rows, int64_t s);

}  // namespace tabryn::dynamic
