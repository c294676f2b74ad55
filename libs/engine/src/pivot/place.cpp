// Writing a report onto its sheet: the rectangle, the refusals, one style per kind of cell, column
// widths, the recorded range and the series of bound charts.
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "tabryn/engine/display.h"
#include "tabryn/engine/pivot.h"
#include "tabryn/model/workbook.h"
#include "tabryn/numfmt/format_value.h"

namespace tabryn::pivot {

namespace {

// Places a built pivot report on its sheet. place_report has build_report produce the grid and
// derives the target rectangle from the pivot's anchor. It then refuses the placement on any
// conflict, and only after every check passes does it write cells, widen columns, record the
// rectangle as the pivot's last range and refresh the charts bound to the pivot. Cells are first
// gathered in a queue with interned styles and per-column width estimates, so a refusal leaves the
// sheet untouched. style_family turns the pivot's style name into the colours those styles use,
// taking the accent number from theme_index. overlaps is the inclusive rectangle test every check
// shares.
bool overlaps(const RangeRef& a, const RangeRef& b) {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col && b.start.col <= a.end.col;
}

// The accent index of a style number: styles cycle through seven colours.
uint8_t theme_index(std::string_view digits) {
  std::string_view s = digits;
  // A leading plus sign is dropped. An empty remainder, any other non-digit, or a value above
  // UINT32_MAX marks the text as not ok.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  bool ok = !s.empty();
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') { ok = false; break; }
    n = n * 10 + uint64_t(c - '0');
    // Checking after each digit keeps n far below the uint64 limit, so the multiplication never
    // wraps.
    if (n > UINT32_MAX) { ok = false; break; }
  }
  // Traced: "12" gives (12 - 1) % 7 = 4 and returns 7; "1" and "0" both give d = 0 and return 1;
  // text that is not ok gives d = 1 and returns 4. Results are therefore 1 or 4 through 9.
  uint64_t d = !ok ? 1 : n == 0 ? 0 : (n - 1) % 7;
  return d == 0 ? 1 : uint8_t(d + 3);
}

// The look of one report cell, as a small key so equal cells share one interned style.
struct CellLook {
  ReportRowKind row = ReportRowKind::Item;
  bool bold_first = false;
  bool last_header = false;
  bool left = false;
  uint8_t indent = 0;
  std::string format;
  // Every field takes part in the order, so the std::map in place_report keeps looks that differ
  // in any one field as separate keys and separate styles.
  bool operator<(const CellLook& o) const {
    return std::tie(row, bold_first, last_header, left, indent, format) <
           std::tie(o.row, o.bold_first, o.last_header, o.left, o.indent, o.format);
  }
};

}  // namespace

StyleColors style_family(std::string_view style) {
  std::string_view rest = style;
  // The prefix is optional: "Medium2" and "PivotStyleMedium2" pick the same colours.
  if (rest.size() > 9 && rest.starts_with("PivotStyle")) rest.remove_prefix(10);
  auto theme = [](uint8_t i, int16_t t) { return Color::from_theme(i, t); };
  // Families are tried in this order, and the text after the family name goes to theme_index. For
  // example "PivotStyleMedium9" leaves "9", which gives (9 - 1) % 7 = 1 and accent 4.
  for (std::string_view fam : {"Light", "Medium", "Dark"}) {
    if (!rest.starts_with(fam)) continue;
    uint8_t k = theme_index(rest.substr(fam.size()));
    if (fam == "Medium") return {theme(k, 0), theme(0, 0), theme(k, 0), theme(k, 800)};
    if (fam == "Dark") return {theme(1, 0), theme(0, 0), theme(k, 0), theme(k, 600)};
    return {theme(k, 800), Color::automatic(), theme(k, 400), theme(k, 800)};
  }
  // A name with no known family gets the same four colours that a Light style with accent 4 would
  // get.
  return {theme(4, 800), Color::automatic(), theme(4, 400), theme(4, 800)};
}

std::expected<RangeRef, std::string> place_report(Workbook& wb, size_t sheet_index, size_t position, bool replace,
                                                  const PivotSource* resolved_source) {
  const Sheet* sh = wb.sheet(sheet_index);
  // A missing sheet and an out-of-range position produce the same message.
  if (!sh || position >= sh->pivots.size()) return std::unexpected(std::string("There's no such PivotTable."));
  // Taken by value, so every later read of pivot.last_range sees the range from before this
  // placement, even after the sheet's copy is updated near the end.
  const PivotTable pivot = sh->pivots[position];
  auto built = build_report(wb, pivot, sheet_index, resolved_source);
  if (!built) return std::unexpected(built.error());
  const PivotReport& rep = *built;

  // Both sizes are at least 1, so even a report with no rows or no width claims one cell.
  const uint64_t R = std::max<uint64_t>(rep.rows.size(), 1), W = std::max<uint64_t>(rep.width, 1);
  const uint64_t a = pivot.anchor.row, c = pivot.anchor.col;
  // The header lands on the anchor and any filter rows sit above it. Anchor row 5 with
  // first_header_row 2 gives top 3; anchor row 1 with first_header_row 2 would go negative, so the
  // report starts at the anchor instead.
  const uint64_t top = a >= rep.first_header_row ? a - rep.first_header_row : a;
  // The bound check runs in 64-bit arithmetic before the corners are narrowed to uint32.
  if (c + W > kMaxCols || top + R > kMaxRows)
    return std::unexpected(std::string("The PivotTable report will not fit on the sheet. Choose a different location."));
  // Inclusive corners: top 3, column 0, R 10, W 4 gives rows 3 to 12 and columns 0 to 3.
  const RangeRef rect{{uint32_t(top), uint32_t(c)}, {uint32_t(top + R - 1), uint32_t(c + W - 1)}};

  // The refusals run in a fixed order and the first to fail supplies the message. The pivot's own
  // previous range is skipped, so a report can be placed again over itself.
  for (size_t i = 0; i < sh->pivots.size(); ++i)
    if (i != position && sh->pivots[i].last_range && overlaps(*sh->pivots[i].last_range, rect))
      return std::unexpected(std::string("A PivotTable report cannot overlap another PivotTable report."));
  if (sh->protection)
    return std::unexpected(std::string("The cell or chart you're trying to change is on a protected sheet."));
  // Only source data on this same sheet can collide with the rectangle.
  if (auto src = locate_source(wb, pivot.source, sheet_index); src && src->first == sheet_index &&
                                                                overlaps(src->second, rect))
    return std::unexpected(std::string("The PivotTable report can't overlap its source data. Choose a different location."));
  for (const Table& t : sh->tables)
    if (overlaps(t.range, rect)) return std::unexpected(std::string("A PivotTable report cannot overlap a table."));
  // Without replace, any occupied cell or spilled value inside the rectangle that lies outside
  // this pivot's previous range blocks the placement. The first one found is named in the message.
  if (!replace) {
    auto own = [&](CellRef at) { return pivot.last_range && pivot.last_range->contains(at); };
    std::optional<CellRef> in_way;
    for (auto e : sh->cells.iter_range(rect)) {
      if (e.cell.is_occupied() && !own({e.row, e.col})) {
        in_way = CellRef{e.row, e.col};
        break;
      }
    }
    if (!in_way) {
      // Spilled values are scanned separately, since the cell scan only tests occupied cells.
      for (const auto& [at, v] : sh->spill_values) {
        if (rect.contains(at) && !own(at)) {
          in_way = at;
          break;
        }
      }
    }
    if (in_way)
      return std::unexpected(fmt::format(
          "There's already data in {}!{}. Do you want to replace it? (Run again with replace: true to overwrite.)",
          quote_sheet_name(sh->name), in_way->fmt_a1()));
  }

  const StyleColors colors = style_family(pivot.style);
  // The last Header row is the one that gets the bottom rule in style_of.
  std::optional<size_t> last_header;
  for (size_t i = 0; i < rep.row_kinds.size(); ++i)
    if (rep.row_kinds[i] == ReportRowKind::Header) last_header = i;

  std::map<CellLook, uint32_t> interned;
  // Builds each distinct look's Style once and interns it in the workbook. The local map keeps
  // repeated looks from going back to the workbook.
  auto style_of = [&](const CellLook& look) {
    // A fresh entry is inserted with a placeholder 0 and overwritten once the style is interned
    // below.
    auto [pos, fresh] = interned.try_emplace(look, 0);
    if (!fresh) return pos->second;
    Style s;
    switch (look.row) {
      case ReportRowKind::Filter:
        s.fill.pattern = PatternType::Solid;
        s.fill.fg = colors.band_fill;
        s.font.bold = look.bold_first;
        break;
      case ReportRowKind::Header:
        s.font.bold = true;
        s.fill.pattern = PatternType::Solid;
        s.fill.fg = colors.header_fill;
        s.font.color = colors.header_font;
        if (look.last_header) s.borders.bottom = BorderLine{BorderStyle::Thin, colors.rule};
        break;
      case ReportRowKind::ParentItem:
      case ReportRowKind::Subtotal:
        s.font.bold = true;
        break;
      case ReportRowKind::GrandTotal:
        s.font.bold = true;
        s.borders.top = BorderLine{BorderStyle::Thin, colors.rule};
        break;
      case ReportRowKind::Placeholder:
        s.font.italic = true;
        s.font.color = Color::from_theme(1, 500);
        break;
      case ReportRowKind::Item:
      case ReportRowKind::Spacer:
        break;
    }
    if (look.left) s.align.h = HAlign::Left;
    s.align.indent = look.indent;
    // A look with an empty format text leaves num_fmt unset.
    if (!look.format.empty()) s.num_fmt = std::make_shared<const std::string>(look.format);
    pos->second = wb.styles.intern(std::move(s));
    return pos->second;
  };

  struct Queued {
    CellRef at;
    Cell cell;
  };
  std::vector<Queued> queued;
  std::map<uint32_t, double> widths;
  for (size_t i = 0; i < rep.rows.size(); ++i) {
    const ReportRowKind kind = rep.row_kinds[i];
    // Spacer rows write nothing, which leaves a blank sheet row between the filters and the
    // header.
    if (kind == ReportRowKind::Spacer) continue;
    for (size_t j = 0; j < rep.rows[i].size(); ++j) {
      const ReportCell& rc = rep.rows[i][j];
      // Empty cells in filter and placeholder rows are dropped before any style is built for them.
      if ((kind == ReportRowKind::Filter || kind == ReportRowKind::Placeholder) && rc.value.is_empty()) continue;
      CellLook look;
      look.row = kind;
      look.bold_first = kind == ReportRowKind::Filter && j == 0;
      look.last_header = kind == ReportRowKind::Header && last_header == i;
      // Labels are left-aligned, as are subtotal and grand-total cells holding text. Numeric
      // totals keep the default alignment.
      look.left = rc.kind == ReportCellKind::RowLabel || rc.kind == ReportCellKind::ColumnLabel ||
                  ((rc.kind == ReportCellKind::Subtotal || rc.kind == ReportCellKind::GrandTotal) &&
                   !rc.value.is_number());
      // The indent is capped at kMaxPlacedIndent before it enters the look.
      look.indent = std::min(rc.indent, kMaxPlacedIndent);
      if (rc.number_format) look.format = *rc.number_format;
      uint32_t style = style_of(look);
      // An empty cell is only queued when it carries a style other than 0, which is how header
      // fills and rules reach blank cells.
      if (rc.value.is_empty() && style == 0) continue;
      const CellRef at{uint32_t(top + i), uint32_t(c + j)};
      if (!rc.value.is_empty()) {
        const Style& st = wb.styles.style(style);
        // The width is measured on the text as it will display under the cell's number format,
        // with bold and indent adding to it. It is capped at kMaxColumnWidth.
        auto fmt = display::format_cache_get(st.num_fmt_text());
        std::string text = numfmt::format_value(rc.value, *fmt, wb.date_system).text;
        double w = estimate_text_width(text, 11, st.font.bold) + 9.0 * st.align.indent + 14;
        w = std::min(w, kMaxColumnWidth);
        // Each column keeps the widest estimate among its cells.
        auto [pos, fresh] = widths.try_emplace(at.col, w);
        if (!fresh) pos->second = std::max(pos->second, w);
      }
      queued.push_back(Queued{at, Cell(rc.value, style)});
    }
  }

  // The sheet is opened for writing only now, after every refusal has passed.
  Sheet* w = wb.sheet_mut(sheet_index);
  if (!w) return std::unexpected(std::string("There's no such sheet."));
  // take_range runs on the old range and then on the new rectangle before any cell is set, so the
  // writes below come after both calls.
  if (pivot.last_range) w->take_range(*pivot.last_range);
  w->take_range(rect);
  for (Queued& q : queued) w->set_cell(q.at.row, q.at.col, std::move(q.cell));
  // Columns are only ever widened, never narrowed, and hidden columns are left as they are.
  for (const auto& [col, width] : widths) {
    auto found = w->cols.find(col);
    if (found != w->cols.end() && found->second.hidden) continue;
    // A column without its own size is compared against the sheet's default width.
    float current = found != w->cols.end() ? found->second.size.value_or(w->default_col_width) : w->default_col_width;
    if (width > double(current)) w->cols[col].size = float(width);
  }
  w->pivots[position].last_range = rect;
  // The sheet name is copied out before refresh_bound_charts receives the workbook.
  const std::string sheet_name = w->name;
  // The charts get the rectangle's top-left corner together with the report, whose series columns
  // are relative to that corner.
  refresh_bound_charts(wb, sheet_name, pivot.name, rect.start.row, rect.start.col, rep);
  return rect;
}

}  // namespace tabryn::pivot
