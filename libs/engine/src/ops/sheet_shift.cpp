// The edited sheet's objects and the workbook's reference texts following a structural edit.
#include "tabryn/engine/ops/sheet_shift.h"

#include <algorithm>
#include <cmath>

#include "tabryn/core/text.h"
#include "tabryn/engine/ops/pruning.h"
#include "tabryn/formula/parser.h"
#include "tabryn/model/workbook.h"

namespace tabryn::cmd::sheet {

namespace {

uint32_t& axis_of(CellRef& c, Axis axis) { return axis == Axis::Rows ? c.row : c.col; }

// Line number n re-keyed for inserted or deleted lines; nothing when the line goes (deleted, or
// pushed to the limit or past it).
std::optional<uint32_t> rekey_line(uint32_t n, Axis axis, uint32_t at, uint32_t count, bool insert) {
  if (n < at) return n;
  if (insert) {
    const uint64_t moved = uint64_t(n) + count;
    if (moved >= line_limit(axis)) return std::nullopt;
    return static_cast<uint32_t>(moved);
  }
  if (uint64_t(n) < uint64_t(at) + count) return std::nullopt;
  return n - count;
}

// The ranges that remain, in order, with the index of the old range the first one came from.
struct ShiftedRanges {
  std::vector<RangeRef> ranges;
  size_t first_origin = 0;
};

ShiftedRanges shift_ranges(const std::vector<RangeRef>& ranges, const StructuralEdit& change) {
  ShiftedRanges out;
  for (size_t i = 0; i < ranges.size(); ++i) {
    auto r = shift_range(ranges[i], change);
    if (!r) continue;
    if (out.ranges.empty()) out.first_origin = i;
    out.ranges.push_back(*r);
  }
  return out;
}

// The cell before the change that now stands at the top-left of `now`, the shifted form of `old`.
CellRef origin_of(const RangeRef& old, const RangeRef& now, const StructuralEdit& change) {
  if (old == now) return old.start;
  if (auto moved = shift_range({old.start, old.start}, change); moved && moved->start == now.start) return old.start;
  // The range's first line was deleted: its new first line holds the first line after the gap.
  CellRef p = old.start;
  if (const auto* d = std::get_if<StructuralEdit::Delete>(&change.kind)) {
    const uint64_t after = uint64_t(d->index) + d->count;
    axis_of(p, d->axis) = static_cast<uint32_t>(std::min<uint64_t>(after, line_limit(d->axis) - 1));
  } else if (const auto* dc = std::get_if<StructuralEdit::DeleteCells>(&change.kind)) {
    const bool rows = dc->shift == Axis::Rows;
    const uint32_t after = rows ? dc->area.end.row + 1 : dc->area.end.col + 1;
    axis_of(p, dc->shift) = std::min(after, rows ? kLastRow : kLastCol);
  }
  return p;
}

// A rule formula written for the cell `from` (before the change), re-based to `to` (before the
// change) and adjusted for the change of its own sheet. The text is kept byte for byte when nothing
// in it moves; a text that does not parse stays as it is.
std::string adjust_rule_text(const std::string& text, std::string_view sheet_name, const StructuralEdit& change,
                             CellRef from, CellRef to, std::string_view host) {
  if (text.empty()) return text;
  const size_t eqs = std::min(text.find_first_not_of('='), text.size());
  auto parsed = formula::parse(std::string_view(text).substr(eqs));
  if (!parsed) return text;
  Expr tree = from == to ? std::move(*parsed)
                         : std::move(*parsed).shift_refs(int64_t(to.row) - from.row, int64_t(to.col) - from.col);
  Expr after = tree.adjust_for_edit(host, sheet_name, change);
  if (from == to && after == tree) return text;
  std::string out = text.substr(0, eqs);
  after.write_text(out);
  return out;
}

// Conditional formats and validations of the edited sheet: ranges shift, and their formulas,
// written for the top-left cell of the first range, are re-based to the cell now at that place and
// adjusted. Those left without a range go.
void shift_rules(Sheet& sheet, const StructuralEdit& change) {
  const std::string name = sheet.name;
  for (CondFormat& cf : sheet.cond_formats) {
    ShiftedRanges s = shift_ranges(cf.ranges, change);
    if (!s.ranges.empty() && !cf.ranges.empty()) {
      const CellRef from = cf.ranges.front().start;
      const CellRef to = origin_of(cf.ranges[s.first_origin], s.ranges.front(), change);
      for_each_rule_formula(cf.rule, [&](std::string& t) { t = adjust_rule_text(t, name, change, from, to, name); });
    }
    cf.ranges = std::move(s.ranges);
  }
  ::tabryn::sheet::drop_empty_cond_formats(sheet.cond_formats);
  for (Validation& v : sheet.validations) {
    ShiftedRanges s = shift_ranges(v.ranges, change);
    if (!s.ranges.empty() && !v.ranges.empty()) {
      const CellRef from = v.ranges.front().start;
      const CellRef to = origin_of(v.ranges[s.first_origin], s.ranges.front(), change);
      v.f1 = adjust_rule_text(v.f1, name, change, from, to, name);
      if (v.f2) *v.f2 = adjust_rule_text(*v.f2, name, change, from, to, name);
    }
    v.ranges = std::move(s.ranges);
  }
  std::erase_if(sheet.validations, [](const Validation& v) { return v.ranges.empty(); });
}

// A keyed map rebuilt in one pass from the surviving entries; of two entries landing on one cell the
// later one in the old order wins.
template <class T>
void rekey_map(std::map<CellRef, T>& map, const StructuralEdit& change) {
  std::vector<std::pair<CellRef, T>> kept;
  kept.reserve(map.size());
  bool moved = false;
  for (auto& [at, entry] : map) {
    auto r = shift_range({at, at}, change);
    if (!r) {
      moved = true;
      continue;
    }
    moved = moved || r->start != at;
    kept.emplace_back(r->start, std::move(entry));
  }
  if (!moved) {
    // Nothing moved: put the entries back as they were.
    map.clear();
    for (auto& [at, entry] : kept) map.emplace_hint(map.end(), at, std::move(entry));
    return;
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  map.clear();
  for (auto& [at, entry] : kept) map.insert_or_assign(at, std::move(entry));
}

// Header cells of tables that gained columns show the new names, so the header pass of the commit
// keeps them.
void write_new_headers(Sheet& sheet, const Table& table, size_t columns_before) {
  if (!table.header_row || table.columns.size() <= columns_before) return;
  for (size_t k = 0; k < table.columns.size(); ++k) {
    const uint64_t col = uint64_t(table.range.start.col) + k;
    if (col > kLastCol) break;
    const uint32_t row = table.range.start.row;
    if (sheet.cells.is_occupied(row, uint32_t(col))) continue;
    sheet.set_value(row, uint32_t(col), Value::text(table.columns[k].name));
  }
}

// Steps shared by line and block changes: merges, rules, edit ranges, tables, filter, keyed maps,
// sparklines and the print area. `table_columns` runs on a table (with its old range) before its
// range is replaced, and says whether it ran.
template <class TableColumns>
void shift_common(Sheet& sheet, const StructuralEdit& change, TableColumns&& table_columns, bool lines) {
  std::vector<RangeRef> merges;
  for (const RangeRef& m : sheet.merges) {
    auto r = shift_range(m, change);
    if (r && r->start != r->end) merges.push_back(*r);
  }
  sheet.merges = std::move(merges);
  shift_rules(sheet, change);
  for (EditRange& e : sheet.edit_ranges) e.ranges = shift_ranges(e.ranges, change).ranges;
  std::erase_if(sheet.edit_ranges, [](const EditRange& e) { return e.ranges.empty(); });
  for (Table& t : sheet.tables) {
    auto r = shift_range(t.range, change);
    if (!r) {
      t.deleted = true;
      continue;
    }
    const size_t before = t.columns.size();
    table_columns(t);
    t.range = *r;
    if (t.columns.size() > before) write_new_headers(sheet, t, before);
  }
  ::tabryn::sheet::drop_deleted_tables(sheet.tables);
  if (sheet.autofilter) {
    if (auto r = shift_range(sheet.autofilter->range, change)) {
      sheet.autofilter->range = *r;
    } else {
      sheet.autofilter.reset();
    }
  }
  rekey_map(sheet.cell_pictures, change);
  rekey_map(sheet.comments, change);
  rekey_map(sheet.hyperlinks, change);
  if (!lines) {
    // A sparkline whose cell does not remain keeps its cell.
    for (Sparkline& s : sheet.sparklines) {
      if (auto r = shift_range({s.cell, s.cell}, change)) s.cell = r->start;
    }
  }
  if (sheet.print.print_area) sheet.print.print_area = shift_range(*sheet.print.print_area, change);
}

}  // namespace

void for_each_rule_formula(CfRule& rule, const std::function<void(std::string&)>& f) {
  auto value_kind = [&](CfValueKind& k) {
    if (auto* t = std::get_if<CfValueKind::Formula>(&k.v)) f(t->text);
  };
  if (auto* c = rule.get_if<CfRule::CellIs>()) {
    f(c->a);
    if (c->b) f(*c->b);
  } else if (auto* e = rule.get_if<CfRule::Expression>()) {
    f(e->formula);
  } else if (auto* s = rule.get_if<CfRule::ColorScale>()) {
    for (auto& stop : s->stops) value_kind(stop.first);
  } else if (auto* b = rule.get_if<CfRule::DataBar>()) {
    value_kind(b->min);
    value_kind(b->max);
  } else if (auto* i = rule.get_if<CfRule::IconSet>()) {
    for (auto& t : i->thresholds) value_kind(t);
  }
}

std::optional<RangeRef> shift_range(const RangeRef& range, const StructuralEdit& change) {
  return change.apply_to_range(range);
}

CornerCell far_corner(const Sheet& sheet, const Anchor& anchor) {
  auto size = [](float v) { return std::isfinite(v) && v > 0 ? double(v) : 0.0; };
  const double x = sheet.col_offset(anchor.cell.col) + double(anchor.dx) + size(anchor.width);
  const double y = sheet.row_offset(anchor.cell.row) + double(anchor.dy) + size(anchor.height);
  CornerCell c;
  c.col = lines::index_at_offset(x, sheet.default_col_width, sheet.cols, kMaxCols);
  c.row = lines::index_at_offset(y, sheet.default_row_height, sheet.rows, kMaxRows);
  c.x = static_cast<float>(x - sheet.col_offset(c.col));
  c.y = static_cast<float>(y - sheet.row_offset(c.row));
  return c;
}

void shift_table_columns(Table& table, uint32_t at, uint32_t count, bool insert) {
  const uint32_t c1 = table.range.start.col, c2 = table.range.end.col;
  if (insert) {
    if (!(c1 < at && at <= c2) || count == 0) return;
    uint64_t n = table.columns.size();
    for (uint32_t k = 0; k < count; ++k) {
      std::string name;
      do {
        name = "Column" + std::to_string(++n);
      } while (table.find_column(name));
      TableColumn col;
      col.name = std::move(name);
      const size_t pos = std::min<size_t>(table.columns.size(), size_t(at - c1) + k);
      table.columns.insert(table.columns.begin() + ptrdiff_t(pos), std::move(col));
    }
    return;
  }
  const uint64_t first = std::max(at, c1);
  const uint64_t end = std::min<uint64_t>(uint64_t(c2) + 1, std::min<uint64_t>(uint64_t(at) + count, UINT32_MAX));
  if (first >= end || table.columns.size() < end - c1) return;
  table.columns.erase(table.columns.begin() + ptrdiff_t(first - c1), table.columns.begin() + ptrdiff_t(end - c1));
}

void shift_objects_for_lines(Sheet& sheet, Axis axis, uint32_t at, uint32_t count, bool insert) {
  const StructuralEdit change = insert ? StructuralEdit(StructuralEdit::Insert{at, count, axis})
                                       : StructuralEdit(StructuralEdit::Delete{at, count, axis});
  const AxisEdit edit{insert, at, count, axis == Axis::Cols};
  // Drawings' far corners under the line sizes before anything moves.
  std::vector<CornerCell> corners;
  corners.reserve(sheet.charts.size() + sheet.images.size() + sheet.shapes.size());
  for (const Chart& c : sheet.charts) corners.push_back(far_corner(sheet, c.anchor));
  for (const Image& i : sheet.images) corners.push_back(far_corner(sheet, i.anchor));
  for (const Shape& s : sheet.shapes) corners.push_back(far_corner(sheet, s.anchor));

  LineMap& lines = axis == Axis::Rows ? sheet.rows : sheet.cols;
  if (!lines.empty() && lines.rbegin()->first >= at) {
    LineMap rebuilt;
    for (auto& [n, info] : lines) {
      if (auto k = rekey_line(n, axis, at, count, insert)) rebuilt.emplace_hint(rebuilt.end(), *k, std::move(info));
    }
    lines = std::move(rebuilt);
  }

  shift_common(
      sheet, change,
      [&](Table& t) {
        if (axis == Axis::Cols) shift_table_columns(t, at, count, insert);
      },
      true);

  size_t k = 0;
  for (Chart& c : sheet.charts) c.anchor = ::tabryn::sheet::shift_anchor(sheet, c.anchor, corners[k++], edit);
  for (Image& i : sheet.images) i.anchor = ::tabryn::sheet::shift_anchor(sheet, i.anchor, corners[k++], edit);
  for (Shape& s : sheet.shapes) s.anchor = ::tabryn::sheet::shift_anchor(sheet, s.anchor, corners[k++], edit);

  // A sparkline on a deleted line keeps its coordinates; one pushed off the sheet goes.
  std::erase_if(sheet.sparklines, [&](Sparkline& s) {
    uint32_t& x = axis_of(s.cell, axis);
    if (x < at) return false;
    if (insert) {
      const uint64_t moved = uint64_t(x) + count;
      if (moved >= line_limit(axis)) return true;
      x = static_cast<uint32_t>(moved);
    } else if (uint64_t(x) >= uint64_t(at) + count) {
      x -= count;
    }
    return false;
  });

  // Print titles and page breaks are line records of their own.
  auto& titles = axis == Axis::Rows ? sheet.print.title_rows : sheet.print.title_cols;
  if (titles) {
    const RangeRef span = axis == Axis::Rows ? RangeRef{{titles->first, 0}, {titles->second, 0}}
                                             : RangeRef{{0, titles->first}, {0, titles->second}};
    if (auto r = shift_range(span, change)) {
      titles = axis == Axis::Rows ? std::pair{r->start.row, r->end.row} : std::pair{r->start.col, r->end.col};
    } else {
      titles.reset();
    }
  }
  auto& breaks = axis == Axis::Rows ? sheet.print.row_breaks : sheet.print.col_breaks;
  std::vector<uint32_t> kept;
  for (uint32_t b : breaks) {
    if (auto k2 = rekey_line(b, axis, at, count, insert)) kept.push_back(*k2);
  }
  breaks = std::move(kept);
}

void shift_objects_for_block(Sheet& sheet, const StructuralEdit& change) {
  shift_common(
      sheet, change,
      [&](Table& t) {
        auto columns = [&](const RangeRef& area, Axis shift, bool insert) {
          if (shift != Axis::Cols) return;
          if (area.start.row <= t.range.start.row && area.end.row >= t.range.end.row) {
            shift_table_columns(t, area.start.col, area.end.col - area.start.col + 1, insert);
          }
        };
        if (const auto* ic = std::get_if<StructuralEdit::InsertCells>(&change.kind)) columns(ic->area, ic->shift, true);
        if (const auto* dc = std::get_if<StructuralEdit::DeleteCells>(&change.kind)) columns(dc->area, dc->shift, false);
      },
      false);
}

std::string rewrite_ref_text(std::string_view host, std::string_view edited, const StructuralEdit& change,
                             std::string_view text) {
  std::string_view body = text.starts_with('=') ? text.substr(1) : text;
  auto parsed = formula::parse(body);
  if (!parsed) return std::string(text);
  return std::move(*parsed).adjust_for_edit(host, edited, change).to_text();
}

void shift_workbook_refs(Workbook& book, std::string_view edited_sheet, const StructuralEdit& change) {
  shift_workbook_refs(book, edited_sheet, std::span<const StructuralEdit>(&change, 1));
}

void shift_workbook_refs(Workbook& book, std::string_view edited_sheet, std::span<const StructuralEdit> changes) {
  book.rewrite_formula_refs(edited_sheet, changes);
  for (size_t s = 0; s < book.sheets.size(); ++s) {
    const Sheet& now = *book.sheets[s];
    const std::string host = now.name;
    const bool edited = core::ascii_iequals(host, edited_sheet);
    // Work on a copy of the objects that hold texts, and write the sheet only when one changed.
    std::vector<Chart> charts = now.charts;
    std::vector<Sparkline> sparklines = now.sparklines;
    std::vector<PivotTable> pivots = now.pivots;
    std::vector<CondFormat> formats = now.cond_formats;
    std::vector<Validation> validations = now.validations;
    auto text = [&](std::string& t) {
      for (const StructuralEdit& change : changes) t = rewrite_ref_text(host, edited_sheet, change, t);
    };
    for (Chart& c : charts) {
      for (Series& series : c.series) {
        text(series.values);
        if (series.name) text(*series.name);
        if (series.categories) text(*series.categories);
        if (series.bubble_sizes) text(*series.bubble_sizes);
      }
    }
    for (Sparkline& sp : sparklines) text(sp.source);
    for (PivotTable& p : pivots) {
      // A table name or a text that does not parse keeps its spelling.
      auto parsed = formula::parse(p.source);
      if (!parsed) continue;
      Expr after = *parsed;
      for (const StructuralEdit& change : changes) after = std::move(after).adjust_for_edit(host, edited_sheet, change);
      if (!(after == *parsed)) p.source = after.to_text();
    }
    if (!edited) {
      // The edited sheet's own rules moved with their ranges already.
      for (const StructuralEdit& change : changes) {
        for (CondFormat& cf : formats) {
          for_each_rule_formula(cf.rule,
                             [&](std::string& t) { t = adjust_rule_text(t, edited_sheet, change, {}, {}, host); });
        }
        for (Validation& v : validations) {
          v.f1 = adjust_rule_text(v.f1, edited_sheet, change, {}, {}, host);
          if (v.f2) *v.f2 = adjust_rule_text(*v.f2, edited_sheet, change, {}, {}, host);
        }
      }
    }
    if (charts == now.charts && sparklines == now.sparklines && pivots == now.pivots && formats == now.cond_formats &&
        validations == now.validations) {
      continue;
    }
    Sheet* w = book.sheet_mut(s);
    w->charts = std::move(charts);
    w->sparklines = std::move(sparklines);
    w->pivots = std::move(pivots);
    w->cond_formats = std::move(formats);
    w->validations = std::move(validations);
  }
}

std::vector<std::pair<CellRef, std::shared_ptr<const CellPicture>>> collect_pictures_in_rect(
    const std::map<CellRef, std::shared_ptr<const CellPicture>>& pictures, const RangeRef& rect) {
  std::vector<std::pair<CellRef, std::shared_ptr<const CellPicture>>> out;
  for (const auto& [at, picture] : pictures) {
    if (rect.contains(at)) out.emplace_back(at, picture);
  }
  return out;
}

std::vector<std::pair<uint32_t, LineInfo>> take_line_infos(LineMap& lines, uint32_t base, uint32_t first,
                                                            uint32_t end) {
  std::vector<std::pair<uint32_t, LineInfo>> out;
  for (uint32_t offset = first; offset < end; ++offset) {
    const uint64_t line = uint64_t(base) + offset;
    if (line > UINT32_MAX) break;
    auto it = lines.find(static_cast<uint32_t>(line));
    if (it == lines.end()) continue;
    out.emplace_back(offset, std::move(it->second));
    lines.erase(it);
  }
  return out;
}

}  // namespace tabryn::cmd::sheet
