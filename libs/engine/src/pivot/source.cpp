// Resolving a pivot's source text to a rectangle of a sheet and reading it: unique field names from
// the header row, per-column formats and flags, and the non-empty data rows.
#include <unordered_map>
#include <unordered_set>

#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/pivot.h"
#include "tabryn/model/workbook.h"

namespace tabryn::pivot {

namespace {

std::string_view strip_equals(std::string_view s) {
  s = core::trim_white_space(s);
  while (!s.empty() && s.front() == '=') s.remove_prefix(1);
  return core::trim_white_space(s);
}

bool whole_columns(const RangeRef& r) { return r.start.row == 0 && r.end.row == kLastRow; }
bool whole_rows(const RangeRef& r) { return r.start.col == 0 && r.end.col == kLastCol; }

std::optional<RangeRef> intersect(const RangeRef& a, const RangeRef& b) {
  RangeRef r{{std::max(a.start.row, b.start.row), std::max(a.start.col, b.start.col)},
             {std::min(a.end.row, b.end.row), std::min(a.end.col, b.end.col)}};
  if (r.start.row > r.end.row || r.start.col > r.end.col) return std::nullopt;
  return r;
}

bool has_date_section(std::string_view code) {
  auto fmt = display::format_cache_get(code);
  if (!fmt) return false;
  for (const auto& s : fmt->sections)
    if (s.kind == numfmt::SectionKind::DateTime) return true;
  return false;
}

}  // namespace

std::expected<std::pair<size_t, RangeRef>, std::string> locate_source(const Workbook& wb, std::string_view text,
                                                                      size_t default_sheet, uint32_t depth) {
  std::string_view s = strip_equals(text);
  if (depth > kMaxNameDepth || s.empty()) return std::unexpected(std::string(kBadReference));
  if (auto t = wb.find_table(s)) {
    const Table& table = wb.sheet(t->first)->tables[t->second];
    if (!table.header_row)
      return std::unexpected(std::string("The table needs a header row to be used as a PivotTable source."));
    RangeRef r = table.range;
    if (table.totals_row && r.end.row > r.start.row) r.end.row -= 1;
    return std::pair{t->first, r};
  }
  std::optional<std::string> sheet_name;
  std::string_view ref = s;
  if (auto bang = s.rfind('!'); bang != std::string_view::npos) {
    std::string_view part = s.substr(0, bang);
    while (!part.empty() && part.front() == '\'') part.remove_prefix(1);
    while (!part.empty() && part.back() == '\'') part.remove_suffix(1);
    sheet_name = unescape_quotes(part);
    ref = s.substr(bang + 1);
  }
  auto range = RangeRef::parse(ref);
  if (!range) {
    if (!sheet_name) {
      if (const DefinedName* n = wb.find_defined_name(s, default_sheet))
        return locate_source(wb, n->formula, default_sheet, depth + 1);
    }
    return std::unexpected(std::string(kBadReference));
  }
  size_t sheet = default_sheet;
  if (sheet_name) {
    auto found = wb.sheet_index(*sheet_name);
    if (!found) return std::unexpected(std::string(kBadReference));
    sheet = *found;
  }
  const Sheet* sh = wb.sheet(sheet);
  if (!sh) return std::unexpected(std::string(kBadReference));
  if (whole_columns(*range) || whole_rows(*range)) {
    auto used = sh->used_range();
    std::optional<RangeRef> cut = used ? intersect(*range, *used) : std::nullopt;
    if (!cut) return std::unexpected(std::string(kBadReference));
    range = cut;
  }
  return std::pair{sheet, *range};
}

std::expected<PivotSource, std::string> resolve_source(const Workbook& wb, std::string_view text,
                                                       size_t default_sheet) {
  auto located = locate_source(wb, text, default_sheet, 0);
  if (!located) return std::unexpected(located.error());
  auto [sheet_index, r] = *located;
  const Sheet* sh = wb.sheet(sheet_index);
  if (!sh) return std::unexpected(std::string(kBadReference));
  if (r.rows() * r.cols() > kMaxSourceCells)
    return std::unexpected(std::string("The source range is too large for a PivotTable."));

  PivotSource src;
  src.sheet = sheet_index;
  src.range = r;
  src.width = size_t(r.cols());
  // Duplicate headers get a counter appended; the counter of the last attempt is kept per header so a
  // wide header row is read once.
  std::unordered_set<std::string> taken;
  std::unordered_map<std::string, uint64_t> counters;
  for (uint32_t c = r.start.col;; ++c) {
    std::string header(core::trim_white_space(display::cell_shown_text(wb, *sh, r.start.row, c)));
    if (header.empty())
      return std::unexpected(std::string(
          "The PivotTable field name is not valid. To create a PivotTable, you must use data that is organized "
          "as a list with labeled columns."));
    std::string lower = core::ascii_lower(header);
    auto counter = counters.try_emplace(lower, 2).first;
    std::string candidate = header;
    std::string candidate_lower = lower;
    while (taken.contains(candidate_lower)) {
      candidate = header + std::to_string(counter->second);
      candidate_lower = core::ascii_lower(candidate);
      ++counter->second;
    }
    taken.insert(candidate_lower);
    src.names.push_back(std::move(candidate));
    if (c == r.end.col) break;
  }
  for (uint32_t c = r.start.col;; ++c) {
    if (r.end.row > r.start.row)
      src.formats.push_back(display::effective_style(wb, *sh, r.start.row + 1, c).num_fmt_text());
    else
      src.formats.emplace_back("General");
    if (c == r.end.col) break;
  }
  // The rectangle's data rows are read from the stored cells in one walk, then empty positions inside
  // spill ranges take their spilled values, then empty rows are squeezed out in place.
  const size_t data_rows = size_t(r.rows() - 1);
  std::vector<bool> has_data(src.width, false), not_numeric(src.width, false);
  if (data_rows > 0) {
    const RangeRef body{{r.start.row + 1, r.start.col}, r.end};
    src.cells.resize(data_rows * src.width);
    std::vector<bool> stored;
    if (!sh->spill_values.empty()) stored.assign(src.cells.size(), false);
    for (auto e : sh->cells.iter_range(body)) {
      const size_t at = size_t(e.row - body.start.row) * src.width + (e.col - body.start.col);
      if (!stored.empty()) stored[at] = e.cell.is_occupied();
      const Value& v = e.cell.value;
      if (v.is_array()) {
        Value s = v.to_scalar();
        src.cells[at] = s.is_array() ? Value() : std::move(s);
      } else {
        src.cells[at] = v;
      }
    }
    for (const auto& [at, v] : sh->spill_values) {
      if (!body.contains(at)) continue;
      const size_t i = size_t(at.row - body.start.row) * src.width + (at.col - body.start.col);
      if (stored[i]) continue;
      Value s = v.is_array() ? v.to_scalar() : v;
      src.cells[i] = s.is_array() ? Value() : std::move(s);
    }
    size_t kept = 0;
    for (size_t row = 0; row < data_rows; ++row) {
      Value* cells = src.cells.data() + row * src.width;
      bool any = false;
      for (size_t k = 0; k < src.width; ++k) any = any || !cells[k].is_empty();
      if (!any) continue;
      Value* dest = src.cells.data() + kept * src.width;
      for (size_t k = 0; k < src.width; ++k) {
        if (!cells[k].is_empty()) {
          has_data[k] = true;
          if (!cells[k].is_number()) not_numeric[k] = true;
        }
        if (dest != cells) dest[k] = std::move(cells[k]);
      }
      ++kept;
    }
    src.cells.resize(kept * src.width);
  }
  for (size_t k = 0; k < src.width; ++k) {
    bool numeric = has_data[k] && !not_numeric[k];
    src.numeric.push_back(numeric);
    src.dates.push_back(numeric && has_date_section(src.formats[k]));
  }
  return src;
}

}  // namespace tabryn::pivot
