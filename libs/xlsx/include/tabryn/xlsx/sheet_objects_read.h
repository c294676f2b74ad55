// The parts and elements of a worksheet that hold objects: table parts, hyperlinks, notes,
// threaded comments with the visibility of notes, and sparkline groups.
#pragma once

#include <expected>
#include <span>

#include "tabryn/model/names.h"
#include "tabryn/model/sheet.h"
#include "tabryn/xlsx/error.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/read_context.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn::xlsx {

// At most this many cells get a hyperlink per sheet.
inline constexpr uint64_t kMaxHyperlinkCells = 10000;

// A `tableColumn` element.
TableColumn read_table_column(const XmlElement& element);
// Every `tablePart` of a `tableParts` element, through the worksheet's relationships. Only a
// TooLarge part fails.
std::expected<void, XlsxError> read_table_parts(XlsxReadContext& context, std::span<const Relationship> rels,
                                                const XmlElement& table_parts, Sheet& sheet);
void read_hyperlinks(XlsxReadContext& context, std::span<const Relationship> rels, const XmlElement& hyperlinks,
                     Sheet& sheet);
// Notes, then threaded comments, then (when the sheet has comments) the visibility of notes, all
// through the worksheet's relationships. Only a TooLarge part fails.
std::expected<void, XlsxError> read_comment_parts(XlsxReadContext& context, std::span<const Relationship> rels,
                                                  Sheet& sheet);
// Marks visible the notes whose VML shape is shown.
void apply_vml_note_visibility(const XmlElement& root, Sheet& sheet, size_t depth = 0);
void read_sparkline_groups(const XlsxReadContext& context, const XmlElement& groups, Sheet& sheet);

}  // namespace tabryn::xlsx
