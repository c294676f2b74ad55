// The routines the dynamic-array functions share: squaring row lists, row keys, position lists, include
// flags, the sort-key order and whole arguments taken as arrays.
#include <bit>
#include <cmath>
#include <string>

#include "families/common.h"
#include "tabryn/core/text.h"
#include "tabryn/functions/families/dynamic.h"
#include "tabryn/functions/registry.h"

namespace tabryn::dynamic {

namespace {

constexpr double kMaxIndexMagnitude = 1e15;

}  // namespace

std::expected<Value, CellError> rows_to_array(const std::vector<std::vector<Value>>& rows, const Value& pad) {
  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.size());
  if (rows.empty() || width == 0) return std::unexpected(CellError::Calc);
  size_t cells = 0;
  if (__builtin_mul_overflow(rows.size(), width, &cells) || cells > functions::kMaxArrayCells) {
    return std::unexpected(CellError::Num);
  }
  std::vector<Value> data;
  data.reserve(cells);
  for (const auto& row : rows) {
    data.insert(data.end(), row.begin(), row.end());
    for (size_t k = row.size(); k < width; ++k) data.push_back(pad);
  }
  return functions::make_array(rows.size(), width, std::move(data));
}

void append_key(std::string& key, const Value& v) {
  switch (v.kind()) {
    case ValueKind::Number: {
      const double x = v.as_number() == 0 ? 0.0 : v.as_number();
      key += 'n';
      key += std::to_string(std::bit_cast<uint64_t>(x));
      break;
    }
    case ValueKind::Text: {
      // The separator byte (and the escape byte itself) inside a text is escaped, so that the texts of two
      // rows can never run together into the same key.
      key += 't';
      for (const char ch : core::unicode_lower(v.as_text())) {
        if (ch == '\x01' || ch == '\x02') key += '\x02';
        key += ch;
      }
      break;
    }
    case ValueKind::Bool: key += v.as_bool() ? "btrue" : "bfalse"; break;
    case ValueKind::Error:
      key += 'x';
      key += std::to_string(static_cast<int>(v.as_error()) + 1);
      break;
    case ValueKind::Empty: key += 'e'; break;
    case ValueKind::Array: {
      const Array& a = v.as_array();
      // The piece of the first element; nested arrays stand for their first element in turn.
      const Value* p = a.data.empty() ? nullptr : &a.data.front();
      while (p != nullptr && p->is_array()) p = p->as_array().data.empty() ? nullptr : &p->as_array().data.front();
      if (p == nullptr) {
        key += 'e';
        break;
      }
      append_key(key, *p);
      return;  // the separator was written by the call above
    }
  }
  key += '\x01';
}

std::string row_key(std::span<const Value> values) {
  std::string key;
  for (const Value& v : values) append_key(key, v);
  return key;
}

std::expected<std::vector<int64_t>, CellError> index_list(const Value& v) {
  std::span<const Value> items(&v, 1);
  if (v.is_array()) items = v.as_array().data;
  std::vector<int64_t> out;
  out.reserve(items.size());
  for (const Value& e : items) {
    auto x = e.to_number_1900();
    if (!x) return std::unexpected(x.error());
    if (!std::isfinite(*x) || std::fabs(*x) > kMaxIndexMagnitude) return std::unexpected(CellError::Value);
    out.push_back(static_cast<int64_t>(std::trunc(*x)));
  }
  return out;
}

std::expected<std::vector<bool>, CellError> include_flags(std::span<const Value> values) {
  std::vector<bool> out;
  out.reserve(values.size());
  for (const Value& v : values) {
    if (v.is_empty()) {
      out.push_back(false);
      continue;
    }
    if (v.is_text()) return std::unexpected(CellError::Value);
    if (v.is_error()) return std::unexpected(v.as_error());
    auto b = v.to_bool();
    if (!b) return std::unexpected(b.error());
    out.push_back(*b);
  }
  return out;
}

int compare_sort_keys(const Value& a, const Value& b, int direction) {
  if (a.is_empty()) return b.is_empty() ? 0 : 1;
  if (b.is_empty()) return -1;
  if (a.is_error() && b.is_error()) return 0;
  return static_cast<int>(Value::compare(a, b)) * direction;
}

std::expected<ArrayArg, CellError> array_arg(const Value& v) {
  if (v.is_error()) return std::unexpected(v.as_error());
  if (!v.is_array()) return ArrayArg{1, 1, std::span<const Value>(&v, 1)};
  const Array& a = v.as_array();
  // An array whose data does not fill its shape is refused rather than read out of bounds.
  if (a.rows == 0 || a.cols == 0 || a.data.size() != a.rows * a.cols) return std::unexpected(CellError::Calc);
  return ArrayArg{a.rows, a.cols, a.data};
}

}  // namespace tabryn::dynamic
