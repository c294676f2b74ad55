// Pasting the internal clipboard by parts: the modes of paste special, the arithmetic that combines
// pasted numbers with the target's, transposing, linking, repeating over a larger selection and the
// move of a cut, as one edit of a commit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/value.h"
#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/document.h"
#include "tabryn/model/cell.h"
#include "tabryn/model/drawing.h"

namespace tabryn {

struct EditTx;

namespace paste {

// A paste repeats its block over a selection of at most this many cells; above it, once.
inline constexpr uint64_t kMaxRepeatCells = 4000000;

#define TABRYN_PASTE_MODES(X)                                                                         \
  X(all) X(formulas) X(values) X(formats) X(comments) X(validation) X(allExceptBorders) X(columnWidths) \
      X(formulasAndNumberFormats) X(valuesAndNumberFormats)
enum class PasteMode : uint8_t {
#define TABRYN_PASTE_MODE_ENUM(name) name,
  TABRYN_PASTE_MODES(TABRYN_PASTE_MODE_ENUM)
#undef TABRYN_PASTE_MODE_ENUM
};

// The mode of a "what" text, matched exactly; "notes" is "comments". Nothing for any other text.
std::optional<PasteMode> parse_mode(std::string_view text);

// What the run function works out for the edit.
struct PastePlan {
  bool same_document = false;
  WorkbookRef source;        // the clipboard's workbook
  bool is_move = false;      // a cut of this document pasted with "all"
  size_t source_sheet = 0;   // index into `source`
  RangeRef source_range;
  uint32_t row_repeats = 1;
  uint32_t col_repeats = 1;
  bool transpose = false;
  CellRef anchor;
  uint32_t block_rows = 1;   // after transposing
  uint32_t block_cols = 1;
  bool skip_blanks = false;
  size_t target_sheet = 0;
  std::string source_sheet_name;  // a move: the name the source sheet has now
  uint64_t source_sheet_uid = 0;  // a move: the sheet whose cells move, found by identity
  bool link = false;
  PasteMode mode = PasteMode::all;
  std::string operation = "none";
};

// The paste as one edit: cells written by mode (or links), numbers combined by the operation,
// validations, comments, merges and column records carried as the mode says, a move's source emptied
// and every reference to it rewritten; the selection becomes the pasted block. "no such sheet" when
// a sheet is missing from the working workbook.
std::expected<void, CmdError> paste_special_edit(const PastePlan& plan, EditTx& tx);

// A new cell's content while the paste builds it.
struct PasteContent {
  Value value;
  FormulaRef formula;
  uint32_t style = 0;
  std::shared_ptr<const CellPicture> picture;
};

// The operation step for one target cell: `op` ("add", "subtract", "multiply", "divide"; other texts
// change no number) combines `n`'s value with the target's old value `old_value`; a target formula is
// wrapped so that the number applies to its result; a picture on either side gives #VALUE!.
void apply_operation(std::string_view op, const Value& old_value, const FormulaRef& old_formula,
                     bool target_had_picture, PasteContent& n);

}  // namespace paste

}  // namespace tabryn
