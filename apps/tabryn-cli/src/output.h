// The texts the command-line program prints: its two JSON forms, the plain text of a JSON value and
// CSV fields.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tabryn::cli {

// JSON without any white space; object members in ascending byte order of their names, doubles with
// their shortest digits (".0" on whole values, exponent without "+" outside 1e-5..1e16), NaN and
// infinities as null. No line feed at the end.
std::string compact_json(const nlohmann::json& value);
// The same tokens with two-space indentation, one element or member per line; [] and {} when empty.
std::string pretty_json(const nlohmann::json& value);

// A number in plain positional notation, never with an exponent: whole numbers below 10^15 without a
// decimal point, everything else with the shortest digits that read back as the same double (2^60
// prints as 1152921504606847000). Negative zero prints as 0.
std::string plain_number_text(double x);

// The plain text of a JSON value: null is empty, booleans TRUE and FALSE, numbers as
// plain_number_text, strings unquoted, an {"error": text} object its text, other objects their compact
// JSON, and a list one line per element with the elements of an inner list joined by tabs.
std::string json_value_text(const nlohmann::json& value);

// One CSV field: quoted, with inner quotes doubled, when it holds the delimiter, a double quote, a
// line feed or a carriage return; otherwise unchanged.
std::string csv_field(std::string_view text, char delimiter);

}  // namespace tabryn::cli
