// The process-wide table of worksheet functions: name lookup, argument-count checks, element-wise lifting of
// scalar arguments over arrays, and the check every result passes before a cell stores it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tabryn/core/value.h"
#include "tabryn/functions/function_def.h"

namespace tabryn::functions {

// A call with this many arguments or more is refused by call_function.
inline constexpr size_t kMaxCallArgs = 256;
// The most cells an array built by a function (or a lifted call) may have.
inline constexpr uint64_t kMaxArrayCells = 10'000'000;
// The longest text a result may hold, in Unicode scalar values.
inline constexpr size_t kMaxResultTextChars = 32767;

// A family contributes its entries through one function returning its constant table.
using FamilyTable = std::span<const FunctionDef> (*)();

// A registry over a list of family tables, concatenated in order. A name registered twice keeps its first
// entry. Immutable after construction.
class FunctionRegistry {
 public:
  explicit FunctionRegistry(std::span<const FamilyTable> families);

  // All entries in registration order (the catalogue).
  std::span<const FunctionDef> entries() const noexcept { return entries_; }
  // The entry registered under `name` after normalisation (see normalize_name), or nullptr.
  const FunctionDef* find(std::string_view name) const;
  // The entry registered exactly under `upper_name` (already normalised), or nullptr.
  const FunctionDef* find_normalized(std::string_view upper_name) const;
  // The entries carrying the flag (one FunctionFlag bit), in registration order; collected once.
  std::span<const FunctionDef* const> flagged(FunctionFlag flag) const;
  // The volatile entries, in registration order.
  std::span<const FunctionDef* const> volatile_entries() const noexcept { return volatile_; }

  // Unicode white space trimmed from both ends, ASCII letters upper-cased, then every leading "_XLFN." or
  // "_XLWS." removed (any number, any mix). Nothing is trimmed after the prefixes.
  static std::string normalize_name(std::string_view name);

 private:
  std::vector<FunctionDef> entries_;
  std::unordered_map<std::string_view, uint32_t> by_name_;
  std::vector<const FunctionDef*> by_flag_[8];
  std::vector<const FunctionDef*> volatile_;
};

// The process-wide registry, built once on first use (thread-safe) and read-only afterwards.
const FunctionRegistry& registry();
// Builds the process-wide registry now if it has not been built.
void build_registry();

// The entry registered under `name` ("sum", " Sum ", "_xlfn._xlws.SUM" all find SUM), or nullptr.
const FunctionDef* lookup_function(std::string_view name);

// The call with the argument-count test: #VALUE! when there are kMaxCallArgs or more arguments, or fewer than
// min_args, or more than max_args; otherwise dispatch_call.
Value call_function(const FunctionDef& def, std::span<const Arg> args, FunctionEnv& env);

// The call without the count test. An array given at a `Scalar` position lifts the call: the implementation
// runs once per element of the largest rows x largest columns of the lifted arrays (a one-row or one-column
// array repeats; a position outside an array gives #N/A there), and the results form an array (a scalar when
// that is 1 x 1). More than kMaxArrayCells elements give #NUM! without calling anything.
Value dispatch_call(const FunctionDef& def, std::span<const Arg> args, FunctionEnv& env);

// The value a cell stores for an implementation's result: a non-finite number is #NUM!, -0 becomes 0, a text
// of more than kMaxResultTextChars characters is #VALUE!; everything else (arrays included) is unchanged.
Value check_result(Value v);
Value check_result(CellError e);
Value check_result(double x);
Value check_result(const std::expected<Value, CellError>& r);
Value check_result(const std::expected<double, CellError>& r);

// Problems of a registry's table, one sentence each: names not in normalised form, names that collide after
// case folding, min_args above max_args, entries without an implementation, empty kind lists, empty texts.
// The table-walking test asserts that this is empty.
std::vector<std::string> registry_problems(const FunctionRegistry& reg);

}  // namespace tabryn::functions
