// One worksheet part of a binary workbook: saved cell values and merged ranges, with the record
// order, row and column order and bounds checked strictly. Cells of a row are gathered in one reused
// buffer and handed to the cell store as a whole row, so a row costs one allocation, not one per cell.
#include <bit>
#include <cmath>

#include "tabryn/core/cell_ref.h"
#include "tabryn/xlsx/xlsb_read.h"
#include "tabryn/xlsx/xlsb_records.h"
#include "xlsb_budget.h"

namespace tabryn::xlsb {

namespace {

namespace rt {
// Cell records are types 1 to 11 and 62. Types 8 to 11 are formula cells whose value is followed
// by a formula tail.
constexpr uint16_t kRowHdr = 0;
constexpr uint16_t kCellBlank = 1;
constexpr uint16_t kCellRk = 2;
constexpr uint16_t kCellError = 3;
constexpr uint16_t kCellBool = 4;
constexpr uint16_t kCellReal = 5;
constexpr uint16_t kCellSt = 6;
constexpr uint16_t kCellIsst = 7;
constexpr uint16_t kFmlaString = 8;
constexpr uint16_t kFmlaNum = 9;
constexpr uint16_t kFmlaBool = 10;
constexpr uint16_t kFmlaError = 11;
constexpr uint16_t kCellRString = 62;
constexpr uint16_t kBeginSheet = 129;
constexpr uint16_t kEndSheet = 130;
constexpr uint16_t kBeginSheetData = 145;
constexpr uint16_t kEndSheetData = 146;
constexpr uint16_t kMergeCell = 176;
}  // namespace rt

// Rows and columns are zero-based. A row must be below kRowCount, and a column may equal
// kLastColumn.
constexpr uint32_t kRowCount = 1'048'576;
constexpr uint32_t kLastColumn = 16'383;
constexpr size_t kRowHdrSkipped = 9;   // style, height and flags
constexpr size_t kRowSpanBytes = 8;
constexpr size_t kCellStyleBytes = 4;  // style reference and flags of the cell header
constexpr size_t kFormulaFlagBytes = 2;

// Lets void-returning steps fail with a formatted error in a single return.
std::expected<void, XlsxError> fail(std::string_view message) { return std::unexpected(spreadsheet_error(message)); }

// An unknown code fails the whole worksheet rather than dropping the cell.
std::expected<CellError, XlsxError> error_from_code(uint8_t code) {
  switch (code) {
    case 0x00: return CellError::Null;
    case 0x07: return CellError::Div0;
    case 0x0F: return CellError::Value;
    case 0x17: return CellError::Ref;
    case 0x1D: return CellError::Name;
    case 0x24: return CellError::Num;
    case 0x2A: return CellError::NA;
    case 0x2B: return CellError::GettingData;
    default: return std::unexpected(spreadsheet_error("unknown cell error code"));
  }
}

// Only 0 and 1 are accepted; any other byte is an error.
std::expected<bool, XlsxError> bool_from_byte(uint8_t b) {
  if (b > 1) return std::unexpected(spreadsheet_error("invalid boolean value"));
  return b == 1;
}

// The bytes a saved formula adds after the cell's value: flags, the tokens and their extra data.
std::expected<void, XlsxError> skip_formula_tail(Cursor& c) {
  // The tail is two flag bytes, a u32 token length from 1 to kMaxFormulaTokenBytes, the tokens,
  // then a u32 extra length and that many bytes. The extra length has no cap of its own, but take
  // fails if it runs past the payload.
  if (auto flags = c.take(kFormulaFlagBytes); !flags) return std::unexpected(std::move(flags.error()));
  auto tokens = c.read_u32();
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  if (*tokens == 0 || *tokens > kMaxFormulaTokenBytes) return fail("invalid formula token length");
  if (auto t = c.take(*tokens); !t) return std::unexpected(std::move(t.error()));
  auto extra = c.read_u32();
  if (!extra) return std::unexpected(std::move(extra.error()));
  if (auto e = c.take(*extra); !e) return std::unexpected(std::move(e.error()));
  return {};
}

// Holds the parse state of one worksheet across its records. in_data and data_seen track the
// single data section, row and row_seen the current row, and last_col and cell_seen the column
// order within that row.
struct SheetReader {
  SheetReader(std::string_view name, std::span<const Value> strings, ImportBudget& b, ImportWarnings& r)
      : sheet(Sheet::make(std::string(name))), shared_strings(strings), budget(b), report(r) {}

  Sheet sheet;
  // A view into the caller's shared-string table. Entries are copied into cells, so the table must
  // outlive only this read.
  std::span<const Value> shared_strings;
  ImportBudget& budget;
  ImportWarnings& report;
  bool in_data = false;
  bool data_seen = false;
  bool row_seen = false;
  uint32_t row = 0;
  bool cell_seen = false;
  uint32_t last_col = 0;
  std::vector<CellSlot> row_cells;  // the current row's cells, by ascending column
  std::string text;                 // decoding buffer of text cells

  // Called on each new row header, at data end and at sheet end. A row with no stored cells never
  // reaches set_row.
  void flush_row() {
    if (row_cells.empty()) return;
    sheet.cells.set_row(row, row_cells);
    row_cells.clear();
  }

  std::expected<void, XlsxError> merge(Cursor& c) {
    // Merges are accepted only outside the data section.
    if (in_data) return fail("merge inside worksheet data");
    uint32_t v[4];
    for (uint32_t& x : v) {
      auto r = c.read_u32();
      if (!r) return std::unexpected(std::move(r.error()));
      x = *r;
    }
    if (auto end = c.expect_end(); !end) return end;
    // The payload holds four u32 values: first row, last row, first column, last column. For
    // example, [2, 4, 0, 1] covers rows 2 to 4 and columns 0 to 1.
    const auto [first_row, last_row, first_col, last_col_] = v;
    // An invalid range is skipped with a warning instead of failing the sheet. The first row and
    // column need no bound check of their own, because they cannot exceed the checked last values.
    if (last_col_ > kLastColumn || last_row >= kRowCount || last_row < first_row || last_col_ < first_col) {
      xlsx::warnings_push(report, std::string(kInvalidMergesSkipped));
      return {};
    }
    // Exceeding the merge cap fails the whole import, not just this record.
    if (sheet.merges.size() >= kMaxMerges) return std::unexpected(XlsxError::too_large("XLSB exceeds 100000 merges"));
    sheet.merges.push_back(RangeRef{{first_row, first_col}, {last_row, last_col_}});
    return {};
  }

  std::expected<void, XlsxError> row_header(Cursor& c) {
    if (!in_data) return fail("row outside worksheet data");
    auto r = c.read_u32();
    if (!r) return std::unexpected(std::move(r.error()));
    // Rows must strictly increase. For example, after row 5, a header for row 5 or row 3 fails.
    // The first header of the sheet may be row 0 because row_seen is still false.
    if (*r >= kRowCount || (row_seen && *r <= row)) return fail("row is out of bounds or unordered");
    if (auto skip = c.take(kRowHdrSkipped); !skip) return std::unexpected(std::move(skip.error()));
    auto spans = c.read_u32();
    if (!spans) return std::unexpected(std::move(spans.error()));
    if (*spans > kMaxRowSpans) return fail("too many row spans");
    // The span count is capped before it is multiplied, so the size passed to take stays bounded.
    if (auto skip = c.take(size_t{*spans} * kRowSpanBytes); !skip) return std::unexpected(std::move(skip.error()));
    if (auto end = c.expect_end(); !end) return end;
    // The previous row is stored before the row changes, so cells land under the row they were
    // read in.
    flush_row();
    row_seen = true;
    row = *r;
    // Column order restarts with each row, so the first cell of a row may be column 0.
    cell_seen = false;
    return {};
  }

  std::expected<void, XlsxError> cell(uint16_t type, Cursor& c) {
    if (!in_data) return fail("cell outside worksheet data");
    if (!row_seen) return fail("cell before row header");
    auto col = c.read_u32();
    if (!col) return std::unexpected(std::move(col.error()));
    // Columns must strictly increase within a row. Blank cells still take part in this order.
    if (*col > kLastColumn || (cell_seen && *col <= last_col)) return fail("column is out of bounds or unordered");
    // The style bytes are skipped; cell formatting is not kept.
    if (auto skip = c.take(kCellStyleBytes); !skip) return std::unexpected(std::move(skip.error()));

    Value value;
    switch (type) {
      // A blank cell leaves the value empty, so nothing is stored, but its column still counts for
      // ordering.
      case rt::kCellBlank: break;
      case rt::kCellRk: {
        auto rk = c.read_u32();
        if (!rk) return std::unexpected(std::move(rk.error()));
        // An RK value may decode to a nonfinite double, since its upper bits form a double's high
        // word, so the result is checked.
        const double x = rk_number(*rk);
        if (!std::isfinite(x)) return fail("nonfinite RK number");
        value = Value::number(x);
        break;
      }
      case rt::kCellError:
      case rt::kFmlaError: {
        auto code = c.read_u8();
        if (!code) return std::unexpected(std::move(code.error()));
        auto e = error_from_code(*code);
        if (!e) return std::unexpected(std::move(e.error()));
        value = Value::error(*e);
        break;
      }
      case rt::kCellBool:
      case rt::kFmlaBool: {
        auto b = c.read_u8();
        if (!b) return std::unexpected(std::move(b.error()));
        auto v = bool_from_byte(*b);
        if (!v) return std::unexpected(std::move(v.error()));
        value = Value::boolean(*v);
        break;
      }
      case rt::kCellReal:
      case rt::kFmlaNum: {
        auto x = c.read_f64();
        if (!x) return std::unexpected(std::move(x.error()));
        if (!std::isfinite(*x)) return fail("nonfinite numeric value");
        value = Value::number(*x);
        break;
      }
      case rt::kCellSt:
      case rt::kFmlaString:
      case rt::kCellRString: {
        if (type == rt::kCellRString) {
          // The rich reader already returns expected<void>, so its error is passed through
          // unchanged.
          if (auto r = read_rich_string_into(c, text); !r) return r;
        } else if (auto r = read_wide_string_into(c, kMaxTextChars, false, text); !r) {
          return std::unexpected(std::move(r.error()));
        }
        // The decoded length is charged to the import-wide text budget before the value is built.
        // text is reused across cells.
        if (auto counted = detail::count_text(budget, text.size()); !counted) return counted;
        value = Value::text(text);
        break;
      }
      case rt::kCellIsst: {
        auto index = c.read_u32();
        if (!index) return std::unexpected(std::move(index.error()));
        // The index is checked against the loaded table, so with no shared-string part every index
        // fails.
        if (*index >= shared_strings.size()) return fail("shared-string index is out of bounds");
        value = shared_strings[*index];
        break;
      }
      default: break;
    }
    // Formula records carry their tail after the value, and it must be consumed before the end
    // check.
    if (type >= rt::kFmlaString && type <= rt::kFmlaError) {
      if (auto tail = skip_formula_tail(c); !tail) return tail;
    }
    if (auto end = c.expect_end(); !end) return end;
    // Empty values are neither stored nor charged to the cell budget.
    if (!value.is_empty()) {
      if (auto counted = detail::count_cell(budget); !counted) return counted;
      row_cells.emplace_back(*col, Cell(std::move(value)));
    }
    cell_seen = true;
    last_col = *col;
    return {};
  }
};

// This covers types 0 to 11 plus 62. Type 0 is the row header, which the caller separates out.
bool is_cell_record(uint16_t type) noexcept { return type <= rt::kFmlaError || type == rt::kCellRString; }

}  // namespace

// If bit 1 is set, the upper 30 bits are a signed integer, taken with an arithmetic shift.
// Otherwise they become the high bits of a double whose low 34 bits are zero. Bit 0 divides by
// 100. For example, 0x192 gives 402 >> 2 = 100, and 0x193 gives 1.0.
double rk_number(uint32_t rk) noexcept {
  double x = (rk & 0x02) != 0 ? double(int32_t(rk) >> 2) : std::bit_cast<double>(uint64_t(rk & ~uint32_t{3}) << 32);
  if ((rk & 0x01) != 0) x /= 100.0;
  return x;
}

std::expected<Sheet, XlsxError> read_worksheet(std::string_view part, std::string_view name,
                                               std::span<const Value> shared_strings, ImportBudget& budget,
                                               ImportWarnings& report) {
  RecordReader reader(part);
  auto first = reader.next_record(report);
  if (!first) return std::unexpected(std::move(first.error()));
  // The first record must be the sheet begin record with an empty payload.
  if (!*first || (*first)->record_type != rt::kBeginSheet || !(*first)->payload.empty()) {
    return std::unexpected(spreadsheet_error("missing part begin record"));
  }
  SheetReader s(name, shared_strings, budget, report);
  // Records are dispatched until the sheet end record. Running out of records first is an error.
  while (true) {
    auto next = reader.next_record(report);
    if (!next) return std::unexpected(std::move(next.error()));
    if (!*next) return std::unexpected(spreadsheet_error("missing worksheet end record"));
    const Record rec = **next;
    Cursor c(rec.payload);
    std::expected<void, XlsxError> done;
    // Cell records go to cell(), and the row header and structural records go through the switch.
    // Unknown types are ignored.
    if (is_cell_record(rec.record_type) && rec.record_type != rt::kRowHdr) {
      done = s.cell(rec.record_type, c);
    } else {
      switch (rec.record_type) {
        case rt::kRowHdr: done = s.row_header(c); break;
        case rt::kMergeCell: done = s.merge(c); break;
        case rt::kBeginSheetData:
          // Only one data section is allowed per sheet.
          if (s.data_seen) return std::unexpected(spreadsheet_error("duplicate worksheet data"));
          done = c.expect_end();
          s.in_data = true;
          s.data_seen = true;
          break;
        case rt::kEndSheetData:
          if (!s.in_data) return std::unexpected(spreadsheet_error("unexpected worksheet data end"));
          done = c.expect_end();
          s.flush_row();
          s.in_data = false;
          break;
        case rt::kEndSheet:
          // The sheet end record requires the data section to have been both opened and closed,
          // and nothing may follow it in the part.
          if (s.in_data || !s.data_seen) return std::unexpected(spreadsheet_error("incomplete worksheet data"));
          if (auto end = reader.expect_part_end(rec.payload.size(), report); !end) {
            return std::unexpected(std::move(end.error()));
          }
          s.flush_row();
          return std::move(s.sheet);
        default: break;
      }
    }
    // Any failed step aborts the whole worksheet.
    if (!done) return std::unexpected(std::move(done.error()));
  }
}

}  // namespace tabryn::xlsb
