// Editing the validation rules of a sheet: cutting cells out of their ranges, and moving a rule's
// formula to another cell.
#include "tabryn/model/sheet.h"

#include <algorithm>

#include "tabryn/formula/parser.h"
#include "tabryn/model/range_cut.h"

namespace tabryn {

namespace ranges {

// Bounds are inclusive on both sides, and each range is taken to have start no greater than end.
bool intersect(const RangeRef& a, const RangeRef& b) noexcept {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col &&
         b.start.col <= a.end.col;
}

// Each cut range is removed from every current piece in turn. A hit piece splits into at most four
// parts that don't overlap: full-width strips above and below, then left and right parts limited
// to the shared rows. For example, A1:C3 minus B2 leaves A1:C1, A3:C3, A2 and C2. The -1 and +1
// steps are reached only when a row or column exists on that side.
std::vector<RangeRef> subtract(std::span<const RangeRef> from, std::span<const RangeRef> cut) {
  std::vector<RangeRef> current(from.begin(), from.end());
  for (const RangeRef& b : cut) {
    std::vector<RangeRef> out;
    for (const RangeRef& a : current) {
      if (!intersect(a, b)) {
        out.push_back(a);
        continue;
      }
      if (a.start.row < b.start.row) out.push_back({a.start, {b.start.row - 1, a.end.col}});
      if (a.end.row > b.end.row) out.push_back({{b.end.row + 1, a.start.col}, a.end});
      const uint32_t top = std::max(a.start.row, b.start.row), bottom = std::min(a.end.row, b.end.row);
      if (a.start.col < b.start.col) out.push_back({{top, a.start.col}, {bottom, b.start.col - 1}});
      if (a.end.col > b.end.col) out.push_back({{top, b.end.col + 1}, {bottom, a.end.col}});
    }
    current = std::move(out);
  }
  return current;
}

}  // namespace ranges

void Sheet::remove_validation_in(std::span<const RangeRef> cut) {
  for (Validation& v : validations) {
    const bool touched = std::any_of(v.ranges.begin(), v.ranges.end(), [&](const RangeRef& r) {
      return std::any_of(cut.begin(), cut.end(), [&](const RangeRef& c) { return ranges::intersect(r, c); });
    });
    // Rules that no cut touches keep their range lists exactly as they were.
    if (touched) v.ranges = ranges::subtract(v.ranges, cut);
  }
  // A rule whose every range was cut away is erased.
  std::erase_if(validations, [](const Validation& v) { return v.ranges.empty(); });
}

std::string Validation::move_formula(std::string_view text, CellRef from, CellRef to) {
  if (from == to) return std::string(text);
  // When the text is empty or all '=' signs, find_first_not_of gives npos, and the clamp turns
  // that into the text length, leaving nothing to parse.
  const size_t eqs = std::min(text.find_first_not_of('='), text.size());
  auto parsed = formula::parse(text.substr(eqs));
  // Text that doesn't parse is returned unchanged rather than rewritten.
  if (!parsed) return std::string(text);
  std::string out(text.substr(0, eqs));
  // The leading '=' signs are kept as they were. The offset is the difference between the two
  // cells: moving from A1 to C5 passes +4 rows and +2 columns.
  std::move(*parsed).shift_refs(int64_t(to.row) - from.row, int64_t(to.col) - from.col).write_text(out);
  return out;
}

}  // namespace tabryn
