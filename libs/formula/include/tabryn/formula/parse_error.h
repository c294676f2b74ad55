// A formula that could not be read: the message for the user and where the problem starts.
#pragma once

#include <cstddef>
#include <string>

namespace tabryn {

// `position` is a byte offset (UTF-8 bytes) into the formula body, the text after its one leading "=".
// The display form is the message alone.
struct ParseError {
  std::string message;
  size_t position = 0;
  bool operator==(const ParseError&) const = default;
};

}  // namespace tabryn
