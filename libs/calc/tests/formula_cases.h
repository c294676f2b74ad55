// A table of formulas and the values they show when evaluated, for the evaluator tests.
#pragma once

#include <span>
#include <string_view>

#include <gtest/gtest.h>

#include "eval_test_host.h"

namespace tabryn::calc::testing {

struct Case {
  const char* formula;
  const char* expected;
};

// Evaluates each formula at `at` on `sheet` and compares its finished value, shown, with the expected text.
inline void run_cases(TestHost& host, std::span<const Case> cases, std::string_view at = "Z1", size_t sheet = 0) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(show(eval_text(host, c.formula, at, sheet)), c.expected);
  }
}

}  // namespace tabryn::calc::testing
