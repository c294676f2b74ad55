// IF, IFS, IFERROR, IFNA, CHOOSE and SWITCH, written once over arguments that are evaluated only when asked.
// The evaluator runs them over a formula's unevaluated arguments (only the chosen branch is evaluated, and it
// is handed back as it comes, so a chosen reference stays a reference); the registry rows run them over
// arguments already evaluated. Both see the same decisions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tabryn/core/value.h"

namespace tabryn::functions {

// The most positions IF over arrays may give; beyond it the result is #NUM! rather than the array.
inline constexpr uint64_t kMaxChooserPositions = 16'000'000;

// The arguments of one chooser call.
class ChooserArgs {
 public:
  virtual ~ChooserArgs() = default;
  virtual size_t size() const = 0;
  // The argument's value (a reference read into its value); evaluated at most once.
  virtual Value value(size_t i) = 0;
  // The argument was left empty in the call ("IF(TRUE,)").
  virtual bool missing(size_t i) const = 0;
  // The argument is a lambda; IFERROR and IFNA hand one on untouched. Evaluates it when not done yet.
  virtual bool is_lambda(size_t i) = 0;
};

// What a chooser decided: hand argument `arg` back as it comes, or give `value`.
struct Choice {
  std::optional<size_t> arg;
  Value value;
};

// IF(test, [if_true], [if_false]): 1 to 3 arguments. A scalar test picks a branch (an omitted branch gives
// TRUE or FALSE, an empty one 0); an array test broadcasts over both values.
Choice choose_if(ChooserArgs& args);
// IFS(test1, value1, ...): an even, non-zero count, else #VALUE!. Each test's first element decides; no test
// TRUE gives #N/A; the first test that is an error (or no logical) gives that error.
Choice choose_ifs(ChooserArgs& args);
// IFERROR / IFNA(value, fallback): exactly 2 arguments. A matching error (any error, or #N/A only) gives the
// fallback; an array with matching elements has them replaced by the fallback (its first element when it is
// an array); anything else, a lambda included, is handed on.
Choice choose_iferror(ChooserArgs& args, bool only_na);
// CHOOSE(index, value1, ...): at least 2 arguments. The index truncated picks its value (outside 1..n
// #VALUE!); an array index chooses element by element over every argument's values.
Choice choose_choose(ChooserArgs& args);
// SWITCH(subject, value1, result1, ..., [default]): at least 3 arguments. The subject's and each value's first
// element are compared (equal under Value::compare and of one kind unless one is Empty); a value that is an
// error is passed over; no match gives the default or #N/A; a subject that is an error gives that error.
Choice choose_switch(ChooserArgs& args);

// IF over a condition array with broadcasting: each condition element as a boolean picks the element of the
// true or the false value (one-row and one-column sides repeat, positions outside give #N/A); a condition
// element that is no logical gives its error there.
Value broadcast_if(const Array& condition, const Value& if_true, const Value& if_false);

// How many positions broadcasting two values gives (a 1 x 1 side for a scalar; one row or one column repeats).
uint64_t broadcast_positions(const Value& a, const Value& b) noexcept;

// Each error element (only #N/A when only_na) becomes the replacement: the fallback, or the first element of
// an array fallback (Empty when it has none).
std::vector<Value> replace_errors(std::span<const Value> values, const Value& fallback, bool only_na);

}  // namespace tabryn::functions
