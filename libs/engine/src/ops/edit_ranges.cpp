// Finding allowed-edit ranges by title and hashing their passwords.
#include "tabryn/engine/ops/edit_ranges.h"

#include <openssl/crypto.h>

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/model/sheet.h"

namespace tabryn::review {

namespace {
constexpr std::string_view kCommand = "review.allowEditRanges";
constexpr size_t kSaltBytes = 16;
}  // namespace

std::expected<size_t, CmdError> find_edit_range(const Sheet& sheet, std::optional<std::string_view> title) {
  if (!title) return std::unexpected(CmdError::invalid_params(kCommand, "missing `title`"));
  for (size_t i = 0; i < sheet.edit_ranges.size(); ++i) {
    if (core::ascii_iequals(sheet.edit_ranges[i].title, *title)) return i;
  }
  return std::unexpected(CmdError::invalid_params_with(kCommand, fmt::format("no range titled `{}`", *title)));
}

std::expected<PasswordHash, std::string> hash_edit_range_password(std::string_view sheet_name, std::string_view title,
                                                                  std::string_view password) {
  auto fresh = password::random_bytes(kSaltBytes);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  // The context text separates the ranges' domains: the salt is drawn from the random bytes and the
  // context together, so equal passwords of two ranges never share a hash input.
  std::vector<uint8_t> input = std::move(*fresh);
  input.insert(input.end(), sheet_name.begin(), sheet_name.end());
  input.push_back(0);
  input.insert(input.end(), title.begin(), title.end());
  std::vector<uint8_t> salt = sha512_digest(input);
  salt.resize(kSaltBytes);
  OPENSSL_cleanse(input.data(), input.size());
  return PasswordHash::new_iterated(password, salt);
}

}  // namespace tabryn::review
