// How the binary workbook reader finds its parts: the content-types part and the relationship parts,
// read with a small strict parser of their own (the XLSX reader keeps a separate, lenient one), the
// content-type check of each part about to be read, required parts, and recognising a package as a
// binary workbook for the file sniffer.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/xlsx/error.h"
#include "tabryn/xlsx/package.h"

namespace tabryn::xlsb {

// Bytes of a content-types or relationships part at most.
inline constexpr uint64_t kMaxMetadataBytes = 1'048'576;
// Bytes of a workbook, shared-string or worksheet part at most.
inline constexpr uint64_t kMaxPartBytes = 536'870'912;
// Open elements of a metadata part at most, the root included.
inline constexpr size_t kMaxMetadataDepth = 256;

inline constexpr std::string_view kContentTypesNamespace =
    "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kWorkbookType = "application/vnd.ms-excel.main";
inline constexpr std::string_view kMacroWorkbookType = "application/vnd.ms-excel.sheet.binary.macroEnabled.main";
inline constexpr std::string_view kSharedStringsType = "application/vnd.ms-excel.sharedStrings";
inline constexpr std::string_view kWorksheetType = "application/vnd.ms-excel.worksheet";

// One child element of a metadata root: its local name and its unprefixed attributes (name and
// unescaped value) in document order.
struct MetadataElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;

  // The value of the first attribute with exactly that name.
  std::optional<std::string_view> attr(std::string_view attr_name) const noexcept;
  bool operator==(const MetadataElement&) const = default;
};

// The children of the root that lie in `ns`, in document order. The root must be the one element
// `root_name` in `ns`; text outside it, a document type, nesting deeper than 256 and malformed XML
// (InvalidXml) fail.
std::expected<std::vector<MetadataElement>, XlsxError> parse_package_metadata(std::string_view bytes,
                                                                              std::string_view ns,
                                                                              std::string_view root_name);

// The children of "[Content_Types].xml"; "missing content types" when the package has none.
std::expected<std::vector<MetadataElement>, XlsxError> read_content_types(Package& pkg);

// The relationships of `source` ("" for the package root) in document order: types with one of the
// three standard prefixes removed ("unsupported:" and the whole type otherwise), internal targets
// resolved to part names, external ones as written. Relationship records are the package layer's.
std::expected<std::vector<Relationship>, XlsxError> read_relationships(Package& pkg, std::string_view source);

// Passes when the part's content type (its Override, else the Default of its extension) is
// `expected`; the binary macro-enabled workbook type also passes for the workbook type.
std::expected<void, XlsxError> check_content_types(std::span<const MetadataElement> content_types,
                                                   std::string_view part_name, std::string_view expected);

// The part's bytes (at most 512 MiB); "missing part {}" when it is absent.
std::expected<std::string, XlsxError> read_required_part(Package& pkg, std::string_view part_name);

// The relationship type without its standard prefix, or "unsupported:" and the whole type.
std::string short_relationship_type(std::string_view type);

// A package whose one internal officeDocument relationship leads to a part of the binary workbook
// type. Never fails: any error gives false.
bool is_xlsb_package(Package& pkg);

}  // namespace tabryn::xlsb
