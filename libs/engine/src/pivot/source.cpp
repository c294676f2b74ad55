// Resolving a pivot's source text to a rectangle of a sheet and reading it: unique field names from
// the header row, per-column formats and flags, and the non-empty data rows.
#include <algorithm>
#include <bit>
#include <unordered_map>
#include <unordered_set>

#include "tabryn/calc/flat_map.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/pivot.h"
#include "tabryn/model/cell_store.h"
#include "tabryn/model/workbook.h"

namespace tabryn::pivot {

namespace {

// Trims the text, drops every leading '=' and trims again, so " = Sheet1!A1" becomes "Sheet1!A1".
std::string_view strip_equals(std::string_view s) {
  s = core::trim_white_space(s);
  while (!s.empty() && s.front() == '=') s.remove_prefix(1);
  return core::trim_white_space(s);
}

// A range counts as whole columns when it spans rows 0 through kLastRow; whole_rows applies the
// same test to columns.
bool whole_columns(const RangeRef& r) { return r.start.row == 0 && r.end.row == kLastRow; }
bool whole_rows(const RangeRef& r) { return r.start.col == 0 && r.end.col == kLastCol; }

// Takes the later start and the earlier end on each axis; when they cross on either axis, the
// ranges do not overlap and nothing is returned.
std::optional<RangeRef> intersect(const RangeRef& a, const RangeRef& b) {
  RangeRef r{{std::max(a.start.row, b.start.row), std::max(a.start.col, b.start.col)},
             {std::min(a.end.row, b.end.row), std::min(a.end.col, b.end.col)}};
  if (r.start.row > r.end.row || r.start.col > r.end.col) return std::nullopt;
  return r;
}

// The code is looked up through the display cache; a code the cache cannot give counts as having
// no date.
bool has_date_section(std::string_view code) {
  auto fmt = display::format_cache_get(code);
  if (!fmt) return false;
  for (const auto& s : fmt->sections)
    if (s.kind == numfmt::SectionKind::DateTime) return true;
  return false;
}

// Turns cell values into source cells, giving each distinct text one index. Texts are first found
// by their shared payload (a column of repeated labels usually shares a few), then by their bytes.
class SourceReader {
 public:
  // The reader appends each new distinct text to src.texts, so src must outlive the reader, and
  // every index it returns is a position in that vector.
  explicit SourceReader(PivotSource& src) : src_(src) {}

  // An array collapses to its scalar, and one that is still an array becomes an empty cell, as
  // Empty does. Numbers keep their value, booleans store 1 or 0, errors store their code and texts
  // store their index into src.texts.
  SourceCell convert(const Value& in) {
    if (in.is_array()) {
      Value s = in.to_scalar();
      return s.is_array() ? SourceCell{} : convert(s);
    }
    switch (in.kind()) {
      case ValueKind::Empty:
      case ValueKind::Array:
        return {};
      case ValueKind::Number:
        return SourceCell{in.as_number(), 0, SourceKind::Number};
      case ValueKind::Bool:
        return SourceCell{0, in.as_bool() ? 1u : 0u, SourceKind::Bool};
      case ValueKind::Error:
        return SourceCell{0, uint32_t(in.as_error()), SourceKind::Error};
      case ValueKind::Text:
        return SourceCell{0, text_index(in), SourceKind::Text};
    }
    return {};
  }

 private:
  struct WordHash {
    uint64_t operator()(uint64_t x) const noexcept { return (x ^ (x >> 29)) * 0x9E3779B97F4A7C15ull; }
  };

  uint32_t text_index(const Value& v) {
    const std::string_view t = v.as_text();
    // The payload address names one text while the sheet (read-only here) holds it. A small
    // direct-mapped cache in front of the map answers the few labels a column repeats.
    const auto address = reinterpret_cast<uintptr_t>(t.data());
    // Each slot holds only the last address mapped to it and is overwritten below, so two labels
    // that alternate in one slot miss it every time and fall through to the maps.
    Recent& recent = recent_[(address >> 4) % kRecent];
    if (recent.address == address) return recent.index;
    // An address seen before reuses its index. A new address is then looked up by bytes, so equal
    // texts at different addresses share one index, and the first distinct text gets 0, the next
    // 1, and so on.
    const auto [pos, fresh] = by_payload_.try_emplace(address, 0u);
    if (fresh) {
      auto [named, added] = by_bytes_.try_emplace(t, uint32_t(src_.texts.size()));
      if (added) src_.texts.push_back(v);  // keeps the bytes the key views alive
      pos->second = named->second;
    }
    recent = Recent{address, pos->second};
    return pos->second;
  }

  struct Recent {
    uintptr_t address = 0;
    uint32_t index = 0;
  };
  static constexpr size_t kRecent = 1024;
  std::vector<Recent> recent_ = std::vector<Recent>(kRecent);

  PivotSource& src_;
  calc::FlatMap<uint64_t, uint32_t, WordHash> by_payload_;
  // The keys view the bytes of values held in src.texts, while by_payload_ lets each address pay
  // for the byte lookup only once.
  std::unordered_map<std::string_view, uint32_t> by_bytes_;
};

}  // namespace

// Tries a named table first, then a Sheet!A1 or A1 reference. For text that has no '!' and is no
// range, it tries a defined name whose formula is resolved recursively, with depth counting the
// steps up to kMaxNameDepth. Whole-column or whole-row ranges are cut to the sheet's used range,
// and an empty sheet or no overlap is an error.
std::expected<std::pair<size_t, RangeRef>, std::string> locate_source(const Workbook& wb, std::string_view text,
                                                                      size_t default_sheet, uint32_t depth) {
  std::string_view s = strip_equals(text);
  if (depth > kMaxNameDepth || s.empty()) return std::unexpected(std::string(kBadReference));
  if (auto t = wb.find_table(s)) {
    const Table& table = wb.sheet(t->first)->tables[t->second];
    if (!table.header_row)
      return std::unexpected(std::string("The table needs a header row to be used as a PivotTable source."));
    RangeRef r = table.range;
    // The totals row is dropped only when the table has more than one row, so the end never moves
    // above the start.
    if (table.totals_row && r.end.row > r.start.row) r.end.row -= 1;
    return std::pair{t->first, r};
  }
  std::optional<std::string> sheet_name;
  std::string_view ref = s;
  if (auto bang = s.rfind('!'); bang != std::string_view::npos) {
    // Every leading and trailing apostrophe is stripped before the doubled inner ones are
    // collapsed.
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
  // For example, A:C with a used range of B2:F20 becomes B2:C20.
  if (whole_columns(*range) || whole_rows(*range)) {
    auto used = sh->used_range();
    std::optional<RangeRef> cut = used ? intersect(*range, *used) : std::nullopt;
    if (!cut) return std::unexpected(std::string(kBadReference));
    range = cut;
  }
  return std::pair{sheet, *range};
}

// Locates the rectangle and rejects one of more than kMaxSourceCells cells. It then takes field
// names from the first row and formats from the second row, and reads the remaining rows as data.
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
  // The loop compares with r.end.col before incrementing, so a range ending at the last column
  // never wraps c.
  for (uint32_t c = r.start.col;; ++c) {
    std::string header(core::trim_white_space(display::cell_shown_text(wb, *sh, r.start.row, c)));
    if (header.empty())
      return std::unexpected(std::string(
          "The PivotTable field name is not valid. To create a PivotTable, you must use data that is organized "
          "as a list with labeled columns."));
    // Names compare ASCII case-insensitively. Headers "Sales", "sales", "Sales" become "Sales",
    // "sales2" and "Sales3", because the shared counter goes 2, then 3, and is never reset.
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
    // Each column's format is the effective style of its first data row; a header-only source gets
    // "General".
    if (r.end.row > r.start.row)
      src.formats.push_back(display::effective_style(wb, *sh, r.start.row + 1, c).num_fmt_text());
    else
      src.formats.emplace_back("General");
    if (c == r.end.col) break;
  }
  // The rectangle's data rows are read band by band from the stored cells, merged with the spilled
  // values of positions holding nothing; a row is kept when anything in it holds a value.
  std::vector<uint8_t> has_data(src.width, 0), not_numeric(src.width, 0);
  src.columns.resize(src.width);
  if (r.rows() > 1) {
    const RangeRef body{{r.start.row + 1, r.start.col}, r.end};
    std::vector<std::pair<CellRef, const Value*>> spills;
    for (auto it = sh->spill_values.lower_bound(body.start); it != sh->spill_values.end(); ++it) {
      if (it->first.row > body.end.row) break;
      if (body.contains(it->first)) spills.emplace_back(it->first, &it->second);
    }
    for (auto& column : src.columns) {
      column.kinds.reserve(size_t(body.rows()));
      column.payloads.reserve(size_t(body.rows()));
    }
    SourceReader reader(src);
    // This is allocated only when there are spills. It marks which positions of the current row
    // hold a stored cell, so that a spill fills only positions holding nothing.
    std::vector<uint8_t> occupied(spills.empty() ? 0 : src.width, 0);
    size_t next_spill = 0;
    bool any = false;
    // Writes into the slot that start_row just pushed, at index src.rows. Numbers store their bit
    // pattern and every other kind stores its index; an empty cell leaves the slot empty and marks
    // nothing.
    auto put = [&](size_t k, const SourceCell& c) {
      if (c.kind == SourceKind::Empty) return;
      src.columns[k].kinds[src.rows] = c.kind;
      src.columns[k].payloads[src.rows] = c.kind == SourceKind::Number ? std::bit_cast<uint64_t>(c.number) : c.index;
      any = true;
      has_data[k] = 1;
      if (c.kind != SourceKind::Number) not_numeric[k] = 1;
    };
    auto start_row = [&] {
      for (auto& column : src.columns) {
        column.kinds.push_back(SourceKind::Empty);
        column.payloads.push_back(0);
      }
      any = false;
    };
    // Spilled values fill the positions of the row that hold nothing; the row is then kept or dropped.
    auto end_row = [&](uint32_t row) {
      for (; next_spill < spills.size() && spills[next_spill].first.row == row; ++next_spill) {
        const size_t k = spills[next_spill].first.col - body.start.col;
        if (!occupied[k]) put(k, reader.convert(*spills[next_spill].second));
      }
      if (!occupied.empty()) std::fill(occupied.begin(), occupied.end(), 0);
      // A row in which nothing held a value is popped off again, so src.rows counts kept rows only
      // and the next row reuses the index.
      if (any) {
        ++src.rows;
      } else {
        for (auto& column : src.columns) {
          column.kinds.pop_back();
          column.payloads.pop_back();
        }
      }
    };
    // Rows holding only spilled values.
    auto spill_rows_before = [&](uint64_t row) {
      // end_row consumes every spill of the given row, so each pass advances to the next spilled
      // row.
      while (next_spill < spills.size() && spills[next_spill].first.row < row) {
        start_row();
        end_row(spills[next_spill].first.row);
      }
    };
    // Stored rows are grouped into bands numbered row >> kBandShift; the walk starts at the band
    // of the first data row and stops after the band of the last.
    const auto& bands = sh->cells.bands();
    auto band = std::lower_bound(bands.begin(), bands.end(), body.start.row >> kBandShift,
                                 [](const BandEntry& b, uint32_t n) { return b.number < n; });
    for (; band != bands.end() && band->number <= (body.end.row >> kBandShift); ++band) {
      for (const BandRow& row : band->band->rows) {
        if (row.row < body.start.row) continue;
        if (row.row > body.end.row) break;
        // A row with no cell inside the column span starts no row here. Any spills on it are still
        // picked up by a later spill_rows_before call, which flushes every spilled row below the
        // one passed.
        auto slot = std::lower_bound(row.cells.begin(), row.cells.end(), body.start.col,
                                     [](const CellSlot& c, uint32_t col) { return c.col < col; });
        if (slot == row.cells.end() || slot->col > body.end.col) continue;
        spill_rows_before(row.row);
        start_row();
        for (; slot != row.cells.end() && slot->col <= body.end.col; ++slot) {
          const size_t k = slot->col - body.start.col;
          if (!occupied.empty()) occupied[k] = slot->is_occupied();
          put(k, reader.convert(slot->value));
        }
        end_row(row.row);
      }
    }
    // Passing kLastRow + 1, computed in 64 bits, flushes every spill-only row after the last
    // stored row.
    spill_rows_before(uint64_t(kLastRow) + 1);
  }
  // A column is numeric when it holds at least one value and all of its values are numbers. It is
  // a date column when it is numeric and its format also has a date-time section, so an all-empty
  // column is neither.
  for (size_t k = 0; k < src.width; ++k) {
    bool numeric = has_data[k] && !not_numeric[k];
    src.numeric.push_back(numeric);
    src.dates.push_back(numeric && has_date_section(src.formats[k]));
  }
  return src;
}

}  // namespace tabryn::pivot

namespace tabryn::pivot {

// Rebuilds the cell's value from its kind and payload; a text index outside texts yields an empty
// value.
Value PivotSource::value(size_t row, size_t col) const {
  const SourceCell c = cell(row, col);
  switch (c.kind) {
    case SourceKind::Empty: return Value();
    case SourceKind::Number: return Value::number(c.number);
    case SourceKind::Text: return c.index < texts.size() ? texts[c.index] : Value();
    case SourceKind::Bool: return Value::boolean(c.index != 0);
    case SourceKind::Error: return Value::error(CellError(c.index));
  }
  return Value();
}

}  // namespace tabryn::pivot
