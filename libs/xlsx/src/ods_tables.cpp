// ODS sheets, rows and cells: the start, end and text handlers of the content walk. Repeated rows
// and cells stay one record with their counts until the row ends, so a trailing run of a million
// empty rows or sixteen thousand empty cells costs nothing; the workbook-wide limits are checked
// with saturating counts before a row is placed.
#include <fmt/format.h>

#include <limits>
#include <string>

#include "ods_state.h"
#include "tabryn/core/cell_ref.h"
#include "tabryn/xlsx/reader_ops.h"

namespace tabryn::ods {

namespace {

// Upper bound for any count read from a repeat attribute or `text:c`; both number readers stop as
// soon as a running value passes it.
constexpr uint32_t kMaxCount = std::numeric_limits<uint32_t>::max();

// Saturates instead of wrapping, so a total that overflows stays above every limit and
// `over_limits` still reports it.
uint64_t sat_add(uint64_t a, uint64_t b) noexcept {
  uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<uint64_t>::max() : r;
}
// Saturates like `sat_add`; a long text times a large repeat count could otherwise wrap to a small
// product.
uint64_t sat_mul(uint64_t a, uint64_t b) noexcept {
  uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<uint64_t>::max() : r;
}

// Only these four characters collapse as white space; any other character, including a no-break
// space, is kept as content.
bool is_white(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

XlsxError text_too_large() { return XlsxError::too_large("ODS cell text exceeds 1 MiB"); }
XlsxError beyond_import_limit() {
  return XlsxError::too_large("ODS expands beyond the import limit (1 million cells, 100000 merges or 64 MiB of text)");
}

// The comparisons are strict, so a total exactly equal to a limit is still accepted.
bool over_limits(uint64_t cells, uint64_t merges, uint64_t text_bytes) noexcept {
  return cells > kMaxCells || merges > kMaxMerges || text_bytes > kMaxTextBytes;
}
XlsxError row_too_wide() { return XlsxError::too_large("ODS row exceeds worksheet width"); }

// The unsigned 32-bit reading of a `text:c` count, with the reasons worded as the number reader
// words them: digits with an optional '+', each digit checked before the overflow it would cause.
std::expected<uint32_t, std::string> parse_space_count(std::string_view s) {
  if (s.empty()) return std::unexpected(std::string("cannot parse integer from empty string"));
  size_t i = 0;
  // A lone "+" is reported as a bad digit, not as empty; a leading '-' fails the digit test below.
  if (s[0] == '+') {
    if (s.size() == 1) return std::unexpected(std::string("invalid digit found in string"));
    i = 1;
  }
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return std::unexpected(std::string("invalid digit found in string"));
    v = v * 10 + uint64_t(c - '0');
    // Checked after every digit, so `v` never exceeds ten times the bound plus nine and cannot
    // wrap; for example, "4294967296" fails on its last digit.
    if (v > kMaxCount) return std::unexpected(std::string("number too large to fit in target type"));
  }
  return uint32_t(v);
}

// Every element from `from` to the top of the stack is a paragraph or an inline element.
bool in_paragraph_flow(const std::vector<ElementKind>& stack, size_t from) noexcept {
  // Index `from` is the paragraph itself, so text in a span or other inline element counts, but
  // text under any other nested element is dropped.
  for (size_t i = from; i < stack.size(); ++i) {
    if (stack[i] != ElementKind::Paragraph && stack[i] != ElementKind::Inline) return false;
  }
  return true;
}

// A white-space run only sets `space_pending`; the single space is written here when the next
// content arrives, so trailing white space in a paragraph never reaches the text.
std::expected<void, XlsxError> append_space_owed(OdsCell& c) {
  if (!c.space_pending) return {};
  // The check is `>=` because exactly one byte follows, which keeps the text at or below the
  // limit.
  if (c.text.size() >= kMaxCellTextBytes) return std::unexpected(text_too_large());
  c.text += ' ';
  c.space_pending = false;
  return {};
}

std::expected<void, XlsxError> open_sheet(OdsReadState& state, const xml::NsEvent& ev, size_t depth) {
  Workbook& wb = state.workbook;
  // The sheet count is checked before the name is read, so the extra table fails even if its name
  // attribute is bad.
  if (wb.sheets.size() >= kMaxSheets) return std::unexpected(XlsxError::too_large("ODS contains more than 1024 sheets"));
  // The result may point into `attr_scratch`, so it is used before the next attribute read
  // overwrites that buffer.
  auto written = attribute(ev.attributes, kTableNs, "name", state.attr_scratch);
  if (!written) return std::unexpected(std::move(written.error()));
  const std::string_view as_written = written->value_or(std::string_view());
  // Apostrophes are stripped from both ends, repeatedly: "''Q1'" becomes "Q1". A missing name
  // stays empty and is left to the naming helpers.
  std::string_view bare = as_written;
  while (bare.starts_with('\'')) bare.remove_prefix(1);
  while (bare.ends_with('\'')) bare.remove_suffix(1);
  std::string name = xlsx::unique_sheet_name(bare, wb, wb.sheets.size());
  if (!wb.validate_sheet_name(name, std::nullopt)) name = wb.next_sheet_name();
  // The rename note is also pushed when only the quotes were removed, because the comparison is
  // with the text as written.
  if (name != as_written) xlsx::warnings_push(state.warnings, std::string(kRenamedSheetsNote));
  state.sheet = Sheet::make(std::move(name));
  // The table's stack depth is how `read_value` recognises its end and pushes the sheet; row
  // numbering restarts for each sheet.
  state.table_depth = depth;
  state.row_index = 0;
  return {};
}

std::expected<void, XlsxError> open_row(OdsReadState& state, const xml::NsEvent& ev, size_t depth) {
  auto text = attribute(ev.attributes, kTableNs, "number-rows-repeated", state.attr_scratch);
  if (!text) return std::unexpected(std::move(text.error()));
  // An absent attribute gives 1; zero or any count above the bound is an error rather than being
  // clamped.
  auto repeat = parse_count(*text, kMaxCount);
  if (!repeat) return std::unexpected(std::move(repeat.error()));
  // `row` is reused across rows, so every field is reset here; leftover pending counts would
  // otherwise be charged again.
  state.row.records.clear();
  state.row.depth = depth;
  state.row.repeat = *repeat;
  state.row.column = 0;
  state.row.pending_cells = 0;
  state.row.pending_merges = 0;
  state.row.pending_text_bytes = 0;
  state.row_open = true;
  return {};
}

std::expected<void, XlsxError> open_cell(OdsReadState& state, const xml::NsEvent& ev, size_t depth, bool covered) {
  OdsCell& c = state.cell;
  std::string& scratch = state.attr_scratch;
  // The cell is reused, so each field is reset; the three counts need no reset because the loop
  // below always writes them, with 1 when the attribute is absent.
  c.text.clear();
  c.has_value_type = false;
  c.value_type.clear();
  c.has_value = false;
  c.value.clear();
  c.depth = depth;
  c.paragraph_depth = 0;
  c.in_paragraph = false;
  c.paragraphs = 0;
  c.covered = covered;
  c.has_formula = false;
  c.content_seen = false;
  c.space_pending = false;

  // One pass over the tag finds every attribute a cell reads (the last of a name wins); they are then
  // decoded in a fixed order, so the first bad one is the one reported.
  enum Slot { kExtType, kType, kColsRepeated, kColsSpanned, kRowsSpanned, kValue, kDateValue, kTimeValue,
              kStringValue, kBooleanValue, kFormula, kSlots };
  const xml::NsAttribute* found[kSlots] = {};
  for (const xml::NsAttribute& a : ev.attributes) {
    // Namespace declarations and unprefixed attributes are skipped; unprefixed attributes are in
    // no namespace, so none of the names below can match them.
    if (a.declaration || a.name.prefix.empty() || !a.name.bound) continue;
    const std::string_view l = a.name.local;
    if (a.name.ns == kOfficeNs) {
      if (l == "value-type") found[kType] = &a;
      else if (l == "value") found[kValue] = &a;
      else if (l == "date-value") found[kDateValue] = &a;
      else if (l == "time-value") found[kTimeValue] = &a;
      else if (l == "string-value") found[kStringValue] = &a;
      else if (l == "boolean-value") found[kBooleanValue] = &a;
    } else if (a.name.ns == kTableNs) {
      if (l == "number-columns-repeated") found[kColsRepeated] = &a;
      else if (l == "number-columns-spanned") found[kColsSpanned] = &a;
      else if (l == "number-rows-spanned") found[kRowsSpanned] = &a;
      else if (l == "formula") found[kFormula] = &a;
    } else if (a.name.ns == kCalcExtNs && l == "value-type") {
      found[kExtType] = &a;
    }
  }
  // A `calcext` type of "error" overrides the office type. The optional compares false to "error"
  // when the attribute is absent, so the office type is then used.
  auto ext_type = attribute_value(found[kExtType], scratch);
  if (!ext_type) return std::unexpected(std::move(ext_type.error()));
  if (*ext_type == "error") {
    c.has_value_type = true;
    c.value_type = "error";
  } else {
    auto type = attribute_value(found[kType], scratch);
    if (!type) return std::unexpected(std::move(type.error()));
    if (*type) {
      c.has_value_type = true;
      c.value_type.assign(**type);
    }
  }
  struct CountAttr {
    Slot slot;
    uint32_t max;
    uint32_t* out;
  };
  // Column repeats are limited only by the count bound, because empty cells past the edge are
  // clamped later; spans are limited to the sheet's width and height.
  const CountAttr counts[] = {
      {kColsRepeated, kMaxCount, &c.columns_repeated},
      {kColsSpanned, kMaxCols, &c.columns_spanned},
      {kRowsSpanned, kMaxRows, &c.rows_spanned},
  };
  for (const CountAttr& a : counts) {
    auto text = attribute_value(found[a.slot], scratch);
    if (!text) return std::unexpected(std::move(text.error()));
    auto n = parse_count(*text, a.max);
    if (!n) return std::unexpected(std::move(n.error()));
    *a.out = *n;
  }
  // The type decides which value attribute is read: a "date" cell reads `date-value` and ignores
  // `office:value`, while float, currency, percentage and unknown types read `office:value`.
  Slot value_slot = kValue;
  if (c.has_value_type) {
    const std::string_view t = c.value_type;
    if (t == "date") value_slot = kDateValue;
    else if (t == "time") value_slot = kTimeValue;
    else if (t == "string") value_slot = kStringValue;
    else if (t == "boolean") value_slot = kBooleanValue;
  }
  auto value = attribute_value(found[value_slot], scratch);
  if (!value) return std::unexpected(std::move(value.error()));
  if (*value) {
    c.has_value = true;
    c.value.assign(**value);
  }
  // Only whether a formula is present is kept; its text is never stored.
  auto formula = attribute_value(found[kFormula], scratch);
  if (!formula) return std::unexpected(std::move(formula.error()));
  c.has_formula = formula->has_value();
  // The cell is marked open only after every attribute has decoded, so a failure leaves no
  // half-initialised cell open.
  state.cell_open = true;
  return {};
}

std::expected<void, XlsxError> explicit_characters(OdsReadState& state, const xml::NsEvent& ev, ElementKind kind) {
  OdsCell& c = state.cell;
  // Without `text:c`, a space element adds one space; a tab element adds a tab and a line break
  // adds a newline.
  uint32_t count = 1;
  char ch = ' ';
  if (kind == ElementKind::Spaces) {
    auto text = attribute(ev.attributes, kTextNs, "c", state.attr_scratch);
    if (!text) return std::unexpected(std::move(text.error()));
    if (*text) {
      auto n = parse_space_count(**text);
      if (!n) return std::unexpected(xml_error(n.error()));
      // The count is bounded before the text check, so `size + count` below cannot overflow.
      if (*n > kMaxRepeatedSpaces) return std::unexpected(XlsxError::too_large("ODS repeated spaces exceed 1 MiB"));
      count = *n;
    }
  } else {
    ch = kind == ElementKind::Tab ? '\t' : '\n';
  }
  if (auto ok = append_space_owed(c); !ok) return ok;
  // Explicit characters count as content, so white space after them owes a space.
  c.content_seen = true;
  if (c.text.size() + count > kMaxCellTextBytes) return std::unexpected(text_too_large());
  c.text.append(count, ch);
  return {};
}

// Counts a record about to be held by the open row. The row is checked again when it is placed; this
// early check keeps a row of many large repeated texts from being held in memory past the limits. A
// row that runs past the last sheet row will fail with that when it ends, so it is counted once
// (not per repeat) and answered with its own error when even that passes the limits.
std::expected<void, XlsxError> count_pending(OdsReadState& state, const OdsCellRecord& rec) {
  OdsRow& row = state.row;
  // A repeated run that goes past the last sheet row will be refused when the row ends, so only
  // one repeat is counted. This gives the height error instead of a misleading import-limit error.
  const bool past_height = uint64_t(state.row_index) + row.repeat > kMaxRows;
  // For example, a record repeated 5 columns in a row repeated 3 times counts 15 cells, and 15
  // times its text length in bytes.
  const uint64_t count = sat_mul(rec.columns_repeated, past_height ? 1 : row.repeat);
  if (!rec.value.is_empty()) {
    row.pending_cells = sat_add(row.pending_cells, count);
    if (rec.value.is_text()) {
      row.pending_text_bytes = sat_add(row.pending_text_bytes, sat_mul(rec.value.as_text().size(), count));
    }
  }
  // Merges are counted even for empty records, because an empty styled or spanning cell still adds
  // a merge.
  if (rec.columns_spanned >= 2 || rec.rows_spanned >= 2) row.pending_merges = sat_add(row.pending_merges, count);
  // Pending counts are added to the totals of rows already placed, so the check reflects the whole
  // workbook if this row were placed now.
  if (over_limits(sat_add(state.cells_total, row.pending_cells), sat_add(state.merges_total, row.pending_merges),
                  sat_add(state.text_bytes_total, row.pending_text_bytes))) {
    if (past_height) return std::unexpected(XlsxError::too_large("ODS exceeds worksheet height"));
    return std::unexpected(beyond_import_limit());
  }
  return {};
}

std::expected<void, XlsxError> finish_cell(OdsReadState& state) {
  OdsCell& c = state.cell;
  // The value is taken before spans are reset, so a covered cell keeps its value and style but
  // never spans.
  auto [value, style] = cell_value(state);
  if (c.covered) {
    c.columns_spanned = 1;
    c.rows_spanned = 1;
  }
  if (!state.row_open) return {};
  OdsRow& row = state.row;
  // The sum is 64-bit, so a repeat near the count bound cannot wrap past the width check.
  const uint64_t end = uint64_t(row.column) + c.columns_repeated;
  if (!value.is_empty()) {
    if (end > kMaxCols) return std::unexpected(row_too_wide());
    OdsCellRecord rec{std::move(value), style, row.column, c.columns_repeated, c.columns_spanned, c.rows_spanned};
    if (auto ok = count_pending(state, rec); !ok) return ok;
    row.records.push_back(std::move(rec));
    // Only repeats advance the column. A spanned cell's extra columns are filled by the covered
    // cells that follow it in the row.
    row.column = uint32_t(end);
    return {};
  }
  // An empty cell needs a record only to carry a merge or a non-default style; otherwise it just
  // advances the column.
  const bool needs_record = c.columns_spanned >= 2 || c.rows_spanned >= 2 || style != 0;
  if (end > kMaxCols) {
    // Empty cells past the edge are clamped rather than refused: producers pad rows to the edge.
    if (needs_record) return std::unexpected(row_too_wide());
    // Once the column is clamped to the width, every later cell in the row ends past the edge, so
    // any later non-empty cell is refused.
    row.column = kMaxCols;
    return {};
  }
  if (needs_record) {
    OdsCellRecord rec{Value(), style, row.column, c.columns_repeated, c.columns_spanned, c.rows_spanned};
    if (auto ok = count_pending(state, rec); !ok) return ok;
    row.records.push_back(std::move(rec));
  }
  row.column = uint32_t(end);
  return {};
}

std::expected<void, XlsxError> place_row(OdsReadState& state) {
  OdsRow& row = state.row;
  if (!state.sheet) return {};
  uint64_t end_row = uint64_t(state.row_index) + row.repeat;
  // A trailing run of empty rows is clamped to the last sheet row; a row with content that would
  // pass it is refused.
  if (end_row > kMaxRows) {
    if (!row.records.empty()) return std::unexpected(XlsxError::too_large("ODS exceeds worksheet height"));
    end_row = kMaxRows;
  }
  // Every record is counted and checked before any is placed: a failure drops the whole workbook,
  // so checking all first changes nothing but lets the row be stored in one go.
  for (const OdsCellRecord& rec : row.records) {
    // The full row repeat is used here, unlike in `count_pending`, because a row past the height
    // has already been refused.
    const uint64_t count = sat_mul(rec.columns_repeated, row.repeat);
    const bool spans = rec.columns_spanned >= 2 || rec.rows_spanned >= 2;
    if (!rec.value.is_empty()) {
      state.cells_total = sat_add(state.cells_total, count);
      if (rec.value.is_text()) {
        state.text_bytes_total = sat_add(state.text_bytes_total, sat_mul(rec.value.as_text().size(), count));
      }
    }
    if (spans) state.merges_total = sat_add(state.merges_total, count);
    if (over_limits(state.cells_total, state.merges_total, state.text_bytes_total)) {
      return std::unexpected(beyond_import_limit());
    }
    // The last column covered by the run and its span: a record at column 2, repeated once and
    // spanning 3 columns, ends at column 4.
    const uint64_t last_col = uint64_t(rec.column) + rec.columns_repeated - 1 + rec.columns_spanned - 1;
    if (last_col > kLastCol || end_row - 1 + rec.rows_spanned > kMaxRows) {
      return std::unexpected(XlsxError::too_large("ODS merged cell exceeds worksheet bounds"));
    }
    // A repeated cell that spans in the direction of its own repeat would overlap the next copy's
    // merge. Column repeats with row spans, or row repeats with column spans, sit side by side and
    // are allowed.
    if ((rec.columns_repeated >= 2 && rec.columns_spanned >= 2) || (row.repeat >= 2 && rec.rows_spanned >= 2)) {
      return std::unexpected(XlsxError::not_spreadsheet("repeated ODS cells have overlapping merges"));
    }
  }
  // Rows without records store nothing; they only move `row_index` on at the end.
  if (!row.records.empty()) {
    Sheet& sheet = *state.sheet;
    std::vector<CellSlot>& slots = state.row_slots;
    // Each repeated row is rebuilt from the same records into the reused slot buffer, in record
    // order, so the columns ascend.
    for (uint32_t r = state.row_index; r < uint32_t(end_row); ++r) {
      slots.clear();
      for (const OdsCellRecord& rec : row.records) {
        const uint32_t last = rec.column + rec.columns_repeated;  // within the width, checked at the cell
        const bool spans = rec.columns_spanned >= 2 || rec.rows_spanned >= 2;
        for (uint32_t c = rec.column; c < last; ++c) {
          // A repeated text is shared between its cells, never copied.
          if (!rec.value.is_empty()) slots.emplace_back(c, Cell(rec.value, rec.style));
          if (spans) {
            // Each copy of a spanning cell gets its own merge anchored at that cell.
            sheet.merges.push_back(RangeRef{{r, c}, {r + rec.rows_spanned - 1, c + rec.columns_spanned - 1}});
          }
        }
      }
      // A row whose records are all empty and only merge adds merges but no cells.
      if (!slots.empty()) sheet.cells.set_row(r, slots);
    }
  }
  // Row numbering advances even for empty rows, which is how blank runs leave gaps between placed
  // rows.
  state.row_index = uint32_t(end_row);
  return {};
}

}  // namespace

// An absent attribute counts as 1. Malformed text ("", "+", "1a") is reported as not a
// spreadsheet, while zero or a value above `max` is reported as too large.
std::expected<uint32_t, XlsxError> parse_count(std::optional<std::string_view> text, uint32_t max) {
  if (!text) return 1u;
  std::string_view s = *text;
  if (s.starts_with('+')) s.remove_prefix(1);
  uint64_t v = 0;
  bool ok = !s.empty();
  for (char c : s) {
    if (c < '0' || c > '9') {
      ok = false;
      break;
    }
    v = v * 10 + uint64_t(c - '0');
    // Stops as soon as the value passes the count bound, before further digits could wrap the
    // 64-bit sum.
    if (v > kMaxCount) {
      ok = false;
      break;
    }
  }
  if (!ok) return std::unexpected(XlsxError::not_spreadsheet("invalid ODS repeat or span count"));
  if (v < 1 || v > max) return std::unexpected(XlsxError::too_large("ODS repeat or span exceeds worksheet bounds"));
  return uint32_t(v);
}

std::expected<void, XlsxError> read_tables(OdsReadState& state, const xml::NsEvent& ev) {
  const ElementKind kind = element_kind(ev.name);
  std::vector<ElementKind>& stack = state.stack;
  // `depth` is the stack size before the push, which equals the index this element will take; the
  // opened sheet, row or cell records it so the end handler can match it.
  const size_t depth = stack.size();
  std::expected<void, XlsxError> done;
  switch (kind) {
    case ElementKind::Spreadsheet:
      // Only a spreadsheet directly under the document body counts, and a second one is an error.
      if (depth == 2 && stack[0] == ElementKind::DocumentContent && stack[1] == ElementKind::Body) {
        if (state.spreadsheet_seen) return std::unexpected(xml_error("multiple spreadsheets in one document"));
        state.spreadsheet_seen = true;
      }
      break;
    case ElementKind::Table:
      // Only tables directly in the spreadsheet become sheets; tables nested deeper, for example
      // inside a cell, are walked but ignored.
      if (depth == 3 && stack[0] == ElementKind::DocumentContent && stack[1] == ElementKind::Body &&
          stack[2] == ElementKind::Spreadsheet) {
        done = open_sheet(state, ev, depth);
      }
      break;
    case ElementKind::Row:
      if (state.sheet && !state.row_open && depth > state.table_depth) {
        bool grouped = true;
        // Every level between the table and the row must be a row group; a row under any other
        // element is skipped.
        for (size_t i = state.table_depth + 1; i < depth; ++i) grouped = grouped && stack[i] == ElementKind::RowGroup;
        if (grouped) done = open_row(state, ev, depth);
      }
      break;
    case ElementKind::Cell:
    case ElementKind::CoveredCell:
      // Only a direct child of the open row is a cell, so cells of a nested table inside a cell
      // are not read as cells of this row.
      if (state.row_open && !state.cell_open && depth == state.row.depth + 1) {
        done = open_cell(state, ev, depth, kind == ElementKind::CoveredCell);
      }
      break;
    case ElementKind::Paragraph:
      if (state.cell_open && depth == state.cell.depth + 1) {
        OdsCell& c = state.cell;
        // Paragraphs after the first are joined with a newline; the size check allows for that one
        // byte.
        if (c.paragraphs > 0) {
          if (c.text.size() >= kMaxCellTextBytes) return std::unexpected(text_too_large());
          c.text += '\n';
        }
        ++c.paragraphs;
        c.in_paragraph = true;
        c.paragraph_depth = depth;
        // Content tracking restarts, so leading white space in the new paragraph owes no space.
        c.content_seen = false;
        c.space_pending = false;
      }
      break;
    case ElementKind::Spaces:
    case ElementKind::Tab:
    case ElementKind::LineBreak:
      // Explicit characters count only inside the cell's paragraph and its inline elements.
      if (state.cell_open && state.cell.in_paragraph && in_paragraph_flow(stack, state.cell.paragraph_depth)) {
        done = explicit_characters(state, ev, kind);
      }
      break;
    case ElementKind::DocumentContent:
    case ElementKind::Body:
    case ElementKind::RowGroup:
    case ElementKind::Inline:
    case ElementKind::Other: break;
  }
  // On failure the element is not pushed, and the error ends the walk.
  if (!done) return done;
  stack.push_back(kind);
  return {};
}

// The end-element handler. After the pop, `d` is the closing element's own depth, so each check
// below matches only the paragraph, cell, row or table that is closing.
std::expected<void, XlsxError> read_value(OdsReadState& state) {
  if (state.stack.empty()) return std::unexpected(xml_error("unexpected closing element"));
  state.stack.pop_back();
  const size_t d = state.stack.size();
  if (state.cell_open && state.cell.in_paragraph && state.cell.paragraph_depth == d) state.cell.in_paragraph = false;
  if (state.cell_open && state.cell.depth == d) {
    // The cell is marked closed before it is finished, so an error leaves no cell open.
    state.cell_open = false;
    if (auto ok = finish_cell(state); !ok) return ok;
  }
  if (state.row_open && state.row.depth == d) {
    state.row_open = false;
    if (auto ok = place_row(state); !ok) return ok;
    state.row.records.clear();
  }
  // A sheet is added to the workbook only when its table ends.
  if (state.sheet && state.table_depth == d) {
    state.workbook.push_sheet(std::move(*state.sheet));
    state.sheet.reset();
  }
  return {};
}

std::expected<void, XlsxError> append_text(OdsReadState& state, std::string_view text) {
  // Character data outside a cell paragraph is ignored, such as the white space between cells and
  // rows.
  if (!state.cell_open || !state.cell.in_paragraph || !in_paragraph_flow(state.stack, state.cell.paragraph_depth)) {
    return {};
  }
  OdsCell& c = state.cell;
  size_t i = 0;
  while (i < text.size()) {
    // Runs of white space collapse: "  a \n b  " at the start of a paragraph gives "a b" with a
    // space still owed. The owed space carries over to the next character event, because
    // `space_pending` stays set.
    if (is_white(text[i])) {
      // A run of white space after content owes one space; at the start of a paragraph none.
      c.space_pending = c.content_seen;
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && !is_white(text[j])) ++j;
    if (auto ok = append_space_owed(c); !ok) return ok;
    // The limit is checked per word, before the word is appended.
    if (c.text.size() + (j - i) > kMaxCellTextBytes) return std::unexpected(text_too_large());
    c.text.append(text, i, j - i);
    c.content_seen = true;
    i = j;
  }
  return {};
}

}  // namespace tabryn::ods
