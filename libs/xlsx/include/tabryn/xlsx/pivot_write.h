// Pivot tables of a save: the cache built from each table's source range (definition and records
// parts), the workbook's list of caches, and the table definition parts that describe the report's
// layout. The report's cells themselves are written by the worksheet writer as ordinary cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/date.h"
#include "tabryn/core/value.h"
#include "tabryn/model/pivot.h"
#include "tabryn/xlsx/package_write.h"

namespace tabryn {
struct Workbook;
}

namespace tabryn::pivot {

// A source range above this many cells gets no cache: the table is left out of the file.
inline constexpr uint64_t kMaxSourceCells = 10'000'000;
// Records times cache fields with a column above this: the cache is written without records.
inline constexpr uint64_t kMaxRecordValues = 2'000'000;
// Distinct items one field lists; later new values are written inline in the records.
inline constexpr size_t kMaxItemsPerField = 1'048'576;
// Cache fields of one cache, source columns, date levels and calculated fields together.
inline constexpr size_t kMaxCacheFields = 16'384;

struct PivotCacheRef {
  uint32_t cache_id = 0;
  std::string target;  // "pivotCache/pivotCacheDefinition{n}.xml", relative to the workbook part
};

// What kinds of values one source column holds.
struct FieldStats {
  double min = 0;
  double max = 0;
  bool has_blank = false;
  bool has_text = false;
  bool has_number = false;
  bool has_fraction = false;
  bool has_bool = false;
  bool has_error = false;
  bool has_long_text = false;
};

// The identity of a shared item: texts by their full Unicode lowercase, numbers by their bits with
// -0 taken as 0.
struct ItemKey {
  enum class Kind : uint8_t { Empty, Number, Text, Bool, Error };
  Kind kind = Kind::Empty;
  uint64_t bits = 0;  // number bits, boolean or error code
  std::string text;   // lowercase text
  bool operator==(const ItemKey&) const = default;
};

struct ItemKeyHash {
  size_t operator()(const ItemKey& k) const noexcept;
};

struct DateGroupPlan {
  std::optional<size_t> par;  // the cache field of the next coarser level
  size_t base = 0;            // the cache field whose column is grouped
  double start = 0;
  double end = 0;
  DateGroup kind = DateGroup::None;
  std::vector<std::string> items;
};

struct CacheFieldPlan {
  std::optional<DateGroupPlan> group;
  std::string name;
  std::vector<Value> items;  // distinct values in order of first appearance (shared fields only)
  std::optional<std::string> formula;  // calculated fields, without a leading "="
  std::optional<uint32_t> column;      // offset from the source range's first column
  FieldStats stats;
  std::unordered_map<ItemKey, uint32_t, ItemKeyHash> item_index;
  bool shared = false;
};

struct PivotTablePlan {
  std::string part_name;  // "xl/pivotTables/pivotTable{m}.xml"
  std::vector<CacheFieldPlan> fields;
  std::vector<std::optional<size_t>> axis_map;  // row fields, then column fields
  size_t sheet = 0;
  size_t pivot = 0;
  uint32_t cache_id = 0;
};

// The pivot state of one save: filled sheet by sheet by write_cache, read by the workbook part and
// consumed by write_table.
struct PivotWriteState {
  std::vector<PivotCacheRef> caches;
  std::vector<PivotTablePlan> tables;
  uint32_t table_count = 0;
};

// The numFmtId the styles part gives a number-format code, or nothing.
using NumFmtLookup = std::function<std::optional<uint32_t>(std::string_view code)>;

// Writes the caches of the pivot tables of sheet `sheet`: the cache definition and records parts,
// the table's relationships part and the sheet's relationship to the table part, and leaves a plan
// for write_table. A table whose source does not resolve, lies on a missing sheet or covers more
// than kMaxSourceCells cells is left out of the file. Never fails.
void write_cache(PivotWriteState& state, const Workbook& workbook, size_t sheet, PackageParts& parts,
                 Relationships& sheet_rels);

// The workbook part's "pivotCaches" element, adding one workbook relationship per cache; empty when
// no cache was written.
std::string write_pivot_caches(const PivotWriteState& state, Relationships& workbook_rels);

// The distinct number-format codes of the value fields of every planned table, in order of first
// appearance, for the styles part to number.
std::vector<std::string> collect_value_formats(const PivotWriteState& state, const Workbook& workbook);

// Adds one table definition part per plan, in plan order, and consumes the plans. A plan whose
// sheet or table is gone is dropped. Never fails.
void write_table(PivotWriteState& state, const Workbook& workbook, PackageParts& parts,
                 const NumFmtLookup& num_fmt_id_of);

// ---- helpers shared by the writers (and tested on their own) ----

// Appends "rowFields" or "colFields" with one "field" per index, and the Values pseudo-field
// (x "-2") before the index at `position` or after the last; nothing when both are absent.
void write_axis_fields(std::string& out, std::string_view element, const std::vector<size_t>& indices, bool pseudo,
                       size_t position);

// The text of an item: numbers the General way, texts unchanged, "TRUE"/"FALSE", error texts, an
// array as its first element, empty as "(blank)".
std::string value_text(const Value& value);
// Equal after full Unicode lowercasing.
bool names_equal(std::string_view a, std::string_view b);
ItemKey item_key(const Value& value);
void note_value(FieldStats& stats, const Value& value);
// "<" start, the kind's items, ">" end.
std::vector<std::string> date_group_items(DateSystem ds, DateGroup kind, double start, double end);
// One empty value element ("n", "s", "b", "e", "d" or "m").
std::string write_cache_value(const Value& value, DateSystem ds, bool numbers_as_dates);
void append_cache_value(std::string& out, const Value& value, DateSystem ds, bool numbers_as_dates);
// "2024-03-01T00:00:00", or nothing outside the date range.
std::optional<std::string> iso_date_text(DateSystem ds, double serial);

struct ResolvedSource {
  RangeRef range;
  size_t sheet = 0;
  std::string element;  // the "worksheetSource" element
};
// A table's source text as a range on a sheet: a table name, "Sheet!range", a range on the pivot
// table's own sheet or a defined name (followed to depth 4); whole rows and columns are cut to the
// sheet's used range.
std::optional<ResolvedSource> resolve_cache_source(const Workbook& workbook, std::string_view source,
                                                   size_t pivot_sheet, int depth);
std::string worksheet_source_ref(std::string_view sheet_name, const RangeRef& range);

}  // namespace tabryn::pivot
