// Formula cells read as texts only (as files store them) that are copies of one another share one parsed
// tree: the text of each is turned into a key relative to its own cell, and texts with equal keys are the
// same formula moved, so the first is parsed and the others read its tree at their offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tabryn {

class CellStore;

// Distinct formula shapes remembered at a time while a store is walked; when more appear the memory starts
// afresh (copies of one formula usually sit next to each other, as filling leaves them).
inline constexpr size_t kMaxFormulaShapes = 4096;
// Texts longer than this are left to be parsed on their own.
inline constexpr size_t kMaxShapeKeyText = 2048;

// Writes into `key` the text of a formula written in cell (row, col) with every cell reference turned into
// its distance from that cell (references with "$" keep their index), and answers true; two texts with
// equal keys then parse to trees that are each other moved by the distance between their cells. Answers
// false, for texts that are better parsed on their own: references by whole rows or columns, structured
// references, spans of sheets, lower-case or unusual references, characters beyond ASCII, over-long texts.
bool relative_formula_key(std::string_view text, uint32_t row, uint32_t col, std::string& key);

// Gives every formula cell without a tree (and without an array range) whose text has the key of an
// earlier such cell the tree of that cell, parsed once, read at its own offset; the first cell of a shape
// gets its tree only when a copy of it is found, so formulas that appear once stay texts. Texts, values and
// everything a formula answers stay the same. Answers the number of cells that now read another's tree.
size_t share_formula_texts(CellStore& cells);

}  // namespace tabryn
