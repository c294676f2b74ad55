// The byte fields of the JSON workbook (picture data in cells and over the sheet, the macro
// project) as base64 text, and the "cell_pictures" list of a sheet record.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/core/cell_ref.h"
#include "tabryn/model/drawing.h"
#include "tabryn/model/shared_bytes.h"

namespace tabryn {

inline constexpr std::string_view kInvalidBase64 = "invalid base64";

namespace base64_bytes {
// A required byte field: a JSON string decoded leniently (white space and "=" skipped anywhere,
// padding optional, leftover bits dropped). Errors: a value that is not a string, "invalid base64".
std::expected<std::vector<uint8_t>, std::string> deserialize(const nlohmann::json& value);
// The standard base64 text of the bytes, with padding and no line breaks.
nlohmann::json serialize(std::span<const uint8_t> bytes);
}  // namespace base64_bytes

namespace base64_bytes_opt {
// An optional byte field: JSON null is absent; anything else is read as a required field.
std::expected<std::optional<std::vector<uint8_t>>, std::string> deserialize(const nlohmann::json& value);
// Absent is null; bytes (an empty list too) are their base64 string.
nlohmann::json serialize(const std::optional<SharedBytes>& bytes);
}  // namespace base64_bytes_opt

namespace sheet {
// The "cell_pictures" value: nothing for an empty map, else a list of [{"row", "col"}, {"data",
// "mime", "alt"}] pairs in row, then column order.
std::optional<nlohmann::json> write_cell_pictures(const std::map<CellRef, std::shared_ptr<const CellPicture>>& pictures);
}  // namespace sheet

}  // namespace tabryn
