/*
 * JSON conversions for byte fields stored as base64 strings, with an optional form in which null
 * means absent. Also writes a sheet's cell pictures as a JSON list. Bad input is returned as an
 * error string instead of being thrown.
 */
#include "tabryn/engine/ops/base64_fields.h"

#include <nlohmann/json.hpp>

#include "tabryn/model/password_hash.h"

namespace tabryn {

namespace base64_bytes {

std::expected<std::vector<uint8_t>, std::string> deserialize(const nlohmann::json& value) {
  // Any non-string, null included, is rejected here; only the optional form below maps null to an
  // empty optional.
  if (!value.is_string()) return std::unexpected(std::string("invalid type: expected a base64 string"));
  auto bytes = base64_decode(value.get_ref<const std::string&>());
  if (!bytes) return std::unexpected(std::string(kInvalidBase64));
  return std::move(*bytes);
}

nlohmann::json serialize(std::span<const uint8_t> bytes) { return base64_encode(bytes); }

}  // namespace base64_bytes

namespace base64_bytes_opt {

std::expected<std::optional<std::vector<uint8_t>>, std::string> deserialize(const nlohmann::json& value) {
  if (value.is_null()) return std::optional<std::vector<uint8_t>>();
  auto bytes = base64_bytes::deserialize(value);
  // The decode error is passed on unchanged, so both forms report the same messages.
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return std::optional<std::vector<uint8_t>>(std::move(*bytes));
}

nlohmann::json serialize(const std::optional<SharedBytes>& bytes) {
  if (!bytes) return nullptr;
  return base64_bytes::serialize(bytes->bytes());
}

}  // namespace base64_bytes_opt

namespace sheet {

std::optional<nlohmann::json> write_cell_pictures(const std::map<CellRef, std::shared_ptr<const CellPicture>>& pictures) {
  // An empty map gives nothing at all. A map whose pointers are all null still gives an empty
  // array, because null pictures are skipped one by one.
  if (pictures.empty()) return std::nullopt;
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [cell, pic] : pictures) {
    if (!pic) continue;
    nlohmann::json ref = {{"row", cell.row}, {"col", cell.col}};
    nlohmann::json p = {{"data", base64_bytes::serialize(pic->data.bytes())}, {"mime", pic->mime}, {"alt", pic->alt}};
    // Each entry is a two-element array: the cell reference object, then the picture's data, mime
    // and alt text.
    out.push_back(nlohmann::json::array({std::move(ref), std::move(p)}));
  }
  return out;
}

}  // namespace sheet

}  // namespace tabryn
