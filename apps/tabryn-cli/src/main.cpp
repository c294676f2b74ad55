// tabryn-cli: the command-line companion of the spreadsheet program. Entry and subcommand dispatch.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kVersionLine = "mvsheet-cli 0.7.1";

constexpr std::string_view kUsage =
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
    "  tabryn-cli mcp [--connect PORT] [--in FILE | --sample NAME]\n"
    "  tabryn-cli send <port> <method> [json]\n"
    "  tabryn-cli version";

void write_stdout(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "tabryn-cli: failed to write to standard output\n");
    std::exit(1);
  }
}

int fail(std::string_view message) {
  std::fprintf(stderr, "tabryn-cli: %.*s\n", int(message.size()), message.data());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return fail(kUsage);
  std::string_view word = args[0];
  if (word == "-V" || word == "--version" || word == "version") {
    write_stdout(std::string(kVersionLine) + "\n");
    return 0;
  }
  if (word == "-h" || word == "--help" || word == "help") {
    write_stdout(std::string(kUsage) + "\n");
    return 0;
  }
  static constexpr std::string_view kKnown[] = {"info", "eval",  "cat",   "convert", "commands",
                                                "functions", "check", "run", "mcp",   "send"};
  for (auto k : kKnown) {
    if (word == k) return fail("`" + std::string(word) + "` is not available in this build yet");
  }
  return fail("unknown subcommand `" + std::string(word) + "`\n" + std::string(kUsage));
}
