// The Unicode character classes that the regular-expression dialect's \d, \s and \w stand for, as sorted
// lists of code point ranges (ICU behind this header).
#pragma once

#include <span>

namespace tabryn::core {

// An inclusive range of code points.
struct CodeRange {
  char32_t first = 0;
  char32_t last = 0;
};

// General category Nd (decimal digits of every script).
std::span<const CodeRange> digit_class();
// The White_Space property.
std::span<const CodeRange> space_class();
// Word characters: Alphabetic, the marks (Mn, Mc, Me), Nd, Pc and Join_Control.
std::span<const CodeRange> word_class();

}  // namespace tabryn::core
