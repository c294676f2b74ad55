// Data validation at work: whether a typed input satisfies the rule covering a cell, the items of a
// list rule, and moving a rule's formula from its anchor to another cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/value.h"
#include "tabryn/model/cond_format.h"

namespace tabryn {

struct Workbook;

// The message of a failed check whose rule has no error message of its own.
inline constexpr std::string_view kValidationDefaultMessage =
    "This value doesn't match the data validation restrictions defined for this cell.";

// A failed check: the rule that failed (its title and error style are the caller's to show) and the
// message to show.
struct ValidationFailure {
  Validation rule;
  std::string message;
};

namespace validation {

// Checks `input` as typed into (row, col) of the sheet against the first rule covering the cell.
// Nothing (the input passes) when no rule covers it, the rule allows anything or shows no error, or
// the input is empty and blanks are allowed. The input is read as typed cell input in the
// workbook's date system; bounds and custom formulas are evaluated with the typed value in the
// cell (on a copy sharing everything else). Never fails otherwise: a sheet past the end has no rules.
std::optional<ValidationFailure> check_value(const Workbook& book, size_t sheet, uint32_t row, uint32_t col,
                                             std::string_view input);
// The same with the typed value given: `raw` is the text lists and text lengths test, `typed` the
// value numbers, dates and custom formulas test. Used for stored cells, whose value is known.
std::optional<ValidationFailure> check_typed(const Workbook& book, size_t sheet, uint32_t row, uint32_t col,
                                             std::string_view raw, const Value& typed);

// The items of a list rule's source, in order, duplicates kept: a quoted or comma-separated list,
// or the values of a reference, a name or a reference to another sheet, evaluated at the rule's
// anchor. A source that fails to evaluate gives no items.
std::vector<std::string> list_values(const Workbook& book, size_t sheet, const Validation& rule);

// A bound of a rule evaluated at `at` after moving it from the anchor: a number, empty (0), a text
// read as typed numeric input in the workbook's date system, a truth value (1 or 0) or an array's
// first element. Errors and unreadable text give nothing.
std::optional<double> eval_bound(const Workbook& book, size_t sheet, std::string_view text, CellRef anchor, CellRef at);

// The formula with its relative references moved by (to − from); references pushed off the sheet
// become #REF!. Leading "=" signs are dropped. The same cell, or a text that does not parse, comes
// back unchanged.
std::string rebase_formula(std::string_view text, CellRef from, CellRef to);
// What a pasted rule stores: the given text itself when nothing moved (its spacing and case kept),
// else the moved text with one "=" in front when the given text had one.
std::string rebase_for_paste(std::string_view text, CellRef from, CellRef to);

}  // namespace validation
}  // namespace tabryn
