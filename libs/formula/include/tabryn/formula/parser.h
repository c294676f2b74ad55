// The formula parser: formula text to an expression tree, or a positioned error. Syntax only: names,
// sheets, tables and functions are not looked up.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tabryn/formula/expr.h"
#include "tabryn/formula/parse_error.h"
#include "tabryn/formula/reference.h"

namespace tabryn::formula {

// The deepest nesting of operands (parentheses, arguments, prefix operators, right operands) accepted.
inline constexpr uint32_t kMaxParseDepth = 256;
// The most arguments one call may have.
inline constexpr size_t kMaxCallArgs = 255;

// Parses formula text. One leading "=" is removed first ("==1" keeps the second as an operator); error
// positions are byte offsets into the text after it. `localized` is false for every stored formula and
// file; true only for the formula bar's localised display. Re-entrant.
std::expected<Expr, ParseError> parse(std::string_view text, bool localized = false);

// ASCII upper case; a leading "_XLFN._XLWS.", "_XLFN." or "_XLWS." removed; "_XLUDF." kept as "_xludf.".
std::string normalize_function_name(std::string_view name);
// "$"s, then an unsigned decimal (one "+" allowed) 1..1048576: the 0-based row and whether "$" led.
std::optional<std::pair<uint32_t, bool>> parse_row_number(std::string_view text);
// A Range between two single cells, the right one without a sheet, is one Area reference; otherwise a
// Binary node.
Expr make_binary(BinaryOp op, Expr left, Expr right);

// ---- Structured references ----
// Builds the table reference from the table name (possibly empty) and the bracket content; the error
// is the message alone (the parser positions it at the bracket).
std::expected<StructRef, std::string> parse_struct_ref(std::string_view table, std::string_view content);
// "#All", "#Data", "#Headers", "#Totals", "#This Row" (white space around ignored, ASCII case ignored).
std::optional<TableItem> table_item(std::string_view text);
// Removes the apostrophe escapes of one column part; an unescaped "[" or "]" is an error.
std::expected<std::string, std::string> unescape_column(std::string_view part);

}  // namespace tabryn::formula
