// Shared operations of the evaluator's forms.
#include "tabryn/calc/form_ops.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "tabryn/calc/array_steps.h"
#include "tabryn/calc/eval_context.h"
#include "tabryn/calc/function_env.h"
#include "tabryn/calc/result.h"
#include "tabryn/core/cast.h"
#include "tabryn/core/input.h"
#include "tabryn/core/text.h"
#include "tabryn/functions/broadcast.h"
#include "tabryn/functions/registry.h"
#include "tabryn/model/sheet.h"

namespace tabryn::calc {

namespace {

using functions::broadcast::combine;
using functions::broadcast::element_at;
using functions::broadcast::Side;

}  // namespace

// Two scalars go straight to op. Otherwise each side is wrapped in a Side, and combine fixes the
// row count and the column count separately; element_at is given #N/A as the value for any
// position a side does not supply.
Value broadcast2(ElementOp op, const Value& left, const Value& right) {
  if (!left.is_array() && !right.is_array()) return op(left, right);
  const Value na = Value::error(CellError::NA);
  const Side l(left);
  const Side r(right);
  const size_t rows = combine(l.a->rows, r.a->rows);
  const size_t cols = combine(l.a->cols, r.a->cols);
  std::vector<Value> out;
  out.reserve(rows * cols);
  for (size_t i = 0; i < rows; ++i) {
    for (size_t j = 0; j < cols; ++j) out.push_back(op(element_at(*l.a, i, j, na), element_at(*r.a, i, j, na)));
  }
  return Value::from_array(Array{rows, cols, std::move(out)});
}

// The flag only picks between the 1904 and 1900 date systems before text_pair runs.
Value text_element(bool date_1904, const Value& value, const Value& format) {
  return text_pair(value, format, date_1904 ? DateSystem::D1904 : DateSystem::D1900);
}

// An array Value yields a pointer to its own array, while a scalar becomes a fresh 1x1 array
// holding a copy of it.
ArrayPtr value_to_array(const Value& v) {
  if (v.is_array()) {
    // The Value keeps the shared array alive; the aliasing pointer hands out the array itself.
    auto holder = std::make_shared<const Value>(v);
    // The aliasing constructor shares ownership with holder but points at the array inside it, so
    // the array lives as long as any returned pointer does.
    return ArrayPtr(holder, &holder->as_array());
  }
  Array one;
  one.rows = 1;
  one.cols = 1;
  one.data.push_back(v);
  return std::make_shared<const Array>(std::move(one));
}

// An absent value counts as the number 0 and yields a 1x1 array holding 0.
ArrayPtr operand_to_array(const std::optional<Value>& v) {
  return value_to_array(v ? *v : Value::number(0));
}

// The code 0 to 3 is read as two bits: bit 0 sets the first flag and bit 1 the second, so 2 gives
// (false, true). An omitted or missing argument gives (true, true), the same as 3. Text is trimmed
// and parsed as a number in the 1900 system, and an error value is passed on unchanged.
std::expected<std::pair<bool, bool>, CellError> flag_arg(EvalContext& ctx, std::span<const Expr> args,
                                                         size_t index) {
  if (index >= args.size() || args[index].is(ExprKind::Missing)) return std::pair{true, true};
  Value v = eval_to_value(ctx, args[index]);
  while (v.is_array()) v = v.to_scalar();
  double x = 0;
  switch (v.kind()) {
    case ValueKind::Empty: x = 0; break;
    case ValueKind::Number: x = v.as_number(); break;
    case ValueKind::Bool: x = v.as_bool() ? 1 : 0; break;
    case ValueKind::Error: return std::unexpected(v.as_error());
    case ValueKind::Text: {
      auto n = core::parse_number_input(core::trim_white_space(v.as_text()), DateSystem::D1900);
      if (!n) return std::unexpected(CellError::Value);
      x = n->value;
      break;
    }
    case ValueKind::Array: break;
  }
  // Truncation maps 2.9 to 2 and -0.5 to 0; anything that does not truncate to 0 through 3 is
  // #VALUE!.
  const double t = std::trunc(x);
  if (t == 0) return std::pair{false, false};
  if (t == 1) return std::pair{true, false};
  if (t == 2) return std::pair{false, true};
  if (t == 3) return std::pair{true, true};
  return std::unexpected(CellError::Value);
}

// Turns a zero-based position into a one-based number, so 0 gives 1; with no position the fallback
// is returned untouched.
Operand position_plus_one(std::optional<uint64_t> position, Operand fallback) {
  if (position) return Operand(Value::number(static_cast<double>(*position) + 1));
  return fallback;
}

// With no sheet the result is 8.43. A hidden column counts as width 0, and an explicit size
// overrides the sheet default. A width up to 12 is scaled by 1/12, so 12 gives 1.00. A larger
// width maps w to trunc((w-5)/7*100+0.5)/100, so 64 gives 59/7*100 = 842.86, then 843.36, then
// 8.43.
double column_width_chars(const Sheet* sheet, uint32_t col) {
  if (sheet == nullptr) return 8.43;
  double w = sheet->default_col_width;
  if (auto it = sheet->cols.find(col); it != sheet->cols.end()) {
    if (it->second.hidden) {
      w = 0;
    } else if (it->second.size) {
      w = *it->second.size;
    }
  }
  if (w <= 12) return std::round(w / 12 * 100) / 100;
  return std::trunc((w - 5) / 7 * 100 + 0.5) / 100;
}

// Bracketed text is a signed offset from base, so with base 4 "[-2]" gives 2 Relative and "[-5]"
// gives OutOfRange. Plain digits are one-based, so "3" gives 2 Absolute. Empty text is the base
// itself, and malformed text returns a default-constructed R1C1Part.
R1C1Part parse_r1c1_part(std::string_view text, uint32_t base, uint32_t limit) {
  auto digits_only = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  auto read_u64 = [](std::string_view s) -> std::optional<uint64_t> {
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // digits_only has already run, so this fails only when the digits overflow uint64_t.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
  };
  if (text.empty()) return {base, base >= limit ? R1C1Status::OutOfRange : R1C1Status::Relative};
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    std::string_view inner = text.substr(1, text.size() - 2);
    bool negative = false;
    if (!inner.empty() && (inner.front() == '+' || inner.front() == '-')) {
      negative = inner.front() == '-';
      inner.remove_prefix(1);
    }
    if (!digits_only(inner)) return {};
    auto n = read_u64(inner);
    // Offsets beyond the sheet cannot land inside it whatever the base.
    if (!n || *n > UINT32_MAX) return {0, R1C1Status::OutOfRange};
    const int64_t idx = negative ? int64_t(base) - int64_t(*n) : int64_t(base) + int64_t(*n);
    if (idx < 0 || idx >= int64_t(limit)) return {0, R1C1Status::OutOfRange};
    return {uint32_t(idx), R1C1Status::Relative};
  }
  std::string_view digits = text;
  // Only a leading '+' is accepted here, so "-3" fails digits_only and is malformed; text cannot
  // be empty at this point.
  if (digits.front() == '+') digits.remove_prefix(1);
  if (!digits_only(digits)) return {};
  auto n = read_u64(digits);
  // A number above UINT32_MAX is malformed here, whereas the bracketed form reports OutOfRange for
  // it.
  if (!n || *n > UINT32_MAX) return {};
  // With a limit of 100, "100" gives index 99, while "101" and "0" give OutOfRange.
  if (*n == 0 || *n - 1 >= limit) return {0, R1C1Status::OutOfRange};
  return {uint32_t(*n - 1), R1C1Status::Absolute};
}

namespace {

// A one-argument call of SUM or COUNT; #VALUE! when the entry cannot take one argument.
Value call_one(const functions::FunctionDef& def, const functions::Arg& arg, EvalContext& ctx) {
  // A definition that needs two or more arguments, or takes none, cannot be called with the single
  // argument.
  if (def.min_args > 1 || def.max_args == 0) return Value::error(CellError::Value);
  CallEnv env(ctx);
  return functions::dispatch_call(def, std::span<const functions::Arg>(&arg, 1), env);
}

}  // namespace

// The lookups run once, on the first call, and are kept in statics; a missing entry gives #NAME!.
// Count mode skips SUM, Sum mode skips COUNT, and any other mode runs both, adding the sum before
// COUNT runs. A non-number result is returned at once and stops the step, while nullopt means the
// argument was accumulated.
std::optional<Value> sum_count_accumulate(EvalContext& ctx, SumCountOp mode, const functions::Arg& arg,
                                          SumCountAccumulator& acc) {
  static const functions::FunctionDef* const sum = functions::lookup_function("SUM");
  static const functions::FunctionDef* const count = functions::lookup_function("COUNT");
  if (sum == nullptr || count == nullptr) return Value::error(CellError::Name);
  if (mode != SumCountOp::Count) {
    Value v = call_one(*sum, arg, ctx);
    if (!v.is_number()) return v;
    acc.sum += v.as_number();
    if (mode == SumCountOp::Sum) return std::nullopt;
  }
  Value n = call_one(*count, arg, ctx);
  if (!n.is_number()) return n;
  acc.add_count(core::sat_cast<uint64_t>(n.as_number()));
  return std::nullopt;
}

// Each area is dereferenced into a one-argument Arg and fed to sum_count_accumulate with the same
// mode and accumulator; aggregate_areas drives the areas through this callback and builds the
// returned vector.
std::vector<std::optional<Value>> sum_count_areas(EvalContext& ctx, std::span<const Area> areas, SumCountOp mode,
                                                  SumCountAccumulator& acc) {
  auto read_add = [mode](EvalContext& c, const Area& area, SumCountAccumulator& a) -> std::optional<Value> {
    const functions::Arg arg{deref_reference(c, area), true};
    return sum_count_accumulate(c, mode, arg, a);
  };
  return aggregate_areas(ctx, mode, areas, acc, read_add);
}

}  // namespace tabryn::calc
