// The worksheet part: its frame, element order and the working maps that several elements read.
#include "tabryn/xlsx/worksheet_writer.h"

#include <charconv>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/cond_format_writer.h"
#include "tabryn/xlsx/shared_rules.h"
#include "worksheet_parts.h"

namespace tabryn::xlsx {

namespace sheet_writer {

void append_a1(std::string& out, uint32_t row, uint32_t col) {
  char buf[24];
  int len = 0;
  for (uint64_t n = uint64_t(col) + 1; n > 0; n = (n - 1) / 26) buf[len++] = char('A' + (n - 1) % 26);
  for (int i = len - 1; i >= 0; --i) out += buf[i];
  auto r = std::to_chars(buf, buf + sizeof buf, uint64_t(row) + 1);
  out.append(buf, r.ptr);
}

namespace {

// The text a header cell must show, for every table whose header row the table part writes too.
void add_header_names(const Sheet& sheet, WorkingMaps& maps) {
  for (const Table& t : sheet.tables) {
    if (!t.header_row) continue;
    if (t.totals_row && t.range.start.row == t.range.end.row) continue;
    auto names = table_column_names(t, t.range.start.col, t.range.end.col);
    for (size_t i = 0; i < names.size(); ++i) {
      maps.header_names[CellRef{t.range.start.row, t.range.start.col + uint32_t(i)}] = std::move(names[i]);
    }
  }
}

void add_spills(const Sheet& sheet, WorkingMaps& maps) {
  for (const auto& [anchor, range] : sheet.spill_ranges) {
    if (range.rows() * range.cols() <= 1) continue;
    const Cell* c = sheet.cells.get(anchor.row, anchor.col);
    if (c && c->formula && !c->formula->array) maps.spill_anchors.emplace(anchor, range);
  }
  if (sheet.spill_values.empty()) return;
  for (const auto& [anchor, range] : sheet.spill_ranges) {
    if (range.rows() * range.cols() <= 1) continue;
    uint64_t visited = 0;
    for (uint32_t r = range.start.row; r <= range.end.row && visited < kMaxSpillCellsVisited; ++r) {
      for (uint32_t c = range.start.col; c <= range.end.col; ++c) {
        if (++visited > kMaxSpillCellsVisited) break;
        const CellRef at{r, c};
        if (at == anchor) continue;
        auto v = sheet.spill_values.find(at);
        if (v == sheet.spill_values.end()) continue;
        if (const Cell* stored = sheet.cells.get(r, c); stored && (stored->formula || !stored->value.is_empty())) {
          continue;
        }
        maps.spilled_values.insert_or_assign(at, v->second);
      }
    }
  }
}

}  // namespace

WorkingMaps build_working_maps(const Sheet& sheet) {
  WorkingMaps maps;
  add_header_names(sheet, maps);
  add_spills(sheet, maps);
  return maps;
}

namespace {

constexpr size_t kHugePageBytes = size_t(2) << 20;

// A large sheet text is written front to back into fresh memory, so the first touch of every page
// costs a fault; asking for huge pages over the reserved buffer saves most of them.
void advise_huge_pages([[maybe_unused]] std::string& buffer) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (buffer.capacity() < 4 * kHugePageBytes) return;
  const auto begin = reinterpret_cast<uintptr_t>(buffer.data());
  const uintptr_t first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const uintptr_t last = (begin + buffer.capacity()) & ~(kHugePageBytes - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace

}  // namespace sheet_writer

WorksheetPart write_worksheet(const Workbook& workbook, size_t sheet_index, bool is_selected, PackageParts& package) {
  WorksheetPart part;
  const Sheet* sheet = workbook.sheet(sheet_index);
  if (!sheet) return part;
  const auto maps = sheet_writer::build_working_maps(*sheet);
  std::string& out = part.xml;
  // About 40 bytes a cell; one growth step at most for typical sheets.
  out.reserve(4096 + sheet->cells.len() * 44);
  sheet_writer::advise_huge_pages(out);
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
  sheet_writer::write_head(out, *sheet, maps, is_selected, workbook.styles.styles.size());
  sheet_writer::write_sheet_data(out, workbook, sheet_index, maps, package);
  // The relationship ids follow this order: hyperlinks, kept content, drawing, notes, tables.
  sheet_writer::write_protection(out, *sheet);
  sheet_writer::write_sheet_filter(out, *sheet, package);
  sheet_writer::write_merges(out, *sheet);
  const std::vector<uint32_t> priorities = written_priorities(sheet->cond_formats);
  write_conditional_formatting(out, sheet->cond_formats, priorities, package.dxfs);
  sheet_writer::write_validations(out, *sheet);
  sheet_writer::write_hyperlinks(out, *sheet, part.rels);
  const auto kept = sheet_writer::write_page_setup(out, *sheet, part.rels, package);
  sheet_writer::write_drawing(out, workbook, sheet_index, part.rels, package);
  sheet_writer::write_comments(out, *sheet, sheet_index, part.rels, kept, package);
  sheet_writer::write_tables(out, *sheet, part.rels, package);
  sheet_writer::write_ext_list(out, *sheet, priorities);
  out += "</worksheet>";
  return part;
}

}  // namespace tabryn::xlsx
