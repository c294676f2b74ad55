// The fixed package of the pivot fuzz target: input up to a 0x01 byte becomes the pivot table
// definition of the one sheet, the rest its cache definition. The workbook lists the cache too, and
// the sheet refers to the table twice, so both the cache-relationship road and the cache-list road
// are taken and the second table meets a cache already read.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/xlsx/package.h"

namespace tabryn::fuzz {

inline std::string wrap_pivot_package(std::string_view input) {
  const size_t cut = input.find('\x01');
  const std::string_view table = input.substr(0, cut);
  const std::string_view cache = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  const std::string r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  const std::string cache_rel = "<Relationship Id=\"rId1\" Type=\"" + r +
                                "/pivotCacheDefinition\" Target=\"../pivotCache/pivotCacheDefinition1.xml\"/>";
  std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/workbook.xml",
       "<workbook xmlns:r=\"" + r +
           "\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets><pivotCaches><pivotCache cacheId=\"1\" r:id=\"rId2\"/>"
           "</pivotCaches></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       rels + "<Relationship Id=\"rId1\" Type=\"" + r + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
           "<Relationship Id=\"rId2\" Type=\"" + r +
           "/pivotCacheDefinition\" Target=\"pivotCache/pivotCacheDefinition1.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>"},
      {"xl/worksheets/_rels/sheet1.xml.rels",
       rels + "<Relationship Id=\"rId1\" Type=\"" + r + "/pivotTable\" Target=\"../pivotTables/pivotTable1.xml\"/>" +
           "<Relationship Id=\"rId2\" Type=\"" + r + "/pivotTable\" Target=\"../pivotTables/pivotTable2.xml\"/>" +
           "</Relationships>"},
      {"xl/pivotTables/pivotTable1.xml", std::string(table)},
      {"xl/pivotTables/_rels/pivotTable1.xml.rels", rels + cache_rel + "</Relationships>"},
      {"xl/pivotTables/pivotTable2.xml", std::string(table)},
      {"xl/pivotCache/pivotCacheDefinition1.xml", std::string(cache)},
  };
  auto zip = package::write_zip(parts);
  return zip ? std::move(*zip) : std::string();
}

}  // namespace tabryn::fuzz
