// FILTER, SORT, SORTBY and UNIQUE. Sorting orders row positions by keys copied once into one flat list,
// stably; de-duplication counts row keys in one hash map, so both stay near linear in the cells.
#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>

#include "families/common.h"
#include "families/lookup_rows.h"
#include "tabryn/functions/registry.h"
#include "tabryn/functions/families/dynamic.h"

namespace tabryn::functions::fam {

namespace {

using dynamic::ArrayArg;

// A scalar option read as a boolean: FALSE when omitted.
std::expected<bool, CellError> option_bool(std::span<const Arg> args, size_t i) {
  // Implements FILTER, SORT, SORTBY and UNIQUE on arrays read through dynamic::array_arg.
  // Column-wise work transposes the input into a caller-owned holder Value and runs the row-wise
  // logic. array_value then flips the result back. sorted_order yields row positions and pick_rows
  // copies those rows out in that order. UNIQUE keys each row with dynamic::row_key.
  if (!given(args, i)) return false;
  // A given option goes through to_bool, and any error it reports is passed up.
  return args[i].value.to_scalar().to_bool();
}

// The array transposed into `holder`, viewed.
ArrayArg transposed(const ArrayArg& a, Value& holder) {
  std::vector<Value> data;
  data.reserve(a.rows * a.cols);
  for (size_t c = 0; c < a.cols; ++c) {
    // Reading column by column makes element (r, c) land at row c, column r of the new row-major
    // data.
    for (size_t r = 0; r < a.rows; ++r) data.push_back(a.at(r, c));
  }
  holder = Value::from_array(Array{a.cols, a.rows, std::move(data)});
  // The returned view points into holder's array, so holder must outlive it. Each caller declares
  // holder in the same scope as the view.
  return ArrayArg{a.cols, a.rows, holder.as_array().data};
}

Value array_value(size_t rows, size_t cols, std::vector<Value> data, bool transpose_back) {
  auto built = make_array(rows, cols, std::move(data));
  if (!built) return err(built.error());
  // Errors from make_array pass through. With transpose_back set, a result built in transposed
  // form is flipped back to the caller's orientation.
  if (!transpose_back) return std::move(*built);
  return Value::from_array(Array::transpose(built->as_array()));
}

// The rows of `a` at the given positions, in that order.
std::vector<Value> pick_rows(const ArrayArg& a, std::span<const size_t> rows) {
  std::vector<Value> data;
  data.reserve(rows.size() * a.cols);
  // In row-major data each row is a run of a.cols values, so it is copied as one block. Positions
  // may repeat or come in any order.
  for (size_t r : rows) data.insert(data.end(), a.data.begin() + r * a.cols, a.data.begin() + (r + 1) * a.cols);
  return data;
}

// The row positions of `a` ordered stably by the keys: for each row, the values of `key_of(row, k)`.
template <typename KeyOf>
std::vector<size_t> sorted_order(size_t n, size_t key_count, std::span<const int> directions, KeyOf key_of) {
  // Keys are gathered once, key_count per row, so the comparator reads keys[row * key_count + k]
  // instead of calling key_of on every comparison.
  std::vector<Value> keys;
  keys.reserve(n * key_count);
  for (size_t r = 0; r < n; ++r) {
    for (size_t k = 0; k < key_count; ++k) keys.push_back(key_of(r, k));
  }
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  // stable_sort keeps rows that tie on every key in their original order. The comparator returns
  // false on a full tie.
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    for (size_t k = 0; k < key_count; ++k) {
      const int c = dynamic::compare_sort_keys(keys[x * key_count + k], keys[y * key_count + k], directions[k]);
      if (c != 0) return c < 0;
    }
    return false;
  });
  return order;
}

Value filter_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = dynamic::array_arg(args[0].value);
  if (!a) return err(a.error());
  auto inc = dynamic::array_arg(args[1].value);
  if (!inc) return err(inc.error());
  bool by_rows = false;
  // The include shape picks the direction. A single column as tall as the array filters rows, and
  // a single row as wide as the array filters columns. Anything else is #VALUE!, and a 1x1 include
  // on a one-row array takes the row path.
  if (inc->cols == 1 && inc->rows == a->rows) {
    by_rows = true;
  } else if (!(inc->rows == 1 && inc->cols == a->cols)) {
    return err(CellError::Value);
  }
  auto flags = dynamic::include_flags(inc->data);
  if (!flags) return err(flags.error());
  std::vector<size_t> kept;
  for (size_t i = 0; i < flags->size(); ++i) {
    if ((*flags)[i]) kept.push_back(i);
  }
  if (kept.empty()) {
    // When nothing is kept, if_empty is returned unchanged. Without it the result is #CALC!.
    if (args.size() < 3 || !given(args, 2)) return err(CellError::Calc);
    return args[2].value;
  }
  if (by_rows) return array_value(kept.size(), a->cols, pick_rows(*a, kept), false);
  std::vector<Value> data;
  data.reserve(a->rows * kept.size());
  for (size_t r = 0; r < a->rows; ++r) {
    // Column filtering copies the kept columns of each row in turn, keeping row-major order.
    for (size_t c : kept) data.push_back(a->at(r, c));
  }
  return array_value(a->rows, kept.size(), std::move(data), false);
}

Value sort_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = dynamic::array_arg(args[0].value);
  if (!a) return err(a.error());
  bool by_col = false;
  // by_col comes from the fourth argument. When it is set, columns are sorted as rows of the
  // transposed array, and the result is flipped back at the end.
  if (args.size() >= 4) {
    auto b = option_bool(args, 3);
    if (!b) return err(b.error());
    by_col = *b;
  }
  Value holder;
  const ArrayArg t = by_col ? transposed(*a, holder) : *a;
  // The defaults sort by the first column, ascending.
  std::vector<int64_t> indexes{1};
  std::vector<int64_t> orders{1};
  if (given(args, 1)) {
    auto l = dynamic::index_list(args[1].value);
    if (!l) return err(l.error());
    indexes = std::move(*l);
  }
  if (given(args, 2)) {
    auto l = dynamic::index_list(args[2].value);
    if (!l) return err(l.error());
    orders = std::move(*l);
  }
  // A single order applies to every index; otherwise there must be exactly one order per index.
  if (indexes.empty() || (orders.size() != 1 && orders.size() != indexes.size())) return err(CellError::Value);
  std::vector<size_t> columns;
  std::vector<int> directions;
  for (size_t k = 0; k < indexes.size(); ++k) {
    const int64_t o = orders.size() == 1 ? orders[0] : orders[k];
    // Indexes are 1-based and must name a column of t. Each order must be 1 or -1.
    if (indexes[k] < 1 || static_cast<uint64_t>(indexes[k]) > t.cols || (o != 1 && o != -1)) {
      return err(CellError::Value);
    }
    columns.push_back(static_cast<size_t>(indexes[k] - 1));
    directions.push_back(static_cast<int>(o));
  }
  const auto order = sorted_order(t.rows, columns.size(), directions,
                                  [&](size_t r, size_t k) -> const Value& { return t.at(r, columns[k]); });
  return array_value(t.rows, t.cols, pick_rows(t, order), by_col);
}

Value sortby_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = dynamic::array_arg(args[0].value);
  if (!a) return err(a.error());
  std::vector<ArrayArg> by;
  std::vector<int> directions;
  // After the array, arguments come in pairs of a by-array and an optional order. A missing order
  // means ascending. Orders are truncated before the 1/-1 check, so 1.5 counts as 1.
  for (size_t i = 1; i < args.size(); i += 2) {
    auto b = dynamic::array_arg(args[i].value);
    if (!b) return err(b.error());
    by.push_back(*b);
    int dir = 1;
    if (i + 1 < args.size() && given(args, i + 1)) {
      auto o = args::number_arg(args, i + 1);
      if (!o) return err(o.error());
      const double t = std::trunc(*o);
      if (t != 1 && t != -1) return err(CellError::Value);
      dir = static_cast<int>(t);
    }
    directions.push_back(dir);
  }
  if (by.empty()) return err(CellError::Value);
  bool by_rows = false;
  // The first by-array sets the direction, as FILTER's include does. Every other by-array must
  // match its shape exactly.
  if (by[0].cols == 1 && by[0].rows == a->rows) {
    by_rows = true;
  } else if (!(by[0].rows == 1 && by[0].cols == a->cols)) {
    return err(CellError::Value);
  }
  for (const ArrayArg& b : by) {
    if (b.rows != by[0].rows || b.cols != by[0].cols) return err(CellError::Value);
  }
  Value holder;
  // For column sorting the array is transposed, so position r in each by-array's data, one value
  // per row or column, matches row r of t.
  const ArrayArg t = by_rows ? *a : transposed(*a, holder);
  const auto order = sorted_order(t.rows, by.size(), directions,
                                  [&](size_t r, size_t k) -> const Value& { return by[k].data[r]; });
  return array_value(t.rows, t.cols, pick_rows(t, order), !by_rows);
}

Value unique_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = dynamic::array_arg(args[0].value);
  if (!a) return err(a.error());
  bool by_col = false;
  bool exactly_once = false;
  if (args.size() >= 2) {
    auto b = option_bool(args, 1);
    if (!b) return err(b.error());
    by_col = *b;
  }
  if (args.size() >= 3) {
    auto b = option_bool(args, 2);
    if (!b) return err(b.error());
    exactly_once = *b;
  }
  Value holder;
  const ArrayArg t = by_col ? transposed(*a, holder) : *a;
  // One key per row; each distinct key maps to (count, kept already).
  std::vector<std::string> keys(t.rows);
  // The string_view keys point into keys, which is fully filled before any insertion and never
  // resized, so the views stay valid.
  std::unordered_map<std::string_view, std::pair<size_t, bool>> seen;
  seen.reserve(t.rows);
  for (size_t r = 0; r < t.rows; ++r) {
    keys[r] = dynamic::row_key(t.data.subspan(r * t.cols, t.cols));
  }
  // The first pass counts each key. The second pass keeps the first row of each key and, when
  // exactly_once is set, skips keys seen more than once.
  for (const std::string& k : keys) ++seen[k].first;
  std::vector<size_t> kept;
  for (size_t r = 0; r < t.rows; ++r) {
    auto& [count, done] = seen[keys[r]];
    if (exactly_once && count > 1) continue;
    if (done) continue;
    done = true;
    kept.push_back(r);
  }
  // If no rows remain, as when exactly_once finds every row repeated, the result is #CALC!.
  if (kept.empty()) return err(CellError::Calc);
  return array_value(kept.size(), t.cols, pick_rows(t, kept), by_col);
}

constexpr auto L = Category::Lookup;

constexpr FunctionDef kRows[] = {
    {"FILTER", kWholeKinds, "FILTER(array, include, [if_empty])",
     "Keeps the rows or columns of an array whose include flag is TRUE.", 2, 3, &filter_impl, L, false},
    {"SORT", kWholeKinds, "SORT(array, [sort_index], [sort_order], [by_col])",
     "Sorts the rows (or columns) of an array by one or more of its columns.", 1, 4, &sort_impl, L, false},
    {"SORTBY", kWholeKinds, "SORTBY(array, by_array1, [sort_order1], ...)",
     "Sorts an array by the values of other arrays of matching size.", 2, kUnboundedArgs, &sortby_impl, L, false},
    {"UNIQUE", kWholeKinds, "UNIQUE(array, [by_col], [exactly_once])",
     "Returns the distinct rows or columns of an array.", 1, 3, &unique_impl, L, false},
};

}  // namespace

std::span<const FunctionDef> filter_sort_rows() { return kRows; }

}  // namespace tabryn::functions::fam
