// The pivot cache definitions of a package, read down to what the model keeps: the source text and,
// per cache field, its name, item texts, date grouping and formula. Records are never read: a
// refresh recomputes the table from its source.
#include "tabryn/xlsx/pivot_read.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"
#include "tabryn/formula/printer.h"
#include "tabryn/xlsx/read_context.h"
#include "tabryn/xlsx/reader_ops.h"
#include "tabryn/xlsx/sheet_data_read.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::pivot {

namespace {

// A number as the file writes it: an optional sign, digits, an optional exponent, or the words for
// infinity and not-a-number.
std::optional<double> read_number(std::string_view s) {
  // std::from_chars takes no leading plus, so one is dropped first; a second sign, as in "++1", is
  // then refused instead of being handed on.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  double x = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), x);
  // The whole text must be consumed, so "12abc" gives no value rather than 12. "inf" and "nan" do
  // pass here, and the caller screens them out.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return x;
}

// Texts of a list element's children in document order, each made by item_text and cut off after
// kMaxReadItems; an absent list gives an empty vector. The reservation is capped at the same
// limit, so it never exceeds what can be kept.
std::vector<std::string> item_texts(const XmlElement* parent, bool date1904) {
  std::vector<std::string> out;
  if (parent == nullptr) return out;
  out.reserve(std::min(parent->children.size(), kMaxReadItems));
  for (const XmlElement& item : parent->children) {
    if (out.size() >= kMaxReadItems) break;
    out.push_back(item_text(item, date1904));
  }
  return out;
}

}  // namespace

// The outer result is an error only in the TooLarge case below. A skipped, missing or unparsable
// part gives an empty optional and pushes a warning; a parsed part gives its root element.
std::expected<std::optional<XmlElement>, XlsxError> read_pivot_part(XlsxReadContext& context, std::string_view path) {
  // Measured before the read, and clamped to zero instead of wrapping when bytes_read has already
  // reached the package limit.
  const uint64_t remaining =
      context.package.bytes_read >= package::kMaxPackageBytes ? 0 : package::kMaxPackageBytes - context.package.bytes_read;
  auto bytes = package::read_part(context.package, path, kMaxPivotPartBytes);
  if (!bytes) {
    // A TooLarge failure aborts only when less than kMaxPivotPartBytes of the package allowance
    // was left. A part that is only over its own limit is skipped with a warning, like any other
    // read failure.
    if (bytes.error().kind == XlsxError::Kind::TooLarge && remaining < kMaxPivotPartBytes) {
      return std::unexpected(std::move(bytes.error()));
    }
    xlsx::warnings_push_str(context.warnings, fmt::format("skipped {}: {}", path, bytes.error().fmt()));
    return std::nullopt;
  }
  // An empty optional from read_part is reported as a missing part.
  if (!*bytes) {
    xlsx::warnings_push_str(context.warnings, fmt::format("missing part {}", path));
    return std::nullopt;
  }
  auto root = xml::parse_document(**bytes);
  if (!root) {
    xlsx::warnings_push_str(context.warnings, fmt::format("skipped {}: {}", path, root.error().fmt()));
    return std::nullopt;
  }
  return std::optional<XmlElement>(std::move(*root));
}

// Chosen by element name: b gives TRUE only for "1" or "true" after trimming, so "0", "" and "yes"
// give FALSE; d becomes its serial number when it parses as a date; m is always "(blank)"; n is
// reformatted when it reads as a finite number. Every other name, and any unreadable d or n, keeps
// its v text, with a missing v read as empty.
std::string item_text(const XmlElement& item, bool date1904) {
  const std::string_view v = item.attr("v").value_or("");
  if (item.name == "b") {
    const std::string_view t = core::trim_white_space(v);
    return t == "1" || t == "true" ? "TRUE" : "FALSE";
  }
  if (item.name == "d") {
    if (const auto serial = xlsx::parse_date_text(v, date1904)) return core::format_general_number(*serial);
    return std::string(v);
  }
  if (item.name == "m") return "(blank)";
  if (item.name == "n") {
    if (const auto x = read_number(core::trim_white_space(v)); x && std::isfinite(*x)) {
      return core::format_general_number(*x);
    }
    return std::string(v);
  }
  return std::string(v);
}

// Only the four groupBy words below set date_group; any other word, or a missing rangePr, leaves
// it as CacheFieldGroup starts it. base stays empty when the attribute is missing.
CacheFieldGroup read_field_group(const XmlElement& field_group, bool date1904) {
  CacheFieldGroup g;
  g.base = field_group.attr_u32("base");
  if (const XmlElement* range = field_group.child("rangePr")) {
    const auto by = range->attr("groupBy");
    if (by == "years") g.date_group = DateGroup::Years;
    if (by == "quarters") g.date_group = DateGroup::Quarters;
    if (by == "months") g.date_group = DateGroup::Months;
    if (by == "days") g.date_group = DateGroup::Days;
  }
  g.items = item_texts(field_group.child("groupItems"), date1904);
  return g;
}

std::optional<PivotCacheInfo> read_cache(XlsxReadContext& context, std::string_view part, std::string_view sheet_name) {
  auto root = read_pivot_part(context, part);
  // A hard read error and a skipped part both end here with no cache.
  if (!root || !*root) return std::nullopt;
  const XmlElement& def = **root;
  auto warn = [&](std::string sentence) { xlsx::warnings_push_str(context.warnings, sentence); };
  if (def.name != "pivotCacheDefinition") {
    warn(fmt::format("{} is not a pivot cache definition; its PivotTable was kept as plain cells", part));
    return std::nullopt;
  }
  const XmlElement* cache_source = def.child("cacheSource");
  if (cache_source == nullptr) {
    warn("a PivotTable's cache has no worksheet source; kept as plain cells");
    return std::nullopt;
  }
  // A missing type attribute counts as a worksheet source.
  if (const auto type = cache_source->attr("type"); type && *type != "worksheet") {
    warn(fmt::format("PivotTables with a {} data source are not supported; kept as plain cells", *type));
    return std::nullopt;
  }
  const XmlElement* ws = cache_source->child("worksheetSource");
  if (ws == nullptr) {
    warn("a PivotTable's cache has no worksheet source; kept as plain cells");
    return std::nullopt;
  }

  PivotCacheInfo info;
  // A non-blank name attribute becomes the source text as it stands; ref and sheet are then not
  // read.
  const std::string_view name = core::trim_white_space(ws->attr("name").value_or(""));
  if (!name.empty()) {
    info.source = std::string(name);
  } else {
    // An id attribute only warns; the reference is still read from ref and sheet.
    if (ws->attr("id")) warn("a PivotTable's source is in another workbook; its source reference may not resolve");
    std::optional<RangeRef> range;
    if (const auto ref = ws->attr("ref")) {
      std::string plain;
      // Dollar signs are dropped before parsing, so "$A$1:$C$9" is parsed as "A1:C9".
      for (char c : *ref) {
        if (c != '$') plain += c;
      }
      range = RangeRef::parse(plain);
    }
    if (!range) {
      warn("a PivotTable's source reference is missing or invalid; kept as plain cells");
      return std::nullopt;
    }
    const std::string_view sheet = ws->attr("sheet").value_or("");
    // A blank or missing sheet attribute falls back to sheet_name, which the caller passes in.
    info.source = formula::quote_sheet_name(sheet.empty() ? sheet_name : sheet) + "!" + xlsx::range_fmt_absolute(*range);
  }

  if (const XmlElement* fields = def.child("cacheFields")) {
    // Children other than cacheField are skipped without counting toward kMaxReadCacheFields, and
    // any past that limit are dropped. A missing databaseField counts as true.
    for (const XmlElement& f : fields->children) {
      if (f.name != "cacheField") continue;
      if (info.fields.size() >= kMaxReadCacheFields) break;
      CacheField field;
      field.name = std::string(f.attr("name").value_or(""));
      field.items = item_texts(f.child("sharedItems"), context.date1904);
      if (const XmlElement* g = f.child("fieldGroup")) field.group = read_field_group(*g, context.date1904);
      if (const auto formula = f.attr("formula")) field.formula = std::string(*formula);
      field.database_field = f.attr_bool("databaseField").value_or(true);
      info.fields.push_back(std::move(field));
    }
  }
  // A cache without fields is refused, so every cache returned has at least one.
  if (info.fields.empty()) {
    warn("a PivotTable's cache has no fields; kept as plain cells");
    return std::nullopt;
  }
  return info;
}

// Maps a cache field index to the name and date grouping a table field uses. An out-of-range index
// gives nothing, silently. Calculated fields, and ungrouped non-database fields, give nothing with
// a warning. A group of kind None warns but can still resolve. A grouping-only field resolves to
// its base field's name, so a Years group with base 0 over a Date field 0 gives {"Date", Years}.
std::optional<ResolvedField> resolve_field(ImportWarnings& warnings, std::span<const CacheField> fields, int64_t index) {
  if (index < 0 || uint64_t(index) >= fields.size()) return std::nullopt;
  const CacheField& f = fields[size_t(index)];
  if (f.formula) {
    xlsx::warnings_push_str(warnings, "calculated PivotTable fields are not supported");
    return std::nullopt;
  }
  if (!f.group) {
    if (f.database_field) return ResolvedField{f.name, DateGroup::None};
    xlsx::warnings_push_str(warnings, fmt::format("PivotTable field \"{}\" (grouped items) is not supported", f.name));
    return std::nullopt;
  }
  DateGroup kind = f.group->date_group;
  if (kind == DateGroup::None) {
    xlsx::warnings_push_str(warnings,
                            fmt::format("PivotTable grouping of \"{}\" is not supported; the field is ungrouped", f.name));
  }
  if (f.database_field) return ResolvedField{f.name, kind};
  // A missing or out-of-range base ends with nothing and no warning.
  if (f.group->base && *f.group->base < fields.size()) return ResolvedField{fields[*f.group->base].name, kind};
  return std::nullopt;
}

}  // namespace tabryn::pivot
