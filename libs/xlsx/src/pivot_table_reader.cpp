// The pivot table definitions of a worksheet turned into model records over their caches: fields
// on rows, columns and pages, values, hidden and collapsed items, layout, totals and calculated
// fields. The report's cells stay as the worksheet reader read them; a table that cannot be
// described stays as plain cells with a sentence in the report.
#include "tabryn/xlsx/pivot_read.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "pivot_names.h"
#include "tabryn/core/text.h"
#include "tabryn/xlsx/builtin_num_fmts.h"
#include "tabryn/xlsx/list_selection.h"
#include "tabryn/xlsx/read_context.h"
#include "tabryn/xlsx/reader_ops.h"
#include "tabryn/xlsx/shared_rules.h"

namespace tabryn::pivot {

namespace {

// Turns a worksheet's pivot table parts into model tables. read walks the sheet's relationships to
// each pivot table definition and finds its cache through the table's own relationships, falling
// back to the cacheId map that read_cache_map builds from the workbook. It reads each cache part
// at most once and keeps it in the shared PivotCacheMap. build_table then reads the definition's
// location, axes, layout, page and hidden-item filters, values, calculated fields and extent.
// Problems a table can survive become entries in context.warnings, and the map's next_id numbers
// the tables across every sheet read with the same map.
constexpr int64_t kDataFieldMarker = -2;

// Pairs each subtotal attribute text with its function and the caption used in default value
// names; countNums shares the caption "Count" with count.
struct FuncEntry {
  std::string_view subtotal;
  PivotFunc func;
  std::string_view caption;
};
constexpr FuncEntry kFuncs[] = {
    {"sum", PivotFunc::Sum, "Sum"},           {"count", PivotFunc::Count, "Count"},
    {"average", PivotFunc::Average, "Average"}, {"max", PivotFunc::Max, "Max"},
    {"min", PivotFunc::Min, "Min"},           {"product", PivotFunc::Product, "Product"},
    {"countNums", PivotFunc::CountNumbers, "Count"}, {"stdDev", PivotFunc::StdDev, "StdDev"},
    {"stdDevp", PivotFunc::StdDevP, "StdDevp"}, {"var", PivotFunc::Var, "Var"},
    {"varp", PivotFunc::VarP, "Varp"},
};

struct ShowAsEntry {
  std::string_view text;
  ShowAs show_as;
};
// The showDataAs texts that map to a model ShowAs; any other text is reported as unsupported.
constexpr ShowAsEntry kShowAs[] = {
    {"normal", ShowAs::Normal},
    {"percentOfTotal", ShowAs::PercentOfGrandTotal},
    {"percentOfCol", ShowAs::PercentOfColumnTotal},
    {"percentOfRow", ShowAs::PercentOfRowTotal},
    {"runTotal", ShowAs::RunningTotal},
};

// Linear search of kFuncs; a function with no entry falls back to the caption "Sum".
std::string_view caption_of(PivotFunc f) {
  for (const auto& e : kFuncs) {
    if (e.func == f) return e.caption;
  }
  return "Sum";
}

// The "x" of each child. A field index that came before (in this list or in `seen`, the row list
// when reading columns) is dropped: no file places one field twice, and a hostile one doing it
// thousands of times would make each copy carry the field's item lists again.
std::vector<int64_t> axis_indices(const XmlElement* axis, std::unordered_set<int64_t>& seen) {
  std::vector<int64_t> out;
  if (axis == nullptr) return out;
  for (const XmlElement& e : axis->children) {
    const auto x = e.attr_i64("x");
    if (!x) continue;
    // Negative indices skip the duplicate check, so the values marker -2 always passes through.
    // For example, rows x=0,-2,0 give [0,-2], and a later column x=0 is then dropped.
    if (*x >= 0 && !seen.insert(*x).second) continue;
    out.push_back(*x);
  }
  return out;
}

// The item texts a field's "x" attributes point into: the group items when there are any, else the
// shared items.
const std::vector<std::string>& items_of(const CacheField& f) {
  // An empty group item list counts as no grouping.
  if (f.group && !f.group->items.empty()) return f.group->items;
  return f.items;
}

std::vector<const XmlElement*> data_items(const XmlElement& pivot_field) {
  const XmlElement* items = pivot_field.child("items");
  // A field with no items child has no item elements, so it has nothing hidden or collapsed.
  if (items == nullptr) return {};
  return data_item_elements(items->children, "item");
}

// The texts of the visible items when at least one item is hidden; nothing when none is.
std::optional<std::vector<std::string>> visible_items(const std::vector<const XmlElement*>& items,
                                                      const std::vector<std::string>& texts) {
  const bool any_hidden =
      std::any_of(items.begin(), items.end(), [](const XmlElement* e) { return e->attr_bool("h").value_or(false); });
  if (!any_hidden) return std::nullopt;
  std::vector<std::string> selected;
  for (const XmlElement* e : items) {
    if (e->attr_bool("h").value_or(false)) continue;
    // An item whose x is missing or past the text list is left out, so the result can be shorter
    // than the number of visible items.
    if (auto x = e->attr_u32("x"); x && *x < texts.size()) selected.push_back(texts[*x]);
  }
  return selected;
}

}  // namespace

// `filters` is shared between the row and column calls, so one hidden-item filter per source
// column is kept across both axes. The `marker_position` value is the number of fields read before
// the -2 marker.
AxisFields read_axis_fields(std::span<const XmlElement* const> pivot_fields, std::span<const CacheField> cache,
                            XlsxReadContext& context, const std::vector<int64_t>& indices,
                            std::vector<PivotFilter>& filters) {
  AxisFields out;
  NameSet filtered;
  for (const PivotFilter& f : filters) filtered.insert(f.source_col);
  for (const int64_t index : indices) {
    if (index == kDataFieldMarker) {
      out.marker = true;
      out.marker_position = out.fields.size();
      continue;
    }
    // Negative indices other than the marker are dropped.
    if (index < 0) continue;
    const auto resolved = resolve_field(context.warnings, cache, index);
    if (!resolved) continue;
    PivotField field;
    field.source_col = resolved->name;
    field.date_group = resolved->date_group;
    field.sort = PivotSort::None;
    const std::vector<std::string>& texts = items_of(cache[size_t(index)]);
    // With no matching pivotField element, the field keeps no sort, no collapsed items and no
    // filter.
    if (uint64_t(index) < pivot_fields.size()) {
      const XmlElement& pf = *pivot_fields[size_t(index)];
      const auto sort = pf.attr("sortType");
      field.sort = sort == "ascending" ? PivotSort::Asc : sort == "descending" ? PivotSort::Desc : PivotSort::None;
      const std::vector<const XmlElement*> items = data_items(pf);
      for (const XmlElement* e : items) {
        // Only an explicit sd="0" marks an item collapsed; a missing sd counts as expanded.
        if (e->attr_bool("sd") != std::optional<bool>(false)) continue;
        if (auto x = e->attr_u32("x"); x && *x < texts.size()) field.collapsed_items.push_back(texts[*x]);
      }
      if (auto selected = visible_items(items, texts)) {
        // Hidden items become a filter on the field's source column, added only the first time
        // that column is seen.
        if (filtered.insert(field.source_col)) filters.push_back(PivotFilter{field.source_col, std::move(selected)});
      }
    }
    out.fields.push_back(std::move(field));
  }
  return out;
}

namespace {

// Returns nothing only when the location is missing or does not parse. Unresolvable fields, values
// and page fields are each skipped on their own, and the table is still built.
std::optional<PivotTable> build_table(XlsxReadContext& context, const XmlElement& x, const PivotCacheInfo& cache,
                                      uint32_t id) {
  PivotTable t = PivotTable::make_default();
  t.id = id;
  // A blank or whitespace-only name becomes "PivotTable" plus the id, e.g. id 3 gives
  // "PivotTable3".
  if (const auto name = x.attr("name"); name && !core::trim_white_space(*name).empty()) {
    t.name = std::string(*name);
  } else {
    t.name = fmt::format("PivotTable{}", id);
  }
  t.source = cache.source;

  std::optional<RangeRef> location;
  const XmlElement* loc = x.child("location");
  if (loc != nullptr) {
    if (const auto ref = loc->attr("ref")) {
      std::string plain;
      // Absolute markers are removed before parsing, so "$A$3:$C$20" parses as "A3:C20".
      for (char c : *ref) {
        if (c != '$') plain += c;
      }
      location = RangeRef::parse(plain);
    }
  }
  if (!location) {
    xlsx::warnings_push_str(context.warnings,
                            fmt::format("PivotTable \"{}\" has no valid location; kept as plain cells", t.name));
    return std::nullopt;
  }

  std::vector<const XmlElement*> pivot_fields;
  if (const XmlElement* pf = x.child("pivotFields")) {
    for (const XmlElement& e : pf->children) {
      if (e.name == "pivotField") pivot_fields.push_back(&e);
    }
  }
  std::unordered_set<int64_t> seen;
  // Rows must be read before columns: `seen` then holds the row fields, so a field listed on both
  // axes stays only on rows.
  const std::vector<int64_t> row_indices = axis_indices(x.child("rowFields"), seen);
  const std::vector<int64_t> col_indices = axis_indices(x.child("colFields"), seen);
  std::vector<const XmlElement*> page_fields;
  if (const XmlElement* pf = x.child("pageFields")) {
    for (const XmlElement& e : pf->children) {
      if (e.name == "pageField") page_fields.push_back(&e);
    }
  }

  // The layout comes from the first real field on rows, else on columns; the -2 marker is passed
  // over.
  std::optional<int64_t> layout_index;
  for (int64_t i : row_indices) {
    if (i >= 0) {
      layout_index = i;
      break;
    }
  }
  if (!layout_index) {
    for (int64_t i : col_indices) {
      if (i >= 0) {
        layout_index = i;
        break;
      }
    }
  }
  if (layout_index && uint64_t(*layout_index) < pivot_fields.size()) {
    const XmlElement& f = *pivot_fields[size_t(*layout_index)];
    // A field's outline flag defaults to true, while the table-level fallback below defaults it to
    // false.
    t.layout = f.attr_bool("compact").value_or(true)   ? PivotLayout::Compact
               : f.attr_bool("outline").value_or(true) ? PivotLayout::Outline
                                                       : PivotLayout::Tabular;
    t.subtotals = f.attr_bool("defaultSubtotal").value_or(true);
    t.subtotals_top = f.attr_bool("subtotalTop").value_or(true);
  } else {
    t.layout = x.attr_bool("compact").value_or(true)    ? PivotLayout::Compact
               : x.attr_bool("outline").value_or(false) ? PivotLayout::Outline
                                                        : PivotLayout::Tabular;
  }
  t.grand_totals_rows = x.attr_bool("rowGrandTotals").value_or(true);
  t.grand_totals_cols = x.attr_bool("colGrandTotals").value_or(true);
  t.show_headers = x.attr_bool("showHeaders").value_or(true);
  t.style.clear();
  if (const XmlElement* style = x.child("pivotTableStyleInfo")) t.style = std::string(style->attr("name").value_or(""));

  const XmlElement* filters_element = x.child("filters");
  // This only warns; those definitions are otherwise ignored and the table is still built.
  if (x.child("calculatedItems") != nullptr || (filters_element != nullptr && filters_element->child("filter") != nullptr)) {
    xlsx::warnings_push_str(
        context.warnings, fmt::format("PivotTable \"{}\": calculated items and label/value filters are not supported", t.name));
  }

  std::vector<PivotFilter> page_filters;
  std::unordered_set<int64_t> page_seen;  // a field repeated among the pages is read once
  for (const XmlElement* pf : page_fields) {
    const auto fld = pf->attr_i64("fld");
    // Page fields with a missing, negative or repeated fld are skipped.
    if (!fld || *fld < 0 || !page_seen.insert(*fld).second) continue;
    const auto resolved = resolve_field(context.warnings, cache.fields, *fld);
    if (!resolved) continue;
    const std::vector<std::string>& texts = items_of(cache.fields[size_t(*fld)]);
    PivotFilter filter{resolved->name, std::nullopt};
    // An item attribute selects that single item; if it is out of range, `selected` stays empty,
    // meaning all items. Without an item attribute, the field's hidden items decide.
    if (const auto item = pf->attr_u32("item")) {
      if (*item < texts.size()) filter.selected = std::vector<std::string>{texts[*item]};
    } else if (uint64_t(*fld) < pivot_fields.size()) {
      filter.selected = visible_items(data_items(*pivot_fields[size_t(*fld)]), texts);
    }
    page_filters.push_back(std::move(filter));
  }

  std::vector<PivotFilter> hidden_filters;
  AxisFields rows = read_axis_fields(pivot_fields, cache.fields, context, row_indices, hidden_filters);
  AxisFields cols = read_axis_fields(pivot_fields, cache.fields, context, col_indices, hidden_filters);
  t.rows = std::move(rows.fields);
  t.columns = std::move(cols.fields);
  t.filters = std::move(page_filters);
  // Page filters come first in t.filters, followed by filters from hidden axis items.
  for (PivotFilter& f : hidden_filters) t.filters.push_back(std::move(f));

  if (rows.marker) {
    t.values_on_rows = true;
    // A marker after the last row field gives no position. For example, rows [a,b] with the marker
    // last give position 2, which is not below 2, so the result is nothing.
    t.values_position = rows.marker_position < t.rows.size() ? std::optional<size_t>(rows.marker_position) : std::nullopt;
  } else if (cols.marker) {
    t.values_on_rows = false;
    t.values_position = std::nullopt;
  } else {
    t.values_on_rows = x.attr_bool("dataOnRows").value_or(false);
    t.values_position = std::nullopt;
    if (t.values_on_rows) {
      if (const auto p = x.attr_u32("dataPosition"); p && *p < t.rows.size()) t.values_position = *p;
    }
  }

  if (const XmlElement* data_fields = x.child("dataFields")) {
    for (const XmlElement& df : data_fields->children) {
      if (df.name != "dataField") continue;
      const auto fld = df.attr_u32("fld");
      // A data field with a missing or out-of-range fld is dropped without a warning.
      if (!fld || *fld >= cache.fields.size()) continue;
      PivotValue v;
      v.source_col = cache.fields[*fld].name;
      // With no subtotal attribute, v.func keeps its default.
      if (const auto sub = df.attr("subtotal")) {
        const auto* e = std::find_if(std::begin(kFuncs), std::end(kFuncs), [&](const auto& f) { return f.subtotal == *sub; });
        if (e != std::end(kFuncs)) {
          v.func = e->func;
        } else {
          xlsx::warnings_push_str(context.warnings, fmt::format("PivotTable function {} is not supported; using Sum", *sub));
        }
      }
      // A show-as value found in the extension list takes precedence over the showDataAs
      // attribute.
      if (const auto rank = xlsx::data_field_show_as(df.child("extLst"))) {
        if (*rank == "rankDescending") {
          v.show_as = ShowAs::Rank;
        } else {
          xlsx::warnings_push_str(context.warnings, fmt::format("PivotTable show-values-as {} is not supported", *rank));
        }
      } else if (const auto as = df.attr("showDataAs")) {
        const auto* e = std::find_if(std::begin(kShowAs), std::end(kShowAs), [&](const auto& s) { return s.text == *as; });
        if (e != std::end(kShowAs)) {
          v.show_as = e->show_as;
        } else {
          xlsx::warnings_push_str(context.warnings, fmt::format("PivotTable show-values-as {} is not supported", *as));
        }
      }
      // Id 0 is skipped. Built-in codes are checked before the workbook's own formats, and an
      // unknown id leaves no format.
      if (const auto id = df.attr_u32("numFmtId"); id && *id != 0) {
        const auto* b = std::find_if(xlsx::builtin_num_fmts.begin(), xlsx::builtin_num_fmts.end(),
                                     [&](const auto& f) { return f.id == *id; });
        if (b != xlsx::builtin_num_fmts.end()) {
          v.number_format = std::string(b->code);
        } else if (auto it = context.num_fmts.find(*id); it != context.num_fmts.end()) {
          v.number_format = it->second;
        }
      }
      if (const auto name = df.attr("name")) {
        v.name = std::string(*name);
      } else {
        // The default name is built from the caption and the column, e.g. "Sum of Amount".
        v.name = fmt::format("{} of {}", caption_of(v.func), v.source_col);
      }
      t.values.push_back(std::move(v));
    }
  }

  // Every cache field with a formula and a non-blank name becomes a calculated field, keeping the
  // first of each name. For example, " Price*2 " becomes "=Price*2".
  NameSet calculated;
  for (const CacheField& f : cache.fields) {
    if (!f.formula || core::trim_white_space(f.name).empty()) continue;
    if (!calculated.insert(f.name)) continue;
    std::string formula(core::trim_white_space(*f.formula));
    if (!formula.starts_with('=')) formula.insert(formula.begin(), '=');
    t.calculated_fields.push_back(PivotCalcField{f.name, std::move(formula)});
  }

  t.anchor = location->start;
  RangeRef last = *location;
  // The range grows upward over the page filter rows, one row per page field plus one. For
  // example, two page fields move start row r to r-3, clamped at 0.
  if (!page_fields.empty()) {
    const uint64_t up = uint64_t(page_fields.size()) + 1;
    last.start.row = last.start.row >= up ? uint32_t(last.start.row - up) : 0;
  }
  t.last_range = last;
  return t;
}

}  // namespace

// Maps each cacheId to its relationship target. Entries lacking either attribute, or whose
// relationship id has no match, are skipped, and a repeated cacheId keeps the last target.
PivotCacheMap read_cache_map(const XmlElement& workbook, std::span<const Relationship> workbook_rels) {
  PivotCacheMap map;
  for (const XmlElement& caches : workbook.children) {
    if (caches.name != "pivotCaches") continue;
    for (const XmlElement& c : caches.children) {
      if (c.name != "pivotCache") continue;
      const auto id = c.attr_u32("cacheId");
      const auto rel_id = c.attr("id");
      if (!id || !rel_id) continue;
      for (const Relationship& r : workbook_rels) {
        if (r.id == *rel_id) {
          map.cache_parts[*id] = r.target;
          break;
        }
      }
    }
  }
  return map;
}

// An error reading any relationship list or part ends the whole sheet with that error. A missing
// root, an unfound cache or a failed cache read only skips that table.
std::expected<std::vector<PivotTable>, XlsxError> read(XlsxReadContext& context, PivotCacheMap& caches,
                                                       std::string_view sheet_part, std::string_view sheet_name) {
  auto rels = package::read_rels(context.package, sheet_part);
  if (!rels) return std::unexpected(std::move(rels.error()));
  std::vector<PivotTable> out;
  for (const Relationship& rel : *rels) {
    if (rel.rel_type != "pivotTable" || rel.external) continue;
    auto root = read_pivot_part(context, rel.target);
    if (!root) return std::unexpected(std::move(root.error()));
    if (!*root) continue;
    const XmlElement& x = **root;
    if (x.name != "pivotTableDefinition") {
      xlsx::warnings_push_str(context.warnings, fmt::format("{} is not a PivotTable definition; skipped", rel.target));
      continue;
    }
    auto table_rels = package::read_rels(context.package, rel.target);
    if (!table_rels) return std::unexpected(std::move(table_rels.error()));
    std::optional<std::string> cache_part;
    for (const Relationship& r : *table_rels) {
      if (r.rel_type == "pivotCacheDefinition" && !r.external) {
        cache_part = r.target;
        break;
      }
    }
    if (!cache_part) {
      if (const auto id = x.attr_u32("cacheId")) {
        if (auto it = caches.cache_parts.find(*id); it != caches.cache_parts.end()) cache_part = it->second;
      }
    }
    if (!cache_part) {
      xlsx::warnings_push_str(context.warnings,
                              fmt::format("PivotTable in {} has no cache; kept as plain cells", rel.target));
      continue;
    }
    // The read result is stored even when reading failed, so a failing cache part is not read
    // again for later tables.
    auto known = caches.caches.find(*cache_part);
    if (known == caches.caches.end()) {
      known = caches.caches.emplace(*cache_part, read_cache(context, *cache_part, sheet_name)).first;
    }
    if (!known->second) continue;
    if (auto table = build_table(context, x, *known->second, caches.next_id)) {
      out.push_back(std::move(*table));
      // Ids advance only for tables that were built, and stop at UINT32_MAX instead of wrapping.
      if (caches.next_id != UINT32_MAX) ++caches.next_id;
    }
  }
  return out;
}

}  // namespace tabryn::pivot
