// Cell display: effective style, display, shown and edit texts, the tab-separated text of a range
// and the page renderer's content test. The number-format cache here is shared by every thread.
#include "tabryn/engine/display.h"

#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "cmd/edit_input.h"
#include "tabryn/core/input.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/numfmt/format_value.h"

namespace tabryn::display {

namespace {

// Maps format code text to its compiled format. Every access goes through the mutex because
// threads share the cache.
struct FormatCache {
  std::mutex lock;
  std::unordered_map<std::string, numfmt::NumberFormatPtr> map;
};

FormatCache& cache() {
  static FormatCache* c = new FormatCache();  // lives until the process ends
  return *c;
}

// True at the end of the text or at any byte that is not a UTF-8 continuation byte of the form
// 10xxxxxx.
bool is_char_boundary(std::string_view s, size_t pos) {
  return pos == s.size() || (static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80;
}

// A text that reads back, under the date system, to a number within 1e-9 of x.
bool reads_back(std::string_view text, double x, DateSystem ds) {
  core::ParsedInput p = core::parse_input(text, ds);
  return p.value.is_number() && std::fabs(p.value.as_number() - x) < 1e-9;
}

}  // namespace

// The lock is released while compiling. Two threads that miss on the same code may both compile
// it, and the later insert replaces the earlier. When the map has grown past kFormatCacheLimit, it
// is emptied in one go before the insert.
numfmt::NumberFormatPtr format_cache_get(std::string_view code) {
  FormatCache& c = cache();
  {
    std::lock_guard<std::mutex> g(c.lock);
    if (auto it = c.map.find(std::string(code)); it != c.map.end()) return it->second;
  }
  numfmt::NumberFormatPtr compiled = numfmt::compile(code);
  std::lock_guard<std::mutex> g(c.lock);
  if (c.map.size() > kFormatCacheLimit) c.map.clear();
  c.map.insert_or_assign(std::string(code), compiled);
  return compiled;
}

const Style& effective_style(const Workbook& book, const Sheet& sheet, uint32_t row, uint32_t col) {
  return book.styles.style(sheet.effective_style(row, col));
}

std::string cell_display_text(const Workbook& book, const Sheet& sheet, uint32_t row, uint32_t col) {
  const Style& style = effective_style(book, sheet, row, col);
  numfmt::NumberFormatPtr fmt = format_cache_get(style.num_fmt_text());
  numfmt::Rendered r = numfmt::format_value(sheet.cell_value(row, col), *fmt, book.date_system);
  // The fill position gets a single space. A position beyond the text or inside a multi-byte
  // character is ignored.
  if (r.fill && r.fill->pos <= r.text.size() && is_char_boundary(r.text, r.fill->pos)) {
    r.text.insert(r.fill->pos, 1, ' ');
  }
  return std::move(r.text);
}

// Only protected sheets hide formulas. A cell without a formula of its own that lies in a spill
// range takes the hidden flag from its anchor's style.
bool formula_hidden(const Workbook& book, const Sheet& sheet, uint32_t row, uint32_t col) {
  if (!sheet.protection) return false;
  CellRef at{row, col};
  const Cell* c = sheet.cells.get(row, col);
  if (!c || !c->formula) {
    for (const auto& [anchor, range] : sheet.spill_ranges) {
      if (range.contains(at)) {
        at = anchor;
        break;
      }
    }
  }
  return effective_style(book, sheet, at.row, at.col).protection.hidden;
}

// When the sheet shows formulas, a formula that is not hidden appears as "=" plus its text; every
// other cell shows its displayed value.
std::string cell_shown_text(const Workbook& book, const Sheet& sheet, uint32_t row, uint32_t col) {
  if (sheet.show_formulas) {
    const Cell* c = sheet.cells.get(row, col);
    if (c && c->formula && !formula_hidden(book, sheet, row, col)) return "=" + c->formula->text;
  }
  return cell_display_text(book, sheet, row, col);
}

// Cells that are absent or hold a picture edit as empty text. Formulas and numbers without a date
// format use the plain input text.
std::string cell_edit_text(const Workbook& book, const Sheet& sheet, uint32_t row, uint32_t col) {
  const Cell* c = sheet.cells.get(row, col);
  if (!c || sheet.cell_pictures.contains(CellRef{row, col})) return {};
  std::string base = cmd::edit::cell_input_text(book, *c);
  if (!c->value.is_number() || c->formula) return base;
  numfmt::NumberFormatPtr fmt = format_cache_get(book.styles.style(c->style).num_fmt_text());
  bool dated = false;
  for (const auto& s : fmt->sections) dated = dated || s.kind == numfmt::SectionKind::DateTime;
  if (!dated) return base;

  const double x = c->value.as_number();
  const DateSystem ds = book.date_system;
  numfmt::Rendered r = numfmt::format_value(c->value, *fmt, ds);
  // The displayed text is used if it parses back to the same serial within 1e-9. Otherwise the
  // fallback is ISO-style: time only below 1 (0.25 gives "06:00:00"), date only for whole serials,
  // and date plus time otherwise. The fallback must also parse back, or the plain input text is
  // used.
  if (reads_back(r.text, x, ds)) return std::move(r.text);
  auto parts = core::serial_to_datetime(ds, x);
  if (!parts) return base;
  const std::string date = fmt::format("{:04}-{:02}-{:02}", parts->year, parts->month, parts->day);
  const std::string time = fmt::format("{:02}:{:02}:{:02}", parts->hour, parts->minute, parts->second);
  std::string fallback = x < 1 ? time : x == std::floor(x) ? date : date + " " + time;
  return reads_back(fallback, x, ds) ? fallback : base;
}

std::string range_as_tsv(const Workbook& book, size_t sheet_index, const RangeRef& rect) {
  const Sheet* sheet = book.sheet(sheet_index);
  if (!sheet) return {};
  uint32_t last_row = rect.end.row;
  uint32_t last_col = rect.end.col;
  // A rectangle over the cell limit is clipped to kTsvMaxRows by kTsvMaxCols from its top-left
  // corner; smaller rectangles are copied whole. Hidden rows are left out entirely.
  if (rect.rows() * rect.cols() > kTsvMaxCells) {
    last_row = std::min<uint64_t>(last_row, uint64_t(rect.start.row) + kTsvMaxRows - 1);
    last_col = std::min<uint64_t>(last_col, uint64_t(rect.start.col) + kTsvMaxCols - 1);
  }
  std::string out;
  for (uint64_t r = rect.start.row; r <= last_row; ++r) {
    const uint32_t row = static_cast<uint32_t>(r);
    if (sheet->row_hidden(row)) continue;
    for (uint64_t cc = rect.start.col; cc <= last_col; ++cc) {
      const uint32_t col = static_cast<uint32_t>(cc);
      if (cc != rect.start.col) out += '\t';
      std::string text = cell_shown_text(book, *sheet, row, col);
      // A text containing a tab, a newline or a quote is wrapped in quotes, with inner quotes
      // doubled, so a"b becomes "a""b".
      if (text.find_first_of("\t\n\"") != std::string::npos) {
        out += '"';
        for (char ch : text) {
          if (ch == '"') out += '"';
          out += ch;
        }
        out += '"';
      } else {
        out += text;
      }
    }
    out += '\n';
  }
  return out;
}

// Any conditional format on the sheet makes every cell count. Otherwise a cell counts if it has a
// value, a spilled value (unless it has its own formula), a style other than index 0, or lies
// inside a table.
bool cell_has_content(const Sheet& sheet, uint32_t row, uint32_t col) {
  if (!sheet.cond_formats.empty()) return true;
  const Cell* c = sheet.cells.get(row, col);
  if (c && !c->value.is_empty()) return true;
  if (!c || !c->formula) {
    auto it = sheet.spill_values.find(CellRef{row, col});
    if (it != sheet.spill_values.end() && !it->second.is_empty()) return true;
  }
  if (sheet.effective_style(row, col) != 0) return true;
  for (const Table& t : sheet.tables) {
    if (t.range.contains(CellRef{row, col})) return true;
  }
  return false;
}

}  // namespace tabryn::display
