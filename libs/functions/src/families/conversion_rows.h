// The sub-family tables of text search and character codes, number and text conversions, text splitting,
// regular expressions and Thai number words (text family), Roman numerals and bases (math family), and the
// engineering family's sub-families.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tabryn/functions/function_def.h"

namespace tabryn::functions::fam {

std::span<const FunctionDef> text_search_rows();   // SUBSTITUTE, REPLACE, FIND, SEARCH, CHAR, CODE, ...
std::span<const FunctionDef> text_convert_rows();  // VALUE, NUMBERVALUE, FIXED, DOLLAR, VALUETOTEXT, ...
std::span<const FunctionDef> text_split_rows();    // TEXTBEFORE, TEXTAFTER, TEXTSPLIT
std::span<const FunctionDef> regex_rows();         // REGEXTEST, REGEXEXTRACT, REGEXREPLACE
std::span<const FunctionDef> bahttext_rows();      // BAHTTEXT
std::span<const FunctionDef> numeral_rows();       // ROMAN, ARABIC, BASE, DECIMAL

std::span<const FunctionDef> radix_rows();    // BIN2DEC ... OCT2HEX, the bit operations, DELTA, GESTEP
std::span<const FunctionDef> unit_rows();     // CONVERT
std::span<const FunctionDef> complex_rows();  // COMPLEX and the IM functions
std::span<const FunctionDef> bessel_rows();   // ERF, ERF.PRECISE, ERFC, ERFC.PRECISE, BESSELJ ... BESSELK

// The sub-family tables of the engineering family, in the order its rows are looked up.
std::vector<std::span<const FunctionDef>> engineering_parts();

}  // namespace tabryn::functions::fam

namespace tabryn::text {

// FIND, FINDB (search false) and SEARCH, SEARCHB (search true) over their argument list: the 1-based
// character position, or #VALUE! when not found or the start is out of range.
Value find_position(std::span<const functions::Arg> args, bool search);

// The magnitude of x with max(decimals, 0) digits after a "." (none without decimals), and with commas
// between groups of three integer digits when asked; x has already been rounded to `decimals`.
std::string format_fixed(double x, int decimals, bool commas);
// DOLLAR and USDOLLAR over their argument list: "$1,234.57" or "($1,234.57)".
Value dollar_text(std::span<const functions::Arg> args);
// A value as text: a number's General text, a text itself (strict: in double quotes, inner quotes
// doubled), an error's literal, "TRUE"/"FALSE", Empty the empty text.
std::string value_to_text(const Value& v, bool strict);
// TEXTBEFORE (before true) and TEXTAFTER over their argument list.
Value text_before_after(std::span<const functions::Arg> args, bool before);
// TEXTSPLIT over its argument list: the grid as an array, or an error.
Value text_split(std::span<const functions::Arg> args);

}  // namespace tabryn::text

namespace tabryn::engineering {

// The digits of v in `base` (2 to 36), most significant first, upper-case letters; "0" for 0.
std::string radix_digits(uint64_t v, int base);
// v written in base 2, 8 or 16: ten digits in two's complement when negative (places ignored), otherwise
// padded with zeros to trunc(places) when given; #NUM! outside the base's range or for bad places.
Value to_radix_text(int64_t v, int base, std::optional<double> places);
// BIN2*, OCT2* and HEX2* over their argument list, from base 2, 8 or 16 to base 2, 8, 10 or 16.
Value convert_from_radix(std::span<const functions::Arg> args, int from, int to);
// DEC2BIN, DEC2OCT and DEC2HEX over their argument list.
Value decimal_to_radix(std::span<const functions::Arg> args, int to);

}  // namespace tabryn::engineering

namespace tabryn::engineering {

// The sums P and Q of the asymptotic expansion of the Bessel functions of large argument t, mu = 4n^2.
std::pair<double, double> hankel_pq(double mu, double t);

// CONVERT over its argument list: the number in the target unit, #N/A for unknown or mismatched units.
Value convert(std::span<const functions::Arg> args);

}  // namespace tabryn::engineering

namespace tabryn::engineering {

// A complex argument as read: its parts and its suffix ('i', 'j', or '\0' for none).
struct ComplexArg {
  double re = 0;
  double im = 0;
  char suffix = 0;
};

// Reads a complex argument: Empty and "" are 0, a number is real, text is "a+bi" and its short forms;
// a boolean is #VALUE!, an error value itself, text that does not parse #NUM!.
std::expected<ComplexArg, CellError> parse_complex(const Value& value);
// The strict reader of one part: digits, signs, "." and exponent letters only, finite.
std::optional<double> read_plain_number(std::string_view text);
// (re, im) written as complex text with `suffix` ('\0' writes "i"), each part rounded to 15 significant
// digits and unit coefficients left out; #NUM! when a part is not finite.
Value format_complex(double re, double im, char suffix);

}  // namespace tabryn::engineering

namespace tabryn::text {

// The Thai words of a whole number given as decimal digits (leading zeros and other characters skipped);
// "ศูนย์" when no digit but zeros is left.
std::string thai_number_words(std::string_view digits);
// BAHTTEXT of one argument.
Value baht_text(const Value& arg);

}  // namespace tabryn::text
