/*
 * Tests the script reader. A command text becomes an id and parameters, or nothing, and malformed
 * texts give errors with fixed openings. Script text splits into lines, and secrets found anywhere
 * in the parameters are masked in messages as whole words only.
 */
#include <gtest/gtest.h>

#include "script.h"
#include "secret_mask.h"

using namespace tabryn::cli;
using nlohmann::json;

// A text is one of: blank, a comment starting with # or //, an id alone, an id followed by =, a
// space or a tab and then JSON params, or a JSON object. The text x= gives empty object params. In
// the JSON form, command beats id, and params is taken as given even when null or an array, while
// other fields are ignored.
TEST(Script, CommandTexts) {
  struct Case {
    const char* text;
    const char* id;  // null: nothing (blank or comment)
    json params;
  } cases[] = {
      {"", nullptr, {}},
      {"   \t ", nullptr, {}},
      {"# comment {", nullptr, {}},
      {"  // also a comment", nullptr, {}},
      {"sheet.next", "sheet.next", json::object()},
      {"  sheet.next  ", "sheet.next", json::object()},
      {R"(cell.set={"cell":"A1","input":"5"})", "cell.set", json{{"cell", "A1"}, {"input", "5"}}},
      {R"(cell.set {"cell":"A1"})", "cell.set", json{{"cell", "A1"}}},
      {"cell.get\t{\"cell\":\"B2\"}", "cell.get", json{{"cell", "B2"}}},
      {"view.zoom={\"percent\":150}", "view.zoom", json{{"percent", 150}}},
      {"x=5", "x", json(5)},
      {"x=", "x", json::object()},
      {R"({"id": "sheet.next"})", "sheet.next", json::object()},
      {R"({"command": "sheet.next", "id": "x"})", "sheet.next", json::object()},
      {R"({"command": "cell.get", "params": null})", "cell.get", json(nullptr)},
      {R"({"command": "cell.get", "params": [1], "other": 2})", "cell.get", json::array({1})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = parse_json_command(c.text);
    ASSERT_TRUE(r) << r.error();
    if (!c.id) {
      // An empty optional is a successful parse of a line that carries no command.
      EXPECT_FALSE(*r);
      continue;
    }
    ASSERT_TRUE(*r);
    EXPECT_EQ((*r)->id, c.id);
    EXPECT_EQ((*r)->params, c.params);
  }
}

// A non-string command is an error even when an id is present. With a space before =, the space is
// the separator, so the params text begins with = and fails to parse.
TEST(Script, CommandTextErrors) {
  struct Case {
    const char* text;
    const char* error_start;
  } cases[] = {
      {R"({"command": 5, "id": "sheet.next"})", "JSON command needs a `command` field"},
      {R"({"params": {}})", "JSON command needs a `command` field"},
      {R"({"command": "x")", "bad JSON: EOF while parsing an object at line 1"},
      {R"({"command": "x"} trailing)", "bad JSON: "},
      {R"(cell.set = {"cell":"A1"})", "cell.set: bad JSON params: "},
      {"cell.set {oops}", "cell.set: bad JSON params: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = parse_json_command(c.text);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(c.error_start)) << r.error();
  }
}

TEST(Script, LinesAndSecrets) {
  // Lines split at \n with one trailing \r dropped, so a\r\r\n keeps one \r. A final newline adds
  // no empty line, and an empty text gives no lines.
  EXPECT_EQ(script_lines("a\r\nb\n\nc"), (std::vector<std::string_view>{"a", "b", "", "c"}));
  EXPECT_EQ(script_lines("a\n"), (std::vector<std::string_view>{"a"}));
  EXPECT_EQ(script_lines("a\r\r\n"), (std::vector<std::string_view>{"a\r"}));
  EXPECT_TRUE(script_lines("").empty());

  // Secrets are the string values under password and passphrase keys in any letter case, at any
  // depth, including inside arrays. Other values, such as the sheet name, stay visible.
  json params{{"sheet", "S"}, {"protect", {{"Password", "hunter2"}}}, {"list", json::array({{{"passphrase", "pp"}}})}};
  EXPECT_EQ(mask_secrets("bad hunter2 and pp; S stays", params), "bad *** and ***; S stays");
  // Null params mask nothing.
  EXPECT_EQ(mask_secrets("nothing", json(nullptr)), "nothing");
}

// A secret is masked only where no letter or digit touches either end, so xabc and abc1 stay
// unmasked. For -k-, the neighbours x and y bind, so only the free-standing copy is masked.
TEST(Script, SecretsAreMaskedOnlyAsWholeWords) {
  struct Case {
    const char* password;
    const char* text;
    const char* masked;
  } cases[] = {
      {"y", "The password you supplied is wrong: y", "The password you supplied is wrong: ***"},
      {"a", "a table can't take `a`", "*** table can't take `***`"},
      {"pass", "password pass passes (pass)", "password *** passes (***)"},
      {"abc", "abc", "***"},
      {"abc", "xabc abcx abc1 1abc", "xabc abcx abc1 1abc"},
      // Letters and digits beyond ASCII bind too; other characters bound the word.
      {"abc", "\xC3\xA9" "abc abc\xC3\xA9 \xE2\x80\x9C" "abc\xE2\x80\x9D",
       "\xC3\xA9" "abc abc\xC3\xA9 \xE2\x80\x9C***\xE2\x80\x9D"},
      // A secret that starts or ends with punctuation is bounded by what stands next to it.
      {"-k-", "x-k-y -k-", "x-k-y ***"},
      // Overlapping occurrences: the first whole one wins.
      {"aa", "aaa aa", "aaa ***"},
      {"x y", "x y x yz", "*** x yz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(mask_secrets(c.text, json{{"password", c.password}}), c.masked);
  }
  // The longer of two secrets is masked whole even when the shorter is part of it.
  EXPECT_EQ(mask_secrets("bad open sesame", json{{"password", "open"}, {"passphrase", "open sesame"}}), "bad ***");
}

