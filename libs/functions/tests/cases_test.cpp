// Runs every case file in cases/ (format in case_file.h) through the process registry's argument-count
// check and dispatcher.
#include <gtest/gtest.h>

#include "case_file.h"

namespace tabryn::functions::testing {
namespace {

// Runs one case file against `reg`, reporting each failure by file and line.
void run_case_file(const std::filesystem::path& path, const FunctionRegistry& reg) {
  std::vector<std::string> faults;
  const std::vector<CaseLine> cases = read_case_file(path, faults);
  for (const std::string& f : faults) ADD_FAILURE() << f;
  for (const CaseLine& c : cases) {
    TestEnv env;
    env.use_1904 = c.use_1904;
    if (c.clock) env.clock = *c.clock;
    env.randoms = c.randoms;
    const Value got = call(c.call_text, env, reg);
    if (!case_holds(c, got)) {
      ADD_FAILURE() << c.where << ": " << c.call_text << " gave " << show(got) << ", expected " << show(c.want);
    }
  }
  EXPECT_GT(cases.size(), 0u) << path;
}

std::filesystem::path folder() { return cases_dir(std::filesystem::path(TABRYN_TEST_DATA)); }

class CaseFile : public ::testing::TestWithParam<std::string> {};

TEST_P(CaseFile, EveryCaseHolds) { run_case_file(folder() / (GetParam() + ".cases"), registry()); }

TEST(CaseFiles, FolderHasCases) { EXPECT_FALSE(case_files(folder()).empty()) << folder(); }

INSTANTIATE_TEST_SUITE_P(Families, CaseFile, ::testing::ValuesIn(case_files(folder())),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace tabryn::functions::testing
