// The two rounding primitives of the function families and the array builders.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "tabryn/core/number_text.h"
#include "tabryn/functions/args.h"
#include "tabryn/functions/registry.h"

namespace tabryn::functions {

namespace {

// The whole text must parse. An error or leftover characters give the fallback.
double read_double(std::string_view text, double fallback) {
  double out = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || ptr != text.data() + text.size()) return fallback;
  return out;
}

}  // namespace

// If rows times cols overflows or is above kMaxArrayCells, the result is #NUM!. If Array::from_vec
// refuses the shape, the result is #CALC!.
std::expected<Value, CellError> make_array(size_t rows, size_t cols, std::vector<Value> values) {
  size_t cells = 0;
  if (__builtin_mul_overflow(rows, cols, &cells) || cells > kMaxArrayCells) return std::unexpected(CellError::Num);
  auto array = Array::from_vec(rows, cols, std::move(values));
  if (!array) return std::unexpected(CellError::Calc);
  return Value::from_array(std::move(*array));
}

// Each infinite or NaN element becomes a #NUM! error. Negative zero is kept.
std::vector<Value> numbers_to_values(std::span<const double> numbers) {
  std::vector<Value> out;
  out.reserve(numbers.size());
  for (double x : numbers) {
    out.push_back(std::isfinite(x) ? Value::number(x) : Value::error(CellError::Num));
  }
  return out;
}

// Formats with n-1 digits after the point, capped at 30, then reads the text back. n of 0 acts as
// 1. For example, 123456 with n=2 gives p=1, "1.2e+05", which reads back as 120000. Ties are
// resolved by core::format_scientific.
double round_significant(double x, size_t n) {
  if (x == 0 || !std::isfinite(x)) return x;
  const size_t p = std::min<size_t>(n >= 1 ? n - 1 : 0, 30);
  const std::string text = core::format_scientific(x, static_cast<int>(p));
  return read_double(text, x);
}

double round_to_digits(double x, int32_t digits) {
  if (x == 0 || !std::isfinite(x)) return x;
  // Shortest round-trip scientific text of |x|: "2.675e+00".
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  if (ec != std::errc()) return x;
  const std::string_view text(buf, static_cast<size_t>(end - buf));
  const size_t epos = text.find('e');
  if (epos == std::string_view::npos) return x;
  // d holds the mantissa digits without the point, for example "2675" with exponent 0.
  std::string d;
  for (char ch : text.substr(0, epos)) {
    if (ch != '.') d.push_back(ch);
  }
  std::string_view exp_text = text.substr(epos + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  int exponent = 0;
  auto [eptr, eec] = std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  if (eec != std::errc() || eptr != exp_text.data() + exp_text.size()) return x;

  // The clamp keeps keep well inside int64 and beyond any double exponent.
  digits = std::clamp<int32_t>(digits, -400, 400);
  // keep counts the leading digits retained. For 2.675 with digits=2, keep is 0+2+1=3, leaving
  // "267". The dropped digit '5' then rounds it up to "268".
  const int64_t keep = int64_t(exponent) + digits + 1;
  // All digits already fall within the precision, so x comes back at its own digit count.
  if (keep >= int64_t(d.size())) return round_significant(x, d.size());
  // The rounding position lies above the first digit's next place, so even half-up yields zero.
  // For example, 12 with -5 gives keep -3.
  if (keep < 0) return 0.0;

  const bool round_up = d[static_cast<size_t>(keep)] >= '5';
  d.resize(static_cast<size_t>(keep));
  // The output is written as "0.<digits>e<exp>", so the exponent is one above the scientific one.
  int64_t shown_exponent = int64_t(exponent) + 1;
  // Rounds half away from zero on the magnitude, with the carry running through 9s. For 999.96
  // with 1 digit, "9999" becomes "0000", a "1" is prepended, and the exponent goes from 3 to 4:
  // 0.10000e4 = 1000.
  if (round_up) {
    size_t i = d.size();
    bool carry = true;
    while (carry && i > 0) {
      --i;
      if (d[i] == '9') {
        d[i] = '0';
      } else {
        ++d[i];
        carry = false;
      }
    }
    if (carry) {
      d.insert(d.begin(), '1');
      shown_exponent += 1;
    }
  }
  // d is empty when keep was 0 and nothing rounded up, as with 4 at -1. The result is positive
  // zero.
  if (d.empty()) return 0.0;
  const std::string out = "0." + d + "e" + std::to_string(shown_exponent);
  const double r = read_double(out, x);
  // The digits came from |x|, so the sign is restored last: -2.5 gives -3.
  return std::signbit(x) ? -r : r;
}

}  // namespace tabryn::functions
