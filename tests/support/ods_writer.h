// Builds small ODS packages in code for tests and benchmarks: content.xml around table markup with
// the usual namespace declarations, and the package (mimetype first, manifest, content).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/xlsx/package.h"

namespace tabryn::test_ods {

// Written as the mimetype part. The same text appears again as the root entry's media type in
// kManifest.
inline constexpr std::string_view kMime = "application/vnd.oasis.opendocument.spreadsheet";

// Opens the root element with the full set of namespace prefixes a saved file declares, so markup
// using any of them is bound. The element stays open until kRootClose.
inline constexpr std::string_view kRootOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
    "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
    "xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\" "
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
    "xmlns:chart=\"urn:oasis:names:tc:opendocument:xmlns:chart:1.0\" "
    "xmlns:dr3d=\"urn:oasis:names:tc:opendocument:xmlns:dr3d:1.0\" "
    "xmlns:math=\"http://www.w3.org/1998/Math/MathML\" "
    "xmlns:form=\"urn:oasis:names:tc:opendocument:xmlns:form:1.0\" "
    "xmlns:script=\"urn:oasis:names:tc:opendocument:xmlns:script:1.0\" "
    "xmlns:dom=\"http://www.w3.org/2001/xml-events\" "
    "xmlns:xforms=\"http://www.w3.org/2002/xforms\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xhtml=\"http://www.w3.org/1999/xhtml\" "
    "xmlns:grddl=\"http://www.w3.org/2003/g/data-view#\" "
    "xmlns:field=\"urn:openoffice:names:experimental:ooo-ms-interop:xmlns:field:1.0\" "
    "xmlns:css3t=\"http://www.w3.org/TR/css3-text/\" "
    "office:version=\"1.3\">";
inline constexpr std::string_view kRootClose = "</office:document-content>";

// Lists only the root and content.xml, so packages built with it carry no styles or meta parts.
inline constexpr std::string_view kManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
    "manifest:version=\"1.3\">"
    "<manifest:file-entry manifest:full-path=\"/\" "
    "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
    "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
    "</manifest:manifest>";

// content.xml holding `tables` inside office:body/office:spreadsheet.
inline std::string content(std::string_view tables) {
  // Nothing goes between the root and office:body, so automatic styles cannot be added this way.
  // sample_book writes its XML by hand for that reason.
  std::string s(kRootOpen);
  s += "<office:body><office:spreadsheet>";
  s += tables;
  s += "</office:spreadsheet></office:body>";
  s += kRootClose;
  return s;
}

// A package of the given parts, in order, as the library's ZIP writer makes it.
inline std::string zip(const std::vector<std::pair<std::string, std::string>>& parts) {
  // When write_zip yields no bytes, the caller gets an empty string rather than an error.
  auto bytes = package::write_zip(parts);
  return bytes ? std::move(*bytes) : std::string();
}

// An ODS package whose content.xml is exactly `content_xml`.
inline std::string package_of_content(std::string content_xml) {
  // mimetype is written first, then the manifest, then content, in the order write_zip receives
  // the parts.
  return zip({{"mimetype", std::string(kMime)},
              {"META-INF/manifest.xml", std::string(kManifest)},
              {"content.xml", std::move(content_xml)}});
}

// An ODS package of the given table markup.
inline std::string package(std::string_view tables) { return package_of_content(content(tables)); }

// A small book as an office suite saves it: column and row styles, a formula per row with its saved
// result, a date, a merge over A5:B5, a second sheet, and the padding rows and cells it writes to
// the edge of its grid. It reads as "Item,Qty,Next", "Apple,3,4", "Pear,10,11",
// "Total,13,2024-01-05", "Merged,,".
inline std::string sample_book() {
  // Automatic styles sit before office:body, which content() has no place for.
  const std::string styles =
      "<office:automatic-styles><style:style style:name=\"co1\" style:family=\"table-column\"/>"
      "<number:date-style style:name=\"N37\"><number:year number:style=\"long\"/></number:date-style>"
      "</office:automatic-styles>";
  // Each written row reaches the grid's 16384 columns. The first four rows have three cells plus
  // 16381 repeated empty ones, and the merge row has the spanned cell, its covered cell and 16382
  // more. Five written rows plus 1048571 repeated ones fill 1048576 rows. Formula cells keep their
  // saved office:value. The date cell shows "2024" as text, but the expected reading takes its
  // date-value, 2024-01-05.
  const std::string data =
      "<table:table table:name=\"Data\" table:style-name=\"ta1\">"
      "<table:table-column table:style-name=\"co1\" table:number-columns-repeated=\"3\" "
      "table:default-cell-style-name=\"Default\"/>"
      "<table:table-row table:style-name=\"ro1\">"
      "<table:table-cell office:value-type=\"string\" calcext:value-type=\"string\"><text:p>Item</text:p>"
      "</table:table-cell><table:table-cell office:value-type=\"string\" calcext:value-type=\"string\">"
      "<text:p>Qty</text:p></table:table-cell><table:table-cell office:value-type=\"string\" "
      "calcext:value-type=\"string\"><text:p>Next</text:p></table:table-cell>"
      "<table:table-cell table:number-columns-repeated=\"16381\"/></table:table-row>"
      "<table:table-row table:style-name=\"ro1\"><table:table-cell office:value-type=\"string\" "
      "calcext:value-type=\"string\"><text:p>Apple</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"float\" office:value=\"3\" calcext:value-type=\"float\">"
      "<text:p>3</text:p></table:table-cell><table:table-cell table:formula=\"of:=[.B2]+1\" "
      "office:value-type=\"float\" office:value=\"4\" calcext:value-type=\"float\"><text:p>4</text:p>"
      "</table:table-cell><table:table-cell table:number-columns-repeated=\"16381\"/></table:table-row>"
      "<table:table-row table:style-name=\"ro1\"><table:table-cell office:value-type=\"string\" "
      "calcext:value-type=\"string\"><text:p>Pear</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"float\" office:value=\"10\" calcext:value-type=\"float\">"
      "<text:p>10</text:p></table:table-cell><table:table-cell table:formula=\"of:=[.B3]+1\" "
      "office:value-type=\"float\" office:value=\"11\" calcext:value-type=\"float\"><text:p>11</text:p>"
      "</table:table-cell><table:table-cell table:number-columns-repeated=\"16381\"/></table:table-row>"
      "<table:table-row table:style-name=\"ro1\"><table:table-cell office:value-type=\"string\" "
      "calcext:value-type=\"string\"><text:p>Total</text:p></table:table-cell>"
      "<table:table-cell table:formula=\"of:=SUM([.B2:.B3])\" office:value-type=\"float\" "
      "office:value=\"13\" calcext:value-type=\"float\"><text:p>13</text:p></table:table-cell>"
      "<table:table-cell table:style-name=\"ce1\" office:value-type=\"date\" "
      "office:date-value=\"2024-01-05\" calcext:value-type=\"date\"><text:p>2024</text:p>"
      "</table:table-cell><table:table-cell table:number-columns-repeated=\"16381\"/></table:table-row>"
      "<table:table-row table:style-name=\"ro1\"><table:table-cell table:number-columns-spanned=\"2\" "
      "table:number-rows-spanned=\"1\" office:value-type=\"string\" calcext:value-type=\"string\">"
      "<text:p>Merged</text:p></table:table-cell><table:covered-table-cell/>"
      "<table:table-cell table:number-columns-repeated=\"16382\"/></table:table-row>"
      "<table:table-row table:style-name=\"ro1\" table:number-rows-repeated=\"1048571\">"
      "<table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>"
      "</table:table>";
  // The second sheet holds one string cell. The empty named-expressions element follows the tables
  // inside office:spreadsheet.
  const std::string notes =
      "<table:table table:name=\"Notes\"><table:table-row><table:table-cell office:value-type=\"string\">"
      "<text:p>checked</text:p></table:table-cell></table:table-row></table:table>"
      "<table:named-expressions/>";
  std::string xml(kRootOpen);
  xml += styles;
  // calculation-settings comes before the first table, as in a saved file.
  xml += "<office:body><office:spreadsheet><table:calculation-settings table:automatic-find-labels=\"false\"/>";
  xml += data;
  xml += notes;
  xml += "</office:spreadsheet></office:body>";
  xml += kRootClose;
  return package_of_content(std::move(xml));
}

}  // namespace tabryn::test_ods
