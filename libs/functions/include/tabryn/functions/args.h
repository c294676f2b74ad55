// The argument helpers every worksheet-function implementation reads its arguments through, and the two
// rounding primitives and array builders the families share. Their coercion rules are the rules of the whole
// function library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "tabryn/core/value.h"
#include "tabryn/functions/function_def.h"

namespace tabryn::args {

using functions::Arg;

// Position i is missing when i >= args.size(); a present argument that evaluated to Empty is not missing.
// An array stands for its first element (repeatedly, Empty when it has none). Texts are read as numbers by the
// typed-input rules after trimming (1900 dates). None of these looks at from_ref.

// Missing: #VALUE!. Empty 0, Bool 1/0, Text parsed (else #VALUE!), an error value its kind.
std::expected<double, CellError> number_arg(std::span<const Arg> args, size_t i);
// As number_arg, but a missing argument gives `fallback`.
std::expected<double, CellError> number_arg_or(std::span<const Arg> args, size_t i, double fallback);
// As number_arg, then #NUM! when not finite or above 2^53 in magnitude, else truncated toward zero.
std::expected<int64_t, CellError> int_arg(std::span<const Arg> args, size_t i);
// Missing: #VALUE!. Empty "", Number its General text, Bool "TRUE"/"FALSE", an error value its kind.
std::expected<std::string, CellError> text_arg(std::span<const Arg> args, size_t i);
// Missing: #VALUE!. Empty FALSE, Number true unless 0, Text exactly "true"/"false" in any ASCII case (no
// trimming) else #VALUE!, an error value its kind; an array its first element (FALSE when it has none).
std::expected<bool, CellError> bool_arg(std::span<const Arg> args, size_t i);
std::expected<bool, CellError> bool_arg_or(std::span<const Arg> args, size_t i, bool fallback);

// The number of a single value by the number_arg rules.
std::expected<double, CellError> value_to_number(const Value& v);

// The SUM rules: numbers everywhere count; text and booleans given directly are converted (text that is no
// number: #VALUE!), from a reference or inside an array they are skipped; Empty is skipped; the first error met
// (argument order, then row-major) is the result.
std::expected<std::vector<double>, CellError> collect_numbers(std::span<const Arg> args);
// The A rules: as collect_numbers, but text from a reference or inside an array counts 0 and booleans count 1
// or 0 everywhere.
std::expected<std::vector<double>, CellError> collect_numbers_a(std::span<const Arg> args);
// The numbers of one array-shaped argument: a whole Text value is parsed (else #VALUE!), a whole Bool is 1/0,
// a whole Empty gives no numbers; inside an array only numbers count; the first error met is the result.
std::expected<std::vector<double>, CellError> value_numbers(const Value& v);
// The same for an argument: a value read from a reference is an area even when it is one cell, so only a
// number (or an error) there counts, as inside an array; any other value as value_numbers.
std::expected<std::vector<double>, CellError> value_numbers(const Arg& a);

// Every argument in order, arrays contributing their elements row-major; nothing filtered or converted.
std::vector<Value> flatten_values(std::span<const Arg> args);

// A rows x cols view of a value without copying: an array as it is, any other value as a 1 x 1 array.
// Valid while the viewed value lives.
struct ArrayView {
  size_t rows = 1;
  size_t cols = 1;
  std::span<const Value> data;

  // Element (r, c); Empty outside the data.
  const Value& at(size_t r, size_t c) const noexcept;
};
ArrayView as_array(const Value& v) noexcept;

}  // namespace tabryn::args

namespace tabryn::functions {

// An array result of rows x cols holding `values` row-major: #NUM! when rows x cols overflows or exceeds
// kMaxArrayCells (10,000,000), #CALC! when the count of values differs (or a side is 0).
std::expected<Value, CellError> make_array(size_t rows, size_t cols, std::vector<Value> values);

// Finite numbers become Number values (-0 kept), others #NUM!.
std::vector<Value> numbers_to_values(std::span<const double> numbers);

// x rounded to n significant digits (n 0 acts as 1, at most 31), from the exact binary value with ties to even.
double round_significant(double x, size_t n);

// x rounded half away from zero at `digits` places after the point (negative: left of it), working on the
// shortest round-trip decimal digits of x, so 2.675 to 2 places gives 2.68.
double round_to_digits(double x, int32_t digits);

}  // namespace tabryn::functions
