// The JSON text reader: syntax faults with their messages and positions, nesting, numbers, strings,
// and the record rules (missing, duplicate and skipped keys, array form, integer widths).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "tabryn/jsonfmt/records.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/model/cell_store.h"

namespace tabryn::json {
namespace {

// Turns a parse of `text` into one comparable string: "ok" on success, otherwise the fault's text,
// which holds the message followed by its line and column, so each table row below is a single
// equality check.
std::string parse_error(std::string_view text) {
  auto r = parse_json(text);
  return r ? std::string("ok") : r.error().text();
}

// Same shape as parse_error, but reads the text as a record of type T, so record rules such as
// missing or duplicate keys show up in the returned string.
template <class T>
std::string record_error(std::string_view text) {
  auto r = from_json_text<T>(text);
  return r ? std::string("ok") : r.error().text();
}

TEST(JsonReader, SyntaxFaultsCarryMessageLineAndColumn) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{}  \n\r\t ", "ok"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"nul!", "expected ident at line 1 column 4"},
      {"?", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"1e-400", "ok"},
      {"NaN", "expected value at line 1 column 1"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud83d\\ude00\"", "ok"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xc3\xa9\"", "ok"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"[\n  1,\n  tru\n]", "expected ident at line 4 column 0"},
      {"[\n  1,\n  x\n]", "expected value at line 3 column 3"},
  };
  // SCOPED_TRACE labels any failing expectation with the input text, since the table rows carry no
  // names of their own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_error(c.text), c.expected);
  }
}

// The limit is reached between 127 and 128 open brackets: 128 fails at column 128, which is the
// 128th `[` itself.
TEST(JsonReader, NestingLimitCountsOnlyValuesBeingRead) {
  auto nest = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_EQ(parse_error(nest(127)), "ok");
  EXPECT_EQ(parse_error(nest(128)), "recursion limit exceeded at line 1 column 128");
  // A skipped value may be deeper than the limit: an unknown key of a record.
  std::string deep = "{\"row\": 1, \"extra\": " + nest(5000) + ", \"col\": 2}";
  // The `extra` key is not a field of CellRef, so its 5000-deep value is skipped rather than read,
  // and the limit does not apply to it; reading must still reach `col` afterwards.
  auto r = from_json_text<CellRef>(deep);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->col, 2u);
  // Deeply nested objects do not exhaust the stack either.
  std::string objects;
  // 100000 nested objects under the unknown key `x`, far past the limit, check that skipping does
  // not recurse once per level.
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  EXPECT_EQ(record_error<CellRef>("{\"x\": " + objects + "1" + std::string(100000, '}') + ", \"row\": 0, \"col\": 0}"),
            "ok");
}

// Parses into a generic value rather than a record: a repeated key keeps its last value, and each
// number keeps the kind its spelling implies.
TEST(JsonReader, ValuesKeepNumberKindsAndLaterDuplicateKeys) {
  auto v = parse_json(R"({"b": [1, -2, 2.5, -0, 1e2, 18446744073709551616], "a": "x\u00e9", "a": "y"})");
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["a"], "y");
  const auto& b = (*v)["b"];
  // A non-negative integer reads as unsigned, a negative one as signed, and any fraction or
  // exponent as a float.
  EXPECT_TRUE(b[0].is_number_unsigned());
  EXPECT_TRUE(b[1].is_number_integer());
  EXPECT_TRUE(b[2].is_number_float());
  EXPECT_TRUE(b[3].is_number_float());  // "-0" is a float
  EXPECT_TRUE(std::signbit(b[3].get<double>()));
  EXPECT_EQ(b[4].get<double>(), 100.0);
  // 18446744073709551616 is 2^64, one past the largest unsigned 64-bit integer, so it is held as a
  // double instead of failing.
  EXPECT_EQ(b[5].get<double>(), 18446744073709551616.0);
  // The compact form lists keys in sorted order and writes every float with a fraction or
  // exponent, so `-0` becomes `-0.0` and `1e2` becomes `100.0`.
  EXPECT_EQ(to_compact_text(*v), R"({"a":"y","b":[1,-2,2.5,-0.0,100.0,1.8446744073709552e19]})");
}

TEST(JsonReader, RecordRules) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Key names match case-sensitively: `Row` is skipped as unknown, so `row` is reported missing at
  // the closing brace. u32 accepts 0 through 4294967295, and any float is refused even when it is
  // whole.
  const Case cases[] = {
      {R"({"row": 1, "col": 2})", "ok"},
      {R"({"col": 2, "comment_by_tool": [1, {"x": null}], "row": 1})", "ok"},
      {"[1, 2]", "ok"},
      {R"({"row": 1})", "missing field `col` at line 1 column 10"},
      {R"({})", "missing field `row` at line 1 column 2"},
      {R"({"Row": 1, "col": 2})", "missing field `row` at line 1 column 20"},
      {R"({"row": 1, "row": 1, "col": 2})", "duplicate field `row` at line 1 column 16"},
      {"[1]", "invalid length 1, expected struct CellRef with 2 elements at line 1 column 3"},
      {"[1, 2, 3]", "trailing characters at line 1 column 8"},
      {"[1, 2,]", "trailing comma at line 1 column 7"},
      {R"("A1")", "invalid type: string \"A1\", expected struct CellRef at line 1 column 4"},
      {"null", "invalid type: null, expected struct CellRef at line 1 column 4"},
      {R"({"row": -1, "col": 0})", "invalid value: integer `-1`, expected u32 at line 1 column 10"},
      {R"({"row": 4294967296, "col": 0})", "invalid value: integer `4294967296`, expected u32 at line 1 column 18"},
      {R"({"row": 1.0, "col": 0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 11"},
      {R"({"row": 5e0, "col": 0})", "invalid type: floating point `5.0`, expected u32 at line 1 column 11"},
      {R"({"row": -0, "col": 0})", "invalid type: floating point `-0.0`, expected u32 at line 1 column 10"},
      {R"({"row": "5", "col": 0})", "invalid type: string \"5\", expected u32 at line 1 column 11"},
      {R"({"row": [5], "col": 0})", "invalid type: sequence, expected u32 at line 1 column 8"},
      {R"({"row": true, "col": 0})", "invalid type: boolean `true`, expected u32 at line 1 column 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(record_error<CellRef>(c.text), c.expected);
  }
  // The array form fills the fields in order, so `[1, 2]` yields row 1 and col 2.
  auto r = from_json_text<CellRef>("[1, 2]");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (CellRef{1, 2}));
}

TEST(JsonReader, HostileBytesNeverCrash) {
  const std::string seed =
      R"j({"bands": {"0": {"rows": {"2": {"1": {"value": {"v": [1, {"t": "Text", "v": "a\u00e9"}], "t": "Array"},)j"
      R"j( "formula": {"text": "SUM(A1:B2)", "array": {"start": {"row": 0, "col": 0}, "end": [1, 1]}}, "style": 3}}}}}, "len": 1})j";
  // A fixed seed makes the 3000 mutated inputs identical on every run, so a failure can be
  // reproduced.
  std::mt19937 rng(12345);
  // `sizeof alphabet - 1` below leaves out the terminating NUL, so only the listed characters are
  // ever drawn.
  const char alphabet[] = "{}[]\",:0123456789.-+eE \\untfal\x01\xff\xc3";
  for (int iter = 0; iter < 3000; ++iter) {
    std::string s = seed;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t pos = rng() % s.size();
      switch (rng() % 3) {
        case 0: s[pos] = alphabet[rng() % (sizeof alphabet - 1)]; break;
        // Removes 1 to 3 characters; erase stops at the end of the string when fewer remain.
        case 1: s.erase(pos, 1 + rng() % 3); break;
        default: s.insert(pos, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
      }
      if (s.empty()) s = "{";
    }
    // Both readers see the same mutated bytes. Apart from not crashing, a failure must still carry
    // a non-empty message, and a parse fault must report a line of at least 1.
    auto store = from_json_text<CellStore>(s);
    auto any = parse_json(s);
    if (!store) {
      EXPECT_FALSE(store.error().message.empty());
    }
    if (!any) {
      EXPECT_GE(any.error().line, 1u);
    }
  }
}

}  // namespace
}  // namespace tabryn::json
