// One registry entry (FunctionDef), one evaluated argument (Arg) and the environment an implementation runs in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "tabryn/core/enum_list.h"
#include "tabryn/core/value.h"

namespace tabryn::lookup {
class ExactIndexCache;
}

namespace tabryn::functions {

// How an argument position is taken: `Whole` hands an array to the implementation as it is; `Scalar` makes the
// dispatcher call the implementation once per element of an array given there.
enum class ArgKind : uint8_t { Whole = 0, Scalar = 1 };

// The catalogue groups, in their fixed order; the variant name is the text the catalogue shows.
#define TABRYN_FUNCTION_CATEGORIES(X) \
  X(Financial) \
  X(Logical) \
  X(Text) \
  X(DateTime) \
  X(Lookup) \
  X(MathTrig) \
  X(Statistical) \
  X(Engineering) \
  X(Information) \
  X(Database) \
  X(Compatibility) \
  X(Web) \
  X(Cube) \
  X(AddIn)
enum class Category : uint8_t { TABRYN_FUNCTION_CATEGORIES(TABRYN_ENUMERATOR) };
inline constexpr std::string_view kCategoryNames[] = {TABRYN_FUNCTION_CATEGORIES(TABRYN_ENUM_NAME)};
inline constexpr int kCategoryCount = int(std::size(kCategoryNames));

// "Financial", "Logical", ..., "AddIn".
std::string_view category_name(Category c) noexcept;

// One evaluated argument. `from_ref` is true when the value was read from a cell or range reference; the
// number-collecting helpers skip text and booleans that come from references.
struct Arg {
  Value value;
  bool from_ref = false;
};

// What an implementation may ask of the evaluation that runs it. The evaluator implements it per call.
class FunctionEnv {
 public:
  virtual ~FunctionEnv() = default;
  // The workbook counts dates in the 1904 system.
  virtual bool date_1904() const = 0;
  // The serial date-time of this evaluation, the same for every call within it.
  virtual double now() = 0;
  // The next number in [0, 1) of the evaluation's random stream.
  virtual double random() = 0;
  // The formula held in the criteria cell (crit_row, crit_col) of the database call being evaluated, for one
  // record (1 = first row below the header) of `database` (header row first): true or false, or nothing when
  // there is no criteria range, the cell lies outside it or holds no formula.
  virtual std::optional<bool> criteria_formula(uint32_t crit_row, uint32_t crit_col, const Array& database,
                                               size_t record) = 0;
  // The run's exact-lookup indexes, or null where calls are not repeated over shared tables.
  virtual lookup::ExactIndexCache* exact_indexes() { return nullptr; }
};

// An environment for calls made outside any evaluation: 1900 dates, a fixed clock at 0, a zero random stream
// and no criteria formulas. Useful for tests and for tools that call a function directly.
class NullFunctionEnv final : public FunctionEnv {
 public:
  bool date_1904() const override { return false; }
  double now() override { return 0; }
  double random() override { return 0; }
  std::optional<bool> criteria_formula(uint32_t, uint32_t, const Array&, size_t) override { return std::nullopt; }
};

using FunctionImpl = Value (*)(std::span<const Arg> args, FunctionEnv& env);

inline constexpr size_t kUnboundedArgs = std::numeric_limits<size_t>::max();

// What the evaluator needs to know of a function besides its implementation: bits of FunctionDef::flags.
// The registry collects the rows of each bit; the evaluator asks them instead of keeping lists of names.
enum FunctionFlag : uint8_t {
  // The evaluator runs its own form of the function over the unevaluated arguments (only what is needed is
  // evaluated; a reference can be handed back as one); the row serves calls with evaluated arguments.
  kFlagLazyForm = 1 << 0,
  // An array result keeps its Empty elements; other array results show them as 0.
  kFlagKeepsEmpty = 1 << 1,
  // Large reference areas may be walked through their stored cells instead of being read into arrays.
  kFlagStreamable = 1 << 2,
};
inline constexpr uint8_t kAllFunctionFlags = kFlagLazyForm | kFlagKeepsEmpty | kFlagStreamable;

// One worksheet function. Plain static data: every text is a constant of the program.
struct FunctionDef {
  std::string_view name;             // upper case, with dots where the name has them ("T.TEST")
  std::span<const ArgKind> arg_kinds;  // position i uses element min(i, size - 1)
  std::string_view signature;        // "SUM(number1, [number2], ...)"
  std::string_view description;      // one English sentence
  size_t min_args = 0;
  size_t max_args = 0;  // kUnboundedArgs: no upper bound
  FunctionImpl implementation = nullptr;
  Category category = Category::MathTrig;
  bool is_volatile = false;  // RAND, RANDBETWEEN, RANDARRAY, NOW, TODAY, INFO: evaluated on every recalculation
  uint8_t flags = 0;         // FunctionFlag bits

  bool has(FunctionFlag f) const noexcept { return (flags & f) != 0; }

  // The kind of argument position i (Whole when the list is empty).
  ArgKind kind_at(size_t i) const noexcept {
    if (arg_kinds.empty()) return ArgKind::Whole;
    return arg_kinds[i < arg_kinds.size() ? i : arg_kinds.size() - 1];
  }
};

// Kind lists shared by many entries.
inline constexpr ArgKind kWholeKinds[] = {ArgKind::Whole};
inline constexpr ArgKind kScalarKinds[] = {ArgKind::Scalar};

// The 256-position kind list of the functions with repeating (range, criteria) pairs: `Whole` for a range,
// `Scalar` for a criterion. With a leading range (SUMIFS, AVERAGEIFS, MAXIFS, MINIFS) position 0 is Whole and
// the pairs start at 1; without (COUNTIFS) they start at 0.
inline constexpr size_t kPairKindCount = 256;
consteval std::array<ArgKind, kPairKindCount> range_criteria_pair_kinds(bool leading_range) {
  std::array<ArgKind, kPairKindCount> kinds{};
  const size_t first = leading_range ? 1 : 0;
  for (size_t i = 0; i < kPairKindCount; ++i) {
    if (i < first) {
      kinds[i] = ArgKind::Whole;
    } else {
      kinds[i] = ((i - first) % 2 == 0) ? ArgKind::Whole : ArgKind::Scalar;
    }
  }
  return kinds;
}

}  // namespace tabryn::functions
