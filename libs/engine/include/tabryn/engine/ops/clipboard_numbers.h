// Numbers that a copying program recorded beside a cell's shown text in its HTML ("x:num", "sdval"):
// a pasted field that typed input kept as text becomes that number, with a number format derived so
// that it shows as the text did.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tabryn/engine/ops/clipboard_reader.h"

namespace tabryn {

struct Cell;
struct Workbook;

namespace clipboard {

// Decimal places an inferred number format shows at most.
inline constexpr size_t kMaxInferredDecimals = 30;

// U+00A0 read as a space, runs of Unicode white space made one space, both ends trimmed.
std::string normalize_spaces(std::string_view text);
// Empty stays empty; anything else between double quotes, its own double quotes dropped.
std::string quote_literal(std::string_view text);
// The format code (literal prefix, "0" or "#,##0", decimals, literal suffix) under which `x` renders
// as `text` does (spaces normalised); nothing when the text's digits are not one plain number or
// the rendering differs.
std::optional<std::string> infer_number_format(std::string_view text, double x);
// When `html` recorded a number, `cell` holds a text without formula under a style that is not "@",
// and the HTML cell shows the same text as `field`: the cell takes the number, and under "General" a
// style with the inferred format (interned in the workbook's table). Otherwise nothing changes.
void apply_recorded_number(Cell& cell, std::string_view field, const HtmlCell* html, Workbook& book);

}  // namespace clipboard
}  // namespace tabryn
