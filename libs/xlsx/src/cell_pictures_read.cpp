// Reading pictures in cells: metadata.xml → futureMetadata → rdrichvalue.xml → richValueRel.xml →
// image part. Other producers place the rich-data relationships on the workbook, on metadata.xml or
// on the rich-value part, so all three lists are searched. Every failure keeps the cells' scalar
// fallbacks and says so once in the import report; only oversized XML parts, unreadable
// relationships and record lists past the limit end the read.
#include "tabryn/xlsx/cell_pictures.h"

#include <fmt/format.h>

#include "tabryn/model/drawing.h"
#include "tabryn/xlsx/read_context.h"
#include "tabryn/xlsx/reader_ops.h"
#include "tabryn/xlsx/value_metadata.h"

namespace tabryn::cell_pictures {

namespace {

// Generic message pushed once for each rich value that read_rich_value did not turn into a
// picture, whatever the cause.
constexpr std::string_view kUnsupportedRichValues =
    "some rich values are unsupported or malformed; their scalar fallbacks were retained (cell pictures may be "
    "missing)";
constexpr std::string_view kInvalidImageRel =
    "a cell picture has an external or invalid image relationship; kept its scalar fallback";
constexpr std::string_view kNotAnImage =
    "a cell picture is not a supported PNG/JPEG or exceeds 8192 pixels per side / 16 million pixels; kept its "
    "scalar fallback";
constexpr std::string_view kTotalTooLarge =
    "cell pictures exceed the 128 MiB workbook limit; remaining pictures kept their scalar fallbacks";

using Pictures = std::vector<std::shared_ptr<const CellPicture>>;

// Pointers to the direct children with the given name, in document order. They stay valid only
// while e is alive and unchanged.
std::vector<const XmlElement*> named_children(const XmlElement& e, std::string_view name) {
  std::vector<const XmlElement*> out;
  for (const XmlElement& c : e.children) {
    if (c.name == name) out.push_back(&c);
  }
  return out;
}

// Appends the relationships of `part` to `rels`.
std::expected<void, XlsxError> add_rels(XlsxReadContext& context, std::string_view part,
                                        std::vector<Relationship>& rels) {
  // A failure to read the relationships is returned as an error, and that ends the whole
  // cell-picture read.
  auto more = package::read_rels(context.package, part);
  if (!more) return std::unexpected(std::move(more.error()));
  rels.insert(rels.end(), std::make_move_iterator(more->begin()), std::make_move_iterator(more->end()));
  return {};
}

}  // namespace

// Finds the one target of relationship type short_type. Several matching entries are accepted only
// when their normalized targets agree. Any external match or any disagreement pushes a warning and
// gives nullopt, which is the same result as no match, so callers cannot tell the two cases apart.
std::optional<std::string> find_part_rel(ImportWarnings& warnings, std::span<const Relationship> rels,
                                         std::string_view short_type) {
  std::optional<std::string> target;
  for (const Relationship& r : rels) {
    if (r.rel_type != short_type) continue;
    if (r.external) {
      xlsx::warnings_push(warnings,
                          fmt::format("external {} relationship is unsupported; cell pictures may be missing", short_type));
      return std::nullopt;
    }
    if (!target) {
      target = r.target;
    } else if (package::normalize_part_name(*target) != package::normalize_part_name(r.target)) {
      xlsx::warnings_push(warnings, fmt::format("conflicting {} relationships; cell pictures may be missing", short_type));
      return std::nullopt;
    }
  }
  return target;
}

// Three outcomes. It returns an error only when reading the part fails with TooLarge. It returns
// an empty optional, with a warning, when the part is missing, unreadable, not XML or has the
// wrong root. Otherwise it returns the parsed root.
std::expected<std::optional<XmlElement>, XlsxError> read_part(XlsxReadContext& context, std::string_view name,
                                                              std::string_view root_name) {
  auto bytes = package::read_part(context.package, name, kMaxPartBytes);
  if (!bytes) {
    // Only TooLarge is fatal; every other read failure falls back to the cells' scalar values.
    if (bytes.error().kind == XlsxError::Kind::TooLarge) return std::unexpected(std::move(bytes.error()));
    xlsx::warnings_push(context.warnings,
                        fmt::format("missing or damaged cell-picture part {}: {}", name, bytes.error().fmt()));
    return std::optional<XmlElement>();
  }
  if (!*bytes) {
    xlsx::warnings_push(context.warnings, fmt::format("missing or damaged cell-picture part {}: ", name));
    return std::optional<XmlElement>();
  }
  auto root = xml::parse_document(**bytes);
  if (!root || root->name != root_name) {
    xlsx::warnings_push(context.warnings, fmt::format("invalid cell-picture part {}", name));
    return std::optional<XmlElement>();
  }
  return std::optional<XmlElement>(std::move(*root));
}

// Records are counted before any are collected, so an oversized list is refused without building
// the pointer vector. A count attribute that does not parse or disagrees with the records only
// warns, and the records actually present are used.
std::expected<std::vector<const XmlElement*>, XlsxError> collect_records(XlsxReadContext& context,
                                                                        const XmlElement& list,
                                                                        std::string_view record) {
  size_t n = 0;
  for (const XmlElement& c : list.children) n += c.name == record;
  if (n > kMaxRecords) return std::unexpected(XlsxError::too_large("too many cell-picture metadata records"));
  std::vector<const XmlElement*> out = named_children(list, record);
  if (const auto count = list.attr("count")) {
    const auto c = xml::parse_u32(*count);
    if (!c || *c != out.size()) {
      xlsx::warnings_push(context.warnings, fmt::format("cell-picture {} count does not match its records", list.name));
    }
  }
  return out;
}

// Finds a value by key name, pairing by position: the i-th k of the structure goes with the i-th v
// of the rich value. A key name that appears twice, or a type other than `type`, yields nullopt.
// The returned view points into the value's text, so it lives only as long as that XML tree.
std::optional<std::string_view> rich_value_key(std::span<const XmlElement* const> keys,
                                               std::span<const XmlElement* const> values, std::string_view name,
                                               std::string_view type) {
  const size_t n = std::min(keys.size(), values.size());
  std::optional<size_t> at;
  for (size_t i = 0; i < n; ++i) {
    if (keys[i]->attr("n") != name) continue;
    if (at) return std::nullopt;  // two keys of one name: neither is trusted
    at = i;
  }
  if (!at || keys[*at]->attr("t") != type) return std::nullopt;
  return std::string_view(values[*at]->text);
}

// Follows one rv record to its picture. s selects a structure, which must be _localImage. The
// LocalImageIdentifier value indexes the rel records, and that record's id is looked up in
// image_rels. Null means the record is not a usable picture.
std::shared_ptr<const CellPicture> read_rich_value(XlsxReadContext& context, const XmlElement& rv,
                                                   std::span<const XmlElement* const> structures,
                                                   std::span<const XmlElement* const> rels,
                                                   std::span<const Relationship> image_rels,
                                                   PictureReadState& state) {
  const auto s = rv.attr_u32("s");
  if (!s || *s >= structures.size()) return nullptr;
  const XmlElement& structure = *structures[*s];
  if (structure.attr("t") != "_localImage") return nullptr;
  const auto keys = named_children(structure, "k");
  const auto values = named_children(rv, "v");
  // Keys and values pair by position, so if their counts differ no pairing can be relied on.
  if (keys.size() != values.size()) return nullptr;

  const auto id_text = rich_value_key(keys, values, "_rvRel:LocalImageIdentifier", "i");
  if (!id_text) return nullptr;
  const auto rel_index = xml::parse_u32(*id_text);
  if (!rel_index || *rel_index >= rels.size()) return nullptr;
  const auto rel_id = rels[*rel_index]->attr("id");
  if (!rel_id) return nullptr;
  const Relationship* rel = nullptr;
  bool repeated = false;
  // The whole list is scanned, not stopped at the first match, so a duplicated id can be detected
  // and refused.
  for (const Relationship& r : image_rels) {
    if (r.id != *rel_id) continue;
    if (rel) repeated = true;
    if (!rel) rel = &r;
  }
  if (!rel) return nullptr;
  if (rel->external || rel->rel_type != "image" || repeated) {
    xlsx::warnings_push_str(context.warnings, kInvalidImageRel);
    return nullptr;
  }
  const std::string alt(rich_value_key(keys, values, "Text", "s").value_or(""));

  // Pictures are shared by (normalized target, alt text). Two records naming the same image with
  // the same text return one CellPicture and count once toward the total. A different alt text
  // makes a separate copy.
  auto key = std::pair{package::normalize_part_name(rel->target), alt};
  if (auto hit = state.cache.find(key); hit != state.cache.end()) return hit->second;

  auto bytes = package::read_part(context.package, rel->target, kMaxImageBytes);
  if (!bytes || !*bytes) {
    xlsx::warnings_push(context.warnings,
                        fmt::format("missing, damaged or oversized cell picture {}: {}; kept its scalar fallback",
                                    rel->target, bytes ? std::string() : bytes.error().fmt()));
    return nullptr;
  }
  const std::string& data = **bytes;
  const auto kind = sniff_image(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  if (!kind) {
    xlsx::warnings_push_str(context.warnings, kNotAnImage);
    return nullptr;
  }
  // The check is written as a subtraction so it cannot overflow. This relies on total_bytes never
  // exceeding kMaxTotalImageBytes, which holds because it only grows after passing this test.
  if (data.size() > kMaxTotalImageBytes - state.total_bytes) {
    xlsx::warnings_push_str(context.warnings, kTotalTooLarge);
    return nullptr;
  }
  state.total_bytes += data.size();
  auto picture = std::make_shared<const CellPicture>(
      CellPicture{SharedBytes(std::vector<uint8_t>(data.begin(), data.end())), std::string(kind->mime), alt});
  state.cache.emplace(std::move(key), picture);
  return picture;
}

std::expected<Pictures, XlsxError> read(XlsxReadContext& context, std::span<const Relationship> workbook_rels) {
  ImportWarnings& warnings = context.warnings;
  // A sheetMetadata relationship that is absent, external or conflicting means no pictures and no
  // error.
  const auto metadata_name = find_part_rel(warnings, workbook_rels, "sheetMetadata");
  if (!metadata_name) return Pictures();
  auto metadata = read_part(context, *metadata_name, "metadata");
  if (!metadata) return std::unexpected(std::move(metadata.error()));
  if (!*metadata) return Pictures();
  const XmlElement& root = **metadata;

  const XmlElement* types = root.child("metadataTypes");
  if (!types) return Pictures();
  auto type_records = collect_records(context, *types, "metadataType");
  if (!type_records) return std::unexpected(std::move(type_records.error()));
  std::optional<uint32_t> rich_type;
  for (size_t i = 0; i < type_records->size(); ++i) {
    if ((*type_records)[i]->attr("name") != "XLRICHVALUE") continue;
    if (rich_type) {
      xlsx::warnings_push_str(warnings, "duplicate XLRICHVALUE metadata types; cell pictures were not loaded");
      return Pictures();
    }
    // Stored 1-based, to match how rc t attributes count metadata types: if XLRICHVALUE is the
    // second type listed, rich_type is 2.
    rich_type = uint32_t(i + 1);
  }
  if (!rich_type) return Pictures();

  // Relationships accumulate: first the workbook's, then metadata.xml's, then the rich-value
  // part's. A target declared on any of the three parts is therefore found by the later lookups.
  std::vector<Relationship> rels(workbook_rels.begin(), workbook_rels.end());
  if (auto ok = add_rels(context, *metadata_name, rels); !ok) return std::unexpected(std::move(ok.error()));
  const auto values_name = find_part_rel(warnings, rels, "rdRichValue");
  if (!values_name) {
    xlsx::warnings_push_str(warnings, "missing rich-value data relationship; cell pictures were not loaded");
    return Pictures();
  }
  if (auto ok = add_rels(context, *values_name, rels); !ok) return std::unexpected(std::move(ok.error()));
  const auto structures_name = find_part_rel(warnings, rels, "rdRichValueStructure");
  const auto rel_list_name = find_part_rel(warnings, rels, "richValueRel");
  if (!structures_name || !rel_list_name) {
    xlsx::warnings_push_str(warnings,
                            "missing rich-value structure or image relationships; cell pictures were not loaded");
    return Pictures();
  }

  auto values_part = read_part(context, *values_name, "rvData");
  if (!values_part) return std::unexpected(std::move(values_part.error()));
  if (!*values_part) return Pictures();
  auto structures_part = read_part(context, *structures_name, "rvStructures");
  if (!structures_part) return std::unexpected(std::move(structures_part.error()));
  if (!*structures_part) return Pictures();
  auto rel_list_part = read_part(context, *rel_list_name, "richValueRels");
  if (!rel_list_part) return std::unexpected(std::move(rel_list_part.error()));
  if (!*rel_list_part) return Pictures();

  std::vector<Relationship> image_rels;
  if (auto ok = add_rels(context, *rel_list_name, image_rels); !ok) return std::unexpected(std::move(ok.error()));

  auto structures = collect_records(context, **structures_part, "s");
  if (!structures) return std::unexpected(std::move(structures.error()));
  auto rel_records = collect_records(context, **rel_list_part, "rel");
  if (!rel_records) return std::unexpected(std::move(rel_records.error()));
  auto rv_records = collect_records(context, **values_part, "rv");
  if (!rv_records) return std::unexpected(std::move(rv_records.error()));

  // One state for all records, so the cache and the running byte total span the whole workbook.
  PictureReadState state;
  Pictures rich_values;
  rich_values.reserve(rv_records->size());
  for (const XmlElement* rv : *rv_records) {
    auto picture = read_rich_value(context, *rv, *structures, *rel_records, image_rels, state);
    if (!picture) xlsx::warnings_push_str(warnings, kUnsupportedRichValues);
    // Null entries are kept so that index k of rich_values is the k-th rv record. That index is
    // what the future-metadata blocks' numbers refer to.
    rich_values.push_back(std::move(picture));
  }

  const XmlElement* future = nullptr;
  for (const XmlElement& c : root.children) {
    // Only the first XLRICHVALUE futureMetadata element is used; any later one is ignored.
    if (c.name == "futureMetadata" && c.attr("name") == "XLRICHVALUE") {
      future = &c;
      break;
    }
  }
  if (!future) {
    xlsx::warnings_push_str(warnings, "missing XLRICHVALUE future metadata; cell pictures were not loaded");
    return Pictures();
  }
  auto future_blocks = collect_records(context, *future, "bk");
  if (!future_blocks) return std::unexpected(std::move(future_blocks.error()));
  const auto rich_value_numbers = xlsx::rich_value_block_index(*future_blocks);

  const XmlElement* value_metadata = root.child("valueMetadata");
  // Without valueMetadata, no cell refers to a rich value, so an empty list is returned without a
  // warning.
  if (!value_metadata) return Pictures();
  auto value_blocks = collect_records(context, *value_metadata, "bk");
  if (!value_blocks) return std::unexpected(std::move(value_blocks.error()));
  // The rich type, the future blocks' rich-value numbers and the pictures, one per rv record, are
  // handed over together to resolve the cells' value-metadata blocks.
  return xlsx::resolve_value_metadata(*value_blocks, *rich_type, rich_value_numbers, rich_values);
}

}  // namespace tabryn::cell_pictures
