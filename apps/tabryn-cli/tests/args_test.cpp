/*
 * Checks how parse_args splits arguments into positionals, value options and flags, and how
 * check_positionals holds the positional count to a list of labels. Both tests drive the parser
 * through the same small option set.
 */
#include <gtest/gtest.h>

#include "cli.h"

using namespace tabryn::cli;

namespace {
// Declares four options that take values and two flags, so the tests can tell the two kinds apart.
std::expected<ParsedArgs, std::string> parse(std::vector<std::string> args) {
  static constexpr std::string_view values[] = {"in", "sheet", "cell", "range"};
  static constexpr std::string_view flags[] = {"json", "csv"};
  return parse_args(args, values, flags);
}
}  // namespace

TEST(Args, ParsesOptionsAndPositionals) {
  // A value option takes the next argument even when it starts with "--", so "--json" becomes a
  // value of --sheet and the flag stays unset. "-x", "--" and "-" are kept as positionals. For a
  // repeated option, value gives the last value and all_values gives every value in order.
  auto p = parse({"=1+1", "--sheet", "--json", "--range=A1:B2", "-x", "--", "-", "--csv", "--sheet", "S3"});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->positionals, (std::vector<std::string>{"=1+1", "-x", "--", "-"}));
  EXPECT_EQ(p->value("sheet"), "S3");
  EXPECT_EQ(p->all_values("sheet"), (std::vector<std::string>{"--json", "S3"}));
  EXPECT_EQ(p->value("range"), "A1:B2");
  EXPECT_TRUE(p->has_flag("csv"));
  EXPECT_FALSE(p->has_flag("json"));
  EXPECT_EQ(parse({"--range="})->value("range"), "");
}

// A flag written with "=value" counts as unknown. When several arguments are wrong, the first one
// decides the message, so --nope is reported before the dangling --range.
TEST(Args, Errors) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"a.xlsx", "--range"}, "--range needs a value"},
      {{"a.xlsx", "--json=1"}, "unknown option --json"},
      {{"--nope=3", "--range"}, "unknown option --nope"},
      {{"--zzz"}, "unknown option --zzz"},
  };
  for (auto& c : cases) {
    auto p = parse(c.args);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error(), c.error);
  }
}

// Too few positionals name the first missing label and then the usage text. Too many quote the
// first extra argument. An exact count passes.
TEST(Args, PositionalChecks) {
  static constexpr std::string_view labels[] = {"<in>", "<out>"};
  ParsedArgs one{{"a.xlsx"}, {}, {}};
  auto r = check_positionals(one, labels);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().substr(0, 20), "missing <out>\nusage:");
  ParsedArgs three{{"a", "b", "c"}, {}, {}};
  EXPECT_EQ(check_positionals(three, labels).error(), "unexpected argument `c`");
  ParsedArgs two{{"a", "b"}, {}, {}};
  EXPECT_TRUE(check_positionals(two, labels));
}
