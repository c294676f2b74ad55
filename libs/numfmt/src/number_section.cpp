// Rendering a magnitude through a Number section: scaling, the decimal and scientific layouts, the
// fraction layout, and the assembly of the text from the working state.
#include "number_section.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tabryn/core/cast.h"
#include "tabryn/core/text.h"
#include "tabryn/numfmt/digits.h"
#include "tabryn/numfmt/render.h"

namespace tabryn::numfmt {

namespace detail {

// Turns a magnitude into text for a Number section. render_number_section scales the value for
// percent signs and scaling commas, resets a per-thread NumberWork sized to the section's tokens,
// and hands it to either the fraction layout or the decimal and scientific layout. Those layouts
// sort the Digit tokens into three role lists. They write each token's output, prefix or Literal
// replacement into the work slots, using fill_placeholders_right for right-aligned digit runs and
// blank_fraction_span to hide fraction parts. The assembly loop then walks the tokens once,
// joining prefix and output for each position.
void fill_placeholders_right(const std::vector<FormatToken>& tokens, NumberWork& work,
                             std::span<const size_t> placeholders, std::string_view digits, bool grouping,
                             bool force_zero) {
  // Digits are consumed from the right end. placed counts characters across all places, so
  // grouping runs across placeholders.
  size_t left = digits.size();
  int64_t placed = 0;
  std::string rev;
  for (size_t idx = placeholders.size(); idx-- > 0;) {
    const FormatToken& t = tokens[placeholders[idx]];
    rev.clear();
    // rev collects this place's characters right to left, and a separator goes before every
    // fourth, seventh and later character counted from the right. For example, "1234" over "#,##0"
    // puts 4, 3 and 2 in the right three places, then the leftmost takes 1 after a ",", giving
    // "1,234".
    auto place = [&](char c, char separator) {
      if (grouping && placed > 0 && placed % 3 == 0) rev.push_back(separator);
      rev.push_back(c);
      ++placed;
    };
    // The leftmost place absorbs every remaining digit, so a value wider than its placeholders
    // still shows in full.
    const size_t take = idx == 0 ? left : std::min<size_t>(left, 1);
    if (take > 0) {
      for (size_t k = 0; k < take; ++k) place(digits[--left], ',');
    } else if (t.ch == '0' || (force_zero && idx + 1 == placeholders.size())) {
      place('0', ',');
    } else if (t.ch == '?') {
      place(' ', ' ');
    }
    std::string& out = work.out(placeholders[idx]);
    out.assign(rev.rbegin(), rev.rend());
  }
}

void blank_fraction_span(const std::vector<FormatToken>& tokens, NumberWork& work, size_t first, size_t end,
                         bool spaces) {
  end = std::min(end, tokens.size());
  for (size_t p = first; p < end; ++p) {
    const FormatToken& t = tokens[p];
    switch (t.tag) {
      case TokenTag::Literal:
        // Literal widths are counted in UTF-8 scalars, so a blanked literal keeps its width in
        // characters.
        work.replace(p, spaces ? core::utf8_scalar_count(t.str) : 0);
        break;
      case TokenTag::Digit:
      case TokenTag::Slash:
        work.out(p) = spaces ? " " : "";
        break;
      case TokenTag::Denominator:
        work.out(p) = spaces ? std::string(core::utf8_scalar_count(t.str), ' ') : std::string();
        break;
      default:
        break;
    }
  }
}

}  // namespace detail

namespace {

using detail::NumberWork;

// Limits: at most 20 percent signs and 110 scaling commas take effect, a fixed denominator is
// capped at 1,000,000,000, at most 7 denominator places count, and the fraction search takes at
// most 64 steps.
constexpr int32_t kMaxPercentScale = 20;
constexpr int32_t kMaxCommaScale = 110;
constexpr uint64_t kMaxFixedDenominator = 1'000'000'000;
constexpr uint32_t kMaxDenominatorPlaces = 7;
constexpr int kMaxFractionSteps = 64;

// Also true for an empty string, so an absent integer part counts as zero.
bool all_zero_digits(std::string_view s) { return s.find_first_not_of('0') == std::string_view::npos; }

// For example, "1234567" gives "1,234,567": a comma goes before each position where the count of
// remaining digits is a multiple of three.
std::string grouped(std::string_view digits) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) out.push_back(',');
    out.push_back(digits[k]);
  }
  return out;
}

void render_decimal(const FormatSection& sec, NumberWork& work, double x, bool& all_zero) {
  const auto& tokens = sec.tokens;
  const size_t n = tokens.size();
  // P and E are the first decimal point and the first exponent; the value n means absent.
  size_t P = n, E = n;
  for (size_t p = 0; p < n; ++p) {
    if (tokens[p].tag == TokenTag::DecimalPoint && P == n) P = p;
    if (tokens[p].tag == TokenTag::Exponent && E == n) E = p;
  }
  std::vector<size_t>& int_ph = work.first_places;
  std::vector<size_t>& dec_ph = work.second_places;
  std::vector<size_t>& exp_ph = work.third_places;
  // Digit places before the point (or before the exponent when there is no point) are integer
  // places. Those between the point and the exponent are decimals, and those after the exponent
  // show the exponent.
  const size_t int_end = P != n ? P : E;
  for (size_t p = 0; p < n; ++p) {
    if (tokens[p].tag != TokenTag::Digit) continue;
    if (p < int_end) {
      int_ph.push_back(p);
    } else if (P != n && p > P && p < E) {
      dec_ph.push_back(p);
    } else if (E != n && p > E) {
      exp_ph.push_back(p);
    }
  }
  const uint32_t i = uint32_t(int_ph.size());
  const uint32_t d = uint32_t(dec_ph.size());

  FixedDigits fd;
  int64_t shown_exp = 0;
  if (E == n) {
    if (x != 0) {
      const Sig15 s = sig15_digits(x);
      fd = fixed_digits(s, s.exponent, d);
    } else {
      fd.decimals.assign(d, '0');
    }
  } else {
    if (x != 0) {
      const Sig15 s = sig15_digits(x);
      const int64_t X = s.exponent;
      // The exponent is kept a multiple of g, the number of integer places, by taking k = X mod g
      // made non-negative. With i = 3, X = 4 gives k = 1 and shown exponent 3, and X = -4 gives k
      // = 2 and shown exponent -6.
      const int64_t g = std::max<int64_t>(i, 1);
      const int64_t k = ((X % g) + g) % g;
      fd = fixed_digits(s, int32_t(k), d);
      shown_exp = X - k;
      // If the mantissa comes out with more than g integer digits, the exponent moves up one group
      // and the digits are rendered again at the lower exponent.
      if (int64_t(fd.integer.size()) > g) {
        shown_exp += g;
        fd = fixed_digits(s, int32_t(X - shown_exp), d);
      }
    } else {
      fd.integer.assign(i, '0');
      fd.decimals.assign(d, '0');
    }
    // A mantissa with no integer digits and only zero decimals shows exponent 0.
    if (fd.integer.empty() && all_zero_digits(fd.decimals)) shown_exp = 0;
    const FormatToken& et = tokens[E];
    std::string letter = et.upper ? "E" : "e";
    std::string sign = shown_exp < 0 ? "-" : (et.plus ? "+" : "");
    std::string digits = std::to_string(shown_exp < 0 ? -shown_exp : shown_exp);
    // With exponent placeholders, the letter stays on the Exponent token, the sign becomes a
    // prefix of the first exponent place, and the digits are right-aligned with '0' padding. For
    // example, "E+00" shows 5 as "E+05".
    if (!exp_ph.empty()) {
      work.out(E) = std::move(letter);
      work.prefix(exp_ph.front()) = std::move(sign);
      detail::fill_placeholders_right(tokens, work, exp_ph, digits, false, false);
    } else {
      work.out(E) = letter + sign + digits;
    }
  }

  if (!int_ph.empty()) {
    detail::fill_placeholders_right(tokens, work, int_ph, fd.integer, sec.grouping, false);
  } else if (!fd.integer.empty() && (P != n || E != n)) {
    work.prefix(P != n ? P : E) = sec.grouping ? grouped(fd.integer) : fd.integer;
  }

  size_t z = std::string::npos;  // last decimal digit that is not 0
  for (size_t k = fd.decimals.size(); k-- > 0;) {
    if (fd.decimals[k] != '0') {
      z = k;
      break;
    }
  }
  // Decimal places up to the last non-zero digit show their digit. Later places show "0" for '0',
  // a space for '?' and nothing for '#', so "0.0#" drops a trailing zero that "0.00" keeps.
  for (size_t k = 0; k < dec_ph.size(); ++k) {
    std::string& out = work.out(dec_ph[k]);
    if (z != std::string::npos && k <= z && k < fd.decimals.size()) {
      out.assign(1, fd.decimals[k]);
    } else {
      const char32_t c = tokens[dec_ph[k]].ch;
      out = c == '0' ? "0" : c == '?' ? " " : "";
    }
  }
  if (P != n) work.out(P) = ".";
  // Exponent digits play no part here; only the mantissa decides whether the minus is dropped.
  all_zero = all_zero_digits(fd.integer) && all_zero_digits(fd.decimals);
}

// Best approximation of f by a fraction whose denominator is at most max_den (continued fractions,
// then the best semiconvergent).
void approximate(double f, uint64_t max_den, uint64_t& num, uint64_t& den) {
  // Zero, infinities and NaN give 0/1, and values of 1e15 or more give their rounded value over 1.
  num = 0;
  den = 1;
  if (f == 0 || !std::isfinite(f)) return;
  if (f >= 1e15) {
    num = core::sat_cast<uint64_t>(std::round(f));
    return;
  }
  // h and k hold the numerators and denominators of the last two convergents, seeded as 0/1 and
  // 1/0.
  uint64_t h2 = 0, h1 = 1, k2 = 1, k1 = 0;
  double r = f;
  int taken = 0;
  for (int step = 0; step < kMaxFractionSteps; ++step) {
    const double af = std::floor(r);
    if (af > 1e15) break;
    const uint64_t a = core::sat_cast<uint64_t>(af);
    uint64_t ah, ak, h, k;
    // The loop stops before a convergent whose arithmetic overflows or whose denominator exceeds
    // max_den, and keeps the last one accepted.
    if (__builtin_mul_overflow(a, h1, &ah) || __builtin_add_overflow(ah, h2, &h) ||
        __builtin_mul_overflow(a, k1, &ak) || __builtin_add_overflow(ak, k2, &k) || k > max_den) {
      break;
    }
    h2 = h1;
    h1 = h;
    k2 = k1;
    k1 = k;
    ++taken;
    r = r - af;
    // A remainder below 1e-12 ends the expansion and also avoids dividing by zero.
    if (r < 1e-12) break;
    r = 1 / r;
  }
  if (taken == 0) {
    num = core::sat_cast<uint64_t>(std::round(f));
    return;
  }
  num = h1;
  den = k1;
  // The semiconvergent uses the largest t keeping k2 + t*k1 within max_den, and replaces the
  // convergent only when strictly closer. For f = 0.5 and max_den 9, the convergent is 1/2 with k2
  // = 1, so t = 4 and the candidate 4/9 is farther; 1/2 stays.
  const uint64_t t = (max_den - k2) / k1;
  auto sat_mul_add = [](uint64_t base, uint64_t t, uint64_t v) {
    uint64_t prod, sum;
    if (__builtin_mul_overflow(t, v, &prod) || __builtin_add_overflow(base, prod, &sum)) {
      return std::numeric_limits<uint64_t>::max();
    }
    return sum;
  };
  const uint64_t ch = sat_mul_add(h2, t, h1);
  const uint64_t ck = sat_mul_add(k2, t, k1);
  if (ck != 0 && std::fabs(double(ch) / double(ck) - f) < std::fabs(double(h1) / double(k1) - f)) {
    num = ch;
    den = ck;
  }
}

void render_fraction(const FormatSection& sec, NumberWork& work, double x) {
  const auto& tokens = sec.tokens;
  const size_t n = tokens.size();
  size_t S = n;
  for (size_t p = 0; p < n; ++p) {
    if (tokens[p].tag == TokenTag::Slash) {
      S = p;
      break;
    }
  }
  // Without a slash nothing is written, so every digit place renders empty.
  if (S == n) return;
  // Numerator: the run of adjacent digit placeholders ending at the first one left of the slash.
  size_t num_last = S;
  for (size_t p = S; p-- > 0;) {
    if (tokens[p].tag == TokenTag::Digit) {
      num_last = p;
      break;
    }
  }
  // A slash with no digit place to its left also renders nothing.
  if (num_last == S) return;
  size_t num_first = num_last;
  while (num_first > 0 && tokens[num_first - 1].tag == TokenTag::Digit) --num_first;
  std::vector<size_t>& int_ph = work.first_places;
  std::vector<size_t>& num_ph = work.second_places;
  std::vector<size_t>& den_ph = work.third_places;
  for (size_t p = 0; p < num_first; ++p) {
    if (tokens[p].tag == TokenTag::Digit) int_ph.push_back(p);
  }
  for (size_t p = num_first; p <= num_last; ++p) num_ph.push_back(p);
  // The blanked spans start at int_end: just after the last integer place, or at the numerator
  // when there are no integer places.
  const size_t int_end = int_ph.empty() ? num_first : int_ph.back() + 1;

  std::optional<uint64_t> fixed;
  size_t den_end = S + 1;
  // A Denominator token right after the slash fixes the denominator. Otherwise the denominator
  // places are the digit run after the slash, after skipping any literals directly after it.
  if (S + 1 < n && tokens[S + 1].tag == TokenTag::Denominator) {
    uint64_t v = 0;
    for (char c : tokens[S + 1].str) {
      v = v * 10 + uint64_t(c - '0');
      if (v > kMaxFixedDenominator) {
        v = kMaxFixedDenominator;
        break;
      }
    }
    fixed = v;
    den_end = S + 2;
  } else {
    size_t p = S + 1;
    while (p < n && tokens[p].tag == TokenTag::Literal) ++p;
    while (p < n && tokens[p].tag == TokenTag::Digit) den_ph.push_back(p++);
    if (!den_ph.empty()) den_end = den_ph.back() + 1;
  }

  double w = 0;
  double f = x;
  // Only formats with integer places split off a whole part. 2.5 under "?/?" becomes 5/2, while
  // under "# ?/?" it becomes 2 and 1/2.
  if (!int_ph.empty()) {
    w = std::floor(x);
    f = x - w;
  }
  uint64_t N = 0, D = 1;
  if (fixed) {
    D = *fixed;
    N = core::sat_cast<uint64_t>(std::round(f * double(D)));
  } else {
    const uint32_t q = den_ph.empty() ? 1 : std::min<uint32_t>(uint32_t(den_ph.size()), kMaxDenominatorPlaces);
    uint64_t max_den = 1;
    for (uint32_t k = 0; k < q; ++k) max_den *= 10;
    approximate(f, max_den - 1, N, D);
  }
  // A fraction that rounds to a whole or more carries into the whole part. For example, 0.99 under
  // "# ?/?" approximates to 1/1, so w becomes 1 and N becomes 0.
  if (!int_ph.empty() && D != 0 && N >= D) {
    w += double(N / D);
    N %= D;
  }

  // Empty when the whole part is below 1, so a '#' integer place can stay blank.
  const std::string int_digits = w >= 1 ? fixed_digits_of(w, 0).integer : std::string();
  auto any_question = [&](std::initializer_list<const std::vector<size_t>*> lists) {
    for (const auto* l : lists) {
      for (size_t p : *l) {
        if (tokens[p].ch == '?') return true;
      }
    }
    return false;
  };
  const bool num_has_zero =
      std::any_of(num_ph.begin(), num_ph.end(), [&](size_t p) { return tokens[p].ch == '0'; });
  // A whole number with a zero numerator and no '0' numerator place shows only its integer part.
  // The fraction span becomes spaces of the same width when any place is '?', keeping columns
  // aligned, and is removed otherwise.
  if (!int_ph.empty() && N == 0 && !num_has_zero) {
    detail::fill_placeholders_right(tokens, work, int_ph, int_digits, sec.grouping, true);
    detail::blank_fraction_span(tokens, work, int_end, den_end, any_question({&int_ph, &num_ph, &den_ph}));
    return;
  }
  if (!int_ph.empty()) {
    // N is 0 here only when the numerator has a '0' place. In that case a last integer place of
    // '0' or '?' shows 0 when there is no whole part.
    const bool force_zero = tokens[int_ph.back()].ch != '#' && N == 0 && int_digits.empty();
    detail::fill_placeholders_right(tokens, work, int_ph, int_digits, sec.grouping, force_zero);
    bool shows_digit = false;
    for (size_t p : int_ph) {
      if (work.out(p).find_first_of("0123456789") != std::string::npos) shows_digit = true;
    }
    // When no integer digit shows, as for 0.5 under "# ?/?", the text between the integer and
    // numerator places is blanked the same way.
    if (!shows_digit) {
      detail::blank_fraction_span(tokens, work, int_end, num_first, any_question({&int_ph, &num_ph}));
    }
  }
  // force_zero makes a zero numerator show "0".
  detail::fill_placeholders_right(tokens, work, num_ph, std::to_string(N), false, true);
  work.out(S) = "/";
  if (fixed) {
    work.out(S + 1) = std::to_string(D);
    return;
  }
  std::string den = std::to_string(D);
  const size_t zeros =
      size_t(std::count_if(den_ph.begin(), den_ph.end(), [&](size_t p) { return tokens[p].ch == '0'; }));
  if (den.size() < zeros) den.insert(0, zeros - den.size(), '0');
  for (size_t k = 0; k < den_ph.size(); ++k) {
    std::string& out = work.out(den_ph[k]);
    if (k < den.size()) {
      out = k + 1 == den_ph.size() ? den.substr(k) : den.substr(k, 1);
    } else {
      const char32_t c = tokens[den_ph[k]].ch;
      out = c == '0' ? "0" : c == '?' ? " " : "";
    }
  }
}

}  // namespace

SectionRendering render_number_section(const FormatSection& sec, double x) {
  // Each percent sign multiplies by 100, except in scientific sections, and each scaling comma
  // divides by 1000.
  if (sec.percent_count > 0 && !sec.scientific) {
    x *= std::pow(100.0, double(std::min(sec.percent_count, kMaxPercentScale)));
  }
  if (sec.scale_commas > 0) x /= std::pow(1000.0, double(std::min(sec.scale_commas, kMaxCommaScale)));
  // Scaling can overflow, for example 1e300 with five percent signs; the largest double is
  // rendered instead of infinity.
  if (!std::isfinite(x)) x = std::numeric_limits<double>::max();

  const auto& tokens = sec.tokens;
  // One work state per thread keeps its string capacity across calls, and reset clears the slots
  // this section uses.
  thread_local NumberWork work;
  work.reset(tokens.size());
  bool all_zero = false;
  if (sec.fraction) {
    render_fraction(sec, work, x);
  } else {
    render_decimal(sec, work, x, all_zero);
  }

  SectionRendering r;
  std::string& text = r.rendered.text;
  text.reserve(32);
  // Each position contributes its prefix and then its token's output. A Literal prints its
  // replacement when blank_fraction_span set one.
  for (size_t p = 0; p < tokens.size(); ++p) {
    text += work.prefix(p);
    const FormatToken& t = tokens[p];
    switch (t.tag) {
      case TokenTag::Literal:
        text += work.slots[p].replaced ? work.slots[p].replacement : t.str;
        break;
      case TokenTag::Digit:
      case TokenTag::DecimalPoint:
      case TokenTag::Exponent:
      case TokenTag::Slash:
      case TokenTag::Denominator:
        text += work.out(p);
        break;
      case TokenTag::Percent:
        text += '%';
        break;
      case TokenTag::Fill:
        // Only the first Fill is kept, at the byte offset of the text built so far.
        if (!r.rendered.fill) r.rendered.fill = FillMark{t.ch, text.size()};
        break;
      case TokenTag::Comma:
      // Commas act through grouping and scaling and print nothing themselves.
      case TokenTag::TextPlaceholder:
      case TokenTag::General:
      case TokenTag::DateTime:
        break;
    }
  }
  text += work.prefix(tokens.size());
  // The fraction layout never sets all_zero, so a negative value in a lone fraction section always
  // keeps its minus.
  r.all_zero = all_zero;
  return r;
}

}  // namespace tabryn::numfmt
