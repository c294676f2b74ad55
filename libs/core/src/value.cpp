// Values: shared payloads, coercions and the ordering that sorts and lookups use.
#include "tabryn/core/value.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "tabryn/core/input.h"
#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"

namespace tabryn {

namespace detail {
// Header of a shared text: the len bytes follow the struct in the same allocation, which bytes()
// points at, and no terminator is stored. refs counts the Values sharing it.
struct TextRep {
  std::atomic<uint32_t> refs;
  uint32_t len;
  char* bytes() { return reinterpret_cast<char*>(this + 1); }
};
// Shared array payload with its own owner count.
struct ArrayRep {
  std::atomic<uint32_t> refs;
  Array arr;
};
}  // namespace detail

namespace {
// Returned by Array::at for any out-of-range cell.
const Value kEmptyValue;
}  // namespace

// An index outside the table falls back to the text of CellError::Value.
std::string_view cell_error_text(CellError e) noexcept {
  auto i = size_t(e);
  return kCellErrorTexts[i < size_t(kCellErrorCount) ? i : size_t(CellError::Value)];
}

// Only texts starting with '#' can match; the comparison ignores ASCII case and the first matching
// table entry wins.
std::optional<CellError> cell_error_parse(std::string_view text) noexcept {
  if (text.empty() || text[0] != '#') return std::nullopt;
  for (int i = 0; i < kCellErrorCount; ++i)
    if (core::ascii_iequals(text, kCellErrorTexts[i])) return CellError(i);
  return std::nullopt;
}

std::string_view cell_error_name(CellError e) noexcept {
  auto i = size_t(e);
  return kCellErrorNames[i < size_t(kCellErrorCount) ? i : size_t(CellError::Value)];
}

// Unlike cell_error_parse, names must match exactly, including case.
std::optional<CellError> cell_error_from_name(std::string_view name) noexcept {
  for (int i = 0; i < kCellErrorCount; ++i)
    if (name == kCellErrorNames[i]) return CellError(i);
  return std::nullopt;
}

// ---- Value lifetime ----

Value::Value(const Value& o) noexcept : kind_(o.kind_), len_(o.len_) {
  // The union is copied as is; Text and Array payloads are shared, so only their counts go up. A
  // relaxed increment suffices because the source already holds a reference that keeps the payload
  // alive.
  u_ = o.u_;
  if (kind_ == ValueKind::Text) u_.text->refs.fetch_add(1, std::memory_order_relaxed);
  else if (kind_ == ValueKind::Array) u_.arr->refs.fetch_add(1, std::memory_order_relaxed);
}

Value& Value::operator=(const Value& o) noexcept {
  if (this != &o) {
    // Copying first keeps o's payload alive even if o lives inside an array that only *this owns
    // and the move below releases.
    Value tmp(o);
    *this = std::move(tmp);
  }
  return *this;
}

Value& Value::operator=(Value&& o) noexcept {
  if (this != &o) {
    // The old payload is released before taking o's; o is left Empty so it no longer counts as an
    // owner and the payload's count stays the same.
    release();
    kind_ = o.kind_;
    len_ = o.len_;
    u_ = o.u_;
    o.kind_ = ValueKind::Empty;
  }
  return *this;
}

void Value::release() noexcept {
  if (kind_ == ValueKind::Text) {
    // Whichever owner takes the count from 1 to 0 frees the payload; acq_rel orders the other
    // owners' earlier accesses before the free. The text block came from ::operator new in
    // Value::text, so it goes back through ::operator delete.
    if (u_.text->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) ::operator delete(u_.text);
  } else if (kind_ == ValueKind::Array) {
    if (u_.arr->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy_array(u_.arr);
  }
  // Ending Empty makes a second release a no-op.
  kind_ = ValueKind::Empty;
}

// Arrays may nest arbitrarily deep; the last owner frees the nest with a work list instead of recursion.
void Value::destroy_array(detail::ArrayRep* rep) noexcept {
  // Drops the reference each element array held; an element array whose count reaches zero is
  // queued for its own turn in this loop, and its slot is set to Empty once that reference is
  // gone, so nesting depth adds to the work list rather than to the call stack.
  std::vector<detail::ArrayRep*> work;
  for (;;) {
    for (Value& v : rep->arr.data) {
      if (v.kind_ == ValueKind::Array) {
        if (v.u_.arr->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) work.push_back(v.u_.arr);
        v.kind_ = ValueKind::Empty;
      }
    }
    delete rep;
    if (work.empty()) return;
    rep = work.back();
    work.pop_back();
  }
}

Value Value::text(std::string_view t) {
  // Texts are capped far below 4 GiB by every reader; the cut here only keeps the length field honest.
  size_t n = std::min<size_t>(t.size(), std::numeric_limits<uint32_t>::max());
  // Header and bytes share one allocation: a 10-byte text takes sizeof(TextRep) + 10 bytes and
  // starts with one owner.
  void* mem = ::operator new(sizeof(detail::TextRep) + n);
  auto* rep = new (mem) detail::TextRep{{1}, uint32_t(n)};
  // Skipped for an empty text, whose data pointer may be null.
  if (n) std::memcpy(rep->bytes(), t.data(), n);
  Value v;
  v.kind_ = ValueKind::Text;
  v.len_ = uint32_t(n);
  v.u_.text = rep;
  return v;
}

Value Value::from_array(Array a) {
  // The new payload starts with the returned Value as its only owner.
  auto* rep = new detail::ArrayRep{{1}, std::move(a)};
  Value v;
  v.kind_ = ValueKind::Array;
  v.u_.arr = rep;
  return v;
}

std::string_view Value::as_text() const noexcept {
  // Any other kind reads as an empty view.
  if (kind_ != ValueKind::Text) return {};
  return {u_.text->bytes(), len_};
}

const Array& Value::as_array() const noexcept {
  // Non-array values see a shared empty array, so callers can read rows, cols and data without
  // checking the kind.
  static const Array kEmptyArray{};
  if (kind_ != ValueKind::Array) return kEmptyArray;
  return u_.arr->arr;
}

// ---- Arrays ----

std::optional<Array> Array::from_vec(size_t rows, size_t cols, std::vector<Value> values) {
  size_t n;
  // Rejects a zero dimension, a rows × cols product that overflows size_t, or a value count that
  // differs from it; 2 rows by 3 columns need exactly 6 values.
  if (rows == 0 || cols == 0 || __builtin_mul_overflow(rows, cols, &n) || n != values.size()) return std::nullopt;
  return Array{rows, cols, std::move(values)};
}

Array Array::or_calc_error(std::vector<Value> values) {
  // An empty list becomes a 1×1 array holding CellError::Calc; otherwise the values form one row.
  if (values.empty()) return Array{1, 1, {Value::error(CellError::Calc)}};
  size_t n = values.size();
  return Array{1, n, std::move(values)};
}

Array Array::column_or_calc_error(std::vector<Value> values) {
  // Same rule, but the values form a single column.
  if (values.empty()) return Array{1, 1, {Value::error(CellError::Calc)}};
  size_t n = values.size();
  return Array{n, 1, std::move(values)};
}

// Reads a column by column so t's row-major data lists a's columns in order: for a 2×3 a, t is 3×2
// and t.data starts a(0,0), a(1,0), a(0,1). Going through at means a data vector shorter than rows
// × cols yields empty cells instead of reading past its end.
Array Array::transpose(const Array& a) {
  Array t;
  t.rows = a.cols;
  t.cols = a.rows;
  t.data.reserve(a.rows * a.cols);
  for (size_t c = 0; c < a.cols; ++c)
    for (size_t r = 0; r < a.rows; ++r) t.data.push_back(a.at(r, c));
  return t;
}

const Value& Array::at(size_t r, size_t c) const noexcept {
  // Row-major index; a position outside rows, cols or data gives kEmptyValue rather than failing.
  size_t i = r * cols + c;
  if (r >= rows || c >= cols || i >= data.size()) return kEmptyValue;
  return data[i];
}

// ---- Coercions ----

namespace {
// Follows first elements down through nested arrays; nullptr for an empty array.
const Value* first_scalar(const Value& v) {
  const Value* p = &v;
  while (p->is_array()) {
    const Array& a = p->as_array();
    if (a.data.empty()) return nullptr;
    p = &a.data[0];
  }
  return p;
}
}  // namespace

Value Value::to_scalar() const {
  // Unlike first_scalar this goes down one level only, so a nested first element comes back as an
  // array; an empty array gives an empty value.
  if (!is_array()) return *this;
  const Array& a = as_array();
  if (a.data.empty()) return Value();
  return a.data[0];
}

std::expected<double, CellError> Value::to_number(DateSystem ds) const {
  // Arrays convert through their top-left scalar; an empty array or empty value is 0 and a boolean
  // is 1 or 0. An error value passes through as the failure.
  const Value* p = first_scalar(*this);
  if (!p) return 0.0;
  switch (p->kind_) {
    case ValueKind::Empty: return 0.0;
    case ValueKind::Number: return p->u_.num;
    case ValueKind::Bool: return p->u_.b ? 1.0 : 0.0;
    case ValueKind::Error: return std::unexpected(p->u_.err);
    case ValueKind::Text: {
      // Surrounding Unicode white space is ignored; text that parse_number_input rejects is a
      // Value error.
      auto t = core::trim_white_space(p->as_text());
      auto r = core::parse_number_input(t, ds);
      if (!r) return std::unexpected(CellError::Value);
      // A text that reads as an infinite amount is not a usable number.
      if (!std::isfinite(r->value)) return std::unexpected(CellError::Num);
      return r->value;
    }
    case ValueKind::Array: break;
  }
  return 0.0;
}

std::expected<bool, CellError> Value::to_bool() const {
  // Only the words true and false, in any ASCII case and without trimming, convert; other text is
  // a Value error. Any non-zero number, NaN included, is true.
  const Value* p = first_scalar(*this);
  if (!p) return false;
  switch (p->kind_) {
    case ValueKind::Empty: return false;
    case ValueKind::Number: return p->u_.num != 0;
    case ValueKind::Bool: return p->u_.b;
    case ValueKind::Error: return std::unexpected(p->u_.err);
    case ValueKind::Text: {
      auto t = p->as_text();
      if (core::ascii_iequals(t, "true")) return true;
      if (core::ascii_iequals(t, "false")) return false;
      return std::unexpected(CellError::Value);
    }
    case ValueKind::Array: break;
  }
  return false;
}

std::expected<std::string, CellError> Value::to_text() const {
  const Value* p = first_scalar(*this);
  if (!p) return std::string();
  switch (p->kind_) {
    case ValueKind::Empty: return std::string();
    // Numbers use format_general_number and booleans print as TRUE or FALSE.
    case ValueKind::Number: return core::format_general_number(p->u_.num);
    case ValueKind::Bool: return std::string(p->u_.b ? "TRUE" : "FALSE");
    case ValueKind::Error: return std::unexpected(p->u_.err);
    case ValueKind::Text: return std::string(p->as_text());
    case ValueKind::Array: break;
  }
  return std::string();
}

std::string Value::display_text() const {
  // An error held directly shows its error text; an error reached through an array makes to_text
  // fail and shows as an empty string.
  if (is_error()) return std::string(cell_error_text(u_.err));
  auto t = to_text();
  return t ? std::move(*t) : std::string();
}

// ---- Ordering ----

namespace core {
// Orders texts by their full-lowercase code point streams, refilling each side's buffer of up to
// three lowered code points one source character at a time, so a character that lowers to several
// code points is compared piece by piece. This is code point order, not locale collation, and the
// stream that ends first is Less. Example: "ABC" against "abd" matches a and b, then c < d gives
// Less.
Ordering compare_text_ci(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  char32_t la[3], lb[3];
  int na = 0, nb = 0, ia = 0, ib = 0;
  while (true) {
    if (ia == na) {
      if (i >= a.size()) {
        na = 0;
      } else {
        unsigned char c = static_cast<unsigned char>(a[i]);
        // ASCII bytes are lowered inline without decoding.
        if (c < 0x80) {
          la[0] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
          na = 1;
          ++i;
        } else {
          na = lower_full(utf8_next(a, i), la);
        }
      }
      ia = 0;
    }
    if (ib == nb) {
      if (j >= b.size()) {
        nb = 0;
      } else {
        unsigned char c = static_cast<unsigned char>(b[j]);
        if (c < 0x80) {
          lb[0] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
          nb = 1;
          ++j;
        } else {
          nb = lower_full(utf8_next(b, j), lb);
        }
      }
      ib = 0;
    }
    bool enda = na == 0, endb = nb == 0;
    if (enda || endb) {
      if (enda && endb) return Ordering::Equal;
      return enda ? Ordering::Less : Ordering::Greater;
    }
    char32_t ca = la[ia++], cb = lb[ib++];
    if (ca != cb) return ca < cb ? Ordering::Less : Ordering::Greater;
  }
}

// Feeds the same lowered code point stream that compare_text_ci compares, so texts it calls Equal
// always hash alike.
uint64_t hash_text_ci(std::string_view s) noexcept {
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a over the lowered code points
  auto mix = [&h](char32_t cp) {
    h ^= cp;
    h *= 0x100000001b3ull;
  };
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      mix((c >= 'A' && c <= 'Z') ? c + 32 : c);
      ++i;
      continue;
    }
    char32_t lowered[3];
    const int n = lower_full(utf8_next(s, i), lowered);
    for (int k = 0; k < n; ++k) mix(lowered[k]);
  }
  return h;
}
}  // namespace core

namespace {
// Order between different kinds: numbers, then texts, booleans, errors, empty values and arrays.
int rank(ValueKind k) {
  switch (k) {
    case ValueKind::Number: return 0;
    case ValueKind::Text: return 1;
    case ValueKind::Bool: return 2;
    case ValueKind::Error: return 3;
    case ValueKind::Empty: return 4;
    case ValueKind::Array: return 5;
  }
  return 5;
}

Ordering cmp_doubles(double x, double y) {
  if (x < y) return Ordering::Less;
  if (x > y) return Ordering::Greater;
  return Ordering::Equal;
}

Ordering compare_numbers(double x, double y) {
  if (x == y) return Ordering::Equal;
  // NaN compares Equal to everything.
  if (std::isnan(x) || std::isnan(y)) return Ordering::Equal;
  double diff = std::fabs(x - y);
  double scale = std::max(std::fabs(x), std::fabs(y));
  // Values that differ by more than 1e-13 relative to the larger magnitude compare directly;
  // closer ones are compared after rounding to 15 significant digits. Example: 0.1 + 0.2 against
  // 0.3 differs by about 5.6e-17, below 3e-14, and both round to 0.3, so they are Equal.
  if (diff > 1e-13 * scale) return cmp_doubles(x, y);
  return cmp_doubles(core::round_sig15(x), core::round_sig15(y));
}

Ordering flip(Ordering o) { return Ordering(-int(o)); }
}  // namespace

// Empty acts as 0 against a number, as an empty text (before any non-empty text) against text, and
// as FALSE against a boolean; the mirrored case flips the answer. Other mixed kinds order by rank,
// so Empty sorts after an error. Example: Empty against -3 compares 0 with -3 and gives Greater.
Ordering Value::compare(const Value& a, const Value& b) {
  ValueKind ka = a.kind_, kb = b.kind_;
  if (ka == ValueKind::Empty && kb != ValueKind::Empty) {
    switch (kb) {
      case ValueKind::Number: return compare_numbers(0.0, b.u_.num);
      case ValueKind::Text: return b.len_ == 0 ? Ordering::Equal : Ordering::Less;
      case ValueKind::Bool: return b.u_.b ? Ordering::Less : Ordering::Equal;
      default: break;
    }
  }
  if (kb == ValueKind::Empty && ka != ValueKind::Empty &&
      (ka == ValueKind::Number || ka == ValueKind::Text || ka == ValueKind::Bool))
    return flip(compare(b, a));
  if (ka != kb) return rank(ka) < rank(kb) ? Ordering::Less : Ordering::Greater;
  switch (ka) {
    case ValueKind::Empty: return Ordering::Equal;
    case ValueKind::Number: return compare_numbers(a.u_.num, b.u_.num);
    case ValueKind::Text: return core::compare_text_ci(a.as_text(), b.as_text());
    case ValueKind::Bool: return a.u_.b == b.u_.b ? Ordering::Equal : (a.u_.b ? Ordering::Greater : Ordering::Less);
    case ValueKind::Error:
      return a.u_.err == b.u_.err ? Ordering::Equal : (a.u_.err < b.u_.err ? Ordering::Less : Ordering::Greater);
    // Two arrays never order against each other.
    case ValueKind::Array: return Ordering::Equal;
  }
  return Ordering::Equal;
}

// Exact sameness, stricter than compare: numbers match bit for bit, so 0.0 and -0.0 differ, and
// texts match byte for byte, so case matters. Arrays match when they share a payload or have the
// same shape and elementwise same values.
bool Value::same_as(const Value& o) const {
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    case ValueKind::Empty: return true;
    case ValueKind::Number: return std::memcmp(&u_.num, &o.u_.num, sizeof(double)) == 0;
    case ValueKind::Bool: return u_.b == o.u_.b;
    case ValueKind::Error: return u_.err == o.u_.err;
    case ValueKind::Text: return as_text() == o.as_text();
    case ValueKind::Array: {
      if (u_.arr == o.u_.arr) return true;
      const Array &x = as_array(), &y = o.as_array();
      if (x.rows != y.rows || x.cols != y.cols || x.data.size() != y.data.size()) return false;
      for (size_t i = 0; i < x.data.size(); ++i)
        if (!x.data[i].same_as(y.data[i])) return false;
      return true;
    }
  }
  return false;
}

}  // namespace tabryn
