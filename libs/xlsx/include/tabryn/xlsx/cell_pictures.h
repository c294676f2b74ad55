// Pictures placed in cells, carried in a package as rich values: the cell's value-metadata number
// leads through xl/metadata.xml and the rich-data parts under xl/richData to an image part. The
// reader follows that chain backwards for the whole workbook at once; the writer builds it from
// the pictures the worksheet writer met. Both accept only PNG and JPEG, checked from the image's
// header without decoding it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/xlsx/error.h"
#include "tabryn/xlsx/import_warnings.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
struct CellPicture;
struct XlsxReadContext;
struct PackageParts;
struct Relationships;
}  // namespace tabryn

namespace tabryn::cell_pictures {

inline constexpr uint64_t kMaxPartBytes = 16777216;         // each XML part of the chain, unpacked
inline constexpr uint64_t kMaxImageBytes = 16777216;        // each image
inline constexpr uint64_t kMaxTotalImageBytes = 134217728;  // all images of a workbook together
inline constexpr size_t kMaxRecords = 100000;               // records in any one list of the chain
inline constexpr size_t kMaxPictures = 100000;              // pictures a workbook may save
inline constexpr uint32_t kMaxImageSide = 8192;             // pixels
inline constexpr uint64_t kMaxImagePixels = 16000000;

// The media type and file extension of an accepted image.
struct ImageKind {
  std::string_view mime;       // "image/png" or "image/jpeg"
  std::string_view extension;  // "png" or "jpeg"
  bool operator==(const ImageKind&) const = default;
};

// PNG (signature and IHDR) or JPEG (the first frame header found by walking the marker segments),
// 1 to 8,192 pixels a side and at most 16,000,000 pixels; nothing for anything else. Only the
// header is read.
std::optional<ImageKind> sniff_image(std::span<const uint8_t> bytes);

// The target of the relationship of type `short_type` in `rels`; nothing when there is none, when it
// is external ("external {} relationship is unsupported; …") or when two name different parts
// ("conflicting {} relationships; …").
std::optional<std::string> find_part_rel(ImportWarnings& warnings, std::span<const Relationship> rels,
                                         std::string_view short_type);

// The part parsed, when present, readable and rooted at `root_name`; nothing after a sentence
// otherwise. A part above 16 MiB (or past the package's budget) is an error.
std::expected<std::optional<XmlElement>, XlsxError> read_part(XlsxReadContext& context, std::string_view name,
                                                              std::string_view root_name);

// The children of `list` named `record`, in order; TooLarge "too many cell-picture metadata records"
// above 100,000. A `count` attribute that disagrees costs a sentence; the records are used anyway.
std::expected<std::vector<const XmlElement*>, XlsxError> collect_records(XlsxReadContext& context,
                                                                        const XmlElement& list,
                                                                        std::string_view record);

// The images already read in one call, by (normalised image part name, alternative text), and the
// running total of accepted image bytes.
struct PictureReadState {
  std::map<std::pair<std::string, std::string>, std::shared_ptr<const CellPicture>> cache;
  uint64_t total_bytes = 0;
};

// The value text of the key named `name` of type `type` ("i", "s"), keys and values paired by
// position; nothing when the key is missing, repeated or of another type.
std::optional<std::string_view> rich_value_key(std::span<const XmlElement* const> keys,
                                               std::span<const XmlElement* const> values, std::string_view name,
                                               std::string_view type);

// One `rv` record as a local image: its picture (shared with an earlier one of the same image and
// text), or null after whatever sentence the failure has.
std::shared_ptr<const CellPicture> read_rich_value(XlsxReadContext& context, const XmlElement& rv,
                                                   std::span<const XmlElement* const> structures,
                                                   std::span<const XmlElement* const> rels,
                                                   std::span<const Relationship> image_rels,
                                                   PictureReadState& state);

// One entry per value-metadata block of the workbook: the picture it stands for, or null. A package
// without the chain gives the empty list. Errors: a relationships part that cannot be read, an XML
// part of the chain above 16 MiB, or a list of more than 100,000 records.
std::expected<std::vector<std::shared_ptr<const CellPicture>>, XlsxError> read(
    XlsxReadContext& context, std::span<const Relationship> workbook_rels);

// Writes the pictures that the worksheet writer listed in `package` (taking the list out of it):
// images as xl/media/cellImage{n}.{png|jpeg}, the rich-data parts and xl/metadata.xml, with their
// relationships added to `workbook_rels`. Refuses, writing nothing more, more than 100,000 pictures
// or an image above 16 MiB or past 128 MiB in all (TooLarge), and anything but a PNG or JPEG within
// 8,192 pixels a side and 16 million pixels (NotSpreadsheet).
std::expected<void, XlsxError> write(PackageParts& package, Relationships& workbook_rels);

}  // namespace tabryn::cell_pictures
