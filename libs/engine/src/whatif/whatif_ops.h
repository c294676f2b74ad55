// Shared pieces of the what-if commands: reading cells and ranges from parameter texts, reply
// values, cell lists, the goal-seek search, the advanced filter's criteria and the scenario list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/value.h"
#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/ops/whatif.h"
#include "tabryn/formula/expr.h"
#include "tabryn/model/workbook.h"

namespace tabryn {
class Engine;
}

namespace tabryn::whatif {

// Limits of the what-if commands.
inline constexpr uint64_t kMaxDataTableCells = 100'000;
inline constexpr size_t kMaxConsolidateSources = 255;
inline constexpr uint64_t kMaxConsolidateCells = 5'000'000;
// The block written: row keys times column keys, empty pairs included. Distinct labels on both
// sides can multiply far beyond the source cells, so the block has its own bound.
inline constexpr uint64_t kMaxConsolidateBlock = 10'000'000;
inline constexpr uint64_t kMaxFilterListCells = 50'000'000;
inline constexpr uint64_t kMaxCriteriaColumns = 1'024;
inline constexpr uint64_t kMaxCriteriaRows = 10'000;
inline constexpr size_t kMaxScenarioCells = 32;
inline constexpr size_t kMaxSummaryResultCells = 255;
inline constexpr size_t kMaxScenarios = 1'000;
inline constexpr size_t kMaxScenarioNameChars = 255;
inline constexpr uint32_t kMaxGoalSeekTrials = 10'000;

struct SheetCell {
  size_t sheet = 0;
  CellRef cell;
};

struct SheetRange {
  size_t sheet = 0;
  RangeRef range;
};

// The sheet named `name` (ASCII case folding, equal byte length), or `active` without a name;
// "no sheet named `{}`" otherwise.
std::expected<size_t, CmdError> find_sheet(const Workbook& book, const std::optional<std::string>& name,
                                           size_t active, std::string_view command_id);
// The string parameter `key` resolved as a range of the active document's workbook: NoWorkbook,
// "missing `{}`", or the errors of resolve_sheet_range.
std::expected<SheetRange, CmdError> resolve_range(const Engine& engine, const nlohmann::json& params,
                                                  std::string_view key, std::string_view command_id);
// The string parameter `key` resolved as exactly one cell: NoWorkbook, "missing `{}`", "no sheet
// named `{}`" or "`{}` is not a cell: `{}`".
std::expected<SheetCell, CmdError> resolve_cell(const Engine& engine, const nlohmann::json& params,
                                                std::string_view key, std::string_view command_id);
// The same over a text.
std::expected<SheetCell, CmdError> resolve_cell_text(const Workbook& book, std::string_view text,
                                                     std::string_view key, std::string_view command_id);

// A cell value in a reply: Empty and non-finite numbers null, errors their text, an array its first
// element.
nlohmann::json value_to_json(const Value& v);
// The number of a Number value.
std::optional<double> number_value(const Value& v) noexcept;

// A comma-separated list of cells and ranges on one sheet, each cell once in order of first
// mention: "all cells must be on one sheet", "too many cells (at most {})" and the range errors.
std::expected<std::pair<size_t, std::vector<CellRef>>, CmdError> resolve_cell_list(const Workbook& book,
                                                                                   std::string_view text,
                                                                                   std::string_view command_id,
                                                                                   size_t maximum);
// "B2,B3,C7": column letters and 1-based rows without "$", joined by ",".
std::string cells_to_a1_list(std::span<const CellRef> cells);

// ---- goal seek ----

struct GoalSeekResult {
  double x = 0;
  double fx = 0;
  uint32_t iterations = 0;
  bool converged = false;
};

// The secant search with bisection once bracketed, over the residual `f`; the tolerance is
// `max_change` when it is finite and positive (else 0.001), the trial limit the smaller of
// `max_iterations` and kMaxGoalSeekTrials.
GoalSeekResult goal_seek_search(double x0, const std::function<double(double)>& f, uint32_t max_iterations,
                                double max_change);

// ---- advanced filter criteria ----

// A text criterion taken apart once, so each row only compares.
struct TextCriterion {
  uint8_t op = 0;               // none, <, >, <=, >=, =, <>
  std::string operand;          // after the operator, not trimmed
  std::string lower_operand;    // the same, lower-cased
  std::optional<double> number; // the operand read as a typed number
  bool wildcard = false;        // the lower-cased operand holds "*" or "?"
};
TextCriterion parse_text_criterion(std::string_view criterion, DateSystem ds);

struct FieldCondition {
  Value value;
  uint32_t offset = 0;  // column offset in the list
  std::shared_ptr<const TextCriterion> text;  // for a text value
};
struct ComputedCondition {
  Expr expr;
  size_t sheet = 0;
  uint32_t row = 0;
  uint32_t col = 0;
};
struct CriteriaCondition {
  std::optional<FieldCondition> field;        // set for a field condition
  std::optional<ComputedCondition> computed;  // set for a computed one
};
using CriteriaRow = std::vector<CriteriaCondition>;

// The list sheet and geometry a row test needs.
struct FilterList {
  size_t sheet = 0;
  RangeRef range;  // header row included
};

// Builds the condition rows of the criteria range against the list's headers, or the message
// "The criteria label `{}` doesn't match a column of the list.".
std::expected<std::vector<CriteriaRow>, CmdError> build_criteria(const Workbook& book, const FilterList& list,
                                                                 const SheetRange& criteria);
// The label key of a header cell: its shown text, trimmed and lower-cased.
std::string label_key(const Workbook& book, const Sheet& sheet, uint32_t row, uint32_t col);
// Whether data row `row` of the list passes (rows ORed, conditions ANDed).
bool row_matches(const Workbook& book, std::span<const CriteriaRow> criteria, const FilterList& list, uint32_t row);
// The lower-cased shown texts of the row's list cells, joined by a separator no text holds.
std::string row_unique_key(const Workbook& book, const FilterList& list, uint32_t row);
// One text criterion against a cell value and its shown text (exposed for tests).
bool text_criterion_holds(std::string_view criterion, const Value& v, std::string_view shown, DateSystem ds);

}  // namespace tabryn::whatif

namespace tabryn::whatif {

// Threads that evaluate what-if trials at once, and the least number of trials worth a thread.
inline constexpr unsigned kMaxEvaluationThreads = 8;
inline constexpr size_t kTrialsPerThread = 64;

// Runs task(context, i) for every i below `count`. Each thread owns a context made by `make`, so
// trials never share a calculation state; small runs stay on the calling thread. The first
// exception a task throws is thrown again here once every thread has stopped.
void for_each_trial(size_t count, const std::function<WhatIfContext()>& make,
                    const std::function<void(WhatIfContext&, size_t)>& task);

}  // namespace tabryn::whatif
