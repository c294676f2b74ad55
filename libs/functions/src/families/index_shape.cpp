// The lookup functions that pick by position or describe shape: INDEX, ROWS, COLUMNS, TRANSPOSE and ADDRESS.
#include <cmath>
#include <string>

#include "families/common.h"
#include "families/lookup_rows.h"
#include "tabryn/functions/registry.h"
#include "tabryn/core/cell_ref.h"
#include "tabryn/core/text.h"

namespace tabryn::functions::fam {

namespace {

// The largest row and column numbers ADDRESS accepts.
constexpr double kMaxRow = 1048576;
constexpr double kMaxCol = 16384;

// A position argument when present, else 0.
std::expected<double, CellError> position_arg(std::span<const Arg> args, size_t i) {
  // An absent position reads as 0, which INDEX takes to mean the whole row or column.
  if (!given(args, i)) return 0.0;
  return args::number_arg(args, i);
}

Value index_impl(std::span<const Arg> args, FunctionEnv&) {
  // An error in the array argument is returned as it is, before any position is read.
  if (args[0].value.is_error()) return args[0].value;
  const args::ArrayView a = args::as_array(args[0].value);
  auto row = position_arg(args, 1);
  if (!row) return err(row.error());
  auto col = position_arg(args, 2);
  if (!col) return err(col.error());
  if (given(args, 3)) {
    auto area = args::number_arg(args, 3);
    if (!area) return err(area.error());
    // Only area 1 exists here: any area that does not truncate to 1 gives #REF!.
    if (std::trunc(*area) != 1) return err(CellError::Ref);
  }
  // Negative positions are rejected before truncation, so -0.5 gives #VALUE! rather than becoming
  // 0.
  if (*row < 0 || *col < 0) return err(CellError::Value);
  double r = std::trunc(*row);
  double c = std::trunc(*col);
  // With only two arguments on a single-row array, the second argument is the column:
  // INDEX({10,20,30}, 2) reads column 2 and returns 20.
  if (args.size() == 2 && a.rows == 1 && a.cols >= 2) {
    c = r;
    r = 1;
  }
  // Positions past the array's size give #REF!; a zero position is kept and selects a whole row or
  // column below.
  if (r > static_cast<double>(a.rows) || c > static_cast<double>(a.cols)) return err(CellError::Ref);
  const size_t ri = static_cast<size_t>(r);
  const size_t ci = static_cast<size_t>(c);
  if (ri > 0 && ci > 0) return a.at(ri - 1, ci - 1);
  if (ri > 0) {
    // A row taken from a single-column array is returned as its one scalar rather than as a 1x1
    // array.
    if (a.cols == 1) return a.at(ri - 1, 0);
    std::vector<Value> out;
    out.reserve(a.cols);
    for (size_t j = 0; j < a.cols; ++j) out.push_back(a.at(ri - 1, j));
    return check_result(make_array(1, a.cols, std::move(out)));
  }
  if (ci > 0) {
    if (a.rows == 1) return a.at(0, ci - 1);
    std::vector<Value> out;
    out.reserve(a.rows);
    for (size_t i = 0; i < a.rows; ++i) out.push_back(a.at(i, ci - 1));
    return check_result(make_array(a.rows, 1, std::move(out)));
  }
  // Row and column both 0 return the whole array argument.
  return args[0].value;
}

Value rows_impl(std::span<const Arg> args, FunctionEnv&) {
  const Value& v = args[0].value;
  if (v.is_error()) return v;
  // A non-array value counts as one row; an error passes through.
  return num(v.is_array() ? static_cast<double>(v.as_array().rows) : 1.0);
}

Value columns_impl(std::span<const Arg> args, FunctionEnv&) {
  const Value& v = args[0].value;
  if (v.is_error()) return v;
  // A non-array value counts as one column; an error passes through.
  return num(v.is_array() ? static_cast<double>(v.as_array().cols) : 1.0);
}

Value transpose_impl(std::span<const Arg> args, FunctionEnv&) {
  const Value& v = args[0].value;
  // A scalar is returned unchanged, since transposing it has no effect.
  if (!v.is_array()) return v;
  return Value::from_array(Array::transpose(v.as_array()));
}

// Letters, digits (ASCII or Unicode alphabetic), "." and "_".
bool plain_sheet_char(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '.' ||
           cp == '_';
  }
  // Non-ASCII code points are judged by core::is_alphabetic.
  return core::is_alphabetic(cp);
}

bool plain_sheet_name(std::string_view s) {
  // A name that is empty or starts with an ASCII digit must be quoted.
  if (s.empty() || (s.front() >= '0' && s.front() <= '9')) return false;
  for (size_t i = 0; i < s.size();) {
    // utf8_next decodes one code point and advances i past it.
    if (!plain_sheet_char(core::utf8_next(s, i))) return false;
  }
  return true;
}

// A sheet text stays bare when plain, or as "[Book]Sheet" with a plain book part and a plain sheet part.
bool bare_sheet_text(std::string_view s) {
  if (s.starts_with('[')) {
    const size_t close = s.find(']');
    // A missing "]", or "[]" with an empty book part, forces quoting.
    if (close == std::string_view::npos || close < 2) return false;
    const std::string_view book = s.substr(1, close - 1);
    for (size_t i = 0; i < book.size();) {
      if (!plain_sheet_char(core::utf8_next(book, i))) return false;
    }
    // The sheet part after "]" must itself be a plain name, so "[Book1]Data" stays bare while
    // "[Book1]1Q" is quoted.
    return plain_sheet_name(s.substr(close + 1));
  }
  return plain_sheet_name(s);
}

std::string quoted_sheet(std::string_view s) {
  if (bare_sheet_text(s)) return std::string(s);
  // Anything not bare is wrapped in single quotes with each embedded quote doubled, so Bob's
  // becomes 'Bob''s'.
  std::string out = "'";
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

Value address_impl(std::span<const Arg> args, FunctionEnv&) {
  auto row = args::number_arg(args, 0);
  if (!row) return err(row.error());
  auto col = args::number_arg(args, 1);
  if (!col) return err(col.error());
  // abs_num defaults to 1 and a1 to true.
  int64_t abs_num = 1;
  if (given(args, 2)) {
    auto a = args::int_arg(args, 2);
    if (!a) return err(a.error());
    abs_num = *a;
  }
  bool a1 = true;
  if (given(args, 3)) {
    auto b = args::bool_arg_or(args, 3, true);
    if (!b) return err(b.error());
    a1 = *b;
  }
  const double r = std::trunc(*row);
  const double c = std::trunc(*col);
  // The negated ranges also reject NaN, since every comparison with NaN is false.
  if (!(r >= 1 && r <= kMaxRow) || !(c >= 1 && c <= kMaxCol) || abs_num < 1 || abs_num > 4) {
    return err(CellError::Value);
  }
  // abs_num 1 makes both parts absolute, 2 only the row, 3 only the column, and 4 neither.
  const bool col_abs = abs_num == 1 || abs_num == 3;
  const bool row_abs = abs_num == 1 || abs_num == 2;
  const auto ri = static_cast<uint32_t>(r);
  const auto ci = static_cast<uint32_t>(c);
  std::string cell;
  if (a1) {
    if (col_abs) cell += '$';
    cell += core::column_letters(ci - 1);
    if (row_abs) cell += '$';
    cell += std::to_string(ri);
  } else {
    // In R1C1 style a relative part is written in brackets, so row 2, column 3 with abs_num 4
    // gives "R[2]C[3]".
    cell += row_abs ? "R" + std::to_string(ri) : "R[" + std::to_string(ri) + "]";
    cell += col_abs ? "C" + std::to_string(ci) : "C[" + std::to_string(ci) + "]";
  }
  if (given(args, 4)) {
    auto sheet = args::text_arg(args, 4);
    if (!sheet) return err(sheet.error());
    // An empty sheet text still adds the "!" separator, so the result starts with "!".
    cell = (sheet->empty() ? std::string() : quoted_sheet(*sheet)) + "!" + cell;
  }
  return check_result(Value::text(cell));
}

// INDEX takes its array argument whole and its position arguments as scalars.
constexpr ArgKind kIndexKinds[] = {ArgKind::Whole, ArgKind::Scalar};
constexpr auto L = Category::Lookup;

constexpr FunctionDef kRows[] = {
    {"INDEX", kIndexKinds, "INDEX(array, row_num, [column_num], [area_num])",
     "Returns the element, row or column of an array at the given position.", 2, 4, &index_impl, L,
     false, kFlagLazyForm},
    {"ROWS", kWholeKinds, "ROWS(array)", "Counts the rows in an array or range.", 1, 1, &rows_impl, L,
     false, kFlagLazyForm},
    {"COLUMNS", kWholeKinds, "COLUMNS(array)", "Counts the columns in an array or range.", 1, 1, &columns_impl, L,
     false, kFlagLazyForm},
    {"TRANSPOSE", kWholeKinds, "TRANSPOSE(array)", "Swaps the rows and columns of an array.", 1, 1, &transpose_impl,
     L, false},
    {"ADDRESS", kScalarKinds, "ADDRESS(row_num, column_num, [abs_num], [a1], [sheet_text])",
     "Builds a cell address as text from row and column numbers.", 2, 5, &address_impl, L, false},
};

}  // namespace

// Exposes this family's function table to the registry.
std::span<const FunctionDef> index_shape_rows() { return kRows; }

}  // namespace tabryn::functions::fam
