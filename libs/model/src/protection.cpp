// The older 64-bit protection hash is kept only to check protections that files written with it
// bring; protections made now always carry an iterated salted hash.
#include "tabryn/model/protection.h"

namespace tabryn {

namespace password {

uint64_t legacy_fnv64(std::string_view pw) noexcept {
  uint64_t h = kLegacyFnvOffsetBasis;
  for (unsigned char c : pw) {
    h ^= c;
    h *= kFnv64Prime;
  }
  return h;
}

}  // namespace password

std::expected<bool, std::string> SheetProtection::check_password(std::string_view pw) const {
  if (password) return password->verify(pw);
  if (password_hash) return password::legacy_fnv64(pw) == *password_hash;
  return true;
}

std::expected<bool, std::string> EditRange::check_password(std::string_view pw) const {
  if (password) return password->verify(pw);
  return true;
}

}  // namespace tabryn
