// Reference areas: 3-D spans, their sheets, and aggregation over them.
#include "tabryn/calc/areas.h"

#include <algorithm>

namespace tabryn::calc {

// One copy of the rectangle per sheet index from the smaller of i and j to the larger, in
// ascending order whichever order they come in: i = 3, j = 1 gives areas on sheets 1, 2 and 3.
std::vector<Area> sheet_span_areas(const Area& rect, size_t i, size_t j) {
  const size_t lo = std::min(i, j);
  const size_t hi = std::max(i, j);
  std::vector<Area> out;
  out.reserve(hi - lo + 1);
  // The loop has no condition and breaks after pushing hi, so s never has to step past hi and
  // cannot wrap when hi is the largest size_t.
  for (size_t s = lo;; ++s) {
    Area a = rect;
    a.sheet = s;
    out.push_back(a);
    if (s == hi) break;
  }
  return out;
}

std::vector<size_t> area_sheets(std::span<const Area> areas) {
  std::vector<size_t> out;
  out.reserve(areas.size());
  for (const Area& a : areas) out.push_back(a.sheet);
  return out;
}

// Numbers add to the sum and count. An error ends the fold by returning false unless counting,
// where it is skipped like text, booleans and Empty.
bool SumCountVisitor::visit(const Value& v) {
  if (v.is_number()) {
    acc_.sum += v.as_number();
    acc_.add_count(1);
    return true;
  }
  if (v.is_error() && op_ != SumCountOp::Count) {
    error_ = v.as_error();
    return false;
  }
  return true;
}

std::vector<std::optional<Value>> aggregate_areas(EvalContext& ctx, SumCountOp op, std::span<const Area> areas,
                                                  SumCountAccumulator& acc, AreaAccumulate read_add) {
  std::vector<std::optional<Value>> outcomes;
  outcomes.reserve(areas.size());
  // A single cell, or any area when there is no host, goes to read_add. A larger area is folded by
  // the host first, and only an area the host declines to fold falls through to read_add. Each
  // area yields one outcome: the error value it met, or nullopt.
  for (const Area& area : areas) {
    if (!area.is_single_cell() && ctx.host != nullptr) {
      SumCountVisitor visitor(op, acc);
      if (ctx.host->fold_area(area.sheet, area.range(), visitor)) {
        if (auto e = visitor.error()) {
          outcomes.emplace_back(Value::error(*e));
        } else {
          outcomes.emplace_back(std::nullopt);
        }
        continue;
      }
    }
    outcomes.push_back(read_add(ctx, area, acc));
  }
  return outcomes;
}

}  // namespace tabryn::calc
