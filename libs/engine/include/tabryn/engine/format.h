// The readers, tables and style rules of the formatting commands that front ends share: colour
// arguments, the JSON style merge, number-format presets and decimal steps, and the built-in cell
// styles.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tabryn/core/value.h"
#include "tabryn/model/color.h"
#include "tabryn/model/style.h"

namespace tabryn::cmd::format {

// A colour argument: "#RRGGBB" (or AARRGGBB, alpha dropped), "auto" / "none" / "automatic" in any
// letter case for the automatic colour, or {theme: whole number (modulo 256, above 11 read as 11),
// tint: -1..1}. Anything else, or nothing, gives nothing.
std::optional<Color> parse_color_arg(const nlohmann::json* value);
// A JSON text read as an unsigned 32-bit hexadecimal number after its leading "#" signs (one "+"
// allowed); anything else gives nothing.
std::optional<uint32_t> theme_hex_color(const nlohmann::json& value);

// Patches nested deeper than this are refused before any merge.
inline constexpr int kMaxStylePatchDepth = 128;
// Levels of arrays and objects in `value` (0 for a scalar), counted without recursion.
int json_depth(const nlohmann::json& value);
// Objects merge member by member (in the patch's order), anything else in the patch replaces the
// base; a null in the patch sets the member to null. Levels past kMaxStylePatchDepth are taken
// from the patch as they are.
nlohmann::json merge_style_json(nlohmann::json base, const nlohmann::json& patch);
// The style as JSON, the patch merged in, read back; on any failure the style stays as it was and
// the reader's message is returned.
std::optional<std::string> merge_patch_into_style(const nlohmann::json& patch, Style& style);

struct NumberFormatPreset {
  std::string_view name;
  std::string_view code;
};
// The presets of the number-format list, in list order.
std::span<const NumberFormatPreset> number_format_presets();
// The code of a preset name (exact), or the name itself.
std::string number_format_preset(std::string_view name);
// The code with one decimal place more (delta > 0) or fewer; "General" is replaced by a code with
// the value's own decimals.
std::string step_decimals(std::string_view code, const Value& value, int delta);
std::string step_section_decimals(std::string_view section, int delta);

// The named built-in cell styles, in gallery order (the accent forms are listed separately).
std::span<const std::string_view> builtin_cell_style_names();
// The built-in style of the name (exact), "Title" taking the theme's major font; also "AccentN"
// and "P% - AccentN" for N from 1 to 6.
std::optional<Style> builtin_cell_style(std::string_view name, const Theme& theme);
// "Comma", "Comma [0]", "Currency", "Currency [0]" and "Percent" change only the number format.
bool is_number_format_style(std::string_view name);
// A named style over a cell's style: only the number format for number-format styles, else the
// whole named style, keeping the cell's number format when the named one is "General".
void apply_cell_style(const Style& named, bool number_format_only, Style& style);

}  // namespace tabryn::cmd::format
