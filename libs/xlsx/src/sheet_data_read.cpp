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

std::string_view trimmed(std::string_view s) { return core::trim_white_space(s); }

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

void read_row_record(XlsxReadContext& context, Sheet& sheet, uint32_t index, const XmlElement& row) {
  LineInfo info;
  if (const auto ht = row.attr_f64("ht")) {
    if (row.attr_bool("customHeight").value_or(false)) {
      info.size = row_pixels(*ht);
      info.custom = true;
    } else {
      const float x = row_pixels(*ht);
      if (std::fabs(double(x) - double(sheet.default_row_height)) > kRowHeightTolerance) info.size = x;
    }
  }
  info.hidden = row.attr_bool("hidden").value_or(false);
  info.outline = static_cast<uint8_t>(std::min<uint32_t>(row.attr_u32("outlineLevel").value_or(0), kMaxOutlineLevel));
  info.collapsed = row.attr_bool("collapsed").value_or(false);
  if (row.attr_bool("customFormat").value_or(false)) {
    if (const auto s = row.attr_u32("s")) info.style = *s < context.style_map.size() ? context.style_map[*s] : 0;
  }
  if (info.hidden || info.collapsed || info.custom || info.outline != 0 || info.size || info.style) {
    sheet.rows[index] = info;
  }
}

Value read_value(XlsxReadContext& context, const XmlElement& cell) {
  const std::string_view t = cell.attr("t").value_or("n");
  const XmlElement* v = cell.child("v");
  if (t == "inlineStr") {
    if (const XmlElement* is = cell.child("is")) return Value::text(xml::string_item_text(*is));
  }
  if (v == nullptr) return Value();
  if (t == "s") {
    const auto index = parse_u64_plain(trimmed(v->text));
    if (!index) return Value();
    if (*index < context.shared_strings.size()) return context.shared_strings[*index];
    warnings_push_str(context.warnings, kSharedStringWarning);
    return Value();
  }
  if (t == "str" || t == "inlineStr") return Value::text(xml::decode_x_escapes(v->text));
  const std::string_view text = trimmed(v->text);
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
FormulaRef read_formula(XlsxReadContext& context, SheetDataState& state, const XmlElement& f, uint32_t row,
                        uint32_t col, const XmlElement& cell) {
  const std::string text = formula_from_file(trimmed(f.text));
  const std::string_view kind = f.attr("t").value_or("normal");
  if (kind == "array") {
    if (text.empty()) return {};
    Formula formula = Formula::parse(text);
    RangeRef range = RangeRef::cell({row, col});
    if (const auto ref = f.attr("ref")) {
      if (const auto r = RangeRef::parse(*ref)) range = *r;
    }
    if (range.rows() * range.cols() > 1) state.array_ranges.add(range);
    if (!cell.attr("cm")) formula.array = range;
    return FormulaRef(std::move(formula));
  }
  if (kind == "shared") {
    const auto si = f.attr_u32("si");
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

void read_cell(XlsxReadContext& context, Sheet& sheet, SheetDataState& state, const XmlElement& cell,
               uint32_t row_index, uint32_t& next_col) {
  uint32_t row = row_index;
  uint32_t col = next_col;
  if (const auto r = cell.attr("r")) {
    const auto p = core::parse_cell_prefix(trimmed(*r));
    if (!p || !p->rest.empty()) {
      ++state.dropped;
      return;
    }
    row = p->row;
    col = p->col;
  }
  if (row >= kMaxRows || col >= kMaxCols) {
    ++state.dropped;
    return;
  }
  next_col = col + 1;
  uint32_t style = 0;
  if (const auto s = cell.attr_u32("s"); s && *s < context.style_map.size()) style = context.style_map[*s];

  const XmlElement* f = cell.child("f");
  if (const auto vm = cell.attr("vm")) {
    if (auto picture = value_picture(context, *vm)) {
      if (f != nullptr) warnings_push_str(context.warnings, kPictureFormulaWarning);
      sheet.set_cell_picture(row, col, std::move(picture));
      sheet.set_style(row, col, style);
      return;
    }
  }
  Value value = read_value(context, cell);
  FormulaRef formula;
  if (f != nullptr) formula = read_formula(context, state, *f, row, col, cell);
  if (!formula && state.array_ranges.size() != 0 && state.array_ranges.covers_below_anchor(row, col)) {
    value = Value();
  }
  sheet.cells.set(row, col, Cell(std::move(value), std::move(formula), style));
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

void read_sheet_data(XlsxReadContext& context, Sheet& sheet, SheetDataState& state, const XmlElement& row) {
  ++state.rows_read;
  uint32_t index = 0;
  bool valid = false;
  if (const auto r = row.attr_u32("r")) {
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
  for (const XmlElement& c : row.children) {
    if (c.name == "c") read_cell(context, sheet, state, c, index, next_col);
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
