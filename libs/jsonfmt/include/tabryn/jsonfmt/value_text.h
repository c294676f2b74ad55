// JSON values in memory (nlohmann::json) to and from text, with this format's own reader and writers:
// its messages, positions and nesting limit on the way in, its escapes and number texts on the way
// out. Objects keep their keys in ascending byte order, as nlohmann::json holds them.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/jsonfmt/error.h"

namespace tabryn::json {

class JsonReader;
class PrettyJsonWriter;

// Reads one value of any kind at the reader's position into `out`. A key given twice keeps the
// later value. Integers stay integers (unsigned when not negative); other numbers are doubles.
bool read_any(JsonReader& rd, nlohmann::json& out);

// The whole text as one JSON value; only whitespace may follow it.
std::expected<nlohmann::json, JsonError> parse_json(std::string_view text);

// Compact text: no whitespace at all ({"a":[1,2.5]}). Numbers that are not finite are null; other
// doubles use the shortest digits with ".0" on whole values and an exponent without "+" ("1e16").
std::string to_compact_text(const nlohmann::json& value);
void append_compact_text(std::string& out, const nlohmann::json& value);
// The same in the pretty layout of the workbook file (two-space indent).
std::string to_pretty_text(const nlohmann::json& value);
void write_value(PrettyJsonWriter& w, const nlohmann::json& value);

}  // namespace tabryn::json
