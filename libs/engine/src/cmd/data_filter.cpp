// The AutoFilter commands: turning filtering on and off, setting or removing one column's
// criterion, clearing every criterion and filtering again after the data changed.
#include <algorithm>

#include "cmd/data_commands.h"
#include "cmd/edit_input.h"
#include "tabryn/engine/commit_checks.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/autofilter.h"
#include "tabryn/engine/ops/sheet_region.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::data {

namespace {

// The command id put into parameter errors raised by filter_column.
constexpr std::string_view kFilterById = "data.filterBy";

// The active sheet of the active document, or NoWorkbook.
std::expected<std::pair<const Document*, size_t>, CmdError> active_sheet(const Engine& engine) {
  const Document* doc = engine.active_document();
  // The filter commands rely on this check, dereferencing book->sheet(index) afterwards without
  // testing it again.
  if (!doc || !doc->book || !doc->book->sheet(doc->book->active_sheet)) {
    return std::unexpected(CmdError::no_workbook());
  }
  return std::pair{doc, doc->book->active_sheet};
}

// On a protected sheet the filter commands need the sheet's AutoFilter permission: the commit
// itself only checks cells, and hiding rows changes none.
std::expected<void, CmdError> check_filter_permission(const Sheet& sheet) {
  if (sheet.protection && !sheet.protection->autofilter) {
    return std::unexpected(CmdError::message(std::string(commit::kProtectedMessage)));
  }
  return {};
}

// Creates the sheet's AutoFilter on the default data range; without a `range` parameter a one-row
// range (a header row) reaches down to the end of the current region below it.
std::expected<RangeRef, CmdError> create_autofilter(Engine& engine, const nlohmann::json& p, size_t sheet_index) {
  auto range = data_range(engine, p);
  if (!range) return std::unexpected(std::move(range.error()));
  RangeRef r = *range;
  // This is the same test data_range uses to decide that a range was given; an explicit range is
  // never widened.
  const bool given = p.is_object() && p.contains("range");
  // Example: a selection of A1:D1 over data reaching row 20 becomes A1:D20. Only the last row
  // grows; the columns stay those of the selection, and the range never shrinks.
  if (!given && r.start.row == r.end.row) {
    if (const Sheet* sheet = engine.active_document()->book->sheet(sheet_index)) {
      const RangeRef region = current_region(*sheet, r.start.row, r.start.col);
      if (region.end.row > r.end.row) r.end.row = region.end.row;
    }
  }
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    auto sheet = tx.sheet_mut(sheet_index);
    if (!sheet) return std::unexpected(std::move(sheet.error()));
    (*sheet)->autofilter = AutoFilter{r, {}};
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return r;
}

// The column of "data.filterBy": letters name a sheet column, an integer an offset from the range's
// first column; it must lie within the range.
std::expected<uint32_t, CmdError> filter_column(const nlohmann::json& p, const RangeRef& range) {
  const nlohmann::json* spec = params::get(p, "column");
  // A missing column and an unreadable one both end up with no value here.
  std::optional<uint32_t> col = spec ? parse_column_spec(*spec, range.start.col) : std::nullopt;
  if (!col) {
    // A non-negative integer that still failed to parse can only have overflowed 32 bits when
    // added to the first column, so it is reported as outside the range; negatives, bad letters
    // and other JSON types are reported as missing.
    const bool whole = spec && (spec->is_number_unsigned() || (spec->is_number_integer() && spec->get<int64_t>() >= 0));
    return std::unexpected(
        CmdError::invalid_params(kFilterById, whole ? "column outside the filter range" : "missing `column`"));
  }
  // Letters name an absolute column that can lie left of the range, and an offset can run past its
  // right end.
  if (*col < range.start.col || *col > range.end.col) {
    return std::unexpected(CmdError::invalid_params(kFilterById, "column outside the filter range"));
  }
  // Criteria are keyed by this offset, not by the sheet column. Example: a range starting at
  // column C, given "E" or the integer 2, gives 2 both times.
  return *col - range.start.col;
}

// A missing value becomes the empty text, so a comparison without a value compares against "".
std::string text_of(const nlohmann::json* v) { return v ? edit::value_to_text(*v) : std::string(); }

// The criterion the parameters ask for; nothing removes the column's criterion.
std::optional<FilterCriterion> criterion_of(const nlohmann::json& p) {
  // Precedence is clear, then values, then custom, top and aboveAverage; the first one present
  // wins, and the later ones are not read.
  if (params::get_bool(p, "clear") == true) return std::nullopt;
  if (const nlohmann::json* values = params::get(p, "values"); values && values->is_array()) {
    std::vector<std::string> texts;
    texts.reserve(values->size());
    for (const nlohmann::json& v : *values) texts.push_back(edit::value_to_text(v));
    // Blanks are read only together with values.
    return FilterCriterion::make_values(std::move(texts), params::get_bool(p, "blanks") == true);
  }
  if (const nlohmann::json* custom = params::get(p, "custom"); custom && !custom->is_null()) {
    // Op defaults to "=" and the joining flag to true, so two comparisons default to requiring
    // both.
    FilterComparison a{params::get_str(*custom, "op").value_or("="), text_of(params::get(*custom, "value"))};
    std::optional<FilterComparison> b;
    // A second comparison exists only when op2 is a string; value2 alone is ignored.
    if (auto op2 = params::get_str(*custom, "op2")) b = FilterComparison{*op2, text_of(params::get(*custom, "value2"))};
    return FilterCriterion::make_custom(std::move(a), std::move(b), params::get_bool(*custom, "and").value_or(true));
  }
  if (const nlohmann::json* top = params::get(p, "top"); top && !top->is_null()) {
    // Ten is kept when count is absent, negative or not an integer. Example: 4294967301 (2^32 + 5)
    // becomes 5.
    uint32_t count = 10;
    if (const nlohmann::json* c = params::get(*top, "count")) {
      // Larger integers keep their low 32 bits.
      if (c->is_number_unsigned()) count = static_cast<uint32_t>(c->get<uint64_t>());
      else if (c->is_number_integer() && c->get<int64_t>() >= 0) count = static_cast<uint32_t>(c->get<int64_t>());
    }
    return FilterCriterion::make_top10(params::get_bool(*top, "bottom").value_or(false),
                                       params::get_bool(*top, "percent").value_or(false), count);
  }
  // Any boolean makes a criterion, so false is passed on as well instead of removing the
  // criterion.
  if (auto above = params::get_bool(p, "aboveAverage")) return FilterCriterion::make_above_average(*above);
  return std::nullopt;
}

// Counts every row entry marked hidden, whatever hid it; rows with no entry count as shown.
size_t hidden_rows(const Sheet& sheet) {
  return static_cast<size_t>(std::count_if(sheet.rows.begin(), sheet.rows.end(),
                                           [](const auto& entry) { return entry.second.hidden; }));
}

}  // namespace

// Three cases, checked in order: a table under the active cell toggles its own filter buttons, an
// existing sheet AutoFilter is turned off, and otherwise a new AutoFilter is created.
RunResult filter(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  auto at = active_sheet(engine);
  if (!at) return std::unexpected(std::move(at.error()));
  const auto [doc, sheet_index] = *at;
  const Sheet& sheet = *doc->book->sheet(sheet_index);
  if (auto ok = check_filter_permission(sheet); !ok) return std::unexpected(std::move(ok.error()));

  const CellRef active = doc->selection.active;
  if (const Table* table = sheet.table_at(active.row, active.col)) {
    // The table is found again by name inside the transaction, because this pointer refers to the
    // read-only sheet, not the mutable one.
    const std::string name = table->name;
    auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
      auto s = tx.sheet_mut(sheet_index);
      if (!s) return std::unexpected(std::move(s.error()));
      for (Table& t : (*s)->tables) {
        if (t.name != name) continue;
        t.filter_button = !t.filter_button;
        // Turning the buttons off also discards the table's filter settings.
        if (!t.filter_button) t.filter.clear();
        break;
      }
      return {};
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return nlohmann::json();
  }

  if (sheet.autofilter) {
    auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
      auto s = tx.sheet_mut(sheet_index);
      if (!s) return std::unexpected(std::move(s.error()));
      Sheet& w = **s;
      std::vector<uint32_t> filtered;
      // The rows are collected while the AutoFilter still exists and shown only after the reset.
      // Only rows that are both hidden and filtered are shown again, so rows hidden some other way
      // stay hidden.
      for (const auto& [row, info] : w.rows) {
        if (info.hidden && w.row_filtered(row)) filtered.push_back(row);
      }
      w.autofilter.reset();
      for (uint32_t row : filtered) w.rows[row].hidden = false;
      // Row visibility changes, so the transaction is flagged structural, as in every command here
      // that applies a filter.
      tx.structural = true;
      return {};
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return nlohmann::json{{"filter", false}};
  }

  auto range = create_autofilter(engine, p, sheet_index);
  if (!range) return std::unexpected(std::move(range.error()));
  // The reply gives the range the new AutoFilter covers, in A1 form.
  return nlohmann::json{{"filter", true}, {"range", range->fmt_a1()}};
}

RunResult filter_by(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  auto at = active_sheet(engine);
  if (!at) return std::unexpected(std::move(at.error()));
  const size_t sheet_index = at->second;
  if (auto ok = check_filter_permission(*at->first->book->sheet(sheet_index)); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  // A sheet without AutoFilter gets one first, as its own commit; the engine rolls it back with the
  // rest when a later step fails, so the command stays one step.
  if (!at->first->book->sheet(sheet_index)->autofilter) {
    if (auto made = create_autofilter(engine, nlohmann::json::object(), sheet_index); !made) {
      return std::unexpected(std::move(made.error()));
    }
  }
  // The sheet is read again through the engine after the possible commit above, not through the
  // earlier document pointer.
  const Sheet* sheet = engine.active_document()->book->sheet(sheet_index);
  if (!sheet || !sheet->autofilter) return std::unexpected(CmdError::message("no filter"));

  // The column is checked against the AutoFilter's own range, not the data range around the
  // selection.
  auto offset = filter_column(p, sheet->autofilter->range);
  if (!offset) return std::unexpected(std::move(offset.error()));
  // Computed before the commit; no criterion means the column's existing criterion is removed.
  // Parameters holding only a column clear that column.
  std::optional<FilterCriterion> criterion = criterion_of(p);

  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    auto s = tx.sheet_mut(sheet_index);
    if (!s) return std::unexpected(std::move(s.error()));
    if (std::optional<AutoFilter>& af = (*s)->autofilter) {
      // Erasing before appending keeps at most one criterion per offset. A replaced criterion
      // moves to the end of the list.
      std::erase_if(af->criteria, [&](const FilterEntry& e) { return e.first == *offset; });
      if (criterion) af->criteria.emplace_back(*offset, std::move(*criterion));
    }
    // Every criterion is evaluated again over the sheet, so the hidden rows reflect the whole new
    // set.
    apply_autofilter(tx.book, sheet_index);
    tx.structural = true;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  // The count covers every hidden row on the sheet after the commit, so it can be non-zero even
  // when no criterion is left.
  return nlohmann::json{{"hiddenRows", hidden_rows(*engine.active_document()->book->sheet(sheet_index))}};
}

RunResult clear_filter(Engine& engine, const CommandDef&, const nlohmann::json&) {
  auto at = active_sheet(engine);
  if (!at) return std::unexpected(std::move(at.error()));
  const size_t sheet_index = at->second;
  if (auto ok = check_filter_permission(*at->first->book->sheet(sheet_index)); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  // Without an AutoFilter there is nothing to clear, and no step to record.
  if (!at->first->book->sheet(sheet_index)->autofilter) return nlohmann::json();
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    auto s = tx.sheet_mut(sheet_index);
    if (!s) return std::unexpected(std::move(s.error()));
    // The AutoFilter and its range stay in place; only its criteria go, and applying with none
    // leaves the rows unfiltered.
    if ((*s)->autofilter) (*s)->autofilter->criteria.clear();
    apply_autofilter(tx.book, sheet_index);
    tx.structural = true;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json();
}

RunResult reapply(Engine& engine, const CommandDef&, const nlohmann::json&) {
  auto at = active_sheet(engine);
  if (!at) return std::unexpected(std::move(at.error()));
  const size_t sheet_index = at->second;
  if (auto ok = check_filter_permission(*at->first->book->sheet(sheet_index)); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  // As in clear_filter, without an AutoFilter the reply is empty and no step is recorded.
  if (!at->first->book->sheet(sheet_index)->autofilter) return nlohmann::json();
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    // The mutable sheet is requested only so that its error ends the commit; apply_autofilter
    // works through tx.book.
    if (auto s = tx.sheet_mut(sheet_index); !s) return std::unexpected(std::move(s.error()));
    apply_autofilter(tx.book, sheet_index);
    tx.structural = true;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json();
}

}  // namespace tabryn::cmd::data
