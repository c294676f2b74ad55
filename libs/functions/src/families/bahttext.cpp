// BAHTTEXT: an amount of money in Thai words, the whole baht and then the satang, or the word for
// "exactly" when there are none.
#include <charconv>
#include <cmath>
#include <string>

#include "families/common.h"
#include "families/conversion_rows.h"

namespace tabryn::text {

namespace {

// Indexed by a digit's value, 0 to 9.
constexpr std::string_view kDigitWords[] = {
    "ศูนย์", "หนึ่ง", "สอง", "สาม", "สี่", "ห้า", "หก", "เจ็ด", "แปด", "เก้า",
};
// Place words within a group of six digits, units first (the units place has none).
constexpr std::string_view kPlaceWords[] = {"", "สิบ", "ร้อย", "พัน", "หมื่น", "แสน"};
constexpr std::string_view kTen = "สิบ";
constexpr std::string_view kTwenty = "ยี่สิบ";
constexpr std::string_view kOneAfterHigher = "เอ็ด";
constexpr std::string_view kMillion = "ล้าน";
constexpr std::string_view kZero = "ศูนย์";
constexpr std::string_view kMinus = "ลบ";
constexpr std::string_view kBaht = "บาท";
constexpr std::string_view kExactly = "ถ้วน";
constexpr std::string_view kSatang = "สตางค์";
// Digits are spelled in groups of six counted from the right, with kMillion between groups.
constexpr size_t kGroupDigits = 6;

}  // namespace

// Keeps only the ASCII digits, drops leading zeros and spells the rest group by group from the
// left; empty or all-zero input gives kZero.
std::string thai_number_words(std::string_view digits) {
  std::string kept;
  bool started = false;
  for (char c : digits) {
    if (c < '0' || c > '9') continue;
    if (!started && c == '0') continue;
    started = true;
    kept += c;
  }
  if (kept.empty()) return std::string(kZero);
  std::string out;
  // The leftmost group takes the remainder so that later groups are full: 8 digits split as 2 and
  // 6, while 12 digits split as 6 and 6 because a remainder of 0 means a full group.
  const size_t first = kept.size() % kGroupDigits == 0 ? kGroupDigits : kept.size() % kGroupDigits;
  for (size_t g = 0; g < kept.size(); g = (g == 0 ? first : g + kGroupDigits)) {
    const size_t len = g == 0 ? first : kGroupDigits;
    // Set after any nonzero digit earlier in the same group, so a 1 in the units place then
    // becomes kOneAfterHigher: 11 is kTen kOneAfterHigher, but 1 alone is kDigitWords[1].
    bool higher = false;
    for (size_t k = 0; k < len; ++k) {
      const int d = kept[g + k] - '0';
      const size_t place = len - 1 - k;
      // Tens digits of 1 and 2 have their own words; zero digits add nothing, so 105 is
      // kDigitWords[1] kPlaceWords[2] kDigitWords[5].
      if (d == 1 && place == 1) {
        out += kTen;
      } else if (d == 1 && place == 0) {
        out += higher ? kOneAfterHigher : kDigitWords[1];
      } else if (d == 2 && place == 1) {
        out += kTwenty;
      } else if (d != 0) {
        out += kDigitWords[d];
        out += kPlaceWords[place];
      }
      if (d != 0) higher = true;
    }
    // 2000000 splits into the groups "2" and "000000", giving kDigitWords[2] kMillion, with the
    // zero group adding nothing.
    if (g + len < kept.size()) out += kMillion;
  }
  return out;
}

Value baht_text(const Value& arg) {
  auto x = arg.to_scalar().to_number_1900();
  if (!x) return Value::error(x.error());
  // Rounding first makes the printed satang digits those of the rounded amount.
  const double r = functions::round_to_digits(*x, 2);
  if (!std::isfinite(r)) return Value::error(CellError::Num);
  // Up to 309 integer digits, a point and two decimals.
  char buf[400];
  // Fixed form with two decimals always yields a point and two satang digits; the sign is handled
  // separately.
  auto w = std::to_chars(buf, buf + sizeof buf, std::fabs(r), std::chars_format::fixed, 2);
  if (w.ec != std::errc()) return Value::error(CellError::Num);
  const std::string_view text(buf, static_cast<size_t>(w.ptr - buf));
  // 1234.5 prints as "1234.50", so whole is "1234" and satang is "50".
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view satang = text.substr(point + 1);
  auto is_zero = [](std::string_view s) { return s.find_first_not_of('0') == std::string_view::npos; };
  const bool whole_zero = is_zero(whole);
  const bool satang_zero = is_zero(satang);
  std::string out;
  if (r < 0 && !(whole_zero && satang_zero)) out += kMinus;
  // Whole baht are spoken when present, or when the whole amount is zero (kZero kBaht kExactly);
  // 0.50 speaks only the satang.
  if (!whole_zero || satang_zero) {
    out += thai_number_words(whole);
    out += kBaht;
  }
  if (satang_zero) {
    out += kExactly;
  } else {
    // The two satang digits are spelled as a number, so "05" gives kDigitWords[5].
    out += thai_number_words(satang);
    out += kSatang;
  }
  return Value::text(out);
}

}  // namespace tabryn::text

namespace tabryn::functions::fam {

namespace {

Value bahttext_impl(std::span<const Arg> args, FunctionEnv&) { return text::baht_text(args[0].value); }

constexpr FunctionDef kRows[] = {
    {"BAHTTEXT", kScalarKinds, "BAHTTEXT(number)", "Spells out a number in Thai words with Baht.", 1, 1,
     &bahttext_impl, Category::Text, false},
};

}  // namespace

std::span<const FunctionDef> bahttext_rows() { return kRows; }

}  // namespace tabryn::functions::fam
