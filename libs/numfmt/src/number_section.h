// The working state of the number-section renderer and the two operations that write into it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/numfmt/number_format.h"

namespace tabryn::numfmt::detail {

// One output text per token, one prefix text per token position (n + 1 of them) and, in fraction
// sections, an optional replacement text for Literal tokens.
// The texts keep their capacity between calls, so a renderer that reuses one work state allocates
// only for unusually long texts.
struct NumberWork {
  struct Slot {
    std::string out;
    std::string prefix;
    std::string replacement;
    bool replaced = false;
  };
  std::vector<Slot> slots;
  // Positions of the digit placeholders by role: integer, decimal and exponent places in the
  // decimal layout; integer, numerator and denominator places in the fraction layout.
  std::vector<size_t> first_places, second_places, third_places;

  // Clears the state for a section of n tokens (n + 1 slots: the last holds only a prefix).
  void reset(size_t n) {
    if (slots.size() < n + 1) slots.resize(n + 1);
    first_places.clear();
    second_places.clear();
    third_places.clear();
    for (size_t k = 0; k <= n; ++k) {
      slots[k].out.clear();
      slots[k].prefix.clear();
      slots[k].replacement.clear();
      slots[k].replaced = false;
    }
  }
  std::string& out(size_t p) { return slots[p].out; }
  std::string& prefix(size_t p) { return slots[p].prefix; }
  void replace(size_t p, size_t spaces) {
    slots[p].replacement.assign(spaces, ' ');
    slots[p].replaced = true;
  }
};

// Places `digits` over the Digit tokens at `placeholders` from the right: the leftmost takes every
// digit left, the others one each. Empty places show "0" for `0` (and for the rightmost one when
// force_zero is set), a space for `?` and nothing for `#`; with grouping a "," (a space beside `?`
// padding) separates each group of three places counted from the right.
void fill_placeholders_right(const std::vector<FormatToken>& tokens, NumberWork& work,
                             std::span<const size_t> placeholders, std::string_view digits, bool grouping,
                             bool force_zero);

// Blanks the tokens in [first, end): Literals get a replacement text, Digit, Slash and Denominator
// tokens a new output text; with `spaces` as many spaces as the token is wide, else nothing.
void blank_fraction_span(const std::vector<FormatToken>& tokens, NumberWork& work, size_t first, size_t end,
                         bool spaces);

}  // namespace tabryn::numfmt::detail
