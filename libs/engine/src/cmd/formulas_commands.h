// The run functions and helpers of the formulas family, shared between its files.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"
#include "tabryn/model/workbook.h"

namespace tabryn::cmd::formulas {

using Reply = std::expected<nlohmann::json, CmdError>;

// A defined name may be at most this many bytes long.
inline constexpr size_t kMaxNameBytes = 255;

// Name comparison: equal byte lengths, ASCII letters folded, every other byte identical.
bool same_name(std::string_view a, std::string_view b) noexcept;
// Whether `name` may be a defined name: first a letter, "_" or "\"; then letters, digits, ".", "?",
// "\" and "_"; at most kMaxNameBytes bytes; neither an A1 cell reference nor of the R1C1 form.
bool is_valid_name(std::string_view name);
// The label of a cell made into a defined name: trimmed, each character that a name may not hold
// turned into "_", "_" put in front when still not valid; nothing when no valid name results.
std::optional<std::string> name_from_label(std::string_view label);
// "$B$2".
std::string absolute_cell_text(CellRef c);
// "Sheet1!$B$2:$B$4" (both corners even for one cell); `sheet` is already quoted.
std::string absolute_range_text(std::string_view sheet, const RangeRef& r);
// Whether an entry equal in name and scope exists.
bool find_scoped(const std::vector<DefinedName>& names, std::string_view name, std::optional<size_t> scope);
// The sheets whose own entry named `name` hides a workbook-level one, in list order.
std::vector<size_t> shadowing_sheets(const std::vector<DefinedName>& names, std::string_view name);
// Rewrites the bare uses of `old_name` (in `old_scope`) in cell formulas and defined names to
// `new_name`, where they resolve to that entry. Returns how many cell formulas changed.
size_t rename_name_in_formulas(Workbook& wb, std::string_view old_name, std::optional<size_t> old_scope,
                               std::string_view new_name);

Reply define_name(Engine& engine, const CommandDef& def, const nlohmann::json& p);
Reply delete_name(Engine& engine, const CommandDef& def, const nlohmann::json& p);
Reply name_manager(Engine& engine, const CommandDef& def, const nlohmann::json& p);
Reply create_from_selection(Engine& engine, const CommandDef& def, const nlohmann::json& p);
Reply trace_precedents(Engine& engine, const CommandDef& def, const nlohmann::json& p);
Reply trace_dependents(Engine& engine, const CommandDef& def, const nlohmann::json& p);
Reply show_formulas(Engine& engine, const CommandDef& def, const nlohmann::json& p);
Reply error_checking(Engine& engine, const CommandDef& def, const nlohmann::json& p);
Reply evaluate_formula(Engine& engine, const CommandDef& def, const nlohmann::json& p);

}  // namespace tabryn::cmd::formulas

namespace tabryn::cmd::formulas {
// Every worksheet function as {"name", "category", "signature", "description"}: the registry's
// entries and the evaluator's own forms, in byte order of the names.
std::vector<nlohmann::json> function_catalogue();
}  // namespace tabryn::cmd::formulas
