// Option parsing shared by the subcommands.
#include <algorithm>
#include <charconv>

#include "cli.h"

namespace tabryn::cli {

// Walks the pairs from the back, so the last occurrence wins: `--tolerance 1 --tolerance 2` yields
// "2". Returns nothing when the option was never given.
std::optional<std::string> ParsedArgs::value(std::string_view name) const {
  for (auto it = values.rbegin(); it != values.rend(); ++it)
    if (it->first == name) return it->second;
  return std::nullopt;
}

// Unlike value(), this keeps every occurrence, in command-line order.
std::vector<std::string> ParsedArgs::all_values(std::string_view name) const {
  std::vector<std::string> out;
  for (auto& [n, v] : values)
    if (n == name) out.push_back(v);
  return out;
}

bool ParsedArgs::has_flag(std::string_view name) const {
  return std::find(flags.begin(), flags.end(), name) != flags.end();
}

// Reads each argument in turn and stops at the first error. An argument counts as an option only
// if it is at least three bytes long and begins with "--"; anything else is a positional. That
// includes "-x", a lone "--" and anything after a lone "--", because a "--" does not end option
// parsing. Value options take their value from "=..." or from the next argument. Flags refuse an
// inline value.
std::expected<ParsedArgs, std::string> parse_args(std::span<const std::string> args,
                                                  std::span<const std::string_view> value_names,
                                                  std::span<const std::string_view> flag_names) {
  auto listed = [](std::span<const std::string_view> names, std::string_view n) {
    return std::find(names.begin(), names.end(), n) != names.end();
  };
  ParsedArgs out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // "--" itself (two bytes) and single-dash words such as "-v" land here as positionals, so
    // later arguments are still parsed as options.
    if (a.size() < 3 || a == "--" || a.compare(0, 2, "--") != 0) {
      out.positionals.push_back(a);
      continue;
    }
    std::string name = a.substr(2);
    std::optional<std::string> inline_value;
    // Splits at the first '=': "--tolerance=1e-3" gives name "tolerance" and value "1e-3", and
    // "--a=b=c" gives value "b=c". "--=x" gives an empty name, which no list holds, so it becomes
    // "unknown option --".
    if (auto eq = name.find('='); eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (listed(value_names, name)) {
      if (inline_value) {
        out.values.emplace_back(name, *inline_value);
      } else if (i + 1 < args.size()) {
        // The next argument is consumed whatever it looks like, so "--max-report --json" takes
        // "--json" as the count.
        out.values.emplace_back(name, args[++i]);
      } else {
        return std::unexpected("--" + name + " needs a value");
      }
    } else if (listed(flag_names, name) && !inline_value) {
      out.flags.push_back(name);
    } else {
      return std::unexpected("unknown option --" + name);
    }
  }
  return out;
}

// With too few positionals, the message names the first missing label and appends the usage. With
// too many, it quotes the first extra argument.
std::expected<void, std::string> check_positionals(const ParsedArgs& parsed, std::span<const std::string_view> labels) {
  if (parsed.positionals.size() < labels.size())
    return std::unexpected("missing " + std::string(labels[parsed.positionals.size()]) + "\n" + std::string(kUsage));
  if (parsed.positionals.size() > labels.size())
    return std::unexpected("unexpected argument `" + parsed.positionals[labels.size()] + "`");
  return {};
}

// Accepts one optional leading '+' followed by ASCII digits only. "-1", " 5", "1e3", "" and a bare
// "+" are refused.
std::optional<size_t> parse_count(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  size_t n = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // A digit string too large for size_t gives result_out_of_range and is refused rather than
  // wrapped.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return n;
}

}  // namespace tabryn::cli
