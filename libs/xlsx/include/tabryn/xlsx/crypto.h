// Password-protected OOXML packages: the EncryptionInfo and EncryptedPackage streams of their
// compound file, the Standard and Agile encryption descriptions, the password check and the
// decryption back into the plain ZIP package. Nothing here ever writes an encrypted file. The
// password, its hashes and every derived key are wiped before the calls return and never appear in
// an error text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabryn {
struct XmlElement;
}

namespace tabryn::crypto {

struct DecryptError {
  enum class Kind { WrongPassword, Unsupported, Damaged };
  Kind kind = Kind::Damaged;
  std::string text;  // Unsupported: the kind of protection; Damaged: what is wrong

  static DecryptError wrong_password() { return {Kind::WrongPassword, {}}; }
  static DecryptError unsupported(std::string t) { return {Kind::Unsupported, std::move(t)}; }
  static DecryptError damaged(std::string t) { return {Kind::Damaged, std::move(t)}; }
  bool operator==(const DecryptError&) const = default;
};

enum class HashAlgorithm : uint8_t { Sha1, Sha256, Sha384, Sha512 };
size_t digest_size(HashAlgorithm h) noexcept;

inline constexpr uint32_t kMaxSpinCount = 10'000'000;
inline constexpr uint32_t kStandardSpinCount = 50'000;
inline constexpr size_t kAgileSegmentBytes = 4096;
inline constexpr std::string_view kPasswordKeyEncryptorUri =
    "http://schemas.microsoft.com/office/2006/keyEncryptor/password";

struct EncryptionStreams {
  std::vector<uint8_t> info;     // EncryptionInfo
  std::vector<uint8_t> package;  // EncryptedPackage
};

struct EncryptionKind {
  bool agile = false;
  std::span<const uint8_t> bytes;  // Standard: after the 4-byte version; Agile: the XML after 8 bytes
};

struct StandardInfo {
  std::array<uint8_t, 16> salt{};
  std::array<uint8_t, 16> encrypted_verifier{};
  std::array<uint8_t, 32> encrypted_verifier_hash{};
  size_t key_bytes = 16;
};

struct AgileKeyParams {
  std::vector<uint8_t> salt;
  size_t key_bytes = 16;
  HashAlgorithm hash = HashAlgorithm::Sha1;
};

// The HMAC of the encrypted package, itself encrypted with the package key.
struct AgileIntegrity {
  std::vector<uint8_t> encrypted_hmac_key;
  std::vector<uint8_t> encrypted_hmac_value;
};

struct AgileInfo {
  AgileKeyParams key_data;
  AgileKeyParams key_encryptor;
  std::vector<uint8_t> encrypted_verifier_hash_input;
  std::vector<uint8_t> encrypted_verifier_hash_value;
  std::vector<uint8_t> encrypted_key_value;
  uint32_t spin_count = 0;
  std::optional<AgileIntegrity> integrity;  // the dataIntegrity element, when present and readable
};

std::expected<EncryptionStreams, DecryptError> read_encryption_info(std::span<const uint8_t> file);
std::expected<EncryptionKind, DecryptError> read_version(std::span<const uint8_t> info);
std::expected<StandardInfo, DecryptError> read_standard_info(std::span<const uint8_t> e);
std::expected<AgileInfo, DecryptError> read_agile_info(std::span<const uint8_t> xml);
std::expected<AgileKeyParams, DecryptError> read_agile_key_params(const XmlElement& element);
std::expected<HashAlgorithm, DecryptError> parse_hash_name(std::string_view name);
std::expected<std::vector<uint8_t>, DecryptError> base64_attr(const XmlElement& element, std::string_view name);
// Lenient Base64: white space and "=" anywhere are skipped, leftover bits dropped.
std::expected<std::vector<uint8_t>, DecryptError> decode_base64(std::string_view text);

// Whether the file is an encrypted package that a password can open; never WrongPassword.
std::expected<void, DecryptError> check_package(std::span<const uint8_t> file);
inline std::expected<void, DecryptError> check_package(std::string_view file) {
  return check_package(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
}

struct DecryptedPackage {
  std::string bytes;             // the plain package, exactly its declared size
  bool integrity_failed = false;  // an Agile package whose HMAC does not match its bytes
};

// Proves the password (used exactly as typed, as UTF-16LE code units) and decrypts the package.
std::expected<DecryptedPackage, DecryptError> derive_and_decrypt(std::span<const uint8_t> file,
                                                                 std::string_view password);
inline std::expected<DecryptedPackage, DecryptError> derive_and_decrypt(std::string_view file,
                                                                        std::string_view password) {
  return derive_and_decrypt(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()), password);
}

// Building blocks, public for their tests.
std::vector<uint8_t> hash_slices(HashAlgorithm h, std::initializer_list<std::span<const uint8_t>> slices);
std::vector<uint8_t> hash_password(HashAlgorithm h, std::string_view password, std::span<const uint8_t> salt,
                                   uint32_t spin_count);
std::array<uint8_t, 16> segment_iv(const AgileKeyParams& key_data, uint32_t segment);
std::expected<std::pair<uint64_t, std::span<const uint8_t>>, DecryptError> read_package_size(
    std::span<const uint8_t> package);

// An AES key ready for decryption (16, 24 or 32 bytes); wiped when destroyed.
class AesKey {
 public:
  AesKey() = default;
  AesKey(const AesKey&) = delete;
  AesKey& operator=(const AesKey&) = delete;
  AesKey(AesKey&& o) noexcept;
  AesKey& operator=(AesKey&& o) noexcept;
  ~AesKey();
  std::span<const uint8_t> bytes() const { return {key_.data(), size_}; }

 private:
  friend std::expected<AesKey, DecryptError> aes_key_schedule(std::span<const uint8_t> key);
  std::array<uint8_t, 32> key_{};
  size_t size_ = 0;
};

std::expected<AesKey, DecryptError> aes_key_schedule(std::span<const uint8_t> key);
std::expected<void, DecryptError> aes_cbc_decrypt(const AesKey& key, std::span<const uint8_t> iv,
                                                  std::span<uint8_t> buffer);
std::expected<void, DecryptError> aes_ecb_decrypt(const AesKey& key, std::span<uint8_t> buffer);
std::expected<std::vector<uint8_t>, DecryptError> decrypt_with_block_key(HashAlgorithm h, size_t key_bytes,
                                                                         std::span<const uint8_t> password_hash,
                                                                         std::span<const uint8_t> iv,
                                                                         std::span<const uint8_t> block_key,
                                                                         std::span<const uint8_t> ciphertext);

}  // namespace tabryn::crypto
