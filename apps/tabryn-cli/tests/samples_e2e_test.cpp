// The built program on the sample workbooks: the key figures printed as the sheet shows them, a
// command run on a sample, two saved builds byte for byte, and an unknown key refused.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_process.h"
#include "scratch_dir.h"

namespace tabryn {
namespace {

using cli_process::CliRun;

CliRun run_in(const test_support::ScratchDir& dir, std::vector<std::string> args) {
  return cli_process::run_cli_in(dir.dir(), std::move(args), true);
}

TEST(SamplesEndToEnd, PrintedFigures) {
  test_support::ScratchDir dir("tabryn_cli_samples_");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      // The column is aligned as the cells are: the text left, the figures right.
      {{"run", "--sample", "sales", "--print", "C14:C17"}, "Online\n$57,564\n  26.2%\n  30.0%\n"},
      {{"run", "--sample", "budget", "--print", "F15"}, "103%\n"},
      {{"run", "--sample", "grades", "--print", "F2:G9", "--csv"},
       "91.5,A\n78.5,C\n89.8,B\n72.3,C\n97.3,A\n72.8,C\n87.0,B\n63.8,D\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[2]);
    const CliRun r = run_in(dir, c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(SamplesEndToEnd, CommandOnTheBudget) {
  test_support::ScratchDir dir("tabryn_cli_samples_");
  const CliRun r = run_in(dir, {"run", "--sample", "budget", "--cmd", R"(sheet.read={"range":"C15:F15"})"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto line = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(line.is_discarded()) << r.out;
  const nlohmann::json& row = line["result"]["values"][0];
  ASSERT_EQ(row.size(), 4u) << r.out;
  const double expected[] = {4265, 4382.2, -117.2, 4382.2 / 4265};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(row[i].get<double>(), expected[i], 1e-9) << i;
  EXPECT_TRUE(row[3].get<double>() > 1.0274 && row[3].get<double>() < 1.0275);
}

TEST(SamplesEndToEnd, TwoBuildsSaveTheSameBytesAndUnknownKeysAreRefused) {
  test_support::ScratchDir dir("tabryn_cli_samples_");
  for (const char* key : {"sales", "budget", "grades"}) {
    SCOPED_TRACE(key);
    ASSERT_EQ(run_in(dir, {"run", "--sample", key, "--out", "a.json"}).code, 0);
    ASSERT_EQ(run_in(dir, {"run", "--sample", key, "--out", "b.json"}).code, 0);
    const std::string a = dir.read("a.json");
    EXPECT_GT(a.size(), 1000u);
    EXPECT_EQ(a, dir.read("b.json"));
  }
  const CliRun unknown = run_in(dir, {"run", "--sample", "sales "});
  EXPECT_EQ(unknown.code, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "tabryn-cli: invalid parameters for `file.new`: unknown sample `sales `\n");
}

}  // namespace
}  // namespace tabryn
