// Defined names, tables and filter criteria.
#include "tabryn/model/names.h"

#include "tabryn/core/text.h"

namespace tabryn {

// Any number of leading "=" and then leading white space are skipped; "==  Lambda(x, x)" counts,
// while "LAMBDA (x)" does not, since the parenthesis must follow at once.
bool DefinedName::is_lambda() const noexcept {
  std::string_view f = formula;
  while (!f.empty() && f.front() == '=') f.remove_prefix(1);
  f = core::trim_white_space_start(f);
  return core::ascii_istarts_with(f, "lambda(");
}

// ASCII case is ignored, and the first matching column's index is returned.
std::optional<size_t> Table::find_column(std::string_view n) const noexcept {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (core::ascii_iequals(columns[i].name, n)) return i;
  }
  return std::nullopt;
}

// A header row drops the first row and a totals row the last; the sums are signed, so a two-row
// table from row 4 to 5 with both gives first 5, last 4, and no data rows.
std::optional<std::pair<uint32_t, uint32_t>> Table::data_rows() const noexcept {
  int64_t first = int64_t(range.start.row) + (header_row ? 1 : 0);
  int64_t last = int64_t(range.end.row) - (totals_row ? 1 : 0);
  if (last < first) return std::nullopt;
  return std::pair{uint32_t(first), uint32_t(last)};
}

// Each factory sets the kind and only that kind's fields; other fields keep their default values.
FilterCriterion FilterCriterion::make_values(std::vector<std::string> v, bool bl) {
  FilterCriterion c;
  c.kind = Kind::Values;
  c.values = std::move(v);
  c.blanks = bl;
  return c;
}

FilterCriterion FilterCriterion::make_custom(FilterComparison x, std::optional<FilterComparison> y,
                                             bool and_join) {
  FilterCriterion c;
  c.kind = Kind::Custom;
  c.a = std::move(x);
  c.b = std::move(y);
  c.and_ = and_join;
  return c;
}

FilterCriterion FilterCriterion::make_top10(bool bot, bool pct, uint32_t n) {
  FilterCriterion c;
  c.kind = Kind::Top10;
  c.bottom = bot;
  c.percent = pct;
  c.count = n;
  return c;
}

FilterCriterion FilterCriterion::make_above_average(bool ab) {
  FilterCriterion c;
  c.kind = Kind::AboveAverage;
  c.above = ab;
  return c;
}

FilterCriterion FilterCriterion::make_fill_color(Color col) {
  FilterCriterion c;
  c.kind = Kind::FillColor;
  c.color = col;
  return c;
}

FilterCriterion FilterCriterion::make_font_color(Color col) {
  FilterCriterion c;
  c.kind = Kind::FontColor;
  c.color = col;
  return c;
}

FilterCriterion FilterCriterion::make_icon(std::string s, std::optional<uint32_t> i) {
  FilterCriterion c;
  c.kind = Kind::Icon;
  c.set = std::move(s);
  c.id = i;
  return c;
}

// Only the fields of the shared kind are compared; the and/or join matters only when a second
// comparison is present.
bool FilterCriterion::operator==(const FilterCriterion& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::Values: return values == o.values && blanks == o.blanks;
    case Kind::Custom: return a == o.a && b == o.b && (!b || and_ == o.and_);
    case Kind::Top10: return bottom == o.bottom && percent == o.percent && count == o.count;
    case Kind::AboveAverage: return above == o.above;
    case Kind::FillColor:
    case Kind::FontColor: return color == o.color;
    case Kind::Icon: return set == o.set && id == o.id;
  }
  // Reached only for a kind value outside the enum.
  return false;
}

}  // namespace tabryn
