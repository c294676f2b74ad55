// The sheet data reader. The style plays no part in reading a value: the cell's `t` alone decides
// its kind, so a date stored as a number stays a number.
#include "tabryn/xlsx/sheet_data_read.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "tabryn/core/date.h"
#include "tabryn/core/text.h"
#include "tabryn/formula/parser.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/sheet.h"
#include "tabryn/xlsx/formula_text.h"
#include "tabryn/xlsx/reader_ops.h"
#include "tabryn/xlsx/xml_write.h"
#include "utf8_util.h"

namespace tabryn::xlsx {

namespace {

constexpr uint8_t kMaxOutlineLevel = 7;
constexpr double kMaxRowHeightPoints = 409.5;
// A row height closer than this to the sheet default (in pixels) is no custom height.
constexpr double kRowHeightTolerance = 0.5;
// Rows beyond this many seconds in a minute are no time of day (leap seconds pass).
constexpr double kMaxSeconds = 61.0;

constexpr std::string_view kNumericWarning = "some numeric cells could not be read";
constexpr std::string_view kDateWarning = "some date cells could not be read";
constexpr std::string_view kSharedStringWarning = "some cells refer to missing shared strings";
constexpr std::string_view kMetadataWarning =
    "some cells have unsupported or missing value metadata; kept their scalar fallback (cell pictures may be "
    "missing)";
constexpr std::string_view kPictureFormulaWarning =
    "formula-generated cell pictures were imported as static pictures; their formulas were not retained";
constexpr std::string_view kMissingMasterWarning = "a shared formula refers to a missing master cell; kept the cached value";
constexpr std::string_view kDataTableWarning = "what-if data tables are not supported; kept their values";

// An unsigned decimal with an optional "+", digits only, within 64 bits.
std::optional<uint64_t> parse_u64_plain(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// ASCII white space is 09-0D and 20 and every other white space character takes more than one byte, so
// a text that starts and ends with a visible ASCII character has nothing to trim.
bool visible_ascii(char c) { return c > ' ' && c < 0x7F; }

std::string_view trimmed(std::string_view s) {
  if (!s.empty() && visible_ascii(s.front()) && visible_ascii(s.back())) return s;
  return core::trim_white_space(s);
}

Value number_value(double x) { return Value::number(x == 0.0 ? 0.0 : x); }

std::optional<int64_t> parse_int_piece(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// The pixels of a row height in points.
float row_pixels(double points) {
  if (points <= 0) return 0.0f;
  return static_cast<float>(std::min(points, kMaxRowHeightPoints) * 4.0 / 3.0);
}

std::optional<double> as_f64(std::optional<std::string_view> s) { return s ? xml::parse_f64(*s) : std::nullopt; }
std::optional<uint32_t> as_u32(std::optional<std::string_view> s) { return s ? xml::parse_u32(*s) : std::nullopt; }
std::optional<bool> as_bool(std::optional<std::string_view> s) { return s ? xml::parse_bool(*s) : std::nullopt; }

void read_row_record(XlsxReadContext& context, Sheet& sheet, uint32_t index, const RowFields& row) {
  LineInfo info;
  if (const auto ht = as_f64(row.ht)) {
    if (as_bool(row.custom_height).value_or(false)) {
      info.size = row_pixels(*ht);
      info.custom = true;
    } else {
      const float x = row_pixels(*ht);
      if (std::fabs(double(x) - double(sheet.default_row_height)) > kRowHeightTolerance) info.size = x;
    }
  }
  info.hidden = as_bool(row.hidden).value_or(false);
  info.outline = static_cast<uint8_t>(std::min<uint32_t>(as_u32(row.outline_level).value_or(0), kMaxOutlineLevel));
  info.collapsed = as_bool(row.collapsed).value_or(false);
  if (as_bool(row.custom_format).value_or(false)) {
    if (const auto s = as_u32(row.s)) info.style = *s < context.style_map.size() ? context.style_map[*s] : 0;
  }
  if (info.hidden || info.collapsed || info.custom || info.outline != 0 || info.size || info.style) {
    sheet.rows[index] = info;
  }
}

Value read_value(XlsxReadContext& context, const CellFields& cell) {
  const std::string_view t = cell.t.value_or("n");
  if (t == "inlineStr" && cell.inline_text) return Value::text(std::string(*cell.inline_text));
  if (!cell.v) return Value();
  if (t == "s") {
    const auto index = parse_u64_plain(trimmed(*cell.v));
    if (!index) return Value();
    if (*index < context.shared_strings.size()) return context.shared_strings[*index];
    warnings_push_str(context.warnings, kSharedStringWarning);
    return Value();
  }
  if (t == "str" || t == "inlineStr") return Value::text(xml::decode_x_escapes(*cell.v));
  const std::string_view text = trimmed(*cell.v);
  if (t == "b") return Value::boolean(text == "true" || text == "TRUE" || text == "1");
  if (t == "e") return Value::error(cell_error_parse(text).value_or(CellError::Value));
  if (t == "d") {
    // An empty date text is an empty cell, like an empty number.
    if (text.empty()) return Value();
    const auto serial = parse_date_text(text, context.date1904);
    if (!serial) {
      warnings_push_str(context.warnings, kDateWarning);
      return Value();
    }
    if (!std::isfinite(*serial)) return Value::error(CellError::Num);
    return number_value(*serial);
  }
  if (text.empty()) return Value();
  const auto x = xml::parse_f64(text);
  if (!x) {
    warnings_push_str(context.warnings, kNumericWarning);
    return Value();
  }
  return number_value(*x);
}

// The formula of an ordinary cell, or nothing (the cached value stays either way).
FormulaRef read_formula(XlsxReadContext& context, SheetDataState& state, uint32_t row, uint32_t col,
                        const CellFields& cell) {
  const std::string text = formula_from_file(trimmed(cell.f_text));
  const std::string_view kind = cell.f_t.value_or("normal");
  if (kind == "array") {
    if (text.empty()) return {};
    Formula formula = Formula::parse(text);
    RangeRef range = RangeRef::cell({row, col});
    if (const auto ref = cell.f_ref) {
      if (const auto r = RangeRef::parse(*ref)) range = *r;
    }
    if (range.rows() * range.cols() > 1) state.array_ranges.add(range);
    if (!cell.cm) formula.array = range;
    return FormulaRef(std::move(formula));
  }
  if (kind == "shared") {
    const auto si = as_u32(cell.f_si);
    if (!si) return {};
    if (!text.empty()) {
      SharedFormulaMaster master{text, std::nullopt, row, col};
      if (auto e = formula::parse(text)) master.expr = std::move(*e);
      state.shared_formulas[*si] = std::move(master);
      return FormulaRef(Formula::parse(text));
    }
    const auto it = state.shared_formulas.find(*si);
    if (it == state.shared_formulas.end()) {
      warnings_push_str(context.warnings, kMissingMasterWarning);
      return {};
    }
    const SharedFormulaMaster& m = it->second;
    if (!m.expr) return FormulaRef(Formula::parse(m.text));
    Expr moved = m.expr->shift_refs(int64_t(row) - int64_t(m.row), int64_t(col) - int64_t(m.col));
    return FormulaRef(Formula::from_expr(std::move(moved)));
  }
  if (kind == "dataTable") {
    warnings_push_str(context.warnings, kDataTableWarning);
    return {};
  }
  if (text.empty()) return {};
  return FormulaRef(Formula::parse(text));
}

// The picture a `vm` attribute names, or null (with the warning when it names none).
std::shared_ptr<const CellPicture> value_picture(XlsxReadContext& context, std::string_view vm) {
  if (vm == "0") return nullptr;
  const auto n = parse_u64_plain(vm);
  if (n && *n >= 1 && *n - 1 < context.cell_pictures.size() && context.cell_pictures[*n - 1]) {
    return context.cell_pictures[*n - 1];
  }
  warnings_push_str(context.warnings, kMetadataWarning);
  return nullptr;
}

// The position of a reference written the way nearly every writer writes it (capital letters, then
// digits, inside the grid), or nothing for any other form, which the general reader takes.
std::optional<CellRef> plain_cell_ref(std::string_view s) {
  constexpr size_t kMaxLetters = 3;
  constexpr size_t kMaxDigits = 7;
  size_t i = 0;
  uint32_t col = 0;
  while (i < s.size() && i < kMaxLetters && s[i] >= 'A' && s[i] <= 'Z') {
    col = col * 26 + uint32_t(s[i++] - 'A' + 1);
  }
  const size_t digits = i;
  uint32_t row = 0;
  while (i < s.size() && i - digits < kMaxDigits && s[i] >= '0' && s[i] <= '9') {
    row = row * 10 + uint32_t(s[i++] - '0');
  }
  if (digits == 0 || i == digits || i != s.size() || row < 1 || row > kMaxRows || col > kMaxCols) return std::nullopt;
  return CellRef{row - 1, col - 1};
}

void flush_pending(Sheet& sheet, SheetDataState& state) {
  if (state.pending.empty()) return;
  sheet.cells.set_row(state.pending_row, state.pending);
  state.pending.clear();
}

void read_cell(XlsxReadContext& context, Sheet& sheet, SheetDataState& state, const CellFields& cell,
               uint32_t row_index, uint32_t& next_col) {
  uint32_t row = row_index;
  uint32_t col = next_col;
  if (const auto r = cell.r) {
    if (const auto plain = plain_cell_ref(*r)) {
      row = plain->row;
      col = plain->col;
    } else {
      const auto p = core::parse_cell_prefix(trimmed(*r));
      if (!p || !p->rest.empty()) {
        ++state.dropped;
        return;
      }
      row = p->row;
      col = p->col;
    }
  }
  if (row >= kMaxRows || col >= kMaxCols) {
    ++state.dropped;
    return;
  }
  next_col = col + 1;
  uint32_t style = 0;
  if (const auto s = as_u32(cell.s); s && *s < context.style_map.size()) style = context.style_map[*s];

  if (const auto vm = cell.vm) {
    if (auto picture = value_picture(context, *vm)) {
      flush_pending(sheet, state);
      if (cell.has_f) warnings_push_str(context.warnings, kPictureFormulaWarning);
      sheet.set_cell_picture(row, col, std::move(picture));
      sheet.set_style(row, col, style);
      return;
    }
  }
  Value value = read_value(context, cell);
  FormulaRef formula;
  if (cell.has_f) formula = read_formula(context, state, row, col, cell);
  if (!formula && state.array_ranges.size() != 0 && state.array_ranges.covers_below_anchor(row, col)) {
    value = Value();
  }
  Cell stored(std::move(value), std::move(formula), style);
  // Cells in ascending columns wait to be stored as one row; anything else is stored at once, after
  // those waiting, so the store sees the same changes in the same order.
  if (row == state.pending_row && !stored.is_empty() && (state.pending.empty() || state.pending.back().col < col)) {
    state.pending.emplace_back(col, std::move(stored));
    return;
  }
  flush_pending(sheet, state);
  sheet.cells.set(row, col, std::move(stored));
}

}  // namespace

void ArrayRanges::add(const RangeRef& range) {
  const bool indexed = range.rows() <= kMaxIndexedRows && index_entries_ + range.rows() <= kMaxIndexEntries;
  if (!indexed && tall_.size() >= kMaxListedRanges) return;
  const auto index = static_cast<uint32_t>(ranges_.size());
  ranges_.push_back(range);
  if (!indexed) {
    tall_.push_back(index);
    return;
  }
  index_entries_ += range.rows();
  for (uint32_t r = range.start.row;; ++r) {
    by_row_[r].push_back(index);
    if (r == range.end.row) break;
  }
}

bool ArrayRanges::covers_below_anchor(uint32_t row, uint32_t col) const {
  auto covers = [&](uint32_t i) {
    const RangeRef& r = ranges_[i];
    return r.contains({row, col}) && !(r.start.row == row && r.start.col == col);
  };
  for (uint32_t i : tall_) {
    if (covers(i)) return true;
  }
  const auto it = by_row_.find(row);
  if (it == by_row_.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), covers);
}

void read_sheet_row(XlsxReadContext& context, Sheet& sheet, SheetDataState& state, const RowFields& row,
                    std::span<const CellFields> cells) {
  ++state.rows_read;
  uint32_t index = 0;
  bool valid = false;
  if (const auto r = as_u32(row.r)) {
    valid = *r >= 1 && *r <= kMaxRows;
    index = *r - 1;
  } else {
    index = state.next_row;
    valid = index < kMaxRows;
  }
  if (!valid) {
    ++state.dropped;
    return;
  }
  state.next_row = index + 1;
  read_row_record(context, sheet, index, row);
  uint32_t next_col = 0;
  state.pending.clear();
  state.pending_row = index;
  for (const CellFields& c : cells) read_cell(context, sheet, state, c, index, next_col);
  flush_pending(sheet, state);
}

void read_sheet_data(XlsxReadContext& context, Sheet& sheet, SheetDataState& state, const XmlElement& row) {
  const RowFields fields{row.attr("r"),         row.attr("ht"),        row.attr("customHeight"),
                         row.attr("hidden"),    row.attr("outlineLevel"), row.attr("collapsed"),
                         row.attr("customFormat"), row.attr("s")};
  std::vector<CellFields> cells;
  // Inline strings decoded from their `is` children, one per cell that has one, kept while read.
  std::vector<std::string> inline_texts;
  size_t inline_count = 0;
  for (const XmlElement& c : row.children) {
    if (c.name == "c" && c.attr("t") == "inlineStr" && c.child("is") != nullptr) ++inline_count;
  }
  inline_texts.reserve(inline_count);
  for (const XmlElement& c : row.children) {
    if (c.name != "c") continue;
    CellFields& cell = cells.emplace_back();
    cell.r = c.attr("r");
    cell.t = c.attr("t");
    cell.s = c.attr("s");
    cell.vm = c.attr("vm");
    cell.cm = c.attr("cm");
    if (const XmlElement* v = c.child("v")) cell.v = v->text;
    if (const XmlElement* f = c.child("f")) {
      cell.has_f = true;
      cell.f_text = f->text;
      cell.f_t = f->attr("t");
      cell.f_ref = f->attr("ref");
      cell.f_si = f->attr("si");
    }
    if (cell.t == "inlineStr") {
      if (const XmlElement* is = c.child("is")) cell.inline_text = inline_texts.emplace_back(xml::string_item_text(*is));
    }
  }
  read_sheet_row(context, sheet, state, fields, cells);
}

namespace {

// The checks below look at ASCII bytes one by one and leave the rare text with other bytes to the
// UTF-8 check: a call per byte to the library's character search costs more than the whole loop.

// The tree keeps an element's text as written when it is UTF-8 without carriage returns.
bool plain_text(std::string_view s) {
  for (const char ch : s) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      return s.find('\r') == std::string_view::npos && !xlsx_detail::utf8_check(s);
    }
    if (ch == '\r') return false;
  }
  return true;
}

// Text between the elements of a row is dropped, but the tree still refuses it when it is not UTF-8.
bool droppable_text(std::string_view s) {
  for (const char ch : s) {
    if (static_cast<unsigned char>(ch) >= 0x80) return !xlsx_detail::utf8_check(s);
  }
  return true;
}

// The tree keeps an attribute value as written when it is UTF-8 with no reference and no tab or line end.
bool plain_value(std::string_view s) {
  for (const char ch : s) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      return s.find_first_of("&\t\n\r") == std::string_view::npos && !xlsx_detail::utf8_check(s);
    }
    if (ch == '&' || ch == '\t' || ch == '\n' || ch == '\r') return false;
  }
  return true;
}

std::string_view local_part(std::string_view raw) {
  const size_t colon = raw.rfind(':');
  return colon == std::string_view::npos ? raw : raw.substr(colon + 1);
}

// Hands `take` the local name and value of each attribute the tree would keep, first occurrence first.
// False when a value the tree would decode is met.
template <class Take>
bool plain_attributes(const xml::StartTag& tag, Take&& take) {
  xml::AttributeReader reader = tag.attributes();
  xml::RawAttribute a;
  while (reader.next(a)) {
    if (a.malformed) continue;
    if (a.name == "xmlns" || a.name.starts_with("xmlns:")) continue;
    if (!take(local_part(a.name), a.value)) return false;
  }
  return true;
}

// Sets `slot` to the first value given to it; false when that value needs decoding.
bool first(std::optional<std::string_view>& slot, std::string_view value) {
  if (slot) return true;
  if (!plain_value(value)) return false;
  slot = value;
  return true;
}

// Reads the text of a `v` or `f` element after its start tag, through its end tag. False on anything
// but one plain text.
bool leaf_text(xml::Tokenizer& tokenizer, std::string_view& text) {
  xml::Event ev;
  text = {};
  bool seen = false;
  while (tokenizer.next(ev)) {
    if (ev.kind == xml::EventKind::EndTag) return true;
    if (ev.kind != xml::EventKind::Text || seen || !plain_text(ev.text)) return false;
    text = ev.text;
    seen = true;
  }
  return false;
}

// Reads the rest of an element whose children are all empty tags (a run's `rPr`), through its end tag.
bool empty_children(xml::Tokenizer& tokenizer) {
  xml::Event ev;
  while (tokenizer.next(ev)) {
    switch (ev.kind) {
      case xml::EventKind::EndTag:
        return true;
      case xml::EventKind::Text:
        if (!droppable_text(ev.text)) return false;
        break;
      case xml::EventKind::EmptyTag:
      case xml::EventKind::Comment:
      case xml::EventKind::ProcessingInstruction:
      case xml::EventKind::Declaration:
      case xml::EventKind::Doctype:
        break;
      default:
        return false;
    }
  }
  return false;
}

// Reads the content of a string item (`is`) after its start tag, through its end tag: its `t`
// elements and its runs (`r`, of an `rPr` and `t` elements), the texts going to `pieces` in document
// order. Phonetic runs and anything else give up.
bool string_item_content(xml::Tokenizer& tokenizer, std::vector<std::string_view>& pieces) {
  xml::Event ev;
  size_t runs = 0;  // open `r` elements: zero or one
  while (tokenizer.next(ev)) {
    switch (ev.kind) {
      case xml::EventKind::EndTag:
        if (runs == 0) return true;
        --runs;
        break;
      case xml::EventKind::Text:
        if (!droppable_text(ev.text)) return false;
        break;
      case xml::EventKind::StartTag:
      case xml::EventKind::EmptyTag: {
        const bool empty = ev.kind == xml::EventKind::EmptyTag;
        const std::string_view name = local_part(ev.tag.name);
        if (name == "t") {
          std::string_view text;
          if (!empty && !leaf_text(tokenizer, text)) return false;
          if (!text.empty()) pieces.push_back(text);
        } else if (name == "r" && runs == 0) {
          if (!empty) ++runs;
        } else if (name == "rPr" && runs == 1) {
          if (!empty && !empty_children(tokenizer)) return false;
        } else if (name == "phoneticPr" && runs == 0) {
          if (!empty && !empty_children(tokenizer)) return false;
        } else {
          return false;
        }
        break;
      }
      case xml::EventKind::Comment:
      case xml::EventKind::ProcessingInstruction:
      case xml::EventKind::Declaration:
      case xml::EventKind::Doctype:
        break;
      default:
        return false;
    }
  }
  return false;
}

// The text of a string item from its pieces: a slice of the part when that is all it is, else joined
// and decoded into storage kept while the row is read.
std::string_view string_item_text(SheetDataState& state, std::span<const std::string_view> pieces) {
  if (pieces.empty()) return {};
  if (pieces.size() == 1 && pieces[0].find('_') == std::string_view::npos) return pieces[0];
  std::string joined;
  for (std::string_view p : pieces) joined += p;
  return state.inline_texts.emplace_back(xml::decode_x_escapes(joined));
}

// Reads the content of a `c` element after its start tag, through its end tag.
bool cell_content(xml::Tokenizer& tokenizer, SheetDataState& state, CellFields& cell) {
  xml::Event ev;
  bool string_item = false;
  while (tokenizer.next(ev)) {
    switch (ev.kind) {
      case xml::EventKind::EndTag:
        return true;
      case xml::EventKind::Text:
        if (!droppable_text(ev.text)) return false;
        break;
      case xml::EventKind::StartTag:
      case xml::EventKind::EmptyTag: {
        const bool empty = ev.kind == xml::EventKind::EmptyTag;
        const std::string_view name = local_part(ev.tag.name);
        std::string_view text;
        if (name == "v") {
          if (!empty && !leaf_text(tokenizer, text)) return false;
          if (!cell.v) cell.v = text;
        } else if (name == "f") {
          if (cell.has_f) {
            if (!empty && !leaf_text(tokenizer, text)) return false;
            break;
          }
          const bool attrs_ok = plain_attributes(ev.tag, [&](std::string_view n, std::string_view value) {
            if (n == "t") return first(cell.f_t, value);
            if (n == "ref") return first(cell.f_ref, value);
            if (n == "si") return first(cell.f_si, value);
            return true;
          });
          if (!attrs_ok) return false;
          if (!empty && !leaf_text(tokenizer, text)) return false;
          cell.has_f = true;
          cell.f_text = text;
        } else if (name == "is") {
          state.inline_pieces.clear();
          if (!empty && !string_item_content(tokenizer, state.inline_pieces)) return false;
          // Only the first string item counts, and only in an inline string cell.
          if (!string_item && cell.t == "inlineStr") cell.inline_text = string_item_text(state, state.inline_pieces);
          string_item = true;
        } else {
          return false;
        }
        break;
      }
      case xml::EventKind::Comment:
      case xml::EventKind::ProcessingInstruction:
      case xml::EventKind::Declaration:
      case xml::EventKind::Doctype:
        break;
      default:
        return false;
    }
  }
  return false;
}

// Open elements a plain row may add below its parent: the row, a cell, a string item, a run, its
// properties and one of them.
constexpr size_t kPlainRowDepth = 6;

}  // namespace

bool read_plain_row(XlsxReadContext& context, Sheet& sheet, SheetDataState& state, xml::Tokenizer& tokenizer,
                    const xml::StartTag& tag, size_t depth, std::vector<CellFields>& cells) {
  if (local_part(tag.name) != "row" || depth + kPlainRowDepth > xml::kMaxDepth) return false;
  const size_t start = tokenizer.position();
  auto give_up = [&] {
    tokenizer.rewind(start);
    return false;
  };
  RowFields row;
  const bool row_ok = plain_attributes(tag, [&](std::string_view n, std::string_view value) {
    if (n == "r") return first(row.r, value);
    if (n == "ht") return first(row.ht, value);
    if (n == "customHeight") return first(row.custom_height, value);
    if (n == "hidden") return first(row.hidden, value);
    if (n == "outlineLevel") return first(row.outline_level, value);
    if (n == "collapsed") return first(row.collapsed, value);
    if (n == "customFormat") return first(row.custom_format, value);
    if (n == "s") return first(row.s, value);
    return true;
  });
  if (!row_ok) return give_up();
  cells.clear();
  state.inline_texts.clear();
  xml::Event ev;
  while (true) {
    if (!tokenizer.next(ev)) return give_up();
    switch (ev.kind) {
      case xml::EventKind::EndTag:
        read_sheet_row(context, sheet, state, row, cells);
        return true;
      case xml::EventKind::Text:
        if (!droppable_text(ev.text)) return give_up();
        break;
      case xml::EventKind::StartTag:
      case xml::EventKind::EmptyTag: {
        if (local_part(ev.tag.name) != "c") return give_up();
        CellFields& cell = cells.emplace_back();
        const bool attrs_ok = plain_attributes(ev.tag, [&](std::string_view n, std::string_view value) {
          if (n == "r") return first(cell.r, value);
          if (n == "t") return first(cell.t, value);
          if (n == "s") return first(cell.s, value);
          if (n == "vm") return first(cell.vm, value);
          if (n == "cm") return first(cell.cm, value);
          return true;
        });
        if (!attrs_ok) return give_up();
        if (ev.kind == xml::EventKind::StartTag && !cell_content(tokenizer, state, cell)) return give_up();
        break;
      }
      case xml::EventKind::Comment:
      case xml::EventKind::ProcessingInstruction:
      case xml::EventKind::Declaration:
      case xml::EventKind::Doctype:
        break;
      default:
        return give_up();
    }
  }
}

std::optional<double> parse_date_text(std::string_view text, bool date1904) {
  while (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  std::string_view date, time;
  if (const size_t t = text.find('T'); t != std::string_view::npos) {
    date = text.substr(0, t);
    time = text.substr(t + 1);
  } else if (text.find(':') != std::string_view::npos) {
    time = text;
  } else {
    date = text;
  }
  double serial = 0;
  if (!date.empty()) {
    const size_t d1 = date.find('-');
    if (d1 == std::string_view::npos) return std::nullopt;
    const size_t d2 = date.find('-', d1 + 1);
    if (d2 == std::string_view::npos) return std::nullopt;
    size_t d3 = date.find('-', d2 + 1);
    if (d3 == std::string_view::npos) d3 = date.size();
    const auto year = parse_int_piece(date.substr(0, d1));
    const auto month = parse_int_piece(date.substr(d1 + 1, d2 - d1 - 1));
    const auto day = parse_int_piece(date.substr(d2 + 1, d3 - d2 - 1));
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
    const auto s = core::date_to_serial(date1904 ? DateSystem::D1904 : DateSystem::D1900, *year, *month, *day);
    if (!s) return std::nullopt;
    serial = *s;
  } else if (time.empty() && text.find('T') == std::string_view::npos) {
    return 0.0;
  }
  if (!time.empty() || text.find('T') != std::string_view::npos) {
    if (const size_t plus = time.find('+'); plus != std::string_view::npos) time = time.substr(0, plus);
    double parts[3] = {0, 0, 0};
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
      size_t colon = time.find(':', start);
      const bool last = colon == std::string_view::npos;
      if (last) colon = time.size();
      const auto x = xml::parse_f64(time.substr(start, colon - start));
      if (!x) return std::nullopt;
      parts[i] = *x;
      if (last) break;
      start = colon + 1;
    }
    if (parts[0] < 0 || parts[0] >= 24 || parts[1] < 0 || parts[1] >= 60 || parts[2] < 0 || parts[2] >= kMaxSeconds) {
      return std::nullopt;
    }
    serial += (parts[0] * 3600 + parts[1] * 60 + parts[2]) / 86400;
  }
  return serial;
}

}  // namespace tabryn::xlsx
