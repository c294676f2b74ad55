// The pivot table definition parts: the layout of each report (fields on rows, columns, pages and
// values, sorting, hidden and collapsed items, totals, style) over the cache fields that the cache
// writer planned. The report's cells are not described here; the cache refreshes on load.
#include "tabryn/xlsx/pivot_write.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "pivot_names.h"
#include "tabryn/core/text.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::pivot {

namespace {

// Writes one pivot table definition part per planned table. write_table moves the plans out of the
// state, finds each plan's model table and adds the XML that table_xml builds. table_xml first
// resolves the model's fields to cache-field indices through the plan's axis_map and by name. It
// then writes the root attributes, location, one pivotField per cache field, the row and column
// fields with the values pseudo-field, page fields, uniquely named data fields and the style.
// collect_value_formats reads the same plans, so it must run before write_table empties them.
constexpr std::string_view kTableType = "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml";

std::string_view func_subtotal(PivotFunc f) {
  switch (f) {
    // An empty text means no subtotal attribute is written.
    case PivotFunc::Sum: return "";
    case PivotFunc::Count: return "count";
    case PivotFunc::Average: return "average";
    case PivotFunc::Max: return "max";
    case PivotFunc::Min: return "min";
    case PivotFunc::Product: return "product";
    case PivotFunc::CountNumbers: return "countNums";
    case PivotFunc::StdDev: return "stdDev";
    case PivotFunc::StdDevP: return "stdDevp";
    case PivotFunc::Var: return "var";
    case PivotFunc::VarP: return "varp";
  }
  return "";
}

std::string_view func_caption(PivotFunc f) {
  switch (f) {
    case PivotFunc::Sum: return "Sum";
    case PivotFunc::Count: return "Count";
    case PivotFunc::Average: return "Average";
    case PivotFunc::Max: return "Max";
    case PivotFunc::Min: return "Min";
    case PivotFunc::Product: return "Product";
    case PivotFunc::CountNumbers: return "Count";
    case PivotFunc::StdDev: return "StdDev";
    case PivotFunc::StdDevP: return "StdDevp";
    case PivotFunc::Var: return "Var";
    case PivotFunc::VarP: return "Varp";
  }
  return "Sum";
}

std::string_view show_data_as(ShowAs s) {
  switch (s) {
    case ShowAs::Normal: return "";
    case ShowAs::PercentOfGrandTotal: return "percentOfTotal";
    case ShowAs::PercentOfColumnTotal: return "percentOfCol";
    case ShowAs::PercentOfRowTotal: return "percentOfRow";
    case ShowAs::RunningTotal: return "runTotal";
    // Rank is written as an extension on the data field rather than as showDataAs.
    case ShowAs::Rank: return "";
  }
  return "";
}

// The texts of a cache field's items: group items for a date-grouped field, else its shared items.
std::vector<std::string> field_item_texts(const CacheFieldPlan& f) {
  // Group items are used as they are; shared items are turned to text through value_text.
  if (f.group) return f.group->items;
  std::vector<std::string> out;
  out.reserve(f.items.size());
  for (const Value& v : f.items) out.push_back(value_text(v));
  return out;
}

NameSet name_set(const std::vector<std::string>& texts) {
  NameSet set;
  for (const std::string& t : texts) set.insert(t);
  return set;
}

// The table's fields resolved against the plan.
struct Layout {
  std::vector<size_t> rows;     // cache-field indices of the row fields that resolved
  std::vector<size_t> columns;  // the same for the column fields
  // Entries without a filter stay empty.
  std::vector<std::optional<const PivotFilter*>> filter_of;  // by cache-field index
  // Each entry pairs a cache-field index with its filter, at most one per field.
  std::vector<std::pair<size_t, const PivotFilter*>> pages;
  // Each entry pairs a cache-field index with a value that resolved.
  std::vector<std::pair<size_t, const PivotValue*>> data;
};

// Position k in axis_map is row field k when k is below the row count, else a column field.
// Unmapped or out-of-range entries drop out, so rows and columns can be shorter than the model's
// lists.
Layout resolve_layout(const PivotTable& t, const PivotTablePlan& plan) {
  Layout l;
  l.filter_of.assign(plan.fields.size(), std::nullopt);
  const size_t nrows = t.rows.size();
  for (size_t k = 0; k < plan.axis_map.size(); ++k) {
    if (!plan.axis_map[k] || *plan.axis_map[k] >= plan.fields.size()) continue;
    (k < nrows ? l.rows : l.columns).push_back(*plan.axis_map[k]);
  }
  // A filter whose column is on an axis attaches to that axis field instead of becoming a page.
  FirstByName axis_by_name;  // row fields first, then column fields
  for (size_t k = 0; k < t.rows.size(); ++k) axis_by_name.add(t.rows[k].source_col, k);
  for (size_t k = 0; k < t.columns.size(); ++k) axis_by_name.add(t.columns[k].source_col, nrows + k);
  FirstByName column_by_name, formula_by_name;
  for (size_t i = 0; i < plan.fields.size(); ++i) {
    if (plan.fields[i].column) column_by_name.add(plan.fields[i].name, i);
    if (plan.fields[i].formula) formula_by_name.add(plan.fields[i].name, i);
  }
  std::vector<bool> is_page(plan.fields.size(), false);
  auto entry = [&](size_t k) -> std::optional<size_t> {
    return k < plan.axis_map.size() && plan.axis_map[k] && *plan.axis_map[k] < plan.fields.size() ? plan.axis_map[k]
                                                                                                 : std::nullopt;
  };
  for (const PivotFilter& f : t.filters) {
    if (const auto axis_entry = axis_by_name.find(f.source_col)) {
      // If the axis field did not map to a cache field, its filter is dropped.
      if (const auto i = entry(*axis_entry)) l.filter_of[*i] = &f;
      continue;
    }
    // Pages are only made for source columns, not formula fields, and only for the first filter
    // per column.
    if (const auto i = column_by_name.find(f.source_col); i && !is_page[*i]) {
      is_page[*i] = true;
      l.pages.emplace_back(*i, &f);
      l.filter_of[*i] = &f;
    }
  }
  for (const PivotValue& v : t.values) {
    // A value resolves to a source column first, then to a formula field; unresolved values are
    // dropped, so D can be below t.values.size().
    std::optional<size_t> found = column_by_name.find(v.source_col);
    if (!found) found = formula_by_name.find(v.source_col);
    if (found) l.data.emplace_back(*found, &v);
  }
  return l;
}

}  // namespace

// Writes the axis element, inserting the values pseudo-field x="-2" before index `position`, or
// last when position is at or past the end. For example, [4,7] with position 1 gives 4,-2,7 and
// count 3. Nothing is written when there are no fields and no pseudo-field.
void write_axis_fields(std::string& out, std::string_view element, const std::vector<size_t>& indices, bool pseudo,
                       size_t position) {
  const size_t count = indices.size() + (pseudo ? 1 : 0);
  if (count == 0) return;
  out += fmt::format("<{} count=\"{}\">", element, count);
  for (size_t k = 0; k < indices.size(); ++k) {
    if (pseudo && k == position) out += "<field x=\"-2\"/>";
    out += fmt::format("<field x=\"{}\"/>", indices[k]);
  }
  if (pseudo && position >= indices.size()) out += "<field x=\"-2\"/>";
  out += fmt::format("</{}>", element);
}

namespace {

std::string table_xml(const PivotTable& t, size_t position_in_sheet, const PivotTablePlan& plan,
                      const NumFmtLookup& num_fmt_id_of) {
  const Layout l = resolve_layout(t, plan);
  const size_t R = l.rows.size(), C = l.columns.size(), D = l.data.size(), P = l.pages.size();
  // The values pseudo-field appears only with two or more data fields, on rows or on columns as
  // values_on_rows says.
  const size_t V = D >= 2 && t.values_on_rows ? 1 : 0;
  const size_t W = D >= 2 && !t.values_on_rows ? 1 : 0;

  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<pivotTableDefinition xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" name=\"";
  if (!core::trim_white_space(t.name).empty()) {
    xml::append_escaped_attr(out, t.name);
  } else {
    // A blank name falls back to the sheet position plus one, so the first table becomes
    // "PivotTable1".
    out += fmt::format("PivotTable{}", position_in_sheet + 1);
  }
  out += fmt::format(
      "\" cacheId=\"{}\" applyNumberFormats=\"0\" applyBorderFormats=\"0\" applyFontFormats=\"0\" "
      "applyPatternFormats=\"0\" applyAlignmentFormats=\"0\" applyWidthHeightFormats=\"1\" dataCaption=\"Values\" "
      "updatedVersion=\"6\" minRefreshableVersion=\"3\" useAutoFormatting=\"1\" itemPrintTitles=\"1\" "
      "createdVersion=\"6\" indent=\"0\"",
      plan.cache_id);
  switch (t.layout) {
    case PivotLayout::Compact: out += " outline=\"1\" outlineData=\"1\""; break;
    case PivotLayout::Outline: out += " compact=\"0\" compactData=\"0\" outline=\"1\" outlineData=\"1\""; break;
    case PivotLayout::Tabular: out += " compact=\"0\" compactData=\"0\""; break;
  }
  if (t.values_on_rows) out += " dataOnRows=\"1\"";
  if (!t.show_headers) out += " showHeaders=\"0\"";
  if (!t.grand_totals_rows) out += " rowGrandTotals=\"0\"";
  if (!t.grand_totals_cols) out += " colGrandTotals=\"0\"";
  out += " multipleFieldFilters=\"0\">";

  // The location starts at the anchor and extends to last_range's end, never ending before the
  // anchor.
  RangeRef loc = RangeRef::cell(t.anchor);
  if (t.last_range) {
    loc.end.row = std::max(t.anchor.row, t.last_range->end.row);
    loc.end.col = std::max(t.anchor.col, t.last_range->end.col);
  }
  // One header row sits below the column fields and the pseudo-field row. For example, C=2 and W=1
  // give 4; with no column fields the value is 1.
  const size_t first_data_row = C > 0 ? C + W + 1 : 1;
  size_t first_data_col = 0;
  // Compact layout puts all row labels in one column. Other layouts give each row field and the
  // pseudo-field a column, at least one; for example, R=3 and V=1 give 4. C only decides whether
  // any label column exists.
  if (t.layout == PivotLayout::Compact) {
    first_data_col = R + V + C > 0 ? 1 : 0;
  } else {
    first_data_col = R + V + C == 0 ? 0 : std::max<size_t>(R + V, 1);
  }
  out += fmt::format("<location ref=\"{}\" firstHeaderRow=\"1\" firstDataRow=\"{}\" firstDataCol=\"{}\"", loc.fmt_a1(),
                     first_data_row, first_data_col);
  if (P > 0) out += fmt::format(" rowPageCount=\"{}\" colPageCount=\"1\"", P);
  out += "/>";

  // What each cache field is in this table, worked out once.
  const size_t n = plan.fields.size();
  std::vector<uint8_t> role(n, 0);  // 1 row, 2 column
  std::vector<const PivotFilter*> page_of(n, nullptr);
  std::vector<bool> is_data(n, false);
  std::vector<const PivotField*> axis_field(n, nullptr);  // the first row or column field showing it
  for (size_t i : l.columns) role[i] = 2;
  // Rows are assigned after columns, so a cache field on both axes is treated as a row field.
  for (size_t i : l.rows) role[i] = 1;
  for (const auto& [i, filter] : l.pages) page_of[i] = filter;
  for (const auto& d : l.data) is_data[d.first] = true;
  for (size_t k = 0; k < plan.axis_map.size(); ++k) {
    const auto& i = plan.axis_map[k];
    // The first model field mapped to a cache field decides its sort and collapsed items.
    if (!i || *i >= n || axis_field[*i] != nullptr) continue;
    if (k < t.rows.size()) {
      axis_field[*i] = &t.rows[k];
    } else if (k - t.rows.size() < t.columns.size()) {
      axis_field[*i] = &t.columns[k - t.rows.size()];
    }
  }

  out += fmt::format("<pivotFields count=\"{}\">", plan.fields.size());
  for (size_t i = 0; i < plan.fields.size(); ++i) {
    const CacheFieldPlan& f = plan.fields[i];
    const std::vector<std::string> items = field_item_texts(f);
    const bool on_rows = role[i] == 1;
    const bool on_cols = role[i] == 2;
    // A page filter is ignored for a field that is on an axis.
    const PivotFilter* page = on_rows || on_cols ? nullptr : page_of[i];
    out += "<pivotField";
    if (on_rows) out += " axis=\"axisRow\"";
    if (on_cols) out += " axis=\"axisCol\"";
    if (page != nullptr) out += " axis=\"axisPage\"";
    const bool axis = on_rows || on_cols || page != nullptr;
    if (is_data[i]) out += " dataField=\"1\"";
    if (f.formula) out += " dragToRow=\"0\" dragToCol=\"0\" dragToPage=\"0\"";
    switch (t.layout) {
      case PivotLayout::Compact: break;
      case PivotLayout::Outline: out += " compact=\"0\""; break;
      case PivotLayout::Tabular: out += " compact=\"0\" outline=\"0\""; break;
    }
    if (f.group) out += " numFmtId=\"14\"";
    std::vector<bool> hidden(items.size(), false);
    bool any_hidden = false;
    const PivotFilter* filter = l.filter_of[i].value_or(nullptr);
    // A single-item page is written as the pageField's item index instead of as hidden items.
    const bool single_page = page != nullptr && page->selected && page->selected->size() == 1;
    if (filter != nullptr && filter->selected && !single_page) {
      const NameSet selected = name_set(*filter->selected);
      for (size_t k = 0; k < items.size(); ++k) {
        hidden[k] = !selected.contains(items[k]);
        any_hidden = any_hidden || hidden[k];
      }
    }
    if (page != nullptr && any_hidden) out += " multipleItemSelectionAllowed=\"1\"";
    out += " showAll=\"0\"";
    const PivotField* field = axis_field[i];
    if (field != nullptr) {
      if (field->sort == PivotSort::Asc) out += " sortType=\"ascending\"";
      if (field->sort == PivotSort::Desc) out += " sortType=\"descending\"";
    }
    // The table-wide subtotal flags are repeated on every field.
    if (!t.subtotals) out += " defaultSubtotal=\"0\"";
    if (!t.subtotals_top) out += " subtotalTop=\"0\"";
    // Fields not on any axis or page are written without an item list.
    if (!axis) {
      out += "/>";
      continue;
    }
    // The count includes the default subtotal item when subtotals are on.
    out += fmt::format("><items count=\"{}\">", items.size() + (t.subtotals ? 1 : 0));
    // Collapsed items are written only for axis fields, not pages.
    const NameSet collapsed = field != nullptr && page == nullptr ? name_set(field->collapsed_items) : NameSet();
    for (size_t k = 0; k < items.size(); ++k) {
      out += fmt::format("<item x=\"{}\"", k);
      if (hidden[k]) out += " h=\"1\"";
      if (collapsed.contains(items[k])) out += " sd=\"0\"";
      out += "/>";
    }
    if (t.subtotals) out += "<item t=\"default\"/>";
    out += "</items></pivotField>";
  }
  out += "</pivotFields>";

  // The model's position counts model row fields; only rows that resolved are counted here. For
  // example, rows [a,b,c] with b unmapped and position 3 give 2. With no position, the
  // pseudo-field goes last.
  size_t values_position = R;
  if (t.values_position) {
    const size_t upto = std::min(*t.values_position, t.rows.size());
    values_position = 0;
    for (size_t k = 0; k < upto; ++k) {
      if (plan.axis_map[k] && *plan.axis_map[k] < plan.fields.size()) ++values_position;
    }
  }
  write_axis_fields(out, "rowFields", l.rows, V == 1, values_position);
  // On columns, the pseudo-field always goes last.
  write_axis_fields(out, "colFields", l.columns, W == 1, C);

  if (P > 0) {
    out += fmt::format("<pageFields count=\"{}\">", P);
    for (const auto& [i, filter] : l.pages) {
      out += fmt::format("<pageField fld=\"{}\"", i);
      // The item index is found with names_equal; if nothing matches, no item is written.
      if (filter->selected && filter->selected->size() == 1) {
        const std::vector<std::string> items = field_item_texts(plan.fields[i]);
        for (size_t k = 0; k < items.size(); ++k) {
          if (names_equal(items[k], (*filter->selected)[0])) {
            out += fmt::format(" item=\"{}\"", k);
            break;
          }
        }
      }
      out += " hier=\"-1\"/>";
    }
    out += "</pageFields>";
  }

  if (D > 0) {
    // Running totals and ranks are based on the first row field, else the first column field, else
    // 0.
    const size_t base = !l.rows.empty() ? l.rows[0] : !l.columns.empty() ? l.columns[0] : 0;
    NameSet given;
    // The last number a base name took: the numbers below it are taken already, so repeats of one
    // name do not try them all again.
    std::unordered_map<std::string, uint64_t> last_number;
    out += fmt::format("<dataFields count=\"{}\">", D);
    for (const auto& [i, value] : l.data) {
      const std::string base_name = !core::trim_white_space(value->name).empty()
                                        ? value->name
                                        : fmt::format("{} of {}", func_caption(value->func), plan.fields[i].name);
      std::string name = base_name;
      if (given.contains(name)) {
        uint64_t& k = last_number[core::unicode_lower(base_name)];
        k = std::max<uint64_t>(k + 1, 2);
        for (name = fmt::format("{}{}", base_name, k); given.contains(name); name = fmt::format("{}{}", base_name, k)) ++k;
      }
      given.insert(name);
      out += "<dataField name=\"";
      xml::append_escaped_attr(out, name);
      out += fmt::format("\" fld=\"{}\"", i);
      if (const auto s = func_subtotal(value->func); !s.empty()) out += fmt::format(" subtotal=\"{}\"", s);
      if (const auto s = show_data_as(value->show_as); !s.empty()) out += fmt::format(" showDataAs=\"{}\"", s);
      const bool uses_base = value->show_as == ShowAs::RunningTotal || value->show_as == ShowAs::Rank;
      out += fmt::format(" baseField=\"{}\" baseItem=\"0\"", uses_base ? base : 0);
      // numFmtId is written only when a lookup is given and it returns an id for the code.
      if (value->number_format && num_fmt_id_of) {
        if (const auto id = num_fmt_id_of(*value->number_format)) out += fmt::format(" numFmtId=\"{}\"", *id);
      }
      if (value->show_as == ShowAs::Rank) {
        out +=
            "><extLst><ext uri=\"{E15A36E0-9728-4e99-A89B-3F7291B0FE68}\" "
            "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
            "<x14:dataField pivotShowAs=\"rankDescending\"/></ext></extLst></dataField>";
      } else {
        out += "/>";
      }
    }
    out += "</dataFields>";
  }

  out += "<pivotTableStyleInfo";
  if (!t.style.empty()) {
    out += " name=\"";
    xml::append_escaped_attr(out, t.style);
    out += "\"";
  }
  out +=
      " showRowHeaders=\"1\" showColHeaders=\"1\" showRowStripes=\"0\" showColStripes=\"0\" "
      "showLastColumn=\"1\"/></pivotTableDefinition>";
  return out;
}

}  // namespace

// Returns distinct value number formats in order of first appearance, skipping plans whose sheet
// or pivot is absent.
std::vector<std::string> collect_value_formats(const PivotWriteState& state, const Workbook& workbook) {
  std::vector<std::string> codes;
  for (const PivotTablePlan& plan : state.tables) {
    const Sheet* s = workbook.sheet(plan.sheet);
    if (s == nullptr || plan.pivot >= s->pivots.size()) continue;
    for (const PivotValue& v : s->pivots[plan.pivot].values) {
      if (v.number_format && std::find(codes.begin(), codes.end(), *v.number_format) == codes.end()) {
        codes.push_back(*v.number_format);
      }
    }
  }
  return codes;
}

void write_table(PivotWriteState& state, const Workbook& workbook, PackageParts& parts,
                 const NumFmtLookup& num_fmt_id_of) {
  // Moving the plans out leaves state.tables empty, so a second call writes nothing.
  std::vector<PivotTablePlan> plans = std::move(state.tables);
  state.tables.clear();
  for (const PivotTablePlan& plan : plans) {
    const Sheet* s = workbook.sheet(plan.sheet);
    if (s == nullptr || plan.pivot >= s->pivots.size()) continue;
    // The plan's pivot index is also the sheet position used for the fallback name.
    parts.add_part(plan.part_name, kTableType, table_xml(s->pivots[plan.pivot], plan.pivot, plan, num_fmt_id_of));
  }
}

}  // namespace tabryn::pivot
