// libFuzzer target: pictures in cells. The input is cut at 0x01 bytes into metadata.xml, the three
// rich-data parts, the image relationships and one image, placed in a fixed package whose sheet
// cells name value-metadata blocks 1 to 4, so mutations reach the chain's readers rather than
// breaking the archive.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/workbook_read.h"

// The first five pieces fill metadata.xml, the three rich-data parts and the start of the image;
// the sheet and all relationship parts are fixed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces;
  // Exactly five pieces are taken, and any piece the input runs out before is empty. For example,
  // "a\x01b" gives "a", "b" and three empty pieces, with nothing left over.
  while (pieces.size() < 5) {
    const size_t cut = input.find('\x01');
    pieces.emplace_back(input.substr(0, cut));
    // When no 0x01 byte remains, the piece takes the whole rest and the input becomes empty;
    // otherwise it moves past the separator.
    input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  }
  const std::string od = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string rd = "http://schemas.microsoft.com/office/2017/06/relationships";
  const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // Builds one Relationship element from the fixed strings used below.
  auto rel = [](std::string_view id, std::string_view type, std::string_view target) {
    return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + std::string(type) + "\" Target=\"" +
           std::string(target) + "\"/>";
  };
  // The relationships link the workbook to the sheet, metadata.xml and the three rich-data parts.
  // The two image relationships both point at the same image, so the fuzzed parts can refer to
  // either id.
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"_rels/.rels", rels + rel("rId1", od + "/officeDocument", "xl/workbook.xml") + "</Relationships>"},
      {"xl/workbook.xml", "<workbook xmlns:r=\"" + od + "\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       rels + rel("rId1", od + "/worksheet", "worksheets/sheet1.xml") + rel("rId2", od + "/sheetMetadata", "metadata.xml") +
           rel("rId3", rd + "/rdRichValue", "richData/rdrichvalue.xml") +
           rel("rId4", rd + "/rdRichValueStructure", "richData/rdrichvaluestructure.xml") +
           rel("rId5", "http://schemas.microsoft.com/office/2022/10/relationships/richValueRel",
               "richData/richValueRel.xml") +
           "</Relationships>"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"e\" vm=\"1\"><v>#VALUE!</v></c><c r=\"B1\" vm=\"2\"/>"
       "<c r=\"C1\" vm=\"3\"/><c r=\"D1\" vm=\"4\"/></row></sheetData></worksheet>"},
      {"xl/metadata.xml", pieces[0]},
      {"xl/richData/rdrichvalue.xml", pieces[1]},
      {"xl/richData/rdrichvaluestructure.xml", pieces[2]},
      {"xl/richData/richValueRel.xml", pieces[3]},
      {"xl/richData/_rels/richValueRel.xml.rels",
       rels + rel("rId1", od + "/image", "../media/image1.png") + rel("rId2", od + "/image", "../media/image1.png") +
           "</Relationships>"},
      {"xl/media/image1.png", pieces[4] + std::string(input)},
  };
  // If the package cannot be written, the input is skipped; libFuzzer expects 0 from every run.
  auto zip = package::write_zip(parts);
  if (!zip) return 0;
  auto read = xlsx::read_workbook(*zip);
  // The error is still formatted, so its formatting code runs on every failure the reader reports.
  if (!read) (void)read.error().fmt();
  return 0;
}
