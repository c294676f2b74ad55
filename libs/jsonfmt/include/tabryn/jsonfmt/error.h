// A failure of reading JSON: the message and, for text, the line and column where reading stopped.
#pragma once

#include <cstddef>
#include <string>

namespace tabryn::json {

struct JsonError {
  std::string message;
  // 1-based line and the number of bytes of that line read when the fault was found; both 0 for a
  // message about a value held in memory, which has no position.
  size_t line = 0;
  size_t column = 0;

  bool has_position() const noexcept { return line != 0; }
  // The message followed by " at line {} column {}" when it has a position.
  std::string text() const;
  bool operator==(const JsonError&) const = default;
};

}  // namespace tabryn::json
