// PIVOTBY: rows grouped by the row fields down the result, groups of the column fields across it, every cell
// the aggregation of the rows in both groups, with optional "Total" rows and columns. Totals aggregate the
// underlying rows, never the cells.
#include <algorithm>
#include <optional>
#include <unordered_map>

#include "families/common.h"
#include "families/groups.h"
#include "families/lookup_rows.h"
#include "tabryn/functions/registry.h"

namespace tabryn::functions::fam {

namespace {

using dynamic::ArrayArg;
using dynamic::magnitude;

// Builds the pivot grid in three passes. It validates the arguments and lets prepare_groups choose
// the kept rows, groups those rows once by the row fields and once by the column fields, then
// buckets each kept row under its pair of groups. The output is filled row by row into one vector:
// the header levels of the column fields, an optional value-header row, then the body rows in
// sorted group order, each holding the group's keys and one aggregate per entry and value column.
// Total rows and entries draw on whole groups or on all kept rows rather than on the pair buckets.
Value pivotby_impl(std::span<const Arg> args, FunctionEnv&) {
  if (args.size() < 4) return err(CellError::Value);
  auto row_fields = dynamic::array_arg(args[0].value);
  if (!row_fields) return err(row_fields.error());
  auto col_fields = dynamic::array_arg(args[1].value);
  if (!col_fields) return err(col_fields.error());
  auto values = dynamic::array_arg(args[2].value);
  if (!values) return err(values.error());
  auto agg = dynamic::aggregation_kind(args[3].value);
  if (!agg) return err(agg.error());
  // Arguments 4 to 8 in order: field_headers, row_total_depth, row_sort_order, col_total_depth and
  // col_sort_order; any of them may be absent.
  std::optional<int64_t> options[5];
  for (size_t i = 0; i < 5; ++i) {
    auto o = dynamic::optional_int_arg(args, 4 + i);
    if (!o) return err(o.error());
    options[i] = *o;
  }
  auto filter = dynamic::optional_array_arg(args, 9);
  if (!filter) return err(filter.error());
  // relative_to is not modelled: only its default (0) is accepted rather than ignoring another value.
  auto relative_to = dynamic::optional_int_arg(args, 10);
  if (!relative_to) return err(relative_to.error());
  if (relative_to->value_or(0) != 0) return err(CellError::Value);
  // An absent depth or sort order defaults to 1.
  const int64_t row_total_depth = options[1].value_or(1);
  const int64_t row_sort = options[2].value_or(1);
  const int64_t col_total_depth = options[3].value_or(1);
  const int64_t col_sort = options[4].value_or(1);

  const ArrayArg key_arrays[] = {*row_fields, *col_fields};
  auto prepared = dynamic::prepare_groups(key_arrays, *values, options[0], *filter);
  if (!prepared) return err(prepared.error());
  const std::vector<uint32_t>& kept = prepared->kept_rows;
  const dynamic::Groups row_groups = dynamic::group_rows(*row_fields, kept);
  const dynamic::Groups col_groups = dynamic::group_rows(*col_fields, kept);

  const size_t rk = row_fields->cols;
  const size_t ck = col_fields->cols;
  const size_t v = values->cols;
  const size_t n_col_groups = col_groups.key_rows.size();
  // The rows of each (row group, column group) pair, keyed by the pair's position.
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells;
  for (size_t i = 0; i < kept.size(); ++i) {
    // Each pair gets its own key: with 3 column groups, row group 2 and column group 1 map to 2 *
    // 3 + 1 = 7. group_of is indexed by position in kept, not by source row.
    const uint64_t pair = static_cast<uint64_t>(row_groups.group_of[i]) * n_col_groups + col_groups.group_of[i];
    cells[pair].push_back(kept[i]);
  }

  // A sort order whose magnitude exceeds the number of key columns falls back to 0.
  const std::vector<size_t> row_order = dynamic::group_order(row_groups, magnitude(row_sort) <= rk ? row_sort : 0);
  const std::vector<size_t> col_order = dynamic::group_order(col_groups, magnitude(col_sort) <= ck ? col_sort : 0);
  // Column entries: a column group's position, or nothing for the total entry.
  std::vector<std::optional<size_t>> entries;
  // A negative total depth puts the Total entry before the groups, a positive one puts it after
  // them, and 0 leaves it out.
  if (col_total_depth < 0) entries.emplace_back();
  for (size_t g : col_order) entries.emplace_back(g);
  if (col_total_depth > 0) entries.emplace_back();

  const bool value_header_row = v >= 2 || prepared->show_headers;
  const size_t header_rows = ck + (value_header_row ? 1 : 0);
  const size_t body_rows = row_order.size() + (row_total_depth != 0 ? 1 : 0);
  size_t width = 0;
  size_t height = header_rows + body_rows;
  size_t total_cells = 0;
  // The width is one block of v cells per entry plus rk key columns. Any overflow, or a grid
  // larger than kMaxArrayCells, is #NUM!.
  if (__builtin_mul_overflow(entries.size(), v, &width) || __builtin_add_overflow(width, rk, &width) ||
      __builtin_mul_overflow(height, width, &total_cells) || total_cells > kMaxArrayCells) {
    return err(CellError::Num);
  }
  // An empty grid is #CALC!.
  if (height == 0 || width == 0) return err(CellError::Calc);

  std::vector<Value> out;
  out.reserve(total_cells);
  // Each level of the column fields is one header row: rk blank cells over the key columns, then
  // each entry's label repeated across its v value columns. Total appears only on the first level,
  // and a group with fewer keys than the level leaves the label empty.
  for (size_t level = 0; level < ck; ++level) {
    out.resize(out.size() + rk);
    for (const auto& e : entries) {
      Value label;
      if (!e) {
        if (level == 0) label = Value::text("Total");
      } else if (level < col_groups.key_rows[*e].size()) {
        label = col_groups.key_rows[*e][level];
      }
      for (size_t j = 0; j < v; ++j) out.push_back(label);
    }
  }
  if (value_header_row) {
    // The key columns get the field headers only when headers are shown. Otherwise they stay
    // empty, and the row exists only because there are at least two value columns.
    for (size_t i = 0; i < rk; ++i) out.push_back(prepared->show_headers ? prepared->field_headers[i] : Value());
    for (size_t e = 0; e < entries.size(); ++e) {
      out.insert(out.end(), prepared->value_headers.begin(), prepared->value_headers.end());
    }
  }

  // One body row: the row group's keys (or "Total"), then each entry's cells over the rows both select.
  static const std::vector<uint32_t> kNoRows;
  auto body_row = [&](std::optional<size_t> rg) {
    if (rg) {
      out.insert(out.end(), row_groups.key_rows[*rg].begin(), row_groups.key_rows[*rg].end());
    } else {
      out.push_back(Value::text("Total"));
      for (size_t i = 1; i < rk; ++i) out.emplace_back();
    }
    for (const auto& e : entries) {
      // Starts at a shared empty set, which stays when no kept row falls into the pair of groups.
      const std::vector<uint32_t>* rows = &kNoRows;
      // The rows are the pair bucket, the whole row group under a Total entry, the whole column
      // group on the Total row, and all kept rows where both are totals.
      if (rg && e) {
        auto it = cells.find(static_cast<uint64_t>(*rg) * n_col_groups + *e);
        if (it != cells.end()) rows = &it->second;
      } else if (rg) {
        rows = &row_groups.rows[*rg];
      } else if (e) {
        rows = &col_groups.rows[*e];
      } else {
        rows = &kept;
      }
      for (size_t j = 0; j < v; ++j) {
        // An empty row set gives an empty cell rather than an aggregate of nothing.
        out.push_back(rows->empty() ? Value() : dynamic::aggregate_rows(*agg, values->data, v, j, *rows));
      }
    }
  };
  // The Total row follows the same rule as the Total entry: before the groups for a negative
  // depth, after them for a positive one.
  if (row_total_depth < 0) body_row(std::nullopt);
  for (size_t g : row_order) body_row(g);
  if (row_total_depth > 0) body_row(std::nullopt);
  return check_result(make_array(height, width, std::move(out)));
}

constexpr FunctionDef kRows[] = {
    {"PIVOTBY", kWholeKinds,
     "PIVOTBY(row_fields, col_fields, values, function, [field_headers], [row_total_depth], [row_sort_order], "
     "[col_total_depth], [col_sort_order], [filter_array], [relative_to])",
     "Builds a summary table grouping values by row and column fields.", 4, 11, &pivotby_impl, Category::Lookup,
     false, kFlagLazyForm | kFlagKeepsEmpty},
};

}  // namespace

std::span<const FunctionDef> pivotby_rows() { return kRows; }

}  // namespace tabryn::functions::fam
