// Reading the encryption description of a protected package. The order of the checks decides which
// reason a file with several faults gets, so they run exactly in the documented order.
#include <fmt/format.h>

#include "tabryn/model/password_hash.h"
#include "tabryn/xlsx/cfb.h"
#include "tabryn/xlsx/crypto.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn::crypto {

namespace {

// These read little-endian values with no bounds check, so callers must check the length first.
uint16_t u16_at(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t u32_at(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Pads to at least four hex digits, so 26 prints as "0x001A".
std::string hex_id(uint32_t id) { return fmt::format("0x{:04X}", id); }

}  // namespace

// Byte lengths matching the names in digest_name, with the same SHA1 fallback.
size_t digest_size(HashAlgorithm h) noexcept {
  switch (h) {
    case HashAlgorithm::Sha1: return 20;
    case HashAlgorithm::Sha256: return 32;
    case HashAlgorithm::Sha384: return 48;
    case HashAlgorithm::Sha512: return 64;
  }
  return 20;
}

// read_stream separates a read error from an absent stream. A missing package is checked before a
// missing EncryptionInfo, so a file lacking both is reported as damaged rather than as
// rights-management.
std::expected<EncryptionStreams, DecryptError> read_encryption_info(std::span<const uint8_t> file) {
  auto cf = cfb::open(file);
  if (!cf) return std::unexpected(DecryptError::damaged(cf.error()));
  auto info = cf->read_stream("EncryptionInfo");
  if (!info) return std::unexpected(DecryptError::damaged(info.error()));
  auto package = cf->read_stream("EncryptedPackage");
  if (!package) return std::unexpected(DecryptError::damaged(package.error()));
  if (!*package) return std::unexpected(DecryptError::damaged("no EncryptedPackage stream"));
  if (!*info) return std::unexpected(DecryptError::unsupported("rights-management"));
  return EncryptionStreams{std::move(**info), std::move(**package)};
}

std::expected<EncryptionKind, DecryptError> read_version(std::span<const uint8_t> info) {
  if (info.size() < 4) return std::unexpected(DecryptError::damaged("truncated EncryptionInfo"));
  const uint16_t major = u16_at(info, 0), minor = u16_at(info, 2);
  if (minor == 2 && (major == 2 || major == 3 || major == 4)) return EncryptionKind{false, info.subspan(4)};
  if (minor == 3 && (major == 3 || major == 4)) return std::unexpected(DecryptError::unsupported("Extensible"));
  if (major == 4 && minor == 4) {
    if (info.size() < 8) return std::unexpected(DecryptError::damaged("truncated EncryptionInfo"));
    return EncryptionKind{true, info.subspan(8)};
  }
  return std::unexpected(DecryptError::unsupported(fmt::format("version {}.{}", major, minor)));
}

// The header size sits at 4 and the header starts at 8, with the algorithm, hash and key bits at
// 16, 20 and 24. The verifier block follows at 8 + header size.
std::expected<StandardInfo, DecryptError> read_standard_info(std::span<const uint8_t> e) {
  const auto truncated = [] { return std::unexpected(DecryptError::damaged("truncated Standard encryption header")); };
  if (e.size() < 4) return truncated();
  const uint32_t flags = u32_at(e, 0);
  // The 0x10 test comes first, so such a header reports "external" even when the other flags are
  // also missing.
  if (flags & 0x10) return std::unexpected(DecryptError::unsupported("external"));
  if ((flags & 0x04) == 0 || (flags & 0x20) == 0) return std::unexpected(DecryptError::unsupported("RC4"));
  if (e.size() < 8) return truncated();
  const uint32_t h = u32_at(e, 4);
  // Written as a subtraction so that 8 + h cannot overflow. The size is already at least 8 here,
  // and h of at least 20 keeps the reads up to offset 28 in range.
  if (e.size() - 8 < h || h < 20) return truncated();
  const uint32_t alg = u32_at(e, 16), hash = u32_at(e, 20), bits = u32_at(e, 24);
  StandardInfo out;
  // Algorithm 0 is accepted only with 128 bits. A known algorithm id with the wrong bit count is
  // reported as damage, while an unknown id is reported as unsupported.
  if (bits == 128 && (alg == 0 || alg == 0x660E)) {
    out.key_bytes = 16;
  } else if (bits == 192 && alg == 0x660F) {
    out.key_bytes = 24;
  } else if (bits == 256 && alg == 0x6610) {
    out.key_bytes = 32;
  } else if (alg == 0x660E || alg == 0x660F || alg == 0x6610) {
    return std::unexpected(DecryptError::damaged(fmt::format("AES with a {}-bit key", bits)));
  } else {
    return std::unexpected(DecryptError::unsupported("cipher " + hex_id(alg)));
  }
  if (hash != 0 && hash != 0x8004) return std::unexpected(DecryptError::unsupported("hash " + hex_id(hash)));
  const auto v = e.subspan(8 + size_t(h));
  if (v.size() < 4 || u32_at(v, 0) != 16) {
    return std::unexpected(DecryptError::damaged("a Standard salt that isn't 16 bytes"));
  }
  // 72 bytes is the 4-byte salt size, the 16-byte salt, the 16-byte verifier, 4 unread bytes and
  // the 32-byte verifier hash.
  if (v.size() < 72) return truncated();
  std::copy_n(v.begin() + 4, 16, out.salt.begin());
  std::copy_n(v.begin() + 20, 16, out.encrypted_verifier.begin());
  std::copy_n(v.begin() + 40, 32, out.encrypted_verifier_hash.begin());
  return out;
}

std::expected<std::vector<uint8_t>, DecryptError> decode_base64(std::string_view text) {
  // The same lenient reading as stored password hashes: white space and "=" anywhere are skipped.
  auto bytes = tabryn::base64_decode(text);
  if (!bytes) return std::unexpected(DecryptError::damaged("invalid base64"));
  return std::move(*bytes);
}

// A missing attribute and a present but undecodable one are both reported as damage.
std::expected<std::vector<uint8_t>, DecryptError> base64_attr(const XmlElement& element, std::string_view name) {
  const auto v = element.attr(name);
  if (!v) return std::unexpected(DecryptError::damaged("no " + std::string(name)));
  return decode_base64(*v);
}

std::expected<HashAlgorithm, DecryptError> parse_hash_name(std::string_view name) {
  if (name == "SHA1" || name == "SHA-1") return HashAlgorithm::Sha1;
  if (name == "SHA256" || name == "SHA-256") return HashAlgorithm::Sha256;
  if (name == "SHA384" || name == "SHA-384") return HashAlgorithm::Sha384;
  if (name == "SHA512" || name == "SHA-512") return HashAlgorithm::Sha512;
  return std::unexpected(DecryptError::unsupported(std::string(name) + " hash"));
}

// The checks run as cipher, chaining, block size, key bits, hash and then salt. A missing
// blockSize fails, because nullopt never equals 16, and a missing keyBits reads as 0 and fails as
// "keyBits 0".
std::expected<AgileKeyParams, DecryptError> read_agile_key_params(const XmlElement& e) {
  const std::string_view cipher = e.attr("cipherAlgorithm").value_or("AES");
  if (cipher != "AES") return std::unexpected(DecryptError::unsupported(std::string(cipher)));
  const std::string_view chaining = e.attr("cipherChaining").value_or("ChainingModeCBC");
  if (chaining != "ChainingModeCBC") return std::unexpected(DecryptError::unsupported("AES " + std::string(chaining)));
  if (e.attr_u32("blockSize") != std::optional<uint32_t>(16)) {
    return std::unexpected(DecryptError::damaged("an AES block size that isn't 16"));
  }
  AgileKeyParams p;
  const uint32_t bits = e.attr_u32("keyBits").value_or(0);
  if (bits != 128 && bits != 192 && bits != 256) {
    return std::unexpected(DecryptError::damaged(fmt::format("AES with keyBits {}", bits)));
  }
  p.key_bytes = bits / 8;
  auto hash = parse_hash_name(e.attr("hashAlgorithm").value_or("SHA1"));
  if (!hash) return std::unexpected(std::move(hash.error()));
  p.hash = *hash;
  const auto salt_text = e.attr("saltValue");
  if (!salt_text) return std::unexpected(DecryptError::damaged("no saltValue"));
  auto salt = decode_base64(*salt_text);
  if (!salt) return std::unexpected(std::move(salt.error()));
  if (salt->empty() || salt->size() > 64) {
    return std::unexpected(DecryptError::damaged("a salt that isn't 1 to 64 bytes"));
  }
  p.salt = std::move(*salt);
  return p;
}

// The checks run as parse, keyData, password encryptor, encryptedKey, spinCount and then the three
// values, and the first failure decides the error returned.
std::expected<AgileInfo, DecryptError> read_agile_info(std::span<const uint8_t> xml) {
  auto root = xml::parse_document(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()));
  if (!root) return std::unexpected(DecryptError::damaged(root.error().fmt()));
  AgileInfo info;
  const XmlElement* key_data = root->child("keyData");
  if (!key_data) return std::unexpected(DecryptError::damaged("no keyData"));
  auto kd = read_agile_key_params(*key_data);
  if (!kd) return std::unexpected(std::move(kd.error()));
  info.key_data = std::move(*kd);
  const XmlElement* encryptor = nullptr;
  if (const XmlElement* list = root->child("keyEncryptors")) {
    for (const XmlElement& k : list->children) {
      // The first keyEncryptor whose uri matches wins. Other encryptors are skipped, and if none
      // matches the file is reported as certificate-only.
      if (k.name == "keyEncryptor" && k.attr("uri") == std::optional<std::string_view>(kPasswordKeyEncryptorUri)) {
        encryptor = &k;
        break;
      }
    }
  }
  if (!encryptor) return std::unexpected(DecryptError::unsupported("certificate"));
  const XmlElement* key = encryptor->child("encryptedKey");
  if (!key) return std::unexpected(DecryptError::damaged("no encryptedKey"));
  auto ke = read_agile_key_params(*key);
  if (!ke) return std::unexpected(std::move(ke.error()));
  info.key_encryptor = std::move(*ke);
  const auto spin = key->attr_u32("spinCount");
  if (!spin) return std::unexpected(DecryptError::damaged("no spinCount"));
  // The cap bounds the number of rounds hash_password will run.
  if (*spin > kMaxSpinCount) {
    return std::unexpected(
        DecryptError::damaged(fmt::format("a spin count of {}, more than the {} allowed", *spin, kMaxSpinCount)));
  }
  info.spin_count = *spin;
  // The slots are filled in this order, and the first missing or undecodable attribute ends the
  // read with its error.
  for (auto [name, slot] : {std::pair{"encryptedVerifierHashInput", &info.encrypted_verifier_hash_input},
                            std::pair{"encryptedVerifierHashValue", &info.encrypted_verifier_hash_value},
                            std::pair{"encryptedKeyValue", &info.encrypted_key_value}}) {
    auto bytes = base64_attr(*key, name);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    *slot = std::move(*bytes);
  }
  // The package's HMAC: checked after decryption when both values are readable. A damaged or
  // missing integrity element does not stop the open; the check just cannot be made.
  if (const XmlElement* di = root->child("dataIntegrity")) {
    auto hmac_key = base64_attr(*di, "encryptedHmacKey");
    auto hmac_value = base64_attr(*di, "encryptedHmacValue");
    if (hmac_key && hmac_value) info.integrity = AgileIntegrity{std::move(*hmac_key), std::move(*hmac_value)};
  }
  return info;
}

// Runs the same structural reads as derive_and_decrypt without a password, so a damaged or
// unsupported file gets the same reason either way.
std::expected<void, DecryptError> check_package(std::span<const uint8_t> file) {
  auto streams = read_encryption_info(file);
  if (!streams) return std::unexpected(std::move(streams.error()));
  auto kind = read_version(streams->info);
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (kind->agile) {
    auto info = read_agile_info(kind->bytes);
    if (!info) return std::unexpected(std::move(info.error()));
  } else {
    auto info = read_standard_info(kind->bytes);
    if (!info) return std::unexpected(std::move(info.error()));
  }
  return {};
}

}  // namespace tabryn::crypto
