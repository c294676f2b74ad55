/*
 * Tests how a scenario list is stored as JSON inside a quoted text literal held in a formula.
 * scenario_formula_from_json wraps the JSON and doubles its quotes, and parse_scenario_formula
 * reverses that. Any malformed literal or JSON gives an empty list instead of an error.
 * read_scenarios takes the formula from a workbook-level defined name and ignores a sheet-scoped
 * one.
 */
#include "tabryn/model/scenario.h"

#include <gtest/gtest.h>

#include <string>

#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

TEST(Scenarios, RoundTripThroughTextLiteral) {
  // The JSON's escaped quotes must come back as single quotes after a round trip through the
  // doubled form. The values cover a number, a text, a bool and a null. The second scenario has no
  // comment key.
  const std::string json =
      R"([{"name":"Best \"case\"","sheet":"Sheet1","changing":"B2,B4","values":[1.5,"x",true,null],)"
      R"("comment":"say \"hi\""},{"name":"Worst","sheet":"Sheet1","changing":"B2:B3","values":[]}])";
  const std::string formula = scenario_formula_from_json(json);
  EXPECT_EQ(formula.front(), '"');
  EXPECT_NE(formula.find(R"(""name"")"), std::string::npos);  // quotes stored doubled

  auto list = parse_scenario_formula(formula);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Best \"case\"");
  EXPECT_EQ(list[0].changing, "B2,B4");
  ASSERT_EQ(list[0].values.size(), 4u);
  EXPECT_EQ(list[0].values[0].as_number(), 1.5);
  EXPECT_EQ(list[0].values[1].as_text(), "x");
  EXPECT_TRUE(list[0].values[2].as_bool());
  // A JSON null reads back as an empty Value, not as a missing entry.
  EXPECT_TRUE(list[0].values[3].is_empty());
  EXPECT_EQ(list[0].comment, "say \"hi\"");
  EXPECT_EQ(list[1].comment, std::nullopt);
}

TEST(Scenarios, AnythingElseReadsAsNone) {
  const char* cases[] = {
      "",
      "42",
      R"("[1,2)",                                         // literal never closes
      R"("not json")",
      R"("{""name"":""a""}")",                            // not an array
      R"("[{""name"":""a"",""sheet"":""S""}]")",          // missing fields
      R"("[{""name"":""a"",""sheet"":""S"",""changing"":""B2"",""values"":[[1]]}]")",  // nested value
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(parse_scenario_formula(c).empty());
  }
  // A well-formed empty array also gives zero scenarios, so the size alone cannot tell an empty
  // list from a rejected one.
  EXPECT_EQ(parse_scenario_formula(R"("[]")").size(), 0u);
}

TEST(Scenarios, ReadFromTheWorkbookLevelName) {
  Workbook wb = Workbook::make();
  EXPECT_TRUE(read_scenarios(wb).empty());
  const std::string formula = scenario_formula_from_json(
      R"([{"name":"A","sheet":"Sheet1","changing":"B2","values":[2]}])");
  // A sheet-level name of that name does not count.
  DefinedName local;
  local.name = "_tb_scenarios";
  local.scope = 0;
  local.formula = formula;
  wb.names.push_back(local);
  EXPECT_TRUE(read_scenarios(wb).empty());
  // The global copy has different letter case from the sheet-level one and is still found, so the
  // name lookup ignores case and needs an empty scope.
  DefinedName global = local;
  global.name = "_TB_Scenarios";
  global.scope.reset();
  wb.names.push_back(global);
  auto list = read_scenarios(wb);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "A");
}

}  // namespace
}  // namespace tabryn
