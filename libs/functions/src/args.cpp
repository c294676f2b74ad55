// Argument coercion: single arguments, lists of numbers, flattening and array views.
#include "tabryn/functions/args.h"

#include <cmath>

#include "tabryn/core/input.h"
#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"

namespace tabryn::args {

namespace {

// A shared empty value returned by reference for empty arrays and for positions that hold nothing;
// as a namespace-level constant it outlives every caller that keeps such a reference.
const Value kEmpty;

// The first element of an array, repeatedly while that is an array; Empty for an array without elements.
const Value& scalar_of(const Value& v) noexcept {
  const Value* p = &v;
  // For {{{7, 8}}} the loop steps into two arrays and returns 7; a chain that ends in {} returns
  // kEmpty.
  while (p->is_array()) {
    const Array& a = p->as_array();
    if (a.data.empty()) return kEmpty;
    p = &a.data.front();
  }
  return *p;
}

std::expected<double, CellError> parse_text_number(std::string_view t) {
  if (auto x = core::parse_number(t)) return *x;
  return std::unexpected(CellError::Value);
}

// Converts one non-array value. Text counts only when it reads true or false in any ASCII case, so
// "Yes" gives #VALUE!, and an error value becomes the result's error.
std::expected<bool, CellError> scalar_to_bool(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Empty: return false;
    case ValueKind::Number: return v.as_number() != 0;
    case ValueKind::Bool: return v.as_bool();
    case ValueKind::Error: return std::unexpected(v.as_error());
    case ValueKind::Text: {
      const std::string_view t = v.as_text();
      if (core::ascii_iequals(t, "true")) return true;
      if (core::ascii_iequals(t, "false")) return false;
      return std::unexpected(CellError::Value);
    }
    case ValueKind::Array: return false;  // only reached for an array without elements
  }
  return std::unexpected(CellError::Value);
}

// The element rules of the list helpers, one mode per rule set.
enum class ListRule { Sum, A };

// direct marks a value typed straight into the call rather than taken from a reference or an
// array. Under Sum, bools and text count only when direct; under A, bools count as 1 or 0 anywhere
// and indirect text counts as 0. Example: a typed TRUE and a referenced TRUE give [1] under Sum
// and [1, 1] under A.
std::expected<void, CellError> add_value(std::vector<double>& out, const Value& v, bool direct, ListRule rule) {
  switch (v.kind()) {
    case ValueKind::Empty: return {};
    case ValueKind::Number: out.push_back(v.as_number()); return {};
    // An error anywhere, direct or inside an array, ends the collection with that error.
    case ValueKind::Error: return std::unexpected(v.as_error());
    case ValueKind::Bool:
      if (direct || rule == ListRule::A) out.push_back(v.as_bool() ? 1.0 : 0.0);
      return {};
    case ValueKind::Text:
      if (direct) {
        auto x = parse_text_number(v.as_text());
        // Direct text must read as a number; "abc" stops the whole collection with #VALUE!.
        if (!x) return std::unexpected(x.error());
        out.push_back(*x);
      } else if (rule == ListRule::A) {
        out.push_back(0.0);
      }
      return {};
    case ValueKind::Array: {
      // Elements of an array (also nested ones) are never given directly.
      for (const Value& e : v.as_array().data) {
        // A nested array stands for its first element, so it adds at most one number.
        if (e.is_array()) {
          const Value& s = scalar_of(e);
          if (auto r = add_value(out, s, false, rule); !r) return r;
        } else if (auto r = add_value(out, e, false, rule); !r) {
          return r;
        }
      }
      return {};
    }
  }
  return {};
}

// Walks the arguments in order into one list; the first error ends the walk and discards the
// numbers gathered so far.
std::expected<std::vector<double>, CellError> collect(std::span<const Arg> args, ListRule rule) {
  std::vector<double> out;
  for (const Arg& a : args) {
    // An array typed inline is indirect too, so its text (and under Sum its bools) is skipped.
    const bool direct = !a.from_ref && !a.value.is_array();
    if (auto r = add_value(out, a.value, direct, rule); !r) return std::unexpected(r.error());
  }
  return out;
}

}  // namespace

// Empty and an empty array read as 0, bools as 1 or 0, and text must parse as a number or gives
// #VALUE!.
std::expected<double, CellError> value_to_number(const Value& value) {
  const Value& v = scalar_of(value);
  switch (v.kind()) {
    case ValueKind::Empty: return 0.0;
    case ValueKind::Number: return v.as_number();
    case ValueKind::Bool: return v.as_bool() ? 1.0 : 0.0;
    case ValueKind::Error: return std::unexpected(v.as_error());
    case ValueKind::Text: return parse_text_number(v.as_text());
    case ValueKind::Array: return 0.0;
  }
  return std::unexpected(CellError::Value);
}

// A missing position gives #VALUE!, while a present but empty argument reads as 0 through
// value_to_number.
std::expected<double, CellError> number_arg(std::span<const Arg> args, size_t i) {
  if (i >= args.size()) return std::unexpected(CellError::Value);
  return value_to_number(args[i].value);
}

// Only an absent position takes the fallback; a given but empty argument still reads as 0.
std::expected<double, CellError> number_arg_or(std::span<const Arg> args, size_t i, double fallback) {
  if (i >= args.size()) return fallback;
  return value_to_number(args[i].value);
}

std::expected<int64_t, CellError> int_arg(std::span<const Arg> args, size_t i) {
  auto x = number_arg(args, i);
  if (!x) return std::unexpected(x.error());
  constexpr double kLimit = 9007199254740992.0;  // 2^53
  // Values past 2^53 in magnitude, or not finite, give #NUM!; the rest truncate toward zero, so
  // -2.7 gives -2.
  if (!std::isfinite(*x) || std::fabs(*x) > kLimit) return std::unexpected(CellError::Num);
  return static_cast<int64_t>(std::trunc(*x));
}

std::expected<std::string, CellError> text_arg(std::span<const Arg> args, size_t i) {
  if (i >= args.size()) return std::unexpected(CellError::Value);
  const Value& v = scalar_of(args[i].value);
  // Numbers go through the shared general number format, bools become upper-case TRUE or FALSE,
  // and empty values give an empty string.
  switch (v.kind()) {
    case ValueKind::Empty: return std::string();
    case ValueKind::Number: return core::format_general_number(v.as_number());
    case ValueKind::Text: return std::string(v.as_text());
    case ValueKind::Bool: return std::string(v.as_bool() ? "TRUE" : "FALSE");
    case ValueKind::Error: return std::unexpected(v.as_error());
    case ValueKind::Array: return std::string();
  }
  return std::string();
}

std::expected<bool, CellError> bool_arg(std::span<const Arg> args, size_t i) {
  if (i >= args.size()) return std::unexpected(CellError::Value);
  return scalar_to_bool(scalar_of(args[i].value));
}

std::expected<bool, CellError> bool_arg_or(std::span<const Arg> args, size_t i, bool fallback) {
  if (i >= args.size()) return fallback;
  return scalar_to_bool(scalar_of(args[i].value));
}

std::expected<std::vector<double>, CellError> collect_numbers(std::span<const Arg> args) {
  return collect(args, ListRule::Sum);
}

std::expected<std::vector<double>, CellError> collect_numbers_a(std::span<const Arg> args) {
  return collect(args, ListRule::A);
}

// A single referenced cell yields only its number: referenced text and bools give an empty list
// and an error is returned as the error. Typed values and arrays go to the Value overload.
std::expected<std::vector<double>, CellError> value_numbers(const Arg& a) {
  if (!a.from_ref || a.value.is_array()) return value_numbers(a.value);
  std::vector<double> out;
  if (a.value.is_number()) out.push_back(a.value.as_number());
  if (a.value.is_error()) return std::unexpected(a.value.as_error());
  return out;
}

// A scalar converts as in value_to_number, except that empty gives an empty list; inside an array
// only numbers are kept and the first error ends the walk, with nested arrays reduced to their
// first element.
std::expected<std::vector<double>, CellError> value_numbers(const Value& v) {
  std::vector<double> out;
  switch (v.kind()) {
    case ValueKind::Empty: return out;
    case ValueKind::Number: out.push_back(v.as_number()); return out;
    case ValueKind::Bool: out.push_back(v.as_bool() ? 1.0 : 0.0); return out;
    case ValueKind::Error: return std::unexpected(v.as_error());
    case ValueKind::Text: {
      auto x = parse_text_number(v.as_text());
      if (!x) return std::unexpected(x.error());
      out.push_back(*x);
      return out;
    }
    case ValueKind::Array: {
      const Array& a = v.as_array();
      out.reserve(a.data.size());
      for (const Value& e : a.data) {
        const Value& s = e.is_array() ? scalar_of(e) : e;
        if (s.is_number()) {
          out.push_back(s.as_number());
        } else if (s.is_error()) {
          return std::unexpected(s.as_error());
        }
      }
      return out;
    }
  }
  return out;
}

// Splices each array argument's elements in their stored order and keeps other values whole; the
// first pass sizes the output exactly, so a 2x3 array and a scalar reserve 7.
std::vector<Value> flatten_values(std::span<const Arg> args) {
  size_t total = 0;
  for (const Arg& a : args) total += a.value.is_array() ? a.value.as_array().data.size() : 1;
  std::vector<Value> out;
  out.reserve(total);
  for (const Arg& a : args) {
    if (a.value.is_array()) {
      const auto& data = a.value.as_array().data;
      out.insert(out.end(), data.begin(), data.end());
    } else {
      out.push_back(a.value);
    }
  }
  return out;
}

// Positions outside rows by cols, or past the stored data, read as the shared empty value instead
// of failing.
const Value& ArrayView::at(size_t r, size_t c) const noexcept {
  if (r >= rows || c >= cols) return kEmpty;
  const size_t i = r * cols + c;
  return i < data.size() ? data[i] : kEmpty;
}

// A scalar is viewed as a 1x1 array over the value itself, so the view is valid only while v
// lives.
ArrayView as_array(const Value& v) noexcept {
  if (v.is_array()) {
    const Array& a = v.as_array();
    return ArrayView{a.rows, a.cols, std::span<const Value>(a.data)};
  }
  return ArrayView{1, 1, std::span<const Value>(&v, 1)};
}

}  // namespace tabryn::args
