// The dynamic-array functions that build or reshape arrays: SEQUENCE, RANDARRAY, VSTACK, HSTACK, TOROW, TOCOL,
// WRAPROWS, WRAPCOLS, TAKE, DROP, CHOOSEROWS, CHOOSECOLS and EXPAND. Pairs share one routine with a flag.
#include <cmath>

#include "families/common.h"
#include "families/lookup_rows.h"
#include "tabryn/functions/families/dynamic.h"
#include "tabryn/functions/registry.h"

namespace tabryn::functions::fam {

namespace {

using dynamic::ArrayArg;

// Upper bounds for the row and column counts of SEQUENCE, RANDARRAY and EXPAND, and the largest
// count magnitude that TAKE, DROP and EXPAND accept.
constexpr double kMaxRows = 1048576;
constexpr double kMaxCols = 16384;
constexpr double kMaxCount = 1e15;

// Both sides default to 1, so an omitted rows or columns argument means a single line.
struct Shape {
  size_t rows = 1;
  size_t cols = 1;
};

// A scalar option as a number (an array stands for its first element).
std::expected<double, CellError> scalar_number(const Value& v) { return v.to_scalar().to_number_1900(); }

// Reads rows and columns from positions 0 and 1, truncating toward zero. Negative or non-finite
// counts give #VALUE!, a zero count #CALC!, and sizes past the row, column or cell limits #NUM!.
// Example: rows 2.9 and columns 3 give a 2x3 shape, while rows -0.5 truncates to zero and gives
// #CALC!.
std::expected<Shape, CellError> shape_args(std::span<const Arg> args) {
  double counts[2] = {1, 1};
  for (size_t i = 0; i < 2; ++i) {
    if (!given(args, i)) continue;
    auto x = scalar_number(args[i].value);
    if (!x) return std::unexpected(x.error());
    // Non-finite values skip trunc so that the check below still sees them.
    counts[i] = std::isfinite(*x) ? std::trunc(*x) : *x;
  }
  for (double c : counts) {
    if (!std::isfinite(c) || c < 0) return std::unexpected(CellError::Value);
  }
  if (counts[0] == 0 || counts[1] == 0) return std::unexpected(CellError::Calc);
  if (counts[0] > kMaxRows || counts[1] > kMaxCols ||
      counts[0] * counts[1] > static_cast<double>(kMaxArrayCells)) {
    return std::unexpected(CellError::Num);
  }
  return Shape{static_cast<size_t>(counts[0]), static_cast<size_t>(counts[1])};
}

// Fills row by row with start + i*step, so SEQUENCE(2, 3, 10, 5) gives 10, 15, 20 in the first row
// and 25, 30, 35 in the second.
Value sequence_impl(std::span<const Arg> args, FunctionEnv&) {
  auto shape = shape_args(args);
  if (!shape) return err(shape.error());
  double start = 1;
  double step = 1;
  if (given(args, 2)) {
    auto x = scalar_number(args[2].value);
    if (!x) return err(x.error());
    start = *x;
  }
  if (given(args, 3)) {
    auto x = scalar_number(args[3].value);
    if (!x) return err(x.error());
    step = *x;
  }
  const size_t n = shape->rows * shape->cols;
  std::vector<Value> data;
  data.reserve(n);
  for (size_t i = 0; i < n; ++i) data.push_back(num(start + static_cast<double>(i) * step));
  return check_result(make_array(shape->rows, shape->cols, std::move(data)));
}

Value randarray_impl(std::span<const Arg> args, FunctionEnv& env) {
  auto shape = shape_args(args);
  if (!shape) return err(shape.error());
  double lo = 0;
  double hi = 1;
  if (given(args, 2)) {
    auto x = scalar_number(args[2].value);
    if (!x) return err(x.error());
    lo = *x;
  }
  if (given(args, 3)) {
    auto x = scalar_number(args[3].value);
    if (!x) return err(x.error());
    hi = *x;
  }
  bool whole = false;
  if (given(args, 4)) {
    auto b = args::bool_arg_or(args, 4, false);
    if (!b) return err(b.error());
    whole = *b;
  }
  // The min above max test applies once the call reaches the min position; with the defaults 0 and
  // 1 it cannot fail.
  if (args.size() >= 3 && lo > hi) return err(CellError::Value);
  const size_t n = shape->rows * shape->cols;
  std::vector<Value> data;
  data.reserve(n);
  if (whole) {
    // Whole numbers come from the integers inside [lo, hi]: for 1.5 to 4.2 that is 2 to 4, drawn
    // as floor(r * 3) + 2, and std::min keeps a draw that reaches the span on the top value. A
    // range holding no integer, such as 1.2 to 1.8, gives #VALUE!.
    const double wlo = std::ceil(lo);
    const double whi = std::floor(hi);
    if (wlo > whi) return err(CellError::Value);
    for (size_t i = 0; i < n; ++i) {
      const double r = env.random();
      data.push_back(num(std::min(whi, std::floor(r * (whi - wlo + 1)) + wlo)));
    }
  } else {
    for (size_t i = 0; i < n; ++i) data.push_back(num(env.random() * (hi - lo) + lo));
  }
  return check_result(make_array(shape->rows, shape->cols, std::move(data)));
}

// Every argument as an array; more than kMaxArrayCells cells over all of them: #NUM!.
std::expected<std::vector<ArrayArg>, CellError> all_arrays(std::span<const Arg> args) {
  std::vector<ArrayArg> out;
  size_t total = 0;
  for (const Arg& a : args) {
    auto x = dynamic::array_arg(a.value);
    if (!x) return std::unexpected(x.error());
    total += x->rows * x->cols;
    // The running total is checked after each argument, so the scan stops at the first array that
    // crosses the limit.
    if (total > kMaxArrayCells) return std::unexpected(CellError::Num);
    out.push_back(*x);
  }
  return out;
}

// Stacks arrays in argument order at the widest width, padding narrower arrays with #N/A on the
// right. Example: a 1x2 and a 1x3 give a 2x3 result whose first row ends in #N/A.
Value vstack_impl(std::span<const Arg> args, FunctionEnv&) {
  auto arrays = all_arrays(args);
  if (!arrays) return err(arrays.error());
  size_t rows = 0;
  size_t width = 0;
  for (const ArrayArg& a : *arrays) {
    rows += a.rows;
    width = std::max(width, a.cols);
  }
  size_t cells = 0;
  if (__builtin_mul_overflow(rows, width, &cells) || cells > kMaxArrayCells) return err(CellError::Num);
  std::vector<Value> data;
  data.reserve(cells);
  for (const ArrayArg& a : *arrays) {
    for (size_t r = 0; r < a.rows; ++r) {
      for (size_t c = 0; c < width; ++c) data.push_back(c < a.cols ? a.at(r, c) : err(CellError::NA));
    }
  }
  return check_result(make_array(rows, width, std::move(data)));
}

// Places arrays side by side at the tallest height, building each output row across all arrays in
// order; shorter arrays give #N/A below their last row.
Value hstack_impl(std::span<const Arg> args, FunctionEnv&) {
  auto arrays = all_arrays(args);
  if (!arrays) return err(arrays.error());
  size_t height = 0;
  size_t width = 0;
  for (const ArrayArg& a : *arrays) {
    height = std::max(height, a.rows);
    width += a.cols;
  }
  size_t cells = 0;
  if (__builtin_mul_overflow(height, width, &cells) || cells > kMaxArrayCells) return err(CellError::Num);
  std::vector<Value> data;
  data.reserve(cells);
  for (size_t r = 0; r < height; ++r) {
    for (const ArrayArg& a : *arrays) {
      for (size_t c = 0; c < a.cols; ++c) data.push_back(r < a.rows ? a.at(r, c) : err(CellError::NA));
    }
  }
  return check_result(make_array(height, width, std::move(data)));
}

// Shared by TOROW and TOCOL. ignore is truncated and must lie in 0 to 3: 1 skips empty cells, 2
// skips errors, 3 skips both. scan_by_column reads down each column instead of across each row. If
// nothing is left the result is #CALC!.
std::expected<std::vector<Value>, CellError> flatten_skipping(std::span<const Arg> args) {
  auto a = dynamic::array_arg(args[0].value);
  if (!a) return std::unexpected(a.error());
  int64_t ignore = 0;
  if (args.size() >= 2 && given(args, 1)) {
    auto x = scalar_number(args[1].value);
    if (!x) return std::unexpected(x.error());
    const double t = std::trunc(*x);
    if (!(t >= 0 && t <= 3)) return std::unexpected(CellError::Value);
    ignore = static_cast<int64_t>(t);
  }
  bool by_column = false;
  if (args.size() >= 3) {
    auto b = args[2].value.to_scalar().to_bool();
    if (!b) return std::unexpected(b.error());
    by_column = *b;
  }
  const bool skip_empty = ignore == 1 || ignore == 3;
  const bool skip_errors = ignore == 2 || ignore == 3;
  std::vector<Value> out;
  out.reserve(a->rows * a->cols);
  const size_t outer = by_column ? a->cols : a->rows;
  const size_t inner = by_column ? a->rows : a->cols;
  for (size_t i = 0; i < outer; ++i) {
    for (size_t j = 0; j < inner; ++j) {
      const Value& v = by_column ? a->at(j, i) : a->at(i, j);
      if ((skip_empty && v.is_empty()) || (skip_errors && v.is_error())) continue;
      out.push_back(v);
    }
  }
  if (out.empty()) return std::unexpected(CellError::Calc);
  return out;
}

// AsRow gives a 1xn result for TOROW, otherwise nx1 for TOCOL.
template <bool AsRow>
Value flatten_impl(std::span<const Arg> args, FunctionEnv&) {
  auto values = flatten_skipping(args);
  if (!values) return err(values.error());
  const size_t n = values->size();
  return check_result(AsRow ? make_array(1, n, std::move(*values)) : make_array(n, 1, std::move(*values)));
}

// A pad_with argument: its scalar when given, else #N/A.
Value pad_arg(std::span<const Arg> args, size_t i) {
  if (!given(args, i)) return err(CellError::NA);
  return args[i].value.to_scalar();
}

// Takes a single row or column only. k is the wrap count capped at the vector length, and the
// lines are filled in order with the pad after the last element. Example: 5 elements wrapped by 2
// give 3 rows of 2 whose last cell is the pad; WRAPCOLS transposes that into 2 rows by 3 columns.
template <bool ByRows>
Value wrap_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = dynamic::array_arg(args[0].value);
  if (!a) return err(a.error());
  if (a->rows != 1 && a->cols != 1) return err(CellError::Value);
  auto count = scalar_number(args[1].value);
  if (!count) return err(count.error());
  const double w = std::trunc(*count);
  // A count below 1 after truncation, or not finite, gives #NUM!.
  if (!std::isfinite(w) || w < 1) return err(CellError::Num);
  const Value pad = pad_arg(args, 2);
  const size_t n = a->data.size();
  const size_t k = std::min(n, static_cast<size_t>(std::min(w, static_cast<double>(n))));
  const size_t lines = (n + k - 1) / k;
  std::vector<Value> data;
  data.reserve(lines * k);
  data.insert(data.end(), a->data.begin(), a->data.end());
  while (data.size() < lines * k) data.push_back(pad);
  auto built = make_array(lines, k, std::move(data));
  if (!built) return err(built.error());
  if (ByRows) return std::move(*built);
  return Value::from_array(Array::transpose(built->as_array()));
}

// A count of TAKE, DROP and EXPAND: #NUM! above 10^15 in magnitude or not finite, truncated.
std::expected<int64_t, CellError> count_arg(const Value& v) {
  auto x = scalar_number(v);
  if (!x) return std::unexpected(x.error());
  // The 10^15 cap keeps the later conversion to int64_t and its negation in range.
  if (!std::isfinite(*x) || std::fabs(*x) > kMaxCount) return std::unexpected(CellError::Num);
  return static_cast<int64_t>(std::trunc(*x));
}

// The kept [begin, end) of `total` lines for a TAKE or DROP count.
std::expected<std::pair<size_t, size_t>, CellError> kept_span(int64_t n, size_t total, bool take) {
  // For total 5: TAKE 2 keeps [0, 2), TAKE -2 keeps [3, 5), TAKE 9 keeps all and TAKE 0 is #CALC!;
  // DROP 2 keeps [2, 5), DROP -2 keeps [0, 3), DROP 0 keeps all and DROP 5 or more is #CALC!.
  const size_t m = std::min(static_cast<size_t>(n < 0 ? -n : n), total);
  if (take) {
    if (n == 0) return std::unexpected(CellError::Calc);
    return n > 0 ? std::pair<size_t, size_t>{0, m} : std::pair<size_t, size_t>{total - m, total};
  }
  if (m == total) return std::unexpected(CellError::Calc);
  return n >= 0 ? std::pair<size_t, size_t>{m, total} : std::pair<size_t, size_t>{0, total - m};
}

// An omitted rows or columns count keeps that dimension whole; the kept spans are then copied row
// by row.
template <bool Take>
Value take_drop_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = dynamic::array_arg(args[0].value);
  if (!a) return err(a.error());
  std::pair<size_t, size_t> rows{0, a->rows};
  std::pair<size_t, size_t> cols{0, a->cols};
  if (given(args, 1)) {
    auto n = count_arg(args[1].value);
    if (!n) return err(n.error());
    auto s = kept_span(*n, a->rows, Take);
    if (!s) return err(s.error());
    rows = *s;
  }
  if (given(args, 2)) {
    auto n = count_arg(args[2].value);
    if (!n) return err(n.error());
    auto s = kept_span(*n, a->cols, Take);
    if (!s) return err(s.error());
    cols = *s;
  }
  std::vector<Value> data;
  data.reserve((rows.second - rows.first) * (cols.second - cols.first));
  for (size_t r = rows.first; r < rows.second; ++r) {
    for (size_t c = cols.first; c < cols.second; ++c) data.push_back(a->at(r, c));
  }
  return check_result(make_array(rows.second - rows.first, cols.second - cols.first, std::move(data)));
}

// Each position is 1-based from the start or, when negative, from the end, so -1 picks the last
// line; 0 or a position past either end gives #VALUE!. Positions may repeat and keep the order
// given, across all index arguments.
template <bool Rows>
Value choose_lines_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = dynamic::array_arg(args[0].value);
  if (!a) return err(a.error());
  const size_t lines = Rows ? a->rows : a->cols;
  const size_t width = Rows ? a->cols : a->rows;
  std::vector<size_t> picked;
  for (size_t i = 1; i < args.size(); ++i) {
    auto list = dynamic::index_list(args[i].value);
    if (!list) return err(list.error());
    for (int64_t p : *list) {
      const auto l = static_cast<int64_t>(lines);
      if (p >= 1 && p <= l) {
        picked.push_back(static_cast<size_t>(p - 1));
      } else if (p <= -1 && p >= -l) {
        picked.push_back(static_cast<size_t>(l + p));
      } else {
        return err(CellError::Value);
      }
      // Checked on each pick, this keeps the result under kMaxArrayCells without multiplying.
      if (picked.size() > kMaxArrayCells / width) return err(CellError::Num);
    }
  }
  std::vector<Value> data;
  data.reserve(picked.size() * width);
  if (Rows) {
    for (size_t p : picked) {
      for (size_t c = 0; c < width; ++c) data.push_back(a->at(p, c));
    }
    return check_result(make_array(picked.size(), width, std::move(data)));
  }
  // For columns the source is read row by row, taking only the picked columns in pick order.
  for (size_t r = 0; r < width; ++r) {
    for (size_t p : picked) data.push_back(a->at(r, p));
  }
  return check_result(make_array(width, picked.size(), std::move(data)));
}

// New sizes default to the current ones and may not shrink: fewer rows or columns than the array
// gives #VALUE!, sizes past the limits #NUM!. Cells outside the original take the pad, #N/A by
// default.
Value expand_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = dynamic::array_arg(args[0].value);
  if (!a) return err(a.error());
  int64_t rows = static_cast<int64_t>(a->rows);
  int64_t cols = static_cast<int64_t>(a->cols);
  if (given(args, 1)) {
    auto n = count_arg(args[1].value);
    if (!n) return err(n.error());
    rows = *n;
  }
  if (given(args, 2)) {
    auto n = count_arg(args[2].value);
    if (!n) return err(n.error());
    cols = *n;
    if (cols < static_cast<int64_t>(a->cols)) return err(CellError::Value);
  }
  if (rows < static_cast<int64_t>(a->rows)) return err(CellError::Value);
  // Rows and columns are bounded before their product is taken, so the product stays well inside
  // int64_t.
  if (rows > static_cast<int64_t>(kMaxRows) || cols > static_cast<int64_t>(kMaxCols) ||
      rows * cols > static_cast<int64_t>(kMaxArrayCells)) {
    return err(CellError::Num);
  }
  const Value pad = pad_arg(args, 3);
  std::vector<Value> data;
  data.reserve(static_cast<size_t>(rows * cols));
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t c = 0; c < cols; ++c) {
      const bool inside = r < static_cast<int64_t>(a->rows) && c < static_cast<int64_t>(a->cols);
      data.push_back(inside ? a->at(static_cast<size_t>(r), static_cast<size_t>(c)) : pad);
    }
  }
  return check_result(make_array(static_cast<size_t>(rows), static_cast<size_t>(cols), std::move(data)));
}

// Short aliases for the two categories used in the table.
constexpr auto L = Category::Lookup;
constexpr auto M = Category::MathTrig;

// Each entry gives name, argument kinds, syntax, description, minimum and maximum argument counts,
// implementation and category, then a flag set only for RANDARRAY; call_function rejects counts
// outside the bounds with #VALUE!.
constexpr FunctionDef kRows[] = {
    {"SEQUENCE", kWholeKinds, "SEQUENCE(rows, [columns], [start], [step])",
     "Builds an array of evenly stepped numbers.", 1, 4, &sequence_impl, M, false},
    {"RANDARRAY", kWholeKinds, "RANDARRAY([rows], [columns], [min], [max], [whole_number])",
     "Builds an array of random numbers in a range.", 0, 5, &randarray_impl, M, true},
    {"VSTACK", kWholeKinds, "VSTACK(array1, [array2], ...)", "Stacks arrays on top of each other.", 1,
     kUnboundedArgs, &vstack_impl, L, false},
    {"HSTACK", kWholeKinds, "HSTACK(array1, [array2], ...)", "Places arrays side by side.", 1, kUnboundedArgs,
     &hstack_impl, L, false},
    {"TOROW", kWholeKinds, "TOROW(array, [ignore], [scan_by_column])",
     "Flattens an array into a single row, optionally skipping blanks or errors.", 1, 3, &flatten_impl<true>, L,
     false},
    {"TOCOL", kWholeKinds, "TOCOL(array, [ignore], [scan_by_column])",
     "Flattens an array into a single column, optionally skipping blanks or errors.", 1, 3, &flatten_impl<false>, L,
     false},
    {"WRAPROWS", kWholeKinds, "WRAPROWS(vector, wrap_count, [pad_with])",
     "Breaks a row or column into rows of the given length.", 2, 3, &wrap_impl<true>, L, false},
    {"WRAPCOLS", kWholeKinds, "WRAPCOLS(vector, wrap_count, [pad_with])",
     "Breaks a row or column into columns of the given length.", 2, 3, &wrap_impl<false>, L, false},
    {"TAKE", kWholeKinds, "TAKE(array, rows, [columns])",
     "Keeps rows or columns from the start (or end) of an array.", 2, 3, &take_drop_impl<true>, L, false},
    {"DROP", kWholeKinds, "DROP(array, rows, [columns])", "Removes rows or columns from the start (or end) of an array.",
     2, 3, &take_drop_impl<false>, L, false},
    {"CHOOSEROWS", kWholeKinds, "CHOOSEROWS(array, row_num1, [row_num2], ...)",
     "Picks rows of an array by position (negative counts from the end).", 2, kUnboundedArgs,
     &choose_lines_impl<true>, L, false},
    {"CHOOSECOLS", kWholeKinds, "CHOOSECOLS(array, col_num1, [col_num2], ...)",
     "Picks columns of an array by position (negative counts from the end).", 2, kUnboundedArgs,
     &choose_lines_impl<false>, L, false},
    {"EXPAND", kWholeKinds, "EXPAND(array, rows, [columns], [pad_with])",
     "Grows an array to the given size, filling new cells with a pad value.", 2, 4, &expand_impl, L, false},
};

}  // namespace

// Returns this family's table, which the registry lists with the other family tables in
// registration order.
std::span<const FunctionDef> array_build_rows() { return kRows; }

}  // namespace tabryn::functions::fam
