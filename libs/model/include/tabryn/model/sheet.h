// One worksheet: its cells, rows and columns, view settings and every sheet object, with the
// sheet-level accessors that combine the cell store with pictures, spills, filters and geometry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/enum_list.h"
#include "tabryn/core/value.h"
#include "tabryn/model/cell_store.h"
#include "tabryn/model/color.h"
#include "tabryn/model/comment.h"
#include "tabryn/model/cond_format.h"
#include "tabryn/model/drawing.h"
#include "tabryn/model/geometry.h"
#include "tabryn/model/names.h"
#include "tabryn/model/passthrough.h"
#include "tabryn/model/pivot.h"
#include "tabryn/model/print_settings.h"
#include "tabryn/model/protection.h"

namespace tabryn {

#define TABRYN_SHEET_VISIBILITIES(X) X(Visible) X(Hidden) X(VeryHidden)
enum class SheetVisibility : uint8_t { TABRYN_SHEET_VISIBILITIES(TABRYN_ENUMERATOR) };
// The names replies and the workbook format give the variants.
inline constexpr std::string_view kSheetVisibilityNames[] = {TABRYN_SHEET_VISIBILITIES(TABRYN_ENUM_NAME)};
enum class ViewMode : uint8_t { normal, pageLayout, pageBreakPreview };

inline constexpr float kDefaultColWidth = 64.0f;
inline constexpr float kDefaultRowHeight = 20.0f;
// The zoom of a sheet, in per cent: commands clamp to these bounds and files outside them are refused.
inline constexpr uint16_t kMinZoom = 10;
inline constexpr uint16_t kMaxZoom = 400;

// A formula cell as Sheet::collect_formula_cells lists it.
struct FormulaCellEntry {
  uint32_t row = 0;
  uint32_t col = 0;
  FormulaRef formula;
};

// A number no other sheet made by this process has; never 0.
uint64_t next_sheet_uid() noexcept;

struct Sheet {
  // ---- fields, in their stored order ----
  std::string name;
  CellStore cells;
  std::map<CellRef, std::shared_ptr<const CellPicture>> cell_pictures;
  std::map<CellRef, Value> spill_values;     // written by the calculation engine only; not saved
  std::map<CellRef, RangeRef> spill_ranges;  // anchor → covered range; not saved
  LineMap cols;
  LineMap rows;
  float default_col_width = kDefaultColWidth;
  float default_row_height = kDefaultRowHeight;
  std::vector<RangeRef> merges;
  std::optional<std::pair<uint32_t, uint32_t>> freeze;  // (row, col) of the first unfrozen cell
  std::optional<Color> tab_color;
  SheetVisibility visibility = SheetVisibility::Visible;
  bool show_gridlines = true;
  bool show_headings = true;
  bool show_formulas = false;
  bool show_zeros = true;
  bool right_to_left = false;
  uint16_t zoom = 100;
  std::vector<CondFormat> cond_formats;
  std::vector<Validation> validations;
  std::vector<Table> tables;
  std::optional<AutoFilter> autofilter;
  std::map<CellRef, Comment> comments;
  std::map<CellRef, Hyperlink> hyperlinks;
  std::vector<Chart> charts;
  std::vector<Image> images;
  std::vector<Shape> shapes;
  std::vector<Sparkline> sparklines;
  std::vector<Slicer> slicers;
  std::vector<PivotTable> pivots;
  std::optional<SheetProtection> protection;
  std::vector<EditRange> edit_ranges;
  PrintSettings print;
  CellRef view_active;
  CellRef view_top_left;
  ViewMode view = ViewMode::normal;
  PassthroughRef passthrough;  // not saved; shared by copies
  // Identity of the sheet within this process: every sheet made gets a fresh one and every copy
  // (copy-on-write copies, undo snapshots, renamed or moved sheets) keeps it, so an edit can tell
  // which sheet a written copy stands for whatever its name and position. Not saved: a sheet read
  // from a file is a new sheet.
  uint64_t uid = next_sheet_uid();

  // Copying, moving and destroying a sheet touch every kind of sheet object: compiled once, in the
  // model library, rather than in each file that copies or drops a sheet.
  Sheet();
  Sheet(const Sheet&);
  Sheet(Sheet&&) noexcept;
  Sheet& operator=(const Sheet&);
  Sheet& operator=(Sheet&&) noexcept;
  ~Sheet();

  // A new sheet with every default; the name is used unchanged, without validation.
  static Sheet make(std::string name);
  // A copy sharing every cell band, cell picture and the passthrough; everything else is copied,
  // the identity too.
  Sheet clone() const { return *this; }
  // clone() for a sheet that is to stand beside its source as another sheet: a fresh identity.
  Sheet duplicate() const {
    Sheet s = *this;
    s.uid = next_sheet_uid();
    return s;
  }

  // ---- cells ----

  // The value to show and calculate with: a stored non-Empty value; Empty for a formula cell that
  // has no value yet; otherwise the spilled value at the position, or Empty.
  Value cell_value(uint32_t row, uint32_t col) const;
  // The stored cells' bounds widened by every spill range; nothing for a sheet with neither.
  std::optional<RangeRef> used_range() const;
  // Removes any cell picture at the position, then stores the cell (an empty cell removes it).
  void set_cell(uint32_t row, uint32_t col, Cell cell);
  // Gives the position the style, keeping its value and formula (style 0 on a style-only cell
  // removes it). Cell pictures are left alone.
  void set_style(uint32_t row, uint32_t col, uint32_t style);

  // Stores #VALUE! with the position's effective style (taken before the change) and places the
  // picture, replacing one already there.
  void set_cell_picture(uint32_t row, uint32_t col, std::shared_ptr<const CellPicture> picture);
  // Stores `value` with the position's effective style; removes a picture at the position.
  void set_value(uint32_t row, uint32_t col, Value value);
  // Removes the picture at the position, then the stored cell, which it returns.
  std::optional<Cell> take_cell(uint32_t row, uint32_t col);
  // Removes the pictures inside `range`, then takes the stored cells as CellStore::take_range does.
  std::vector<TakenCell> take_range(const RangeRef& range);
  // Every cell holding a formula, row-major, with its shared formula record.
  std::vector<FormulaCellEntry> collect_formula_cells() const;
  // Takes `ranges` out of every validation's ranges (cutting a range around them where needed) and
  // drops the validations left without a range.
  void remove_validation_in(std::span<const RangeRef> ranges);

  // ---- rows, columns and geometry ----

  // Effective sizes: 0 when hidden, the custom size, else the sheet default.
  float col_width(uint32_t col) const noexcept;
  float row_height(uint32_t row) const noexcept;
  // The row's hidden flag; false without an entry.
  bool row_hidden(uint32_t row) const noexcept;
  // A hidden row inside an active filter's data rows (autofilter with criteria below its header
  // row, or a table with a non-empty filter between its first and last data rows).
  bool row_filtered(uint32_t row) const noexcept;
  // The cell carries a filter button (autofilter header row, or the header row of a table that
  // shows buttons).
  bool is_filter_header(uint32_t row, uint32_t col) const noexcept;
  // Distance from the sheet origin to the row's top / column's left edge.
  double row_offset(uint32_t row) const;
  double col_offset(uint32_t col) const;
  // The stored cell's style (even 0), else the row's style, else the column's style, else 0.
  uint32_t effective_style(uint32_t row, uint32_t col) const noexcept;
  // The first merged area containing the cell.
  std::optional<RangeRef> merge_at(uint32_t row, uint32_t col) const noexcept;
  // The first table whose range contains the cell.
  const Table* table_at(uint32_t row, uint32_t col) const noexcept;
};

}  // namespace tabryn
