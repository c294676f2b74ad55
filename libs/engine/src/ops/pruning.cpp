/*
 * In-place removal helpers for workbook collections. Each one erases the entries of a vector that
 * match a rule (empty conditional formats, deleted tables, merges inside a cleared range, names by
 * scope, images, shapes, sparklines, styles) and keeps the order of the survivors. Name
 * comparisons are ASCII case-insensitive. The two range tests defined here are shared by these
 * helpers, and merge::spill_anchors_touching collects matching anchors instead of removing
 * anything.
 */
#include "tabryn/engine/ops/pruning.h"

#include <algorithm>

#include "tabryn/core/text.h"

namespace tabryn {

namespace {
// Erase-remove: matching entries go and the rest keep their relative order.
template <class T, class Pred>
void remove_all(std::vector<T>& v, Pred pred) {
  v.erase(std::remove_if(v.begin(), v.end(), pred), v.end());
}
}  // namespace

// Bounds are inclusive on both axes, so A1:B2 and B2:C3 overlap at the shared cell B2.
bool ranges_overlap(const RangeRef& a, const RangeRef& b) noexcept {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col &&
         b.start.col <= a.end.col;
}

// For ranges whose start is the top-left corner, both corners lying inside `outer` means the whole
// range does.
bool range_inside(const RangeRef& inner, const RangeRef& outer) noexcept {
  return outer.contains(inner.start) && outer.contains(inner.end);
}

namespace sheet {

void drop_empty_cond_formats(std::vector<CondFormat>& cond_formats) {
  remove_all(cond_formats, [](const CondFormat& cf) { return cf.ranges.empty(); });
}

void drop_deleted_tables(std::vector<Table>& tables) {
  // Structural edits mark a table whose range they destroy rather than removing it, so the shift can
  // run over a list it does not own. A marked flag (not an all-zero range) keeps a real table at A1.
  remove_all(tables, [&](const Table& t) { return t.deleted || t.columns.empty(); });
}

void unmerge_inside(std::vector<RangeRef>& merges, const RangeRef& cleared) {
  // Only merges wholly inside the cleared range are removed; a merge that only partly overlaps it
  // stays.
  remove_all(merges, [&](const RangeRef& m) { return range_inside(m, cleared); });
}

void remove_image_by_id(std::vector<Image>& images, uint32_t id) {
  remove_all(images, [&](const Image& i) { return i.id == id; });
}

void remove_shape_by_id(std::vector<Shape>& shapes, uint32_t id) {
  remove_all(shapes, [&](const Shape& s) { return s.id == id; });
}

}  // namespace sheet

namespace names {

void drop_sheet_scoped(std::vector<DefinedName>& names, size_t deleted_sheet) {
  // Workbook-scoped names have an empty scope, which never equals a sheet index, so they stay.
  // Indices of later sheets are not shifted here.
  remove_all(names, [&](const DefinedName& n) { return n.scope == deleted_sheet; });
}

void remove_same_scope(std::vector<DefinedName>& names, std::string_view name, std::optional<size_t> scope) {
  // The scope must match exactly, and an empty `scope` selects only workbook-scoped names.
  remove_all(names, [&](const DefinedName& n) { return n.scope == scope && core::ascii_iequals(n.name, name); });
}

void remove_in_scope(std::vector<DefinedName>& names, std::string_view name, NameScope scope) {
  remove_all(names, [&](const DefinedName& n) {
    if (!core::ascii_iequals(n.name, name)) return false;
    // Workbook removes only unscoped names, Sheet removes only names scoped to that sheet, and
    // Every removes the name in every scope.
    switch (scope.kind) {
      case NameScope::Kind::Workbook: return !n.scope.has_value();
      case NameScope::Kind::Sheet: return n.scope == scope.sheet;
      case NameScope::Kind::Every: return true;
    }
    return false;
  });
}

void remove_workbook_scoped(std::vector<DefinedName>& names, std::string_view name) {
  // Sheet-scoped names with the same text are kept.
  remove_all(names, [&](const DefinedName& n) { return !n.scope && core::ascii_iequals(n.name, name); });
}

}  // namespace names

namespace cond_format {

void remove_touching_ranges(std::vector<RangeRef>& ranges, std::span<const RangeRef> targets) {
  // A range that merely touches any target is removed, not only one contained in it.
  remove_all(ranges, [&](const RangeRef& r) {
    return std::any_of(targets.begin(), targets.end(), [&](const RangeRef& t) { return ranges_overlap(r, t); });
  });
}

}  // namespace cond_format

namespace cell_styles {

void remove_named(std::vector<std::pair<std::string, Style>>& cell_styles, std::string_view name) {
  // The style name is matched ignoring ASCII case, and every entry with that name is removed.
  remove_all(cell_styles, [&](const auto& s) { return core::ascii_iequals(s.first, name); });
}

}  // namespace cell_styles

namespace merge {

void spill_anchors_touching(const std::map<CellRef, RangeRef>& spill_ranges, size_t sheet_index,
                            const RangeRef& area, std::vector<ChangedCell>& changed) {
  // Anchors are appended in map order for each spill range that overlaps `area`; anchors already
  // in `changed` are not checked for, so they can be added again.
  for (const auto& [anchor, range] : spill_ranges) {
    if (ranges_overlap(range, area)) changed.push_back({sheet_index, anchor.row, anchor.col});
  }
}

}  // namespace merge

namespace pictures {

void remove_background(std::vector<Image>& images) {
  // Background images are recognised only by their alt text.
  remove_all(images, [](const Image& i) { return i.alt == kBackgroundAlt; });
}

}  // namespace pictures

namespace sparklines {

void remove_at_cell(std::vector<Sparkline>& sparklines, CellRef cell) {
  // Removes every sparkline placed at that cell.
  remove_all(sparklines, [&](const Sparkline& s) { return s.cell == cell; });
}

}  // namespace sparklines

}  // namespace tabryn
