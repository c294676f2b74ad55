// Grouping and collapsing a field ("pivot.group", "pivot.collapse") and the descriptions of
// PivotTables for the field pane and clients ("pivot.fields", "pivot.fieldList", "pivot.list").
#include <algorithm>

#include <fmt/format.h>

#include "cmd/pivot_commands.h"
#include "pivot/report_build.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/pivot_fields.h"
#include "tabryn/engine/ops/pivot_ops.h"
#include "tabryn/engine/params.h"

namespace tabryn {

namespace pivot {

// A walk over a column stops once it has collected more distinct items than this.
inline constexpr size_t kMaxListedItems = 100000;

// Collects the display labels of one source column, bucketed by `group`, and sorts them ascending
// with the same comparison the report uses. It returns at most `limit` labels. A column index at
// or past the source width gives an empty list.
std::vector<std::string> column_item_labels(const Workbook& wb, const PivotSource& source, size_t column,
                                            DateGroup group, size_t limit) {
  if (column >= source.width) return {};
  // A column without a stored format, or with an empty one, is displayed as "General".
  const std::string format = column < source.formats.size() ? source.formats[column] : std::string("General");
  detail::ItemTable table;
  table.format = display::format_cache_get(format.empty() ? std::string_view("General") : std::string_view(format));
  for (size_t r = 0; r < source.row_count(); ++r) {
    table.intern(wb.date_system, source, source.cell(r, column), group, static_cast<uint32_t>(r));
    // The cap is checked after each row, so the table can hold one item over kMaxListedItems
    // before the walk stops. Rows after that point are never read, and the labels come only from
    // the rows seen so far.
    if (table.items.size() > kMaxListedItems) break;
  }
  std::vector<PivotItem> items = std::move(table.items);
  // A stable sort keeps first-seen order among items that compare_items ranks as equal.
  std::stable_sort(items.begin(), items.end(),
                   [](const PivotItem& a, const PivotItem& b) { return compare_items(a, b, PivotSort::Asc) < 0; });
  std::vector<std::string> labels;
  // `limit` applies after sorting, so the result holds the smallest labels, not those from the
  // first rows. For example, a limit of 5 over 12 items returns the first 5 in ascending order.
  for (size_t i = 0; i < items.size() && i < limit; ++i) labels.push_back(std::move(items[i].label));
  return labels;
}

}  // namespace pivot

namespace cmd::pivot {

namespace {

namespace pv = ::tabryn::pivot;
using Change = std::expected<nlohmann::json, CmdError>;

// Number of sample labels listed per source field in the field pane.
constexpr size_t kSampleCount = 5;
// Cap on collapse labels, applied both to the `items` list and to a full column walk.
constexpr size_t kMaxCollapseItems = 100000;

// Field and item matching in this file ignores ASCII case.
bool same(std::string_view a, std::string_view b) noexcept { return core::ascii_iequals(a, b); }

// Converts enum values to the words used in JSON replies; DateGroup::None and any value not listed
// give "none".
std::string_view group_word(DateGroup g) {
  switch (g) {
    case DateGroup::Years: return "years";
    case DateGroup::Quarters: return "quarters";
    case DateGroup::Months: return "months";
    case DateGroup::Days: return "days";
    case DateGroup::None: break;
  }
  return "none";
}
std::string_view sort_word(PivotSort s) {
  switch (s) {
    case PivotSort::Desc: return "desc";
    case PivotSort::None: return "none";
    case PivotSort::Asc: break;
  }
  return "asc";
}
// Indexed by the enum's underlying value, so kWords must follow PivotFunc's declaration order; a
// value past the table prints as "sum".
std::string_view func_word(PivotFunc f) {
  static constexpr std::string_view kWords[] = {"sum",          "count",  "average", "max", "min", "product",
                                                "countNumbers", "stdDev", "stdDevP", "var", "varP"};
  const auto i = static_cast<size_t>(f);
  return i < std::size(kWords) ? kWords[i] : kWords[0];
}
// Same indexing as func_word; a value past the table prints as "normal".
std::string_view show_as_word(ShowAs s) {
  static constexpr std::string_view kWords[] = {"normal",           "percentOfGrandTotal", "percentOfColumnTotal",
                                                "percentOfRowTotal", "runningTotal",        "rank"};
  const auto i = static_cast<size_t>(s);
  return i < std::size(kWords) ? kWords[i] : kWords[0];
}
std::string_view layout_word(PivotLayout l) {
  switch (l) {
    case PivotLayout::Outline: return "outline";
    case PivotLayout::Tabular: return "tabular";
    case PivotLayout::Compact: break;
  }
  return "compact";
}

// One object per axis field, in axis order, carrying its collapsed labels, source column, date
// grouping and sort.
nlohmann::json axis_json(const std::vector<PivotField>& fields) {
  nlohmann::json out = nlohmann::json::array();
  for (const PivotField& f : fields) {
    out.push_back(nlohmann::json{{"collapsed", f.collapsed_items},
                                 {"field", f.source_col},
                                 {"group", group_word(f.date_group)},
                                 {"sort", sort_word(f.sort)}});
  }
  return out;
}

// Rows are searched before columns, so a name present on both axes returns the rows entry.
PivotField* row_or_column_field(PivotTable& p, std::string_view field) {
  for (auto* list : {&p.rows, &p.columns}) {
    for (PivotField& f : *list) {
      if (same(f.source_col, field)) return &f;
    }
  }
  return nullptr;
}
CmdError not_in_axes(std::string_view command, std::string_view field) {
  return CmdError::invalid_params_with(command, fmt::format("`{}` isn't in the rows or columns area", field));
}

// Non-object or empty params are reported as a missing `field`, the same as an absent member.
std::expected<std::string, CmdError> field_text(std::string_view command, const nlohmann::json& params) {
  auto field = params.is_object() && !params.empty() ? params::get_str(params, "field") : std::nullopt;
  if (!field) return std::unexpected(CmdError::invalid_params(command, "missing `field`"));
  return std::move(*field);
}

}  // namespace

// Builds the description shared by pivot.fields and pivot.list. Optional settings become JSON null
// rather than being left out, so clients always see the same keys.
nlohmann::json describe_layout(const Workbook& book, size_t sheet, const PivotTable& p) {
  const Sheet* s = book.sheet(sheet);
  nlohmann::json calc = nlohmann::json::array();
  for (const PivotCalcField& c : p.calculated_fields) calc.push_back({{"formula", c.formula}, {"name", c.name}});
  nlohmann::json values = nlohmann::json::array();
  for (const PivotValue& v : p.values) {
    values.push_back(nlohmann::json{{"field", v.source_col},
                                    {"func", func_word(v.func)},
                                    {"name", v.name},
                                    {"numberFormat", v.number_format ? nlohmann::json(*v.number_format) : nlohmann::json(nullptr)},
                                    {"showAs", show_as_word(v.show_as)}});
  }
  nlohmann::json filters = nlohmann::json::array();
  for (const PivotFilter& f : p.filters) {
    // `report` is true when the filtered field is on neither rows nor columns; this is the same
    // condition under which pivot.fields lists the field in "filters".
    filters.push_back(nlohmann::json{{"field", f.source_col},
                                     {"report", !pv::in_rows_or_columns(p, f.source_col)},
                                     {"selected", f.selected ? nlohmann::json(*f.selected) : nlohmann::json(nullptr)}});
  }
  // `subtotals` folds two flags into one word: "none" when subtotals are off, otherwise "top" or
  // "bottom". A sheet index that doesn't resolve leaves `sheet` as an empty string.
  return nlohmann::json{
      {"anchor", p.anchor.fmt_a1()},
      {"calculatedFields", std::move(calc)},
      {"columns", axis_json(p.columns)},
      {"filters", std::move(filters)},
      {"grandTotalsCols", p.grand_totals_cols},
      {"grandTotalsRows", p.grand_totals_rows},
      {"id", p.id},
      {"layout", layout_word(p.layout)},
      {"name", p.name},
      {"range", p.last_range ? nlohmann::json(p.last_range->fmt_a1()) : nlohmann::json(nullptr)},
      {"rows", axis_json(p.rows)},
      {"sheet", s ? s->name : std::string()},
      {"showHeaders", p.show_headers},
      {"source", p.source},
      {"style", p.style},
      {"subtotals", !p.subtotals ? "none" : p.subtotals_top ? "top" : "bottom"},
      {"values", std::move(values)},
      {"valuesOnRows", p.values_on_rows},
      {"valuesPosition", p.values_position ? nlohmann::json(*p.values_position) : nlohmann::json(nullptr)},
  };
}

// Returns the layout plus one entry per source column, followed by one per calculated field. If
// the source can't be resolved, the list holds only calculated fields and `error` takes the place
// of `records`, so the pane can still show the layout.
Reply fields(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto at = find_pivot(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  const Sheet* sheet = book.sheet(at->sheet);
  if (!sheet || at->position >= sheet->pivots.size()) {
    return std::unexpected(CmdError::message("There's no such PivotTable."));
  }
  const PivotTable& p = sheet->pivots[at->position];
  nlohmann::json out = describe_layout(book, at->sheet, p);
  nlohmann::json list = nlohmann::json::array();
  auto source = pv::resolve_source(book, p.source, at->sheet);
  if (source) {
    for (size_t i = 0; i < source->names.size(); ++i) {
      const std::string& n = source->names[i];
      nlohmann::json areas = nlohmann::json::array();
      auto in_axis = [&](const std::vector<PivotField>& l) {
        return std::any_of(l.begin(), l.end(), [&](const PivotField& f) { return same(f.source_col, n); });
      };
      const bool rows = in_axis(p.rows);
      const bool cols = in_axis(p.columns);
      if (rows) areas.push_back("rows");
      if (cols) areas.push_back("columns");
      if (std::any_of(p.values.begin(), p.values.end(), [&](const PivotValue& v) { return same(v.source_col, n); })) {
        areas.push_back("values");
      }
      // A field can sit in several areas at once, such as rows and values, but it is listed under
      // "filters" only when it is on neither rows nor columns.
      if (!rows && !cols &&
          std::any_of(p.filters.begin(), p.filters.end(), [&](const PivotFilter& f) { return same(f.source_col, n); })) {
        areas.push_back("filters");
      }
      list.push_back(nlohmann::json{
          {"areas", std::move(areas)},
          {"date", i < source->dates.size() && source->dates[i]},
          {"name", n},
          {"numeric", i < source->numeric.size() && source->numeric[i]},
          {"samples", pv::column_item_labels(book, *source, i, DateGroup::None, kSampleCount)}});
    }
  }
  // Calculated fields have no source column, so they are reported as numeric, never as dates, with
  // no samples, and only ever in the values area.
  for (const PivotCalcField& c : p.calculated_fields) {
    const bool used =
        std::any_of(p.values.begin(), p.values.end(), [&](const PivotValue& v) { return same(v.source_col, c.name); });
    list.push_back(nlohmann::json{{"areas", used ? nlohmann::json::array({"values"}) : nlohmann::json::array()},
                                  {"calculated", true},
                                  {"date", false},
                                  {"formula", c.formula},
                                  {"name", c.name},
                                  {"numeric", true},
                                  {"samples", nlohmann::json::array()}});
  }
  out["fields"] = std::move(list);
  if (source) {
    out["records"] = source->row_count();
  } else {
    out["error"] = source.error();
  }
  return out;
}

// Every PivotTable on every sheet, in sheet order and then in stored order; a workbook with none
// gives [].
Reply list(Engine& engine, const CommandDef&, const nlohmann::json&) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  nlohmann::json out = nlohmann::json::array();
  for (size_t s = 0; s < doc->book->sheets.size(); ++s) {
    for (const PivotTable& p : doc->book->sheets[s]->pivots) out.push_back(describe_layout(*doc->book, s, p));
  }
  return out;
}

// `by` defaults to "months". The field's source column is checked only for a real grouping, so
// "none" ungroups any row or column field without looking at the source.
Reply group(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  constexpr std::string_view kId = "pivot.group";
  auto field = field_text(kId, params);
  if (!field) return std::unexpected(std::move(field.error()));
  const std::string by = params::get_str(params, "by").value_or("months");
  const auto grouping = pv::parse_date_group(by);
  if (!grouping) {
    return std::unexpected(CmdError::invalid_params_with(
        kId, fmt::format("unknown grouping `{}` (years|quarters|months|days|none)", by)));
  }
  auto at = find_pivot(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  return run_pivot_edit(engine, *at, replace_flag(params), [&](PivotTable& p, const pv::PivotSource& src, EditTx&) -> Change {
    if (*grouping != DateGroup::None) {
      auto col = pv::field_position(src.names, *field);
      if (!col) {
        return std::unexpected(
            CmdError::invalid_params_with(kId, fmt::format("no field `{}` in the source data", *field)));
      }
      // Only a column flagged numeric can be grouped; a column past the flags vector counts as not
      // numeric.
      if (*col >= src.numeric.size() || !src.numeric[*col]) {
        return std::unexpected(CmdError::message("Cannot group that selection."));
      }
    }
    PivotField* f = row_or_column_field(p, *field);
    if (!f) return std::unexpected(not_in_axes(kId, *field));
    // Collapsed labels are cleared because labels made under the old grouping no longer match the
    // new buckets; for example, a year label doesn't match month labels.
    f->date_group = *grouping;
    f->collapsed_items.clear();
    return nlohmann::json::object();
  });
}

// `collapse` defaults to true. With `items`, only those labels are affected; non-string entries
// are skipped and only the first kMaxCollapseItems entries are read. Without `items`, every item
// of the field's column is used.
Reply collapse(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  constexpr std::string_view kId = "pivot.collapse";
  auto field = field_text(kId, params);
  if (!field) return std::unexpected(std::move(field.error()));
  const bool collapsing = params::get_bool(params, "collapse").value_or(true);
  std::optional<std::vector<std::string>> items;
  if (const nlohmann::json* v = params::get(params, "items"); v && v->is_array()) {
    items.emplace();
    const size_t n = std::min(v->size(), kMaxCollapseItems);
    for (size_t i = 0; i < n; ++i) {
      if ((*v)[i].is_string()) items->push_back((*v)[i].get<std::string>());
    }
  }
  auto at = find_pivot(engine, params);
  if (!at) return std::unexpected(std::move(at.error()));
  return run_pivot_edit(engine, *at, replace_flag(params), [&](PivotTable& p, const pv::PivotSource& src, EditTx& tx) -> Change {
    std::vector<std::string> labels;
    // Without `items`, labels are built under the field's current date grouping so they match the
    // labels the report shows. A field not found in the source gives no labels.
    if (items) {
      labels = *items;
    } else {
      const PivotField* current = row_or_column_field(p, *field);
      const DateGroup g = current ? current->date_group : DateGroup::None;
      if (auto col = pv::field_position(src.names, *field)) {
        labels = pv::column_item_labels(tx.book, src, *col, g, kMaxCollapseItems);
      }
    }
    // The field is looked up again for writing. A field that is not on rows or columns fails even
    // when labels were found.
    PivotField* f = row_or_column_field(p, *field);
    if (!f) return std::unexpected(not_in_axes(kId, *field));
    auto& stored = f->collapsed_items;
    if (collapsing) {
      // Collapsing appends only labels not already stored, ignoring case, so repeated calls don't
      // add duplicates. Expanding without `items` clears every label; with `items`, each stored
      // label that matches a given one is removed.
      for (std::string& label : labels) {
        const bool known = std::any_of(stored.begin(), stored.end(), [&](const std::string& s) { return same(s, label); });
        if (!known) stored.push_back(std::move(label));
      }
    } else if (!items) {
      stored.clear();
    } else {
      std::erase_if(stored, [&](const std::string& s) {
        return std::any_of(labels.begin(), labels.end(), [&](const std::string& l) { return same(s, l); });
      });
    }
    // The reply lists the field's collapsed labels after the change, and run_pivot_edit adds
    // `range`.
    return nlohmann::json{{"collapsed", stored}};
  });
}

}  // namespace cmd::pivot
}  // namespace tabryn
