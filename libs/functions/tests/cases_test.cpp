// Runs every case file in cases/: each line one call with literal arguments and the value expected, through
// the process registry's argument-count check and dispatcher.
//
//   [options] NAME(arg, ...) = expected     exact (numbers compared by their shortest text)
//   [options] NAME(arg, ...) ~ expected     numbers within a relative 1e-12
//
// Arguments and expected values use the literal syntax of families_support.h (@ marks a value read from a
// reference). Options: 1904 (the workbook counts dates in the 1904 system), now=<serial> (the clock),
// rand=<x>/<y>/... (the random stream). Lines starting with # and blank lines are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "families_support.h"

namespace tabryn::functions::testing {
namespace {

// The position of the ')' closing the call that opens at the first '(' (quotes respected).
size_t call_end(std::string_view line) {
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

bool close_enough(const Value& got, const Value& want) {
  if (got.is_number() && want.is_number()) {
    const double a = got.as_number();
    const double b = want.as_number();
    return std::fabs(a - b) <= 1e-12 * std::max({1.0, std::fabs(a), std::fabs(b)});
  }
  if (got.is_array() && want.is_array()) {
    const Array& x = got.as_array();
    const Array& y = want.as_array();
    if (x.rows != y.rows || x.cols != y.cols) return false;
    for (size_t i = 0; i < x.data.size(); ++i) {
      if (!close_enough(x.data[i], y.data[i])) return false;
    }
    return true;
  }
  return show(got) == show(want);
}

// Runs one case file against `reg`, reporting each failure by file and line.
void run_case_file(const std::filesystem::path& path, const FunctionRegistry& reg) {
  std::ifstream in(path);
  ASSERT_TRUE(in) << "cannot open " << path;
  std::string line;
  int line_no = 0;
  int cases = 0;
  while (std::getline(in, line)) {
    ++line_no;
    std::string_view rest = line;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    if (rest.empty() || rest.front() == '#') continue;
    const std::string where = path.filename().string() + ":" + std::to_string(line_no);
    TestEnv env;
    if (rest.front() == '[') {
      const size_t close = rest.find(']');
      ASSERT_NE(close, std::string_view::npos) << where;
      std::istringstream opts(std::string(rest.substr(1, close - 1)));
      std::string opt;
      while (opts >> opt) {
        if (opt == "1904") {
          env.use_1904 = true;
        } else if (opt.starts_with("now=")) {
          env.clock = std::stod(opt.substr(4));
        } else if (opt.starts_with("rand=")) {
          std::istringstream xs(opt.substr(5));
          std::string x;
          while (std::getline(xs, x, '/')) env.randoms.push_back(std::stod(x));
        } else {
          ADD_FAILURE() << where << ": unknown option " << opt;
        }
      }
      rest.remove_prefix(close + 1);
    }
    const size_t end = call_end(rest);
    if (end == std::string_view::npos) {
      ADD_FAILURE() << where << ": no call";
      continue;
    }
    const std::string_view call_text = rest.substr(0, end + 1);
    std::string_view tail = rest.substr(end + 1);
    while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
    if (tail.empty() || (tail.front() != '=' && tail.front() != '~')) {
      ADD_FAILURE() << where << ": expected = or ~ after the call";
      continue;
    }
    const bool approximate = tail.front() == '~';
    tail.remove_prefix(1);
    std::string error;
    auto want = parse_literal(tail, error);
    if (!want) {
      ADD_FAILURE() << where << ": expected value: " << error;
      continue;
    }
    const Value got = call(call_text, env, reg);
    ++cases;
    if (approximate ? !close_enough(got, *want) : show(got) != show(*want)) {
      ADD_FAILURE() << where << ": " << call_text << " gave " << show(got) << ", expected " << show(*want);
    }
  }
  EXPECT_GT(cases, 0) << path;
}

std::filesystem::path cases_dir() { return std::filesystem::path(TABRYN_TEST_DATA) / "cases"; }

// Every .cases file in the folder, by name, so a new file runs without being listed here.
std::vector<std::string> case_files() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(cases_dir(), ec)) {
    if (entry.path().extension() == ".cases") names.push_back(entry.path().stem().string());
  }
  std::ranges::sort(names);
  return names;
}

class CaseFile : public ::testing::TestWithParam<std::string> {};

TEST_P(CaseFile, EveryCaseHolds) { run_case_file(cases_dir() / (GetParam() + ".cases"), registry()); }

TEST(CaseFiles, FolderHasCases) { EXPECT_FALSE(case_files().empty()) << cases_dir(); }

INSTANTIATE_TEST_SUITE_P(Families, CaseFile, ::testing::ValuesIn(case_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace tabryn::functions::testing
