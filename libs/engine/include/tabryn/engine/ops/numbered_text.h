// Two small text helpers shared by command families: the split of a text around its last run of
// digits (series fills continue "Item 1", "Q07 sales") and the label the regression tool gives a
// Y range that brings none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tabryn::fill {

// A text split around its last run of ASCII digits.
struct NumberedText {
  std::string prefix;  // the characters before the run
  int64_t number = 0;  // the run read as a decimal number
  std::string suffix;  // the characters after the run
  int64_t width = 1;   // the run's length when it starts with "0" (zero-padded), else 1
};

// Nothing when the text has no ASCII digit (digits of other scripts do not count) or the run is
// larger than 9223372036854775807. The run is the last one wherever it stands ("Week 3b" splits
// around the 3).
std::optional<NumberedText> split_numbered_text(std::string_view text);

}  // namespace tabryn::fill

namespace tabryn::analysis {

// "Y": the label of a regression's Y range when the range supplies none.
std::string default_y_label();

}  // namespace tabryn::analysis
