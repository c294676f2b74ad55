// The copy of a command's parameters that goes into the journal.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace tabryn::journal {

// Nesting depth beyond which the copy stops descending and drops the deeper value.
inline constexpr size_t kMaxCopyDepth = 512;

// Whether a member with this key holds a secret: the key contains "password" or "passphrase" in
// any ASCII letter case.
bool is_secret_key(std::string_view key) noexcept;
// A deep copy in which every object member with a secret key, at any depth, is left out.
nlohmann::json params_without_passwords(const nlohmann::json& params);

}  // namespace tabryn::journal
