// Deriving the key of a protected package from its password and decrypting the package, over
// OpenSSL's libcrypto. Digests are fetched once per call and re-initialised per round, which the
// longest allowed spin counts need; every secret is wiped with OPENSSL_cleanse before it is freed.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/xlsx/crypto.h"

namespace tabryn::crypto {

namespace {

// Five fixed block keys, one per purpose. Each is hashed with the password hash, or with the
// key-data salt for the two HMAC ones, so one password gives a different AES key or IV for each
// purpose. decrypt_agile uses the first three and integrity_holds the last two.
constexpr uint8_t kBlockVerifierInput[8] = {0xFE, 0xA7, 0xD2, 0x76, 0x3B, 0x4B, 0x9E, 0x79};
constexpr uint8_t kBlockVerifierValue[8] = {0xD7, 0xAA, 0x0F, 0x6D, 0x30, 0x61, 0x34, 0x4E};
constexpr uint8_t kBlockKeyValue[8] = {0x14, 0x6E, 0x0B, 0xE7, 0xAB, 0xAC, 0xD0, 0xD6};
constexpr uint8_t kBlockHmacKey[8] = {0x5F, 0xB2, 0xAD, 0x01, 0x0C, 0xB9, 0xE1, 0xF6};
constexpr uint8_t kBlockHmacValue[8] = {0xA0, 0x67, 0x7F, 0x02, 0xB2, 0x2C, 0x84, 0x33};
// fit pads a short value with kPad. decrypt_standard's derive also fills 64 bytes with kPad for
// its first key half and with kOuterPad for its second, then XORs the hash into that fill.
constexpr uint8_t kPad = 0x36;
constexpr uint8_t kOuterPad = 0x5C;
// The AES block length in bytes. Every ciphertext, every IV and the rounding of a declared package
// size use it.
constexpr size_t kAesBlock = 16;

// A byte buffer wiped before its memory is released.
struct Secret {
  std::vector<uint8_t> v;
  Secret() = default;
  explicit Secret(std::vector<uint8_t> x) : v(std::move(x)) {}
  // Copies are deleted so each buffer has a single owner that wipes it. A move hands the storage
  // over, and the empty check in the destructor skips the cleanse when no bytes are left.
  Secret(const Secret&) = delete;
  Secret(Secret&& o) noexcept : v(std::move(o.v)) {}
  Secret& operator=(const Secret&) = delete;
  ~Secret() {
    if (!v.empty()) OPENSSL_cleanse(v.data(), v.size());
  }
};

// Maps the enum to an OpenSSL fetch name. A value outside the four cases falls back to SHA1, which
// matches the 20-byte fallback of digest_size.
const char* digest_name(HashAlgorithm h) {
  switch (h) {
    case HashAlgorithm::Sha1: return "SHA1";
    case HashAlgorithm::Sha256: return "SHA256";
    case HashAlgorithm::Sha384: return "SHA384";
    case HashAlgorithm::Sha512: return "SHA512";
  }
  return "SHA1";
}

// These deleters let unique_ptr free fetched digests, ciphers and their contexts on every return
// path, including the early error returns.
struct MdDeleter {
  void operator()(EVP_MD* m) const { EVP_MD_free(m); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct CipherDeleter {
  void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};
struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// One digest fetched for a whole derivation.
class Digest {
 public:
  // Calls go begin, then add any number of times, then finish. begin re-initialises the same
  // context, so hash_password's loop reuses one fetched digest for every round.
  explicit Digest(HashAlgorithm h) : md_(EVP_MD_fetch(nullptr, digest_name(h), nullptr)), ctx_(EVP_MD_CTX_new()) {}
  // The digest length in bytes, for example 20 for SHA1 or 64 for SHA512. Callers size their
  // output buffers from it.
  size_t size() const { return size_t(EVP_MD_get_size(md_.get())); }
  void begin() { EVP_DigestInit_ex2(ctx_.get(), md_.get(), nullptr); }
  void add(std::span<const uint8_t> s) { EVP_DigestUpdate(ctx_.get(), s.data(), s.size()); }
  // The length OpenSSL reports in n is not used, so out must already hold size() bytes.
  void finish(uint8_t* out) {
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_.get(), out, &n);
  }

 private:
  std::unique_ptr<EVP_MD, MdDeleter> md_;
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx_;
};

// Packs v as four little-endian bytes, so 0x00000102 becomes {0x02, 0x01, 0x00, 0x00}. It supplies
// the block number in decrypt_standard and the segment number in segment_iv.
std::array<uint8_t, 4> le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// The password as UTF-16LE code units, without a terminator.
Secret utf16le(std::string_view password) {
  Secret out;
  // Each UTF-8 byte becomes at most two output bytes: one byte or two bytes become two, three
  // bytes become two, four bytes become four. So this reservation is an upper bound, and it is
  // exact for ASCII.
  out.v.reserve(password.size() * 2);
  size_t i = 0;
  while (i < password.size()) {
    const size_t before = i;
    char32_t c = core::utf8_next(password, i);
    // If utf8_next did not advance, the byte is skipped and U+FFFD stands in for it. This keeps
    // the loop moving and makes malformed input hash the same way every time.
    if (i == before) {
      ++i;
      c = 0xFFFD;
    }
    auto unit = [&](uint32_t u) {
      out.v.push_back(uint8_t(u & 0xFF));
      out.v.push_back(uint8_t(u >> 8));
    };
    // A code point above the BMP becomes a surrogate pair. For U+1F600, x is 0xF600, the high unit
    // is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
    if (c >= 0x10000) {
      const uint32_t x = uint32_t(c) - 0x10000;
      unit(0xD800 + (x >> 10));
      unit(0xDC00 + (x & 0x3FF));
    } else {
      unit(uint32_t(c));
    }
  }
  return out;
}

// `bytes` cut to `n`, or extended with 0x36 bytes to `n`.
void fit(std::vector<uint8_t>& bytes, size_t n) { bytes.resize(n, kPad); }

// This is the shared body of the CBC and ECB helpers. The cipher is fetched by a name built from
// the key length, so a 24-byte key in CBC mode fetches "AES-192-CBC". An empty buffer passes the
// block check (0 % 16 is 0) and returns before anything is fetched.
std::expected<void, DecryptError> run_cipher(const AesKey& key, std::span<const uint8_t> iv, std::span<uint8_t> buffer,
                                             bool cbc) {
  if (buffer.size() % kAesBlock != 0) return std::unexpected(DecryptError::damaged("ciphertext isn't whole AES blocks"));
  if (buffer.empty()) return {};
  const auto k = key.bytes();
  const std::string name = fmt::format("AES-{}-{}", k.size() * 8, cbc ? "CBC" : "ECB");
  std::unique_ptr<EVP_CIPHER, CipherDeleter> cipher(EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr));
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
  // In ECB mode no IV is passed, so the empty iv span is never read.
  if (!cipher || !ctx || EVP_DecryptInit_ex2(ctx.get(), cipher.get(), k.data(), cbc ? iv.data() : nullptr, nullptr) != 1) {
    return std::unexpected(DecryptError::damaged("the AES cipher is not available"));
  }
  // With padding on, OpenSSL holds back the last block until DecryptFinal, which is never called
  // here. Callers trim to their declared sizes themselves.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // Whole blocks, padding off: the output is exactly as long as the input, so decrypting in place
  // through chunks never writes ahead of what has been read.
  size_t done = 0;
  while (done < buffer.size()) {
    // EVP_DecryptUpdate takes an int length, so chunks are capped at 2^30 bytes. A 3 GiB buffer
    // therefore runs through three updates.
    const int chunk = int(std::min<size_t>(buffer.size() - done, size_t{1} << 30));
    int out_len = 0;
    if (EVP_DecryptUpdate(ctx.get(), buffer.data() + done, &out_len, buffer.data() + done, chunk) != 1) {
      return std::unexpected(DecryptError::damaged("AES decryption failed"));
    }
    done += size_t(chunk);
  }
  return {};
}

// Decrypts an Agile package segment by segment, reusing one cipher context and its key schedule.
std::expected<std::string, DecryptError> decrypt_segments(const AesKey& key, const AgileKeyParams& key_data,
                                                          uint64_t declared, std::span<const uint8_t> encrypted) {
  std::string out;
  // The reservation is capped by the ciphertext length, so a huge declared size in a damaged
  // header cannot reserve more than the loop can fill.
  out.reserve(size_t(std::min<uint64_t>(declared, encrypted.size())));
  const auto k = key.bytes();
  const std::string name = fmt::format("AES-{}-CBC", k.size() * 8);
  std::unique_ptr<EVP_CIPHER, CipherDeleter> cipher(EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr));
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
  // The key is set once here with no IV. Each segment then supplies only its IV, passing a null
  // cipher and key so the key schedule is kept.
  if (!cipher || !ctx || EVP_DecryptInit_ex2(ctx.get(), cipher.get(), k.data(), nullptr, nullptr) != 1) {
    return std::unexpected(DecryptError::damaged("the AES cipher is not available"));
  }
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  size_t at = 0;
  // The loop stops when the ciphertext runs out or the output covers the declared size. A declared
  // size one byte past a segment boundary still decrypts the whole next segment, which the final
  // resize trims.
  for (uint32_t segment = 0; at < encrypted.size() && out.size() < declared; ++segment) {
    // Only the last segment can be shorter than kAgileSegmentBytes, and it must still be whole AES
    // blocks.
    const size_t n = std::min(kAgileSegmentBytes, encrypted.size() - at);
    if (n % kAesBlock != 0) return std::unexpected(DecryptError::damaged("ciphertext isn't whole AES blocks"));
    // The IV comes from the key-data salt and the segment index, so each segment decrypts without
    // the previous one.
    const auto iv = segment_iv(key_data, segment);
    if (EVP_DecryptInit_ex2(ctx.get(), nullptr, nullptr, iv.data(), nullptr) != 1) {
      return std::unexpected(DecryptError::damaged("AES decryption failed"));
    }
    const size_t start = out.size();
    // The string is grown first because DecryptUpdate writes straight into its buffer. With
    // padding off, exactly n bytes come out.
    out.resize(start + n);
    int out_len = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<uint8_t*>(out.data()) + start, &out_len, encrypted.data() + at,
                          int(n)) != 1) {
      return std::unexpected(DecryptError::damaged("AES decryption failed"));
    }
    at += n;
  }
  // Cuts off the block and segment rounding, leaving exactly the declared length.
  if (out.size() > declared) out.resize(size_t(declared));
  return out;
}

// The HMAC check of an Agile package: true when it matches (or cannot be made), false on a mismatch.
bool integrity_holds(const AgileInfo& info, const AesKey& package_key, std::span<const uint8_t> package_stream) {
  // When read_agile_info kept no integrity values, there is nothing to compare, and the check
  // counts as holding.
  if (!info.integrity) return true;
  const AgileKeyParams& kd = info.key_data;
  const size_t hash_size = digest_size(kd.hash);
  auto decrypt = [&](std::span<const uint8_t> block_key, const std::vector<uint8_t>& cipher) -> std::optional<Secret> {
    // Each HMAC value is decrypted with the package key itself. Its IV is hash(key-data salt ‖
    // block key), cut or padded to 16 bytes.
    std::vector<uint8_t> iv = hash_slices(kd.hash, {kd.salt, block_key});
    fit(iv, kAesBlock);
    Secret plain(cipher);
    if (!aes_cbc_decrypt(package_key, iv, plain.v)) return std::nullopt;
    // Only the first hash_size bytes of the plaintext are kept; the rest is block padding. A
    // failed decryption or a plaintext shorter than hash_size gives nullopt.
    if (plain.v.size() < hash_size) return std::nullopt;
    plain.v.resize(hash_size);
    return plain;
  };
  auto hmac_key = decrypt(kBlockHmacKey, info.integrity->encrypted_hmac_key);
  auto hmac_value = decrypt(kBlockHmacValue, info.integrity->encrypted_hmac_value);
  // A value that cannot be decrypted makes this function return false, the same result as a
  // mismatch.
  if (!hmac_key || !hmac_value) return false;
  std::unique_ptr<EVP_MD, MdDeleter> md(EVP_MD_fetch(nullptr, digest_name(kd.hash), nullptr));
  std::array<uint8_t, EVP_MAX_MD_SIZE> mac{};
  unsigned int mac_len = 0;
  if (!md || !HMAC(md.get(), hmac_key->v.data(), int(hmac_key->v.size()), package_stream.data(), package_stream.size(),
                   mac.data(), &mac_len)) {
    return false;
  }
  // Both the MAC length and its bytes must match. CRYPTO_memcmp compares every byte rather than
  // stopping at the first difference.
  return mac_len == hash_size && CRYPTO_memcmp(mac.data(), hmac_value->v.data(), hash_size) == 0;
}

// The password is hashed with SHA-1 for kStandardSpinCount rounds and turned into an AES key. That
// key is checked against the encrypted verifier, then the whole package is decrypted in ECB mode.
std::expected<DecryptedPackage, DecryptError> decrypt_standard(std::span<const uint8_t> e,
                                                               std::span<const uint8_t> package,
                                                               std::string_view password) {
  auto info = read_standard_info(e);
  if (!info) return std::unexpected(std::move(info.error()));
  Secret h(hash_password(HashAlgorithm::Sha1, password, info->salt, kStandardSpinCount));
  const auto block = le32(0);
  Secret final_hash(hash_slices(HashAlgorithm::Sha1, {h.v, block}));
  // derive XORs the first 20 hash bytes into 64 bytes of fill and hashes the result. The kPad and
  // kOuterPad halves join into 40 bytes, and cutting them to 16, 24 or 32 bytes only ever shortens
  // them.
  auto derive = [&](uint8_t pad) {
    Secret buf(std::vector<uint8_t>(64, pad));
    for (size_t i = 0; i < std::min<size_t>(final_hash.v.size(), 64); ++i) buf.v[i] ^= final_hash.v[i];
    return std::vector<uint8_t>(hash_slices(HashAlgorithm::Sha1, {buf.v}));
  };
  Secret x1(derive(kPad)), x2(derive(kOuterPad));
  Secret key_bytes(x1.v);
  key_bytes.v.insert(key_bytes.v.end(), x2.v.begin(), x2.v.end());
  key_bytes.v.resize(info->key_bytes);
  auto key = aes_key_schedule(key_bytes.v);
  if (!key) return std::unexpected(std::move(key.error()));
  // The verifier and its hash are copied into Secrets so their plaintexts are wiped. At 16 and 32
  // bytes, both are whole blocks that run_cipher accepts.
  Secret verifier(std::vector<uint8_t>(info->encrypted_verifier.begin(), info->encrypted_verifier.end()));
  Secret verifier_hash(std::vector<uint8_t>(info->encrypted_verifier_hash.begin(), info->encrypted_verifier_hash.end()));
  if (auto d = aes_ecb_decrypt(*key, verifier.v); !d) return std::unexpected(std::move(d.error()));
  if (auto d = aes_ecb_decrypt(*key, verifier_hash.v); !d) return std::unexpected(std::move(d.error()));
  // The SHA-1 of the verifier is 20 bytes and is compared with the first 20 of the 32 decrypted
  // bytes; the remaining 12 are padding.
  Secret check(hash_slices(HashAlgorithm::Sha1, {verifier.v}));
  if (CRYPTO_memcmp(check.v.data(), verifier_hash.v.data(), check.v.size()) != 0) {
    return std::unexpected(DecryptError::wrong_password());
  }
  auto split = read_package_size(package);
  if (!split) return std::unexpected(std::move(split.error()));
  const auto [declared, encrypted] = *split;
  // Rounds the declared size up to whole blocks, so a declared 1000 gives 1008. The ciphertext
  // must hold at least that many bytes, and any bytes past it are ignored.
  const uint64_t whole = (declared + kAesBlock - 1) / kAesBlock * kAesBlock;
  if (encrypted.size() < whole) return std::unexpected(DecryptError::damaged("the package isn't whole AES blocks"));
  DecryptedPackage out;
  out.bytes.assign(reinterpret_cast<const char*>(encrypted.data()), size_t(whole));
  if (auto d = aes_ecb_decrypt(*key, std::span(reinterpret_cast<uint8_t*>(out.bytes.data()), out.bytes.size())); !d) {
    return std::unexpected(std::move(d.error()));
  }
  // Trims the padding, taking the 1008 bytes back to the declared 1000.
  out.bytes.resize(size_t(declared));
  return out;
}

std::expected<DecryptedPackage, DecryptError> decrypt_agile(std::span<const uint8_t> xml,
                                                            std::span<const uint8_t> package,
                                                            std::string_view password) {
  auto info = read_agile_info(xml);
  if (!info) return std::unexpected(std::move(info.error()));
  const AgileKeyParams& ke = info->key_encryptor;
  // The spin count was already capped by read_agile_info, which bounds how long this hash takes.
  Secret h(hash_password(ke.hash, password, ke.salt, info->spin_count));
  // The IV is the encryptor's salt fitted to one block: a 16-byte salt is used as it is, a longer
  // one is cut and a shorter one is padded with 0x36.
  std::vector<uint8_t> iv(ke.salt);
  fit(iv, kAesBlock);
  auto input = decrypt_with_block_key(ke.hash, ke.key_bytes, h.v, iv, kBlockVerifierInput,
                                      info->encrypted_verifier_hash_input);
  if (!input) return std::unexpected(std::move(input.error()));
  Secret input_s(std::move(*input));
  auto value = decrypt_with_block_key(ke.hash, ke.key_bytes, h.v, iv, kBlockVerifierValue,
                                      info->encrypted_verifier_hash_value);
  if (!value) return std::unexpected(std::move(value.error()));
  Secret value_s(std::move(*value));
  // The decrypted input carries block padding, so it is cut back to the salt length before it is
  // hashed.
  input_s.v.resize(std::min(input_s.v.size(), ke.salt.size()));
  Secret digest(hash_slices(ke.hash, {input_s.v}));
  // A digest longer than the decrypted value can never match. Testing this first also keeps the
  // memcmp from reading past the value.
  if (digest.v.size() > value_s.v.size() ||
      CRYPTO_memcmp(digest.v.data(), value_s.v.data(), digest.v.size()) != 0) {
    return std::unexpected(DecryptError::wrong_password());
  }
  auto key_value = decrypt_with_block_key(ke.hash, ke.key_bytes, h.v, iv, kBlockKeyValue, info->encrypted_key_value);
  if (!key_value) return std::unexpected(std::move(key_value.error()));
  Secret key_s(std::move(*key_value));
  // The length checked is keyData's key size, not the encryptor's. Longer plaintext is padding and
  // is cut off.
  if (key_s.v.size() < info->key_data.key_bytes) return std::unexpected(DecryptError::damaged("a short encryptedKeyValue"));
  key_s.v.resize(info->key_data.key_bytes);
  auto key = aes_key_schedule(key_s.v);
  if (!key) return std::unexpected(std::move(key.error()));
  auto split = read_package_size(package);
  if (!split) return std::unexpected(std::move(split.error()));
  // Segments use keyData's salt and hash for their IVs, not the encryptor's.
  auto plain = decrypt_segments(*key, info->key_data, split->first, split->second);
  if (!plain) return std::unexpected(std::move(plain.error()));
  DecryptedPackage out;
  out.bytes = std::move(*plain);
  // The whole EncryptedPackage stream is passed, including its 8-byte size prefix. A mismatch only
  // sets a flag for the caller and does not fail the open.
  out.integrity_failed = !integrity_holds(*info, *key, package);
  return out;
}

}  // namespace

// The key bytes are copied, then the source is wiped and its size set to zero, so a moved-from key
// holds no key material.
AesKey::AesKey(AesKey&& o) noexcept : key_(o.key_), size_(o.size_) {
  OPENSSL_cleanse(o.key_.data(), o.key_.size());
  o.size_ = 0;
}
// The self-move check stops a key from wiping itself.
AesKey& AesKey::operator=(AesKey&& o) noexcept {
  if (this != &o) {
    key_ = o.key_;
    size_ = o.size_;
    OPENSSL_cleanse(o.key_.data(), o.key_.size());
    o.size_ = 0;
  }
  return *this;
}
// The whole fixed array is wiped, whatever size_ is.
AesKey::~AesKey() { OPENSSL_cleanse(key_.data(), key_.size()); }

// Only 16-, 24- and 32-byte keys are accepted; any other length is reported as damage. run_cipher
// later names the cipher from this length.
std::expected<AesKey, DecryptError> aes_key_schedule(std::span<const uint8_t> key) {
  if (key.size() != 16 && key.size() != 24 && key.size() != 32) {
    return std::unexpected(DecryptError::damaged(fmt::format("a {}-byte AES key", key.size())));
  }
  AesKey k;
  std::copy(key.begin(), key.end(), k.key_.begin());
  k.size_ = key.size();
  return k;
}

// CBC needs exactly one 16-byte IV. The ECB helper passes an empty span, which run_cipher never
// reads.
std::expected<void, DecryptError> aes_cbc_decrypt(const AesKey& key, std::span<const uint8_t> iv,
                                                  std::span<uint8_t> buffer) {
  if (iv.size() != kAesBlock) return std::unexpected(DecryptError::damaged("an IV that isn't one AES block"));
  return run_cipher(key, iv, buffer, true);
}

std::expected<void, DecryptError> aes_ecb_decrypt(const AesKey& key, std::span<uint8_t> buffer) {
  return run_cipher(key, {}, buffer, false);
}

// Hashes the slices joined in order, for example {salt, le32(3)}. The result is plain memory, so
// callers that hold keys wrap it in a Secret.
std::vector<uint8_t> hash_slices(HashAlgorithm h, std::initializer_list<std::span<const uint8_t>> slices) {
  Digest d(h);
  d.begin();
  for (auto s : slices) d.add(s);
  std::vector<uint8_t> out(d.size());
  d.finish(out.data());
  return out;
}

// First H = hash(salt ‖ UTF-16LE password). Then each round i sets H = hash(le32(i) ‖ H). With a
// spin count of 0, the first hash is returned as it is.
std::vector<uint8_t> hash_password(HashAlgorithm h, std::string_view password, std::span<const uint8_t> salt,
                                   uint32_t spin_count) {
  Digest d(h);
  const Secret pw = utf16le(password);
  std::vector<uint8_t> out(d.size());
  d.begin();
  d.add(salt);
  d.add(pw.v);
  d.finish(out.data());
  // The buffer is sized for the largest digest plus the 4-byte counter, so the rounds allocate
  // nothing and one cleanse afterwards wipes every intermediate.
  std::array<uint8_t, 4 + EVP_MAX_MD_SIZE> buf{};
  const size_t n = out.size();
  for (uint32_t i = 0; i < spin_count; ++i) {
    buf[0] = uint8_t(i);
    buf[1] = uint8_t(i >> 8);
    buf[2] = uint8_t(i >> 16);
    buf[3] = uint8_t(i >> 24);
    std::copy_n(out.data(), n, buf.data() + 4);
    d.begin();
    d.add(std::span<const uint8_t>(buf.data(), 4 + n));
    d.finish(out.data());
  }
  OPENSSL_cleanse(buf.data(), buf.size());
  return out;
}

// The IV is hash(salt ‖ le32(segment)) fitted to one block, so SHA-1's 20 bytes are cut to 16.
std::array<uint8_t, 16> segment_iv(const AgileKeyParams& key_data, uint32_t segment) {
  const auto n = le32(segment);
  std::vector<uint8_t> d = hash_slices(key_data.hash, {key_data.salt, n});
  fit(d, kAesBlock);
  std::array<uint8_t, 16> iv{};
  std::copy_n(d.begin(), 16, iv.begin());
  return iv;
}

// The first 8 bytes hold the size, low byte first. Reading from byte 7 down leaves byte 0 lowest,
// so bytes 10 27 00 … give 0x2710, which is 10000.
std::expected<std::pair<uint64_t, std::span<const uint8_t>>, DecryptError> read_package_size(
    std::span<const uint8_t> package) {
  if (package.size() < 8) return std::unexpected(DecryptError::damaged("truncated EncryptedPackage"));
  uint64_t size = 0;
  for (int i = 7; i >= 0; --i) size = size << 8 | package[size_t(i)];
  const auto rest = package.subspan(8);
  // The rest may be longer than the stated size, because of block rounding, but never shorter.
  if (size > rest.size()) return std::unexpected(DecryptError::damaged("the package is shorter than its stated size"));
  return std::pair{size, rest};
}

// The AES key is hash(password hash ‖ block key) fitted to key_bytes. SHA-512's 64 bytes are cut
// to 32, and SHA-1's 20 are padded with 0x36 up to 24 or 32. Plaintext is wiped here only on
// failure; on success the caller owns it.
std::expected<std::vector<uint8_t>, DecryptError> decrypt_with_block_key(HashAlgorithm h, size_t key_bytes,
                                                                         std::span<const uint8_t> password_hash,
                                                                         std::span<const uint8_t> iv,
                                                                         std::span<const uint8_t> block_key,
                                                                         std::span<const uint8_t> ciphertext) {
  Secret derived(hash_slices(h, {password_hash, block_key}));
  fit(derived.v, key_bytes);
  auto key = aes_key_schedule(derived.v);
  if (!key) return std::unexpected(std::move(key.error()));
  std::vector<uint8_t> plain(ciphertext.begin(), ciphertext.end());
  if (auto d = aes_cbc_decrypt(*key, iv, plain); !d) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::unexpected(std::move(d.error()));
  }
  return plain;
}

// Opens the container and reads the version, then sends the bytes after the version header down
// the Agile or the Standard path.
std::expected<DecryptedPackage, DecryptError> derive_and_decrypt(std::span<const uint8_t> file,
                                                                 std::string_view password) {
  auto streams = read_encryption_info(file);
  if (!streams) return std::unexpected(std::move(streams.error()));
  auto kind = read_version(streams->info);
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (kind->agile) return decrypt_agile(kind->bytes, streams->package, password);
  return decrypt_standard(kind->bytes, streams->package, password);
}

}  // namespace tabryn::crypto
