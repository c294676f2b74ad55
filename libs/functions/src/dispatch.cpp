// Calling a registry entry: the argument-count test, lifting of scalar positions over arrays, and the check
// of results.
#include <cmath>

#include "tabryn/core/text.h"
#include "tabryn/functions/registry.h"

namespace tabryn::functions {

namespace {

// The first element of an array (Empty when it has none); any other value as it is.
Value first_element(Value v) {
  if (!v.is_array()) return v;
  const Array& a = v.as_array();
  if (a.data.empty()) return Value();
  return a.data.front();
}

struct Lifted {
  size_t position;
  const Array* array;
};

}  // namespace

Value call_function(const FunctionDef& def, std::span<const Arg> args, FunctionEnv& env) {
  const size_t n = args.size();
  if (n >= kMaxCallArgs || n < def.min_args || n > def.max_args) return Value::error(CellError::Value);
  return dispatch_call(def, args, env);
}

Value dispatch_call(const FunctionDef& def, std::span<const Arg> args, FunctionEnv& env) {
  if (args.empty() || def.arg_kinds.empty()) return def.implementation(args, env);

  std::vector<Lifted> lifted;
  size_t rows = 0;
  size_t cols = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (def.kind_at(i) != ArgKind::Scalar || !args[i].value.is_array()) continue;
    const Array& a = args[i].value.as_array();
    lifted.push_back({i, &a});
    rows = std::max(rows, a.rows);
    cols = std::max(cols, a.cols);
  }
  if (lifted.empty()) return def.implementation(args, env);

  size_t cells = 0;
  if (__builtin_mul_overflow(rows, cols, &cells) || cells > kMaxArrayCells) return Value::error(CellError::Num);

  // One working copy of the arguments; only the lifted positions change from call to call. The lifted arrays
  // stay alive through `args`, which the working copy does not overwrite.
  std::vector<Arg> work(args.begin(), args.end());
  std::vector<Value> results;
  results.reserve(cells);
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < cols; ++c) {
      for (const Lifted& l : lifted) {
        const Array& a = *l.array;
        const size_t ru = a.rows == 1 ? 0 : r;
        const size_t cu = a.cols == 1 ? 0 : c;
        Value element;
        if (ru >= a.rows || cu >= a.cols || ru * a.cols + cu >= a.data.size()) {
          element = Value::error(CellError::NA);
        } else {
          element = first_element(a.data[ru * a.cols + cu]);
        }
        work[l.position].value = std::move(element);
      }
      results.push_back(first_element(def.implementation(work, env)));
    }
  }
  if (rows == 1 && cols == 1) return std::move(results.front());
  auto array = Array::from_vec(rows, cols, std::move(results));
  if (!array) return Value::error(CellError::Num);
  return Value::from_array(std::move(*array));
}

Value check_result(Value v) {
  if (v.is_number()) {
    const double x = v.as_number();
    if (!std::isfinite(x)) return Value::error(CellError::Num);
    if (x == 0) return Value::number(0.0);
    return v;
  }
  if (v.is_text()) {
    const std::string_view t = v.as_text();
    if (t.size() > kMaxResultTextChars && core::utf8_scalar_count(t) > kMaxResultTextChars) {
      return Value::error(CellError::Value);
    }
  }
  return v;
}

Value check_result(CellError e) { return Value::error(e); }

Value check_result(double x) { return check_result(Value::number(x)); }

Value check_result(const std::expected<Value, CellError>& r) {
  if (!r) return Value::error(r.error());
  return check_result(*r);
}

Value check_result(const std::expected<double, CellError>& r) {
  if (!r) return Value::error(r.error());
  return check_result(*r);
}

}  // namespace tabryn::functions
