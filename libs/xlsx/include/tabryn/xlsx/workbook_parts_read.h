// The workbook-wide tables other than styles: shared strings, persons, defined names (with the
// print areas and print titles they carry) and the document properties.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "tabryn/xlsx/error.h"
#include "tabryn/xlsx/read_context.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
struct Workbook;
}

namespace tabryn::xlsx {

// Streams the `si` items of the shared strings part into the context. Only a read error of the
// part fails; damage keeps the texts read before it and reports their number.
std::expected<void, XlsxError> read_shared_strings(XlsxReadContext& context, std::span<const Relationship> workbook_rels);

// Person id to display name; every failure is ignored.
void read_persons(XlsxReadContext& context, std::span<const Relationship> workbook_rels);

// The `definedNames` of the workbook element. `sheet_map` holds, per `sheet` element, the model
// index of the sheet made from it or nothing when it was skipped.
void read_defined_names(const XmlElement& workbook, std::span<const std::optional<size_t>> sheet_map, Workbook& book);

// Title, subject, author, keywords and description from the core properties, the company from the
// extended properties; every failure is ignored.
void read_doc_props(XlsxReadContext& context, std::span<const Relationship> package_rels, Workbook& book);

}  // namespace tabryn::xlsx
