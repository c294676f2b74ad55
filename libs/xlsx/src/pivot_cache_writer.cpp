// The pivot cache of each pivot table, built at save time from the table's source range: the cache
// definition (source, fields with their statistics, shared items and date groups, calculated
// fields), the records when they are not too many, the relationships that tie table, cache and
// sheet together, and the plan the table writer works from.
#include "tabryn/xlsx/pivot_write.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "pivot_names.h"
#include "tabryn/core/text.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::pivot {

namespace {

// Namespaces of both generated parts, and the content types they are registered under.
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelsNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kDefinitionType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml";
constexpr std::string_view kRecordsType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheRecords+xml";

// Every column that a band row leaves unfilled points at this one value.
const Value kEmptyValue;

// An array counts by what to_scalar gives for it.
bool holds_value(const Value& v) { return v.is_array() ? !v.to_scalar().is_empty() : !v.is_empty(); }

// Calls `f(values)` for every data row of the source (below its header row) that holds a value in
// one of its columns; `values` has one entry per column. Stored rows are walked band by band, so a
// sparse source costs what it holds; a sheet with spilled values is read cell by cell.
template <class F>
void for_each_record(const Sheet& sheet, const RangeRef& source, F&& f) {
  // A source of one row holds only its header and has no records.
  if (source.end.row == source.start.row) return;
  const uint32_t first_row = source.start.row + 1;
  const uint32_t c0 = source.start.col, c1 = source.end.col;
  const size_t width = size_t(c1 - c0) + 1;
  std::vector<const Value*> values(width, &kEmptyValue);
  if (!sheet.spill_values.empty()) {
    // storage is sized once and never resized, so the pointers in values stay valid for the whole
    // call.
    std::vector<Value> storage(width);
    for (uint32_t r = first_row; r <= source.end.row; ++r) {
      bool any = false;
      for (size_t i = 0; i < width; ++i) {
        storage[i] = sheet.cell_value(r, c0 + uint32_t(i));
        values[i] = &storage[i];
        any = any || holds_value(storage[i]);
      }
      if (any) f(std::span<const Value* const>(values));
    }
    return;
  }
  // touched lists the columns set by the previous row, so only those are reset to kEmptyValue
  // rather than every column.
  std::vector<size_t> touched;
  for (const BandEntry& entry : sheet.cells.bands()) {
    // A band holds 64 rows, so band 2 covers rows 128 to 191. Bands wholly above the first data
    // row are passed over, and the walk stops at the first band below the source, taking bands in
    // ascending order.
    const uint64_t band_first = uint64_t(entry.number) * 64;
    if (band_first + 63 < first_row) continue;
    if (band_first > source.end.row) break;
    for (const BandRow& row : entry.band->rows) {
      if (row.row < first_row) continue;
      if (row.row > source.end.row) break;
      for (size_t i : touched) values[i] = &kEmptyValue;
      touched.clear();
      bool any = false;
      // lower_bound needs the row's cells sorted by column; from the first cell at or after c0,
      // the loop reads only up to c1.
      auto it = std::lower_bound(row.cells.begin(), row.cells.end(), c0,
                                 [](const CellSlot& s, uint32_t c) { return s.col < c; });
      for (; it != row.cells.end() && it->col <= c1; ++it) {
        // Empty cells stay on kEmptyValue. The pointers in values aim into the row's own cells and
        // are used only during the call to f.
        if (it->value.is_empty()) continue;
        const size_t i = it->col - c0;
        values[i] = &it->value;
        touched.push_back(i);
        any = any || holds_value(it->value);
      }
      if (any) f(std::span<const Value* const>(values));
    }
  }
}

// Field names from the header row, made unique without regard to case: a repeated name gets 2,
// then the number after the last one used for that name, skipping any that are taken.
std::vector<std::string> header_names(const Sheet& sheet, const RangeRef& source) {
  // Example: headers "Sales", "sales" and "Sales2" give "Sales", "sales2" and then, because
  // "sales2" is taken, "Sales22". An empty fourth header gives "Column4", counted from 1.
  std::vector<std::string> names;
  std::unordered_set<std::string> taken;
  std::unordered_map<std::string, uint64_t> last_number;
  for (uint32_t c = source.start.col; c <= source.end.col; ++c) {
    const Value v = sheet.cell_value(source.start.row, c);
    std::string name = holds_value(v) ? std::string(core::trim_white_space(value_text(v))) : std::string();
    if (name.empty()) name = fmt::format("Column{}", c - source.start.col + 1);
    const std::string lower = core::unicode_lower(name);
    if (taken.insert(lower).second) {
      names.push_back(std::move(name));
      continue;
    }
    uint64_t& n = last_number[lower];
    n = n == 0 ? 2 : n + 1;
    while (taken.contains(core::unicode_lower(fmt::format("{}{}", name, n)))) ++n;
    std::string unique = fmt::format("{}{}", name, n);
    taken.insert(core::unicode_lower(unique));
    names.push_back(std::move(unique));
  }
  return names;
}


// DateGroup::None, and any value outside the switch, gives "range".
std::string_view group_by_text(DateGroup kind) {
  switch (kind) {
    case DateGroup::None: break;
    case DateGroup::Years: return "years";
    case DateGroup::Quarters: return "quarters";
    case DateGroup::Months: return "months";
    case DateGroup::Days: return "days";
  }
  return "range";
}

// Names for the extra cache fields that apply_date_groups adds; None gives "Group".
std::string_view group_field_name(DateGroup kind) {
  switch (kind) {
    case DateGroup::None: break;
    case DateGroup::Years: return "Years";
    case DateGroup::Quarters: return "Quarters";
    case DateGroup::Months: return "Months";
    case DateGroup::Days: return "Days";
  }
  return "Group";
}

// Finest first: days, months, quarters, years (the enumeration runs the other way).
int fineness(DateGroup kind) { return -int(kind); }

// Collects, per cache field, the distinct date kinds that row and column fields ask of it, in
// first-asked order. A field qualifies only if its values are numbers alone and its minimum and
// maximum both convert to date-times. The finest kind groups the column's own field. Each coarser
// kind gets a new cache field with no column, named "Years", then "Years2" and so on when taken,
// and each group's par points at the next coarser one.
void apply_date_groups(const PivotTable& table, std::vector<CacheFieldPlan>& fields, const FirstByName& by_name,
                       DateSystem ds) {
  std::vector<std::pair<size_t, std::vector<DateGroup>>> requests;
  std::unordered_map<size_t, size_t> request_of;  // cache field -> position in `requests`
  auto ask = [&](const PivotField& f) {
    if (f.date_group == DateGroup::None) return;
    const auto i = by_name.find(f.source_col);
    if (!i) return;
    const FieldStats& s = fields[*i].stats;
    if (!s.has_number || s.has_text || s.has_bool || s.has_error) return;
    if (!core::serial_to_datetime(ds, s.min) || !core::serial_to_datetime(ds, s.max)) return;
    const auto [at, added] = request_of.try_emplace(*i, requests.size());
    if (added) requests.push_back({*i, {}});
    std::vector<DateGroup>& kinds = requests[at->second].second;
    if (std::find(kinds.begin(), kinds.end(), f.date_group) == kinds.end()) kinds.push_back(f.date_group);
  };
  for (const PivotField& f : table.rows) ask(f);
  for (const PivotField& f : table.columns) ask(f);

  NameSet taken;
  for (const CacheFieldPlan& f : fields) taken.insert(f.name);
  for (auto& [field, kinds] : requests) {
    std::stable_sort(kinds.begin(), kinds.end(), [](DateGroup a, DateGroup b) { return fineness(a) < fineness(b); });
    // The range runs from the first day to the day after the last: min 45000.5 and max 45100.2
    // give start 45000 and end 45101.
    const double start = std::floor(fields[field].stats.min);
    const double end = std::floor(fields[field].stats.max) + 1;
    fields[field].group = DateGroupPlan{std::nullopt, field, start, end, kinds[0], date_group_items(ds, kinds[0], start, end)};
    size_t previous = field;
    // Extra groups stop once the field list reaches kMaxCacheFields; the finest group set just
    // above is kept regardless.
    for (size_t k = 1; k < kinds.size() && fields.size() < kMaxCacheFields; ++k) {
      const std::string base(group_field_name(kinds[k]));
      std::string name = base;
      for (uint64_t n = 2; taken.contains(name); ++n) name = fmt::format("{}{}", base, n);
      taken.insert(name);
      CacheFieldPlan added;
      added.name = std::move(name);
      added.group = DateGroupPlan{std::nullopt, field, start, end, kinds[k], date_group_items(ds, kinds[k], start, end)};
      fields.push_back(std::move(added));
      // par is set on the previous field after the push, so for days, months and years the chain
      // runs days, then months, then years.
      fields[previous].group->par = fields.size() - 1;
      previous = fields.size() - 1;
    }
  }
}

// One entry per row field and then per column field, giving the cache field that shows it, or an
// empty entry when its source_col names no column.
std::vector<std::optional<size_t>> build_axis_map(const PivotTable& table, std::vector<CacheFieldPlan>& fields,
                                                  const FirstByName& by_name) {
  // The first field grouping each (base field, kind).
  std::unordered_map<uint64_t, size_t> grouped;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Packing base and kind as base * 8 + kind stays unique while the enumeration has fewer than
    // eight values. The first field for each key wins.
    if (const auto& g = fields[i].group) grouped.try_emplace(uint64_t(g->base) * 8 + uint64_t(g->kind), i);
  }
  std::vector<std::optional<size_t>> map;
  auto place = [&](const PivotField& f) {
    const auto found = by_name.find(f.source_col);
    if (!found) {
      map.emplace_back();
      return;
    }
    // A date kind that apply_date_groups refused, for example because the column holds text, finds
    // no key and falls back to the plain column.
    if (f.date_group != DateGroup::None) {
      if (auto it = grouped.find(uint64_t(*found) * 8 + uint64_t(f.date_group)); it != grouped.end()) {
        map.emplace_back(it->second);
        return;
      }
    }
    map.emplace_back(*found);
    // A plain column on an axis gets shared items; one that carries a date group does not.
    if (!fields[*found].group) fields[*found].shared = true;
  };
  for (const PivotField& f : table.rows) place(f);
  for (const PivotField& f : table.columns) place(f);
  return map;
}

// Writes only the statistics that set an attribute. Mixed types means two or more of number, text,
// bool and error, with blanks not counted. Numbers with blanks, for example, give
// containsString="0", containsBlank, containsNumber, min and max, but no
// containsSemiMixedTypes="0", which also needs no blank, bool or error.
void append_stats_attrs(std::string& out, const FieldStats& s) {
  if (!s.has_text) {
    if (!s.has_blank && !s.has_bool && !s.has_error) out += " containsSemiMixedTypes=\"0\"";
    out += " containsString=\"0\"";
  }
  if (s.has_blank) out += " containsBlank=\"1\"";
  if (int(s.has_number) + int(s.has_text) + int(s.has_bool) + int(s.has_error) >= 2) out += " containsMixedTypes=\"1\"";
  if (s.has_number) {
    out += " containsNumber=\"1\"";
    if (!s.has_fraction) out += " containsInteger=\"1\"";
    out += " minValue=\"" + xml::format_number(s.min) + "\" maxValue=\"" + xml::format_number(s.max) + "\"";
  }
  if (s.has_long_text) out += " longText=\"1\"";
}

// A grouped field gets built-in date format 14 and date statistics. A calculated field gets
// databaseField="0" and no sharedItems. An added group field, having no column, writes only its
// fieldGroup. Only shared fields list their items, in first-seen order.
void append_cache_field(std::string& out, const CacheFieldPlan& f, DateSystem ds) {
  out += "<cacheField name=\"";
  xml::append_escaped_attr(out, f.name);
  out += f.group ? "\" numFmtId=\"14\"" : "\" numFmtId=\"0\"";
  if (f.formula) {
    out += " formula=\"";
    xml::append_escaped_attr(out, *f.formula);
    out += "\"";
  }
  if (!f.column) out += " databaseField=\"0\"";
  out += ">";
  if (f.column) {
    out += "<sharedItems";
    if (f.group) {
      out += " containsSemiMixedTypes=\"0\" containsNonDate=\"0\" containsDate=\"1\" containsString=\"0\"";
      if (f.stats.has_blank) out += " containsBlank=\"1\"";
      const auto lo = iso_date_text(ds, f.stats.min);
      const auto hi = iso_date_text(ds, f.stats.max);
      // min and max dates are written only when both convert to ISO dates.
      if (lo && hi) out += " minDate=\"" + *lo + "\" maxDate=\"" + *hi + "\"";
    } else {
      append_stats_attrs(out, f.stats);
    }
    if (f.shared) {
      out += fmt::format(" count=\"{}\">", f.items.size());
      for (const Value& v : f.items) append_cache_value(out, v, ds, false);
      out += "</sharedItems>";
    } else {
      out += "/>";
    }
  }
  if (f.group) {
    const DateGroupPlan& g = *f.group;
    out += "<fieldGroup";
    // par is written only for a group that has a coarser group above it.
    if (g.par) out += fmt::format(" par=\"{}\"", *g.par);
    out += fmt::format(" base=\"{}\"><rangePr groupBy=\"{}\"", g.base, group_by_text(g.kind));
    const auto start = iso_date_text(ds, g.start);
    const auto end = iso_date_text(ds, g.end);
    if (start && end) out += " startDate=\"" + *start + "\" endDate=\"" + *end + "\"";
    out += fmt::format("/><groupItems count=\"{}\">", g.items.size());
    for (const std::string& item : g.items) {
      out += "<s v=\"";
      xml::append_escaped_attr(out, item);
      out += "\"/>";
    }
    out += "</groupItems></fieldGroup>";
  }
  out += "</cacheField>";
}

// The table's calculated fields as cache fields: formula and name trimmed (one leading "=" off the
// formula); blank ones and those named like an existing field are left out.
void add_calculated_fields(const PivotTable& table, std::vector<CacheFieldPlan>& fields) {
  NameSet taken;
  for (const CacheFieldPlan& f : fields) taken.insert(f.name);
  for (const PivotCalcField& calc : table.calculated_fields) {
    if (fields.size() >= kMaxCacheFields) return;
    // For example, " = Sales * 2" is kept as "Sales * 2", while a formula that is only "=" ends up
    // blank and is skipped.
    std::string_view formula = core::trim_white_space(calc.formula);
    if (!formula.empty() && formula.front() == '=') formula = core::trim_white_space(formula.substr(1));
    if (formula.empty() || core::trim_white_space(calc.name).empty()) continue;
    // A taken name, compared under Unicode lowercase, is skipped. A kept name is added to the set,
    // so a second calculated field with that name is skipped too.
    if (!taken.insert(calc.name)) continue;
    CacheFieldPlan f;
    f.name = calc.name;
    f.formula = std::string(formula);
    fields.push_back(std::move(f));
  }
}

// Builds one table's cache in two passes over the source: the first counts records and gathers
// statistics, and the second collects shared items and writes the records. A table whose source
// does not resolve, whose range exceeds kMaxSourceCells or whose sheet is gone writes nothing and
// takes no cache or table number.
void write_one(PivotWriteState& state, const Workbook& wb, size_t sheet_index, size_t pivot_index, PackageParts& parts,
               Relationships& sheet_rels) {
  const PivotTable& table = wb.sheets[sheet_index]->pivots[pivot_index];
  const auto source = resolve_cache_source(wb, table.source, sheet_index, 0);
  if (!source) return;
  const RangeRef& range = source->range;
  if (range.rows() * range.cols() > kMaxSourceCells) return;
  const Sheet* src = wb.sheet(source->sheet);
  if (src == nullptr) return;
  const DateSystem ds = wb.date_system;

  std::vector<CacheFieldPlan> fields;
  {
    std::vector<std::string> names = header_names(*src, range);
    fields.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      fields[i].name = std::move(names[i]);
      fields[i].column = uint32_t(i);
    }
  }
  const size_t columns = fields.size();
  FirstByName by_name;
  // header_names already made the names unique without regard to case, so each name maps to its
  // own column.
  for (size_t i = 0; i < columns; ++i) by_name.add(fields[i].name, i);

  uint64_t records = 0;
  for_each_record(*src, range, [&](std::span<const Value* const> row) {
    ++records;
    for (size_t i = 0; i < columns; ++i) note_value(fields[i].stats, *row[i]);
  });

  // Date groups can append fields after the source columns, so the loops that read row values use
  // columns, not fields.size().
  apply_date_groups(table, fields, by_name, ds);
  std::vector<std::optional<size_t>> axis_map = build_axis_map(table, fields, by_name);
  NameSet axis_names;
  for (const PivotField& f : table.rows) axis_names.insert(f.source_col);
  for (const PivotField& f : table.columns) axis_names.insert(f.source_col);
  // A filter field that is not also a row or column field is given shared items here.
  for (const PivotFilter& filter : table.filters) {
    if (axis_names.contains(filter.source_col)) continue;
    if (const auto i = by_name.find(filter.source_col)) fields[*i].shared = true;
  }
  // Grouped columns never share items, and a column with any text, bool or error always does. A
  // column of numbers alone shares only when an axis or a filter asked for it.
  for (size_t i = 0; i < columns; ++i) {
    CacheFieldPlan& f = fields[i];
    if (f.group) {
      f.shared = false;
    } else if (f.stats.has_text || f.stats.has_bool || f.stats.has_error) {
      f.shared = true;
    }
  }

  // When records times columns exceeds kMaxRecordValues, no records part is written and the
  // definition gets saveData="0"; shared items are still collected.
  const bool with_records = records * columns <= kMaxRecordValues;
  std::string records_xml;
  if (with_records) {
    records_xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<pivotCacheRecords xmlns=\"";
    records_xml += kMainNs;
    records_xml += "\" xmlns:r=\"";
    records_xml += kRelsNs;
    records_xml += fmt::format("\" count=\"{}\">", records);
  }
  std::vector<size_t> shared_fields;
  for (size_t i = 0; i < columns; ++i) {
    if (fields[i].shared) shared_fields.push_back(i);
  }
  if (with_records || !shared_fields.empty()) {
    for_each_record(*src, range, [&](std::span<const Value* const> row) {
      if (with_records) records_xml += "<r>";
      for (size_t i = 0; i < columns; ++i) {
        CacheFieldPlan& f = fields[i];
        const Value& v = *row[i];
        if (f.shared) {
          // Values are matched by item_key. Once a field holds kMaxItemsPerField items, an unseen
          // value gets no position and is written inline in its record.
          ItemKey key = item_key(v);
          std::optional<uint32_t> position;
          if (auto it = f.item_index.find(key); it != f.item_index.end()) {
            position = it->second;
          } else if (f.items.size() < kMaxItemsPerField) {
            position = uint32_t(f.items.size());
            f.item_index.emplace(std::move(key), *position);
            f.items.push_back(v.is_array() ? v.to_scalar() : v);
          }
          // Without records, this pass only collects items.
          if (!with_records) continue;
          if (position) {
            char digits[16];
            // 16 bytes hold any uint32_t, which has at most 10 digits.
            const auto end = std::to_chars(digits, digits + sizeof digits, *position).ptr;
            records_xml += "<x v=\"";
            records_xml.append(digits, end);
            records_xml += "\"/>";
          } else {
            append_cache_value(records_xml, v, ds, false);
          }
        } else if (with_records) {
          // Non-shared values go inline; the last argument tells append_cache_value whether the
          // column carries a date group.
          append_cache_value(records_xml, v, ds, f.group.has_value());
        }
      }
      if (with_records) records_xml += "</r>";
    });
  }
  if (with_records) records_xml += "</pivotCacheRecords>";

  // Calculated fields are added after the records are written, so they have no values there and
  // come last in the field list.
  add_calculated_fields(table, fields);

  // Numbers are taken only once the table is sure to be written. n counts caches and m counts
  // tables across every sheet of this state, each starting from 1.
  const uint32_t n = uint32_t(state.caches.size() + 1);
  const uint32_t m = state.table_count + 1;
  state.table_count = m;

  std::string definition = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<pivotCacheDefinition xmlns=\"";
  definition += kMainNs;
  definition += "\" xmlns:r=\"";
  definition += kRelsNs;
  definition += "\"";
  if (with_records) {
    Relationships cache_rels;
    const std::string id = cache_rels.add("pivotCacheRecords", fmt::format("pivotCacheRecords{}.xml", n));
    parts.add_part(fmt::format("xl/pivotCache/_rels/pivotCacheDefinition{}.xml.rels", n), std::nullopt,
                   cache_rels.to_xml());
    parts.add_part(fmt::format("xl/pivotCache/pivotCacheRecords{}.xml", n), kRecordsType, std::move(records_xml));
    // The definition's r:id names the records part through the definition's own relationships.
    definition += fmt::format(" r:id=\"{}\" recordCount=\"{}\"", id, records);
  } else {
    definition += " saveData=\"0\"";
  }
  // refreshOnLoad asks the opening application to rebuild the table from its source.
  definition +=
      " refreshOnLoad=\"1\" refreshedBy=\"Tabryn\" createdVersion=\"6\" refreshedVersion=\"6\" "
      "minRefreshableVersion=\"3\"><cacheSource type=\"worksheet\">";
  definition += source->element;
  definition += fmt::format("</cacheSource><cacheFields count=\"{}\">", fields.size());
  for (const CacheFieldPlan& f : fields) append_cache_field(definition, f, ds);
  definition += "</cacheFields></pivotCacheDefinition>";
  parts.add_part(fmt::format("xl/pivotCache/pivotCacheDefinition{}.xml", n), kDefinitionType, std::move(definition));

  // The cache number and path are kept for write_pivot_caches. The sheet is then tied to the
  // table, and the table to the cache definition.
  state.caches.push_back({n, fmt::format("pivotCache/pivotCacheDefinition{}.xml", n)});
  sheet_rels.add("pivotTable", fmt::format("../pivotTables/pivotTable{}.xml", m));
  Relationships table_rels;
  table_rels.add("pivotCacheDefinition", fmt::format("../pivotCache/pivotCacheDefinition{}.xml", n));
  parts.add_part(fmt::format("xl/pivotTables/_rels/pivotTable{}.xml.rels", m), std::nullopt, table_rels.to_xml());

  // The plan gives the table writer the final field list, with added group and calculated fields,
  // and the axis map into it.
  PivotTablePlan plan;
  plan.part_name = fmt::format("xl/pivotTables/pivotTable{}.xml", m);
  plan.fields = std::move(fields);
  plan.axis_map = std::move(axis_map);
  plan.sheet = sheet_index;
  plan.pivot = pivot_index;
  plan.cache_id = n;
  state.tables.push_back(std::move(plan));
}

}  // namespace

// Every pivot of the sheet, in order. Those that write_one skips leave no gap in the numbering.
void write_cache(PivotWriteState& state, const Workbook& workbook, size_t sheet, PackageParts& parts,
                 Relationships& sheet_rels) {
  const Sheet* s = workbook.sheet(sheet);
  if (s == nullptr) return;
  for (size_t i = 0; i < s->pivots.size(); ++i) write_one(state, workbook, sheet, i, parts, sheet_rels);
}

// Nothing when no cache was written. Otherwise each cache gets a workbook relationship, and its
// cacheId is the number its parts were named with.
std::string write_pivot_caches(const PivotWriteState& state, Relationships& workbook_rels) {
  if (state.caches.empty()) return {};
  std::string out = "<pivotCaches>";
  for (const PivotCacheRef& c : state.caches) {
    const std::string id = workbook_rels.add("pivotCacheDefinition", c.target);
    out += fmt::format("<pivotCache cacheId=\"{}\" r:id=\"{}\"/>", c.cache_id, id);
  }
  out += "</pivotCaches>";
  return out;
}

}  // namespace tabryn::pivot
