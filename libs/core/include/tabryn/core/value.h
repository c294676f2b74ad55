// The cell value that every calculation passes around, its eleven error kinds and the shared array.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/core/date.h"

namespace tabryn {

// The error kinds in their fixed order (the position is the kind's number), each with the text cells show.
// The kind's identifier is also its name in files and JSON.
#define TABRYN_CELL_ERRORS(X)  \
  X(Null, "#NULL!")            \
  X(Div0, "#DIV/0!")           \
  X(Value, "#VALUE!")          \
  X(Ref, "#REF!")              \
  X(Name, "#NAME?")            \
  X(Num, "#NUM!")              \
  X(NA, "#N/A")                \
  X(GettingData, "#GETTING_DATA") \
  X(Spill, "#SPILL!")          \
  X(Calc, "#CALC!")            \
  X(Circ, "#CIRC!")

#define TABRYN_CELL_ERROR_ENUMERATOR(kind, text) kind,
#define TABRYN_CELL_ERROR_NAME(kind, text) std::string_view(#kind),
#define TABRYN_CELL_ERROR_TEXT(kind, text) std::string_view(text),
enum class CellError : uint8_t { TABRYN_CELL_ERRORS(TABRYN_CELL_ERROR_ENUMERATOR) };
inline constexpr std::string_view kCellErrorNames[] = {TABRYN_CELL_ERRORS(TABRYN_CELL_ERROR_NAME)};
inline constexpr std::string_view kCellErrorTexts[] = {TABRYN_CELL_ERRORS(TABRYN_CELL_ERROR_TEXT)};
inline constexpr int kCellErrorCount = int(std::size(kCellErrorNames));
#undef TABRYN_CELL_ERROR_ENUMERATOR
#undef TABRYN_CELL_ERROR_NAME
#undef TABRYN_CELL_ERROR_TEXT

// "#NULL!" ... "#CIRC!".
std::string_view cell_error_text(CellError e) noexcept;
// The error whose text equals `text` ignoring ASCII case (no trimming, whole text only).
std::optional<CellError> cell_error_parse(std::string_view text) noexcept;
// The kind name used in files and JSON ("Null", "Div0", ..., "Circ").
std::string_view cell_error_name(CellError e) noexcept;
std::optional<CellError> cell_error_from_name(std::string_view name) noexcept;

enum class ValueKind : uint8_t { Empty, Number, Text, Bool, Error, Array };

enum class Ordering : int8_t { Less = -1, Equal = 0, Greater = 1 };

struct Array;

namespace detail {
struct TextRep;   // reference count, length and bytes in one allocation
struct ArrayRep;  // reference count and an Array
}  // namespace detail

// A tagged 16-byte value. Text and array payloads are shared and immutable: copying a Value adds a
// reference (atomic), never copies bytes.
class Value {
 public:
  Value() noexcept : kind_(ValueKind::Empty) { u_.num = 0; }
  Value(const Value& o) noexcept;
  Value(Value&& o) noexcept : kind_(o.kind_), len_(o.len_) {
    u_ = o.u_;
    o.kind_ = ValueKind::Empty;
  }
  Value& operator=(const Value& o) noexcept;
  Value& operator=(Value&& o) noexcept;
  ~Value() { release(); }

  static Value number(double x) noexcept {
    Value v;
    v.kind_ = ValueKind::Number;
    v.u_.num = x;
    return v;
  }
  static Value boolean(bool b) noexcept {
    Value v;
    v.kind_ = ValueKind::Bool;
    v.u_.b = b;
    return v;
  }
  static Value error(CellError e) noexcept {
    Value v;
    v.kind_ = ValueKind::Error;
    v.u_.err = e;
    return v;
  }
  // A Text value holding a new shared copy of `t`.
  static Value text(std::string_view t);
  // An Array value; the array moves into a new shared allocation.
  static Value from_array(Array a);

  ValueKind kind() const noexcept { return kind_; }
  bool is_empty() const noexcept { return kind_ == ValueKind::Empty; }
  bool is_number() const noexcept { return kind_ == ValueKind::Number; }
  bool is_text() const noexcept { return kind_ == ValueKind::Text; }
  bool is_bool() const noexcept { return kind_ == ValueKind::Bool; }
  bool is_error() const noexcept { return kind_ == ValueKind::Error; }
  bool is_array() const noexcept { return kind_ == ValueKind::Array; }

  // Payload access; each requires the matching kind (checked by the caller).
  double as_number() const noexcept { return u_.num; }
  bool as_bool() const noexcept { return u_.b; }
  CellError as_error() const noexcept { return u_.err; }
  std::string_view as_text() const noexcept;
  const Array& as_array() const noexcept;

  // The first element of an array (unchanged, even if an array), Empty for an empty array, else a copy.
  Value to_scalar() const;
  std::expected<double, CellError> to_number(DateSystem ds) const;
  std::expected<double, CellError> to_number_1900() const { return to_number(DateSystem::D1900); }
  std::expected<bool, CellError> to_bool() const;
  std::expected<std::string, CellError> to_text() const;
  // Never an error: an error gives its text; an array whose first element is an error gives "".
  std::string display_text() const;

  // The ordering of sorts and lookups (tolerant on numbers, case-insensitive on texts). Not a strict
  // weak order: sort with std::stable_sort and a wrapper, never std::sort.
  static Ordering compare(const Value& a, const Value& b);

  // Exact identity of content (same kind, same bits of number, same text bytes, arrays elementwise).
  bool same_as(const Value& o) const;

 private:
  void release() noexcept;
  static void destroy_array(detail::ArrayRep* rep) noexcept;
  union U {
    double num;
    bool b;
    CellError err;
    detail::TextRep* text;
    detail::ArrayRep* arr;
  } u_;
  ValueKind kind_;
  uint32_t len_ = 0;  // byte length of a text
};

static_assert(sizeof(Value) == 16, "Value must stay 16 bytes");

// A two-dimensional array of values, row-major.
struct Array {
  size_t rows = 0;
  size_t cols = 0;
  std::vector<Value> data;

  // None when rows or cols is 0, the product overflows, or it differs from values.size().
  static std::optional<Array> from_vec(size_t rows, size_t cols, std::vector<Value> values);
  // One row (or one column) of values; an empty list gives a 1 x 1 array holding #CALC!.
  static Array or_calc_error(std::vector<Value> values);
  static Array column_or_calc_error(std::vector<Value> values);
  static Array transpose(const Array& a);

  // The element at (r, c); Empty when outside the data.
  const Value& at(size_t r, size_t c) const noexcept;
};

namespace core {
// Three-way comparison of texts after full Unicode lowercase mapping, by code point.
Ordering compare_text_ci(std::string_view a, std::string_view b);
// A hash of the text's full Unicode lowercase code points: texts that compare_text_ci finds equal hash alike.
uint64_t hash_text_ci(std::string_view s) noexcept;
}  // namespace core

}  // namespace tabryn
