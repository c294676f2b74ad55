// Subcommand dispatch, the usage text and the output rules.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "check/check.h"
#include "cli.h"
#include "cmd_mcp.h"

namespace tabryn::cli {

// Usage text; help and version print it on stdout with exit 0, while no arguments or an unknown
// subcommand send it to standard error through report with exit 1.
const std::string_view kUsage =
    "usage:\n"
    "  tabryn-cli info <file> [--json]                      sheets, used ranges, tables, charts, names\n"
    "  tabryn-cli convert <in> <out> [--sheet NAME]         xlsx/csv/tsv/json/html by extension\n"
    "  tabryn-cli eval <formula> [--in FILE] [--sheet S] [--cell A1] [--json]\n"
    "  tabryn-cli cat <file> [--range A1:D20] [--sheet S] [--formulas] [--csv]\n"
    "  tabryn-cli check <file-or-dir>... [--json] [--tolerance 1e-9] [--max-report N]\n"
    "                     cached-value calc oracle + XLSX round-trip fidelity (exit 1 on any difference)\n"
    "  tabryn-cli run [--in FILE | --sample NAME] [--cmd 'id={json}']... [--script FILE.jsonl]\n"
    "                     [--out FILE] [--print RANGE] [--quiet]\n"
    "  tabryn-cli commands [--json] [--search X]\n"
    "  tabryn-cli functions [--json] [--search X] [--category C]\n"
    "  tabryn-cli mcp [--connect PORT [--token-file FILE]] [--in FILE | --sample NAME]\n"
    "  tabryn-cli send <port> <method> [json] [--token-file FILE]\n"
    "  tabryn-cli version";

// A reader that closed the pipe early, as `tabryn-cli cat big.xlsx | head` does, ends the process
// quietly with 0. Any other error is reported and exits 1. std::_Exit skips the normal stdio
// flush, so nothing tries the failing stream again.
[[noreturn]] void fail_stdout(int error_number) {
  if (error_number == EPIPE) std::_Exit(0);
  std::fprintf(stderr, "tabryn-cli: can't write to stdout: %s\n", std::strerror(error_number));
  std::_Exit(1);
}

// Flushing after every write makes a write failure show up here, where its errno is still current,
// rather than at exit. Empty text skips fwrite but still flushes.
void write_stdout(std::string_view text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) fail_stdout(errno);
  if (std::fflush(stdout) != 0) fail_stdout(errno);
}

namespace {
// Always returns 1, so callers can write `return report(...)` to get the failure exit code; a
// failed write to stderr is ignored.
int report(const std::string& message) {
  const std::string line = "tabryn-cli: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return 1;
}

using Handler = std::expected<void, std::string> (*)(std::span<const std::string>);

// The handler receives the arguments after the subcommand word.
struct Subcommand {
  std::string_view word;
  Handler run;
};

// Subcommands land here as their handlers are built.
constexpr Subcommand kSubcommands[] = {
    {"info", cmd_info},         {"eval", cmd_eval},           {"cat", cmd_cat_main}, {"convert", cmd_convert},
    {"commands", cmd_commands}, {"functions", cmd_functions}, {"run", cmd_run},
    {"mcp", cmd_mcp},        {"send", cmd_send},
};
}  // namespace

// The version and help words are checked before the table, and check before it too, because check
// returns its own exit code instead of a std::expected.
int main(std::span<const std::string> args) {
  // A closed pipe must surface as EPIPE on write, not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  // No arguments at all is an error: usage goes to stderr and the exit code is 1.
  if (args.empty()) return report(std::string(kUsage));
  const std::string& word = args[0];
  if (word == "-V" || word == "--version" || word == "version") {
    write_stdout(std::string(kVersionLine) + "\n");
    return 0;
  }
  if (word == "-h" || word == "--help" || word == "help") {
    write_stdout(std::string(kUsage) + "\n");
    return 0;
  }
  // check chooses its own exit code (2 for argument errors, 1 when anything differs).
  if (word == "check") return check::run(args.subspan(1));
  // The first entry whose word matches runs; a handler's error text becomes one stderr line and
  // exit 1.
  for (const auto& s : kSubcommands) {
    if (word != s.word) continue;
    auto r = s.run(args.subspan(1));
    return r ? 0 : report(r.error());
  }
  return report("unknown subcommand `" + word + "`\n" + std::string(kUsage));
}

}  // namespace tabryn::cli
