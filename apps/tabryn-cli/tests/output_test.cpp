/*
 * Pins the text the output helpers produce: compact and pretty JSON with sorted keys, the plain
 * number form, the cell-style text of a JSON value and CSV field quoting. Each table case runs
 * under SCOPED_TRACE, so a failure names the expected text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "output.h"

using namespace tabryn::cli;
using nlohmann::json;

TEST(Output, CompactAndPrettyForms) {
  json obj = json::object();
  obj["result"] = 1;
  obj["command"] = "x";
  // Keys come out sorted rather than in insertion order: "command" was set after "result" but
  // prints first, and the compact form puts no spaces around separators.
  EXPECT_EQ(compact_json(obj), R"({"command":"x","result":1})");
  EXPECT_EQ(compact_json(json{{"b", 1}, {"a", json::array({true, nullptr})}}), R"({"a":[true,null],"b":1})");

  // A scalar prints the same in both forms, so one table checks compact_json and pretty_json
  // together.
  struct Case {
    json value;
    const char* text;
  } cases[] = {
      {json(3.0), "3.0"},
      {json(3), "3"},
      {json(1e16), "1e16"},
      {json(1e15), "1000000000000000.0"},
      {json(uint64_t{18446744073709551615ull}), "18446744073709551615"},
      {json(1e-6), "1e-6"},
      {json(0.000015), "0.000015"},
      {json(-0.0), "-0.0"},
      {json(std::numeric_limits<double>::quiet_NaN()), "null"},
      {json(std::numeric_limits<double>::infinity()), "null"},
      {json("a\n\t\x01\xC3\xA9/\x7F"), "\"a\\n\\t\\u0001\xC3\xA9/\x7F\""},
  };
  // A whole double keeps a trailing .0, which tells 3.0 apart from the integer 3. Exponent form
  // starts between 1e15 and 1e16. NaN and infinity both print as null.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(compact_json(c.value), c.text);
    EXPECT_EQ(pretty_json(c.value), c.text);
  }

  // Empty containers stay on one line as [] and {}, while non-empty ones break with two spaces of
  // indent per level.
  EXPECT_EQ(pretty_json(json{{"a", json::array()}, {"b", json::object()}}), "{\n  \"a\": [],\n  \"b\": {}\n}");
  EXPECT_EQ(pretty_json(json::array({1})), "[\n  1\n]");
  EXPECT_EQ(pretty_json(json{{"a", json::array({json{{"b", nullptr}}})}}),
            "{\n  \"a\": [\n    {\n      \"b\": null\n    }\n  ]\n}");
}

// The plain form drops the sign of zero and any trailing .0, and never uses an exponent: 1.5e-7
// writes as 0.00000015 and 1e21 in full. For 2^60 only the leading significant digits are kept and
// the rest are zeros.
TEST(Output, PlainNumberText) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {3, "3"},
      {-42, "-42"},
      {-0.0, "0"},
      {0.25, "0.25"},
      {0.1, "0.1"},
      {1e15, "1000000000000000"},
      {1152921504606846976.0, "1152921504606847000"},
      {1.5e-7, "0.00000015"},
      {-2.5, "-2.5"},
      {123456.789, "123456.789"},
      {1e21, "1000000000000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(plain_number_text(c.x), c.text);
  }
}

// Null is empty and booleans are uppercase. An object with a string error shows only that string;
// other objects print as compact JSON. A 2-D array joins cells with tabs and rows with newlines. A
// flat array puts each element on its own line.
TEST(Output, JsonValueText) {
  struct Case {
    json value;
    const char* text;
  } cases[] = {
      {json(nullptr), ""},
      {json(true), "TRUE"},
      {json(false), "FALSE"},
      {json(3), "3"},
      {json(3.0), "3"},
      {json("a b"), "a b"},
      {json{{"error", "#DIV/0!"}}, "#DIV/0!"},
      {json{{"error", 7}}, R"({"error":7})"},
      {json{{"x", 1}}, R"({"x":1})"},
      {json::array({json::array({1, 2}), json::array({3, "x"})}), "1\t2\n3\tx"},
      {json::array({1, nullptr, json::array({true})}), "1\n\nTRUE"},
      {json::array(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(json_value_text(c.value), c.text);
  }
}

// A field is quoted only when it holds the separator, a double quote, a newline or a carriage
// return, and inner quotes are doubled. Tabs and runs of spaces stay bare.
TEST(Output, CsvField) {
  struct Case {
    const char* text;
    const char* field;
  } cases[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"tab\tand  spaces", "tab\tand  spaces"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(csv_field(c.text, ','), c.field);
  }
  // Only the given separator triggers quoting, so a comma needs no quotes when the separator is a
  // semicolon.
  EXPECT_EQ(csv_field("a;b", ';'), "\"a;b\"");
  EXPECT_EQ(csv_field("a,b", ';'), "a,b");
}
