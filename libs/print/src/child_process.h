// Running one of CUPS's client tools: argument vector, no shell, standard input from /dev/null, both
// output streams captured, a deadline after which the child's whole process group is killed.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace tabryn::print::detail {

// Each captured stream keeps at most this much; the rest is read and dropped so the child never
// blocks on a full pipe.
inline constexpr size_t kMaxChildOutput = size_t{1} << 20;

struct ChildOptions {
  std::chrono::milliseconds timeout;
  std::vector<std::pair<std::string, std::string>> set_env;  // added or replaced in the child
};

struct ChildOutcome {
  int exit_code = -1;  // 128 + signal number when the child was killed by a signal
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Starts argv[0] (searched on PATH) with the program's environment minus the print test switches,
// plus `set_env`. The error is the system's text when the program cannot be started.
std::expected<ChildOutcome, std::string> run_child(const std::vector<std::string>& argv, const ChildOptions& options);

// Bytes decoded as UTF-8 with invalid sequences replaced, then trimmed of white space.
std::string clean_text(std::string_view bytes);

}  // namespace tabryn::print::detail
