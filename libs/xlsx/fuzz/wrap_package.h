// The fixed package that the workbook fuzz targets put their input into: input that is no ZIP
// archive becomes the worksheet part (up to a 0x01 byte) and the styles part (after it), and is
// also the sheet's table, notes and threaded-comment parts, so mutations reach the XML readers
// instead of breaking the archive's checksums.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/xlsx/package.h"

namespace tabryn::fuzz {

inline std::string wrap_package(std::string_view input) {
  const size_t cut = input.find('\x01');
  const std::string_view sheet = input.substr(0, cut);
  const std::string_view styles = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  const std::string r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/workbook.xml",
       "<workbook xmlns:r=\"" + r +
           "\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets><definedNames><definedName name=\"_xlnm.Print_Area\" "
           "localSheetId=\"0\">S!$A$1:$B$2</definedName></definedNames></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       rels + "<Relationship Id=\"rId1\" Type=\"" + r + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
           "<Relationship Id=\"rId2\" Type=\"" + r + "/styles\" Target=\"styles.xml\"/>" +
           "<Relationship Id=\"rId3\" Type=\"" + r + "/sharedStrings\" Target=\"sharedStrings.xml\"/>" +
           "<Relationship Id=\"rId4\" Type=\"http://schemas.microsoft.com/office/2017/10/relationships/person\" "
           "Target=\"persons/person.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", std::string(sheet)},
      {"xl/worksheets/_rels/sheet1.xml.rels",
       rels + "<Relationship Id=\"rId1\" Type=\"" + r + "/table\" Target=\"../tables/table1.xml\"/>" +
           "<Relationship Id=\"rId2\" Type=\"" + r + "/comments\" Target=\"../comments1.xml\"/>" +
           "<Relationship Id=\"rId3\" Type=\"http://schemas.microsoft.com/office/2017/10/relationships/threadedComment\" "
           "Target=\"../threadedComments/threadedComment1.xml\"/>" +
           "<Relationship Id=\"rId4\" Type=\"" + r + "/hyperlink\" Target=\"https://example.org/\" TargetMode=\"External\"/>" +
           "<Relationship Id=\"rId5\" Type=\"" + r + "/vmlDrawing\" Target=\"../drawings/vmlDrawing1.vml\"/></Relationships>"},
      {"xl/tables/table1.xml", std::string(sheet)},
      {"xl/comments1.xml", std::string(sheet)},
      {"xl/threadedComments/threadedComment1.xml", std::string(sheet)},
      {"xl/drawings/vmlDrawing1.vml", std::string(sheet)},
      {"xl/persons/person.xml", "<personList><person displayName=\"Ann\" id=\"{P1}\"/></personList>"},
      {"xl/styles.xml", std::string(styles)},
      {"xl/sharedStrings.xml", "<sst><si><t>a</t></si><si><r><t>b</t></r></si></sst>"},
  };
  auto zip = package::write_zip(parts);
  return zip ? std::move(*zip) : std::string();
}

}  // namespace tabryn::fuzz
