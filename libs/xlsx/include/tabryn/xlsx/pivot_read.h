// Pivot tables read from a package: the workbook's map of pivot caches, the little kept of each
// cache definition (source, field names, item texts, date groups, formulas), and the table
// definitions of a sheet turned into model records. What cannot be described stays as plain cells,
// with a sentence in the import report; nothing here fails the open except a part too large.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tabryn/model/pivot.h"
#include "tabryn/xlsx/error.h"
#include "tabryn/xlsx/import_warnings.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
struct XlsxReadContext;
}

namespace tabryn::pivot {

// A pivot table or cache definition part above this is skipped (its table stays as plain cells):
// the definitions describe layout, not data, and their trees cost many times their bytes.
inline constexpr uint64_t kMaxPivotPartBytes = 16 * 1024 * 1024;
// Cache fields kept of one cache; later ones are ignored.
inline constexpr size_t kMaxReadCacheFields = 16'384;
// Item texts kept of one cache field or field group.
inline constexpr size_t kMaxReadItems = 1'048'576;

struct CacheFieldGroup {
  std::optional<uint32_t> base;
  DateGroup date_group = DateGroup::None;  // None: a grouping the model cannot hold
  std::vector<std::string> items;
};

struct CacheField {
  std::optional<CacheFieldGroup> group;
  std::string name;
  std::vector<std::string> items;
  std::optional<std::string> formula;
  bool database_field = true;
};

struct PivotCacheInfo {
  std::string source;
  std::vector<CacheField> fields;
};

struct PivotCacheMap {
  std::unordered_map<uint32_t, std::string> cache_parts;  // cacheId -> cache definition part
  std::unordered_map<std::string, std::optional<PivotCacheInfo>> caches;  // empty: the cache is unusable
  uint32_t next_id = 1;
};

// The cacheId -> part map of the workbook's "pivotCaches". Never fails.
PivotCacheMap read_cache_map(const XmlElement& workbook, std::span<const Relationship> workbook_rels);

// The pivot tables of one worksheet, in the order of its relationships. Fails only when a
// relationships part cannot be read or a part is beyond the package's size budget.
std::expected<std::vector<PivotTable>, XlsxError> read(XlsxReadContext& context, PivotCacheMap& caches,
                                                       std::string_view sheet_part, std::string_view sheet_name);

// One cache definition, or nothing after a sentence in the report.
std::optional<PivotCacheInfo> read_cache(XlsxReadContext& context, std::string_view part, std::string_view sheet_name);

// The display text of a shared or group item ("s", "n", "b", "d", "e", "m").
std::string item_text(const XmlElement& item, bool date1904);
CacheFieldGroup read_field_group(const XmlElement& field_group, bool date1904);

struct ResolvedField {
  std::string name;
  DateGroup date_group = DateGroup::None;
};
// The source column and date grouping a field index stands for, or nothing (with a sentence for
// calculated and grouped-item fields).
std::optional<ResolvedField> resolve_field(ImportWarnings& warnings, std::span<const CacheField> fields, int64_t index);

struct AxisFields {
  std::vector<PivotField> fields;
  bool marker = false;          // the data-field marker (-2) occurred
  size_t marker_position = 0;   // the number of fields built before it
};
// The row or column fields of the indices ("x" of "rowFields" or "colFields"); hidden items become
// filters appended to `filters` unless one for the same field is there already.
AxisFields read_axis_fields(std::span<const XmlElement* const> pivot_fields, std::span<const CacheField> cache,
                            XlsxReadContext& context, const std::vector<int64_t>& indices,
                            std::vector<PivotFilter>& filters);

// A pivot part parsed, read under kMaxPivotPartBytes: nothing when absent (with "missing part {}")
// or unreadable or too large (with "skipped {}: {}"); an error only when the package's budget is
// spent.
std::expected<std::optional<XmlElement>, XlsxError> read_pivot_part(XlsxReadContext& context, std::string_view path);

}  // namespace tabryn::pivot
