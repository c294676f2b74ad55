// Typed input for cell entry: the one routine that turns entered text into the cell to store, and
// the text a JSON parameter stands for when it is entered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/model/workbook.h"

namespace tabryn::cmd::edit {

// Attempts at closing an unfinished formula: the text as typed, then with one to this many ")" added.
inline constexpr int kMaxAddedParens = 8;

// The cell to store for `text` entered at (row, col) of sheet `sheet` of the working workbook, or
// nothing when the cell is to be removed, or the user's message (a bad formula, a wrong argument
// count). Starts from the position's effective style (0 past the last sheet); a recognised number
// may bring its number format and a line feed turns on wrapping: such styles are interned in
// `book`'s table. A formula cell comes back with an Empty value, its canonical text, its tree and no
// array range.
std::expected<std::optional<Cell>, CmdError> interpret_input(Workbook& book, size_t sheet, uint32_t row,
                                                             uint32_t col, std::string_view text);

// The text that, typed at a cell of style `style`, stores `cell` again: "=" and the formula text for
// a formula; for a text value the text itself, or the text behind an apostrophe when typing it would
// give anything else (a number, a date, a truth value, an error, a formula, an empty cell, or the
// text without its own leading apostrophe); other values their display text. Under the text format
// "@" typing keeps every text, so no apostrophe is added there.
std::string cell_input_text(const Workbook& book, const Cell& cell);

// The text a JSON value stands for as typed input: null is empty, booleans TRUE/FALSE, numbers as
// their shortest JSON text ("42", "0.5", "100.0"), strings themselves, arrays and objects as compact
// JSON.
std::string value_to_text(const nlohmann::json& v);

// Style derivations: the style at `index` (the first style past the end, the default style for an
// empty table) with one part replaced, interned in `table`.
uint32_t derive_num_fmt(StyleTable& table, uint32_t index, std::string_view num_fmt);
uint32_t derive_general(StyleTable& table, uint32_t index);
uint32_t derive_wrap(StyleTable& table, uint32_t index);
uint32_t derive_borders(StyleTable& table, uint32_t index, const Borders& borders);

}  // namespace tabryn::cmd::edit
