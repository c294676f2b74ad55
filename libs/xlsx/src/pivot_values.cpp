// Item texts, item identity, value statistics, date-group items and cache value elements: the small
// rules that the pivot cache writer and the pivot table writer share.
#include "tabryn/xlsx/pivot_write.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::pivot {

namespace {

// An array stands for its first element; an element that is itself an array stands for nothing.
Value scalar_of(const Value& value) {
  if (!value.is_array()) return value;
  Value first = value.to_scalar();
  return first.is_array() ? Value() : first;
}

// Runs `f` on the value itself, or on its first element when it is an array; scalar values are not
// copied, so text payloads are not shared and released again for every cell of a large source.
template <class F>
decltype(auto) with_scalar(const Value& value, F&& f) {
  if (!value.is_array()) return f(value);
  const Value first = scalar_of(value);
  return f(first);
}

constexpr std::string_view kMonthNames = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr std::array<int, 12> kDaysInMonth = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// A span of years beyond this is not listed in full: the items stop there.
constexpr int64_t kMaxGroupYears = 10'001;

std::string_view month_name(int month) { return kMonthNames.substr(size_t(month - 1) * 3, 3); }

std::string bound_text(DateSystem ds, double serial) {
  if (auto d = core::serial_to_datetime(ds, serial)) return fmt::format("{}/{}/{}", d->month, d->day, d->year);
  return core::format_general_number(serial);
}

}  // namespace

// Every kind maps to the text shown for it in a pivot item, and empty values read "(blank)";
// numbers use the general number format, so 0.5 becomes the same text a General-formatted cell
// would show.
std::string value_text(const Value& value) {
  return with_scalar(value, [&](const Value& v) -> std::string {
    switch (v.kind()) {
      case ValueKind::Empty: return "(blank)";
      case ValueKind::Number: return core::format_general_number(v.as_number());
      case ValueKind::Text: return std::string(v.as_text());
      case ValueKind::Bool: return v.as_bool() ? "TRUE" : "FALSE";
      case ValueKind::Error: return std::string(cell_error_text(v.as_error()));
      // with_scalar never passes an array (a nested one becomes an empty value), so this case only
      // completes the switch.
      case ValueKind::Array: return "(blank)";
    }
    return "(blank)";
  });
}

// Unicode case-insensitive; the byte comparison first spares the two lowercase copies when the
// texts are already identical.
bool names_equal(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return core::unicode_lower(a) == core::unicode_lower(b);
}

size_t ItemKeyHash::operator()(const ItemKey& k) const noexcept {
  const size_t h = k.kind == ItemKey::Kind::Text ? std::hash<std::string>{}(k.text) : std::hash<uint64_t>{}(k.bits);
  // The kind is mixed in so that, for example, the number whose bits are 1 and the Bool true hash
  // apart even though both carry bits == 1.
  return h ^ (size_t(k.kind) * 0x9E3779B97F4A7C15ull);
}

// Two values give equal keys exactly when a pivot field treats them as one item: text is
// lowercased, so "Apple" and "APPLE" share a key, and empty values keep the key's default kind.
ItemKey item_key(const Value& value) {
  return with_scalar(value, [&](const Value& v) -> ItemKey {
    ItemKey key;
    switch (v.kind()) {
      case ValueKind::Empty:
      case ValueKind::Array: break;
      case ValueKind::Number: {
        const double x = v.as_number();
        key.kind = ItemKey::Kind::Number;
        // -0.0 == 0.0 holds, so negative zero is rewritten as 0.0 and both zeros share one item
        // instead of differing in their sign bit.
        key.bits = std::bit_cast<uint64_t>(x == 0.0 ? 0.0 : x);
        break;
      }
      case ValueKind::Text:
        key.kind = ItemKey::Kind::Text;
        key.text = core::unicode_lower(v.as_text());
        break;
      case ValueKind::Bool:
        key.kind = ItemKey::Kind::Bool;
        key.bits = v.as_bool() ? 1 : 0;
        break;
      case ValueKind::Error:
        key.kind = ItemKey::Kind::Error;
        key.bits = uint64_t(v.as_error());
        break;
    }
    return key;
  });
}

// Only ever sets flags and widens min/max, so the stats of a field are built by calling this once
// per source cell in any order.
void note_value(FieldStats& stats, const Value& value) {
  with_scalar(value, [&](const Value& v) {
    switch (v.kind()) {
      case ValueKind::Empty:
      case ValueKind::Array: stats.has_blank = true; break;
      case ValueKind::Number: {
        const double x = v.as_number();
        // The first number seeds both bounds; min/max are not meaningful while has_number is
        // false.
        if (!stats.has_number) {
          stats.min = stats.max = x;
        } else {
          stats.min = std::min(stats.min, x);
          stats.max = std::max(stats.max, x);
        }
        stats.has_number = true;
        // Written as a negation so NaN, which never equals itself, also counts as a fraction;
        // infinities equal their own trunc and do not.
        if (!(x == std::trunc(x))) stats.has_fraction = true;
        break;
      }
      case ValueKind::Text: {
        stats.has_text = true;
        const std::string_view t = v.as_text();
        // The byte size is a cheap first filter: a text under 256 bytes cannot hold 256 scalar
        // values, so the count runs only on long texts.
        if (t.size() >= 256 && core::utf8_scalar_count(t) >= 256) stats.has_long_text = true;
        break;
      }
      case ValueKind::Bool: stats.has_bool = true; break;
      case ValueKind::Error: stats.has_error = true; break;
    }
  });
}

// The list always opens with "<start" and closes with ">end"; between them come the group's items.
// For Years with start in 2019 and end - 1 in 2021 it is "<start", "2019", "2020", "2021", ">end".
std::vector<std::string> date_group_items(DateSystem ds, DateGroup kind, double start, double end) {
  std::vector<std::string> items;
  items.push_back("<" + bound_text(ds, start));
  switch (kind) {
    case DateGroup::None: break;
    case DateGroup::Years: {
      const auto first_date = core::serial_to_datetime(ds, start);
      const int64_t first = first_date ? first_date->year : 1900;
      // The last year is taken from end - 1, so an end bound of exactly the first instant of a
      // year does not add that year.
      const auto last_date = core::serial_to_datetime(ds, end - 1);
      // A last year before the first, or an end that does not convert, leaves just the first year.
      const int64_t last = last_date && last_date->year >= first ? last_date->year : first;
      const int64_t stop = std::min(last, first + kMaxGroupYears - 1);
      for (int64_t y = first; y <= stop; ++y) items.push_back(fmt::format("{}", y));
      break;
    }
    case DateGroup::Quarters:
      for (int q = 1; q <= 4; ++q) items.push_back(fmt::format("Qtr{}", q));
      break;
    case DateGroup::Months:
      for (int m = 1; m <= 12; ++m) items.emplace_back(month_name(m));
      break;
    case DateGroup::Days:
      // February has 29 entries in kDaysInMonth, so the Days list holds 366 items from "1-Jan" to
      // "31-Dec".
      for (int m = 1; m <= 12; ++m) {
        for (int d = 1; d <= kDaysInMonth[size_t(m - 1)]; ++d) items.push_back(fmt::format("{}-{}", d, month_name(m)));
      }
      break;
  }
  items.push_back(">" + bound_text(ds, end));
  return items;
}

// Gives seconds precision with zero padding, e.g. 2021-03-07T09:05:00; a serial outside the date
// system gives no text.
std::optional<std::string> iso_date_text(DateSystem ds, double serial) {
  const auto d = core::serial_to_datetime(ds, serial);
  if (!d) return std::nullopt;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", d->year, d->month, d->day, d->hour, d->minute, d->second);
}

// Appends one cache item element: m for empty, d or n for numbers, s for text, b for booleans, e
// for errors, with text and error attributes escaped.
void append_cache_value(std::string& out, const Value& value, DateSystem ds, bool numbers_as_dates) {
  with_scalar(value, [&](const Value& v) {
    switch (v.kind()) {
      case ValueKind::Empty:
      case ValueKind::Array: out += "<m/>"; return;
      case ValueKind::Number:
        if (numbers_as_dates) {
          // A number that does not convert to a date falls back to an n element, so
          // numbers_as_dates never drops a value.
          if (auto iso = iso_date_text(ds, v.as_number())) {
            out += "<d v=\"";
            out += *iso;
            out += "\"/>";
            return;
          }
        }
        out += "<n v=\"";
        xml::append_number(out, v.as_number());
        out += "\"/>";
        return;
      case ValueKind::Text:
        out += "<s v=\"";
        xml::append_escaped_attr(out, v.as_text());
        out += "\"/>";
        return;
      case ValueKind::Bool: out += v.as_bool() ? "<b v=\"1\"/>" : "<b v=\"0\"/>"; return;
      case ValueKind::Error:
        out += "<e v=\"";
        xml::append_escaped_attr(out, cell_error_text(v.as_error()));
        out += "\"/>";
        return;
    }
  });
}

std::string write_cache_value(const Value& value, DateSystem ds, bool numbers_as_dates) {
  std::string out;
  append_cache_value(out, value, ds, numbers_as_dates);
  return out;
}

}  // namespace tabryn::pivot
