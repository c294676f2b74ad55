// Whole numbers as numeral text and back: ROMAN in five forms from the classic subtractive one to the most
// compact, ARABIC reading Roman numerals, BASE writing a radix from 2 to 36 and DECIMAL reading it.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "families/common.h"
#include "families/conversion_rows.h"
#include "tabryn/core/text.h"

namespace tabryn::functions::fam {

namespace {

// Integers become Roman numerals by a greedy walk over a table of symbols and subtractive pairs
// that roman_table builds for the chosen form. Roman text is read back by summing letter values,
// each signed by the letter after it. BASE writes a truncated whole number with radix_digits and
// pads it with zeros on the left, and DECIMAL folds the trimmed text digit by digit in the radix.
// kRows registers the four handlers by name.
constexpr double kMaxRoman = 3999;
constexpr int kMaxRomanForm = 4;
// ARABIC reads at most this many characters after trimming; DECIMAL before.
constexpr size_t kMaxNumeralChars = 255;
// BASE writes and DECIMAL returns whole numbers below 2^53; BASE pads to at most 255 digits.
constexpr double kMaxExactWhole = 9007199254740992.0;
constexpr double kMaxMinLength = 255;

struct Symbol {
  char letter;
  int value;
};
constexpr Symbol kSymbols[] = {{'I', 1}, {'V', 5}, {'X', 10}, {'L', 50}, {'C', 100}, {'D', 500}, {'M', 1000}};

// The quotient limits of each form: for I, X and C as the smaller symbol of a pair, and for V, L and D.
constexpr std::array<int, 5> kLimitOnes = {10, 10, 100, 100, 1000};
// Form 0 yields only IV, IX, XL, XC, CD and CM, because a limit of zero lets V, L and D lead no
// pair.
constexpr std::array<int, 5> kLimitFives = {0, 20, 20, 200, 200};

struct RomanEntry {
  std::string letters;
  int value;
};

bool is_symbol_value(int v) {
  return std::ranges::any_of(kSymbols, [v](const Symbol& s) { return s.value == v; });
}

// The symbols and the pairs the form allows, largest value first.
std::vector<RomanEntry> roman_table(int form) {
  std::vector<RomanEntry> out;
  for (const Symbol& s : kSymbols) out.push_back({std::string(1, s.letter), s.value});
  for (size_t i = 0; i < std::size(kSymbols); ++i) {
    const Symbol& s = kSymbols[i];
    const bool one = s.letter == 'I' || s.letter == 'X' || s.letter == 'C';
    const int limit = one ? kLimitOnes[static_cast<size_t>(form)] : kLimitFives[static_cast<size_t>(form)];
    for (size_t j = i + 1; j < std::size(kSymbols); ++j) {
      const Symbol& b = kSymbols[j];
      // A pair is kept when the larger symbol is at most limit times the smaller one and the
      // difference is not itself a symbol, so VX, LC and DM never appear; form 1, for example,
      // adds VL 45, VC 95, LD 450 and LM 950.
      if (b.value / s.value <= limit && !is_symbol_value(b.value - s.value)) {
        out.push_back({std::string{s.letter, b.letter}, b.value - s.value});
      }
    }
  }
  // No two entries of any form share a value, so the sorted order alone decides which entry the
  // greedy loop tries first.
  std::ranges::sort(out, [](const RomanEntry& a, const RomanEntry& b) { return a.value > b.value; });
  return out;
}

// A logical form maps TRUE to the classic form 0 and FALSE to the most compact form 4; a numeric
// form is truncated, so 2.7 means form 2.
Value roman_impl(std::span<const Arg> args, FunctionEnv&) {
  auto x = args::number_arg(args, 0);
  if (!x) return err(x.error());
  const double n = std::trunc(*x);
  double form = 0;
  if (args.size() > 1) {
    const Value f = args[1].value.to_scalar();
    if (f.is_bool()) {
      form = f.as_bool() ? 0 : kMaxRomanForm;
    } else {
      auto given = args::number_arg(args, 1);
      if (!given) return err(given.error());
      form = std::trunc(*given);
    }
  }
  // The tests are negated so that NaN fails them. 0 passes and yields empty text, and anything
  // below 0 or above 3999 is #VALUE!.
  if (!(n >= 0 && n <= kMaxRoman) || !(form >= 0 && form <= kMaxRomanForm)) return err(CellError::Value);
  int rest = static_cast<int>(n);
  std::string out;
  // Greedy descent: with form 1, 499 takes LD (450), then XL (40), then IX (9), giving LDXLIX,
  // while form 4 gives ID in one step.
  for (const RomanEntry& e : roman_table(static_cast<int>(form))) {
    while (rest >= e.value) {
      out += e.letters;
      rest -= e.value;
    }
  }
  return Value::text(out);
}

// Maps an ASCII letter of either case to its symbol value, and any other code point to 0, which
// the caller rejects.
int roman_value(char32_t c) {
  const char32_t u = (c >= 'a' && c <= 'z') ? c - 32 : c;
  for (const Symbol& s : kSymbols) {
    if (static_cast<char32_t>(s.letter) == u) return s.value;
  }
  return 0;
}

Value arabic_impl(std::span<const Arg> args, FunctionEnv&) {
  auto t = args::text_arg(args, 0);
  if (!t) return err(t.error());
  std::string_view s = core::trim_white_space(*t);
  if (core::utf8_scalar_count(s) > kMaxNumeralChars) return err(CellError::Value);
  // The minus is looked for after trimming, so white space between it and the letters is read as a
  // non-symbol and rejected.
  const bool negative = s.starts_with('-');
  if (negative) s.remove_prefix(1);
  std::vector<int> values;
  for (size_t i = 0; i < s.size();) {
    const int v = roman_value(core::utf8_next(s, i));
    if (v == 0) return err(CellError::Value);
    values.push_back(v);
  }
  double sum = 0;
  // A letter is subtracted when the next one is larger and added otherwise, so MCMXC sums 1000 -
  // 100 + 1000 - 10 + 100 = 1990. Letter order is not otherwise checked, and empty text gives 0.
  for (size_t i = 0; i < values.size(); ++i) {
    if (i + 1 < values.size() && values[i + 1] > values[i]) {
      sum -= values[i];
    } else {
      sum += values[i];
    }
  }
  return num(negative ? -sum : sum);
}

Value base_impl(std::span<const Arg> args, FunctionEnv&) {
  auto x = args::number_arg(args, 0);
  if (!x) return err(x.error());
  auto radix = args::number_arg(args, 1);
  if (!radix) return err(radix.error());
  auto min_length = args::number_arg_or(args, 2, 0);
  if (!min_length) return err(min_length.error());
  const double n = std::trunc(*x);
  const double r = std::trunc(*radix);
  const double len = std::trunc(*min_length);
  if (!(n >= 0 && n < kMaxExactWhole) || !(r >= 2 && r <= 36) || !(len >= 0 && len <= kMaxMinLength)) {
    return err(CellError::Num);
  }
  std::string digits = engineering::radix_digits(static_cast<uint64_t>(n), static_cast<int>(r));
  const size_t want = static_cast<size_t>(len);
  // Zeros go in front only when there are fewer digits than min_length, so three digits with
  // min_length 6 get three zeros, and a longer result is never cut.
  if (digits.size() < want) digits.insert(0, want - digits.size(), '0');
  return Value::text(digits);
}

Value decimal_impl(std::span<const Arg> args, FunctionEnv&) {
  auto t = args::text_arg(args, 0);
  if (!t) return err(t.error());
  auto radix = args::number_arg(args, 1);
  if (!radix) return err(radix.error());
  const double r = std::trunc(*radix);
  if (!(r >= 2 && r <= 36)) return err(CellError::Num);
  if (core::utf8_scalar_count(*t) > kMaxNumeralChars) return err(CellError::Num);
  const std::string_view s = core::trim_white_space(*t);
  double value = 0;
  // Empty or all-space text folds nothing and returns 0; unlike ARABIC, the length limit was
  // applied before trimming.
  for (char c : s) {
    // 36 marks a byte that is neither an ASCII digit nor a letter. Because the radix is at most
    // 36, such a byte, including every byte of a multibyte character, always fails the next test.
    int d = 36;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
    if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
    if (d >= r) return err(CellError::Num);
    // Horner's rule: "ff" in radix 16 gives 15, then 15 * 16 + 15 = 255. A value that overflows to
    // infinity still fails the final limit.
    value = value * r + d;
  }
  if (value >= kMaxExactWhole) return err(CellError::Num);
  return num(value);
}

constexpr auto MT = Category::MathTrig;

constexpr FunctionDef kRows[] = {
    {"ROMAN", kScalarKinds, "ROMAN(number, [form])", "Converts a number to Roman numerals in one of five styles.", 1,
     2, &roman_impl, MT, false},
    {"ARABIC", kScalarKinds, "ARABIC(text)", "Converts Roman numerals to a number.", 1, 1, &arabic_impl, MT, false},
    {"BASE", kScalarKinds, "BASE(number, radix, [min_length])", "Writes a number in another base, padded with zeros.",
     2, 3, &base_impl, MT, false},
    {"DECIMAL", kScalarKinds, "DECIMAL(text, radix)", "Reads text in a given base as a number.", 2, 2, &decimal_impl,
     MT, false},
};

}  // namespace

std::span<const FunctionDef> numeral_rows() { return kRows; }

}  // namespace tabryn::functions::fam
