// Readable test output for format tokens.
#pragma once

#include <ostream>

#include "tabryn/numfmt/number_format.h"

namespace tabryn::numfmt {

// gtest finds PrintTo by argument-dependent lookup and uses it in failure messages: the tag's
// name, then any data the tag carries in parentheses.
inline void PrintTo(const FormatToken& t, std::ostream* os) {
  // Indexed by the tag's integer value, so this order must match TokenTag's enumerators.
  static constexpr const char* kTags[] = {"Literal", "Digit", "DecimalPoint", "Comma",           "Percent", "Exponent",
                                          "Slash",   "Denominator", "Fill", "TextPlaceholder", "General", "DateTime"};
  *os << kTags[static_cast<int>(t.tag)];
  switch (t.tag) {
    case TokenTag::Literal:
    case TokenTag::Denominator:
      *os << "(\"" << t.str << "\")";
      break;
    case TokenTag::Digit:
    case TokenTag::Fill:
      *os << "(" << static_cast<char>(t.ch) << ")";
      break;
    case TokenTag::Exponent:
      *os << "(" << t.text() << ")";
      break;
    case TokenTag::DateTime:
      *os << "(" << static_cast<int>(t.part.kind) << "," << static_cast<int>(t.part.count) << ")";
      break;
    default:
      break;
  }
}

}  // namespace tabryn::numfmt
