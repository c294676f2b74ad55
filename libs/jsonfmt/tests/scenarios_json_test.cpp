// The scenario store inside the hidden defined name: storing, loading and the scenario record.
#include <gtest/gtest.h>

#include "json_test_util.h"
#include "tabryn/jsonfmt/scenarios_json.h"
#include "tabryn/model/workbook.h"

namespace tabryn::json {
namespace {

Scenario make(std::string name, std::string comment = "") {
  return Scenario{std::move(name), "Sheet1", "B2,B3", {Value::number(1), Value::text("x"), Value()}, std::move(comment)};
}

const DefinedName* store_name(const Workbook& wb) {
  for (const auto& n : wb.names)
    if (n.name == "_tb_scenarios") return &n;
  return nullptr;
}

TEST(Scenarios, StoreAndLoadAreInverse) {
  Workbook wb = Workbook::make();
  std::vector<Scenario> list = {make("Best \"case\" \xC3\xA9\xE2\x82\xAC"), make(std::string(700, '"'), "c")};
  store_scenarios(wb, list);
  const DefinedName* n = store_name(wb);
  ASSERT_NE(n, nullptr);
  EXPECT_FALSE(n->scope.has_value());
  EXPECT_TRUE(n->hidden);
  EXPECT_EQ(n->comment, "Tabryn Scenario Manager data");
  auto back = load_scenarios(wb);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].name, list[0].name);
  EXPECT_EQ(back[1].name, list[1].name);
  EXPECT_EQ(back[1].comment, "c");
  ASSERT_EQ(back[0].values.size(), 3u);
  EXPECT_EQ(back[0].values[0].as_number(), 1.0);
  EXPECT_EQ(back[0].values[1].as_text(), "x");
  EXPECT_TRUE(back[0].values[2].is_empty());

  // Deleting the last scenario leaves no store at all.
  store_scenarios(wb, {});
  EXPECT_EQ(store_name(wb), nullptr);
  EXPECT_TRUE(load_scenarios(wb).empty());
}

TEST(Scenarios, PiecesOf250Characters) {
  // A list whose compact text is exactly 600 characters, without quotes inside the name.
  Scenario s{"", "S", "A1", {}, ""};
  const size_t base = scenarios_to_text({s}).size();
  s.name = std::string(600 - base, 'n');
  ASSERT_EQ(scenarios_to_text({s}).size(), 600u);
  Workbook wb = Workbook::make();
  store_scenarios(wb, {s});
  const std::string& f = store_name(wb)->formula;
  // Three literals: the quotes of the JSON text are doubled inside each.
  std::vector<size_t> lengths;
  size_t start = 0;
  for (size_t amp; (amp = f.find("\"&\"", start)) != std::string::npos; start = amp + 2) lengths.push_back(amp + 1 - start);
  lengths.push_back(f.size() - start);
  ASSERT_EQ(lengths.size(), 3u) << f;
  EXPECT_EQ(load_scenarios(wb).at(0).name, s.name);
}

TEST(Scenarios, LiteralsAreJoinedWhereverTheyAreCut) {
  // Cuts inside a key, inside a list of values and between tokens: the list reads as one text.
  Workbook wb = Workbook::make();
  wb.names.push_back(DefinedName{"_tb_scenarios", std::nullopt,
                                 "\"[{\"\"na\"&\"me\"\":\"\"a\"\"\"&\",\"\"sheet\"\":\"\"S\"\",\"\"changing\"\":\"\"A1\"\","
                                 "\"\"values\"\":[1,\"&\"2]},{\"\"name\"\":\"\"b\"\",\"\"sheet\"\":\"\"S\"\",\"&\""
                                 "\"\"changing\"\":\"\"A2\"\",\"\"values\"\":[]}]\"",
                                 "", true});
  auto list = load_scenarios(wb);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "a");
  ASSERT_EQ(list[0].values.size(), 2u);
  EXPECT_EQ(list[0].values[1].as_number(), 2.0);
  EXPECT_EQ(list[1].changing, "A2");
}

TEST(Scenarios, WhichNamesCount) {
  Workbook wb = Workbook::make();
  wb.names.push_back(DefinedName{"_TB_SCENARIOS", std::nullopt, "\"[{\"\"name\"\":\"\"a\"\",\"\"sheet\"\":\"\"S\"\","
                                                                 "\"\"changing\"\":\"\"A1\"\",\"\"values\"\":[1],\"\"x\"\":2}]\"",
                                 "", true});
  wb.names.push_back(DefinedName{"_tb_scenarios", std::nullopt, "\"[]\"", "", true});
  wb.names.push_back(DefinedName{"_tb_scenarios", 0, "\"[]\"", "", true});
  auto first = load_scenarios(wb);
  ASSERT_EQ(first.size(), 1u);  // the first match, with the unknown key dropped and an empty comment
  EXPECT_EQ(first[0].name, "a");
  EXPECT_EQ(first[0].comment.value_or(""), "");
  store_scenarios(wb, first);
  ASSERT_EQ(wb.names.size(), 2u);  // both workbook-wide names replaced by one; the sheet's name stays
  EXPECT_EQ(wb.names[0].scope, std::optional<size_t>(0));
  EXPECT_NE(wb.names[1].formula.find(R"(""comment"":"""")"), std::string::npos) << wb.names[1].formula;

  for (const char* bad : {"\"{}\"", "\"[{\"\"name\"\":\"\"a\"\"}]\"", "=\"[]\" junk \"x", "\"[] x\""}) {
    SCOPED_TRACE(bad);
    Workbook w2 = Workbook::make();
    w2.names.push_back(DefinedName{"_tb_scenarios", std::nullopt, bad, "", true});
    EXPECT_TRUE(load_scenarios(w2).empty());
  }
}

TEST(Scenarios, RecordFaults) {
  EXPECT_EQ(testing::message<Scenario>(R"({"name":"a","sheet":"S","changing":"A1"})"), "missing field `values`");
  EXPECT_EQ(testing::message<Scenario>(R"(["a","S","A1"])"), "invalid length 3, expected struct Scenario with 5 elements");
  EXPECT_EQ(testing::message<Scenario>(R"(["a","S","A1",[]])"), "");
  EXPECT_EQ(testing::message<Scenario>("1"), "invalid type: integer `1`, expected struct Scenario");
  EXPECT_EQ(scenarios_to_text({make("n")}),
            R"([{"name":"n","sheet":"Sheet1","changing":"B2,B3","values":[1.0,"x",null],"comment":""}])");
}

}  // namespace
}  // namespace tabryn::json
