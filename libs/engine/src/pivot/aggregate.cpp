// The summary of one value field over one report cell: the running accumulator, the eleven
// functions, the share of a total and the number formats of value cells.
#include <cmath>

#include "tabryn/engine/pivot.h"

namespace tabryn::pivot {

namespace {

// Non-finite results become #NUM!, so an overflowing sum or product never reaches a cell as
// infinity.
Value finite_number(double x) {
  if (!std::isfinite(x)) return Value::error(CellError::Num);
  return Value::number(x == 0 ? 0.0 : x);  // -0 is stored as 0
}

}  // namespace

// Arrays are reduced to a scalar first. Empty values are not counted at all. Errors, text and
// booleans increase count only, and only the first error is kept.
void PivotAccumulator::add(const Value& in, bool deviations) noexcept {
  const Value* v = &in;
  Value scalar;
  if (in.is_array()) {
    scalar = in.to_scalar();
    v = &scalar;
  }
  switch (v->kind()) {
    case ValueKind::Empty:
      return;
    case ValueKind::Number:
      add_number(v->as_number(), deviations);
      return;
    case ValueKind::Error:
      ++count;
      if (!first_error) first_error = v->as_error();
      return;
    default:
      ++count;
      return;
  }
}

// Count and CountNumbers ignore errors. Every other function returns the first error seen. With no
// numbers, Max, Min and Product give 0, while Average, StdDevP and VarP give #DIV/0!. StdDev and
// Var need two numbers. For example, with two numbers and sq_dev of 2, Var gives 2/(2-1)=2 and
// VarP gives 2/2=1. The max with 0 keeps a rounding-negative variance from reaching sqrt.
Value PivotAccumulator::finish(PivotFunc func) const {
  const double n = double(number_count);
  if (func == PivotFunc::Count) return Value::number(double(count));
  if (func == PivotFunc::CountNumbers) return Value::number(n);
  if (first_error) return Value::error(*first_error);
  const Value div0 = Value::error(CellError::Div0);
  switch (func) {
    case PivotFunc::Sum: return finite_number(sum);
    case PivotFunc::Average: return number_count == 0 ? div0 : finite_number(sum / n);
    case PivotFunc::Max: return finite_number(number_count == 0 ? 0 : max);
    case PivotFunc::Min: return finite_number(number_count == 0 ? 0 : min);
    case PivotFunc::Product: return finite_number(number_count == 0 ? 0 : product);
    case PivotFunc::StdDev: return number_count < 2 ? div0 : finite_number(std::sqrt(std::max(sq_dev / (n - 1), 0.0)));
    case PivotFunc::StdDevP: return number_count == 0 ? div0 : finite_number(std::sqrt(std::max(sq_dev / n, 0.0)));
    case PivotFunc::Var: return number_count < 2 ? div0 : finite_number(std::max(sq_dev / (n - 1), 0.0));
    case PivotFunc::VarP: return number_count == 0 ? div0 : finite_number(std::max(sq_dev / n, 0.0));
    case PivotFunc::Count:
    case PivotFunc::CountNumbers:
      break;
  }
  return Value::number(0);
}

// An error value passes through unchanged, and so does any value when there is no total. A numeric
// total of 0 gives #DIV/0!, and 25 of 200 gives 0.125. An error total is returned in place of v. A
// non-number v with a numeric total is returned as is.
Value percent_of(const Value& v, const std::optional<Value>& total) {
  if (v.is_error()) return v;
  if (!total) return v;
  if (total->is_number()) {
    if (!v.is_number()) return v;
    if (total->as_number() == 0) return Value::error(CellError::Div0);
    return finite_number(v.as_number() / total->as_number());
  }
  if (total->is_error()) return *total;
  return v;
}

// Gives one entry per slot. An explicit format wins. Percent show-as modes get 0.00% and Rank gets
// none. Counts, calculated fields, General and missing source formats get none; otherwise the
// source column's format is used.
std::vector<std::optional<std::string>> value_number_formats(std::span<const ValueFieldRef> slots,
                                                             std::span<const std::string> source_formats) {
  std::vector<std::optional<std::string>> out;
  out.reserve(slots.size());
  for (const ValueFieldRef& slot : slots) {
    const PivotValue& v = *slot.value;
    if (v.number_format) {
      out.push_back(v.number_format);
      continue;
    }
    switch (v.show_as) {
      case ShowAs::PercentOfGrandTotal:
      case ShowAs::PercentOfColumnTotal:
      case ShowAs::PercentOfRowTotal:
        out.emplace_back("0.00%");
        continue;
      case ShowAs::Rank:
        out.emplace_back(std::nullopt);
        continue;
      case ShowAs::Normal:
      case ShowAs::RunningTotal:
        break;
    }
    if (v.func == PivotFunc::Count || v.func == PivotFunc::CountNumbers || slot.calculated ||
        slot.index >= source_formats.size() || source_formats[slot.index] == "General") {
      out.emplace_back(std::nullopt);
    } else {
      out.emplace_back(source_formats[slot.index]);
    }
  }
  return out;
}

}  // namespace tabryn::pivot
