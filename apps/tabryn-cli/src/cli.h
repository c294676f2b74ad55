// The command-line program's spine: argument parsing, dispatch and the error and output rules.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabryn {
class Engine;
}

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

// A count written in an option's value: digits after at most one "+" that fit a machine word; anything
// else is none.
std::optional<size_t> parse_count(std::string_view text);

// Writes to standard output; a broken pipe ends the process quietly with 0, any other failure with 1.
void write_stdout(std::string_view text);
[[noreturn]] void fail_stdout(int error_number);

// A subcommand's outcome: success, or the error text printed after "tabryn-cli: ".
using Outcome = std::expected<void, std::string>;
using Args = std::span<const std::string>;

// A fresh engine (default preferences, nothing read from disk) whose active document is the file
// opened with "file.open"; import warnings go to standard error. The error is the command's text.
std::expected<std::unique_ptr<Engine>, std::string> open_file(std::string_view path);
// A fresh engine holding one new workbook "Book1".
std::unique_ptr<Engine> new_engine_with_workbook();
// Makes the sheet named by a --sheet option active. Digits (optionally after one "+") that fit a
// machine word are a 0-based index unless a sheet has that text as its name; anything else is a
// name. No option: nothing happens.
Outcome activate_sheet(Engine& engine, const std::optional<std::string>& option);

// The subcommands; each takes the arguments after its word.
Outcome cmd_info(Args args);
Outcome cmd_eval(Args args);
Outcome cmd_cat_main(Args args);
Outcome cmd_convert(Args args);
Outcome cmd_commands(Args args);
Outcome cmd_functions(Args args);
Outcome cmd_run(Args args);

// Prints a range of the active document as an aligned table or as CSV: the routine behind cat and
// run --print. The range defaults to the used range, the sheet (always a name) to the active one.
Outcome cmd_cat(Engine& engine, const std::optional<std::string>& range, const std::optional<std::string>& sheet,
                bool formulas, bool csv);

// The whole program: arguments after the program name, returns the exit code.
int main(std::span<const std::string> args);

}  // namespace tabryn::cli
