// The selection commands, Go To and Go To Special. None runs a commit: each writes the active
// document's selection directly (and "selection.set" may switch the active sheet).
#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "cmd/edit_fill_find.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/sheet_region.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::edit {

namespace {

// The range from the first cell to the sheet's last row and column; select_all falls back to it.
constexpr RangeRef kWholeSheet{{0, 0}, {kLastRow, kLastCol}};
// Extra steps one move takes over hidden rows and columns before it gives up.
constexpr int kMaxHiddenSkips = 100'000;

// Reports the active cell in A1 form together with every selected range, joined by join_a1.
nlohmann::json selection_json(const Selection& s) {
  return {{"active", s.active.fmt_a1()}, {"selection", join_a1(s.ranges)}};
}

// The active document and its active sheet, or NoWorkbook.
struct Active {
  Document* doc;
  const Sheet* sheet;
};
// Fails with NoWorkbook in both cases: when there is no active document, and when the active sheet
// index names no sheet.
std::expected<Active, CmdError> active_sheet(Engine& engine) {
  Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Sheet* sheet = doc->book->sheet(doc->book->active_sheet);
  if (!sheet) return std::unexpected(CmdError::no_workbook());
  return Active{doc, sheet};
}

// A JSON integer (no decimal point, no exponent) as a signed step; anything else is 0.
int64_t integer_step(const nlohmann::json& p, std::string_view key) {
  const nlohmann::json* v = params::get(p, key);
  if (!v) return 0;
  // Unsigned values above INT64_MAX saturate instead of wrapping, so a huge positive step still
  // moves forward; clamp_to then pins it to the sheet edge.
  if (v->is_number_unsigned()) return int64_t(std::min<uint64_t>(v->get<uint64_t>(), INT64_MAX));
  if (v->is_number_integer()) return v->get<int64_t>();
  return 0;
}

// Gives -1, 0 or 1. It is the one-cell direction used for hidden-cell skips, for merge stepping
// and for data_edge.
int sign(int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Adds with an overflow check, then clamps to [0, last]. For example, base 5 with delta -10 gives
// sum -5, so 0. Base 5 with delta INT64_MAX overflows, and because delta is positive the result is
// last.
uint32_t clamp_to(int64_t base, int64_t delta, uint32_t last) {
  int64_t sum = 0;
  if (__builtin_add_overflow(base, delta, &sum)) return delta < 0 ? 0 : last;
  return uint32_t(std::clamp<int64_t>(sum, 0, last));
}

// A column with no entry in sheet.cols counts as visible.
bool col_hidden(const Sheet& sheet, uint32_t col) {
  auto it = sheet.cols.find(col);
  return it != sheet.cols.end() && it->second.hidden;
}

// The smallest range covering both a and b; go_to_special uses it to box a selection of several
// ranges.
RangeRef bounding(const RangeRef& a, const RangeRef& b) {
  return {{std::min(a.start.row, b.start.row), std::min(a.start.col, b.start.col)},
          {std::max(a.end.row, b.end.row), std::max(a.end.col, b.end.col)}};
}

// Normalises two corners in either order. For example, anchor C5 with target A2 gives A2:C5.
RangeRef span_of(CellRef a, CellRef b) {
  return {{std::min(a.row, b.row), std::min(a.col, b.col)}, {std::max(a.row, b.row), std::max(a.col, b.col)}};
}

}  // namespace

// The sheet is switched before resolve_range and resolve_cell run, so the active sheet they see,
// including the doc->book->active_sheet passed to resolve_cell, is already the new one.
RunResult select_set(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  if (Document* doc = engine.active_document()) {
    bool switch_sheet = params::get(params, "sheet") != nullptr;
    if (!switch_sheet) {
      const nlohmann::json* text = params::get(params, "range");
      // "range" is preferred; "cell" is read only when "range" is missing or is not a string.
      if (!text || !text->is_string()) text = params::get(params, "cell");
      if (text && text->is_string())
        switch_sheet = refs::split_sheet_prefix(text->get_ref<const std::string&>()).first.has_value();
    }
    if (switch_sheet) {
      auto index = params::resolve_sheet(engine, params);
      // An unresolvable sheet fails here, before the selection is touched.
      if (!index) return std::unexpected(std::move(index.error()));
      doc->activate_sheet(*index);
    }
  }
  auto areas = params::resolve_range(engine, params);
  if (!areas) return std::unexpected(std::move(areas.error()));
  // The document is fetched again because the block above runs only when one exists; with no
  // document, this line gives NoWorkbook.
  Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  auto active = params::resolve_cell(engine, params, "active", doc->book->active_sheet);
  if (!active) return std::unexpected(std::move(active.error()));
  Selection next;
  // The top-left cell of the last area, or a default CellRef when the areas are empty.
  const CellRef corner = areas->empty() ? CellRef{} : areas->back().start;
  // With an explicit "active", the anchor stays at the last area's corner, or at the active cell
  // if there are no areas. Without one, both the active cell and the anchor sit on that corner.
  if (*active) {
    next.active = **active;
    next.anchor = areas->empty() ? **active : corner;
  } else {
    next.active = next.anchor = corner;
  }
  // Areas go through expand_to_merges on the active sheet before being stored. If that sheet
  // lookup fails, they are stored as resolved.
  if (const Sheet* sheet = doc->book->sheet(doc->book->active_sheet)) expand_to_merges(*areas, *sheet);
  next.ranges = std::move(*areas);
  doc->selection = std::move(next);
  return selection_json(doc->selection);
}

RunResult select_move(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  // Steps that are not JSON integers (for example 1.5 or "2") read as 0.
  const int64_t dr = integer_step(params, "dr"), dc = integer_step(params, "dc");
  const bool extend = params::get_bool(params, "extend").value_or(false);
  const bool jump = params::get_bool(params, "jump").value_or(false);
  auto at = active_sheet(engine);
  if (!at) return std::unexpected(std::move(at.error()));
  Selection& sel = at->doc->selection;
  const Sheet& sheet = *at->sheet;

  // When extending, the moving corner is the corner of the last range opposite the anchor. For
  // last B2:D5 with anchor B2, p becomes D5; with anchor D5, p becomes B2.
  CellRef p = sel.active;
  if (extend && !sel.ranges.empty()) {
    const RangeRef& last = sel.ranges.back();
    p.row = sel.anchor.row == last.start.row ? last.end.row : last.start.row;
    p.col = sel.anchor.col == last.start.col ? last.end.col : last.start.col;
  }
  CellRef t;
  if (jump) {
    // A jump passes only the direction to data_edge; the size of dr and dc is ignored.
    auto [r, c] = data_edge(sheet, p.row, p.col, sign(dr), sign(dc));
    t = {r, c};
  } else {
    t = {clamp_to(p.row, dr, kLastRow), clamp_to(p.col, dc, kLastCol)};
    // Keeps stepping one cell in the move direction while the row or column is hidden, at most
    // kMaxHiddenSkips times. When clamping stops progress at the sheet edge, the loop ends, and
    // the target may still be hidden.
    for (int n = 0; n < kMaxHiddenSkips && (sheet.row_hidden(t.row) || col_hidden(sheet, t.col)); ++n) {
      const CellRef step{clamp_to(t.row, sign(dr), kLastRow), clamp_to(t.col, sign(dc), kLastCol)};
      if (step == t) break;
      t = step;
    }
    // Moving down or right from a merged cell measures the step from the merge's far edge, keeping
    // the other coordinate of p. For example, from A1 inside A1:B3 with dr=1, the target is A4.
    // This replaces the hidden-skip result above.
    if (!extend) {
      if (auto m = sheet.merge_at(p.row, p.col)) {
        if (dr > 0) {
          t = {clamp_to(m->end.row, dr, kLastRow), p.col};
        } else if (dc > 0) {
          t = {p.row, clamp_to(m->end.col, dc, kLastCol)};
        }
      }
    }
  }
  // Extending keeps the anchor and the active cell. It replaces the last range with the
  // anchor-to-target span, or adds that span when no range exists.
  if (extend) {
    const RangeRef area = span_of(sel.anchor, t);
    if (sel.ranges.empty()) {
      sel.ranges.push_back(area);
    } else {
      sel.ranges.back() = area;
    }
    expand_to_merges(sel.ranges, sheet);
  } else if (auto m = sheet.merge_at(t.row, t.col)) {
    t = m->start;
    sel.ranges = {*m};
    sel.active = sel.anchor = t;
  } else {
    sel.ranges = {RangeRef::cell(t)};
    sel.active = sel.anchor = t;
  }
  return selection_json(sel);
}

// Moves only the active cell inside the last area (or inside the active cell itself); the ranges
// and anchor are left unchanged.
RunResult select_next(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  Selection& sel = doc->selection;
  const RangeRef area = sel.ranges.empty() ? RangeRef::cell(sel.active) : sel.ranges.back();
  const bool single = area.start == area.end;
  // With no ranges, or a single one-cell range, there is nowhere to move and the active cell stays
  // put.
  if (!(single && sel.ranges.size() <= 1)) {
    const int64_t step = params::get_bool(params, "forward").value_or(true) ? 1 : -1;
    const bool by_row = params::get_bool(params, "byRow").value_or(false);
    // The walk along one axis (`along`) wraps into the next line of the other (`across`).
    auto walk = [step](int64_t along, int64_t across, int64_t a1, int64_t a2, int64_t b1, int64_t b2) {
      int64_t next_along = along + step, next_across = across;
      if (next_along <= a2) {
        if (next_along < a1) {
          next_along = a2;
          next_across = across - 1;
        }
      } else {
        next_along = a1;
        next_across = across + 1;
      }
      if (next_across > b2) next_across = b1;
      if (next_across < b1) next_across = b2;
      return std::pair{next_along, next_across};
    };
    const int64_t row = sel.active.row, col = sel.active.col;
    int64_t nr = 0, nc = 0;
    if (by_row) {
      std::tie(nc, nr) = walk(col, row, area.start.col, area.end.col, area.start.row, area.end.row);
    } else {
      std::tie(nr, nc) = walk(row, col, area.start.row, area.end.row, area.start.col, area.end.col);
    }
    // Clamps to the sheet in case an active cell outside the area walked off the sheet's range.
    sel.active = {uint32_t(std::clamp<int64_t>(nr, 0, kLastRow)), uint32_t(std::clamp<int64_t>(nc, 0, kLastCol))};
  }
  return nlohmann::json{{"active", sel.active.fmt_a1()}};
}

RunResult select_row(Engine& engine, const CommandDef&, const nlohmann::json&) {
  Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  Selection& sel = doc->selection;
  const RangeRef last = sel.ranges.empty() ? RangeRef::cell(sel.active) : sel.ranges.back();
  // Keeps the rows of the last area and spans every column; the active cell is not moved.
  sel.ranges = {RangeRef{{last.start.row, 0}, {last.end.row, kLastCol}}};
  sel.anchor = {last.start.row, 0};
  return nlohmann::json{{"selection", join_a1(sel.ranges)}};
}

RunResult select_column(Engine& engine, const CommandDef&, const nlohmann::json&) {
  Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  Selection& sel = doc->selection;
  const RangeRef last = sel.ranges.empty() ? RangeRef::cell(sel.active) : sel.ranges.back();
  // Keeps the columns of the last area and spans every row; the active cell is not moved.
  sel.ranges = {RangeRef{{0, last.start.col}, {kLastRow, last.end.col}}};
  sel.anchor = {0, last.start.col};
  return nlohmann::json{{"selection", join_a1(sel.ranges)}};
}

RunResult select_all(Engine& engine, const CommandDef&, const nlohmann::json&) {
  auto at = active_sheet(engine);
  if (!at) return std::unexpected(std::move(at.error()));
  Selection& sel = at->doc->selection;
  const RangeRef region = current_region(*at->sheet, sel.active.row, sel.active.col);
  // A second call, once the last range already equals the current region, widens to the whole
  // sheet. A region of one cell also goes straight to the whole sheet.
  const bool again = !sel.ranges.empty() && sel.ranges.back() == region;
  const RangeRef area = (region.start == region.end || again) ? kWholeSheet : region;
  sel.ranges = {area};
  sel.anchor = area.start;
  return nlohmann::json{{"selection", join_a1(sel.ranges)}};
}

RunResult select_current_region(Engine& engine, const CommandDef&, const nlohmann::json&) {
  auto at = active_sheet(engine);
  if (!at) return std::unexpected(std::move(at.error()));
  Selection& sel = at->doc->selection;
  const RangeRef region = current_region(*at->sheet, sel.active.row, sel.active.col);
  // The active cell is kept; only the ranges and anchor change.
  sel.ranges = {region};
  sel.anchor = region.start;
  return nlohmann::json{{"selection", join_a1(sel.ranges)}};
}

RunResult go_to(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  auto reference = params::get_str(params, "reference");
  if (!reference) reference = params::get_str(params, "range");
  if (!reference) return std::unexpected(CmdError::invalid_params("edit.goTo", "missing `reference`"));
  Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  std::string target;
  // Lookup order: an A1 range (with an optional sheet prefix stripped before parsing), then a
  // defined name visible from the active sheet, then a table name.
  if (RangeRef::parse(refs::split_sheet_prefix(*reference).second)) {
    target = *reference;
  } else if (const DefinedName* name = book.find_defined_name(*reference, book.active_sheet)) {
    // The name's formula text is passed on unchanged, apart from the '$' stripping below.
    target = name->formula;
  } else if (auto table = book.find_table(*reference)) {
    const Sheet& sheet = *book.sheets[table->first];
    const Table& t = sheet.tables[table->second];
    RangeRef body = t.range;
    // The table body drops the header and totals rows. Start uses uint64 and end uses int64 so
    // that neither +1 nor -1 can wrap. If no body remains (for example rows 3..4 with both header
    // and totals), first=4 > last=3, and the whole table range is kept.
    const uint64_t first = uint64_t(t.range.start.row) + (t.header_row ? 1 : 0);
    const int64_t last = int64_t(t.range.end.row) - (t.totals_row ? 1 : 0);
    if (int64_t(first) <= last) {
      body.start.row = uint32_t(first);
      body.end.row = uint32_t(last);
    }
    // The sheet name is quoted so that select_set can split off the prefix and switch to that
    // sheet.
    target = "'" + sheet.name + "'!" + body.fmt_a1();
  } else {
    return std::unexpected(CmdError::message("Reference isn't valid."));
  }
  // Absolute markers are removed, so "$A$1:$B$2" reaches select_set as "A1:B2".
  std::erase(target, '$');
  return select_set(engine, def, nlohmann::json{{"range", target}});
}

namespace {

enum class SpecialKind {
  Blanks,
  Constants,
  Formulas,
  Comments,
  Visible,
  CondFormats,
  Validation,
  Errors,
  Numbers,
  Text
};

// "notes" is an alias for comments. An unknown text yields nullopt, which go_to_special reports as
// an unknown kind.
std::optional<SpecialKind> special_kind(std::string_view k) {
  if (k == "blanks") return SpecialKind::Blanks;
  if (k == "constants") return SpecialKind::Constants;
  if (k == "formulas") return SpecialKind::Formulas;
  if (k == "comments" || k == "notes") return SpecialKind::Comments;
  if (k == "visible") return SpecialKind::Visible;
  if (k == "conditionalFormats") return SpecialKind::CondFormats;
  if (k == "dataValidation") return SpecialKind::Validation;
  if (k == "errors") return SpecialKind::Errors;
  if (k == "numbers") return SpecialKind::Numbers;
  if (k == "text") return SpecialKind::Text;
  return std::nullopt;
}

bool in_any(const std::vector<RangeRef>& ranges, CellRef c) {
  return std::any_of(ranges.begin(), ranges.end(), [&](const RangeRef& r) { return r.contains(c); });
}

// Decides only the value-based kinds. The other kinds are settled in special_matches from
// formulas, comments, hidden flags, rules and validations, so here they are always false.
bool value_matches(SpecialKind kind, const Value& v) {
  switch (kind) {
    case SpecialKind::Errors:
      return v.is_error();
    case SpecialKind::Numbers:
      return v.is_number();
    case SpecialKind::Text:
      return v.is_text();
    case SpecialKind::Blanks:
      return v.is_empty();
    case SpecialKind::Constants:
    case SpecialKind::Formulas:
    case SpecialKind::Comments:
    case SpecialKind::Visible:
    case SpecialKind::CondFormats:
    case SpecialKind::Validation:
      return false;
  }
  return false;
}

// The matching cells of `s` in visiting order (row by row, each row left to right).
std::vector<CellRef> special_matches(const Sheet& sheet, const RangeRef& s, SpecialKind kind) {
  std::vector<CellRef> out;
  switch (kind) {
    case SpecialKind::Constants:
    case SpecialKind::Formulas:
      // Formulas means any cell holding a formula. Constants means a stored cell without a formula
      // whose value is not empty.
      for (const CellEntry& e : sheet.cells.iter_range(s)) {
        const bool formula = static_cast<bool>(e.cell.formula);
        if (kind == SpecialKind::Formulas ? formula : (!formula && !e.cell.value.is_empty()))
          out.push_back({e.row, e.col});
      }
      return out;
    case SpecialKind::Comments:
      // The early stop on rows relies on comment keys being ordered by row, then column.
      // contains() drops keys in rows of s that fall outside its columns.
      for (auto it = sheet.comments.lower_bound(s.start); it != sheet.comments.end() && it->first.row <= s.end.row;
           ++it) {
        if (s.contains(it->first)) out.push_back(it->first);
      }
      return out;
    case SpecialKind::Errors:
    case SpecialKind::Numbers:
    case SpecialKind::Text: {
      // Only stored cells and spilled values can show a value; a spilled value under a stored cell is
      // read through that cell.
      for (const CellEntry& e : sheet.cells.iter_range(s)) {
        if (value_matches(kind, sheet.cell_value(e.row, e.col))) out.push_back({e.row, e.col});
      }
      // Spilled matches are appended after the stored-cell pass, so the list is sorted again only
      // when at least one was added.
      bool spilled = false;
      for (auto it = sheet.spill_values.lower_bound(s.start);
           it != sheet.spill_values.end() && it->first.row <= s.end.row; ++it) {
        // Positions with a stored cell were already checked through cell_value, so they are
        // skipped here to avoid duplicates.
        if (s.contains(it->first) && !sheet.cells.get(it->first.row, it->first.col) &&
            value_matches(kind, it->second)) {
          out.push_back(it->first);
          spilled = true;
        }
      }
      if (spilled) std::sort(out.begin(), out.end());
      return out;
    }
    case SpecialKind::Blanks:
    case SpecialKind::Visible:
    case SpecialKind::CondFormats:
    case SpecialKind::Validation:
      break;
  }
  // The remaining kinds scan every cell of s. Each loop ends with an explicit break on s.end, so
  // no bound past the last row or column is computed.
  for (uint32_t row = s.start.row;; ++row) {
    if (kind == SpecialKind::Blanks) {
      // Walks the row's stored cells with index k, which relies on row_range giving them in column
      // order. A stored cell is blank when its value is empty; an unstored cell is blank unless a
      // spilled value sits there.
      auto stored = sheet.cells.row_range(row, s.start.col, s.end.col);
      size_t k = 0;
      for (uint32_t col = s.start.col;; ++col) {
        while (k < stored.size() && stored[k].col < col) ++k;
        const bool has = k < stored.size() && stored[k].col == col;
        const bool blank = has ? sheet.cell_value(row, col).is_empty()
                               : (sheet.spill_values.empty() || !sheet.spill_values.contains(CellRef{row, col}));
        if (blank) out.push_back({row, col});
        if (col == s.end.col) break;
      }
    } else if (kind == SpecialKind::Visible) {
      if (!sheet.row_hidden(row)) {
        for (uint32_t col = s.start.col;; ++col) {
          if (!col_hidden(sheet, col)) out.push_back({row, col});
          if (col == s.end.col) break;
        }
      }
    } else {
      for (uint32_t col = s.start.col;; ++col) {
        const CellRef c{row, col};
        // Each cell is tested against every rule's ranges, so the cost grows with cells × rules ×
        // ranges. kMaxSpecialCells bounds the cell factor.
        const bool hit = kind == SpecialKind::CondFormats
                             ? std::any_of(sheet.cond_formats.begin(), sheet.cond_formats.end(),
                                           [&](const CondFormat& f) { return in_any(f.ranges, c); })
                             : std::any_of(sheet.validations.begin(), sheet.validations.end(),
                                           [&](const Validation& v) { return in_any(v.ranges, c); });
        if (hit) out.push_back(c);
        if (col == s.end.col) break;
      }
    }
    if (row == s.end.row) break;
  }
  return out;
}

// Vertical runs of matches, column by column from the left, each column top to bottom; at most
// kMaxSpecialAreas of them. `matches` is in row order, so a counting sort by column keeps each
// column's rows ascending.
std::vector<RangeRef> special_areas(const std::vector<CellRef>& matches, const RangeRef& s) {
  // For example, with s starting at column B and matches B2, C2, B3: the counts give
  // start=[0,2,1], which becomes [0,2,3]. That leads to rows=[2,3,2] and the areas B2:B3 and C2.
  std::vector<uint32_t> start(size_t(s.cols()) + 1, 0);
  for (const CellRef& c : matches) ++start[c.col - s.start.col + 1];
  for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::vector<uint32_t> rows(matches.size());
  std::vector<uint32_t> fill(start.begin(), start.end() - 1);
  for (const CellRef& c : matches) rows[fill[c.col - s.start.col]++] = c.row;
  std::vector<RangeRef> areas;
  for (size_t col = 0; col + 1 < start.size() && areas.size() <= kMaxSpecialAreas; ++col) {
    const uint32_t abs_col = s.start.col + uint32_t(col);
    for (uint32_t i = start[col]; i < start[col + 1]; ++i) {
      const uint32_t row = rows[i];
      // A run grows only in the same column and only by the next row; any gap starts a new area.
      if (!areas.empty() && areas.back().start.col == abs_col && areas.back().end.row + 1 == row) {
        areas.back().end.row = row;
      } else {
        // At the cap, each further column reaches this break on its first match, so no area beyond
        // kMaxSpecialAreas is added.
        if (areas.size() == kMaxSpecialAreas) break;
        areas.push_back(RangeRef::cell({row, abs_col}));
      }
    }
  }
  if (areas.size() > kMaxSpecialAreas) areas.resize(kMaxSpecialAreas);
  return areas;
}

}  // namespace

RunResult go_to_special(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  const std::string kind_text = params::get_str(params, "kind").value_or("blanks");
  auto at = active_sheet(engine);
  if (!at) return std::unexpected(std::move(at.error()));
  Selection& sel = at->doc->selection;
  const Sheet& sheet = *at->sheet;
  // The search scope is the used range when exactly one one-cell range is selected (the active
  // cell if the sheet is empty), the bounding box of all ranges when there are several, and the
  // active cell when there are none.
  RangeRef s = RangeRef::cell(sel.active);
  if (sel.ranges.size() == 1 && sel.ranges[0].start == sel.ranges[0].end) {
    s = sheet.used_range().value_or(RangeRef::cell(sel.active));
  } else if (!sel.ranges.empty()) {
    s = sel.ranges[0];
    for (const RangeRef& r : sel.ranges) s = bounding(s, r);
  }
  // currentRegion and lastCell are handled before the size and kind checks, so they ignore the
  // scope.
  if (kind_text == "currentRegion") return select_current_region(engine, def, params);
  if (kind_text == "lastCell") {
    const auto used = sheet.used_range();
    // An empty sheet gives a default CellRef as the last cell.
    const CellRef last = used ? used->end : CellRef{};
    return select_set(engine, def, nlohmann::json{{"cell", last.fmt_a1()}});
  }
  // The size limit is checked before the kind name, so an oversized scope fails even with an
  // unknown kind.
  if (s.rows() * s.cols() > kMaxSpecialCells) {
    return std::unexpected(CmdError::invalid_params("edit.goToSpecial", "range too large"));
  }
  const auto kind = special_kind(kind_text);
  if (!kind) {
    return std::unexpected(CmdError::invalid_params("edit.goToSpecial", fmt::format("unknown kind `{}`", kind_text)));
  }
  const std::vector<CellRef> matches = special_matches(sheet, s, *kind);
  // With no matches, the selection is left unchanged and an error is returned.
  if (matches.empty()) return std::unexpected(CmdError::message("No cells were found."));
  sel.ranges = special_areas(matches, s);
  // The first match in row order, which need not lie in the first area (the areas are in column
  // order). For example, with matches B3 and A5, the active cell is B3 while the first area is A5.
  sel.active = sel.anchor = matches.front();
  // The count covers every match, even when the areas were capped at kMaxSpecialAreas.
  return nlohmann::json{{"count", matches.size()}, {"selection", join_a1(sel.ranges)}};
}

}  // namespace tabryn::cmd::edit
