// Protection password hashes. The model never keeps a password, only a hash of it: the 16-bit legacy
// verifier that older files carry, or the iterated salted hash of the document-protection attributes
// of workbook packages (algorithmName, hashValue, saltValue, spinCount). New passwords are always
// stored as an iterated SHA-512 hash with 100,000 iterations and a fresh random salt.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tabryn {

// Iterations of a newly made hash, and the most a stored hash may ask for (bounds one check's time).
inline constexpr uint32_t kNewPasswordSpinCount = 100000;
inline constexpr uint32_t kMaxPasswordSpinCount = 10000000;
// Salt length of a newly made hash.
inline constexpr size_t kPasswordSaltBytes = 16;

struct PasswordHash {
  // The legacy verifier of the password.
  struct Legacy {
    uint16_t value = 0;
    bool operator==(const Legacy&) const = default;
  };
  // An iterated salted hash; the texts stay exactly as read or made so they are written back
  // unchanged.
  struct Iterated {
    std::string algorithm;  // "SHA-512", as stored
    std::string hash;       // standard Base64
    std::string salt;       // standard Base64
    uint32_t spin_count = 0;
    bool operator==(const Iterated&) const = default;
  };
  using Variant = std::variant<Legacy, Iterated>;

  Variant v;

  // A legacy verifier of 0. Spelled out: the variant's own default is not usable inside this class
  // while its nested records are incomplete.
  PasswordHash() : v(Legacy{}) {}
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, PasswordHash>)
  PasswordHash(T&& x) : v(std::forward<T>(x)) {}

  template <class T>
  const T* get_if() const noexcept {
    return std::get_if<T>(&v);
  }

  // The Iterated hash of `password`: algorithm "SHA-512", spin count 100,000, the given salt stored
  // as Base64 whatever its length. The caller supplies a salt that differs from one password to the
  // next; `new_salted` below makes one.
  static PasswordHash new_iterated(std::string_view password, std::span<const uint8_t> salt);

  // new_iterated with a fresh 16-byte salt from the operating system's random source. Fails only
  // when that source is unavailable.
  static std::expected<PasswordHash, std::string> new_salted(std::string_view password);

  // True when `password` matches, false when it does not (an empty password is an ordinary one).
  // Errors, for stored hashes that cannot be checked: "the stored password hash is damaged",
  // "the password uses a spin count of N, more than the 10000000 allowed",
  // "passwords hashed with NAME aren't supported". Accepts SHA-512, SHA-384 and SHA-256 (names
  // compared in upper case with "_" read as "-").
  std::expected<bool, std::string> verify(std::string_view password) const;

  bool operator==(const PasswordHash&) const = default;
};

namespace password {

// Iterated hash over UTF-16LE(password) with the given salt: H0 = H(salt + password), then
// `iterations` times H = H(H + i as 32-bit little-endian). SHA-512 gives 64 bytes, the `_alt`
// form SHA-384 (48 bytes), and `_sha256` SHA-256 (32 bytes).
std::vector<uint8_t> iterate_hash(std::string_view password, std::span<const uint8_t> salt, uint32_t iterations);
std::vector<uint8_t> iterate_hash_alt(std::string_view password, std::span<const uint8_t> salt, uint32_t iterations);
std::vector<uint8_t> iterate_hash_sha256(std::string_view password, std::span<const uint8_t> salt,
                                         uint32_t iterations);

// The 16-bit legacy verifier of a password (what Legacy stores); used to check what files bring.
uint16_t legacy_verifier(std::string_view password);

// `n` bytes from the operating system's random source (getrandom), or a sentence when it fails.
std::expected<std::vector<uint8_t>, std::string> random_bytes(size_t n);

// The password as UTF-16 code units in little-endian bytes, surrogate pairs for characters beyond
// U+FFFF, no terminator. Invalid UTF-8 bytes count as U+FFFD each.
std::vector<uint8_t> utf16le(std::string_view password);

}  // namespace password

// The first 16 bytes of the SHA-512 digest of `bytes`.
std::vector<uint8_t> sha512_digest(std::span<const uint8_t> bytes);

// Standard Base64 (RFC 4648 alphabet, "=" padding).
std::string base64_encode(std::span<const uint8_t> bytes);
// Skips tab, line feed, form feed, carriage return, space and "=" anywhere; any other byte outside
// the alphabet gives nothing. Bits left over at the end are dropped.
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace tabryn
