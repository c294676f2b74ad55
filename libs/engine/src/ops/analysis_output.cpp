/*
 * Writes an analysis report into a workbook inside an edit transaction. It can append a new sheet,
 * then gives each percent cell an interned style that uses the percent number format, clears the
 * listed cells and writes the report's values at offsets from its top-left corner. Positions past
 * the last row or column are skipped throughout. Cleared cells are recorded in tx.changed before
 * the written ones.
 */
#include "tabryn/engine/ops/analysis_output.h"

#include <memory>

#include "tabryn/model/sheet.h"
#include "tabryn/model/workbook.h"

namespace tabryn::analysis {

namespace {

std::optional<CellRef> at_offset(CellRef top_left, std::pair<uint32_t, uint32_t> off) {
  // The sums are taken in 64 bits, so an offset near UINT32_MAX cannot wrap back onto the sheet. A
  // sum past kLastRow or kLastCol gives nullopt.
  const uint64_t r = uint64_t(top_left.row) + off.first;
  const uint64_t c = uint64_t(top_left.col) + off.second;
  if (r > kLastRow || c > kLastCol) return std::nullopt;
  return CellRef{static_cast<uint32_t>(r), static_cast<uint32_t>(c)};
}

}  // namespace

ReportOutcome write_report_edit(EditTx& tx, const Report& report) {
  ReportOutcome out{false, report.sheet};
  if (report.new_sheet) {
    tx.book.push_sheet(Sheet::make(*report.new_sheet));
    tx.structural = true;
    out.sheet_added = true;
  }
  auto sheet_or = tx.sheet_mut(report.sheet);
  // If the sheet cannot be taken for writing, the outcome still reports a sheet pushed just above.
  if (!sheet_or) return out;
  Sheet& sheet = **sheet_or;

  std::map<CellRef, uint32_t> percent_styles;
  for (const auto& off : report.percent_cells) {
    auto pos = at_offset(report.top_left, off);
    if (!pos) continue;
    // Starts from the cell's present effective style, so only the number format changes; interning
    // turns the edited style into a style index.
    Style s = tx.book.styles.style(sheet.effective_style(pos->row, pos->col));
    s.num_fmt = std::make_shared<const std::string>(kPercentFormat);
    percent_styles[*pos] = tx.book.styles.intern(std::move(s));
  }

  for (const CellRef& c : report.clear) {
    if (c.row > kLastRow || c.col > kLastCol) continue;
    sheet.set_cell(c.row, c.col, Cell(Value(), sheet.effective_style(c.row, c.col)));
  }
  std::vector<ChangedCell> written;
  written.reserve(report.cells.size());
  for (const auto& [off, value] : report.cells) {
    auto pos = at_offset(report.top_left, off);
    if (!pos) continue;
    auto ps = percent_styles.find(*pos);
    // A percent style prepared above wins over the cell's present style.
    const uint32_t style = ps != percent_styles.end() ? ps->second : sheet.effective_style(pos->row, pos->col);
    sheet.set_cell(pos->row, pos->col, Cell(value, style));
    written.push_back({report.sheet, pos->row, pos->col});
  }
  for (const CellRef& c : report.clear) {
    if (c.row > kLastRow || c.col > kLastCol) continue;
    tx.changed.push_back({report.sheet, c.row, c.col});
  }
  tx.changed.insert(tx.changed.end(), written.begin(), written.end());
  return out;
}

}  // namespace tabryn::analysis
