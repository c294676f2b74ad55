// Whether a stored cell formula is written to a file as a dynamic-array formula: it can give more
// than one value, or somewhere a possibly multi-valued expression stands where one value is expected
// (the file's legacy reading would intersect it), or it holds the "@" operator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tabryn {
class Expr;
struct Formula;
struct Workbook;
}  // namespace tabryn

namespace tabryn::xlsx {

inline constexpr uint32_t kArrayUseBudget = 4096;
inline constexpr uint32_t kArrayUseMaxDepth = 64;

struct ArrayUse {
  bool may_be_array = false;
  bool implicit_intersection = false;
  bool operator==(const ArrayUse&) const = default;
};

// The working record of one analysis.
struct ArrayUseContext {
  struct Binding {
    std::string name;
    ArrayUse use;
  };
  std::vector<Binding> let_bindings;  // most recent last
  const Workbook& workbook;
  uint32_t row = 0;
  uint32_t col = 0;
  uint32_t budget = kArrayUseBudget;
};

// The two flags of one subexpression. Past depth 64 or once the budget of 4,096 subexpressions is
// spent the answer is (true, true). Recursion is bounded by that depth.
ArrayUse analyze_array_use(ArrayUseContext& ctx, const Expr& e, size_t sheet, bool array_context, uint32_t depth);

bool needs_dynamic_array(const Workbook& workbook, size_t sheet, uint32_t row, uint32_t col, const Formula& formula);

}  // namespace tabryn::xlsx
