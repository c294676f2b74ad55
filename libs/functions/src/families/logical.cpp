// The logical functions (AND, OR, XOR, NOT, TRUE, FALSE) and the registry rows of the conditional choosers
// (IF, IFS, IFERROR, IFNA, SWITCH, CHOOSE). The choosers run the same code as the evaluator's forms (see
// choosers.h), here over arguments that are already evaluated.
#include <cmath>

#include "families/common.h"
#include "families/lookup_rows.h"
#include "tabryn/functions/choosers.h"
#include "tabryn/functions/criteria.h"
#include "tabryn/functions/registry.h"

namespace tabryn::functions::fam {

namespace {

// All is used by AND, Any by OR, and Odd by XOR.
enum class Fold { All, Any, Odd };

// The function counts the logical values it takes and how many of them are TRUE. The first error
// met, in argument order and then in an array's element order, is returned at once. For example,
// XOR(TRUE, 1, 0) counts 3 values with 2 TRUE, an even count, so the result is FALSE.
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
      // Any nonzero number counts as TRUE.
      case ValueKind::Number: take(v.as_number() != 0); break;
      case ValueKind::Bool: take(v.as_bool()); break;
      case ValueKind::Error: return v;
      case ValueKind::Array:
        // Inside an array, text and Empty elements are skipped rather than converted.
        for (const Value& e : v.as_array().data) {
          if (e.is_number()) take(e.as_number() != 0);
          else if (e.is_bool()) take(e.as_bool());
          else if (e.is_error()) return e;
        }
        break;
      case ValueKind::Empty:
      case ValueKind::Text: {
        // Text and Empty read from a reference are skipped. Only literal ones go through to_bool,
        // and a failed conversion returns that error.
        if (a.from_ref) break;
        auto b = v.to_bool();
        if (!b) return err(b.error());
        take(*b);
        break;
      }
    }
  }
  // When nothing countable was seen, for example when every argument is a reference to text, the
  // result is #VALUE!.
  if (count == 0) return err(CellError::Value);
  switch (F) {
    case Fold::All: return Value::boolean(trues == count);
    case Fold::Any: return Value::boolean(trues > 0);
    case Fold::Odd: return Value::boolean(trues % 2 == 1);
  }
  return err(CellError::Value);
}

// A failed conversion to a logical returns that error unchanged.
Value not_impl(std::span<const Arg> args, FunctionEnv&) {
  auto b = args[0].value.to_bool();
  if (!b) return err(b.error());
  return Value::boolean(!*b);
}

Value true_impl(std::span<const Arg>, FunctionEnv&) { return Value::boolean(true); }
Value false_impl(std::span<const Arg>, FunctionEnv&) { return Value::boolean(false); }

// Evaluated arguments seen as a chooser's: an argument counts as left out when it is Empty and was not
// read from a reference, as the evaluator passes a missing argument.
class EvaluatedArgs final : public ChooserArgs {
 public:
  explicit EvaluatedArgs(std::span<const Arg> args) : args_(args) {}
  size_t size() const override { return args_.size(); }
  // The value has already been evaluated, so reading it has no effect, and no argument is ever
  // taken as a lambda.
  Value value(size_t i) override { return args_[i].value; }
  bool missing(size_t i) const override { return !given(args_, i); }
  bool is_lambda(size_t) override { return false; }

 private:
  std::span<const Arg> args_;
};

// The chooser either names the argument to return (c.arg), which is then read from args, or hands
// back a value it computed.
template <Choice (*Chooser)(ChooserArgs&)>
Value chooser_impl(std::span<const Arg> args, FunctionEnv&) {
  EvaluatedArgs lazy(args);
  Choice c = Chooser(lazy);
  Value out = c.arg ? args[*c.arg].value : std::move(c.value);
  // A chosen empty value is a result now, as a cell showing it would: 0.
  return out.is_empty() ? Value::number(0) : out;
}

// This adapts choose_iferror to the one-parameter signature chooser_impl expects. OnlyNa is true
// for IFNA and false for IFERROR.
template <bool OnlyNa>
Choice iferror_chooser(ChooserArgs& args) {
  return choose_iferror(args, OnlyNa);
}

constexpr auto G = Category::Logical;

// The six chooser rows carry kFlagLazyForm. CHOOSE is listed under Lookup even though its row sits
// in this table.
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
     "Returns one value when a condition is TRUE and another when it is FALSE.", 1, 3, &chooser_impl<choose_if>, G,
     false, kFlagLazyForm},
    {"IFS", kWholeKinds, "IFS(logical_test1, value_if_true1, ...)",
     "Returns the value paired with the first condition that is TRUE.", 2, kUnboundedArgs, &chooser_impl<choose_ifs>,
     G, false, kFlagLazyForm},
    {"IFERROR", kWholeKinds, "IFERROR(value, value_if_error)",
     "Returns a fallback when the value is an error, otherwise the value.", 2, 2,
     &chooser_impl<iferror_chooser<false>>, G, false, kFlagLazyForm},
    {"IFNA", kWholeKinds, "IFNA(value, value_if_na)", "Returns a fallback when the value is #N/A, otherwise the value.",
     2, 2, &chooser_impl<iferror_chooser<true>>, G, false, kFlagLazyForm},
    {"SWITCH", kWholeKinds, "SWITCH(expression, value1, result1, [default_or_value2, result2], ...)",
     "Compares an expression with a list of values and returns the result paired with the first match.", 3,
     kUnboundedArgs, &chooser_impl<choose_switch>, G, false, kFlagLazyForm},
    {"CHOOSE", kWholeKinds, "CHOOSE(index_num, value1, [value2], ...)", "Picks a value from the list by its position.",
     2, kUnboundedArgs, &chooser_impl<choose_choose>, Category::Lookup, false, kFlagLazyForm},
};

}  // namespace

std::span<const FunctionDef> logical_rows() { return kRows; }

}  // namespace tabryn::functions::fam
