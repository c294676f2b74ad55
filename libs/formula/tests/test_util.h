// Helpers shared by the formula tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tabryn/formula/expr.h"
#include "tabryn/formula/parser.h"

namespace tabryn::test {

// Parses text that must parse; a failure is reported and gives a Missing node.
inline Expr parsed(std::string_view text) {
  auto r = formula::parse(text);
  if (!r) {
    ADD_FAILURE() << "parse of `" << text << "` failed: " << r.error().message << " at " << r.error().position;
    return Expr();
  }
  return std::move(*r);
}

// Parse and print again.
inline std::string reprinted(std::string_view text) { return parsed(text).to_text(); }

}  // namespace tabryn::test
