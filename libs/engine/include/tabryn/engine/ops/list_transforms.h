// Element-by-element list transformations for slicer buttons, spelling suggestions, analysis inputs
// and simplex constraint rows. Each consumes its list and returns one of the same order.
#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "tabryn/core/value.h"
#include "tabryn/engine/cmd_error.h"
#include "tabryn/model/pivot.h"

namespace tabryn {

namespace slicer {
// Each item with whether its button shows selected: all of them without a `selected` list, else
// those equal to a selected text ignoring ASCII case (an empty list selects nothing).
std::vector<std::pair<std::string, bool>> mark_selected_items(std::vector<std::string> items, const Slicer& slicer);
}  // namespace slicer

namespace spelling {
// With `word_is_capitalised`, each non-empty suggestion has its first character replaced by its full
// Unicode upper-case mapping (a leading "ß" becomes "SS"); otherwise the list is returned unchanged.
std::vector<std::string> capitalize_suggestions(std::vector<std::string> suggestions, bool word_is_capitalised);
}  // namespace spelling

namespace analysis {
using InputColumn = std::pair<std::string, std::vector<Value>>;
using NumberColumn = std::pair<std::string, std::vector<double>>;
// Each column's numbers (see numbers_of) with its label; the first failing column's error ends it.
std::expected<std::vector<NumberColumn>, CmdError> columns_to_numbers(std::vector<InputColumn> columns,
                                                                      bool skip_empty);
}  // namespace analysis

namespace solver {
enum class Relation : uint8_t { LessEqual, GreaterEqual, Equal };
struct ConstraintRow {
  std::vector<double> coefficients;
  Relation relation = Relation::LessEqual;
  double rhs = 0;
  bool operator==(const ConstraintRow&) const = default;
};
// Rows with a right-hand side below zero multiplied by -1 (coefficients negated, <= and >= swapped);
// every other row, NaN included, unchanged.
std::vector<ConstraintRow> normalise_rows(std::vector<ConstraintRow> rows);
}  // namespace solver

}  // namespace tabryn
