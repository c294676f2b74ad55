// Small look-ups the file readers share: built-in number formats, binary error codes, the XLSB
// reader's error, relationship look-ups by id, and the text of drawing runs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/core/value.h"
#include "tabryn/xlsx/error.h"
#include "tabryn/xlsx/package.h"

namespace tabryn::xlsx {

// The code of a built-in number format (ids 0 to 22 and 37 to 49), or nothing.
std::optional<std::string_view> builtin_number_format(uint32_t id);
// The error of a BIFF error byte; any unknown byte (0x2A included) is #N/A.
CellError cell_error_from_biff(uint8_t byte);
// NotSpreadsheet with "XLSB: " and the message.
XlsxError xlsb_error(std::string_view message);

// The first relationship whose id equals `id` byte for byte.
std::optional<Relationship> find_relationship_by_id(std::span<const Relationship> rels, std::string_view id);
// For each id, a copy of the first relationship with that id; nothing when any id is missing.
std::optional<std::vector<Relationship>> relationships_by_ids(std::span<const std::string> ids,
                                                              std::span<const Relationship> rels);
// The same, counting only relationships whose type name is "externalLink" (ASCII case ignored).
std::optional<std::vector<Relationship>> external_link_relationships_by_ids(std::span<const std::string> ids,
                                                                            std::span<const Relationship> rels);
// Appends the text of the first "t" child of each element named `name`, in order.
void append_run_texts(std::span<const XmlElement> elements, std::string_view name, std::string& text);

}  // namespace tabryn::xlsx
