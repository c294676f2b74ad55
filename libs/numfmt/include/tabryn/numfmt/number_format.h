// Number-format codes ("#,##0.00", "h:mm AM/PM", "[Red]0;@") and the compiled record they turn into.
// A code is compiled once; everything that shows a value works on the compiled record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabryn::numfmt {

enum class SectionKind : uint8_t { Number = 0, DateTime = 1, Text = 2, General = 3 };

enum class ConditionOp : uint8_t { Equal = 0, NotEqual = 1, Less = 2, LessEqual = 3, Greater = 4, GreaterEqual = 5 };

enum class ColorName : uint8_t { Black, Blue, Cyan, Green, Magenta, Red, White, Yellow, Indexed };

// A section's colour; `index` (1 to 56) means something only for Indexed.
struct SectionColor {
  ColorName color = ColorName::Black;
  uint8_t index = 0;
  bool operator==(const SectionColor&) const = default;
};

enum class DatePartKind : uint8_t {
  Year,
  Month,
  Minute,
  Day,
  Hour,
  Second,
  SubSecond,
  ElapsedHours,
  ElapsedMinutes,
  ElapsedSeconds,
  AmPm,
  AP,
};

// One date or time element. `count` is the number of letters written (decimal places for SubSecond);
// AP keeps the two letters as written ("a/p" shows "a" or "p").
struct DatePart {
  DatePartKind kind = DatePartKind::Year;
  uint8_t count = 0;
  char32_t ap_first = 0;
  char32_t ap_second = 0;
  bool operator==(const DatePart&) const = default;
};

enum class TokenTag : uint8_t {
  Literal = 0,
  Digit = 1,
  DecimalPoint = 2,
  Comma = 3,  // only between scanning and building
  Percent = 4,
  Exponent = 5,
  Slash = 6,
  Denominator = 7,
  Fill = 8,
  TextPlaceholder = 9,
  General = 10,
  DateTime = 11,
};

// One element of a section. The payload used depends on the tag: `str` for Literal and Denominator,
// `ch` for Digit ('0', '#', '?') and Fill, `upper`/`plus` for Exponent, `part` for DateTime.
struct FormatToken {
  TokenTag tag = TokenTag::Literal;
  bool upper = false;
  bool plus = false;
  char32_t ch = 0;
  DatePart part{};
  std::string str;

  static FormatToken literal(std::string text);
  static FormatToken digit(char32_t c);
  static FormatToken simple(TokenTag tag);
  static FormatToken exponent(bool upper, bool plus);
  static FormatToken denominator(std::string digits);
  static FormatToken fill(char32_t c);
  static FormatToken date(DatePart part);

  // The text the token stands for when demoted to a literal: a Literal's or Denominator's own text,
  // a Digit's character, ".", ",", "%", "E+"/"e-" and so on, "/"; empty for Fill, TextPlaceholder,
  // General and DateTime.
  std::string text() const;
  // Same tag and equal payloads.
  static bool eq(const FormatToken& a, const FormatToken& b) noexcept;
  bool operator==(const FormatToken& o) const noexcept { return eq(*this, o); }
  bool is_digit(char32_t c) const noexcept { return tag == TokenTag::Digit && ch == c; }
};

struct FormatSection {
  std::vector<FormatToken> tokens;  // display order, adjacent literals merged, no empty literal
  double condition_bound = 0;       // finite; meaningful only with condition_op
  std::optional<ConditionOp> condition_op;
  int32_t scale_commas = 0;   // scales the value down by thousands
  int32_t percent_count = 0;  // scales the value up by hundreds (Percent tokens stay in `tokens`)
  std::optional<SectionColor> color;
  bool grouping = false;
  bool has_text_placeholder = false;
  bool has_digits = false;  // Number kind only
  bool scientific = false;
  bool fraction = false;
  bool currency = false;
  bool has_fill = false;
  SectionKind kind = SectionKind::Number;
};

enum class FormatCategory : uint8_t {
  General,
  Number,
  Currency,
  Accounting,
  Date,
  Time,
  Percentage,
  Fraction,
  Scientific,
  Text,
  Special,
  Custom,
};

// "General", "Number", ..., "Custom".
std::string_view category_name(FormatCategory c) noexcept;

// A compiled format: immutable once built, shared through NumberFormatPtr.
struct NumberFormat {
  bool has_text_section = false;
  uint64_t text_section = 0;  // meaningful only with has_text_section
  std::string code;           // exactly as given, untrimmed
  std::vector<FormatSection> sections;  // empty for General, else 1 to 4
  uint64_t numeric_sections = 0;        // 0 to 3
  bool is_general = false;

  // The Format Cells category: decided by the first section, apart from the four Special codes.
  FormatCategory category() const;
};

using NumberFormatPtr = std::shared_ptr<const NumberFormat>;

// Codes longer than this many Unicode scalar values are the General format.
inline constexpr size_t kMaxFormatCodeChars = 255;
inline constexpr size_t kMaxSections = 4;

// Compiles any text; never fails. Meaningless characters become literal text, unknown bracket
// contents are dropped, a blank code, "General" (any case), "checkbox" and codes over 255 characters
// are the General format.
NumberFormatPtr compile(std::string_view code);

// The steps of compilation, each usable on its own.

// 1 to 4 section texts; quotes, escapes (`\`, `*`, `_`) and brackets keep their `;` from splitting,
// and text after a fourth `;` is ignored.
std::vector<std::string> split_sections(std::string_view code);

// A section as scanned: tokens (Comma included), the last condition and colour seen, the currency flag.
struct RawSection {
  std::vector<FormatToken> tokens;
  std::optional<std::pair<double, ConditionOp>> condition;
  std::optional<SectionColor> color;
  bool currency = false;
};

RawSection tokenize_section(std::string_view text);
FormatSection build_section(RawSection raw);
std::vector<FormatSection> parse_sections(const std::vector<std::string>& texts);

// Appends literal text, joining it to a trailing Literal; empty text changes nothing.
void push_literal(std::vector<FormatToken>& tokens, std::string_view text);

}  // namespace tabryn::numfmt
