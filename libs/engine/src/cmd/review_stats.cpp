// The two read-only reports of the Review tab: what would hinder a reader relying on assistive
// technology, and counts of the active sheet's and the workbook's contents.
#include <nlohmann/json.hpp>

#include "cmd/review_commands.h"
#include "tabryn/engine/engine.h"

namespace tabryn::cmd::review {

// Scans every sheet in workbook order and lists, for each one, its pictures without alternative
// text, then its merged cells, then a default-looking name. A workbook with no issues gives an
// empty array.
RunResult check_accessibility(Engine& engine, const CommandDef&, const nlohmann::json&) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  nlohmann::json issues = nlohmann::json::array();
  for (const auto& sheet_ref : doc->book->sheets) {
    const Sheet& sheet = *sheet_ref;
    for (const Image& image : sheet.images) {
      // Pictures that have alternative text are skipped; the others are named "Picture" followed
      // by the image id.
      if (!image.alt.empty()) continue;
      issues.push_back({{"sheet", sheet.name},
                        {"issue", "Missing alternative text"},
                        {"object", "Picture " + std::to_string(image.id)}});
    }
    // Merges give one issue per sheet, carrying their count, not one issue per merge.
    if (!sheet.merges.empty()) {
      issues.push_back({{"sheet", sheet.name}, {"issue", "Merged cells"}, {"count", sheet.merges.size()}});
    }
    // Case-sensitive on purpose: only the names the program gives new sheets count as default.
    if (sheet.name.starts_with("Sheet")) issues.push_back({{"sheet", sheet.name}, {"issue", "Default sheet name"}});
  }
  return issues;
}

// Reports counts for the active sheet alongside totals for the whole workbook. Fails if the active
// sheet index does not resolve to a sheet.
RunResult workbook_statistics(Engine& engine, const CommandDef&, const nlohmann::json&) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  const Sheet* active = book.sheet(book.active_sheet);
  if (!active) return std::unexpected(CmdError::no_workbook());

  size_t formulas = 0;
  size_t with_data = 0;
  // A formula cell counts toward `formulas`; it counts toward `cellsWithData` only if its value is
  // not empty.
  for (const CellEntry& e : active->cells.iter()) {
    if (e.cell.formula) ++formulas;
  }
  for (const CellEntry& e : active->cells.iter()) {
    if (!e.cell.value.is_empty()) ++with_data;
  }
  // `endOfSheet` is null when the sheet has no used range; otherwise it is the A1 text of the used
  // range's last cell.
  nlohmann::json end = nullptr;
  if (auto used = active->used_range()) end = used->end.fmt_a1();

  size_t cells = 0, tables = 0, charts = 0;
  for (const auto& s : book.sheets) {
    // The workbook's `cellsWithData` adds up every stored cell entry through `len()`, without the
    // non-empty test applied to the active sheet, so the two figures can differ.
    cells += s->cells.len();
    tables += s->tables.size();
    charts += s->charts.size();
  }
  return nlohmann::json{{"sheet",
                         {{"name", active->name},
                          {"endOfSheet", end},
                          {"cellsWithData", with_data},
                          {"formulas", formulas},
                          {"tables", active->tables.size()},
                          {"charts", active->charts.size()},
                          {"comments", active->comments.size()}}},
                        {"workbook",
                         {{"sheets", book.sheets.size()},
                          {"cellsWithData", cells},
                          {"tables", tables},
                          {"charts", charts},
                          {"names", book.names.size()}}}};
}

}  // namespace tabryn::cmd::review
