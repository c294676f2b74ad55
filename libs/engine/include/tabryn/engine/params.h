// Readers of command parameters: typed getters that never fail, and the resolvers of sheets, cells,
// ranges and anchoring modes with the shared defaults and error texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/core/cell_ref.h"
#include "tabryn/engine/cmd_error.h"
#include "tabryn/model/drawing.h"

namespace tabryn {

class Engine;

namespace params {

// The member `key` of an object (exact key), or null. Non-objects have no members.
const nlohmann::json* get(const nlohmann::json& p, std::string_view key);
// Only a JSON true or false.
std::optional<bool> get_bool(const nlohmann::json& p, std::string_view key);
// Any JSON number.
std::optional<double> get_number(const nlohmann::json& p, std::string_view key);
// Only a JSON string.
std::optional<std::string> get_str(const nlohmann::json& p, std::string_view key);
// Only a non-negative JSON integer; values above 4,294,967,295 saturate.
std::optional<uint32_t> get_u32(const nlohmann::json& p, std::string_view key);

// The sheet a command works on: `sheet` (name ignoring ASCII case, or index), else the sheet prefix
// of `range` or `cell`, else the active sheet. NoWorkbook without an active document.
std::expected<size_t, CmdError> resolve_sheet(const Engine& engine, const nlohmann::json& p);
// The cell under `key` on `sheet`: absent when missing or null; a prefix must name `sheet`.
std::expected<std::optional<CellRef>, CmdError> resolve_cell(const Engine& engine, const nlohmann::json& p,
                                                             std::string_view key, size_t sheet);
// resolve_cell on the active sheet of the active document.
std::expected<std::optional<CellRef>, CmdError> resolve_cell_on_active_sheet(const Engine& engine,
                                                                             const nlohmann::json& p,
                                                                             std::string_view key);
// The ranges of `range` (else `cell`), comma-separated, prefix dropped; else the selection's ranges.
std::expected<std::vector<RangeRef>, CmdError> resolve_range(const Engine& engine, const nlohmann::json& p);
// `mode` (else `anchorMode`) read loosely ("moveAndSize", "one-cell", "ABSOLUTE"...), or absent.
std::optional<AnchorMode> parse_anchor_mode(const nlohmann::json& p);

}  // namespace params

namespace refs {
// Splits "Sheet!A1" at the last "!": (sheet name with quotes undone, rest); no "!" gives (none, text).
std::pair<std::optional<std::string>, std::string_view> split_sheet_prefix(std::string_view text);
}  // namespace refs

}  // namespace tabryn
