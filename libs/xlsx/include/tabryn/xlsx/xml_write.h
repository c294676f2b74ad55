// Escapes for XML text written by string formatting: element text, attribute values, the
// `_xHHHH_` scheme for characters XML cannot carry, the "t" element of a cell text, and numbers.
#pragma once

#include <string>
#include <string_view>

#include "tabryn/core/cell_ref.h"

namespace tabryn::xml {

// "&" "<" ">" escaped; characters XML 1.0 cannot carry dropped; quotes left as they are.
std::string escape_text(std::string_view text);
void append_escaped_text(std::string& out, std::string_view text);
// As escape_text, plus tab, line feed, carriage return and the quotation mark as references.
std::string escape_attr(std::string_view text);
void append_escaped_attr(std::string& out, std::string_view text);

// U+007F..U+009F and characters XML cannot carry as "_xHHHH_"; a literal "_xHHHH_" pattern gets
// its underscore escaped as "_x005F_" so that it reads back unchanged.
std::string encode_x_escapes(std::string_view text);
// Reverses encode_x_escapes; text without "_x" comes back as it is.
std::string decode_x_escapes(std::string_view text);

// The complete "t" element of a cell or shared-string text, with xml:space="preserve" when the
// text starts or ends with white space or holds a line feed.
std::string escape_cell_text(std::string_view text);

// "0" for non-finite numbers; whole numbers below 1e15 as integers; otherwise the shortest text
// that reads back exactly, in scientific form ("1E16", "1.5E-5") at 1e16 and up or below 1e-4.
std::string format_number(double x);
void append_number(std::string& out, double x);

}  // namespace tabryn::xml

namespace tabryn::xlsx {

// The absolute A1 text of a range: "$A:$C", "$1:$5", "$B$3" or "$A$1:$C$5".
std::string range_fmt_absolute(const RangeRef& range);

}  // namespace tabryn::xlsx
