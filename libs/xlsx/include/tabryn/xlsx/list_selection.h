// Small selections the file readers make over lists, buffers and element children: sector tables of
// compound files, pivot data items, XLSB package relationships and chart literal points. Each walks
// its input once, keeps what its rule selects, in input order, and reports nothing: whatever does not
// meet the rule is left out. (The ranges of an "sqref" text are `xlsx::parse_sqref`.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn::cfb {

// The sector number that starts the compound file format's special markers (free, end of chain,
// FAT and DIFAT sectors); no real sector has a number this high.
inline constexpr uint32_t kMaxRegularSector = 0xFFFFFFF9;

// The little-endian 32-bit values at byte offset 4 × i for each i in [first, last) whose four bytes
// lie inside `bytes`; indices past the end are skipped.
std::vector<uint32_t> collect_u32_entries(std::span<const uint8_t> bytes, uint64_t first, uint64_t last);
// The same values appended to `out`.
void append_u32_entries(std::vector<uint32_t>& out, std::span<const uint8_t> bytes, uint64_t first, uint64_t last);
// The same, leaving out the special markers (values above kMaxRegularSector).
void append_sector_numbers(std::vector<uint32_t>& out, std::span<const uint8_t> bytes, uint64_t first,
                           uint64_t last);

}  // namespace tabryn::cfb

namespace tabryn::pivot {

// The elements named `name` whose first "t" attribute is absent or "data".
std::vector<const XmlElement*> data_item_elements(std::span<const XmlElement> elements, std::string_view name);

}  // namespace tabryn::pivot

namespace tabryn::xlsb {

// The relationships (types reduced to their last segment, as the package reader gives them) of type
// "officeDocument"; all of them, however many: the caller decides what more than one means.
std::vector<Relationship> office_document_relationships(std::span<const Relationship> relationships);
// Those of type "sharedStrings".
std::vector<Relationship> shared_strings_relationships(std::span<const Relationship> relationships);

}  // namespace tabryn::xlsb

namespace tabryn::chart {

// The next point of a chart literal ("numLit", "strLit") from `cursor` on: for each child named
// `child_name`, its first "v" child (a child without one is skipped). In a "numLit" the value is the
// "v" text trimmed of white space; in any other literal it is the text untrimmed as a quoted formula
// string (quotes doubled). Nothing at the end; `cursor` stands past the child given.
std::optional<std::string> next_literal_value(std::span<const XmlElement> children, size_t& cursor,
                                              std::string_view child_name, std::string_view literal_name);

}  // namespace tabryn::chart
