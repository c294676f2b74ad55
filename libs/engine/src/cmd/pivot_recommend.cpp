// "insert.recommendedPivotTables": suggested PivotTables for a source, and creating the chosen one.
#include <algorithm>

#include <fmt/format.h>

#include "cmd/pivot_commands.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/pivot_fields.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::pivot {

namespace {

namespace pv = ::tabryn::pivot;

// Once this many suggestions exist, later templates are skipped.
constexpr size_t kMaxSuggestions = 5;
// A column with this many distinct items or more is no category.
constexpr size_t kMaxCategoryItems = 1001;
// Below this many records every text column with items counts as a category.
constexpr size_t kFewRecords = 3;

nlohmann::json value_of(const std::string& field, std::string_view func) {
  return nlohmann::json{{"field", field}, {"func", func}};
}

}  // namespace

// Sorts the source columns into dates, measures and categories, then adds suggestions from fixed
// templates in order. A date column is never a measure, even when it is also numeric, and a
// numeric column is never a category.
nlohmann::json build_suggestions(const Workbook& book, const pv::PivotSource& source) {
  std::vector<const std::string*> cats, measures, dates;
  // The record count is floored at 1 for the comparison below. With 10 records, a text column with
  // 10 distinct labels has a unique value in every row and is not a category. With 2 records and 2
  // labels, the raw count of 2 is under kFewRecords, so the column still counts.
  const size_t records = std::max<size_t>(source.row_count(), 1);
  for (size_t i = 0; i < source.names.size(); ++i) {
    const bool numeric = i < source.numeric.size() && source.numeric[i];
    const bool date = i < source.dates.size() && source.dates[i];
    if (date) {
      dates.push_back(&source.names[i]);
    } else if (numeric) {
      measures.push_back(&source.names[i]);
    } else {
      // The walk is limited to kMaxCategoryItems, so a column that reaches the limit fails the
      // `items < kMaxCategoryItems` test.
      const size_t items = pv::column_item_labels(book, source, i, DateGroup::None, kMaxCategoryItems).size();
      if (items >= 1 && items < kMaxCategoryItems && (items < records || source.row_count() < kFewRecords)) {
        cats.push_back(&source.names[i]);
      }
    }
  }
  nlohmann::json out = nlohmann::json::array();
  // `index` is the suggestion's position at the moment it is pushed, and it is the number a later
  // `apply` selects.
  auto add = [&](std::string title, nlohmann::json rows, nlohmann::json columns, nlohmann::json values) {
    if (out.size() >= kMaxSuggestions) return;
    out.push_back(nlohmann::json{{"columns", std::move(columns)},
                                 {"index", out.size()},
                                 {"rows", std::move(rows)},
                                 {"title", std::move(title)},
                                 {"values", std::move(values)}});
  };
  const auto none = nlohmann::json::array();
  // Template order fixes the indices; for example, with one category, one measure and no dates,
  // "Sum of … by …" is 0 and "Count of … by …" is 1.
  if (!cats.empty() && !measures.empty()) {
    const std::string &c1 = *cats[0], &m1 = *measures[0];
    add(fmt::format("Sum of {} by {}", m1, c1), {c1}, none, {value_of(m1, "sum")});
  }
  if (cats.size() >= 2 && !measures.empty()) {
    const std::string &c1 = *cats[0], &c2 = *cats[1], &m1 = *measures[0];
    add(fmt::format("Sum of {} by {} and {}", m1, c1, c2), {c1}, {c2}, {value_of(m1, "sum")});
  }
  if (!dates.empty() && !measures.empty()) {
    const std::string &d1 = *dates[0], &m1 = *measures[0];
    add(fmt::format("Sum of {} by {} (quarters)", m1, d1), {nlohmann::json{{"field", d1}, {"group", "quarters"}}},
        none, {value_of(m1, "sum")});
  }
  if (!cats.empty() && measures.size() >= 2) {
    const std::string &c1 = *cats[0], &m1 = *measures[0], &m2 = *measures[1];
    add(fmt::format("Sum of {} and {} by {}", m1, m2, c1), {c1}, none, {value_of(m1, "sum"), value_of(m2, "sum")});
  }
  if (!cats.empty()) {
    const std::string& c1 = *cats[0];
    add(fmt::format("Count of {} by {}", c1, c1), {c1}, none, {value_of(c1, "count")});
  }
  if (cats.size() >= 2 && !measures.empty()) {
    const std::string &c2 = *cats[1], &m1 = *measures[0];
    add(fmt::format("Average of {} by {}", m1, c2), {c2}, none, {value_of(m1, "average")});
  }
  // A single grand total is suggested only when the source has measures but no categories and no
  // dates.
  if (cats.empty() && dates.empty() && !measures.empty()) {
    const std::string& m1 = *measures[0];
    add(fmt::format("Sum of {}", m1), none, none, {value_of(m1, "sum")});
  }
  return out;
}

// Without `apply`, returns the resolved source text and the suggestions. With `apply`, the chosen
// suggestion's rows, columns and values are forwarded to insert_pivot_table along with the same
// source text.
Reply recommended_pivot_tables(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  auto text = resolve_source_text(engine, params);
  if (!text) return std::unexpected(std::move(text.error()));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  nlohmann::json suggestions;
  {
    // A million-row source is not kept while the PivotTable is made.
    auto source = pv::resolve_source(*doc->book, *text, doc->book->active_sheet);
    if (!source) return std::unexpected(CmdError::message(std::move(source.error())));
    suggestions = build_suggestions(*doc->book, *source);
  }
  const nlohmann::json* apply = params::get(params, "apply");
  const auto index = apply ? unsigned_member(*apply) : std::nullopt;
  if (!index) return nlohmann::json{{"source", *text}, {"suggestions", std::move(suggestions)}};
  // Suggestions are rebuilt on every call, so an index refers to the list for the current source
  // and must fall inside it.
  if (*index >= suggestions.size()) {
    return std::unexpected(CmdError::invalid_params("insert.recommendedPivotTables", "no suggestion with that index"));
  }
  const nlohmann::json& chosen = suggestions[static_cast<size_t>(*index)];
  nlohmann::json forwarded{{"source", *text}};
  for (const char* key : {"rows", "columns", "values"}) {
    forwarded[key] = chosen.contains(key) ? chosen[key] : nlohmann::json::array();
  }
  // Only `destination` and `replace` are passed through from the caller; every other parameter is
  // dropped.
  for (const char* key : {"destination", "replace"}) {
    if (const nlohmann::json* v = params::get(params, key)) forwarded[key] = *v;
  }
  auto made = insert_pivot_table(engine, def, forwarded);
  // On success the chosen suggestion is echoed back under "suggestion".
  if (made && made->is_object()) (*made)["suggestion"] = chosen;
  return made;
}

}  // namespace tabryn::cmd::pivot
