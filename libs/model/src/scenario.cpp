/*
 * Reads and writes the workbook's scenario list, which is kept as a workbook-level defined name
 * whose formula is one quoted JSON array. read_scenarios finds that name, parse_scenario_formula
 * unquotes the first text literal and parses it as JSON, and scenario_of turns each array element
 * into a Scenario. scenario_formula_from_json does the reverse quoting. Any malformed part,
 * whether an oversized formula, an unclosed literal, bad JSON or a single bad entry, gives an
 * empty list, never a partial one.
 */
#include "tabryn/model/scenario.h"

#include <nlohmann/json.hpp>

#include <optional>

#include "tabryn/core/text.h"
#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

// The text of the first text literal in `formula`, unquoted; nothing when it never closes.
std::optional<std::string> first_literal(std::string_view formula) {
  // Anything before the first quote, such as a leading '=', is skipped, and anything after the
  // closing quote is ignored.
  const size_t open = formula.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  std::string out;
  for (size_t i = open + 1; i < formula.size(); ++i) {
    if (formula[i] != '"') {
      out += formula[i];
    } else if (i + 1 < formula.size() && formula[i + 1] == '"') {
      out += '"';
      ++i;
    } else {
      return out;
    }
  }
  return std::nullopt;
}

// The name, sheet and changing fields must be strings and values must be an array, or the element
// is rejected.
std::optional<Scenario> scenario_of(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  auto text_field = [&](const char* key) -> const std::string* {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  const std::string* name = text_field("name");
  const std::string* sheet = text_field("sheet");
  const std::string* changing = text_field("changing");
  auto values = j.find("values");
  if (!name || !sheet || !changing || values == j.end() || !values->is_array()) return std::nullopt;
  Scenario s{*name, *sheet, *changing, {}, std::nullopt};
  s.values.reserve(values->size());
  // Each value may be null, which becomes an empty Value, a boolean, a number or a string. A
  // nested array or object rejects the whole scenario.
  for (const auto& v : *values) {
    if (v.is_null()) {
      s.values.emplace_back();
    } else if (v.is_boolean()) {
      s.values.push_back(Value::boolean(v.get<bool>()));
    } else if (v.is_number()) {
      s.values.push_back(Value::number(v.get<double>()));
    } else if (v.is_string()) {
      s.values.push_back(Value::text(*v.get_ptr<const std::string*>()));
    } else {
      return std::nullopt;
    }
  }
  // A comment is optional and a JSON null counts as absent, but any other non-string rejects the
  // scenario.
  if (auto c = j.find("comment"); c != j.end() && !c->is_null()) {
    if (!c->is_string()) return std::nullopt;
    s.comment = c->get<std::string>();
  }
  return s;
}

}  // namespace

std::vector<Scenario> parse_scenario_formula(std::string_view formula) {
  // The size limit is checked before any unquoting or parsing is done.
  if (formula.size() > kMaxScenarioListBytes) return {};
  auto text = first_literal(formula);
  if (!text) return {};
  // No exceptions: a text that does not parse gives a discarded value.
  nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_array()) return {};
  std::vector<Scenario> out;
  out.reserve(j.size());
  for (const auto& e : j) {
    auto s = scenario_of(e);
    // One bad element discards every scenario already read.
    if (!s) return {};
    out.push_back(std::move(*s));
  }
  return out;
}

std::vector<Scenario> read_scenarios(const Workbook& wb) {
  for (const auto& n : wb.names) {
    // Only a workbook-scoped name matched case-insensitively counts, and the first one found is
    // used. Sheet-scoped names with the same text are skipped.
    if (!n.scope && core::ascii_iequals(n.name, kScenarioListName)) return parse_scenario_formula(n.formula);
  }
  return {};
}

// This is the inverse of first_literal: it wraps the text in quotes and doubles every inner quote,
// so a"b becomes "a""b". It adds no '=' and does not check the size limit.
std::string scenario_formula_from_json(std::string_view json_text) {
  std::string out;
  out.reserve(json_text.size() + 2);
  out += '"';
  for (char c : json_text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace tabryn
