// The edits of the formatting commands, each run inside one commit: a style operation over ranges
// (through line records for whole rows and columns, else cell by cell), border presets, row heights,
// column widths, the default width, hiding and unhiding, and fitting rows and columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "tabryn/core/cell_ref.h"
#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/edit_tx.h"
#include "tabryn/model/style.h"

namespace tabryn::format_edit {

// Cells one range may hold when it is formatted cell by cell.
inline constexpr uint64_t kMaxFormatCells = 4000000;
// Rows of a cell range listed for the row refit; taller ranges refit none.
inline constexpr uint64_t kMaxFormatAutofitRows = 100000;
// Cells one range may hold when a border preset is drawn over it.
inline constexpr uint64_t kMaxBorderCells = 2000000;
// Lines one span may cover when heights are set or lines hidden.
inline constexpr uint64_t kMaxSpanRows = 1048576;
// Rows one span may cover when rows are fitted; columns when columns are fitted.
inline constexpr uint64_t kMaxAutofitRowSpan = 100001;
inline constexpr uint64_t kMaxAutofitColSpan = 16384;
// Column widths in screen points.
inline constexpr double kMaxColumnWidth = 1800.0;
inline constexpr double kMinFittedWidth = 8.0;
inline constexpr double kMaxFittedWidth = 1785.0;

// A style operation: source style index to derived index, interning in the table.
using StyleOp = std::function<uint32_t(StyleTable&, uint32_t)>;
// (first, last) rows or columns, 0-based, both included.
using Span = std::pair<uint32_t, uint32_t>;

// Applies `op` to every range: whole columns (every row) and whole rows (every column) through the
// lines' own styles and their stored cells, other ranges cell by cell from each cell's effective
// style (at most kMaxFormatCells each, else InvalidParams "format"). Each distinct source style is
// derived once per run.
std::expected<void, CmdError> format_range(EditTx& tx, size_t sheet, std::span<const RangeRef> ranges,
                                           const StyleOp& op);

// Draws a border preset over every cell of every range (at most kMaxBorderCells each, else
// InvalidParams "home.borders" "selection too large"); "none" also clears the lines of the cells
// just outside that face the range.
std::expected<void, CmdError> apply_border_preset(EditTx& tx, size_t sheet, std::span<const RangeRef> ranges,
                                                  std::string_view preset, BorderStyle line, Color color);

// On the active sheet: heights as custom sizes (0 hides); widths (0 hides); the default width
// clamped to 0..1800; hidden flags; row refits; fitted column widths.
std::expected<void, CmdError> set_row_heights(EditTx& tx, std::span<const Span> spans, double height);
std::expected<void, CmdError> set_column_widths(EditTx& tx, std::span<const Span> spans, double width);
std::expected<void, CmdError> set_default_width(EditTx& tx, double width);
std::expected<void, CmdError> hide_lines(EditTx& tx, std::span<const Span> spans, bool hide, bool rows);
std::expected<void, CmdError> autofit_rows(EditTx& tx, std::span<const Span> spans);
std::expected<void, CmdError> autofit_columns(EditTx& tx, std::span<const Span> spans);

}  // namespace tabryn::format_edit
