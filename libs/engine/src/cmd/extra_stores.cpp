// The hidden JSON stores inside the workbook, and the watch window that keeps its list in one.
#include "tabryn/engine/ops/hidden_store.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/extra.h"
#include "tabryn/core/cell_ref.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/hidden_names.h"
#include "tabryn/engine/params.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn {

namespace store {

std::string encode(const nlohmann::json& value) {
  const std::string text = json::to_compact_text(value);
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    out.push_back(c);
    if (c == '"') out.push_back('"');
  }
  out.push_back('"');
  return out;
}

nlohmann::json read_hidden_store(const std::vector<DefinedName>& names, std::string_view name) {
  for (const DefinedName& n : names) {
    if (n.name != name) continue;
    const std::string& f = n.formula;
    // Only the first name of the store counts, even when it holds no quoted text.
    if (f.size() < 2 || f.front() != '"' || f.back() != '"') return nlohmann::json::object();
    std::string text;
    text.reserve(f.size() - 2);
    for (size_t i = 1; i + 1 < f.size(); ++i) {
      text.push_back(f[i]);
      if (f[i] == '"' && i + 2 < f.size() && f[i + 1] == '"') ++i;
    }
    auto parsed = json::parse_json(text);
    if (!parsed) return nlohmann::json::object();
    return std::move(*parsed);
  }
  return nlohmann::json::object();
}

void write_hidden_store(Workbook& book, std::string_view name, const nlohmann::json& value) {
  names::remove_named(book.names, name);
  book.names.push_back(DefinedName{.name = std::string(name), .scope = std::nullopt, .formula = encode(value),
                                   .comment = {}, .hidden = true});
}

}  // namespace store

namespace cmd::extra {

namespace {

// The watched texts of a store; elements that are no texts are left out.
std::vector<std::string> watch_list(const nlohmann::json& stored) {
  std::vector<std::string> out;
  if (!stored.is_array()) return out;
  for (const nlohmann::json& v : stored) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

// One watched text evaluated against the workbook: a sheet prefix picks the sheet (the active one
// when it names none); anything but one cell reference shows cell A1 of that sheet.
nlohmann::json watch_entry(const Workbook& book, const std::string& text) {
  auto [sheet_name, rest] = refs::split_sheet_prefix(text);
  size_t index = book.active_sheet;
  if (sheet_name) {
    if (auto found = book.sheet_index(*sheet_name)) index = *found;
  }
  CellRef at{};
  if (auto prefix = core::parse_cell_prefix(rest); prefix && prefix->rest.empty()) at = {prefix->row, prefix->col};
  nlohmann::json entry{{"cell", text}, {"formula", nullptr}, {"value", nullptr}};
  const Sheet* sheet = book.sheet(index);
  if (!sheet) return entry;
  entry["value"] = sheet->cell_value(at.row, at.col).display_text();
  if (const Cell* c = sheet->cells.get(at.row, at.col); c && c->formula) entry["formula"] = "=" + c->formula->text;
  return entry;
}

}  // namespace

std::expected<nlohmann::json, CmdError> watch_window(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  std::vector<std::string> list = watch_list(store::read_hidden_store(doc->book->names, kWatchStoreName));
  const std::optional<std::string> add = params::get_str(p, "add");
  const std::optional<std::string> remove = params::get_str(p, "remove");
  if (add && std::find(list.begin(), list.end(), *add) == list.end()) list.push_back(*add);
  if (remove) watch::remove_entry(list, *remove);
  if (add || remove) {
    // A view setting: straight into the current workbook, without a commit or an undo step.
    auto book = std::make_shared<Workbook>(*doc->book);
    store::write_hidden_store(*book, kWatchStoreName, nlohmann::json(list));
    doc->book = std::move(book);
  }
  nlohmann::json out = nlohmann::json::array();
  for (const std::string& text : list) out.push_back(watch_entry(*doc->book, text));
  return out;
}

}  // namespace cmd::extra
}  // namespace tabryn
