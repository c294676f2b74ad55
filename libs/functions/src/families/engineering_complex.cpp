// Complex numbers written as text ("3+4i", "-2.5j", "i"): COMPLEX builds one, the IM functions parse their
// arguments again on every call and write complex results back as text, each part rounded to 15
// significant digits. A result keeps the "i" or "j" its arguments carry.
#include <cmath>
#include <string>

#include "families/common.h"
#include "families/conversion_rows.h"
#include "tabryn/core/input.h"
#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"

namespace tabryn::engineering {

namespace {

// Dividing both the natural logarithm of the modulus and the angle by these constants gives the
// base-10 and base-2 logarithms in k_log10 and k_log2.
constexpr double kLn10 = 2.302585092994046;
constexpr double kLn2 = 0.6931471805599453;
// IMPOWER multiplies out whole powers up to this magnitude (exact for small Gaussian integers) and uses
// the polar form beyond it.
constexpr double kMaxRepeatedPower = 64;

// The rectangular form the kernels compute with; unlike the parsed argument it carries no suffix,
// which each caller passes on to the writer separately.
struct Cx {
  double re = 0;
  double im = 0;
};

// (a+bi)(c+di) = (ac-bd) + (ad+bc)i; for example (1+2i)(3+4i) gives 3-8 and 4+6, so -5+10i.
Cx mul(Cx w, Cx z) { return {w.re * z.re - w.im * z.im, w.re * z.im + w.im * z.re}; }

// n ÷ d, or nothing when the squared modulus of d is exactly 0.
std::optional<Cx> quotient(Cx n, Cx d) {
  // Multiplies by the conjugate of d and divides by its squared modulus: (1+2i)/(1+i) gives m = 2,
  // re = (1+2)/2 = 1.5 and im = (2-1)/2 = 0.5.
  const double m = d.re * d.re + d.im * d.im;
  if (m == 0) return std::nullopt;
  return Cx{(n.re * d.re + n.im * d.im) / m, (n.im * d.re - n.re * d.im) / m};
}

// 1/(a+bi) = (a-bi)/(a²+b²), so 1/(1+i) is 0.5-0.5i; a zero divisor gives nothing, which the
// writer turns into #NUM!.
std::optional<Cx> reciprocal(Cx d) {
  const double m = d.re * d.re + d.im * d.im;
  if (m == 0) return std::nullopt;
  return Cx{d.re / m, -d.im / m};
}

// The sum formulas for z = x+iy, using cos(iy) = cosh y and sin(iy) = i sinh y; the tangent,
// secant and cosecant kernels are built from these four.
Cx c_sin(Cx z) { return {std::sin(z.re) * std::cosh(z.im), std::cos(z.re) * std::sinh(z.im)}; }
Cx c_cos(Cx z) { return {std::cos(z.re) * std::cosh(z.im), -(std::sin(z.re)) * std::sinh(z.im)}; }
Cx c_sinh(Cx z) { return {std::sinh(z.re) * std::cos(z.im), std::cosh(z.re) * std::sin(z.im)}; }
Cx c_cosh(Cx z) { return {std::cosh(z.re) * std::cos(z.im), std::sinh(z.re) * std::sin(z.im)}; }

// The suffix two suffixes agree on ('\0' for none), or nothing when they are "i" and "j".
std::optional<char> join_suffix(char a, char b) {
  // When one side has no suffix the other side's is taken, so 0 with 'i' gives 'i' and 0 with 0
  // stays 0; only "i" meeting "j" fails.
  if (a == 0) return b;
  if (b == 0 || a == b) return a;
  return std::nullopt;
}

}  // namespace

// Only digits, signs, the point and an exponent letter are let through before reading, so texts
// with spaces, other letters or a suffix are refused rather than read by the wider number reader;
// infinite or NaN results are refused too.
std::optional<double> read_plain_number(std::string_view text) {
  for (char c : text) {
    const bool ok = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
    if (!ok) return std::nullopt;
  }
  auto x = core::read_decimal(text);
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return x;
}

std::expected<ComplexArg, CellError> parse_complex(const Value& value) {
  // Empty and an unreduced array both read as 0 with no suffix, so they never decide the suffix of
  // a result; a boolean is #VALUE! and any other text that fails to read is #NUM!.
  const Value v = value.to_scalar();
  switch (v.kind()) {
    case ValueKind::Empty: return ComplexArg{};
    case ValueKind::Number: return ComplexArg{v.as_number(), 0, 0};
    case ValueKind::Bool: return std::unexpected(CellError::Value);
    case ValueKind::Error: return std::unexpected(v.as_error());
    case ValueKind::Array: return ComplexArg{};
    case ValueKind::Text: break;
  }
  const std::string_view t = v.as_text();
  // An empty text is 0, like an empty cell.
  if (t.empty()) return ComplexArg{};
  const char last = t.back();
  // Without a trailing "i" or "j" the whole text must be a plain real number, so "3" is 3+0i and
  // "3k" is #NUM!.
  if (last != 'i' && last != 'j') {
    auto x = read_plain_number(t);
    if (!x) return std::unexpected(CellError::Num);
    return ComplexArg{*x, 0, 0};
  }
  const std::string_view body = t.substr(0, t.size() - 1);
  // A signed coefficient: "+" and "-" alone stand for 1 and -1.
  auto coefficient = [](std::string_view s) -> std::optional<double> {
    if (s == "+") return 1.0;
    if (s == "-") return -1.0;
    return read_plain_number(s);
  };
  // "i" or "j" on its own is 0+1i.
  if (body.empty()) return ComplexArg{0, 1, last};
  // A one-character body is the imaginary part alone: "3i" is 3i, "-i" is -1i and "+j" is 1j.
  if (body.size() == 1) {
    auto im = coefficient(body);
    if (!im) return std::unexpected(CellError::Num);
    return ComplexArg{0, *im, last};
  }
  size_t split = 0;
  // Scans from the right for a sign that does not follow an exponent letter, stopping before index
  // 0 so that a leading sign belongs to the real part. "3+4i" splits at 1 into 3 and "+4"; "3-i"
  // splits at 1 into 3 and "-", which is -1; "1e-5i" finds no split because its '-' follows 'e'.
  for (size_t k = body.size() - 1; k >= 1; --k) {
    if ((body[k] == '+' || body[k] == '-') && body[k - 1] != 'e' && body[k - 1] != 'E') {
      split = k;
      break;
    }
  }
  // No split means a pure imaginary number with a possibly signed coefficient, as in "-2.5j",
  // which is 0-2.5j.
  if (split == 0) {
    auto im = read_plain_number(body);
    if (!im) return std::unexpected(CellError::Num);
    return ComplexArg{0, *im, last};
  }
  auto re = read_plain_number(body.substr(0, split));
  if (!re) return std::unexpected(CellError::Num);
  auto im = coefficient(body.substr(split));
  if (!im) return std::unexpected(CellError::Num);
  return ComplexArg{*re, *im, last};
}

Value format_complex(double re, double im, char suffix) {
  // Non-finite parts are #NUM!. Both parts are rounded to 15 significant digits before the tests
  // for 0, 1 and -1, so tiny rounding noise still counts.
  if (!std::isfinite(re) || !std::isfinite(im)) return Value::error(CellError::Num);
  const double a = core::round_sig15(re);
  const double b = core::round_sig15(im);
  // A zero imaginary part writes the real part alone, with no suffix: (3, 0) gives "3".
  if (b == 0) return Value::text(core::format_general_number(a));
  std::string out;
  // A zero real part is left out, and '+' is written only between a real part and a positive
  // imaginary part; (0, 2, 'j') gives "2j" and (3, 4, 'i') gives "3+4i".
  if (a != 0) {
    out = core::format_general_number(a);
    if (b > 0) out += '+';
  }
  // Unit coefficients are written as the bare sign or nothing: (3, -1) gives "3-i" and (0, 1)
  // gives "i".
  if (b == -1) {
    out += '-';
  } else if (b != 1) {
    out += core::format_general_number(b);
  }
  // No suffix (0) is written as 'i'.
  out += suffix == 0 ? 'i' : suffix;
  return Value::text(out);
}

}  // namespace tabryn::engineering

namespace tabryn::functions::fam {

namespace {

using engineering::ComplexArg;
using engineering::Cx;

std::expected<ComplexArg, CellError> arg_at(std::span<const Arg> args, size_t i) {
  // A missing argument is parsed as an empty Value, that is as 0 with no suffix.
  return engineering::parse_complex(i < args.size() ? args[i].value : Value());
}

Value write(const std::optional<Cx>& z, char suffix) {
  // An empty kernel result is the single path by which a kernel failure becomes #NUM!.
  if (!z) return err(CellError::Num);
  return engineering::format_complex(z->re, z->im, suffix);
}

Value complex_impl(std::span<const Arg> args, FunctionEnv&) {
  auto re = args::number_arg(args, 0);
  if (!re) return err(re.error());
  auto im = args::number_arg(args, 1);
  // Both parts are read before the suffix, so an error in a part is reported ahead of a bad
  // suffix.
  if (!im) return err(im.error());
  char suffix = 'i';
  if (given(args, 2)) {
    auto s = args[2].value.to_scalar().to_text();
    if (!s) return err(s.error());
    // "j" picks j; "i" or an empty text keeps i; any other text, including "I" or "J", is #VALUE!.
    if (*s == "j") {
      suffix = 'j';
    } else if (!s->empty() && *s != "i") {
      return err(CellError::Value);
    }
  }
  return engineering::format_complex(*re, *im, suffix);
}

// The functions of one complex argument with a number result.
enum class Part { Abs, Imaginary, Real, Argument };

// IMABS uses hypot, which avoids overflow in squaring; IMARGUMENT of 0 is #DIV/0! because the
// angle of zero is undefined here, and it returns atan2 in (-pi, pi].
template <Part P>
Value part_impl(std::span<const Arg> args, FunctionEnv&) {
  auto z = arg_at(args, 0);
  if (!z) return err(z.error());
  switch (P) {
    case Part::Abs: return num(std::hypot(z->re, z->im));
    case Part::Imaginary: return num(z->im);
    case Part::Real: return num(z->re);
    case Part::Argument:
      if (z->re == 0 && z->im == 0) return err(CellError::Div0);
      return num(std::atan2(z->im, z->re));
  }
  return err(CellError::Value);
}

// The functions of one complex argument with a complex result: nothing from the kernel is #NUM!.
using UnaryKernel = std::optional<Cx> (*)(Cx);

// The suffix of the argument is carried through to the result, so IMEXP("1j") is written with 'j'.
template <UnaryKernel K>
Value unary_impl(std::span<const Arg> args, FunctionEnv&) {
  auto z = arg_at(args, 0);
  if (!z) return err(z.error());
  return write(K(Cx{z->re, z->im}), z->suffix);
}

bool is_zero(Cx z) { return z.re == 0 && z.im == 0; }

std::optional<Cx> k_conjugate(Cx z) { return Cx{z.re, -z.im}; }
std::optional<Cx> k_exp(Cx z) { return Cx{std::exp(z.re) * std::cos(z.im), std::exp(z.re) * std::sin(z.im)}; }
// The principal logarithm ln|z| + i·arg z; zero is refused, giving #NUM!.
std::optional<Cx> k_ln(Cx z) {
  if (is_zero(z)) return std::nullopt;
  return Cx{std::log(std::hypot(z.re, z.im)), std::atan2(z.im, z.re)};
}
// Both parts of the natural logarithm divided by ln 10, so 100 gives log 100 = 2 and an angle of
// 0.
std::optional<Cx> k_log10(Cx z) {
  if (is_zero(z)) return std::nullopt;
  return Cx{std::log(std::hypot(z.re, z.im)) / engineering::kLn10, std::atan2(z.im, z.re) / engineering::kLn10};
}
std::optional<Cx> k_log2(Cx z) {
  if (is_zero(z)) return std::nullopt;
  return Cx{std::log(std::hypot(z.re, z.im)) / engineering::kLn2, std::atan2(z.im, z.re) / engineering::kLn2};
}
// The principal root: the square root of the modulus at half the angle, with the angle from atan2
// in (-pi, pi].
std::optional<Cx> k_sqrt(Cx z) {
  const double s = std::sqrt(std::hypot(z.re, z.im));
  const double t = std::atan2(z.im, z.re) * 0.5;
  return Cx{s * std::cos(t), s * std::sin(t)};
}
std::optional<Cx> k_sin(Cx z) { return engineering::c_sin(z); }
std::optional<Cx> k_cos(Cx z) { return engineering::c_cos(z); }
std::optional<Cx> k_sinh(Cx z) { return engineering::c_sinh(z); }
std::optional<Cx> k_cosh(Cx z) { return engineering::c_cosh(z); }
// The quotient fails only when cos(z) comes out exactly 0, giving #NUM!.
std::optional<Cx> k_tan(Cx z) { return engineering::quotient(engineering::c_sin(z), engineering::c_cos(z)); }
std::optional<Cx> k_cot(Cx z) { return engineering::quotient(engineering::c_cos(z), engineering::c_sin(z)); }
// The reciprocal fails only on an exact zero, so IMCSC("0") is #NUM! since sin 0 is exactly 0.
std::optional<Cx> k_sec(Cx z) { return engineering::reciprocal(engineering::c_cos(z)); }
std::optional<Cx> k_csc(Cx z) { return engineering::reciprocal(engineering::c_sin(z)); }
std::optional<Cx> k_sech(Cx z) { return engineering::reciprocal(engineering::c_cosh(z)); }
std::optional<Cx> k_csch(Cx z) { return engineering::reciprocal(engineering::c_sinh(z)); }

Value impower_impl(std::span<const Arg> args, FunctionEnv&) {
  auto z = arg_at(args, 0);
  if (!z) return err(z.error());
  auto p = args::number_arg(args, 1);
  if (!p) return err(p.error());
  const Cx base{z->re, z->im};
  std::optional<Cx> r;
  // A whole power of magnitude at most 64 on a nonzero base is multiplied out: (1+i)^2 goes 1,
  // then 1+i, then 2i; for -2 the reciprocal of 2i, 0-0.5i, is taken.
  if (*p == std::trunc(*p) && std::fabs(*p) <= engineering::kMaxRepeatedPower && !is_zero(base)) {
    Cx w{1, 0};
    const int n = static_cast<int>(std::fabs(*p));
    for (int k = 0; k < n; ++k) w = engineering::mul(w, base);
    r = *p < 0 ? engineering::reciprocal(w) : std::optional<Cx>(w);
  } else if (!is_zero(base)) {
    const double m = std::pow(std::hypot(base.re, base.im), *p);
    const double t = std::atan2(base.im, base.re) * *p;
    r = Cx{m * std::cos(t), m * std::sin(t)};
  } else if (*p > 0) {
    r = Cx{0, 0};
  }
  return write(r, z->suffix);
}

enum class Binary { Sub, Div };

template <Binary Op>
Value binary_impl(std::span<const Arg> args, FunctionEnv&) {
  auto a = arg_at(args, 0);
  if (!a) return err(a.error());
  auto b = arg_at(args, 1);
  if (!b) return err(b.error());
  // A suffix clash is #VALUE! before any arithmetic, so IMSUB("3+4i", "1j") fails although both
  // parse.
  const auto suffix = engineering::join_suffix(a->suffix, b->suffix);
  if (!suffix) return err(CellError::Value);
  if (Op == Binary::Sub) return write(Cx{a->re - b->re, a->im - b->im}, *suffix);
  const double e = b->re * b->re + b->im * b->im;
  // IMDIV repeats the quotient formula inline and gives #NUM! when the divisor's squared modulus
  // is exactly 0.
  if (e == 0) return err(CellError::Num);
  return write(Cx{(a->re * b->re + a->im * b->im) / e, (a->im * b->re - a->re * b->im) / e}, *suffix);
}

template <bool Product>
Value fold_impl(std::span<const Arg> args, FunctionEnv&) {
  // The fold starts from the identity, 1 for the product and 0 for the sum, and the suffix stays 0
  // until an argument carries one.
  Cx acc = Product ? Cx{1, 0} : Cx{0, 0};
  char suffix = 0;
  auto take = [&](const Value& v) -> std::optional<CellError> {
    auto z = engineering::parse_complex(v);
    if (!z) return z.error();
    const auto joined = engineering::join_suffix(suffix, z->suffix);
    if (!joined) return CellError::Value;
    suffix = *joined;
    if (Product) {
      acc = engineering::mul(acc, Cx{z->re, z->im});
    } else {
      acc = Cx{acc.re + z->re, acc.im + z->im};
    }
    return std::nullopt;
  };
  for (const Arg& a : args) {
    // A scalar argument is always taken, so an empty one counts as 0: it leaves IMSUM unchanged
    // and makes IMPRODUCT 0. Empty array elements are skipped instead.
    if (!a.value.is_array()) {
      // The first error stops the fold and is returned.
      if (auto e = take(a.value)) return err(*e);
      continue;
    }
    for (const Value& element : a.value.as_array().data) {
      if (element.is_empty()) continue;
      if (auto e = take(element)) return err(*e);
    }
  }
  // With no suffix seen the result is written with 'i'.
  return engineering::format_complex(acc.re, acc.im, suffix);
}

constexpr auto E = Category::Engineering;

// IMPRODUCT and IMSUM take kWholeKinds and so receive array arguments whole for fold_impl to walk;
// every other row takes scalars. The two numbers after the description are the least and most
// argument counts.
constexpr FunctionDef kRows[] = {
    {"COMPLEX", kScalarKinds, "COMPLEX(real_num, i_num, [suffix])",
     "Builds a complex number as text from real and imaginary parts.", 2, 3, &complex_impl, E, false},
    {"IMABS", kScalarKinds, "IMABS(inumber)", "Absolute value (modulus) of a complex number.", 1, 1,
     &part_impl<Part::Abs>, E, false},
    {"IMAGINARY", kScalarKinds, "IMAGINARY(inumber)", "Imaginary coefficient of a complex number.", 1, 1,
     &part_impl<Part::Imaginary>, E, false},
    {"IMREAL", kScalarKinds, "IMREAL(inumber)", "Real coefficient of a complex number.", 1, 1,
     &part_impl<Part::Real>, E, false},
    {"IMARGUMENT", kScalarKinds, "IMARGUMENT(inumber)", "Angle of a complex number in radians.", 1, 1,
     &part_impl<Part::Argument>, E, false},
    {"IMCONJUGATE", kScalarKinds, "IMCONJUGATE(inumber)", "Complex conjugate of a complex number.", 1, 1,
     &unary_impl<&k_conjugate>, E, false},
    {"IMCOS", kScalarKinds, "IMCOS(inumber)", "Cosine of a complex number.", 1, 1, &unary_impl<&k_cos>, E, false},
    {"IMCOSH", kScalarKinds, "IMCOSH(inumber)", "Hyperbolic cosine of a complex number.", 1, 1,
     &unary_impl<&k_cosh>, E, false},
    {"IMCOT", kScalarKinds, "IMCOT(inumber)", "Cotangent of a complex number.", 1, 1, &unary_impl<&k_cot>, E, false},
    {"IMCSC", kScalarKinds, "IMCSC(inumber)", "Cosecant of a complex number.", 1, 1, &unary_impl<&k_csc>, E, false},
    {"IMCSCH", kScalarKinds, "IMCSCH(inumber)", "Hyperbolic cosecant of a complex number.", 1, 1,
     &unary_impl<&k_csch>, E, false},
    {"IMDIV", kScalarKinds, "IMDIV(inumber1, inumber2)", "Quotient of two complex numbers.", 2, 2,
     &binary_impl<Binary::Div>, E, false},
    {"IMEXP", kScalarKinds, "IMEXP(inumber)", "Exponential of a complex number.", 1, 1, &unary_impl<&k_exp>, E,
     false},
    {"IMLN", kScalarKinds, "IMLN(inumber)", "Natural logarithm of a complex number.", 1, 1, &unary_impl<&k_ln>, E,
     false},
    {"IMLOG10", kScalarKinds, "IMLOG10(inumber)", "Base-10 logarithm of a complex number.", 1, 1,
     &unary_impl<&k_log10>, E, false},
    {"IMLOG2", kScalarKinds, "IMLOG2(inumber)", "Base-2 logarithm of a complex number.", 1, 1, &unary_impl<&k_log2>,
     E, false},
    {"IMPOWER", kScalarKinds, "IMPOWER(inumber, number)", "Raises a complex number to a power.", 2, 2,
     &impower_impl, E, false},
    {"IMPRODUCT", kWholeKinds, "IMPRODUCT(inumber1, [inumber2], ...)", "Product of complex numbers.", 1,
     kUnboundedArgs, &fold_impl<true>, E, false},
    {"IMSEC", kScalarKinds, "IMSEC(inumber)", "Secant of a complex number.", 1, 1, &unary_impl<&k_sec>, E, false},
    {"IMSECH", kScalarKinds, "IMSECH(inumber)", "Hyperbolic secant of a complex number.", 1, 1,
     &unary_impl<&k_sech>, E, false},
    {"IMSIN", kScalarKinds, "IMSIN(inumber)", "Sine of a complex number.", 1, 1, &unary_impl<&k_sin>, E, false},
    {"IMSINH", kScalarKinds, "IMSINH(inumber)", "Hyperbolic sine of a complex number.", 1, 1, &unary_impl<&k_sinh>,
     E, false},
    {"IMSQRT", kScalarKinds, "IMSQRT(inumber)", "Square root of a complex number.", 1, 1, &unary_impl<&k_sqrt>, E,
     false},
    {"IMSUB", kScalarKinds, "IMSUB(inumber1, inumber2)", "Difference of two complex numbers.", 2, 2,
     &binary_impl<Binary::Sub>, E, false},
    {"IMSUM", kWholeKinds, "IMSUM(inumber1, [inumber2], ...)", "Sum of complex numbers.", 1, kUnboundedArgs,
     &fold_impl<false>, E, false},
    {"IMTAN", kScalarKinds, "IMTAN(inumber)", "Tangent of a complex number.", 1, 1, &unary_impl<&k_tan>, E, false},
};

}  // namespace

// This table is one of the four sub-tables that engineering_parts hands to the family assembly.
std::span<const FunctionDef> complex_rows() { return kRows; }

}  // namespace tabryn::functions::fam
