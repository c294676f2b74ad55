// Criteria of COUNTIF, SUMIF, the *IFS functions and the database functions ("10", ">=10", "<>apple", "a*",
// "=", ""), and the wildcard patterns that criteria share with the lookup functions and SEARCH.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/core/value.h"

namespace tabryn::criteria {

// The longest criterion text, in UTF-16 code units.
inline constexpr size_t kMaxCriteriaUnits = 255;

enum class CriteriaOp : uint8_t { Eq = 0, Ne = 1, Lt = 2, Le = 3, Gt = 4, Ge = 5 };

// One unit of a compiled wildcard pattern: a literal character (already lower-cased), "?" or "*".
struct PatternUnit {
  enum class Kind : uint8_t { Literal, AnyOne, AnyRun };
  Kind kind = Kind::Literal;
  char32_t ch = 0;
  bool operator==(const PatternUnit&) const = default;
};
using Pattern = std::vector<PatternUnit>;

struct CriteriaOperand {
  enum class Kind : uint8_t { Number, Bool, Error, Text, LongText, Blank };
  Kind kind = Kind::Blank;
  double number = 0;
  bool boolean = false;
  CellError error = CellError::Null;
  std::string text;  // Text and LongText, as written (case is folded only when matching)
};

// A parsed condition. Build it once per criteria argument (or criteria cell) and test every cell with
// matches(); a Text operand's wildcard pattern is compiled when the criterion is built, not per test.
class Criteria {
 public:
  CriteriaOperand operand;
  CriteriaOp op = CriteriaOp::Eq;
  bool empty = false;  // made from the empty text: matches Empty and zero-length text only

  // The criterion of a criteria argument: an array stands for its first element; Number, Bool and Error are
  // tested for equality; Empty means "equal to 0"; a text of more than 255 UTF-16 units is #VALUE!.
  static std::expected<Criteria, CellError> from_value(const Value& v);
  // As from_value, but an over-long text is cut to its longest prefix of whole characters within 255 units.
  static Criteria parse_operator(const Value& v);
  // The criterion of a text: an optional operator (">=", "<=", "<>", "<", "=", ">"), then a number by the
  // typed-input rules (trimmed), TRUE/FALSE, an error literal, or a text matched with wildcards.
  static Criteria parse_text(std::string_view text);

  // Whether one cell value satisfies the criterion.
  bool matches(const Value& v) const;

  // The compiled pattern of a Text operand (empty otherwise).
  const Pattern& pattern() const noexcept { return pattern_; }

 private:
  void compile();
  Pattern pattern_;
  bool pattern_literal_ = false;  // the pattern has no "?" or "*"
};

// Reads a wildcard pattern: "*" any run, "?" one character, "~x" the literal x, a final "~" a literal "~".
// Literals are lower-cased like lowercase_char.
Pattern compile_pattern(std::string_view text);
// Matches the units against lower-cased characters: the whole text, or (whole false) a prefix of it.
bool wildcard_match(std::span<const PatternUnit> pattern, std::span<const char32_t> text, bool whole);
// Compiles the pattern, lower-cases the text and matches the whole text.
bool wildcard_equals(std::string_view pattern, std::string_view text);
// The pattern holds "?" or "*" as wildcards, or a "~" anywhere.
bool has_wildcards(std::string_view text);

// The lower-casing of patterns and compared texts: A-Z by the ASCII rule, characters from U+00C0 up by the
// first character of their Unicode lowercase mapping, others unchanged.
char32_t lowercase_char(char32_t cp) noexcept;

// Orders a value against a criterion number: equal when identical, or when within 1e-13 of the larger
// magnitude and equal after rounding both to 15 significant digits (0.1+0.2 equals 0.3).
Ordering compare_numbers(double v, double c) noexcept;

}  // namespace tabryn::criteria

namespace tabryn::text {

// The characters of a text lower-cased one by one with criteria::lowercase_char.
std::vector<char32_t> lowercase_chars(std::string_view text);

// The core of SEARCH: the first position (0-based, in characters) at or after `start` from which the wildcard
// pattern matches a prefix of the rest of the text; an empty pattern is found at `start` when start is not
// beyond the text's length. Nothing when not found.
std::optional<size_t> find_chars_from(std::string_view pattern, std::string_view text, size_t start);

}  // namespace tabryn::text
