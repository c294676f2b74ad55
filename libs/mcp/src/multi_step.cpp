// The two tools that build several command parameters: format_range (one home.* command per
// property, in a fixed order, stopping at the first failure) and sort_range (short sort keys).
#include <utility>
#include <vector>

#include "tabryn/core/text.h"
#include "tabryn/mcp/tool_calls.h"

namespace tabryn::mcp {

namespace {
using J = nlohmann::json;

constexpr std::string_view kNothingToApply =
    "nothing to apply: give at least one of bold, italic, underline, fontName, fontSize, fontColor, fillColor, "
    "numberFormat, horizontalAlign, wrapText, borders";

// A null argument counts as absent, so {"bold": null} adds no step.
const J* present(const J& arguments, std::string_view name) {
  auto it = arguments.find(name);
  return it == arguments.end() || it->is_null() ? nullptr : &*it;
}

// Words of a text split at Unicode white space.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  size_t start = std::string_view::npos;
  while (i < s.size()) {
    size_t at = i;
    // utf8_next decodes one code point and moves i past it, while at keeps its start. Words are
    // therefore cut only at the byte boundaries of whole code points.
    char32_t cp = core::utf8_next(s, i);
    bool space = core::is_white_space(cp);
    if (space && start != std::string_view::npos) {
      out.push_back(s.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
  }
  // Runs of white space count once, and leading or trailing space gives no empty word: "  Sales
  // DESC " gives "Sales" and "DESC".
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

// Only the first word names the column, and the second sets the order: "Region descending" gives
// {"column":"Region","order":"desc"}. Any other second word, or none, gives "asc", and further
// words are ignored. Empty text gives column "".
J short_key(std::string_view text) {
  auto w = words(text);
  std::string order = "asc";
  if (w.size() >= 2) {
    std::string second = core::ascii_lower(w[1]);
    if (second == "desc" || second == "descending") order = "desc";
  }
  J key = J::object();
  key["column"] = w.empty() ? std::string() : std::string(w[0]);
  key["order"] = order;
  return key;
}
}  // namespace

std::expected<nlohmann::json, std::string> format_range(McpBackend& backend, const nlohmann::json& arguments) {
  const J* range_arg = present(arguments, "range");
  // A missing range becomes "" and is passed to every step as it is.
  const J range = range_arg ? *range_arg : J("");
  std::vector<std::pair<std::string, J>> steps;
  auto with_range = [&](std::string_view key, J value) {
    J params = J::object();
    params["range"] = range;
    params[std::string(key)] = std::move(value);
    return params;
  };
  struct Simple {
    std::string_view argument, command, key;
  };
  constexpr Simple kFirst[] = {
      {"bold", "home.bold", "on"},           {"italic", "home.italic", "on"},
      {"underline", "home.underline", "on"}, {"fontName", "home.fontName", "name"},
  };
  // Steps are collected in a fixed order, which is also the order they run in: bold, italic,
  // underline, fontName, fontSize, fontColor, fillColor, numberFormat, horizontalAlign, wrapText,
  // borders.
  for (const Simple& s : kFirst)
    if (const J* v = present(arguments, s.argument)) steps.emplace_back(std::string(s.command), with_range(s.key, *v));
  // fontSize is used only when it is a number, and it is sent as a double.
  if (const J* v = present(arguments, "fontSize"); v && v->is_number())
    steps.emplace_back("home.fontSize", with_range("size", v->get<double>()));
  constexpr Simple kSecond[] = {
      {"fontColor", "home.fontColor", "color"},
      {"fillColor", "home.fillColor", "color"},
      {"numberFormat", "home.numberFormat", "format"},
  };
  for (const Simple& s : kSecond)
    if (const J* v = present(arguments, s.argument)) steps.emplace_back(std::string(s.command), with_range(s.key, *v));
  if (const J* v = present(arguments, "horizontalAlign"); v && v->is_string()) {
    const std::string& a = v->get_ref<const std::string&>();
    // Any string other than left, center or right, e.g. "justify", selects home.justify. A
    // horizontalAlign that is not a string adds no step.
    std::string command = a == "left" ? "home.alignLeft"
                          : a == "center" ? "home.alignCenter"
                          : a == "right" ? "home.alignRight"
                          : "home.justify";
    J params = J::object();
    params["range"] = range;
    steps.emplace_back(std::move(command), std::move(params));
  }
  if (const J* v = present(arguments, "wrapText")) steps.emplace_back("home.wrapText", with_range("on", *v));
  if (const J* v = present(arguments, "borders")) {
    J params;
    // A borders object is passed on whole, with its range replaced by the tool's range; any other
    // value is sent as the preset.
    if (v->is_object()) {
      params = *v;
      params["range"] = range;
    } else {
      params = with_range("preset", *v);
    }
    steps.emplace_back("home.borders", std::move(params));
  }
  if (steps.empty()) return std::unexpected(std::string(kNothingToApply));

  J applied = J::array();
  // Steps run one by one, and the first failure stops the rest; nothing here undoes the steps
  // already run. With bold and fillColor given and fillColor failing, the error reads
  // home.fillColor: <reason> (applied before the failure: ["home.bold"]).
  for (auto& [command, params] : steps) {
    auto r = run_engine_command(backend, command, std::move(params));
    if (!r) {
      std::string list = "[";
      for (size_t i = 0; i < applied.size(); ++i) {
        if (i != 0) list += ", ";
        list += "\"" + applied[i].get<std::string>() + "\"";
      }
      list += "]";
      return std::unexpected(command + ": " + r.error() + " (applied before the failure: " + list + ")");
    }
    applied.push_back(command);
  }
  J out = J::object();
  out["applied"] = std::move(applied);
  out["range"] = range;
  return out;
}

std::expected<nlohmann::json, std::string> sort_keys(McpBackend& backend, const nlohmann::json& arguments) {
  const J* keys = present(arguments, "keys");
  if (keys == nullptr || !keys->is_array() || keys->empty())
    return std::unexpected(std::string("`keys` needs at least one sort level"));
  J converted = J::array();
  // String keys are expanded with short_key, and an object without "order" gets "asc". Other
  // values are passed unchanged for data.sort to judge.
  for (const J& k : *keys) {
    if (k.is_string()) {
      converted.push_back(short_key(k.get_ref<const std::string&>()));
    } else {
      J key = k;
      if (key.is_object() && !key.contains("order")) key["order"] = "asc";
      converted.push_back(std::move(key));
    }
  }
  J params = pick_args(arguments, {"range", "header"});
  params["keys"] = std::move(converted);
  return run_engine_command(backend, "data.sort", std::move(params));
}

}  // namespace tabryn::mcp
