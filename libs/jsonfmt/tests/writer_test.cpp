// The pretty writer's layout, string escapes and number texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "tabryn/jsonfmt/number_format.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/jsonfmt/writer.h"

namespace tabryn::json {
namespace {

// Tests the number formatter, the pretty writer and the value texts by comparing whole output
// strings. Number cases check shortest digits, a ".0" kept on whole numbers, where exponent form
// starts for each width, and null for NaN and infinity. The writer test makes begin, key, write
// and end calls in nesting order. The value-text test checks sorted keys, compact and pretty
// layouts, and a parse round trip.
TEST(NumberFormat, ShortestDigitsAtTheFieldsWidth) {
  struct Case {
    double x;
    std::string f64;
  };
  // For doubles, 1e15 is written in full but 1e16 becomes "1e+16"; 0.00001 stays plain but
  // 0.000001 becomes "1e-6".
  const Case f64_cases[] = {
      {42, "42.0"},
      {0.5, "0.5"},
      {1234567.25, "1234567.25"},
      {0, "0.0"},
      {-0.0, "-0.0"},
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {0.1, "0.1"},
      {1.5e-7, "1.5e-7"},
      {-2.5e300, "-2.5e+300"},
      {123.4, "123.4"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : f64_cases) {
    SCOPED_TRACE(c.f64);
    EXPECT_EQ(format_f64(c.x), c.f64);
  }
  struct F32Case {
    float x;
    std::string text;
  };
  // Floats use their own shortest digits, so 123456789.0f prints as "123456790.0"; exponent form
  // starts at 1e13 and 1e-7, unlike the double limits above.
  const F32Case f32_cases[] = {
      {64.0f, "64.0"},        {0.7f, "0.7"},          {0.000001f, "0.000001"},
      {0.0000001f, "1e-7"},   {1e13f, "1e+13"},       {123456789.0f, "123456790.0"},
      {8.3f, "8.3"},          {3.4028235e38f, "3.4028235e+38"}, {1e12f, "1000000000000.0"},
  };
  for (const auto& c : f32_cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_f32(c.x), c.text);
  }
  // The short form drops the "+" in the exponent and still keeps ".0" on whole numbers.
  EXPECT_EQ(format_f64_short(1e16), "1e16");
  EXPECT_EQ(format_f64_short(2.0), "2.0");
}

TEST(PrettyWriter, LayoutEscapesAndEmptyContainers) {
  std::string out;
  PrettyJsonWriter w(out);
  w.begin_object();
  w.write_key("sheets");
  w.begin_array();
  w.begin_element();
  w.begin_object();
  w.write_key("name");
  w.write_str("a\"b\\c\td\x01\x1f/\x7f\xc3\xa9\b\f\n\r");
  w.write_key("empty_list");
  // An empty container is written inline as [] or {} with no inner line break.
  w.begin_array();
  w.end_array();
  w.write_key("empty_map");
  w.begin_object();
  w.end_object();
  w.end_object();
  w.end_array();
  w.write_key("names");
  w.begin_array();
  w.end_array();
  w.write_key("n");
  w.write_signed(-5);
  w.end_object();
  EXPECT_EQ(out,
            "{\n"
            "  \"sheets\": [\n"
            "    {\n"
            "      \"name\": \"a\\\"b\\\\c\\td\\u0001\\u001f/\x7f\xc3\xa9\\b\\f\\n\\r\",\n"
            "      \"empty_list\": [],\n"
            "      \"empty_map\": {}\n"
            "    }\n"
            "  ],\n"
            "  \"names\": [],\n"
            "  \"n\": -5\n"
            "}");
}

TEST(ValueText, CompactAndPrettyTextsOfValuesInMemory) {
  nlohmann::json v = {{"b", {1, 2.5, nullptr, true}}, {"a", "x"}, {"c", nlohmann::json::object()}};
  EXPECT_EQ(to_compact_text(v), R"({"a":"x","b":[1,2.5,null,true],"c":{}})");
  EXPECT_EQ(to_pretty_text(v), "{\n  \"a\": \"x\",\n  \"b\": [\n    1,\n    2.5,\n    null,\n    true\n  ],\n  \"c\": {}\n}");
  nlohmann::json nf = std::nan("");
  EXPECT_EQ(to_compact_text(nf), "null");
  auto back = parse_json(to_pretty_text(v));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, v);
}

}  // namespace
}  // namespace tabryn::json
