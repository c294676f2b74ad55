// Editing the validation rules of a sheet: cutting cells out of their ranges, and moving a rule's
// formula to another cell.
#include "tabryn/model/sheet.h"

#include <algorithm>

#include "tabryn/formula/parser.h"

namespace tabryn {

namespace {

bool intersects(const RangeRef& a, const RangeRef& b) {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col &&
         b.start.col <= a.end.col;
}

// `a` without `b`: up to four pieces (the rows above, the rows below, then the columns left and right
// within the shared rows), appended to `out`.
void subtract(const RangeRef& a, const RangeRef& b, std::vector<RangeRef>& out) {
  if (!intersects(a, b)) {
    out.push_back(a);
    return;
  }
  if (a.start.row < b.start.row) out.push_back({a.start, {b.start.row - 1, a.end.col}});
  if (a.end.row > b.end.row) out.push_back({{b.end.row + 1, a.start.col}, a.end});
  const uint32_t top = std::max(a.start.row, b.start.row), bottom = std::min(a.end.row, b.end.row);
  if (a.start.col < b.start.col) out.push_back({{top, a.start.col}, {bottom, b.start.col - 1}});
  if (a.end.col > b.end.col) out.push_back({{top, b.end.col + 1}, {bottom, a.end.col}});
}

}  // namespace

void Sheet::remove_validation_in(std::span<const RangeRef> ranges) {
  for (Validation& v : validations) {
    const bool touched = std::any_of(v.ranges.begin(), v.ranges.end(), [&](const RangeRef& r) {
      return std::any_of(ranges.begin(), ranges.end(), [&](const RangeRef& cut) { return intersects(r, cut); });
    });
    if (!touched) continue;
    for (const RangeRef& cut : ranges) {
      std::vector<RangeRef> kept;
      for (const RangeRef& r : v.ranges) subtract(r, cut, kept);
      v.ranges = std::move(kept);
    }
  }
  std::erase_if(validations, [](const Validation& v) { return v.ranges.empty(); });
}

std::string Validation::move_formula(std::string_view text, CellRef from, CellRef to) {
  if (from == to) return std::string(text);
  const size_t eqs = std::min(text.find_first_not_of('='), text.size());
  auto parsed = formula::parse(text.substr(eqs));
  if (!parsed) return std::string(text);
  std::string out(text.substr(0, eqs));
  std::move(*parsed).shift_refs(int64_t(to.row) - from.row, int64_t(to.col) - from.col).write_text(out);
  return out;
}

}  // namespace tabryn
