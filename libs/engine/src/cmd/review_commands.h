// Run functions of the review commands (their rows are in review.cpp) and the password and edit
// range helpers they share.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/command.h"
#include "tabryn/model/protection.h"

namespace tabryn {
class Document;
struct Sheet;
}  // namespace tabryn

namespace tabryn::cmd::review {

using RunResult = std::expected<nlohmann::json, CmdError>;

// ---- protection ----

// The stored hash of a new password: iterated SHA-512 over a fresh 16-byte salt from the operating
// system's random source, so no two protections share a salt. Fails only when that source does.
std::expected<PasswordHash, CmdError> hash_password_fresh_salt(std::string_view password);
// A stored hash checked against `password`: verify's own sentence when the hash cannot be checked,
// "The password you supplied is not correct." on a mismatch.
std::expected<void, CmdError> check_password(const std::expected<bool, std::string>& verdict);

RunResult protect_sheet(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult unprotect_sheet(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult protect_workbook(Engine& engine, const CommandDef& def, const nlohmann::json& params);

// ---- allowed edit ranges ----

// The first of Range1, Range2, ... that no range has as title (ASCII case ignored).
std::string next_range_title(const std::vector<EditRange>& ranges);
// Whether a range other than the one at `index` has `title` (ASCII case ignored).
bool title_taken_by_other(const std::vector<EditRange>& ranges, size_t index, std::string_view title);
// The sheet's ranges as the command answers them: [{"password", "range", "title", "unlocked"}].
nlohmann::json edit_ranges_json(const Document& doc, const Sheet& sheet);

RunResult allow_edit_ranges(Engine& engine, const CommandDef& def, const nlohmann::json& params);

// ---- comments, notes, statistics, accessibility ----

std::expected<void, std::string> has_comments(const Engine& engine);
RunResult workbook_statistics(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult check_accessibility(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult previous_comment(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult next_comment(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult show_comments(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult show_all_notes(Engine& engine, const CommandDef& def, const nlohmann::json& params);
RunResult convert_to_comments(Engine& engine, const CommandDef& def, const nlohmann::json& params);

}  // namespace tabryn::cmd::review
