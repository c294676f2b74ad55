// Small helpers every family file shares: optional-argument tests, finished number results, sums in list
// order, and the assembly of a family table from its sub-family rows in catalogue order.
#pragma once

#include <cmath>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "tabryn/core/value.h"
#include "tabryn/functions/args.h"
#include "tabryn/functions/function_def.h"

namespace tabryn::functions::fam {

// An optional argument counts as given when present and either not Empty or read from a reference.
inline bool given(std::span<const Arg> args, size_t i) noexcept {
  return i < args.size() && (!args[i].value.is_empty() || args[i].from_ref);
}

inline Value err(CellError e) { return Value::error(e); }

// A finished number: not finite is #NUM!, -0 is 0.
inline Value num(double x) {
  if (!std::isfinite(x)) return Value::error(CellError::Num);
  return Value::number(x == 0 ? 0.0 : x);
}
inline Value num(const std::expected<double, CellError>& r) { return r ? num(*r) : err(r.error()); }

// Left to right, one addition at a time from 0.
inline double sum_in_order(std::span<const double> xs) noexcept {
  double s = 0;
  for (double x : xs) s += x;
  return s;
}

// The rows of a family in the order `names` gives, taken from the sub-family tables, then every row the
// list does not name, in table order (no row is ever left out); a name without a row yet is passed over.
// The result is stored in `storage`, which must outlive the returned span.
std::span<const FunctionDef> assemble_family(std::span<const std::string_view> names,
                                             std::span<const std::span<const FunctionDef>> parts,
                                             std::vector<FunctionDef>& storage);

// TANH's implementation, which FISHERINV shares.
Value tanh_impl(std::span<const Arg> args, FunctionEnv& env);

// Sub-family tables.
std::span<const FunctionDef> math_basic_rows();
std::span<const FunctionDef> stats_continuous_rows();
std::span<const FunctionDef> combinatorics_rows();
std::span<const FunctionDef> matrix_rows();
std::span<const FunctionDef> stats_paired_rows();
std::span<const FunctionDef> stats_regression_rows();
std::span<const FunctionDef> forecast_rows();
std::vector<std::span<const FunctionDef>> forecast_parts();
std::span<const FunctionDef> rounding_rows();
std::span<const FunctionDef> conditional_rows();
std::span<const FunctionDef> stats_descriptive_rows();
std::span<const FunctionDef> stats_order_rows();
std::span<const FunctionDef> text_basic_rows();
std::span<const FunctionDef> date_rows();

// The sub-family tables of the math, statistics, text and date families.
std::vector<std::span<const FunctionDef>> math_parts();
std::vector<std::span<const FunctionDef>> statistics_parts();
std::vector<std::span<const FunctionDef>> text_parts();
std::vector<std::span<const FunctionDef>> date_parts();
// Every sub-family table of every registered family: each of their rows is a registry entry.
std::vector<std::span<const FunctionDef>> sub_family_tables();

}  // namespace tabryn::functions::fam
