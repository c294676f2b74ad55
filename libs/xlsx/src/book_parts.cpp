// The small workbook-level parts: shared strings, dynamic-array metadata, persons, feature
// property bags and the two document-property parts. None depends on the clock.
#include "book_parts.h"

#include <fmt/format.h>

#include "tabryn/model/workbook_settings.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::xlsx::book_parts {

namespace {
// Shared XML declaration that starts each part built as a std::string here. The two functions that
// return a string_view repeat it inside their own literals.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
}

// uniqueCount is the number of entries written, while count is copied from the table's own count
// field, so the two can differ. Entries are written in vector order, and that position is the
// index a cell's shared-string value refers to.
std::string shared_strings_xml(const SharedStringTable& strings) {
  std::string out(kDeclaration);
  out += fmt::format("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"{}\" uniqueCount=\"{}\">",
                     strings.count, strings.strings.size());
  for (const std::string& s : strings.strings) {
    out += "<si>";
    out += xml::escape_cell_text(s);
    out += "</si>";
  }
  out += "</sst>";
  return out;
}

// Returns one fixed part. XLDAPR is metadata type 1, and there is one future-metadata block at
// index 0. The single cell-metadata block's rc t="1" v="0" points at that type and block, and that
// block is what cm="1" on a cell resolves to.
std::string_view dynamic_array_metadata_xml() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<metadata xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:xda=\"http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray\">"
         "<metadataTypes count=\"1\">"
         "<metadataType name=\"XLDAPR\" minSupportedVersion=\"120000\" copy=\"1\" pasteAll=\"1\" pasteValues=\"1\" "
         "merge=\"1\" splitFirst=\"1\" rowColShift=\"1\" clearFormats=\"1\" clearComments=\"1\" assign=\"1\" "
         "coerce=\"1\" cellMeta=\"1\"/>"
         "</metadataTypes>"
         "<futureMetadata name=\"XLDAPR\" count=\"1\"><bk><extLst><ext uri=\"{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}\">"
         "<xda:dynamicArrayProperties fDynamic=\"1\" fCollapsed=\"0\"/></ext></extLst></bk></futureMetadata>"
         "<cellMetadata count=\"1\"><bk><rc t=\"1\" v=\"0\"/></bk></cellMetadata>"
         "</metadata>";
}

// Only the low 48 bits of n are kept, as 12 upper-case hex digits: for n = 10 the id ends in
// 00000000000A}. Numbers that differ only above bit 47 give the same id.
std::string person_id(uint64_t n) { return fmt::format("{{00000000-0000-4000-8002-{:012X}}}", n & 0xFFFFFFFFFFFFull); }

std::string persons_xml(std::span<const std::string> persons) {
  std::string out(kDeclaration);
  out +=
      "<personList xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\" "
      "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  // Each person's id comes from its position, so reordering the list changes the ids. A name
  // listed twice becomes two entries with different ids, and the escaped name fills both
  // displayName and userId.
  for (size_t i = 0; i < persons.size(); ++i) {
    const std::string name = xml::escape_attr(persons[i]);
    out += fmt::format("<person displayName=\"{0}\" id=\"{1}\" userId=\"{0}\" providerId=\"None\"/>", name, person_id(i));
  }
  out += "</personList>";
  return out;
}

// Four fixed bags, chained by position: XFControls names bag 0, XFComplement names bag 1, and
// XFComplements maps bag 2. Inserting or reordering a bag shifts every reference that follows it.
std::string_view feature_property_bags_xml() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<FeaturePropertyBags xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2022/featurepropertybag\" "
         "count=\"4\">"
         "<bag type=\"Checkbox\"/>"
         "<bag type=\"XFControls\"><bagId k=\"CellControl\">0</bagId></bag>"
         "<bag type=\"XFComplement\"><bagId k=\"XFControls\">1</bagId></bag>"
         "<bag type=\"XFComplements\"><a k=\"MappedFeaturePropertyBags\"><bagId>2</bagId></a></bag>"
         "</FeaturePropertyBags>";
}

std::string core_properties_xml(const DocProps& props) {
  std::string out(kDeclaration);
  out +=
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
  // Pointers into props avoid copying the strings. The array's order is the order the elements
  // appear in the output.
  const std::pair<std::string_view, const std::string*> fields[] = {{"dc:title", &props.title},
                                                                    {"dc:subject", &props.subject},
                                                                    {"dc:creator", &props.author},
                                                                    {"cp:keywords", &props.keywords},
                                                                    {"dc:description", &props.description}};
  for (const auto& [element, text] : fields) {
    // An empty field is left out entirely, not written as an empty element, so an all-empty
    // DocProps yields only the root element.
    if (text->empty()) continue;
    out += fmt::format("<{0}>{1}</{0}>", element, xml::escape_text(*text));
  }
  out += "</cp:coreProperties>";
  return out;
}

std::string app_properties_xml(const DocProps& props) {
  std::string out(kDeclaration);
  out +=
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
      "<Application>Tabryn</Application>";
  // Application is always written; Company appears only when it is set.
  if (!props.company.empty()) out += "<Company>" + xml::escape_text(props.company) + "</Company>";
  out += "</Properties>";
  return out;
}

}  // namespace tabryn::xlsx::book_parts
