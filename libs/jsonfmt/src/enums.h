// Enumerations of the workbook format: one name table per enumeration (names in the order of the
// variants), the reading of a variant from text and from values in memory, and the codec of
// enumerations whose variants carry no data.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tabryn/core/date.h"
#include "tabryn/core/value.h"
#include "tabryn/model/cond_format.h"
#include "tabryn/model/drawing.h"
#include "tabryn/model/names.h"
#include "tabryn/model/pivot.h"
#include "tabryn/model/print_settings.h"
#include "tabryn/model/sheet.h"
#include "tabryn/model/style.h"
#include "tabryn/model/workbook_settings.h"
#include "record.h"

namespace tabryn::json::detail {

// What a variant carries: nothing, one value, several values (an array), or a key object.
enum class VariantKind : uint8_t { Unit, Newtype, Tuple, Struct };

// Gives the text used in type-mismatch messages, such as the "expected ..." part after "invalid
// type: unit variant".
std::string_view variant_kind_text(VariantKind k) noexcept;  // "newtype variant" ...

// Callers treat a result equal to names.size() as "not found" and report an unknown variant.
size_t find_name(std::span<const std::string_view> names, std::string_view name) noexcept;
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);

// Reads one variant from text: its name as a string, or an object with the name as its only key and
// the data (null for a variant without data) as its value. `kinds` empty means no variant carries
// data. `read_data(index)` reads the data of a data variant at the reader's position.
template <class ReadData>
bool read_variant(JsonReader& rd, std::span<const std::string_view> names,
                  std::span<const VariantKind> kinds, size_t& index, ReadData&& read_data) {
  int c = rd.skip_ws();
  if (c == '{') {
    // An object form of a variant must hold exactly one string key: an empty object fails with
    // "expected value", and a non-string key fails with "key must be a string".
    if (!rd.enter()) return false;
    rd.eat();
    int k = rd.skip_ws();
    if (k < 0) return rd.fail_at_peek("EOF while parsing an object");
    if (k == '}') return rd.fail_at_peek("expected value");
    if (k != '"') return rd.fail_at_peek("key must be a string");
    rd.eat();
    std::string_view name;
    if (!rd.parse_str(name)) return false;
    index = find_name(names, name);
    if (index == names.size()) return rd.fail_here(unknown_variant(name, names));
    if (!rd.read_colon()) return false;
    // An empty `kinds` makes every variant Unit, which is how UnitEnumCodec reuses this reader
    // without any data table.
    VariantKind kind = kinds.empty() ? VariantKind::Unit : kinds[index];
    if (kind == VariantKind::Unit) {
      // A Unit variant may still appear in object form; its value is then read by read_unit
      // instead of read_data.
      if (!rd.read_unit()) return false;
    } else if (!read_data(index)) {
      return false;
    }
    rd.leave();
    // Only the closing brace may follow the data, so {"A": 1, "B": 2} fails with "expected value"
    // at the second key.
    int e = rd.skip_ws();
    if (e == '}') {
      rd.eat();
      return true;
    }
    if (e < 0) return rd.fail_here("EOF while parsing an object");
    return rd.fail_here("expected value");
  }
  if (c == '"') {
    rd.eat();
    std::string_view name;
    if (!rd.parse_str(name)) return false;
    index = find_name(names, name);
    if (index == names.size()) return rd.fail_here(unknown_variant(name, names));
    // The bare string form is accepted only for Unit kinds. For example, "Number" among the
    // threshold names is Newtype, so it is refused here.
    VariantKind kind = kinds.empty() ? VariantKind::Unit : kinds[index];
    if (kind != VariantKind::Unit)
      return rd.fail("invalid type: unit variant, expected " + std::string(variant_kind_text(kind)));
    return true;
  }
  if (c < 0) return rd.fail_at_peek("EOF while parsing a value");
  return rd.fail_at_peek("expected value");
}

// The same from a value in memory: a string, or an object with exactly one key.
// `read_data(index, payload)` reads the data of a data variant.
template <class ReadData>
bool variant_from_value(ValueSource& s, const nlohmann::json& j, std::span<const std::string_view> names,
                        std::span<const VariantKind> kinds, size_t& index, ReadData&& read_data) {
  // `payload` stays null for the string form, and that null is what marks a variant given without
  // data.
  const nlohmann::json* payload = nullptr;
  std::string_view name;
  if (j.is_object()) {
    // An object with zero keys, or with two or more, is refused before any name is looked up.
    if (j.size() != 1) return s.fail("invalid value: map, expected map with a single key");
    auto it = j.begin();
    name = it.key();
    payload = &it.value();
  } else if (j.is_string()) {
    name = j.get_ref<const std::string&>();
  } else {
    return s.invalid_type(j, "string or map");
  }
  index = find_name(names, name);
  if (index == names.size()) return s.fail(unknown_variant(name, names));
  VariantKind kind = kinds.empty() ? VariantKind::Unit : kinds[index];
  // A Unit variant given as a string needs nothing more. A Unit variant given as an object has its
  // value checked by read_unit.
  if (kind == VariantKind::Unit) return payload ? s.read_unit(*payload) : true;
  if (!payload) return s.fail("invalid type: unit variant, expected " + std::string(variant_kind_text(kind)));
  return read_data(index, *payload);
}

// ---- name tables -------------------------------------------------------------------------------

template <class E>
struct EnumNames;

// Each enumeration gets a constexpr array of names. enum_name and UnitEnumCodec index it by the
// enumerator's numeric value, so the names must follow the enumerators in order, starting from
// zero.
#define TABRYN_JSON_ENUM_NAMES(E, ...)                                   \
  template <>                                                            \
  struct EnumNames<E> {                                                  \
    static constexpr std::string_view names[] = {__VA_ARGS__};           \
  };

// Names are written and matched exactly as listed, so ViewMode uses lower-camel text while the
// other tables below use upper-camel.
TABRYN_JSON_ENUM_NAMES(ViewMode, "normal", "pageLayout", "pageBreakPreview")
TABRYN_JSON_ENUM_NAMES(Underline, "None", "Single", "Double", "SingleAccounting", "DoubleAccounting")
TABRYN_JSON_ENUM_NAMES(VertAlign, "Baseline", "Superscript", "Subscript")
TABRYN_JSON_ENUM_NAMES(PatternType, "None", "Solid", "Gray50", "Gray75", "Gray25", "Gray125", "Gray0625",
                       "DarkHorizontal", "DarkVertical", "DarkDown", "DarkUp", "DarkGrid", "DarkTrellis",
                       "LightHorizontal", "LightVertical", "LightDown", "LightUp", "LightGrid",
                       "LightTrellis")
TABRYN_JSON_ENUM_NAMES(BorderStyle, "None", "Thin", "Medium", "Thick", "Dashed", "Dotted", "Double", "Hair",
                       "MediumDashed", "DashDot", "MediumDashDot", "DashDotDot", "MediumDashDotDot",
                       "SlantDashDot")
TABRYN_JSON_ENUM_NAMES(HAlign, "General", "Left", "Center", "Right", "Fill", "Justify", "CenterAcross",
                       "Distributed")
TABRYN_JSON_ENUM_NAMES(VAlign, "Top", "Center", "Bottom", "Justify", "Distributed")
TABRYN_JSON_ENUM_NAMES(Orientation, "Portrait", "Landscape")
TABRYN_JSON_ENUM_NAMES(PivotLayout, "Compact", "Outline", "Tabular")
TABRYN_JSON_ENUM_NAMES(PivotSort, "Asc", "Desc", "None")
TABRYN_JSON_ENUM_NAMES(DateGroup, "None", "Years", "Quarters", "Months", "Days")
TABRYN_JSON_ENUM_NAMES(PivotFunc, "Sum", "Count", "Average", "Max", "Min", "Product", "CountNumbers", "StdDev",
                       "StdDevP", "Var", "VarP")
TABRYN_JSON_ENUM_NAMES(ShowAs, "Normal", "PercentOfGrandTotal", "PercentOfColumnTotal", "PercentOfRowTotal",
                       "RunningTotal", "Rank")
TABRYN_JSON_ENUM_NAMES(TotalsFunc, "None", "Average", "Count", "CountNums", "Max", "Min", "Sum", "StdDev", "Var",
                       "Custom")
TABRYN_JSON_ENUM_NAMES(LegendPosition, "None", "Bottom", "Top", "Left", "Right")
TABRYN_JSON_ENUM_NAMES(LineDash, "Solid", "Dot", "Dash", "LgDash", "DashDot", "LgDashDot", "LgDashDotDot",
                       "SysDash", "SysDot", "SysDashDot", "SysDashDotDot")
TABRYN_JSON_ENUM_NAMES(ShapeKind, "Rectangle", "RoundedRectangle", "Ellipse", "Triangle", "Line", "Arrow",
                       "TextBox", "Icon", "Ink")
TABRYN_JSON_ENUM_NAMES(ShapeTextAlign, "Left", "Center", "Right")
TABRYN_JSON_ENUM_NAMES(ShapeTextAnchor, "Top", "Middle", "Bottom")
TABRYN_JSON_ENUM_NAMES(SparklineKind, "Line", "Column", "WinLoss")
TABRYN_JSON_ENUM_NAMES(CfOperator, "Between", "NotBetween", "Equal", "NotEqual", "Greater", "Less",
                       "GreaterOrEqual", "LessOrEqual")
TABRYN_JSON_ENUM_NAMES(ValidationKind, "Any", "Whole", "Decimal", "List", "Date", "Time", "TextLength", "Custom")
TABRYN_JSON_ENUM_NAMES(ErrorStyle, "Stop", "Warning", "Information")
TABRYN_JSON_ENUM_NAMES(AnchorMode, "MoveAndSize", "MoveOnly", "Absolute")
TABRYN_JSON_ENUM_NAMES(CalcMode, "Automatic", "AutomaticExceptTables", "Manual")
TABRYN_JSON_ENUM_NAMES(DateSystem, "D1900", "D1904")
TABRYN_JSON_ENUM_NAMES(ValueKind, "Empty", "Number", "Text", "Bool", "Error", "Array")

// Enumerations whose names the lower layers own.
#define TABRYN_JSON_ENUM_TABLE(E, table)             \
  template <>                                         \
  struct EnumNames<E> {                               \
    static constexpr std::span<const std::string_view> names = table; \
  };

TABRYN_JSON_ENUM_TABLE(SheetVisibility, kSheetVisibilityNames)
TABRYN_JSON_ENUM_TABLE(ChartKind, kChartKindNames)
TABRYN_JSON_ENUM_TABLE(CellError, kCellErrorNames)

#undef TABRYN_JSON_ENUM_TABLE
#undef TABRYN_JSON_ENUM_NAMES

template <class E>
constexpr std::span<const std::string_view> enum_names() {
  // Both the fixed arrays and the spans supplied by the lower layers convert to the same span type
  // here.
  return EnumNames<E>::names;
}

template <class E>
constexpr std::string_view enum_name(E e) {
  auto names = enum_names<E>();
  auto i = static_cast<size_t>(e);
  // A value beyond the end of the table gives an empty view instead of reading past the array.
  return i < names.size() ? names[i] : std::string_view();
}

// Enumerations whose variants carry no data, written as the name string.
template <class E>
struct UnitEnumCodec {
  static bool read(JsonReader& rd, E& v) {
    size_t i = 0;
    // The data callback is never reached, because an empty `kinds` treats every variant as Unit;
    // it returns false only to satisfy the signature.
    if (!read_variant(rd, enum_names<E>(), {}, i, [](size_t) { return false; })) return false;
    // The name's index is cast back to E, relying on enumerator i matching names[i].
    v = static_cast<E>(i);
    return true;
  }
  static void write(PrettyJsonWriter& w, E v) { w.write_str(enum_name(v)); }
  static bool from_value(ValueSource& s, const nlohmann::json& j, E& v) {
    size_t i = 0;
    // Accepts a name string or a single-key object, and reports unknown names the same way the
    // text reader does.
    if (!variant_from_value(s, j, enum_names<E>(), {}, i, [](size_t, const nlohmann::json&) { return false; }))
      return false;
    v = static_cast<E>(i);
    return true;
  }
  // Returns the same name string that write emits.
  static nlohmann::json to_value(E v) { return std::string(enum_name(v)); }
};

}  // namespace tabryn::json::detail
