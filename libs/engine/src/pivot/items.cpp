// Items of row and column fields: labels and keys of cell values (with date groups), their order, and
// the lookups that tie value fields and filters to source columns.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "tabryn/core/date.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "pivot/report_build.h"
#include "tabryn/engine/pivot.h"
#include "tabryn/model/workbook.h"
#include "tabryn/numfmt/format_value.h"

namespace tabryn::pivot {

namespace {

// Month labels for the Months and Days groups, indexed by month minus one.
constexpr std::string_view kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Shortest round-trip decimal text, so equal group numbers always give equal keys.
std::string shortest(double x) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

// The IEEE total order key of a double: negatives below -0 below +0 below positives.
int64_t total_order(double x) {
  int64_t bits = std::bit_cast<int64_t>(x);
  // Non-negative values keep their bits. For negatives, every bit but the sign is inverted, so
  // larger magnitudes compare lower as signed integers. NaNs sort to an end according to their
  // sign bit.
  return bits ^ int64_t(uint64_t(bits >> 63) >> 1);
}

}  // namespace

std::pair<std::string, PivotItem> item_label(DateSystem ds, const Value& in, DateGroup group,
                                             std::string_view format, uint32_t row) {
  // An empty format is treated as General, and formats are fetched from the display cache.
  auto fmt = display::format_cache_get(format.empty() ? std::string_view("General") : format);
  return detail::item_label_with(ds, in, group, *fmt, row);
}

std::pair<std::string, PivotItem> detail::item_label_with(DateSystem ds, const Value& in, DateGroup group,
                                                          const numfmt::NumberFormat& format, uint32_t row) {
  Value v = in.is_array() ? in.to_scalar() : in;
  if (v.is_array()) v = Value();
  PivotItem item;
  item.first_row = row;
  std::string key;
  // The key starts with a kind letter, so values of different kinds never collide. b is blank, g a
  // group number, n the exact bits (so -0 and 0 differ), t lowercased text (so East and east
  // merge), l a boolean and e an error.
  switch (v.kind()) {
    case ValueKind::Empty:
    case ValueKind::Array:
      key = "b";
      item.label = "(blank)";
      item.value = Value::text("(blank)");
      item.kind = ItemKind::Blank;
      break;
    case ValueKind::Number: {
      double x = v.as_number();
      std::optional<DateTimeParts> parts;
      // Grouping applies only when the serial converts to a date. Otherwise the value is handled
      // as a plain number with the field's format.
      if (group != DateGroup::None) parts = core::serial_to_datetime(ds, x);
      item.kind = ItemKind::Number;
      if (parts) {
        // The month is clamped so that indexing kMonths is always in range.
        int m = std::clamp(parts->month, 1, 12);
        switch (group) {
          case DateGroup::Years:
            item.label = std::to_string(parts->year);
            item.number = double(parts->year);
            break;
          case DateGroup::Quarters: {
            int q = (m - 1) / 3 + 1;
            item.label = fmt::format("Qtr{}", q);
            item.number = q;
            break;
          }
          case DateGroup::Months:
            item.label = std::string(kMonths[m - 1]);
            item.number = m;
            break;
          case DateGroup::Days:
            item.label = fmt::format("{}-{}", parts->day, kMonths[m - 1]);
            // Month*100+day, so 5 March gives 305 and the key g305, and days sort by month and
            // then day. Years are ignored by the Quarters, Months and Days groups, so the same
            // date in different years lands in one item.
            item.number = m * 100 + parts->day;
            break;
          case DateGroup::None:
            break;
        }
        key = "g" + shortest(item.number);
        item.value = Value::text(item.label);
      } else {
        key = "n" + std::to_string(std::bit_cast<uint64_t>(x));
        item.label = numfmt::format_value(v, format, ds).text;
        item.value = v;
        item.number = x;
        item.formatted = true;
      }
      break;
    }
    case ValueKind::Text:
      item.label = std::string(v.as_text());
      key = "t" + core::unicode_lower(item.label);
      item.value = v;
      item.kind = ItemKind::Text;
      break;
    case ValueKind::Bool:
      item.label = v.as_bool() ? "TRUE" : "FALSE";
      key = "l" + item.label;
      item.value = v;
      item.number = v.as_bool() ? 1 : 0;
      item.kind = ItemKind::Bool;
      break;
    case ValueKind::Error:
      item.label = std::string(cell_error_text(v.as_error()));
      key = "e" + item.label;
      item.value = v;
      item.kind = ItemKind::Error;
      break;
  }
  // The lowercased label is the final sort tie-break.
  item.sort_text = core::unicode_lower(item.label);
  return {std::move(key), std::move(item)};
}

std::string filter_label(const Workbook& wb, const Value& v, DateGroup group, std::string_view format) {
  return item_label(wb.date_system, v, group, format, 0).second.label;
}

int compare_items(const PivotItem& a, const PivotItem& b, PivotSort sort) {
  // None keeps source order by the row where each item first appeared.
  if (sort == PivotSort::None) return a.first_row < b.first_row ? -1 : a.first_row > b.first_row ? 1 : 0;
  int c = 0;
  // Items order first by kind, in enum order, then by number in total order, then by lowercased
  // label. Desc negates the whole result, so the kind order is reversed as well.
  if (a.kind != b.kind) {
    c = a.kind < b.kind ? -1 : 1;
  } else if (a.number != b.number || std::signbit(a.number) != std::signbit(b.number) || std::isnan(a.number) ||
             std::isnan(b.number)) {
    int64_t x = total_order(a.number), y = total_order(b.number);
    c = x < y ? -1 : x > y ? 1 : 0;
  }
  if (c == 0) {
    int t = a.sort_text.compare(b.sort_text);
    c = t < 0 ? -1 : t > 0 ? 1 : 0;
  }
  return sort == PivotSort::Desc ? -c : c;
}

// Returns the first case-insensitive match, without trimming.
std::optional<size_t> field_position(std::span<const std::string> names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (core::ascii_iequals(names[i], name)) return i;
  return std::nullopt;
}

std::optional<ValueFieldRef> field_index_by_name(std::span<const std::string> source_names,
                                                 std::span<const std::string> calc_names, const PivotValue& value) {
  // Source columns are matched untrimmed first. Calculated fields are then matched by trimmed
  // name, limited to the first kMaxCalcFields. A name found in both resolves to the source column.
  if (auto i = field_position(source_names, value.source_col)) return ValueFieldRef{false, *i, &value};
  std::string_view trimmed = core::trim_white_space(value.source_col);
  for (size_t i = 0; i < calc_names.size() && i < kMaxCalcFields; ++i)
    if (core::ascii_iequals(calc_names[i], trimmed)) return ValueFieldRef{true, i, &value};
  return std::nullopt;
}

std::optional<FilterFieldRef> filter_field_by_name(std::span<const std::string> source_names, const PivotTable& p,
                                                   const PivotFilter& filter) {
  auto col = field_position(source_names, filter.source_col);
  if (!col) return std::nullopt;
  // filter_only stays true unless the filter's column is also a row or column field. In that case
  // the date group of the first such field is used, with rows searched first.
  FilterFieldRef out{&filter, *col, DateGroup::None, true};
  for (const auto* list : {&p.rows, &p.columns}) {
    for (const PivotField& f : *list) {
      if (core::ascii_iequals(f.source_col, filter.source_col)) {
        out.group = f.date_group;
        out.filter_only = false;
        return out;
      }
    }
  }
  return out;
}

}  // namespace tabryn::pivot
