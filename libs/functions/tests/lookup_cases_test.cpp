// Runs the case files of the lookup, information and logical, database and dynamic-array families through the
// process registry (its argument-count check and dispatcher), one call with literal arguments per line:
//
//   [rand=<x>/<y>/...] NAME(arg, ...) = expected
//
// Arguments and expected values use the literal syntax of families_support.h (@ marks a value read from a
// reference). Lines starting with # and blank lines are skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "families_support.h"

namespace tabryn::functions::testing {
namespace {

// The ')' closing the call that opens at the first '(' (quotes respected).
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

Value call_registry(std::string_view text, TestEnv& env) {
  std::string error;
  auto parsed = parse_call(text, error);
  if (!parsed) return Value::text("bad call: " + error);
  const FunctionDef* def = registry().find(parsed->name);
  if (def == nullptr) return Value::text("unknown function " + parsed->name);
  return check_result(call_function(*def, parsed->args, env));
}

void run_case_file(const std::filesystem::path& path) {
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
    if (rest.starts_with("[rand=")) {
      const size_t close = rest.find(']');
      ASSERT_NE(close, std::string_view::npos) << where;
      std::istringstream xs(std::string(rest.substr(6, close - 6)));
      std::string x;
      while (std::getline(xs, x, '/')) env.randoms.push_back(std::stod(x));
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
    if (tail.empty() || tail.front() != '=') {
      ADD_FAILURE() << where << ": expected = after the call";
      continue;
    }
    tail.remove_prefix(1);
    std::string error;
    auto want = parse_literal(tail, error);
    if (!want) {
      ADD_FAILURE() << where << ": expected value: " << error;
      continue;
    }
    const Value got = call_registry(call_text, env);
    ++cases;
    if (show(got) != show(*want)) {
      ADD_FAILURE() << where << ": " << call_text << " gave " << show(got) << ", expected " << show(*want);
    }
  }
  EXPECT_GT(cases, 0) << path;
}

class LookupCaseFile : public ::testing::TestWithParam<std::string> {};

TEST_P(LookupCaseFile, EveryCaseHolds) {
  run_case_file(std::filesystem::path(TABRYN_TEST_DATA) / "cases" / (GetParam() + ".cases"));
}

INSTANTIATE_TEST_SUITE_P(LookupFamilies, LookupCaseFile,
                         ::testing::Values("lookup", "index_shape", "information", "logical", "database",
                                           "dynamic_array", "array_build", "groupby", "pivotby"));

}  // namespace
}  // namespace tabryn::functions::testing
