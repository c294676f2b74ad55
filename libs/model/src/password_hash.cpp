/*
 * Computes and checks workbook password hashes: an iterated, salted SHA-512, SHA-384 or SHA-256
 * digest over the password's UTF-16LE bytes, a 16-bit legacy verifier, base64 encoding and
 * decoding, and random salts from the system. PasswordHash::new_salted draws a salt and hands it
 * to new_iterated, which runs kNewPasswordSpinCount rounds of SHA-512 and stores hash and salt as
 * base64 text. PasswordHash::verify takes the legacy path or decodes the stored text, maps the
 * algorithm name to a digest and reruns the same rounds before comparing. Buffers holding password
 * bytes or digests are wiped with OPENSSL_cleanse once used.
 */
#include "tabryn/model/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "tabryn/core/text.h"

namespace tabryn {
namespace {

// One message serves both an empty algorithm name and stored hash or salt text that is not base64.
constexpr std::string_view kDamaged = "the stored password hash is damaged";

enum class Algo { Sha512, Sha384, Sha256 };

// Built-in digest objects, used when fetching by name fails; the return after the switch only
// covers a value outside the enum.
const EVP_MD* md_of(Algo a) {
  switch (a) {
    case Algo::Sha512: return EVP_sha512();
    case Algo::Sha384: return EVP_sha384();
    case Algo::Sha256: return EVP_sha256();
  }
  return EVP_sha512();
}

// Deleters that let unique_ptr free the OpenSSL context and the fetched digest on every return
// path.
struct CtxFree {
  void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};
struct MdFree {
  void operator()(EVP_MD* m) const noexcept { EVP_MD_free(m); }
};

const char* fetch_name(Algo a) {
  switch (a) {
    case Algo::Sha512: return "SHA512";
    case Algo::Sha384: return "SHA384";
    case Algo::Sha256: return "SHA256";
  }
  return "SHA512";
}

// The iteration loop runs up to ten million rounds, so it reuses one digest context and one buffer
// instead of allocating per round.
std::vector<uint8_t> iterate(Algo algo, std::string_view password, std::span<const uint8_t> salt,
                             uint32_t iterations) {
  // An explicitly fetched digest; the built-in EVP_sha512() object would be looked up again in the
  // provider on every initialisation, which costs more than the hashing itself.
  std::unique_ptr<EVP_MD, MdFree> fetched(EVP_MD_fetch(nullptr, fetch_name(algo), nullptr));
  const EVP_MD* md = fetched ? fetched.get() : md_of(algo);
  // The digest length in bytes: 64, 48 or 32 for the three algorithms, and the offset where the
  // counter is written in buf.
  const size_t len = static_cast<size_t>(EVP_MD_get_size(md));
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  std::vector<uint8_t> encoded = password::utf16le(password);
  // buf holds the previous hash followed by the 4-byte counter.
  std::array<uint8_t, EVP_MAX_MD_SIZE + 4> buf{};
  unsigned out_len = 0;
  // Each step runs only if every earlier one succeeded, so one failure skips the rest and the
  // rounds.
  bool ok = ctx != nullptr;
  // The first digest is taken over the salt followed by the UTF-16LE password, and it lands at the
  // front of buf.
  ok = ok && EVP_DigestInit_ex(ctx.get(), md, nullptr) == 1;
  ok = ok && EVP_DigestUpdate(ctx.get(), salt.data(), salt.size()) == 1;
  ok = ok && EVP_DigestUpdate(ctx.get(), encoded.data(), encoded.size()) == 1;
  ok = ok && EVP_DigestFinal_ex(ctx.get(), buf.data(), &out_len) == 1;
  // The encoded password is wiped as soon as it has been hashed, before the rounds start.
  OPENSSL_cleanse(encoded.data(), encoded.size());
  for (uint32_t i = 0; ok && i < iterations; ++i) {
    // The round number follows the previous digest in little-endian order, so round 258 appends 02
    // 01 00 00; with zero iterations the first digest is the result.
    buf[len] = static_cast<uint8_t>(i);
    buf[len + 1] = static_cast<uint8_t>(i >> 8);
    buf[len + 2] = static_cast<uint8_t>(i >> 16);
    buf[len + 3] = static_cast<uint8_t>(i >> 24);
    // Each round hashes digest plus counter and writes the new digest over the front of buf, so
    // the input of the next round is always in place.
    ok = EVP_DigestInit_ex(ctx.get(), md, nullptr) == 1 && EVP_DigestUpdate(ctx.get(), buf.data(), len + 4) == 1 &&
         EVP_DigestFinal_ex(ctx.get(), buf.data(), &out_len) == 1;
  }
  // A digest that cannot be computed (no memory for the context) matches nothing.
  if (!ok) return {};
  // Only the digest bytes leave; the counter bytes behind them are not part of the result.
  std::vector<uint8_t> out(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(len));
  OPENSSL_cleanse(buf.data(), buf.size());
  return out;
}

// Feeds each UTF-16 code unit of a UTF-8 string to f; code points from 0x10000 up become a
// surrogate pair, so U+1F600 yields 0xD83D then 0xDE00.
template <class F>
void for_each_utf16_unit(std::string_view s, F&& f) {
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp = core::utf8_next(s, i);  // an invalid byte counts as U+FFFD
    if (cp >= 0x10000) {
      cp -= 0x10000;
      f(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      f(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      f(static_cast<uint16_t>(cp));
    }
  }
}

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kB64: each base64 character's 6-bit value, or -1 for any other byte.
int b64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

namespace password {

// Each code unit is written low byte first; this is the password form that iterate hashes.
std::vector<uint8_t> utf16le(std::string_view pw) {
  std::vector<uint8_t> out;
  out.reserve(pw.size() * 2);
  for_each_utf16_unit(pw, [&](uint16_t u) {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  });
  return out;
}

// The three entry points differ only in the digest: SHA-512, SHA-384 (the alt variant) and
// SHA-256.
std::vector<uint8_t> iterate_hash(std::string_view pw, std::span<const uint8_t> salt, uint32_t iterations) {
  return iterate(Algo::Sha512, pw, salt, iterations);
}
std::vector<uint8_t> iterate_hash_alt(std::string_view pw, std::span<const uint8_t> salt, uint32_t iterations) {
  return iterate(Algo::Sha384, pw, salt, iterations);
}
std::vector<uint8_t> iterate_hash_sha256(std::string_view pw, std::span<const uint8_t> salt, uint32_t iterations) {
  return iterate(Algo::Sha256, pw, salt, iterations);
}

// Each code unit shrinks to one byte, its low byte, or its high byte when the low byte is zero.
uint16_t legacy_verifier(std::string_view pw) {
  std::vector<uint8_t> units;
  for_each_utf16_unit(pw, [&](uint16_t c) {
    const uint8_t low = static_cast<uint8_t>(c & 0xFF);
    units.push_back(low != 0 ? low : static_cast<uint8_t>(c >> 8));
  });
  // A left rotation within 15 bits: bit 14 moves to bit 0 and bit 15 is always cleared.
  auto rot = [](uint16_t h) -> uint16_t {
    return static_cast<uint16_t>(((h << 1) & 0x7FFF) | ((h >> 14) & 1));
  };
  uint16_t h = 0;
  // Bytes are folded from last to first; for "A" this gives 0x41, then the final step rotates to
  // 0x82 and mixes in length 1 to get 0x83 before the constant.
  for (auto it = units.rbegin(); it != units.rend(); ++it) h = static_cast<uint16_t>(rot(h) ^ *it);
  // Only the low 16 bits of the unit count take part, so longer passwords wrap.
  h = static_cast<uint16_t>(rot(h) ^ static_cast<uint16_t>(units.size() & 0xFFFF) ^ 0xCE4B);
  OPENSSL_cleanse(units.data(), units.size());
  return h;
}

// getrandom may fill fewer bytes than asked, so the loop continues from where it stopped, retries
// on EINTR and turns any other error into a message; n of zero returns an empty vector without a
// call.
std::expected<std::vector<uint8_t>, std::string> random_bytes(size_t n) {
  std::vector<uint8_t> out(n);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = getrandom(out.data() + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(fmt::format("the system's random source is unavailable ({})", std::strerror(errno)));
    }
    got += static_cast<size_t>(r);
  }
  return out;
}

}  // namespace password

// Only the first 16 of the 64 SHA-512 bytes are returned; a failed digest gives an empty vector.
std::vector<uint8_t> sha512_digest(std::span<const uint8_t> bytes) {
  std::array<uint8_t, 64> full{};
  unsigned len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), full.data(), &len, EVP_sha512(), nullptr) != 1) return {};
  return std::vector<uint8_t>(full.begin(), full.begin() + 16);
}

// Every three bytes become four characters; a tail of one byte becomes two characters and "==",
// and of two bytes three characters and "=", so {0x4D} gives "TQ==".
std::string base64_encode(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest == 1) {
    const uint32_t v = uint32_t(bytes[i]) << 16;
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Whitespace and "=" are skipped wherever they appear, so padding is not checked; a byte is
// emitted each time eight bits are ready, leftover bits are dropped, and empty text yields an
// empty vector rather than nothing.
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : text) {
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '=') continue;
    const int v = b64_value(c);
    if (v < 0) return std::nullopt;
    // Bits shifted out of the top of acc are never read again; only the newest bits are taken for
    // output.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// The algorithm label and spin count are stored beside the hash so that verify can repeat exactly
// these rounds.
PasswordHash PasswordHash::new_iterated(std::string_view pw, std::span<const uint8_t> salt) {
  std::vector<uint8_t> h = password::iterate_hash(pw, salt, kNewPasswordSpinCount);
  return Iterated{"SHA-512", base64_encode(h), base64_encode(salt), kNewPasswordSpinCount};
}

// A salt that cannot be drawn ends with the random source's error text instead of a hash.
std::expected<PasswordHash, std::string> PasswordHash::new_salted(std::string_view pw) {
  auto salt = password::random_bytes(kPasswordSaltBytes);
  if (!salt) return std::unexpected(std::move(salt.error()));
  return new_iterated(pw, *salt);
}

// Legacy hashes compare the 16-bit verifier; iterated ones are checked for a name and a spin count
// within the limit before any base64 decoding or hashing.
std::expected<bool, std::string> PasswordHash::verify(std::string_view pw) const {
  if (const auto* legacy = get_if<Legacy>()) return password::legacy_verifier(pw) == legacy->value;
  const auto& it = std::get<Iterated>(v);
  if (it.algorithm.empty()) return std::unexpected(std::string(kDamaged));
  if (it.spin_count > kMaxPasswordSpinCount) {
    return std::unexpected(fmt::format("the password uses a spin count of {}, more than the {} allowed",
                                       it.spin_count, kMaxPasswordSpinCount));
  }
  auto stored = base64_decode(it.hash);
  auto salt = base64_decode(it.salt);
  if (!stored || !salt) return std::unexpected(std::string(kDamaged));
  std::string name = it.algorithm;
  // ASCII lower-case letters become upper-case and "_" becomes "-", so "sha_384" is accepted as
  // "SHA-384", while "SHA384" is not.
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '_') c = '-';
  }
  Algo algo;
  if (name == "SHA-512") {
    algo = Algo::Sha512;
  } else if (name == "SHA-384") {
    algo = Algo::Sha384;
  } else if (name == "SHA-256") {
    algo = Algo::Sha256;
  } else {
    return std::unexpected(fmt::format("passwords hashed with {} aren't supported", it.algorithm));
  }
  // A stored hash of another length can never match; skip the rounds.
  if (stored->size() != static_cast<size_t>(EVP_MD_get_size(md_of(algo)))) return false;
  std::vector<uint8_t> got = iterate(algo, pw, *salt, it.spin_count);
  // Compared in constant time, so the check does not reveal how much of a guess was right.
  const bool match = !got.empty() && got.size() == stored->size() &&
                     CRYPTO_memcmp(got.data(), stored->data(), got.size()) == 0;
  // The computed digest is wiped before the result is returned.
  OPENSSL_cleanse(got.data(), got.size());
  return match;
}

}  // namespace tabryn
