// List edits shared by the structural, name, clearing, merging and object commands. Each keeps the
// order of the entries that stay and removes every entry that qualifies, not only the first. Names
// are matched ignoring ASCII case (equal byte length, equal bytes after A-Z map to a-z).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/engine/edit_tx.h"
#include "tabryn/model/cond_format.h"
#include "tabryn/model/drawing.h"
#include "tabryn/model/names.h"
#include "tabryn/model/style.h"

namespace tabryn {

// Rectangles overlap when they share a cell; `inner` lies inside `outer` when both its corners do.
bool ranges_overlap(const RangeRef& a, const RangeRef& b) noexcept;
bool range_inside(const RangeRef& inner, const RangeRef& outer) noexcept;

namespace sheet {
// Removes each conditional format whose range list is empty (its ranges were shifted away).
void drop_empty_cond_formats(std::vector<CondFormat>& cond_formats);
// Removes each table whose range has all four bounds 0 (the mark the range shift leaves on a table
// it deleted) and each table without columns.
void drop_deleted_tables(std::vector<Table>& tables);
// Removes each merged area lying inside `cleared`; areas that only overlap it stay merged.
void unmerge_inside(std::vector<RangeRef>& merges, const RangeRef& cleared);
// Removes each picture, or each shape, with that id.
void remove_image_by_id(std::vector<Image>& images, uint32_t id);
void remove_shape_by_id(std::vector<Shape>& shapes, uint32_t id);
}  // namespace sheet

// Which scope a name removal looks at.
struct NameScope {
  enum class Kind : uint8_t { Workbook, Sheet, Every };
  Kind kind = Kind::Workbook;
  size_t sheet = 0;  // Sheet only

  static NameScope workbook() noexcept { return {}; }
  static NameScope of_sheet(size_t index) noexcept { return {Kind::Sheet, index}; }
  static NameScope every() noexcept { return {Kind::Every, 0}; }
  // Workbook for an absent scope, else that sheet.
  static NameScope from(std::optional<size_t> scope) noexcept {
    return scope ? of_sheet(*scope) : workbook();
  }
};

namespace names {
// Removes each name scoped to the deleted sheet (the caller renumbers the scopes above it).
void drop_sheet_scoped(std::vector<DefinedName>& names, size_t deleted_sheet);
// Removes each name that matches `name` and has exactly `scope` (absent: workbook level).
void remove_same_scope(std::vector<DefinedName>& names, std::string_view name, std::optional<size_t> scope);
// Removes each name that matches `name` in the given scope; with every scope, each name that matches.
void remove_in_scope(std::vector<DefinedName>& names, std::string_view name, NameScope scope);
// Removes each workbook-level name that matches `name`; sheet-level ones stay.
void remove_workbook_scoped(std::vector<DefinedName>& names, std::string_view name);
}  // namespace names

namespace cond_format {
// Removes, whole, each range that overlaps at least one of `targets` (ranges are not cut).
void remove_touching_ranges(std::vector<RangeRef>& ranges, std::span<const RangeRef> targets);
}  // namespace cond_format

namespace cell_styles {
// Removes each named cell style whose name matches `name`.
void remove_named(std::vector<std::pair<std::string, Style>>& cell_styles, std::string_view name);
}  // namespace cell_styles

namespace merge {
// Appends (sheet, anchor) for each spill range that overlaps `area`, in anchor order, so that an
// array whose spill meets a merged area is recalculated even when its anchor lies outside it.
void spill_anchors_touching(const std::map<CellRef, RangeRef>& spill_ranges, size_t sheet_index,
                            const RangeRef& area, std::vector<ChangedCell>& changed);
}  // namespace merge

namespace pictures {
// The alt text that marks a sheet's background picture.
inline constexpr std::string_view kBackgroundAlt = "Sheet background";
// Removes each picture whose alt text is exactly "Sheet background" (case-sensitive).
void remove_background(std::vector<Image>& images);
}  // namespace pictures

namespace sparklines {
// Removes each sparkline drawn in `cell`.
void remove_at_cell(std::vector<Sparkline>& sparklines, CellRef cell);
}  // namespace sparklines

}  // namespace tabryn
