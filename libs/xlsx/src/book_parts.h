// The workbook-level parts that the package writer builds itself: xl/workbook.xml, the shared
// strings, the dynamic-array metadata, persons, the feature property bags and the document
// properties.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tabryn/xlsx/kept_content.h"
#include "tabryn/xlsx/package_write.h"

namespace tabryn {
struct Workbook;
struct DocProps;
}  // namespace tabryn

namespace tabryn::xlsx::book_parts {

// The text of xl/workbook.xml. `sheet_rel_ids` holds each sheet's workbook relationship id;
// `active_tab` is the sheet the views select; the package gives the chart formulas and the
// full-recalculation flag.
// `external_references` is the kept externalReferences element, written after the sheet list;
// `pivot_caches` the pivotCaches element, written after the calculation properties.
// `chart_sheets` are the kept chart sheets, listed among the worksheets at their places and
// numbered with them; `active_tab` and sheet-scoped names count them in the list's positions.
std::string workbook_xml(const Workbook& workbook, size_t active_tab, std::span<const std::string> sheet_rel_ids,
                         const PackageParts& package, std::string_view external_references = {},
                         std::string_view pivot_caches = {}, std::span<const KeptChartSheet> chart_sheets = {});

std::string shared_strings_xml(const SharedStringTable& strings);
// The one metadata block that every dynamic-array formula cell refers to with cm="1".
std::string_view dynamic_array_metadata_xml();
// "{00000000-0000-4000-8002-" + the low 48 bits of n as 12 upper-case hexadecimal digits + "}".
std::string person_id(uint64_t n);
std::string persons_xml(std::span<const std::string> persons);
std::string_view feature_property_bags_xml();
std::string core_properties_xml(const DocProps& props);
std::string app_properties_xml(const DocProps& props);

}  // namespace tabryn::xlsx::book_parts
