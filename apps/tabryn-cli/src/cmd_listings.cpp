// commands and functions: what the engine offers, searchable, as text or JSON, without a workbook.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cli.h"
#include "listings.h"
#include "output.h"
#include "runner.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"

namespace tabryn::cli {

namespace {

// The last --search, else the first positional.
std::optional<std::string> search_text(const ParsedArgs& parsed) {
  // A --search option wins over a positional, and positionals after the first are ignored.
  if (auto s = parsed.value("search")) return s;
  if (!parsed.positionals.empty()) return parsed.positionals.front();
  return std::nullopt;
}

std::string without_trailing_ellipsis(std::string_view label) {
  // Every trailing copy of kEllipsis is removed, not just one; a label with none is returned
  // unchanged.
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  while (label.ends_with(kEllipsis)) label.remove_suffix(kEllipsis.size());
  return std::string(label);
}

// Writes the bytes as given, with no newline added; callers end their own lines.
void write_stderr(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stderr); }

}  // namespace

// Only the listed texts are lower-cased here, so `search` must already be lower-cased
// (cmd_commands does this); an ASCII upper-case letter in it could never match. An absent or empty
// search keeps the whole catalogue.
std::vector<CommandInfo> filter_listing(std::vector<CommandInfo> catalogue, const std::optional<std::string>& search) {
  if (!search || search->empty()) return catalogue;
  auto contains = [&](std::string_view text) {
    return core::ascii_lower(text).find(*search) != std::string::npos;
  };
  std::erase_if(catalogue, [&](const CommandInfo& c) {
    // A command is kept when its id, its label or any one menu entry contains the search; for
    // example, "undo" keeps a command whose menu is {"Edit", "Undo"}.
    return !(contains(c.id) || contains(c.label) || std::any_of(c.menu.begin(), c.menu.end(), contains));
  });
  return catalogue;
}

Outcome cmd_commands(Args args) {
  static constexpr std::string_view kValues[] = {"search"};
  static constexpr std::string_view kFlags[] = {"json"};
  auto parsed = parse_args(args, kValues, kFlags);
  if (!parsed) return std::unexpected(parsed.error());
  std::optional<std::string> search = search_text(*parsed);
  // The search is lowered once here, as filter_listing requires.
  if (search) search = core::ascii_lower(*search);

  // A bare Engine, with no workbook opened, is enough to build the catalogue from the command
  // table.
  Engine engine;
  auto list = filter_listing(command::catalogue(command::table(), engine), search);

  if (parsed->has_flag("json")) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& c : list) {
      out.push_back(nlohmann::json{{"id", c.id},
                                   {"label", c.label},
                                   {"menu", c.menu},
                                   {"shortcut", c.shortcut ? nlohmann::json(*c.shortcut) : nlohmann::json(nullptr)},
                                   {"params", c.params},
                                   {"parameters", command::parameters_json(c.parameters)}});
    }
    write_stdout(pretty_json(out) + "\n");
    return {};
  }

  // Width is counted in UTF-8 scalars, not bytes, so ids with non-ASCII characters still pad to
  // the same column. With ids "a" and "abc", width is 3 and "a" gets two padding spaces before the
  // two-space gap.
  size_t width = 0;
  for (const auto& c : list) width = std::max(width, core::utf8_scalar_count(c.id));
  std::string text;
  for (const auto& c : list) {
    text += c.id;
    text.append(width - core::utf8_scalar_count(c.id), ' ');
    text += "  " + without_trailing_ellipsis(c.label);
    if (!c.menu.empty()) {
      text += " (";
      for (size_t i = 0; i < c.menu.size(); ++i) text += (i ? " > " : "") + c.menu[i];
      text += ")";
    }
    if (c.shortcut) text += " [" + *c.shortcut + "]";
    text += "\n";
    // The synopsis line is indented width+4, two columns deeper than the label, which starts at
    // width+2.
    text.append(width + 4, ' ');
    text += c.params + "\n";
    // The declared parameters, where the command declares them, under the synopsis.
    if (!c.parameters.empty()) {
      text.append(width + 4, ' ');
      text += "parameters: " + command::parameters_text(c.parameters) + "\n";
    }
  }
  write_stdout(text);
  // The count goes to standard error, so standard output holds only the listing.
  write_stderr(std::to_string(list.size()) + " commands\n");
  return {};
}

Outcome cmd_functions(Args args) {
  static constexpr std::string_view kValues[] = {"search", "category"};
  static constexpr std::string_view kFlags[] = {"json"};
  auto parsed = parse_args(args, kValues, kFlags);
  if (!parsed) return std::unexpected(parsed.error());
  nlohmann::json params = nlohmann::json::object();
  // Search and category are forwarded to the engine command, which does the filtering itself;
  // filter_listing is not used here.
  if (auto s = search_text(*parsed)) params["search"] = *s;
  if (auto c = parsed->value("category")) params["category"] = *c;

  Engine engine;
  auto r = run_command(engine, "formulas.functions", std::move(params));
  if (!r) return std::unexpected(r.error());
  if (parsed->has_flag("json")) {
    write_stdout(pretty_json(*r) + "\n");
    return {};
  }
  // A pointer into `e`, or null for a non-object, a missing key or a non-string member, in the
  // same way as text_member in cmd_info.
  auto text_of = [](const nlohmann::json& e, const char* key) -> const std::string* {
    if (!e.is_object()) return nullptr;
    auto it = e.find(key);
    return it != e.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  std::string text;
  size_t count = 0;
  // A result that is not an array prints nothing and reports 0 functions.
  if (r->is_array()) {
    count = r->size();
    for (const auto& e : *r) {
      // The heading prefers "signature", then "name", then "?". The second line is indented four
      // spaces as "category: description", with either part left empty when missing.
      const std::string* head = text_of(e, "signature");
      if (!head) head = text_of(e, "name");
      text += head ? *head : std::string("?");
      text += "\n    ";
      if (const std::string* cat = text_of(e, "category")) text += *cat;
      text += ": ";
      if (const std::string* d = text_of(e, "description")) text += *d;
      text += "\n";
    }
  }
  write_stdout(text);
  write_stderr(std::to_string(count) + " functions\n");
  return {};
}

}  // namespace tabryn::cli
