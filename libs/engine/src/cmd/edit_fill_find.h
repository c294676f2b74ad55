// Run functions of the editing family's selection, Go To, fill, flash fill, find and replace rows,
// and the per-cell test of find.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/command.h"

namespace tabryn {

class Engine;
struct Cell;
struct Sheet;
struct Workbook;

namespace cmd::edit {

using RunResult = std::expected<nlohmann::json, CmdError>;

// Selection moves: each writes the active document's selection directly (no commit) and answers
// {"selection", "active"} or a part of it.
RunResult select_set(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult select_move(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult select_next(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult select_all(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult select_current_region(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult select_row(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult select_column(Engine& engine, const CommandDef& def, const nlohmann::json& params);

// "edit.goTo": a reference, a defined name or a table name, selected through "selection.set".
RunResult go_to(Engine& engine, const CommandDef& def, const nlohmann::json& params);
// "edit.goToSpecial": every cell of a kind within the selection or the used range.
RunResult go_to_special(Engine& engine, const CommandDef& def, const nlohmann::json& params);
// Cells one Go To Special scan may examine, and areas the selection it builds keeps.
inline constexpr uint64_t kMaxSpecialCells = 4'000'000;
inline constexpr size_t kMaxSpecialAreas = 2'000;

// The fill commands: Fill Down, Right, Up and Left share one run function by direction.
RunResult fill_direction(Engine& engine, const nlohmann::json& params, int row_step, int col_step);
RunResult fill_down(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult fill_right(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult fill_up(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult fill_left(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult auto_fill(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult fill_series(Engine& engine, const CommandDef& def, const nlohmann::json& params);

}  // namespace cmd::edit

struct EditTx;

namespace flash_fill {
// Rows below its top one flash-fill block may reach.
inline constexpr uint32_t kMaxFlashRows = 1'000'000;
// "edit.flashFill": {sheet?, range? | cell?} -> {"filled": n}; no cell written is the command's
// refusal ("We looked at all the data next to your selection ...").
std::expected<nlohmann::json, CmdError> run(Engine& engine, const CommandDef& def, const nlohmann::json& params);
// The edit: the block of rows around `row` whose cells in column col - 1 show values, examples taken
// from the rows whose cell in `col` shows one, the other rows filled as text. Gives the count
// written (0 in column A, without examples or without a consistent program).
std::expected<uint64_t, CmdError> fill_column(EditTx& tx, size_t sheet, uint32_t row, uint32_t col);
}  // namespace flash_fill

namespace replace {
// "edit.replace": {what, with?, matchCase?, wholeCell?, all?, within?} -> {"replaced": n}.
std::expected<nlohmann::json, CmdError> run(Engine& engine, const CommandDef& def, const nlohmann::json& params);
// Every occurrence of `what` in `text` replaced by `with`, letter case ignored (full lower case);
// the parts between matches keep their case.
std::string replace_ignore_case(std::string_view text, std::string_view what, std::string_view with);
}  // namespace replace

namespace wildcard {
class Matcher;
}

namespace find {

// The compiled number formats of one search by style index, filled as styles are met.
struct FormatMemo;

// What one search looks for, shared by every cell it tests. `matcher` and `formats` are optional
// helpers a search prepares once (the search text already lowered and parsed, compiled formats).
struct MatchContext {
  const Workbook* book = nullptr;
  const Sheet* sheet = nullptr;
  std::string_view what;
  bool match_case = false;
  bool whole_cell = false;
  bool look_in_values = false;
  const wildcard::Matcher* matcher = nullptr;
  FormatMemo* formats = nullptr;
};

// The text a search tests for a stored cell: "=" and the formula when the cell has an unhidden
// formula and the search looks in formulas or the sheet shows formulas, else the displayed text; the
// text when it matches `what`, nothing otherwise.
std::optional<std::string> match_cell(const MatchContext& ctx, uint32_t row, uint32_t col, const Cell& cell);

// "edit.find": {what, matchCase?, wholeCell?, lookIn?, byColumns?, all?, within?} -> the next match
// after the active cell ({"cell", "count", "sheet", "value"}) or, with "all", {"count", "results"}.
std::expected<nlohmann::json, CmdError> run(Engine& engine, const CommandDef& def, const nlohmann::json& params);

}  // namespace find
}  // namespace tabryn
