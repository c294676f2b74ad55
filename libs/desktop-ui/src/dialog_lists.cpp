/*
 * Turns dialog values and engine data into what dialogs show and what their OK commands take:
 * search filters for functions and commands, labels and lists for display, and shape_ok_params,
 * which reshapes a dialog's values by dialog id before its OK command runs. Numbers typed into
 * fields go through parse_decimal, which tells unparsable text apart from values too large or
 * infinite; the latter are sent as null.
 */
#include "tabryn/desktop_ui/dialog_lists.h"

#include <charconv>
#include <cmath>

#include "tabryn/core/text.h"
#include "tabryn/formula/localise.h"

namespace tabryn::ui::dialogs {
namespace {

// Empty text for a non-object, a missing key or a non-string, so callers can concatenate without
// checks.
std::string text_member(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) return {};
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool contains(const std::string& hay, std::string_view needle) { return hay.find(needle) != std::string::npos; }

}  // namespace

// search is compared with lowered text, so it must already be lowercase. The name is translated by
// the spanish flag before matching; the description is tried only when the name does not match.
bool function_matches(std::string_view search, bool spanish, const nlohmann::json& entry) {
  if (search.empty()) return true;
  if (!entry.is_object()) return false;
  if (auto it = entry.find("name"); it != entry.end() && it->is_string()) {
    const std::string name = it->get<std::string>();
    if (contains(core::ascii_lower(formula::translate_function_name(spanish, name)), search)) return true;
  }
  if (auto it = entry.find("description"); it != entry.end() && it->is_string())
    return contains(core::ascii_lower(it->get<std::string>()), search);
  return false;
}

// Stops once max results are kept, so max 0 gives none; disabled commands are skipped, and the
// search is compared with the lowered label and id.
std::vector<CommandResult> command_search_results(std::vector<CommandInfo> catalogue, std::string_view search,
                                                  size_t max) {
  std::vector<CommandResult> out;
  for (CommandInfo& c : catalogue) {
    if (out.size() >= max) break;
    if (!c.enabled) continue;
    if (!search.empty() && !contains(core::ascii_lower(c.label), search) && !contains(core::ascii_lower(c.id), search))
      continue;
    std::string path;
    for (size_t i = 0; i < c.menu.size(); ++i) {
      // The menu path entries are joined with a separator string between them, none before the
      // first.
      if (i) path += " \xE2\x80\xBA ";
      path += c.menu[i];
    }
    out.push_back({std::move(c.id), std::move(c.label), std::move(path)});
  }
  return out;
}

std::string edit_range_label(const nlohmann::json& entry) {
  // For example title A, range B1:B4 and password true without unlocked give "A: B1:B4
  // (password)".
  std::string s = text_member(entry, "title") + ": " + text_member(entry, "range");
  auto flag = [&](const char* key) {
    if (!entry.is_object()) return false;
    auto it = entry.find(key);
    return it != entry.end() && it->is_boolean() && it->get<bool>();
  };
  if (flag("password")) s += flag("unlocked") ? " (password, unlocked)" : " (password)";
  return s;
}

ChartChoice chart_choice(const nlohmann::json& v) {
  return {text_member(v, "type"), text_member(v, "subtype"), text_member(v, "label")};
}

std::string value_text(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

std::vector<std::string> text_list(const nlohmann::json& array) {
  std::vector<std::string> out;
  if (!array.is_array()) return out;
  for (const auto& e : array) out.push_back(e.is_string() ? e.get<std::string>() : std::string());
  return out;
}

nlohmann::json comments_json(const std::map<CellRef, Comment>& comments) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [ref, c] : comments)
    out.push_back({{"cell", core::column_letters(ref.col) + std::to_string(ref.row + 1)}, {"author", c.author},
                   {"text", c.text}});
  return out;
}

std::vector<std::string> selected_kinds(const std::vector<std::pair<std::string, std::string>>& pairs,
                                        const nlohmann::json& values) {
  std::vector<std::string> out;
  for (const auto& [key, kind] : pairs) {
    // Non-object values select nothing.
    if (!values.is_object()) break;
    auto it = values.find(key);
    if (it != values.end() && it->is_boolean() && it->get<bool>()) out.push_back(kind);
  }
  return out;
}

// Splits on separator, trimming and uppercasing each piece: "a, b" gives ["A","B"], empty text
// gives [""], and a trailing separator adds a final empty entry.
nlohmann::json column_list(std::string_view text, char separator) {
  nlohmann::json out = nlohmann::json::array();
  for (;;) {
    size_t at = text.find(separator);
    out.push_back(core::ascii_upper(core::trim_white_space(text.substr(0, at))));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

namespace {

enum class Parsed { No, Finite, NotFinite };
// A decimal number typed into a field, trimmed; out-of-range and infinite values are not finite.
Parsed parse_decimal(std::string_view text, double& out) {
  text = core::trim_white_space(text);
  // A leading plus is dropped because from_chars does not accept one.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return Parsed::No;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (end != text.data() + text.size()) return Parsed::No;
  // "1e999" is consumed fully but overflows, giving NotFinite; "12x" leaves characters over and
  // gives No.
  if (ec == std::errc::result_out_of_range) return Parsed::NotFinite;
  if (ec != std::errc()) return Parsed::No;
  return std::isfinite(out) ? Parsed::Finite : Parsed::NotFinite;
}

nlohmann::json number_or_null(double v, Parsed p) { return p == Parsed::Finite ? nlohmann::json(v) : nlohmann::json(nullptr); }

bool is_true(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// Works on a copy; a non-object values becomes an empty object, and ids without a branch pass
// through unchanged.
nlohmann::json shape_ok_params(std::string_view id, const nlohmann::json& values) {
  nlohmann::json p = values.is_object() ? values : nlohmann::json::object();
  if (id == "zoom") {
    // An existing percent wins; otherwise preset "200" gives 200, unparsable text gives 100 and an
    // overflowing one gives null.
    if (auto it = p.find("preset"); it != p.end() && it->is_string() && !p.contains("percent")) {
      double v = 0;
      Parsed r = parse_decimal(it->get<std::string>(), v);
      p["percent"] = r == Parsed::No ? nlohmann::json(100) : number_or_null(v, r);
    }
  } else if (id == "series") {
    if (auto it = p.find("stop"); it != p.end()) {
      double v = 0;
      Parsed r = it->is_string() ? parse_decimal(it->get<std::string>(), v) : Parsed::No;
      // An unparsable or non-string stop is removed rather than sent.
      if (r == Parsed::No) p.erase("stop");
      else p["stop"] = number_or_null(v, r);
    }
  } else if (id == "cfQuick") {
    // cfQuick's command takes the values nested under rule.
    p = nlohmann::json{{"rule", p}};
  } else if (id == "subtotal" || id == "removeDuplicates") {
    if (auto it = p.find("columnsText"); it != p.end() && it->is_string()) {
      const std::string text = it->get<std::string>();
      if (!core::trim_white_space(text).empty()) p["columns"] = column_list(text, ',');
    }
  } else if (id == "defineName") {
    // Workbook scope is expressed by leaving the key out.
    for (const char* key : {"scope", "oldScope"})
      if (auto it = p.find(key); it != p.end() && it->is_string() && it->get<std::string>() == "Workbook") p.erase(key);
  } else if (id == "textToColumns") {
    // Checked boxes become delimiters in a fixed order: tab, semicolon, comma, space.
    nlohmann::json d = nlohmann::json::array();
    if (is_true(p, "tab")) d.push_back("\t");
    if (is_true(p, "semicolon")) d.push_back(";");
    if (is_true(p, "comma")) d.push_back(",");
    if (is_true(p, "space")) d.push_back(" ");
    p["delimiters"] = std::move(d);
  } else if (id == "allowEditRanges") {
    const bool remove = is_true(p, "removePassword");
    // Blank string values are dropped; removePassword itself is not sent, and when it was true
    // password is set to empty.
    for (auto it = p.begin(); it != p.end();) {
      if (it->is_string() && core::trim_white_space(it->get<std::string>()).empty()) it = p.erase(it);
      else ++it;
    }
    p.erase("removePassword");
    if (remove) p["password"] = "";
  }
  return p;
}

}  // namespace tabryn::ui::dialogs
