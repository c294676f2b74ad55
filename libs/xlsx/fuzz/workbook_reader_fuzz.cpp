// libFuzzer target: reading a whole workbook package. Input that starts like a ZIP archive is read
// as it is; any other input becomes the worksheet part (up to a 0x01 byte) and the styles part
// (after it) of a fixed package, so the mutations reach the XML readers instead of breaking the
// archive's checksums.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/workbook_read.h"

namespace {

std::string wrap(std::string_view input) {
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
           "<Relationship Id=\"rId3\" Type=\"" + r + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", std::string(sheet)},
      {"xl/worksheets/_rels/sheet1.xml.rels",
       rels + "<Relationship Id=\"rId1\" Type=\"" + r + "/table\" Target=\"../tables/table1.xml\"/>" +
           "<Relationship Id=\"rId2\" Type=\"" + r + "/comments\" Target=\"../comments1.xml\"/></Relationships>"},
      {"xl/tables/table1.xml", std::string(sheet)},
      {"xl/comments1.xml", std::string(sheet)},
      {"xl/styles.xml", std::string(styles)},
      {"xl/sharedStrings.xml", "<sst><si><t>a</t></si><si><r><t>b</t></r></si></sst>"},
  };
  auto zip = tabryn::package::write_zip(parts);
  return zip ? std::move(*zip) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string bytes = input.starts_with("PK") ? std::string(input) : wrap(input);
  auto read = tabryn::xlsx::read_workbook(bytes);
  if (!read) (void)read.error().fmt();
  return 0;
}
