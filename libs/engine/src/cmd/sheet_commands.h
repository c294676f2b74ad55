// The run functions and workers of the sheet family (rows, columns, cells and sheets), shared
// between its files.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"
#include "tabryn/formula/structural_edit.h"

namespace tabryn::cmd::sheet {

using Reply = std::expected<nlohmann::json, CmdError>;

// A run of lines: the first and how many.
struct LineRun {
  uint32_t first = 0;
  uint32_t count = 0;
};

// "The cell or chart you're trying to change is on a protected sheet."
CmdError protected_sheet_error();
// Empties the engine clipboard when it was taken from the active document.
void drop_clipboard_of_active_document(Engine& engine);

// The lines of `rows` (`cols`), else of `range`, else of the active document's last selected block
// (else its active cell); `count` overrides the size, and 0 counts as 1.
std::expected<LineRun, CmdError> line_span_param(const Engine& engine, const nlohmann::json& params, Axis axis);
// A comma-separated list of ranges read as (first, last) spans of the axis.
std::expected<std::vector<std::pair<uint32_t, uint32_t>>, CmdError> parse_line_spans(std::string_view text,
                                                                                     std::string_view key, Axis axis);
// Ordered, sorted and merged spans as (first, count), the last span first.
std::vector<LineRun> spans_to_counts(std::vector<std::pair<uint32_t, uint32_t>> spans);
// Whether the sheet's protection lets `count` lines at `first` be inserted (or deleted).
std::expected<void, CmdError> check_lines_editable(const Engine& engine, const nlohmann::json& params, Axis axis,
                                                   uint32_t first, uint32_t count, bool insert);

Reply insert_lines(Engine& engine, const nlohmann::json& params, Axis axis);
Reply delete_lines(Engine& engine, const nlohmann::json& params, Axis axis);

// The commit edits of whole lines. Inserted lines take the line record of the line before them when
// `copy_line_before` is set. Runs of a deletion come last first.
// The cells, line records and objects of one sheet for inserted (deleted) lines; references
// elsewhere are the caller's.
void insert_lines_in_sheet(Sheet& sheet, Axis axis, uint32_t at, uint32_t count, bool copy_line_before);
void delete_lines_in_sheet(Sheet& sheet, Axis axis, uint32_t at, uint32_t count);
std::expected<void, CmdError> insert_lines_edit(EditTx& tx, size_t sheet, Axis axis, uint32_t at, uint32_t count,
                                                bool copy_line_before);
std::expected<void, CmdError> delete_lines_edit(EditTx& tx, size_t sheet, Axis axis, const std::vector<LineRun>& runs);

// The edit of inserting (deleting) cells: the cells of `block` and those below it in its columns
// (right of it in its rows, when `horizontal`) move by the block's size, and the sheet's objects and
// every reference text of the workbook follow. Marks the edit structural. The caller has made the
// refusals of the commands (tables in the way, data pushed off the sheet).
std::expected<void, CmdError> shift_cells_edit(EditTx& tx, size_t sheet, const RangeRef& block, bool horizontal,
                                               bool insert);

Reply insert_cells(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply delete_cells(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply insert_copied_cells(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply move_columns(Engine& engine, const CommandDef& def, const nlohmann::json& params);

Reply insert_sheet(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply delete_sheet(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply rename_sheet(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply move_sheet(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply set_tab_color(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply hide_sheet(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply unhide_sheet(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply activate_sheet(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply next_sheet(Engine& engine, const CommandDef& def, const nlohmann::json& params);
Reply previous_sheet(Engine& engine, const CommandDef& def, const nlohmann::json& params);

}  // namespace tabryn::cmd::sheet
