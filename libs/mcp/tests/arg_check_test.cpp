// Tool arguments against the input schemas: the first failure, with its exact text.
#include <gtest/gtest.h>

#include "tabryn/mcp/arg_check.h"

namespace tabryn::mcp {
namespace {

using J = nlohmann::json;

// Each case names a tool, its JSON arguments and the exact error expected; check_arguments stops
// at the first failure, so only one message is compared.
TEST(ArgCheck, FirstFailureWithItsText) {
  struct Case {
    std::string tool;
    std::string args;
    std::string error;  // empty: passes
  };
  // These cases pin down behaviour that is easy to miss. Tool names and argument names are
  // case-sensitive. A null value for a required argument counts as missing, but a null for an
  // optional top-level argument fails its type check. 2.0 and 2e0 are not integers, because the
  // kind the value was parsed as decides, not its value. Bounds such as fontSize's maximum or
  // minItems are not enforced. A missing required argument is reported before type errors. Among
  // type errors, bold is reported before italic because the parsed object keeps its keys sorted.
  const Case cases[] = {
      {"Format_range", R"({})", "unknown tool `Format_range`"},
      {"set_cell", R"({"cell":"A1","input":null})", "set_cell: missing required argument `input`"},
      {"set_cell", R"({"input":"5"})", "set_cell: missing required argument `cell`"},
      {"read_range", R"({"sheet":null})", R"(read_range: argument `sheet` must be of type "string")"},
      {"read_range", R"({"formulas":"yes"})", R"(read_range: argument `formulas` must be of type "boolean")"},
      {"set_cell", R"({"cell":"A1","input":[1]})",
       R"(set_cell: argument `input` must be of type ["string","number","boolean"])"},
      {"set_cell", R"({"cell":"A1","input":12.5})", ""},
      {"undo", R"({"steps":2.0})", R"(undo: argument `steps` must be of type "integer")"},
      {"undo", R"({"steps":2e0})", R"(undo: argument `steps` must be of type "integer")"},
      {"undo", R"({"steps":-3})", ""},
      {"undo", R"({"steps":18446744073709551615})", ""},
      {"format_range", R"({"range":"A1","fontSize":500})", ""},
      {"format_range", R"({"range":"A1","horizontalAlign":"middle"})",
       R"(format_range: `horizontalAlign` must be one of ["left","center","right","justify"])"},
      {"format_range", R"({"range":"A1","borders":"thick"})",
       R"(format_range: argument `borders` does not match the schema: "A border preset name, or {preset, style?, color?}")"},
      {"format_range", R"({"range":"A1","borders":{"preset":"all","width":2}})",
       R"(format_range: argument `borders` does not match the schema: "A border preset name, or {preset, style?, color?}")"},
      {"format_range", R"({"range":"A1","borders":{"preset":"all","style":null}})", ""},
      {"format_range", R"({"range":"A1","borders":{"style":"thin"}})",
       R"(format_range: argument `borders` does not match the schema: "A border preset name, or {preset, style?, color?}")"},
      {"format_range", R"({"range":"A1","borders":"all"})", ""},
      {"sort_range", R"({"keys":["B",{"column":"C","order":"desc"}]})", ""},
      {"sort_range", R"({"keys":[{"order":"desc"}]})",
       R"(sort_range: argument `keys` does not match the schema: "Sort levels, most significant first")"},
      {"sort_range", R"({"keys":[{"column":"C","order":"down"}]})",
       R"(sort_range: argument `keys` does not match the schema: "Sort levels, most significant first")"},
      {"sort_range", R"({"keys":[]})", ""},
      {"sort_range", R"({"keys":"B"})", R"(sort_range: argument `keys` must be of type "array")"},
      {"write_range", R"({"range":"A1","values":[1,2]})", ""},
      {"inspect_workbook", R"({"x":1})", "inspect_workbook: unknown argument `x`"},
      {"inspect_workbook", R"({})", ""},
      {"select", R"({"range":"A1","Range":"B2"})", "select: unknown argument `Range`"},
      {"format_range", R"({"italic":1,"bold":2})", "format_range: missing required argument `range`"},
      {"format_range", R"({"italic":1,"bold":2,"range":"A1"})", R"(format_range: argument `bold` must be of type "boolean")"},
      {"new_workbook", R"({"sample":"Sales"})", R"(new_workbook: `sample` must be one of ["budget","sales","grades"])"},
      {"filter", R"({"column":"C","custom":{"op":">","deep":[[[]]]}})", ""},
      {"execute_command", R"({"command":"cell.set","params":[]})",
       R"(execute_command: argument `params` must be of type "object")"},
  };
  // SCOPED_TRACE labels every failure with the tool and its arguments, since all cases share these
  // few assertion lines.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.args);
    auto r = check_arguments(c.tool, J::parse(c.args));
    // An empty expected error means the arguments must pass; on failure the unexpected message is
    // printed.
    if (c.error.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error();
    } else {
      // ASSERT stops this case before error() is read on a value that has no error.
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(ArgCheck, EnumEqualityKeepsNumberKinds) {
  // json_equal keeps the integer 1 and the float 1.0 apart, so an enum of [1] rejects 1.0 at the
  // next check.
  EXPECT_FALSE(json_equal(J(1), J(1.0)));
  EXPECT_TRUE(json_equal(J::parse(R"({"a":[1,"x"]})"), J::parse(R"({"a":[1,"x"]})")));
  EXPECT_FALSE(schema_matches(J::parse(R"({"enum":[1]})"), J(1.0)));
  // An empty enum and an empty oneOf match nothing, while a schema that is not an object and an
  // unknown type name match anything.
  EXPECT_FALSE(schema_matches(J::parse(R"({"enum":[]})"), J("a")));
  EXPECT_FALSE(schema_matches(J::parse(R"({"oneOf":[]})"), J("a")));
  EXPECT_TRUE(schema_matches(J("not a schema"), J("a")));
  EXPECT_TRUE(type_matches("whatever", J::array()));
}

}  // namespace
}  // namespace tabryn::mcp
