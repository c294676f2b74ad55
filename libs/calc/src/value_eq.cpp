// Structural value equality. Nested arrays are compared with an explicit work list, so nesting depth never
// reaches the call stack.
#include "tabryn/calc/value_eq.h"

#include <vector>

namespace tabryn::calc {

namespace {

// Compares two scalars, or the shapes of two arrays; `pending` receives the element lists still to compare.
bool shallow_eq(const Value& a, const Value& b, std::vector<std::pair<const Value*, const Value*>>& pending) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case ValueKind::Empty: return true;
    case ValueKind::Number: return a.as_number() == b.as_number();
    case ValueKind::Text: {
      const std::string_view x = a.as_text();
      const std::string_view y = b.as_text();
      return x.size() == y.size() && (x.data() == y.data() || x == y);
    }
    case ValueKind::Bool: return a.as_bool() == b.as_bool();
    case ValueKind::Error: return a.as_error() == b.as_error();
    case ValueKind::Array: {
      const Array& x = a.as_array();
      const Array& y = b.as_array();
      if (&x == &y) return true;
      if (x.rows != y.rows || x.cols != y.cols || x.data.size() != y.data.size()) return false;
      // Pushed in reverse so that elements are compared in order.
      for (size_t i = x.data.size(); i-- > 0;) pending.emplace_back(&x.data[i], &y.data[i]);
      return true;
    }
  }
  return false;
}

}  // namespace

bool value_eq(const Value& a, const Value& b) {
  if (!a.is_array() || !b.is_array()) {
    std::vector<std::pair<const Value*, const Value*>> none;
    return shallow_eq(a, b, none);
  }
  std::vector<std::pair<const Value*, const Value*>> pending;
  pending.emplace_back(&a, &b);
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (!shallow_eq(*x, *y, pending)) return false;
  }
  return true;
}

bool values_eq(std::span<const Value> a, std::span<const Value> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!value_eq(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace tabryn::calc
