// The Function Library and Defined Names buttons: function lists by category, the functions the
// latest cell entries called, a defined name into the cell being edited, and the add-ins answer.
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/edit_commands.h"
#include "cmd/extra.h"
#include "tabryn/engine/engine.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/params.h"
#include "tabryn/formula/parser.h"

namespace tabryn::cmd::extra {

namespace {

// The list stops growing after the entry that brings it to this many names.
constexpr size_t kRecentFunctions = 10;

struct Category {
  std::string_view id;
  std::string_view category;
};
constexpr Category kCategories[] = {
    {"formulas.financial", "Financial"},       {"formulas.logical", "Logical"},   {"formulas.text", "Text"},
    {"formulas.dateTime", "DateTime"},         {"formulas.lookupReference", "Lookup"},
    {"formulas.mathTrig", "MathTrig"},
};
constexpr std::string_view kDefaultMoreCategory = "Statistical";

// Whether `input` may call a function not yet in `seen_upper` (names in ASCII upper case). Every
// call's name is a run of name characters before a "(", so when each such run is already known the
// parse can add nothing; runs inside string literals only make the answer more cautious.
bool may_call_unseen(std::string_view input, const std::unordered_set<std::string>& seen_upper) {
  constexpr std::string_view kBreaks = "+-*/^&=<>(),;:{}[]\"'!%@# \t\r\n";
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] != '(') continue;
    size_t end = i;
    while (end > 0 && (input[end - 1] == ' ' || input[end - 1] == '\t')) --end;
    size_t start = end;
    while (start > 0 && kBreaks.find(input[start - 1]) == std::string_view::npos) --start;
    if (start == end) continue;
    if (!seen_upper.contains(core::ascii_upper(input.substr(start, end - start)))) return true;
  }
  return false;
}

}  // namespace

RunResult function_category(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  std::string category(kDefaultMoreCategory);
  bool fixed = false;
  for (const Category& c : kCategories) {
    if (c.id == def.id) {
      category = c.category;
      fixed = true;
    }
  }
  if (!fixed) {
    if (auto given = params::get_str(p, "category")) category = std::move(*given);
  }
  return engine.run_command("formulas.functions", nlohmann::json{{"category", std::move(category)}});
}

nlohmann::json recent_function_names(const Engine& engine) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  std::unordered_set<std::string> seen_upper;
  for (auto it = engine.journal.rbegin(); it != engine.journal.rend(); ++it) {
    if (it->id != "cell.set") continue;
    std::string_view input;
    if (const nlohmann::json* v = params::get(it->params, "input"); v && v->is_string()) {
      input = v->get_ref<const std::string&>();
    }
    while (input.starts_with('=')) input.remove_prefix(1);
    // Every call has an opening parenthesis; plain entries need no parse.
    if (input.find('(') == std::string_view::npos || !may_call_unseen(input, seen_upper)) continue;
    if (auto tree = formula::parse(input)) {
      for (std::string_view name : tree->function_names()) {
        if (!seen.emplace(name).second) continue;
        names.emplace_back(name);
        seen_upper.insert(core::ascii_upper(name));
      }
    }
    if (names.size() >= kRecentFunctions) break;
  }
  return nlohmann::json(names);
}

RunResult recently_used_functions(Engine& engine, const CommandDef&, const nlohmann::json&) {
  return recent_function_names(engine);
}

RunResult use_in_formula(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  auto name = params::get_str(p, "name");
  if (!name) return std::unexpected(CmdError::invalid_params("formulas.useInFormula", "missing `name`"));
  engine.ui_requests.push_back(UiRequest{std::string(edit::kEditCellRequest), nlohmann::json{{"text", "=" + *name}}});
  return nlohmann::json(nullptr);
}

RunResult add_ins(Engine&, const CommandDef&, const nlohmann::json&) {
  return nlohmann::json{{"addIns", nlohmann::json::array()}, {"hint", "Use tabryn-cli mcp or Automate \xE2\x80\xBA scripts"}};
}

}  // namespace tabryn::cmd::extra
