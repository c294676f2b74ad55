// Conversions between binary, octal, decimal and hexadecimal text, the bit operations on whole numbers
// below 2^48, and DELTA and GESTEP. Base texts hold at most ten digits; a ten-digit text with the top bit
// of its base's width set is negative in two's complement.
#include <cmath>
#include <string>

#include "families/common.h"
#include "families/conversion_rows.h"
#include "tabryn/core/input.h"
#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"

namespace tabryn::engineering {

namespace {

// The most digits a base text holds, and the largest decimal magnitude DEC2BIN and its twins accept.
constexpr size_t kMaxRadixDigits = 10;
// DEC2BIN and its twins truncate their input and then refuse magnitudes above 1e15; the width
// check in to_radix_text narrows the range further.
constexpr double kMaxDecimalMagnitude = 1e15;
// Bit operands are whole numbers below 2^48; a shift moves at most 53 places.
constexpr uint64_t kBitLimit = uint64_t{1} << 48;
// A shift amount is truncated and refused when its magnitude is above 53.
constexpr double kMaxShift = 53;

// The signed width in bits of a base's ten-digit texts.
int width_of(int base) {
  // Ten digits give 10 bits in base 2, 30 in base 8 and 40 in base 16, so binary texts cover -512
  // to 511; any base other than 2 or 8 gets 40.
  switch (base) {
    case 2: return 10;
    case 8: return 30;
    default: return 40;
  }
}

// Hex letters are read in either case, and a digit not below the base is refused, so '8' in base 8
// or 'A' in base 10 gives -1.
int digit_value(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
  if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
  return d < base ? d : -1;
}

// The places argument: given when present and not Empty, or Empty from a reference (an empty cell is 0).
std::expected<std::optional<double>, CellError> places_arg(std::span<const functions::Arg> args) {
  // Absent places are passed on as nothing, and to_radix_text then writes no padding.
  if (!functions::fam::given(args, 1)) return std::optional<double>{};
  auto p = args::number_arg(args, 1);
  if (!p) return std::unexpected(p.error());
  return std::optional<double>{*p};
}

}  // namespace

// Repeated division by the base, prepending each remainder: 10 in base 2 gives remainders 0, 1, 0,
// 1 and so "1010".
std::string radix_digits(uint64_t v, int base) {
  if (v == 0) return "0";
  constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string out;
  while (v > 0) {
    out.insert(out.begin(), kDigits[v % static_cast<uint64_t>(base)]);
    v /= static_cast<uint64_t>(base);
  }
  return out;
}

Value to_radix_text(int64_t v, int base, std::optional<double> places) {
  const int w = width_of(base);
  const int64_t half = int64_t{1} << (w - 1);
  // The value must fit the signed width, -half <= v < half: for base 2, half is 512.
  if (v < -half || v >= half) return Value::error(CellError::Num);
  // A negative value is written as its ten-digit two's complement, v + 2^w, and places are
  // ignored: -1 in base 2 is 1023, "1111111111".
  if (v < 0) return Value::text(radix_digits(static_cast<uint64_t>(v + 2 * half), base));
  const std::string d = radix_digits(static_cast<uint64_t>(v), base);
  if (!places) return Value::text(d);
  const double t = std::trunc(*places);
  // Places are truncated and must lie in 1..10 and be no fewer than the digits: 5 in base 2 with
  // places 6 is "000101", with places 2 #NUM!.
  if (!(t >= 1 && t <= 10) || t < static_cast<double>(d.size())) return Value::error(CellError::Num);
  return Value::text(std::string(static_cast<size_t>(t) - d.size(), '0') + d);
}

Value convert_from_radix(std::span<const functions::Arg> args, int from, int to) {
  const Value v = args[0].value.to_scalar();
  std::string text;
  switch (v.kind()) {
    case ValueKind::Empty: break;
    case ValueKind::Number: {
      const double x = v.as_number();
      // A number is read through its decimal text as digits in the source base, so BIN2DEC(101)
      // reads "101" and gives 5; negative or fractional numbers are #NUM!.
      if (x < 0 || x != std::trunc(x)) return Value::error(CellError::Num);
      text = core::format_general_number(x);
      break;
    }
    case ValueKind::Text: text = v.as_text(); break;
    case ValueKind::Bool: return Value::error(CellError::Value);
    case ValueKind::Error: return v;
    case ValueKind::Array: return Value::error(CellError::Value);
  }
  const std::string_view t = core::trim_white_space(text);
  // The length is checked after trimming white space, and any sign is refused.
  if (t.size() > kMaxRadixDigits) return Value::error(CellError::Num);
  int64_t value = 0;
  if (!t.empty()) {
    if (t.front() == '+' || t.front() == '-') return Value::error(CellError::Num);
    for (char c : t) {
      const int d = digit_value(c, from);
      if (d < 0) return Value::error(CellError::Num);
      value = value * from + d;
    }
    const int w = width_of(from);
    // A full ten-digit text with the sign bit set is negative: hex "FFFFFFFFFF" reads as 2^40-1,
    // which is at least 2^39, so 2^40 is subtracted to give -1.
    if (t.size() == kMaxRadixDigits && value >= (int64_t{1} << (w - 1))) value -= int64_t{1} << w;
  }
  // Places are read only after the number has parsed, so a bad number is reported first; a decimal
  // result ignores them.
  auto places = places_arg(args);
  if (!places) return Value::error(places.error());
  if (to == 10) return Value::number(static_cast<double>(value));
  return to_radix_text(value, to, *places);
}

Value decimal_to_radix(std::span<const functions::Arg> args, int to) {
  const Value v = args[0].value.to_scalar();
  double x = 0;
  switch (v.kind()) {
    case ValueKind::Empty: break;
    case ValueKind::Number: x = v.as_number(); break;
    case ValueKind::Text: {
      // A text is read as number input with the 1900 date system; a text that does not read is
      // #VALUE!.
      auto parsed = core::parse_number_input(core::trim_white_space(v.as_text()), DateSystem::D1900);
      if (!parsed) return Value::error(CellError::Value);
      x = parsed->value;
      break;
    }
    case ValueKind::Bool: return Value::error(CellError::Value);
    case ValueKind::Error: return v;
    case ValueKind::Array: return Value::error(CellError::Value);
  }
  x = std::trunc(x);
  // Written as a negated <= so that NaN is refused as well; -1.5 has been truncated to -1 before
  // this test.
  if (!(std::fabs(x) <= kMaxDecimalMagnitude)) return Value::error(CellError::Num);
  auto places = places_arg(args);
  if (!places) return Value::error(places.error());
  return to_radix_text(static_cast<int64_t>(x), to, *places);
}

}  // namespace tabryn::engineering

namespace tabryn::functions::fam {

namespace {

template <int From, int To>
Value from_radix_impl(std::span<const Arg> args, FunctionEnv&) {
  return engineering::convert_from_radix(args, From, To);
}

template <int To>
Value from_decimal_impl(std::span<const Arg> args, FunctionEnv&) {
  return engineering::decimal_to_radix(args, To);
}

// A bit operand: a whole number from 0 below 2^48, else #NUM!.
std::expected<uint64_t, CellError> bit_operand(std::span<const Arg> args, size_t i) {
  // The negated >= refuses NaN along with negatives, fractions and values of 2^48 or more.
  auto x = args::number_arg(args, i);
  if (!x) return std::unexpected(x.error());
  if (!(*x >= 0) || *x != std::trunc(*x) || *x >= static_cast<double>(engineering::kBitLimit)) {
    return std::unexpected(CellError::Num);
  }
  return static_cast<uint64_t>(*x);
}

enum class BitOp { And, Or, Xor };

template <BitOp Op>
Value bit_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = bit_operand(args, 0);
  if (!a) return err(a.error());
  auto b = bit_operand(args, 1);
  if (!b) return err(b.error());
  // Both operands are below 2^48, so the result is too, and it converts to a double exactly.
  uint64_t r = 0;
  switch (Op) {
    case BitOp::And: r = *a & *b; break;
    case BitOp::Or: r = *a | *b; break;
    case BitOp::Xor: r = *a ^ *b; break;
  }
  return Value::number(static_cast<double>(r));
}

// Shifts left by `sign` times the shift amount: a negative shift moves right and never fails.
template <int Sign>
Value shift_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = bit_operand(args, 0);
  if (!a) return err(a.error());
  auto s = args::number_arg(args, 1);
  if (!s) return err(s.error());
  const double t = std::trunc(*s);
  // The negated <= refuses NaN shift amounts as well as those beyond 53.
  if (!(std::fabs(t) <= engineering::kMaxShift)) return err(CellError::Num);
  // BITRSHIFT negates the amount, so BITRSHIFT(5, 1) shifts right to 2 and BITRSHIFT(1, -3) shifts
  // left to 8.
  const int shift = Sign * static_cast<int>(t);
  if (shift < 0) return Value::number(-shift >= 64 ? 0.0 : static_cast<double>(*a >> -shift));
  // The left shift is done in 128 bits so that up to 53 places cannot overflow before the 2^48
  // check: BITLSHIFT(1, 47) is 2^47, and BITLSHIFT(1, 48) is #NUM!.
  const unsigned __int128 r = static_cast<unsigned __int128>(*a) << shift;
  if (r >= engineering::kBitLimit) return err(CellError::Num);
  return Value::number(static_cast<double>(static_cast<uint64_t>(r)));
}

Value delta_impl(std::span<const Arg> args, FunctionEnv&) {
  auto x = args::number_arg(args, 0);
  if (!x) return err(x.error());
  // The second number defaults to 0, and the test is exact equality of doubles.
  auto y = args::number_arg_or(args, 1, 0);
  if (!y) return err(y.error());
  return Value::number(*x == *y ? 1 : 0);
}

Value gestep_impl(std::span<const Arg> args, FunctionEnv&) {
  auto x = args::number_arg(args, 0);
  if (!x) return err(x.error());
  // The step defaults to 0, so GESTEP(x) is 1 for any x >= 0.
  auto s = args::number_arg_or(args, 1, 0);
  if (!s) return err(s.error());
  return Value::number(*x >= *s ? 1 : 0);
}

constexpr auto E = Category::Engineering;

// The three *2DEC rows accept one argument and so take no places; every other conversion takes an
// optional places argument.
constexpr FunctionDef kRows[] = {
    {"BIN2DEC", kScalarKinds, "BIN2DEC(number)", "Converts a binary number to decimal.", 1, 1,
     &from_radix_impl<2, 10>, E, false},
    {"BIN2HEX", kScalarKinds, "BIN2HEX(number, [places])", "Converts a binary number to hexadecimal.", 1, 2,
     &from_radix_impl<2, 16>, E, false},
    {"BIN2OCT", kScalarKinds, "BIN2OCT(number, [places])", "Converts a binary number to octal.", 1, 2,
     &from_radix_impl<2, 8>, E, false},
    {"DEC2BIN", kScalarKinds, "DEC2BIN(number, [places])", "Converts a decimal number to binary.", 1, 2,
     &from_decimal_impl<2>, E, false},
    {"DEC2HEX", kScalarKinds, "DEC2HEX(number, [places])", "Converts a decimal number to hexadecimal.", 1, 2,
     &from_decimal_impl<16>, E, false},
    {"DEC2OCT", kScalarKinds, "DEC2OCT(number, [places])", "Converts a decimal number to octal.", 1, 2,
     &from_decimal_impl<8>, E, false},
    {"HEX2BIN", kScalarKinds, "HEX2BIN(number, [places])", "Converts a hexadecimal number to binary.", 1, 2,
     &from_radix_impl<16, 2>, E, false},
    {"HEX2DEC", kScalarKinds, "HEX2DEC(number)", "Converts a hexadecimal number to decimal.", 1, 1,
     &from_radix_impl<16, 10>, E, false},
    {"HEX2OCT", kScalarKinds, "HEX2OCT(number, [places])", "Converts a hexadecimal number to octal.", 1, 2,
     &from_radix_impl<16, 8>, E, false},
    {"OCT2BIN", kScalarKinds, "OCT2BIN(number, [places])", "Converts an octal number to binary.", 1, 2,
     &from_radix_impl<8, 2>, E, false},
    {"OCT2DEC", kScalarKinds, "OCT2DEC(number)", "Converts an octal number to decimal.", 1, 1,
     &from_radix_impl<8, 10>, E, false},
    {"OCT2HEX", kScalarKinds, "OCT2HEX(number, [places])", "Converts an octal number to hexadecimal.", 1, 2,
     &from_radix_impl<8, 16>, E, false},
    {"BITAND", kScalarKinds, "BITAND(number1, number2)", "Bitwise AND of two non-negative integers.", 2, 2,
     &bit_impl<BitOp::And>, E, false},
    {"BITOR", kScalarKinds, "BITOR(number1, number2)", "Bitwise OR of two non-negative integers.", 2, 2,
     &bit_impl<BitOp::Or>, E, false},
    {"BITXOR", kScalarKinds, "BITXOR(number1, number2)", "Bitwise exclusive OR of two non-negative integers.", 2, 2,
     &bit_impl<BitOp::Xor>, E, false},
    {"BITLSHIFT", kScalarKinds, "BITLSHIFT(number, shift_amount)",
     "Shifts the bits of a number left (right for negative shifts).", 2, 2, &shift_impl<1>, E, false},
    {"BITRSHIFT", kScalarKinds, "BITRSHIFT(number, shift_amount)",
     "Shifts the bits of a number right (left for negative shifts).", 2, 2, &shift_impl<-1>, E, false},
    {"DELTA", kScalarKinds, "DELTA(number1, [number2])", "Returns 1 when two numbers are equal, otherwise 0.", 1, 2,
     &delta_impl, E, false},
    {"GESTEP", kScalarKinds, "GESTEP(number, [step])", "Returns 1 when a number is at least the step, otherwise 0.",
     1, 2, &gestep_impl, E, false},
};

}  // namespace

// This table is one of the four sub-tables that engineering_parts hands to the family assembly.
std::span<const FunctionDef> radix_rows() { return kRows; }

}  // namespace tabryn::functions::fam
