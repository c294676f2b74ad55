/*
 * Pure list transforms used by commands: marking slicer items as selected, capitalising spelling
 * suggestions, converting input columns to numbers, and normalising solver constraint rows. Each
 * function takes its list by value and returns it rebuilt or changed in place.
 */
#include "tabryn/engine/ops/list_transforms.h"

#include <algorithm>

#include "tabryn/core/text.h"
#include "tabryn/engine/ops/cell_lists.h"

namespace tabryn {

namespace slicer {

// With no selection list every item is on. Otherwise an item is on when it equals any selected
// entry, ignoring ASCII case. Items keep their input order.
std::vector<std::pair<std::string, bool>> mark_selected_items(std::vector<std::string> items, const Slicer& slicer) {
  std::vector<std::pair<std::string, bool>> out;
  out.reserve(items.size());
  for (std::string& item : items) {
    bool on = true;
    if (slicer.selected) {
      const auto& sel = *slicer.selected;
      on = std::any_of(sel.begin(), sel.end(), [&](const std::string& s) { return core::ascii_iequals(s, item); });
    }
    out.emplace_back(std::move(item), on);
  }
  return out;
}

}  // namespace slicer

namespace spelling {

// Only the first UTF-8 scalar of each suggestion is uppercased. Its uppercase form may differ in
// byte length, which replace over [0, end) handles. Empty suggestions are skipped.
std::vector<std::string> capitalize_suggestions(std::vector<std::string> suggestions, bool word_is_capitalised) {
  if (!word_is_capitalised) return suggestions;
  for (std::string& s : suggestions) {
    if (s.empty()) continue;
    size_t end = 0;
    core::utf8_next(s, end);
    std::string upper = core::unicode_upper(std::string_view(s).substr(0, end));
    s.replace(0, end, upper);
  }
  return suggestions;
}

}  // namespace spelling

namespace analysis {

// Stops at the first column whose values fail to convert and returns that column's error. Columns
// already converted are dropped.
std::expected<std::vector<NumberColumn>, CmdError> columns_to_numbers(std::vector<InputColumn> columns,
                                                                      bool skip_empty) {
  std::vector<NumberColumn> out;
  out.reserve(columns.size());
  for (auto& [label, values] : columns) {
    auto nums = numbers_of(values, skip_empty);
    if (!nums) return std::unexpected(std::move(nums.error()));
    out.emplace_back(std::move(label), std::move(*nums));
  }
  return out;
}

}  // namespace analysis

namespace solver {

// A row with a negative right side is multiplied by -1, flipping <= and >=. For example, -2x <= -4
// becomes 2x >= 4. Other relations keep their relation. A NaN right side compares false and the
// row is left alone.
std::vector<ConstraintRow> normalise_rows(std::vector<ConstraintRow> rows) {
  for (ConstraintRow& row : rows) {
    if (!(row.rhs < 0)) continue;
    for (double& c : row.coefficients) c = -c;
    if (row.relation == Relation::LessEqual) {
      row.relation = Relation::GreaterEqual;
    } else if (row.relation == Relation::GreaterEqual) {
      row.relation = Relation::LessEqual;
    }
    row.rhs = -row.rhs;
  }
  return rows;
}

}  // namespace solver

}  // namespace tabryn
