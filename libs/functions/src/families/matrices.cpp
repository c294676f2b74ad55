// Array products and matrices: SUMPRODUCT, the pairwise sums of squares, MMULT, MDETERM, MINVERSE and
// MUNIT. The matrix functions work on one dense row-major copy of the numbers and bound their work before
// allocating: matrices reach these rows from files.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "families/common.h"
#include "tabryn/functions/args.h"

namespace tabryn::math {

// MMULT: at most this many result cells and this many multiply-adds.
inline constexpr uint64_t kMaxMatrixCells = 10'000'000;
// Computes SUMPRODUCT, the pairwise sums and the matrix functions over argument grids from
// args::as_array. numeric_matrix copies a value into a Matrix and stops at the first error or
// non-number. MMULT, MDETERM and MINVERSE then compute on that copy and pass a flat buffer of
// doubles to matrix_result to build the result array. SUMPRODUCT and pairwise_sum read the grids
// element by element and accept mixed contents. MMULT, MDETERM, MINVERSE and MUNIT test their size
// limits before allocating or looping, and give #NUM! past them.
inline constexpr uint64_t kMaxMultiplyAdds = 2'000'000'000;
// MDETERM and MINVERSE refuse larger matrices.
inline constexpr size_t kMaxSquareSide = 2000;
// MUNIT's largest side (3162 by 3162 stays within the array cell limit).
inline constexpr double kMaxUnitSide = 16384;
// MINVERSE's results below this magnitude are rounding residue and become 0.
inline constexpr double kInverseZero = 1e-15;

// The entries live in one vector of rows * cols doubles. at() does no bounds check, so callers
// must keep r < rows and c < cols.
struct Matrix {
  size_t rows = 0;
  size_t cols = 0;
  std::vector<double> a;  // row-major

  double& at(size_t r, size_t c) { return a[r * cols + c]; }
  double at(size_t r, size_t c) const { return a[r * cols + c]; }
};

// The value as a matrix of numbers; the first element, row-major, that is not a number decides: its error,
// or #VALUE!.
std::expected<Matrix, CellError> numeric_matrix(const Value& value) {
  // Example: {1, "a"; #N/A, 2} gives #VALUE!, because "a" comes before #N/A in row-major order.
  const args::ArrayView g = args::as_array(value);
  Matrix m{g.rows, g.cols, {}};
  m.a.reserve(g.rows * g.cols);
  for (size_t r = 0; r < g.rows; ++r) {
    for (size_t c = 0; c < g.cols; ++c) {
      const Value& v = g.at(r, c);
      if (v.is_error()) return std::unexpected(v.as_error());
      if (!v.is_number()) return std::unexpected(CellError::Value);
      m.a.push_back(v.as_number());
    }
  }
  return m;
}

// make_array reports failure through its expected result, so every caller turns that into err(...)
// instead of assuming an array.
std::expected<Value, CellError> matrix_result(size_t rows, size_t cols, std::span<const double> numbers) {
  return functions::make_array(rows, cols, functions::numbers_to_values(numbers));
}

using PairTerm = double (*)(double x, double y);

// The sum of term(x, y) over the positions where both arguments hold numbers, elements paired in row-major
// order whatever the shapes; counts differ: #N/A; no pair: #DIV/0!.
std::expected<double, CellError> pairwise_sum(std::span<const functions::Arg> args, PairTerm term) {
  // args[0] and args[1] are read without a count check, and every row using this function takes
  // exactly two arguments. A 2x3 grid and a 3x2 grid both hold 6 elements, so element i of one
  // pairs with element i of the other. An error in either element returns at once, even when its
  // partner is text.
  const args::ArrayView x = args::as_array(args[0].value);
  const args::ArrayView y = args::as_array(args[1].value);
  const size_t n = x.rows * x.cols;
  if (n != y.rows * y.cols) return std::unexpected(CellError::NA);
  double sum = 0;
  size_t pairs = 0;
  for (size_t i = 0; i < n; ++i) {
    const Value& u = x.at(i / x.cols, i % x.cols);
    const Value& v = y.at(i / y.cols, i % y.cols);
    if (u.is_error()) return std::unexpected(u.as_error());
    if (v.is_error()) return std::unexpected(v.as_error());
    // A pair with a non-number on either side is skipped, so SUMXMY2({1, 2}, {3, "x"}) is (1 -
    // 3)^2 = 4.
    if (u.is_number() && v.is_number()) {
      sum += term(u.as_number(), v.as_number());
      ++pairs;
    }
  }
  if (pairs == 0) return std::unexpected(CellError::Div0);
  return sum;
}

namespace {

using functions::Arg;
using functions::ArgKind;
using functions::Category;
using functions::FunctionDef;
using functions::FunctionEnv;
using functions::kUnboundedArgs;
using functions::fam::err;
using functions::fam::num;

Value sumproduct(std::span<const Arg> args, FunctionEnv&) {
  std::vector<args::ArrayView> grids;
  grids.reserve(args.size());
  for (const Arg& a : args) grids.push_back(args::as_array(a.value));
  for (const args::ArrayView& g : grids) {
    // Every argument must have exactly the first argument's shape. A 1x3 beside a 3x1 gives
    // #VALUE!, although pairwise_sum would accept them.
    if (g.rows != grids[0].rows || g.cols != grids[0].cols) return err(CellError::Value);
  }
  const size_t n = grids[0].rows * grids[0].cols;
  double sum = 0;
  // At each position the factors are multiplied across all arguments, and the products are summed:
  // {1, 2} with {3, 4} gives 1*3 + 2*4 = 11.
  for (size_t p = 0; p < n; ++p) {
    double x = 1;
    for (size_t k = 0; k < grids.size(); ++k) {
      const Value& v = grids[k].at(p / grids[k].cols, p % grids[k].cols);
      if (v.is_number()) {
        x *= v.as_number();
      } else if (v.is_error()) {
        return v;
      } else if (v.is_text() && !args[k].value.is_array()) {
        return err(CellError::Value);
      } else {
        x = 0;
      }
    }
    sum += x;
  }
  return num(sum);
}

// Each row instantiates this with its own term: SUMX2MY2 sums x^2 - y^2, SUMX2PY2 sums x^2 + y^2,
// and SUMXMY2 sums (x - y)^2.
template <PairTerm T>
Value pairwise(std::span<const Arg> args, FunctionEnv&) {
  return num(pairwise_sum(args, T));
}
double x2my2(double x, double y) { return x * x - y * y; }
double x2py2(double x, double y) { return x * x + y * y; }
double xmy2(double x, double y) { return (x - y) * (x - y); }

Value mmult(std::span<const Arg> args, FunctionEnv&) {
  auto a = numeric_matrix(args[0].value);
  if (!a) return err(a.error());
  auto b = numeric_matrix(args[1].value);
  if (!b) return err(b.error());
  // The inner sizes must agree: a 2x3 times a 3x4 is allowed and gives a 2x4.
  if (a->cols != b->rows) return err(CellError::Value);
  uint64_t cells = 0;
  uint64_t work = 0;
  // __builtin_mul_overflow returns true when a product wraps, so both limits are compared against
  // exact values. Two 2000x2000 matrices give 4,000,000 cells but 8,000,000,000 multiply-adds,
  // which exceeds the limit and gives #NUM!. Two 1000x1000 matrices need 10^9 and pass.
  if (__builtin_mul_overflow(uint64_t{a->rows}, uint64_t{b->cols}, &cells) || cells > kMaxMatrixCells ||
      __builtin_mul_overflow(uint64_t{a->cols}, cells, &work) || work > kMaxMultiplyAdds) {
    return err(CellError::Num);
  }
  std::vector<double> c(cells, 0.0);
  const size_t bc = b->cols;
  // Each entry of A scales a whole contiguous row of B into the output row, and a zero entry skips
  // that B row.
  for (size_t l = 0; l < a->rows; ++l) {
    double* out = c.data() + l * bc;
    for (size_t i = 0; i < a->cols; ++i) {
      const double x = a->at(l, i);
      if (x == 0) continue;
      const double* row = b->a.data() + i * bc;
      for (size_t k = 0; k < bc; ++k) out[k] = row[k] * x + out[k];
    }
  }
  auto r = matrix_result(a->rows, bc, c);
  return r ? *r : err(r.error());
}

Value mdeterm(std::span<const Arg> args, FunctionEnv&) {
  auto m = numeric_matrix(args[0].value);
  if (!m) return err(m.error());
  if (m->rows != m->cols) return err(CellError::Value);
  const size_t n = m->rows;
  if (n > kMaxSquareSide) return err(CellError::Num);
  // This is Gaussian elimination with partial pivoting on the copy. det flips sign on each row
  // swap and is multiplied by each pivot.
  double det = 1;
  for (size_t i = 0; i < n; ++i) {
    size_t h = i;
    double best = std::fabs(m->at(i, i));
    for (size_t r = i + 1; r < n; ++r) {
      if (std::fabs(m->at(r, i)) > best) {
        best = std::fabs(m->at(r, i));
        h = r;
      }
    }
    // A column with no nonzero entry at or below the diagonal makes the determinant exactly 0, and
    // elimination stops.
    if (best == 0) {
      det = 0;
      break;
    }
    // Example {0, 1; 1, 0}: column 0 pivots on row 1, the swap makes det -1, both pivots are 1,
    // and the result is -1.
    if (h != i) {
      for (size_t c = 0; c < n; ++c) std::swap(m->at(i, c), m->at(h, c));
      det = -det;
    }
    const double t = m->at(i, i);
    for (size_t k = i + 1; k < n; ++k) {
      const double v = m->at(k, i) / t;
      if (v == 0) continue;
      for (size_t c = i; c < n; ++c) m->at(k, c) = m->at(k, c) - v * m->at(i, c);
    }
    det *= t;
  }
  // Results larger in magnitude than 1e-300 go through round_significant with 15; smaller ones are
  // returned as computed.
  if (std::fabs(det) > 1e-300) det = functions::round_significant(det, 15);
  return num(det);
}

Value minverse(std::span<const Arg> args, FunctionEnv&) {
  auto m = numeric_matrix(args[0].value);
  if (!m) return err(m.error());
  if (m->rows != m->cols) return err(CellError::Value);
  const size_t n = m->rows;
  if (n > kMaxSquareSide) return err(CellError::Num);
  Matrix& a = *m;
  // This is Gauss-Jordan elimination: a and the identity r get the same swaps, scalings and
  // subtractions, so once a becomes the identity, r holds the inverse.
  Matrix r{n, n, std::vector<double>(n * n, 0.0)};
  for (size_t i = 0; i < n; ++i) r.at(i, i) = 1;
  double largest = 0;
  for (double v : a.a) largest = std::max(largest, std::fabs(v));
  // The pivot tolerance is relative to the largest entry; for {2, 0; 0, 4} it is 4e-15. The 1e-300
  // floor keeps it above zero for an all-zero matrix.
  const double tol = a.a.empty() ? 1e-315 : std::max(largest, 1e-300) * 1e-15;
  for (size_t u = 0; u < n; ++u) {
    size_t pivot = u;
    double best = std::fabs(a.at(u, u));
    for (size_t k = u + 1; k < n; ++k) {
      if (std::fabs(a.at(k, u)) > best) {
        best = std::fabs(a.at(k, u));
        pivot = k;
      }
    }
    // Writing it as !(best > tol) also refuses a NaN pivot. Example {1, 2; 2, 4}: the rows swap to
    // pivot on 2, elimination zeroes the other row, and the second pivot is 0, so #NUM! is
    // returned.
    if (!(best > tol)) return err(CellError::Num);
    if (pivot != u) {
      for (size_t c = 0; c < n; ++c) {
        std::swap(a.at(u, c), a.at(pivot, c));
        std::swap(r.at(u, c), r.at(pivot, c));
      }
    }
    const double e = a.at(u, u);
    for (size_t c = 0; c < n; ++c) {
      a.at(u, c) /= e;
      r.at(u, c) /= e;
    }
    // Rows above the pivot are cleared as well as rows below, so no back substitution is needed
    // afterwards.
    for (size_t k = 0; k < n; ++k) {
      if (k == u) continue;
      const double g = a.at(k, u);
      if (g == 0) continue;
      double* ak = &a.at(k, 0);
      double* rk = &r.at(k, 0);
      const double* au = &a.at(u, 0);
      const double* ru = &r.at(u, 0);
      for (size_t c = 0; c < n; ++c) {
        ak[c] = ak[c] - au[c] * g;
        rk[c] = rk[c] - ru[c] * g;
      }
    }
  }
  // For {2, 0; 0, 4} the inverse is {0.5, 0; 0, 0.25}. Clearing happens only after all
  // elimination, so small intermediate values still take part in it.
  for (double& v : r.a) {
    if (std::fabs(v) < kInverseZero) v = 0;
  }
  auto out = matrix_result(n, n, r.a);
  return out ? *out : err(out.error());
}

Value munit(std::span<const Arg> args, FunctionEnv&) {
  auto d = args::number_arg(args, 0);
  if (!d) return err(d.error());
  // The size is truncated toward zero, so 2.9 gives a 2x2 identity, and 0.5 truncates to 0 and
  // gives #VALUE!.
  const double side = std::trunc(*d);
  if (!std::isfinite(side) || side < 1) return err(CellError::Value);
  // 3162.9 truncates to 3162, whose square 9,998,244 fits under kMaxMatrixCells. 3163 squared is
  // 10,004,569, which gives #NUM!.
  if (side > kMaxUnitSide || side * side > static_cast<double>(kMaxMatrixCells)) return err(CellError::Num);
  const auto n = static_cast<size_t>(side);
  std::vector<double> id(n * n, 0.0);
  for (size_t i = 0; i < n; ++i) id[i * n + i] = 1;
  auto out = matrix_result(n, n, id);
  return out ? *out : err(out.error());
}

// MUNIT is the only row here that takes a scalar; the others take whole arguments.
constexpr ArgKind kS[] = {ArgKind::Scalar};
constexpr ArgKind kW[] = {ArgKind::Whole};
constexpr auto M = Category::MathTrig;

constexpr FunctionDef kRows[] = {
    {"SUMPRODUCT", kW, "SUMPRODUCT(array1, [array2], ...)",
     "Multiplies matching elements of equally sized arrays and adds the products.", 1, kUnboundedArgs, &sumproduct,
     M, false},
    {"SUMX2MY2", kW, "SUMX2MY2(array_x, array_y)", "Sums the differences of squares of matching elements.", 2, 2,
     &pairwise<x2my2>, M, false},
    {"SUMX2PY2", kW, "SUMX2PY2(array_x, array_y)", "Sums the sums of squares of matching elements.", 2, 2,
     &pairwise<x2py2>, M, false},
    {"SUMXMY2", kW, "SUMXMY2(array_x, array_y)", "Sums the squared differences of matching elements.", 2, 2,
     &pairwise<xmy2>, M, false},
    {"MMULT", kW, "MMULT(array1, array2)", "Matrix product of two arrays.", 2, 2, &mmult, M, false},
    {"MDETERM", kW, "MDETERM(array)", "Determinant of a square matrix.", 1, 1, &mdeterm, M, false},
    {"MINVERSE", kW, "MINVERSE(array)", "Inverse of a square matrix.", 1, 1, &minverse, M, false},
    {"MUNIT", kS, "MUNIT(dimension)", "Identity matrix of the given size.", 1, 1, &munit, M, false},
};

}  // namespace

}  // namespace tabryn::math

namespace tabryn::functions::fam {

// kRows lives in the unnamed namespace of tabryn::math in this same translation unit, so it can be
// named here. The span views that static table.
std::span<const FunctionDef> matrix_rows() { return math::kRows; }

}  // namespace tabryn::functions::fam
