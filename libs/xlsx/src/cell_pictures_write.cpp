// Writing pictures in cells: every picture the worksheet writer listed becomes an image part, a rich
// value and a value-metadata block, so that the cell whose `vm` is the picture's position + 1 shows
// it. A workbook either saves every picture or is refused whole.
#include "tabryn/xlsx/cell_pictures.h"

#include <fmt/format.h>

#include "tabryn/model/drawing.h"
#include "tabryn/xlsx/package_write.h"
#include "tabryn/xlsx/value_metadata.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::cell_pictures {

namespace {

// Shared XML declaration prefixed to each generated rich-data part and to metadata.xml.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kRichDataNs = "http://schemas.microsoft.com/office/spreadsheetml/2017/richdata";
constexpr std::string_view kMetadataType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml";

// Dynamic-array fragments, spliced into metadata_xml only when the package has dynamic-array
// formulas. kRichValueType also closes the metadataTypes element, so it must be written after
// every other type.
constexpr std::string_view kDynamicArrayType =
    "<metadataType name=\"XLDAPR\" minSupportedVersion=\"120000\" copy=\"1\" pasteAll=\"1\" pasteValues=\"1\" "
    "merge=\"1\" splitFirst=\"1\" rowColShift=\"1\" clearFormats=\"1\" clearComments=\"1\" assign=\"1\" coerce=\"1\" "
    "cellMeta=\"1\"/>";
constexpr std::string_view kRichValueType =
    "<metadataType name=\"XLRICHVALUE\" minSupportedVersion=\"120000\" copy=\"1\" pasteAll=\"1\" pasteValues=\"1\" "
    "merge=\"1\" splitFirst=\"1\" rowColShift=\"1\" clearFormats=\"1\" clearComments=\"1\" assign=\"1\" "
    "cellMeta=\"0\"/></metadataTypes>";
constexpr std::string_view kDynamicArrayFuture =
    "<futureMetadata name=\"XLDAPR\" count=\"1\"><bk><extLst><ext uri=\"{BDBB8CDC-FA1E-496E-A857-3C3F30C029C3}\">"
    "<xda:dynamicArrayProperties fDynamic=\"1\" fCollapsed=\"0\"/></ext></extLst></bk></futureMetadata>";
constexpr std::string_view kDynamicArrayCells = "<cellMetadata count=\"1\"><bk><rc t=\"1\" v=\"0\"/></bk></cellMetadata>";

struct RichDataPart {
  std::string_view file;
  std::string_view content_type;
  std::string_view rel_type;
};
// Order matters: write pairs each entry with the text at the same index of its texts array, which
// holds the values, the structures and the relationship list in that order.
constexpr RichDataPart kRichDataParts[] = {
    {"rdrichvalue.xml", "application/vnd.ms-excel.rdRichValue+xml",
     "http://schemas.microsoft.com/office/2017/06/relationships/rdRichValue"},
    {"rdrichvaluestructure.xml", "application/vnd.ms-excel.rdRichValueStructure+xml",
     "http://schemas.microsoft.com/office/2017/06/relationships/rdRichValueStructure"},
    {"richValueRel.xml", "application/vnd.ms-excel.richvaluerel+xml",
     "http://schemas.microsoft.com/office/2022/10/relationships/richValueRel"},
};

// Builds metadata.xml for n pictures. With dynamic arrays, XLDAPR is type 1 and XLRICHVALUE is
// type 2, so cm="1" cells still point at XLDAPR; without them, XLRICHVALUE is type 1. For n = 2
// with dynamic arrays, the value blocks are rc t=2 v=0 and rc t=2 v=1, so vm="1" and vm="2" show
// pictures 0 and 1.
std::string metadata_xml(size_t n, bool dynamic_array) {
  const int t = dynamic_array ? 2 : 1;
  std::string out = fmt::format(
      "{}<metadata xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:rv=\"{}\" "
      "xmlns:xda=\"http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray\">"
      "<metadataTypes count=\"{}\">",
      kDeclaration, kRichDataNs, t);
  // An estimated size per block, reserved to limit reallocations; it is only a hint.
  out.reserve(out.size() + n * 120 + 1024);
  if (dynamic_array) out += kDynamicArrayType;
  out += kRichValueType;
  if (dynamic_array) out += kDynamicArrayFuture;
  fmt::format_to(std::back_inserter(out), "<futureMetadata name=\"XLRICHVALUE\" count=\"{}\">", n);
  for (size_t k = 0; k < n; ++k) {
    fmt::format_to(std::back_inserter(out), "<bk><extLst><ext uri=\"{}\"><rv:rvb i=\"{}\"/></ext></extLst></bk>",
                   xlsx::kRichValueBlockUri, k);
  }
  out += "</futureMetadata>";
  if (dynamic_array) out += kDynamicArrayCells;
  fmt::format_to(std::back_inserter(out), "<valueMetadata count=\"{}\">", n);
  for (size_t k = 0; k < n; ++k) fmt::format_to(std::back_inserter(out), "<bk><rc t=\"{}\" v=\"{}\"/></bk>", t, k);
  out += "</valueMetadata></metadata>";
  return out;
}

}  // namespace

// Takes the listed pictures out of the package and clears the picture index, so after this call
// the package no longer holds them.
std::expected<void, XlsxError> write(PackageParts& package, Relationships& workbook_rels) {
  const std::vector<std::shared_ptr<const CellPicture>> pictures = std::move(package.cell_pictures);
  package.cell_pictures.clear();
  package.cell_picture_index.clear();
  const size_t n = pictures.size();
  if (n > kMaxPictures) return std::unexpected(XlsxError::too_large("too many cell pictures"));

  // Every picture is checked before any part is added, so a refusal leaves nothing behind.
  std::vector<ImageKind> kinds;
  kinds.reserve(n);
  uint64_t total = 0;
  for (const auto& p : pictures) {
    const uint64_t size = p->data.size();
    // The check is written as a subtraction so the running total cannot overflow. total never
    // exceeds kMaxTotalImageBytes because it grows only after passing this test.
    if (size > kMaxImageBytes || size > kMaxTotalImageBytes - total) {
      return std::unexpected(XlsxError::too_large("cell pictures exceed the 16 MiB image or 128 MiB workbook limit"));
    }
    total += size;
    const auto kind = sniff_image(p->data.bytes());
    if (!kind) {
      return std::unexpected(XlsxError::not_spreadsheet(
          "cell pictures must be PNG/JPEG with at most 8192 pixels per side and 16 million pixels"));
    }
    kinds.push_back(*kind);
  }

  std::string values = fmt::format("{}<rvData xmlns=\"{}\" count=\"{}\">", kDeclaration, kRichDataNs, n);
  std::string rel_list = fmt::format(
      "{}<richValueRels xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2022/richvaluerel\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">",
      kDeclaration);
  Relationships image_rels;
  for (size_t k = 0; k < n; ++k) {
    const CellPicture& p = *pictures[k];
    // Part names count from 1 while rich-value indices count from 0: picture k = 0 becomes
    // cellImage1.png or cellImage1.jpeg.
    const std::string file = fmt::format("cellImage{}.{}", k + 1, kinds[k].extension);
    package.add_default(kinds[k].extension, kinds[k].mime);
    const auto bytes = p.data.bytes();
    package.add_part("xl/media/" + file, std::nullopt, std::string(bytes.begin(), bytes.end()));
    // The k-th rel element and the first v of rich value k both come from k, so the
    // LocalImageIdentifier value k names this picture's relationship.
    const std::string id = image_rels.add("image", "../media/" + file);
    fmt::format_to(std::back_inserter(rel_list), "<rel r:id=\"{}\"/>", id);
    // The values follow the key order of the single structure s="0": the identifier k, the
    // constant CalcOrigin value 5, then the escaped alt text.
    fmt::format_to(std::back_inserter(values), "<rv s=\"0\"><v>{}</v><v>5</v><v>{}</v></rv>", k,
                   xml::escape_text(p.alt));
  }
  values += "</rvData>";
  rel_list += "</richValueRels>";
  std::string structures = fmt::format(
      "{}<rvStructures xmlns=\"{}\" count=\"1\"><s t=\"_localImage\"><k n=\"_rvRel:LocalImageIdentifier\" t=\"i\"/>"
      "<k n=\"CalcOrigin\" t=\"i\"/><k n=\"Text\" t=\"s\"/></s></rvStructures>",
      kDeclaration, kRichDataNs);

  std::string texts[] = {std::move(values), std::move(structures), std::move(rel_list)};
  for (size_t i = 0; i < std::size(kRichDataParts); ++i) {
    const RichDataPart& part = kRichDataParts[i];
    package.add_part(fmt::format("xl/richData/{}", part.file), part.content_type, std::move(texts[i]));
    // These relationships are added with full type URIs, while sheetMetadata below is added by its
    // short name.
    workbook_rels.add_uri(part.rel_type, fmt::format("richData/{}", part.file));
  }
  package.add_part("xl/richData/_rels/richValueRel.xml.rels", std::nullopt, image_rels.to_xml());
  package.add_part("xl/metadata.xml", kMetadataType, metadata_xml(n, package.dynamic_array));
  workbook_rels.add("sheetMetadata", "metadata.xml");
  return {};
}

}  // namespace tabryn::cell_pictures
