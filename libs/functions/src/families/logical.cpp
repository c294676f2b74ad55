// The logical functions (AND, OR, XOR, NOT, TRUE, FALSE) and the registry forms of the conditional choosers
// (IF, IFS, IFERROR, IFNA, SWITCH, CHOOSE). A formula reaches the evaluator's own forms of the choosers
// first; these serve calls with evaluated arguments, such as CHOOSE with an array index, and lift their
// conditions over arrays cell by cell.
#include <cmath>

#include "families/common.h"
#include "families/lookup_rows.h"
#include "tabryn/functions/criteria.h"
#include "tabryn/functions/registry.h"

namespace tabryn::info {

using functions::Arg;

// Which arguments of a chooser lift it over arrays: the first (IF, IFERROR, IFNA, SWITCH, CHOOSE) or every
// argument at an even position, the conditions of IFS.
enum class LiftMarks { First, EvenPositions };

// Runs `chooser` once on scalar arguments, or, when a marked argument is an array, once per cell of the
// largest shape among all array arguments with every array replaced by its element there (one-row and
// one-column arrays repeat; outside an array #N/A). A scalar run's Empty result is 0; a cell's array result
// is its first element.
Value lift_conditional(std::span<const Arg> args, LiftMarks marks, Value (*chooser)(std::span<const Arg>)) {
  bool lift = false;
  size_t rows = 0;
  size_t cols = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (!args[i].value.is_array()) continue;
    if (i == 0 || (marks == LiftMarks::EvenPositions && i % 2 == 0)) lift = true;
    rows = std::max(rows, args[i].value.as_array().rows);
    cols = std::max(cols, args[i].value.as_array().cols);
  }
  if (!lift) {
    Value r = chooser(args);
    return r.is_empty() ? Value::number(0.0) : r;
  }
  size_t cells = 0;
  if (__builtin_mul_overflow(rows, cols, &cells) || cells > functions::kMaxArrayCells) {
    return Value::error(CellError::Num);
  }
  std::vector<Arg> work(args.begin(), args.end());
  std::vector<Value> out;
  out.reserve(cells);
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < cols; ++c) {
      for (size_t i = 0; i < args.size(); ++i) {
        if (!args[i].value.is_array()) continue;
        const Array& a = args[i].value.as_array();
        const size_t ru = a.rows == 1 ? 0 : r;
        const size_t cu = a.cols == 1 ? 0 : c;
        work[i].value = (ru < a.rows && cu < a.cols) ? a.at(ru, cu) : Value::error(CellError::NA);
      }
      out.push_back(chooser(work).to_scalar());
    }
  }
  auto built = functions::make_array(rows, cols, std::move(out));
  if (!built) return Value::error(built.error());
  return std::move(*built);
}

}  // namespace tabryn::info

namespace tabryn::functions::fam {

namespace {

enum class Fold { All, Any, Odd };

template <Fold F>
Value logical_fold_impl(std::span<const Arg> args, FunctionEnv&) {
  size_t count = 0;
  size_t trues = 0;
  auto take = [&](bool b) {
    ++count;
    trues += b ? 1 : 0;
  };
  for (const Arg& a : args) {
    const Value& v = a.value;
    switch (v.kind()) {
      case ValueKind::Number: take(v.as_number() != 0); break;
      case ValueKind::Bool: take(v.as_bool()); break;
      case ValueKind::Error: return v;
      case ValueKind::Array:
        for (const Value& e : v.as_array().data) {
          if (e.is_number()) take(e.as_number() != 0);
          else if (e.is_bool()) take(e.as_bool());
          else if (e.is_error()) return e;
        }
        break;
      case ValueKind::Empty:
      case ValueKind::Text: {
        if (a.from_ref) break;
        auto b = v.to_bool();
        if (!b) return err(b.error());
        take(*b);
        break;
      }
    }
  }
  if (count == 0) return err(CellError::Value);
  switch (F) {
    case Fold::All: return Value::boolean(trues == count);
    case Fold::Any: return Value::boolean(trues > 0);
    case Fold::Odd: return Value::boolean(trues % 2 == 1);
  }
  return err(CellError::Value);
}

Value not_impl(std::span<const Arg> args, FunctionEnv&) {
  auto b = args[0].value.to_bool();
  if (!b) return err(b.error());
  return Value::boolean(!*b);
}

Value true_impl(std::span<const Arg>, FunctionEnv&) { return Value::boolean(true); }
Value false_impl(std::span<const Arg>, FunctionEnv&) { return Value::boolean(false); }

Value if_choose(std::span<const Arg> args) {
  auto b = args[0].value.to_bool();
  if (!b) return err(b.error());
  if (*b) return args[1].value;
  if (args.size() >= 3) return args[2].value;
  return Value::boolean(false);
}

Value ifs_choose(std::span<const Arg> args) {
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    auto b = args[i].value.to_bool();
    if (!b) return err(b.error());
    if (*b) return args[i + 1].value;
  }
  return err(CellError::NA);
}

Value iferror_choose(std::span<const Arg> args) { return args[0].value.is_error() ? args[1].value : args[0].value; }

Value ifna_choose(std::span<const Arg> args) {
  const Value& v = args[0].value;
  return v.is_error() && v.as_error() == CellError::NA ? args[1].value : v;
}

// SWITCH's own matching: exact numbers, texts ignoring case, booleans, and Empty against 0 or "".
bool switch_matches(const Value& e, const Value& c) {
  if (e.is_array()) return false;
  if (e.is_number() && c.is_number()) return e.as_number() == c.as_number();
  if (e.is_text() && c.is_text()) return core::compare_text_ci(e.as_text(), c.as_text()) == Ordering::Equal;
  if (e.is_bool() && c.is_bool()) return e.as_bool() == c.as_bool();
  if (c.is_empty()) {
    if (e.is_number()) return e.as_number() == 0;
    if (e.is_text()) return e.as_text().empty();
  }
  if (e.is_empty()) {
    return c.is_empty() || (c.is_number() && c.as_number() == 0) || (c.is_text() && c.as_text().empty());
  }
  return false;
}

Value switch_choose(std::span<const Arg> args) {
  const Value& e = args[0].value;
  if (e.is_error()) return e;
  size_t i = 1;
  for (; i + 1 < args.size(); i += 2) {
    const Value& c = args[i].value;
    if (c.is_error()) return c;
    if (switch_matches(e, c)) return args[i + 1].value;
  }
  if (i < args.size()) return args[i].value;
  return err(CellError::NA);
}

Value choose_choose(std::span<const Arg> args) {
  auto x = args[0].value.to_scalar().to_number_1900();
  if (!x) return err(x.error());
  const double k = std::trunc(*x);
  if (!(k >= 1) || k >= static_cast<double>(args.size())) return err(CellError::Value);
  return args[static_cast<size_t>(k)].value;
}

// The chooser with its first argument marked for lifting.
template <Value (*Chooser)(std::span<const Arg>)>
Value first_lifted_impl(std::span<const Arg> args, FunctionEnv&) {
  return info::lift_conditional(args, info::LiftMarks::First, Chooser);
}

Value ifs_impl(std::span<const Arg> args, FunctionEnv&) {
  if (args.size() % 2 != 0) return err(CellError::NA);
  return info::lift_conditional(args, info::LiftMarks::EvenPositions, &ifs_choose);
}

constexpr auto G = Category::Logical;

constexpr FunctionDef kRows[] = {
    {"AND", kWholeKinds, "AND(logical1, [logical2], ...)", "TRUE when every argument is TRUE.", 1, kUnboundedArgs,
     &logical_fold_impl<Fold::All>, G, false},
    {"OR", kWholeKinds, "OR(logical1, [logical2], ...)", "TRUE when at least one argument is TRUE.", 1,
     kUnboundedArgs, &logical_fold_impl<Fold::Any>, G, false},
    {"XOR", kWholeKinds, "XOR(logical1, [logical2], ...)", "TRUE when an odd number of arguments are TRUE.", 1,
     kUnboundedArgs, &logical_fold_impl<Fold::Odd>, G, false},
    {"NOT", kScalarKinds, "NOT(logical)", "Reverses a logical value.", 1, 1, &not_impl, G, false},
    {"TRUE", kScalarKinds, "TRUE()", "Returns the logical value TRUE.", 0, 0, &true_impl, G, false},
    {"FALSE", kScalarKinds, "FALSE()", "Returns the logical value FALSE.", 0, 0, &false_impl, G, false},
    {"IF", kWholeKinds, "IF(logical_test, [value_if_true], [value_if_false])",
     "Returns one value when a condition is TRUE and another when it is FALSE.", 2, 3, &first_lifted_impl<if_choose>,
     G, false},
    {"IFS", kWholeKinds, "IFS(logical_test1, value_if_true1, ...)",
     "Returns the value paired with the first condition that is TRUE.", 2, kUnboundedArgs, &ifs_impl, G, false},
    {"IFERROR", kWholeKinds, "IFERROR(value, value_if_error)",
     "Returns a fallback when the value is an error, otherwise the value.", 2, 2, &first_lifted_impl<iferror_choose>,
     G, false},
    {"IFNA", kWholeKinds, "IFNA(value, value_if_na)", "Returns a fallback when the value is #N/A, otherwise the value.",
     2, 2, &first_lifted_impl<ifna_choose>, G, false},
    {"SWITCH", kWholeKinds, "SWITCH(expression, value1, result1, [default_or_value2, result2], ...)",
     "Compares an expression with a list of values and returns the result paired with the first match.", 3,
     kUnboundedArgs, &first_lifted_impl<switch_choose>, G, false},
    {"CHOOSE", kWholeKinds, "CHOOSE(index_num, value1, [value2], ...)", "Picks a value from the list by its position.",
     2, kUnboundedArgs, &first_lifted_impl<choose_choose>, Category::Lookup, false},
};

}  // namespace

std::span<const FunctionDef> logical_rows() { return kRows; }

}  // namespace tabryn::functions::fam
