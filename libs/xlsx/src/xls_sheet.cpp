// One worksheet substream of a legacy workbook into a Sheet. Cells go straight into the cell store
// as their records are read; formulas that only point at a shared or array formula wait for the end
// of the sheet, when every SHRFMLA and ARRAY record is known.
#include "tabryn/xlsx/xls_read.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "tabryn/formula/expr.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/xlsx/shared_lookups.h"

namespace tabryn::xls {

namespace {

// A BOF record opens a substream and an EOF record closes it; read_sheet counts them as a nesting
// depth, so the records of a substream embedded in the sheet are skipped as a block.
constexpr uint16_t kBof = 0x0809;
constexpr uint16_t kEof = 0x000A;
// Columns 0 through 255 form the grid. A cell or merge reaching past 255 is dropped, and a column
// range is clamped to it.
constexpr uint32_t kLastGridCol = 255;
// Row heights are capped at this many points before row_pixels converts them, so a large height
// gives at most 546 pixels.
constexpr float kMaxRowPoints = 409.5f;

using Key = std::pair<uint32_t, uint32_t>;

// A formula whose tokens only name a host cell. row/col is the dependent cell and
// host_row/host_col the cell keying the SHRFMLA or ARRAY record that holds the real tokens.
struct PendingShared {
  uint32_t row, col, host_row, host_col;
};
struct ArrayFormula {
  FormulaBytes bytes;
  RangeRef range;
};

// Per-sheet state shared by every record handler. pending_string links a FORMULA with a string
// result to the STRING record that follows it. last_formula is the cell that SHRFMLA and ARRAY
// records attach to. reasons gathers decode failures without duplicates, for one warning each at
// the end.
struct SheetState {
  const Globals& globals;
  Budget& budget;
  ImportWarnings& warnings;
  Sheet sheet;
  CalcSettings calc;
  struct PendingString {
    uint32_t row, col, style;
  };
  std::optional<PendingString> pending_string;
  std::optional<Key> last_formula;
  std::vector<PendingShared> pending_shared;
  std::map<Key, FormulaBytes> shared;
  std::map<Key, ArrayFormula> arrays;
  std::vector<std::string> reasons;
  uint64_t outside = 0;
  size_t merges = 0;

  // An XF index past the global table maps to style 0, the same as an unstyled cell.
  uint32_t style_of(uint16_t xf) const { return xf < globals.xf_styles.size() ? globals.xf_styles[xf] : 0; }
  void note(std::string_view sentence) { xlsx::warnings_push(warnings, std::string(sentence)); }
  // The linear search keeps each reason once, so a failure repeated over thousands of cells gives
  // a single warning.
  void reason(std::string why) {
    if (std::find(reasons.begin(), reasons.end(), why) == reasons.end()) reasons.push_back(std::move(why));
  }
};

// Stores one value; a column past the grid is counted and dropped.
std::expected<void, XlsxError> store_cell(SheetState& s, uint32_t row, uint32_t col, uint16_t xf, Value v) {
  // Checked first, so an out-of-grid cell costs no budget.
  if (col > kLastGridCol) {
    ++s.outside;
    return {};
  }
  const uint32_t style = s.style_of(xf);
  // An empty value with the default style is not stored and is not counted.
  if (v.is_empty() && style == 0) return {};
  if (auto c = count_cells(s.budget); !c) return c;
  s.sheet.cells.set(row, col, Cell(std::move(v), style));
  return {};
}

void read_formula_cell(SheetState& s, uint32_t row, uint32_t col, const FormulaBytes& f,
                       std::optional<RangeRef> array) {
  // Tokens are decoded relative to this cell, which is how one shared formula yields shifted
  // references in each dependent cell.
  auto tree = decode_formula(f.tokens, f.extra, row, col, false, s.globals.context);
  if (!tree) {
    // On failure the cell keeps its cached result as a plain value, and the reason is reported
    // once in finish.
    s.reason(std::move(tree.error()));
    return;
  }
  std::string text;
  tree->write_text(text);
  // The decoded tree goes through text and back through the formula parser, so anything the parser
  // rejects is also left as a value.
  Formula formula = Formula::parse(text);
  if (!formula.has_tree()) {
    s.reason("syntax Tabryn can't parse yet");
    return;
  }
  // A single-cell array range is not kept, so such a formula behaves like an ordinary one.
  if (array && (array->rows() > 1 || array->cols() > 1)) formula.array = array;
  if (Cell* c = s.sheet.cells.get_mut(row, col)) {
    c->formula = FormulaRef(std::move(formula));
  } else {
    // The cell may be missing because an empty, unstyled cached result was not stored; it is
    // created with style 0.
    s.sheet.cells.set(row, col, Cell(Value(), FormulaRef(std::move(formula)), 0));
  }
}

// Reads the fields in order, ending the record's handling at the first shortfall.
#define TRY_READ(var, expr)                                  \
  auto var = (expr);                                         \
  if (!var) return std::unexpected(std::move(var.error()));

// Layout: row, column, XF, an 8-byte cached result, flags, 4 skipped bytes, then the formula.
// Every field is read before the column check so that a short record still fails.
std::expected<void, XlsxError> formula_record(SheetState& s, RecordCursor& c) {
  TRY_READ(row, c.read_u16());
  TRY_READ(col, c.read_u16());
  TRY_READ(xf, c.read_u16());
  uint8_t b[8];
  for (uint8_t& byte : b) {
    TRY_READ(v, c.read_u8());
    byte = *v;
  }
  TRY_READ(flags, c.read_u16());
  if (auto sk = c.skip(4); !sk) return sk;
  TRY_READ(f, c.read_formula());
  Value value;
  bool string_result = false;
  // If bytes 6–7 are not 0xFFFF, all eight bytes are a little-endian double. Otherwise b[0]
  // selects the kind: 0 string (text comes in a later STRING record), 1 boolean, 2 error (code in
  // b[2]) or 3 empty text. Any other kind leaves the value empty.
  if (uint16_t(b[6] | b[7] << 8) != 0xFFFF) {
    uint64_t bits = 0;
    // This builds the value from b[7] down to b[0], so b[0] ends in the low byte.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
    value = number_value(std::bit_cast<double>(bits));
  } else {
    switch (b[0]) {
      case 0: string_result = true; break;
      case 1: value = Value::boolean(b[2] != 0); break;
      case 2: value = Value::error(xlsx::cell_error_from_biff(b[2])); break;
      case 3: value = Value::text(""); break;
      default: break;
    }
  }
  if (*col > kLastGridCol) {
    ++s.outside;
    return {};
  }
  // Each in-grid formula is counted here, even when its cell is not stored.
  if (auto n = count_cells(s.budget); !n) return n;
  const uint32_t style = s.style_of(*xf);
  if (!value.is_empty() || style != 0) s.sheet.cells.set(*row, *col, Cell(std::move(value), style));
  s.last_formula = Key{*row, *col};
  // The style is remembered so the STRING handler can create the cell with it if the cached value
  // was not stored.
  if (string_result) s.pending_string = SheetState::PendingString{*row, *col, style};
  // A 5-token list starting 0x01 only points at a host: tokens 01 0A 00 02 00 give host row 10,
  // column 2. Its formula can only be resolved in finish.
  if (f->tokens.size() == 5 && f->tokens[0] == 0x01) {
    s.pending_shared.push_back({*row, *col, uint32_t(f->tokens[1] | f->tokens[2] << 8),
                                uint32_t(f->tokens[3] | f->tokens[4] << 8)});
  } else {
    read_formula_cell(s, *row, *col, *f, std::nullopt);
  }
  return {};
}

// The first/last column range is clamped to the grid. An empty or inverted range does nothing.
std::expected<void, XlsxError> column_record(SheetState& s, RecordCursor& c) {
  TRY_READ(first, c.read_u16());
  TRY_READ(last_raw, c.read_u16());
  TRY_READ(width, c.read_u16());
  TRY_READ(xf, c.read_u16());
  TRY_READ(flags, c.read_u16());
  const uint32_t last = std::min<uint32_t>(*last_raw, kLastGridCol);
  if (*first > last) return {};
  float px = 0;
  // Width is in 1/256 of a character and capped at 255 characters. For example, 2304 gives 9
  // characters, then (2304+18)/256×7 = 63.49, truncated to 63 px.
  if (*width != 0) {
    const double chars = std::min(*width / 256.0, 255.0);
    px = float(std::trunc(((256.0 * chars + 18.0) / 256.0) * 7.0));
  }
  LineInfo info;
  bool set = false;
  // The size is kept when flag 0x0002 marks it as set, or when it differs from the sheet's default
  // width.
  if ((*flags & 0x0002) || px != s.sheet.default_col_width) {
    info.size = px;
    set = true;
  }
  // Flag bits: 0x0001 hidden, bits 8–10 outline level, 0x1000 collapsed.
  info.hidden = (*flags & 0x0001) != 0;
  info.outline = uint8_t((*flags >> 8) & 0x7);
  info.collapsed = (*flags & 0x1000) != 0;
  if (const uint32_t style = s.style_of(*xf); style != 0) info.style = style;
  set = set || info.hidden || info.outline != 0 || info.collapsed || info.style;
  // A range with only default attributes writes nothing, so those columns stay absent from the
  // map.
  if (!set) return {};
  for (uint32_t col = *first; col <= last; ++col) s.sheet.cols[col] = info;
  return {};
}

// Twips become points (÷20), capped at 409.5, then pixels (×4/3). For example, 300 twips gives 15
// pt and 20 px. Zero stays zero.
float row_pixels(uint16_t twips) {
  if (twips == 0) return 0;
  return std::min(float(twips) / 20.0f, kMaxRowPoints) * 4.0f / 3.0f;
}

// The column range and the reserved fields are skipped. The top bit of the height is masked off
// before conversion.
std::expected<void, XlsxError> row_record(SheetState& s, RecordCursor& c) {
  TRY_READ(row, c.read_u16());
  if (auto sk = c.skip(4); !sk) return sk;
  TRY_READ(height, c.read_u16());
  if (auto sk = c.skip(4); !sk) return sk;
  TRY_READ(flags, c.read_u32());
  const float px = row_pixels(uint16_t(*height & 0x7FFF));
  LineInfo info;
  // The size is kept when flag 0x40 marks a custom height, or when it is more than half a pixel
  // off the default row height read earlier.
  if ((*flags & 0x40) || std::fabs(px - s.sheet.default_row_height) > 0.5f) info.size = px;
  info.hidden = (*flags & 0x20) != 0;
  info.collapsed = (*flags & 0x10) != 0;
  info.outline = uint8_t(*flags & 0x7);
  info.custom = (*flags & 0x40) != 0;
  // Flag 0x80 means bits 16–27 hold the row's XF index.
  if (*flags & 0x80) {
    if (const uint32_t style = s.style_of(uint16_t((*flags >> 16) & 0xFFF)); style != 0) info.style = style;
  }
  // A row with nothing to record is left out of the map.
  if (!info.size && !info.hidden && !info.collapsed && info.outline == 0 && !info.custom && !info.style) return {};
  s.sheet.rows[*row] = info;
  return {};
}

std::expected<void, XlsxError> merge_record(SheetState& s, RecordCursor& c) {
  TRY_READ(count, c.read_u16());
  // The claimed count is capped by what the remaining bytes can hold at 8 bytes per range, so an
  // inflated count cannot read past the record.
  const size_t n = std::min<size_t>(*count, c.remaining() / 8);
  for (size_t i = 0; i < n; ++i) {
    TRY_READ(r1, c.read_u16());
    TRY_READ(r2, c.read_u16());
    TRY_READ(c1, c.read_u16());
    TRY_READ(c2, c.read_u16());
    // Inverted ranges and ranges past the grid are skipped without counting.
    if (*r2 < *r1 || *c2 < *c1 || *c2 > kLastGridCol) continue;
    // The limit is tested before the single-cell skip, so a well-formed one-cell range still fails
    // once the limit is reached.
    if (s.merges >= kMaxMergedRanges) return std::unexpected(XlsxError::too_large("XLS: too many merged ranges"));
    if (*r1 == *r2 && *c1 == *c2) continue;
    ++s.merges;
    s.sheet.merges.push_back(RangeRef{CellRef{*r1, *c1}, CellRef{*r2, *c2}});
  }
  return {};
}

// Dispatches one record by type; unknown types are ignored. Settings records fill s.calc, value
// records call store_cell, and features that are not imported only add a note.
std::expected<void, XlsxError> handle(SheetState& s, const biff::Record& rec) {
  RecordCursor c(rec);
  switch (rec.record_type) {
    case 0x0006: return formula_record(s, c);
    case 0x000C: {
      TRY_READ(v, c.read_u16());
      // A zero iteration count becomes 1, and larger counts are capped at 32767.
      s.calc.max_iterations = *v == 0 ? 1 : std::min<uint32_t>(*v, 32767);
      return {};
    }
    case 0x000D: {
      TRY_READ(v, c.read_u16());
      s.calc.mode = *v == 0 ? CalcMode::Manual : *v == 0xFFFF ? CalcMode::AutomaticExceptTables : CalcMode::Automatic;
      return {};
    }
    case 0x0010: {
      TRY_READ(v, c.read_f64());
      // A non-finite change limit is ignored and keeps the default; a negative one is stored as
      // its magnitude.
      if (std::isfinite(*v)) s.calc.max_change = std::fabs(*v);
      return {};
    }
    case 0x0011: {
      TRY_READ(v, c.read_u16());
      s.calc.iterative = *v == 1;
      return {};
    }
    case 0x001C: s.note("Cell comments in .xls files are not imported yet."); return {};
    case 0x007D: return column_record(s, c);
    case 0x00B0: s.note("PivotTables in .xls files are not imported yet; their values were kept."); return {};
    // MULRK (0x00BD) entries are 6 bytes (XF plus RK) and MULBLANK entries are 2 bytes (XF). The
    // record ends with a 2-byte last column, so 3 MULRK entries give rest = 20 and n = (20−2)/6 =
    // 3.
    case 0x00BD: case 0x00BE: {
      const bool rk = rec.record_type == 0x00BD;
      TRY_READ(row, c.read_u16());
      TRY_READ(first, c.read_u16());
      const size_t rest = c.remaining();
      const size_t n = rest < 2 ? 0 : (rest - 2) / (rk ? 6 : 2);
      for (size_t i = 0; i < n; ++i) {
        TRY_READ(xf, c.read_u16());
        Value v;
        if (rk) {
          TRY_READ(bits, c.read_u32());
          v = rk_value(*bits);
        }
        // The column saturates at 65535, which store_cell then counts as outside the grid.
        const uint32_t col = uint32_t(std::min<size_t>(*first + i, 65535));
        if (auto st = store_cell(s, *row, col, *xf, std::move(v)); !st) return st;
      }
      return {};
    }
    case 0x00E5: return merge_record(s, c);
    case 0x00EC: s.note("Pictures, charts and shapes in .xls files are not imported yet."); return {};
    case 0x00FD: {
      TRY_READ(row, c.read_u16());
      TRY_READ(col, c.read_u16());
      TRY_READ(xf, c.read_u16());
      TRY_READ(index, c.read_u32());
      // An index past the shared-string table leaves the cell unwritten, adds a note, and does not
      // fail the import.
      if (*index >= s.globals.strings.size()) {
        s.note("Some cells refer to missing shared strings and were left empty.");
        return {};
      }
      return store_cell(s, *row, *col, *xf, s.globals.strings[*index]);
    }
    case 0x01B0: case 0x0879: s.note("Conditional formatting in .xls files is not imported yet."); return {};
    case 0x01B2: s.note("Data validation in .xls files is not imported yet."); return {};
    case 0x01B8: s.note("Hyperlinks in .xls files are not imported yet."); return {};
    case 0x0201: {
      TRY_READ(row, c.read_u16());
      TRY_READ(col, c.read_u16());
      TRY_READ(xf, c.read_u16());
      // A blank cell is kept only when its XF gives a non-default style.
      return store_cell(s, *row, *col, *xf, Value());
    }
    case 0x0203: {
      TRY_READ(row, c.read_u16());
      TRY_READ(col, c.read_u16());
      TRY_READ(xf, c.read_u16());
      TRY_READ(v, c.read_f64());
      // number_value turns a non-finite double into a #NUM! error.
      return store_cell(s, *row, *col, *xf, number_value(*v));
    }
    case 0x0204: {
      TRY_READ(row, c.read_u16());
      TRY_READ(col, c.read_u16());
      TRY_READ(xf, c.read_u16());
      TRY_READ(text, c.read_string());
      // Text is counted against the import budget before the cell is stored.
      if (auto t = count_text(s.budget, text->size()); !t) return t;
      return store_cell(s, *row, *col, *xf, Value::text(*text));
    }
    case 0x0205: {
      TRY_READ(row, c.read_u16());
      TRY_READ(col, c.read_u16());
      TRY_READ(xf, c.read_u16());
      TRY_READ(v, c.read_u8());
      TRY_READ(is_error, c.read_u8());
      Value value = *is_error ? Value::error(xlsx::cell_error_from_biff(*v)) : Value::boolean(*v != 0);
      return store_cell(s, *row, *col, *xf, std::move(value));
    }
    case 0x0207: {
      // A STRING record without a preceding string-result formula is ignored.
      if (!s.pending_string) return {};
      TRY_READ(text, c.read_string());
      if (auto t = count_text(s.budget, text->size()); !t) return t;
      const auto p = *s.pending_string;
      s.pending_string.reset();
      // If the formula cell exists, only its value is replaced, so its style and formula stay.
      // Otherwise it is created with the remembered style.
      if (Cell* cell = s.sheet.cells.get_mut(p.row, p.col)) {
        cell->value = Value::text(*text);
      } else {
        s.sheet.cells.set(p.row, p.col, Cell(Value::text(*text), p.style));
      }
      return {};
    }
    case 0x0208: return row_record(s, c);
    // Rows are 16-bit and columns 8-bit. The end is taken as the max with the start, so an
    // inverted range becomes at least one cell. The range attaches to the most recent FORMULA
    // cell, which is the host key PendingShared uses.
    case 0x0221: {
      TRY_READ(r1, c.read_u16());
      TRY_READ(r2, c.read_u16());
      TRY_READ(c1, c.read_u8());
      TRY_READ(c2, c.read_u8());
      if (auto sk = c.skip(6); !sk) return sk;
      TRY_READ(f, c.read_formula());
      if (!s.last_formula) return {};
      const RangeRef range{CellRef{*r1, *c1}, CellRef{std::max(*r1, *r2), uint32_t(std::max(*c1, *c2))}};
      s.arrays[*s.last_formula] = ArrayFormula{std::move(*f), range};
      return {};
    }
    case 0x0225: {
      TRY_READ(flags, c.read_u16());
      TRY_READ(height, c.read_u16());
      // Flag 0x0002 or a zero height leaves the default row height unchanged.
      if ((*flags & 0x0002) || *height == 0) return {};
      s.sheet.default_row_height = row_pixels(*height);
      return {};
    }
    case 0x0236: s.note("What-if data tables are not supported; their values were kept."); return {};
    case 0x027E: {
      TRY_READ(row, c.read_u16());
      TRY_READ(col, c.read_u16());
      TRY_READ(xf, c.read_u16());
      TRY_READ(bits, c.read_u32());
      return store_cell(s, *row, *col, *xf, rk_value(*bits));
    }
    // The 8 skipped bytes come before the tokens. Like ARRAY, the record is keyed by the preceding
    // FORMULA cell, the host its dependents point to.
    case 0x04BC: {
      if (auto sk = c.skip(8); !sk) return sk;
      TRY_READ(f, c.read_formula());
      if (!s.last_formula) return {};
      s.shared[*s.last_formula] = std::move(*f);
      return {};
    }
    default: return {};
  }
}

// These are the record types that may come between a FORMULA and its STRING without dropping the
// pending string; any other type clears it in read_sheet before handling.
bool keeps_pending_string(uint16_t type) {
  return type == 0x0207 || type == 0x0221 || type == 0x0236 || type == 0x04BC;
}

// Runs once the whole sheet is read. The first pass resolves each host-only formula: if the host
// has an ARRAY, only the host cell itself gets the array formula; else a SHRFMLA is decoded at the
// dependent's own position; else a reason is recorded. For the same host, ARRAY takes precedence
// over SHRFMLA.
void finish(SheetState& s) {
  for (const PendingShared& p : s.pending_shared) {
    const Key host{p.host_row, p.host_col};
    if (auto a = s.arrays.find(host); a != s.arrays.end()) {
      if (p.row == p.host_row && p.col == p.host_col) read_formula_cell(s, p.row, p.col, a->second.bytes, a->second.range);
    } else if (auto sh = s.shared.find(host); sh != s.shared.end()) {
      read_formula_cell(s, p.row, p.col, sh->second, std::nullopt);
    } else {
      s.reason("a shared formula that is missing from the file");
    }
  }
  // This second pass needs the first, because it reads the host's array range. Each other cell
  // inside that range is replaced by an empty cell with its effective style, dropping its cached
  // value and formula.
  for (const PendingShared& p : s.pending_shared) {
    if (p.row == p.host_row && p.col == p.host_col) continue;
    const Cell* host = s.sheet.cells.get(p.host_row, p.host_col);
    if (!host || !host->formula || !host->formula->array) continue;
    if (!host->formula->array->contains(CellRef{p.row, p.col})) continue;
    s.sheet.cells.set(p.row, p.col, Cell(Value(), s.sheet.effective_style(p.row, p.col)));
  }
  // Warnings are emitted once per sheet: one for skipped cells and one per distinct decode reason.
  if (s.outside > 0) s.note(fmt::format("{} cells outside the grid were skipped.", s.outside));
  for (const std::string& r : s.reasons) {
    s.note(fmt::format("Some formulas use {}; their saved results were kept as values.", r));
  }
}

}  // namespace

Value number_value(double x) {
  // NaN and infinities become #NUM!.
  if (!std::isfinite(x)) return Value::error(CellError::Num);
  // A negative zero compares equal to 0 and is stored as +0.0.
  if (x == 0) return Value::number(0.0);
  return Value::number(x);
}

// Bit 1 set: the upper 30 bits are a signed integer, taken by an arithmetic shift. Clear: they are
// the top 30 bits of a double whose low bits are zero. Bit 0 then divides by 100. For example, 402
// (100<<2 | 2) gives 100, and 403 gives 1.00.
Value rk_value(uint32_t rk) {
  double x;
  if (rk & 0x2) {
    x = double(std::bit_cast<int32_t>(rk) >> 2);
  } else {
    x = std::bit_cast<double>(uint64_t(rk & 0xFFFFFFFCu) << 32);
  }
  if (rk & 0x1) x /= 100.0;
  return number_value(x);
}

std::expected<std::optional<SheetRead>, XlsxError> read_sheet(std::span<const uint8_t> stream, const BoundSheet& record,
                                                              const Globals& globals, Budget& budget,
                                                              ImportWarnings& warnings) {
  // An offset past the end is an error naming the sheet.
  if (record.offset >= stream.size()) {
    return std::unexpected(spreadsheet_error(fmt::format("sheet '{}' points outside the Workbook stream", record.name)));
  }
  size_t pos = record.offset;
  auto bof = biff::next_record(stream, pos);
  if (!bof) return std::unexpected(std::move(bof.error()));
  if (!*bof || (*bof)->record_type != kBof) {
    return std::unexpected(spreadsheet_error("a substream does not start with a BOF record"));
  }
  {
    RecordCursor c(**bof);
    TRY_READ(version, c.read_u16());
    TRY_READ(type, c.read_u16());
    // Only a BIFF8 worksheet substream (version 0x0600, type 0x0010) is read. Any other type
    // returns nullopt rather than an error.
    if (*version != 0x0600 || *type != 0x0010) return std::nullopt;
  }
  // Positional initialization in member order. The empty braces are the pending string, last
  // formula, pending shared list, shared and array maps, and reasons; then the outside and merge
  // counts.
  SheetState s{globals, budget, warnings, Sheet::make(record.name), CalcSettings{}, {}, {}, {}, {}, {}, {}, 0, 0};
  uint32_t depth = 1;
  // The loop ends at the EOF matching the first BOF, or at the end of the stream. In either case
  // finish still runs.
  while (depth > 0) {
    auto rec = biff::next_record(stream, pos);
    if (!rec) return std::unexpected(std::move(rec.error()));
    if (!*rec) break;
    // Every record counts against the budget, including records skipped as nested.
    if (auto n = count_record(budget); !n) return std::unexpected(std::move(n.error()));
    const uint16_t type = (*rec)->record_type;
    if (type == kBof) {
      ++depth;
      continue;
    }
    if (type == kEof) {
      --depth;
      continue;
    }
    if (depth > 1) continue;
    if (!keeps_pending_string(type)) s.pending_string.reset();
    if (auto h = handle(s, **rec); !h) return std::unexpected(std::move(h.error()));
  }
  finish(s);
  return SheetRead{std::move(s.sheet), s.calc};
}

}  // namespace tabryn::xls
