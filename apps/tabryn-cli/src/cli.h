// The command-line program's spine: argument parsing, dispatch and the error and output rules.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabryn::cli {

inline constexpr std::string_view kVersionLine = "mvsheet-cli 0.7.1";
extern const std::string_view kUsage;

// The options and positionals of one subcommand, in order of appearance.
struct ParsedArgs {
  std::vector<std::string> positionals;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::string> flags;

  // The value of the last option with this name.
  std::optional<std::string> value(std::string_view name) const;
  // Every value of this option, in order.
  std::vector<std::string> all_values(std::string_view name) const;
  bool has_flag(std::string_view name) const;
};

// One left-to-right pass; option names are given without "--". The first problem ends the parse.
std::expected<ParsedArgs, std::string> parse_args(std::span<const std::string> args,
                                                  std::span<const std::string_view> value_names,
                                                  std::span<const std::string_view> flag_names);

// Checks the positional count: "missing {label}" + usage, or "unexpected argument `{arg}`".
std::expected<void, std::string> check_positionals(const ParsedArgs& parsed, std::span<const std::string_view> labels);

// Writes to standard output; a broken pipe ends the process quietly with 0, any other failure with 1.
void write_stdout(std::string_view text);
[[noreturn]] void fail_stdout(int error_number);

// The whole program: arguments after the program name, returns the exit code.
int main(std::span<const std::string> args);

}  // namespace tabryn::cli
