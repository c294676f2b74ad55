// Printer discovery: lpstat names the destinations and the default, lpoptions tells each printer's
// two-sided choices. The tools' output is outside input: every line is bounded and checked.
#include "tabryn/print/printers.h"

#include <algorithm>
#include <array>

#include "child_process.h"
#include "tabryn/core/text.h"

namespace tabryn::print {
namespace {

using Clock = std::chrono::steady_clock;

// Splits at LF; a CR before the LF goes, and then one more CR at the line's end.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  // f returning false stops the walk. A final line without LF loses only one trailing CR:
  // "a\r\r\n" gives "a", and "a\r\r" at the end gives "a\r".
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!f(line)) return;
  }
}

// TAB counts as a control character, so a name holding the discovery line's separator is always
// rejected.
bool has_control_character(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// Choices of the Duplex option are matched by the names DuplexNoTumble and DuplexTumble; choices
// of any other option, here sides, by the two-sided-* values. Both comparisons ignore ASCII case.
bool is_two_sided_choice(std::string_view option, std::string_view choice) {
  if (core::ascii_iequals(option, "Duplex")) {
    return core::ascii_iequals(choice, "DuplexNoTumble") || core::ascii_iequals(choice, "DuplexTumble");
  }
  return core::ascii_iequals(choice, "two-sided-long-edge") || core::ascii_iequals(choice, "two-sided-short-edge");
}

// Each run gets only what is left of the shared deadline. A spent deadline, a tool that cannot
// start and a time-out all give nullopt.
std::optional<detail::ChildOutcome> run_tool(const std::vector<std::string>& argv, Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return std::nullopt;
  // The C locale keeps lpstat's "system default destination:" in English.
  auto ran = detail::run_child(argv, {.timeout = left, .set_env = {{"LC_ALL", "C"}, {"LANG", "C"}}});
  if (!ran || ran->timed_out) return std::nullopt;
  return std::move(*ran);
}

}  // namespace

// "*Office\t2" gives name "Office", default, duplex 1. "A\tB\t1" gives name "A\tB" with duplex 0.
// "X\t21" has two characters after its TAB, so the whole line is the name and duplex stays 2.
PrinterInfo parse_printer_line(std::string_view line) {
  PrinterInfo info;
  std::string_view name = line;
  size_t tab = line.rfind('\t');
  // line.size() - tab == 2 means exactly one character follows the last TAB.
  if (tab != std::string_view::npos && line.size() - tab == 2 && (line[tab + 1] == '2' || line[tab + 1] == '1')) {
    name = line.substr(0, tab);
    info.duplex = line[tab + 1] == '2' ? 1 : 0;
  }
  // The "*" is looked for after the split, so it marks the default whatever the duplex suffix is.
  if (name.starts_with('*')) {
    info.is_default = true;
    name.remove_prefix(1);
  }
  info.name = std::string(name);
  return info;
}

std::vector<PrinterInfo> parse_printer_lines(std::string_view output) {
  std::string text;
  if (core::utf8_valid(output)) {
    text.assign(output);
  } else {
    // utf8_next advances i past each sequence, and invalid bytes come back replaced, so the text
    // is valid UTF-8 before lines are split.
    for (size_t i = 0; i < output.size();) core::utf8_append(text, core::utf8_next(output, i));
  }
  std::vector<PrinterInfo> list;
  for_each_line(text, [&](std::string_view line) {
    if (!line.empty()) list.push_back(parse_printer_line(line));
    return true;
  });
  // When several lines carry "*", only the first keeps is_default; the later ones are cleared.
  bool seen_default = false;
  for (auto& p : list) {
    if (p.is_default && seen_default) p.is_default = false;
    seen_default = seen_default || p.is_default;
  }
  return list;
}

std::vector<std::string> parse_lpstat_names(std::string_view output) {
  std::vector<std::string> names;
  for_each_line(output, [&](std::string_view line) {
    std::string_view name = core::trim_white_space(line);
    if (name.empty() || name.size() > kMaxPrinterNameBytes || has_control_character(name)) return true;
    names.emplace_back(name);
    // Returning false stops reading, so output past the kMaxPrinters-th accepted name is ignored.
    return names.size() < kMaxPrinters;
  });
  return names;
}

std::optional<std::string> parse_lpstat_default(std::string_view output) {
  constexpr std::string_view kPrefix = "system default destination:";
  std::optional<std::string> found;
  for_each_line(output, [&](std::string_view line) {
    // Only the first line with the prefix counts. The walk stops there even when its name is
    // rejected, so a later line can never set the default.
    if (!line.starts_with(kPrefix)) return true;
    std::string_view name = core::trim_white_space(line.substr(kPrefix.size()));
    if (!name.empty() && name.size() <= kMaxPrinterNameBytes && !has_control_character(name)) found = std::string(name);
    return false;
  });
  return found;
}

uint8_t parse_lpoptions_duplex(std::string_view output) {
  bool listed = false, two_sided = false;
  for_each_line(output, [&](std::string_view line) {
    // "Keyword/Translated text: *Default Other ..."; keywords and choices hold neither '/' nor ':'.
    size_t colon = line.rfind(':');
    if (colon == std::string_view::npos) return true;
    std::string_view keyword = line.substr(0, std::min(line.find('/'), line.find(':')));
    if (!core::ascii_iequals(keyword, "Duplex") && !core::ascii_iequals(keyword, "sides")) return true;
    listed = true;
    std::string_view choices = line.substr(colon + 1);
    while (!choices.empty()) {
      size_t start = choices.find_first_not_of(" \t");
      if (start == std::string_view::npos) break;
      choices.remove_prefix(start);
      size_t end = std::min(choices.find_first_of(" \t"), choices.size());
      std::string_view choice = choices.substr(0, end);
      choices.remove_prefix(end);
      // The '*' marks the currently selected choice and is dropped before matching.
      if (choice.starts_with('*')) choice.remove_prefix(1);
      two_sided = two_sided || is_two_sided_choice(keyword, choice);
    }
    return true;
  });
  // A listed option with no two-sided choice gives 0, for example "sides: *one-sided".
  return !listed ? 2 : two_sided ? 1 : 0;
}

// lpstat -e, lpstat -d and every lpoptions run share one deadline of kDiscoveryTimeout, so many
// slow printers cannot stretch discovery past it.
std::vector<PrinterInfo> list_printers() {
  const auto deadline = Clock::now() + kDiscoveryTimeout;
  auto names_run = run_tool({"lpstat", "-e"}, deadline);
  // Both lpstat runs must exit 0. A failure of either gives an empty list, not a partial one.
  if (!names_run || names_run->exit_code != 0) return {};
  auto default_run = run_tool({"lpstat", "-d"}, deadline);
  if (!default_run || default_run->exit_code != 0) return {};
  std::vector<std::string> names = parse_lpstat_names(names_run->out);
  std::optional<std::string> default_name = parse_lpstat_default(default_run->out);

  std::vector<PrinterInfo> list;
  bool seen_default = false;
  for (const std::string& name : names) {
    uint8_t duplex = 2;
    // A non-zero lpoptions exit leaves duplex at 2. A run that could not finish only ends
    // discovery when the deadline has passed; otherwise the printer is listed with duplex 2.
    if (auto options = run_tool({"lpoptions", "-p", name, "-l"}, deadline)) {
      if (options->exit_code == 0) duplex = parse_lpoptions_duplex(options->out);
    } else if (Clock::now() >= deadline) {
      return {};
    }
    // Only the first name equal to lpstat's default is marked, so duplicate names never give two
    // defaults.
    const bool is_default = !seen_default && default_name == name;
    seen_default = seen_default || is_default;
    // Each printer travels as one discovery line, so this road and the line reader agree.
    std::string line = (is_default ? "*" : "") + detail::clean_text(name) + "\t" + (duplex == 1 ? "2" : "1");
    PrinterInfo info = parse_printer_line(line);
    // For a name "*x" that is not the default, the parser strips the '*' and sets the default
    // flag; restoring both keeps the name whole.
    if (!is_default && info.is_default) {
      // A name that itself begins with "*" is not the default's mark.
      info.name.insert(0, "*");
      info.is_default = false;
    }
    if (duplex == 2) info.duplex = 2;
    list.push_back(std::move(info));
  }
  return list;
}

}  // namespace tabryn::print
