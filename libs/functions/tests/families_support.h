// Test support for the function families: a registry over the families, an environment with a fixed clock
// and random stream, a reader of literal call texts and a printer of values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/core/value.h"
#include "tabryn/functions/function_def.h"
#include "tabryn/functions/registry.h"

namespace tabryn::functions::testing {

// The math, statistics, text and date families in registration order.
const FunctionRegistry& families_registry();

class TestEnv final : public FunctionEnv {
 public:
  bool use_1904 = false;
  double clock = 45000.5;
  std::vector<double> randoms;  // handed out in turn; 0 after the last
  size_t random_calls = 0;

  bool date_1904() const override { return use_1904; }
  double now() override { return clock; }
  double random() override {
    const double r = random_calls < randoms.size() ? randoms[random_calls] : 0.0;
    ++random_calls;
    return r;
  }
  std::optional<bool> criteria_formula(uint32_t, uint32_t, const Array&, size_t) override { return std::nullopt; }
};

// One call written as text: NAME(arg, ...). An argument is a literal: a number, "text" (with "" for a quote
// and \u{hex} for any character), TRUE, FALSE, an error (#N/A), an array {1,"a";TRUE,} or nothing (an
// omitted argument). A leading @ marks a value read from a reference; @ alone is an empty referenced cell.
struct ParsedCall {
  std::string name;
  std::vector<Arg> args;
};
std::optional<ParsedCall> parse_call(std::string_view text, std::string& error);
// A single literal (the expected side of a case).
std::optional<Value> parse_literal(std::string_view text, std::string& error);

// Numbers in shortest round-trip form, texts quoted, arrays as {a,b;c,d}.
std::string show(const Value& v);

// Calls by name through `reg` (the families registry when not given) with the argument-count check.
Value call(std::string_view text, TestEnv& env, const FunctionRegistry& reg);
Value call(std::string_view text, TestEnv& env);
Value call(std::string_view text);

}  // namespace tabryn::functions::testing
