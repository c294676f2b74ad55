// Standard and Agile package encryptors for tests and benchmarks, written straight over libcrypto
// (their own hashing and key derivation), so that the decryption is checked against an independent
// implementation of the same published scheme.
#pragma once

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cfb_writer.h"

namespace tabryn::test_crypto {

using Bytes = std::vector<uint8_t>;

// Maps a hash name to its libcrypto digest. Any name other than the first three, a misspelling
// included, falls through to SHA-512.
inline const EVP_MD* md(const std::string& name) {
  if (name == "SHA1") return EVP_sha1();
  if (name == "SHA256") return EVP_sha256();
  if (name == "SHA384") return EVP_sha384();
  return EVP_sha512();
}

// Hashes a then b as one message, so the result equals the hash of a followed by b. The output
// buffer is sized for the largest digest and then cut to the length the library reports: 20 bytes
// for SHA-1, 64 for SHA-512.
inline Bytes digest(const std::string& hash, const Bytes& a, const Bytes& b = {}) {
  EVP_MD_CTX* c = EVP_MD_CTX_new();
  EVP_DigestInit_ex(c, md(hash), nullptr);
  EVP_DigestUpdate(c, a.data(), a.size());
  EVP_DigestUpdate(c, b.data(), b.size());
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  EVP_DigestFinal_ex(c, out.data(), &n);
  EVP_MD_CTX_free(c);
  out.resize(n);
  return out;
}

// Four bytes, least significant first, so le32(1) is 01 00 00 00.
inline Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// Widens each char to a UTF-16LE unit with a zero high byte, so only ASCII passwords come out
// right. For example, "ab" becomes 61 00 62 00.
inline Bytes utf16(const std::string& ascii) {
  Bytes out;
  for (char c : ascii) {
    out.push_back(uint8_t(c));
    out.push_back(0);
  }
  return out;
}

// The iterated password hash. H0 is the hash of the salt followed by the UTF-16 password. Each of
// the spin rounds replaces the value with the hash of the 4-byte round number followed by the
// previous value, so spin 0 returns H0 unchanged.
inline Bytes password_hash(const std::string& hash, const std::string& password, const Bytes& salt, uint32_t spin) {
  Bytes h = digest(hash, salt, utf16(password));
  EVP_MD_CTX* c = EVP_MD_CTX_new();
  for (uint32_t i = 0; i < spin; ++i) {
    const Bytes n = le32(i);
    EVP_DigestInit_ex(c, md(hash), nullptr);
    EVP_DigestUpdate(c, n.data(), n.size());
    EVP_DigestUpdate(c, h.data(), h.size());
    unsigned int len = 0;
    // The new digest is written over h in place. This works because h was already fed to the
    // context, and one algorithm always yields the same length.
    EVP_DigestFinal_ex(c, h.data(), &len);
  }
  EVP_MD_CTX_free(c);
  return h;
}

// Truncates to n bytes, or extends with 0x36 bytes. A 20-byte SHA-1 output fitted to 32 gains
// twelve 0x36 bytes.
inline Bytes fitted(Bytes b, size_t n) {
  b.resize(n, 0x36);
  return b;
}

// Rounds the length up to a multiple of 16 with zero bytes. A length of 20 becomes 32, while 16
// and 0 stay as they are.
inline Bytes pad16(Bytes b) {
  b.resize((b.size() + 15) / 16 * 16, 0);
  return b;
}

// Chooses AES-128 or AES-192 by a key length of 16 or 24 bytes; any other length gets AES-256. The
// IV is read only in CBC mode.
inline Bytes aes(const Bytes& key, const Bytes& iv, const Bytes& plain, bool cbc) {
  const EVP_CIPHER* cipher = key.size() == 16   ? (cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb())
                             : key.size() == 24 ? (cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb())
                                                : (cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb());
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(c, cipher, nullptr, key.data(), cbc ? iv.data() : nullptr);
  // With padding off, the caller must pass whole 16-byte blocks (pad16 does this), and the output
  // is exactly as long as the input.
  EVP_CIPHER_CTX_set_padding(c, 0);
  Bytes out(plain.size());
  int n = 0;
  EVP_EncryptUpdate(c, out.data(), &n, plain.data(), int(plain.size()));
  EVP_CIPHER_CTX_free(c);
  return out;
}

inline std::string base64(const Bytes& b) {
  // EVP_EncodeBlock writes four characters per started group of three bytes, plus a closing NUL,
  // hence the extra byte. For example, 16 bytes need 24 characters in a 25-byte buffer, and the
  // string is then cut to the returned length.
  std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), b.data(), int(b.size()));
  out.resize(size_t(n));
  return out;
}

// Deterministic filler for salts, keys and verifiers. Byte i is seed + 7i modulo 256, so seed 3
// gives 3, 10, 17, and so on.
inline Bytes counting(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
  return b;
}

// The 8-byte little-endian size that heads each EncryptedPackage stream. It holds the plaintext
// length before padding.
inline std::string u64le(uint64_t v) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[size_t(i)] = char(v >> (8 * i));
  return s;
}

// Passes the two streams, by these names, to test_cfb::build to make the compound file.
inline std::string compound(const std::string& info, const std::string& package) {
  return test_cfb::build({{u"EncryptionInfo", info}, {u"EncryptedPackage", package}});
}

// The values written into the Standard header. key_bits also sets how many bytes of the derived
// key are kept.
struct StandardOptions {
  uint32_t key_bits = 128;
  uint32_t alg_id = 0x660E;
  uint32_t flags = 0x24;
  uint16_t major = 4;
};

inline std::string standard_info(const StandardOptions& o, const Bytes& salt, const Bytes& enc_verifier,
                                 const Bytes& enc_hash) {
  // After the version and flags come a header size of 32 and eight 32-bit header fields (exactly
  // those 32 bytes, with no name string). Then follow a salt size of 16, the salt, the encrypted
  // verifier, a verifier hash size of 20 and the encrypted hash.
  std::string s;
  auto put32 = [&](uint32_t v) { s.append(reinterpret_cast<const char*>(le32(v).data()), 4); };
  s += char(o.major & 0xFF);
  s += char(o.major >> 8);
  s += std::string("\x02\x00", 2);
  put32(o.flags);
  put32(32);  // header size
  put32(o.flags);
  put32(0);
  put32(o.alg_id);
  put32(0x8004);
  put32(o.key_bits);
  put32(0x18);
  put32(0);
  put32(0);
  put32(16);
  s.append(salt.begin(), salt.end());
  s.append(enc_verifier.begin(), enc_verifier.end());
  put32(20);
  s.append(enc_hash.begin(), enc_hash.end());
  return s;
}

// A Standard-encrypted package (AES with SHA-1, 50,000 rounds).
inline std::string standard(const std::string& plain, const std::string& password, StandardOptions o = {}) {
  const Bytes salt = counting(16, 3);
  const Bytes h = password_hash("SHA1", password, salt, 50000);
  const Bytes hfinal = digest("SHA1", h, le32(0));
  // The final hash is XORed into the head of two 64-byte blocks of 0x36 and 0x5C. Hashing each
  // block gives 40 bytes in all, of which key_bits / 8 are kept: 16 for the default 128 bits.
  Bytes b36(64, 0x36), b5c(64, 0x5C);
  for (size_t i = 0; i < hfinal.size(); ++i) {
    b36[i] ^= hfinal[i];
    b5c[i] ^= hfinal[i];
  }
  Bytes key = digest("SHA1", b36);
  const Bytes x2 = digest("SHA1", b5c);
  key.insert(key.end(), x2.begin(), x2.end());
  key.resize(o.key_bits / 8);
  const Bytes verifier = counting(16, 101);
  const Bytes enc_verifier = aes(key, {}, verifier, false);
  // The 20-byte SHA-1 of the verifier is zero-padded to 32 bytes, so it encrypts as two whole ECB
  // blocks.
  Bytes vh = digest("SHA1", verifier);
  vh.resize(32, 0);
  const Bytes enc_hash = aes(key, {}, vh, false);
  // The body is padded to whole blocks while the size prefix keeps the real length. For example, 5
  // plaintext bytes give a prefix of 5 and a 16-byte body.
  const Bytes body = aes(key, {}, pad16(Bytes(plain.begin(), plain.end())), false);
  return compound(standard_info(o, salt, enc_verifier, enc_hash),
                  u64le(plain.size()) + std::string(body.begin(), body.end()));
}

// These defaults are what agile() uses when given no options. salt_bytes sizes both the
// key-encryptor salt and the verifier input.
struct AgileOptions {
  std::string hash = "SHA512";
  uint32_t key_bits = 256;
  uint32_t spin = 100000;
  size_t salt_bytes = 16;
  bool integrity = true;
};

struct AgileParts {
  std::string xml;
  std::string package;  // the EncryptedPackage stream
};

inline AgileParts agile_parts(const std::string& plain, const std::string& password, const AgileOptions& o) {
  const size_t key_bytes = o.key_bits / 8;
  const Bytes kd_salt = counting(16, 9);
  const Bytes ke_salt = counting(o.salt_bytes, 77);
  const Bytes package_key = counting(key_bytes, 200);
  std::string package = u64le(plain.size());
  // Encrypts the plaintext in 4096-byte segments, each with the package key and an IV hashed from
  // the key-data salt and the segment number. For example, 5000 bytes give one full segment and
  // one of 904 bytes, padded to 912. An empty plaintext leaves only the size prefix.
  for (size_t at = 0, seg = 0; at < plain.size(); at += 4096, ++seg) {
    Bytes chunk(plain.begin() + long(at), plain.begin() + long(std::min(plain.size(), at + 4096)));
    const Bytes iv = fitted(digest(o.hash, kd_salt, le32(uint32_t(seg))), 16);
    const Bytes enc = aes(package_key, iv, pad16(chunk), true);
    package.append(enc.begin(), enc.end());
  }
  const Bytes h = password_hash(o.hash, password, ke_salt, o.spin);
  const Bytes iv = fitted(ke_salt, 16);
  // Each encrypted key field gets a key hashed from the password hash and that field's own 8-byte
  // block, fitted to the key length. The key-encryptor salt, fitted to 16 bytes, serves as the IV.
  auto with_block = [&](const Bytes& block, const Bytes& plain_bytes) {
    const Bytes k = fitted(digest(o.hash, h, block), key_bytes);
    return aes(k, iv, pad16(plain_bytes), true);
  };
  const Bytes input = counting(o.salt_bytes, 33);
  const Bytes enc_input = with_block({0xFE, 0xA7, 0xD2, 0x76, 0x3B, 0x4B, 0x9E, 0x79}, input);
  // The verifier hash value is the hash of the verifier input, padded to whole blocks before
  // encryption.
  const Bytes enc_value = with_block({0xD7, 0xAA, 0x0F, 0x6D, 0x30, 0x61, 0x34, 0x4E}, digest(o.hash, input));
  const Bytes enc_key = with_block({0x14, 0x6E, 0x0B, 0xE7, 0xAB, 0xAC, 0xD0, 0xD6}, package_key);
  // keyData and encryptedKey share this string, so both elements name the same cipher, key size
  // and hash.
  const std::string params = " blockSize=\"16\" keyBits=\"" + std::to_string(o.key_bits) +
                             "\" cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"" +
                             o.hash + "\"";
  // saltSize is written as 16 because kd_salt is always 16 bytes, whatever salt_bytes says.
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                    "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
                    "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
                    "<keyData saltSize=\"16\"" + params + " saltValue=\"" + base64(kd_salt) + "\"/>";
  if (o.integrity) {
    // The HMAC key is as long as the hash output; its length comes from the size of a digest of
    // nothing. The HMAC covers the whole package stream, size prefix included.
    const Bytes hmac_key = counting(digest(o.hash, {}).size(), 55);
    Bytes mac(EVP_MAX_MD_SIZE);
    unsigned int n = 0;
    HMAC(md(o.hash), hmac_key.data(), int(hmac_key.size()), reinterpret_cast<const uint8_t*>(package.data()),
         package.size(), mac.data(), &n);
    mac.resize(n);
    // Both integrity fields are encrypted with the package key. Each uses an IV hashed from the
    // key-data salt and its own block.
    const Bytes iv_key = fitted(digest(o.hash, kd_salt, {0x5F, 0xB2, 0xAD, 0x01, 0x0C, 0xB9, 0xE1, 0xF6}), 16);
    const Bytes iv_value = fitted(digest(o.hash, kd_salt, {0xA0, 0x67, 0x7F, 0x02, 0xB2, 0x2C, 0x84, 0x33}), 16);
    xml += "<dataIntegrity encryptedHmacKey=\"" + base64(aes(package_key, iv_key, pad16(hmac_key), true)) +
           "\" encryptedHmacValue=\"" + base64(aes(package_key, iv_value, pad16(mac), true)) + "\"/>";
  }
  xml += "<keyEncryptors><keyEncryptor uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
         "<p:encryptedKey spinCount=\"" + std::to_string(o.spin) + "\" saltSize=\"" + std::to_string(o.salt_bytes) +
         "\"" + params + " saltValue=\"" + base64(ke_salt) + "\" encryptedVerifierHashInput=\"" + base64(enc_input) +
         "\" encryptedVerifierHashValue=\"" + base64(enc_value) + "\" encryptedKeyValue=\"" + base64(enc_key) +
         "\"/></keyEncryptor></keyEncryptors></encryption>";
  return {xml, package};
}

// A fixed 8-byte prefix comes ahead of the XML descriptor.
inline std::string agile_info(const std::string& xml) { return std::string("\x04\x00\x04\x00\x40\x00\x00\x00", 8) + xml; }

// An Agile-encrypted package.
inline std::string agile(const std::string& plain, const std::string& password, const AgileOptions& o = {}) {
  const AgileParts p = agile_parts(plain, password, o);
  return compound(agile_info(p.xml), p.package);
}

}  // namespace tabryn::test_crypto
