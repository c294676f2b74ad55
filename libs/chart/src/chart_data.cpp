// Chart data resolution: the reference texts of a chart's series become numbers, labels, names and
// colours. Only reads the workbook; a reference that cannot be resolved yields the evaluator's error value.
#include "tabryn/chart/chart_data.h"

#include <algorithm>
#include <cmath>

#include "tabryn/calc/one_off.h"
#include "tabryn/core/cell_ref.h"
#include "tabryn/core/number_text.h"
#include "tabryn/formula/printer.h"
#include "tabryn/core/text.h"
#include "tabryn/model/workbook.h"
#include "tabryn/numfmt/format_cache.h"
#include "tabryn/numfmt/format_value.h"

namespace tabryn::chart {

namespace {

// Tint for each cycle of six automatic colours: automatic_color picks kTints[(k / 6) % 6], so
// series 0 to 5 use 0.0, series 6 to 11 use 0.4, and the pattern repeats after 36 series.
constexpr double kTints[6] = {0.0, 0.4, -0.25, 0.6, -0.5, 0.2};

Rgba from_rgb8(Rgb8 c) { return {c.r, c.g, c.b, 255}; }

// The kinds whose category reference is read as numeric x values rather than labels.
bool is_xy(ChartKind k) { return k == ChartKind::Scatter || k == ChartKind::ScatterLines || k == ChartKind::Bubble; }

// Keeps one slot per input value so positions still line up with the categories: text, empties,
// errors and non-finite numbers become empty slots, e.g. {1, "a", 3} gives {1, none, 3}.
std::vector<std::optional<double>> numbers_of(const std::vector<Value>& vals) {
  std::vector<std::optional<double>> out;
  out.reserve(vals.size());
  for (const Value& v : vals) {
    if (v.is_number() && std::isfinite(v.as_number()))
      out.emplace_back(v.as_number());
    else
      out.emplace_back();
  }
  return out;
}

// Splits the inside of "( ... )" at top-level commas outside quotes; nothing when the nesting goes below 0.
std::optional<std::vector<std::string_view>> union_pieces(std::string_view inner) {
  std::vector<std::string_view> pieces;
  bool quoted = false;
  int level = 0;
  size_t start = 0;
  for (size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    // A doubled quote inside a quoted sheet name toggles twice, so quoting state is unchanged
    // after an escaped ''.
    if (c == '\'') {
      quoted = !quoted;
    } else if (!quoted && c == '(') {
      ++level;
    } else if (!quoted && c == ')') {
      // A stray closing parenthesis makes the whole text unsplittable, so the caller treats it as
      // one reference.
      if (--level < 0) return std::nullopt;
    } else if (!quoted && c == ',' && level == 0) {
      pieces.push_back(inner.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last piece is always added, so text without a top-level comma yields one piece, and
  // "Sheet1!A1,(B1,C1)" yields "Sheet1!A1" and "(B1,C1)".
  pieces.push_back(inner.substr(start));
  return pieces;
}

// The values of a plain rectangle such as Sheet1!$B$2:$B$13, read straight from the sheet: the same values
// the evaluator reads for it (stored values, spilled values over empty cells), without its set-up per
// call. Only texts that the formula language reads exactly as such a rectangle qualify: one optional "=",
// no white space, a sheet name written as the formula printer writes it, two cell corners (no whole rows
// or columns) and at most 100,000 cells. Anything else goes to the evaluator.
std::optional<std::vector<Value>> read_plain_range(const Workbook& wb, size_t default_sheet, std::string_view t) {
  // Only one leading "=" is stripped; "==A1" is rejected on the next line and left to the
  // evaluator.
  if (!t.empty() && t.front() == '=') t.remove_prefix(1);
  if (t.empty() || t.front() == '=') return std::nullopt;
  for (char c : t)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  size_t sheet = default_sheet;
  std::string_view range = t;
  // The last "!" separates sheet and range, so a "!" inside a quoted sheet name stays in the name
  // part.
  if (const size_t bang = t.rfind('!'); bang != std::string_view::npos) {
    const auto found = parse_sheet_range(wb, default_sheet, t);
    if (!found) return std::nullopt;
    sheet = found->first;
    const Sheet* sh = wb.sheet(sheet);
    // parse_sheet_range accepts looser spellings, such as a quoted plain name or surrounding
    // spaces; matching the printer's output exactly sends every other spelling to the evaluator.
    if (!sh || formula::quote_sheet_name(sh->name) != t.substr(0, bang)) return std::nullopt;
    range = t.substr(bang + 1);
  }
  const Sheet* sh = wb.sheet(sheet);
  if (!sh) return std::nullopt;
  const size_t colon = range.find(':');
  // Each side must be a complete cell reference with nothing left over, so texts such as "B:B" or
  // "1:3" are rejected.
  auto corner = [](std::string_view c) {
    const auto p = core::parse_cell_prefix(c);
    return p && p->rest.empty();
  };
  // Without a colon, substr(0, npos) is the whole text, so a single cell also qualifies.
  if (!corner(range.substr(0, colon)) || (colon != std::string_view::npos && !corner(range.substr(colon + 1))))
    return std::nullopt;
  const auto r = RangeRef::parse(range);
  // The cell count is checked before the output vector is allocated.
  if (!r || r->rows() * r->cols() > kMaxValuesPerReference) return std::nullopt;
  // As Sheet::cell_value, a whole rectangle at a time: stored values; an empty formula cell stays empty;
  // other empty places show the value spilled over them.
  const uint64_t width = r->cols();
  std::vector<Value> out(size_t(r->rows() * width));
  std::vector<bool> blocked;
  const bool spills = !sh->spill_values.empty();
  if (spills) blocked.assign(out.size(), false);
  // Row-major position inside the rectangle: in B2:C4 (width 2), cell C3 is one row and one column
  // in, giving 1 * 2 + 1 = 3.
  auto index = [&](uint32_t row, uint32_t col) {
    return size_t(uint64_t(row - r->start.row) * width + (col - r->start.col));
  };
  // Only stored entries inside the rectangle are visited; places with no entry keep a default
  // empty Value.
  for (const CellEntry& e : sh->cells.iter_range(*r)) {
    if (!e.cell.value.is_empty())
      out[index(e.row, e.col)] = e.cell.value;
    else if (spills && e.cell.formula)
      blocked[index(e.row, e.col)] = true;
  }
  if (spills) {
    // The scan starts at the rectangle's first corner and stops once a key passes its last row;
    // keys on columns outside it are skipped.
    for (auto it = sh->spill_values.lower_bound(r->start); it != sh->spill_values.end(); ++it) {
      const CellRef c = it->first;
      if (c.row > r->end.row) break;
      if (c.col < r->start.col || c.col > r->end.col) continue;
      const size_t i = index(c.row, c.col);
      // A stored value or an empty formula cell hides a spilled value at the same place.
      if (out[i].is_empty() && !blocked[i]) out[i] = it->second;
    }
  }
  return out;
}

std::string series_name(const Workbook& wb, size_t sheet, const Series& s, size_t i) {
  // Fallback is one-based, so series index 0 is named "Series1"; it is also used when the resolved
  // name comes out empty.
  const std::string fallback = "Series" + std::to_string(i + 1);
  if (!s.name) return fallback;
  const std::string_view t = core::trim_white_space(*s.name);
  // Joins the non-empty texts of the referenced cells with single spaces, stopping after
  // kMaxNameParts pieces, e.g. "Sales", empty, 7 gives "Sales 7".
  auto resolve = [&] {
    std::string joined;
    size_t parts = 0;
    for (const Value& v : resolve_reference(wb, sheet, t, 0)) {
      std::string text = value_text(v);
      if (text.empty()) continue;
      if (parts > 0) joined += ' ';
      joined += text;
      if (++parts == kMaxNameParts) break;
    }
    return joined;
  };
  std::string name;
  if (!t.empty() && t.front() == '=') {
    name = resolve();
  } else if (t.size() > 1 && t.front() == '"' && t.back() == '"') {
    const std::string_view inner = t.substr(1, t.size() - 2);
    for (size_t k = 0; k < inner.size(); ++k) {
      name += inner[k];
      if (inner[k] == '"' && k + 1 < inner.size() && inner[k + 1] == '"') ++k;
    }
  } else if (t.find('!') != std::string_view::npos && parse_sheet_range(wb, sheet, t)) {
    name = resolve();
  } else {
    name = std::string(t);
  }
  return name.empty() ? fallback : name;
}

std::string cell_format_code(const Workbook& wb, size_t sheet, uint32_t row, uint32_t col) {
  const Sheet* sh = wb.sheet(sheet);
  // A missing sheet reads as the "General" format.
  if (!sh) return "General";
  return wb.styles.style(sh->effective_style(row, col)).num_fmt_text();
}

}  // namespace

Rgba automatic_color(const Theme& theme, size_t k) {
  // Six theme colours from index 4 cycle by series index, and each packed 0xRRGGBB entry is split
  // into bytes; e.g. k = 13 uses colours[5] with tint kTints[2] = -0.25.
  const uint32_t base = theme.colors[4 + k % 6];
  const Rgb8 c{uint8_t(base >> 16), uint8_t(base >> 8), uint8_t(base)};
  return from_rgb8(theme::apply_tint(c, kTints[(k / 6) % 6]));
}

std::string value_text(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Empty: return {};
    case ValueKind::Number: return core::format_general_number(v.as_number());
    case ValueKind::Text: return std::string(v.as_text());
    case ValueKind::Bool: return v.as_bool() ? "TRUE" : "FALSE";
    case ValueKind::Error: return std::string(cell_error_text(v.as_error()));
    // An array shows only its first element, and nothing when it is empty or that element is
    // itself an array.
    case ValueKind::Array: {
      const Array& a = v.as_array();
      if (a.rows == 0 || a.cols == 0 || a.data.empty() || a.data.front().is_array()) return {};
      return value_text(a.data.front());
    }
  }
  return {};
}

std::vector<Value> resolve_reference(const Workbook& wb, size_t sheet, std::string_view text, int depth) {
  const std::string_view t = core::trim_white_space(text);
  if (t.empty()) return {};
  // A parenthesised list with at least two top-level pieces is a union: each piece is resolved
  // recursively and the results are concatenated in order, e.g. "(A1:A2,B1)" gives A1, A2, B1.
  // Beyond kMaxUnionDepth, or with fewer than two pieces, the whole text goes on to the
  // plain-range and evaluator path.
  if (depth < kMaxUnionDepth && t.size() > 1 && t.front() == '(' && t.back() == ')') {
    const auto pieces = union_pieces(t.substr(1, t.size() - 2));
    if (pieces && pieces->size() >= 2) {
      std::vector<Value> out;
      for (std::string_view piece : *pieces) {
        // The cap applies to the combined result, so later pieces are cut short or skipped once
        // the union holds kMaxValuesPerReference values.
        if (out.size() >= kMaxValuesPerReference) break;
        std::vector<Value> part = resolve_reference(wb, sheet, piece, depth + 1);
        const size_t take = std::min(part.size(), kMaxValuesPerReference - out.size());
        out.insert(out.end(), std::make_move_iterator(part.begin()),
                   std::make_move_iterator(part.begin() + ptrdiff_t(take)));
      }
      return out;
    }
  }
  // The evaluator works on a sheet of the workbook; a chart placed nowhere resolves nothing.
  if (sheet >= wb.sheets.size()) return {Value::error(CellError::Ref)};
  if (auto plain = read_plain_range(wb, sheet, t)) return std::move(*plain);
  // Evaluated as if entered at the sheet's first cell; a scalar result, an error included, becomes
  // a one-element list.
  Value v = calc::eval_formula_text(wb, sheet, 0, 0, t);
  if (!v.is_array()) return {std::move(v)};
  const Array& a = v.as_array();
  // Array results are taken in their stored order and cut to the same cap as ranges.
  const size_t n = std::min(a.data.size(), kMaxValuesPerReference);
  return std::vector<Value>(a.data.begin(), a.data.begin() + ptrdiff_t(n));
}

std::optional<std::pair<size_t, RangeRef>> parse_sheet_range(const Workbook& wb, size_t default_sheet,
                                                             std::string_view text) {
  // More lenient than read_plain_range: it strips any number of "=" and trims spaces around the
  // sheet part.
  std::string_view t = core::trim_white_space(text);
  while (!t.empty() && t.front() == '=') t.remove_prefix(1);
  t = core::trim_white_space(t);
  size_t sheet = default_sheet;
  std::string_view range = t;
  if (const size_t bang = t.rfind('!'); bang != std::string_view::npos) {
    std::string_view part = core::trim_white_space(t.substr(0, bang));
    std::string name;
    // A quoted sheet name loses its outer quotes and has doubled quotes undone before lookup.
    if (part.size() > 1 && part.front() == '\'' && part.back() == '\'') {
      part = part.substr(1, part.size() - 2);
      for (size_t k = 0; k < part.size(); ++k) {
        name += part[k];
        if (part[k] == '\'' && k + 1 < part.size() && part[k + 1] == '\'') ++k;
      }
    } else {
      name = std::string(part);
    }
    // An unknown sheet name fails. A text without "!" keeps default_sheet without checking that it
    // exists, so callers compare the index against wb.sheets.size().
    const auto found = wb.sheet_index(name);
    if (!found) return std::nullopt;
    sheet = *found;
    range = t.substr(bang + 1);
  }
  const auto r = RangeRef::parse(range);
  if (!r) return std::nullopt;
  return std::pair{sheet, *r};
}

std::vector<std::string> format_category_labels(const Workbook& wb, const std::vector<Value>& values,
                                                std::optional<std::pair<size_t, RangeRef>> context) {
  std::vector<std::string> out;
  out.reserve(values.size());
  // Values map onto the context rectangle row-major, so value k is at row start.row + k / w and
  // column start.col + k % w; e.g. for B2:C3, k = 3 is C3.
  const uint64_t w = context ? context->second.cols() : 1;
  for (size_t k = 0; k < values.size(); ++k) {
    const Value& v = values[k];
    // Without a context, and for any non-number, the label is the value's own text.
    if (!context || !v.is_number()) {
      out.push_back(value_text(v));
      continue;
    }
    const RangeRef& r = context->second;
    const uint64_t row = uint64_t(r.start.row) + k / w, col = uint64_t(r.start.col) + k % w;
    // Values that map outside sheet limits are shown as plain text.
    if (row >= kMaxRows || col >= kMaxCols) {
      out.push_back(value_text(v));
      continue;
    }
    const std::string code = cell_format_code(wb, context->first, uint32_t(row), uint32_t(col));
    // A "General" code in any letter case skips compiling a format.
    if (code.size() == 7 && core::ascii_iequals(code, "General")) {
      out.push_back(value_text(v));
      continue;
    }
    const auto fmt = numfmt::compile_cached(code);
    // Formatting uses the workbook's date system, so date-formatted cells show as dates rather
    // than serial numbers.
    out.push_back(numfmt::format_value(v, *fmt, wb.date_system).text);
  }
  return out;
}

ChartData resolve_chart_data(const Workbook& wb, size_t sheet, const Chart& chart) {
  ChartData data;
  const size_t count = std::min(chart.series.size(), kMaxSeries);
  data.series.reserve(count);
  // Length of the longest values list; it sizes the default numbered categories and the palette.
  size_t longest = 0;
  for (size_t i = 0; i < count; ++i) {
    const Series& s = chart.series[i];
    SeriesData sd;
    sd.values = numbers_of(resolve_reference(wb, sheet, s.values, 0));
    longest = std::max(longest, sd.values.size());
    sd.name = series_name(wb, sheet, s, i);
    const auto own = s.color ? s.color->resolve(wb.theme) : std::nullopt;
    sd.color = own ? from_rgb8(*own) : automatic_color(wb.theme, i);
    // A series whose own kind is Combo counts as having no kind of its own.
    const bool own_kind = s.kind && *s.kind != ChartKind::Combo;
    // In a combo chart, series 0 without its own kind becomes clustered columns and all later ones
    // become lines.
    if (chart.kind == ChartKind::Combo)
      sd.kind = own_kind ? *s.kind : (i == 0 ? ChartKind::ColumnClustered : ChartKind::Line);
    else
      sd.kind = own_kind ? *s.kind : chart.kind;
    // X values are kept only when no category value is text; otherwise the series has no x values.
    if ((is_xy(chart.kind) || is_xy(sd.kind)) && s.categories) {
      const std::vector<Value> xs = resolve_reference(wb, sheet, *s.categories, 0);
      if (std::none_of(xs.begin(), xs.end(), [](const Value& v) { return v.is_text(); }))
        sd.x_values = numbers_of(xs);
    }
    // Categories come from the first series whose category reference resolves to at least one
    // value; later series are not consulted once they are set.
    if (data.categories.empty() && s.categories) {
      const std::vector<Value> cats = resolve_reference(wb, sheet, *s.categories, 0);
      auto ctx = parse_sheet_range(wb, sheet, *s.categories);
      // A context on a sheet index that does not exist is dropped, so labels fall back to plain
      // text.
      if (ctx && ctx->first >= wb.sheets.size()) ctx.reset();
      data.categories = format_category_labels(wb, cats, ctx);
    }
    if (s.bubble_sizes) sd.bubble_sizes = numbers_of(resolve_reference(wb, sheet, *s.bubble_sizes, 0));
    const size_t tcount = std::min(s.trendlines.size(), kMaxTrendlinesPerSeries);
    for (size_t t = 0; t < tcount; ++t) {
      const Trendline& tl = s.trendlines[t];
      const auto tc = tl.color ? tl.color->resolve(wb.theme) : std::nullopt;
      // A trendline without its own resolvable colour takes the series colour.
      sd.trendlines.push_back({tl, tc ? from_rgb8(*tc) : sd.color});
    }
    // The series number format is the format of the first cell of its values rectangle, and is
    // only set when the values text parses as a range on an existing sheet.
    if (auto r = parse_sheet_range(wb, sheet, s.values); r && r->first < wb.sheets.size())
      sd.number_format = cell_format_code(wb, r->first, r->second.start.row, r->second.start.col);
    sd.secondary = s.secondary;
    sd.smooth = s.smooth;
    data.series.push_back(std::move(sd));
  }
  // With no category labels, categories are numbered "1" to the longest series length.
  if (data.categories.empty())
    for (size_t k = 0; k < longest; ++k) data.categories.push_back(std::to_string(k + 1));
  for (size_t k = 0; k < std::min(longest, kMaxPaletteColors); ++k) data.palette.push_back(automatic_color(wb.theme, k));
  return data;
}

std::string category_label(const ChartData& data, size_t index) {
  // Indexes past the known labels get their one-based number, e.g. index 4 gives "5".
  return index < data.categories.size() ? data.categories[index] : std::to_string(index + 1);
}

std::vector<std::string> category_labels(const ChartData& data, size_t first, size_t end) {
  std::vector<std::string> out;
  // An empty or reversed span gives an empty list.
  if (end > first) out.reserve(end - first);
  for (size_t i = first; i < end; ++i) out.push_back(category_label(data, i));
  return out;
}

}  // namespace tabryn::chart
