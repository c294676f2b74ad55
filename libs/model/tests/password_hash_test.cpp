/*
 * Tests password hashing for protection records. It covers the iterated digest with its three
 * algorithms, the default document-protection settings, accepted algorithm spellings, and the
 * error text for damaged or refused records. It also covers the 16-bit legacy verifier, UTF-16LE
 * conversion of UTF-8, lenient base64, and which stored hash a sheet or edit range checks.
 */
#include "tabryn/model/password_hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabryn/model/protection.h"

namespace tabryn {
namespace {

// Takes the bytes of the text as they stand, with no change of encoding.
std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Writes lower-case hex, two digits per byte, high nibble first.
std::string hex(const std::vector<uint8_t>& b) {
  static constexpr char d[] = "0123456789abcdef";
  std::string out;
  for (uint8_t x : b) {
    out += d[x >> 4];
    out += d[x & 15];
  }
  return out;
}

// Builds a stored iterated record from an algorithm name, a base64 hash, a base64 salt and a round
// count.
PasswordHash iterated(std::string algorithm, std::string hash, std::string salt, uint32_t spin) {
  return PasswordHash::Iterated{std::move(algorithm), std::move(hash), std::move(salt), spin};
}

// With no iterations and an empty password the scheme is a single digest of the salt, so the FIPS
// 180-4 "abc" vectors check each primitive.
TEST(PasswordHash, PrimitivesMatchPublishedDigests) {
  auto abc = bytes_of("abc");
  EXPECT_EQ(hex(password::iterate_hash("", abc, 0)),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
  EXPECT_EQ(hex(password::iterate_hash_alt("", abc, 0)),
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
            "8086072ba1e7cc2358baeca134c825a7");
  EXPECT_EQ(hex(password::iterate_hash_sha256("", abc, 0)),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The expected text is the first 16 bytes of the SHA-512 digest checked above, so sha512_digest
  // yields a shortened digest.
  EXPECT_EQ(hex(sha512_digest(abc)), "ddaf35a193617abacc417349ae204131");
}

// Document-protection vectors: SHA-512 over salt + UTF-16LE password, then 100,000 rounds of
// SHA-512(hash + 32-bit little-endian counter), salt 00 01 .. 0f.
TEST(PasswordHash, DocumentProtectionVectors) {
  struct Case {
    const char* password;
    const char* hash;
  } cases[] = {
      {"password", "x01qNbM8w9lSnYpYrF76wUkLSXVYMysBmiAFJbbmvh1bzN0Ta3WZiDvEpKzzw/g1pDiRoEaoH+ybS7yQcj0WNS=="},
      {"", "DnMg4U4XgCjdcNNBk0U+olKUJPUZ0Uehj8h3aHUcrgjQnjawFkQup9VH6GMSacdqrxL+fdrHtJLsCyCgYjwcew=="},
      // a non-ASCII letter and a character beyond U+FFFF (a surrogate pair in UTF-16)
      {"Tabryn\xC3\xA9\xF0\x9F\x98\x80",
       "4UYdRkP6MNKK2wxXmG08OG24ptkKHwBqLR4DWTXkb2DFgDXvUQC2Tg9lrbViSE5Ie4mb/m731jx8bctMtham3g=="},
  };
  std::vector<uint8_t> salt;
  for (int i = 0; i < 16; ++i) salt.push_back(static_cast<uint8_t>(i));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    // new_iterated picks SHA-512 and 100000 rounds and stores salt and hash as base64 text;
    // appending one character to the password must fail.
    PasswordHash h = PasswordHash::new_iterated(c.password, salt);
    const auto* it = h.get_if<PasswordHash::Iterated>();
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->algorithm, "SHA-512");
    EXPECT_EQ(it->spin_count, 100000u);
    EXPECT_EQ(it->salt, "AAECAwQFBgcICQoLDA0ODw==");
    EXPECT_EQ(it->hash, c.hash);
    EXPECT_EQ(h.verify(c.password), true);
    EXPECT_EQ(h.verify(std::string(c.password) + "x"), false);
  }
}

TEST(PasswordHash, OtherAlgorithmsAndNames) {
  // SHA-384 and SHA-256 with 5 rounds, salt "xyz", password "abc".
  struct Case {
    const char* algorithm;
    const char* hash;
  } cases[] = {
      {"SHA-384", "BTyj3da3eReq+o5TFlEE3vBSVJOtVruevmXDM7ez7cOH0QoLHYjLgWeUNXUtnc9h"},
      {"sha_384", "BTyj3da3eReq+o5TFlEE3vBSVJOtVruevmXDM7ez7cOH0QoLHYjLgWeUNXUtnc9h"},
      {"SHA-256", "vEpMBIIuOecliS2bwbHGSl55fSRGjQDIls3aRBtsHTc="},
      {"Sha-256", "vEpMBIIuOecliS2bwbHGSl55fSRGjQDIls3aRBtsHTc="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.algorithm);
    // Upper, lower and mixed case, and an underscore in place of the hyphen, all name the same
    // algorithm and so give identical hashes.
    PasswordHash h = iterated(c.algorithm, c.hash, "eHl6", 5);
    EXPECT_EQ(h.verify("abc"), true);
    EXPECT_EQ(h.verify("abd"), false);
  }
  // sha_512 verifies like SHA-512.
  auto salt = bytes_of("pepper");
  auto made = PasswordHash::new_iterated("secret", salt);
  // Only the algorithm's spelling changes; hash, salt and rounds stay as made.
  auto it = *made.get_if<PasswordHash::Iterated>();
  it.algorithm = "sha_512";
  EXPECT_EQ(PasswordHash(it).verify("secret"), true);
}

// verify returns an error rather than false when the record is unusable. An empty algorithm or a
// bad base64 hash or salt reads as damage, while unknown algorithms and excess rounds get their
// own messages.
TEST(PasswordHash, StoredHashErrors) {
  struct Case {
    PasswordHash hash;
    const char* message;
  } cases[] = {
      {iterated("", "AAAA", "AAAA", 1), "the stored password hash is damaged"},
      {iterated("MD5", "AAAA", "AAAA", 1), "passwords hashed with MD5 aren't supported"},
      // the spin count is checked before the texts are looked at
      {iterated("SHA-512", "***", "***", 10000001),
       "the password uses a spin count of 10000001, more than the 10000000 allowed"},
      {iterated("SHA-512", "AB*C", "AAAA", 1), "the stored password hash is damaged"},
      {iterated("SHA-512", "AAAA", "A*", 1), "the stored password hash is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // No value comes back for these records, only the message.
    auto r = c.hash.verify("pw");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.message);
  }
}

TEST(PasswordHash, MaximumSpinCountIsAccepted) {
  // The hash text decodes to 3 bytes, so it cannot match; the largest count is not refused.
  PasswordHash h = iterated("SHA-256", "AAAA", "AAAA", kMaxPasswordSpinCount);
  EXPECT_EQ(h.verify("pw"), false);
  // One round more than the maximum turns the answer into an error.
  std::get<PasswordHash::Iterated>(h.v).spin_count = kMaxPasswordSpinCount + 1;
  EXPECT_FALSE(h.verify("pw").has_value());
}

TEST(PasswordHash, HashTextWithLineBreaksDecodesAsWithout) {
  auto salt = bytes_of("0123456789abcdef");
  auto made = PasswordHash::new_iterated("secret", salt);
  auto it = *made.get_if<PasswordHash::Iterated>();
  // The line breaks, space and tab inserted into the base64 hash are skipped when it is decoded.
  it.hash.insert(20, "\r\n");
  it.hash.insert(40, " \t");
  EXPECT_EQ(PasswordHash(it).verify("secret"), true);
}

TEST(PasswordHash, StoredHashOfWrongLengthNeverMatches) {
  auto salt = bytes_of("s");
  auto full = password::iterate_hash("pw", salt, 3);
  // Keeping 32 of the 64 digest bytes makes a true prefix of the right hash, which still gives
  // false, while the full hash verifies.
  auto cut = std::vector<uint8_t>(full.begin(), full.begin() + 32);
  EXPECT_EQ(iterated("SHA-512", base64_encode(cut), "cw==", 3).verify("pw"), false);
  EXPECT_EQ(iterated("SHA-512", base64_encode(full), "cw==", 3).verify("pw"), true);
}

TEST(PasswordHash, LegacyVerifier) {
  struct Case {
    const char* password;
    uint16_t value;
  } cases[] = {
      {"", 0xCE4B},
      {"password", 0x83AF},
      {"test", 0xCBEB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    // legacy_verifier computes the stored 16-bit value, and a Legacy record accepts only a
    // password that produces it.
    EXPECT_EQ(password::legacy_verifier(c.password), c.value);
    EXPECT_EQ(PasswordHash(PasswordHash::Legacy{c.value}).verify(c.password), true);
    EXPECT_EQ(PasswordHash(PasswordHash::Legacy{c.value}).verify("other"), false);
  }
  // U+0100 reduces to its high byte 0x01, the same as U+0001.
  EXPECT_EQ(password::legacy_verifier("\xC4\x80"), password::legacy_verifier("\x01"));
  // The password is not cut to any length.
  EXPECT_NE(password::legacy_verifier("abcdefghijklmnopq"), password::legacy_verifier("abcdefghijklmnopqr"));
}

TEST(PasswordHash, NewSaltedUsesFreshSalts) {
  // Two calls draw different salts of kPasswordSaltBytes bytes, and each record verifies its own
  // password with case respected.
  auto a = PasswordHash::new_salted("pw");
  auto b = PasswordHash::new_salted("pw");
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  const auto& ia = *a->get_if<PasswordHash::Iterated>();
  const auto& ib = *b->get_if<PasswordHash::Iterated>();
  EXPECT_NE(ia.salt, ib.salt);
  EXPECT_EQ(base64_decode(ia.salt)->size(), kPasswordSaltBytes);
  EXPECT_EQ(a->verify("pw"), true);
  EXPECT_EQ(b->verify("pw"), true);
  EXPECT_EQ(b->verify("Pw"), false);
}

TEST(PasswordHash, Utf16Encoding) {
  struct Case {
    const char* utf8;
    const char* utf16le_hex;
  } cases[] = {
      {"aB", "61004200"},
      {"\xC3\xA9", "e900"},                 // U+00E9
      {"\xE2\x82\xAC", "ac20"},             // U+20AC
      {"\xF0\x9F\x98\x80", "3dd800de"},     // U+1F600 as a surrogate pair
      {"\xC3", "fdff"},                     // truncated sequence
      {"\xC0\x80", "fdfffdff"},             // overlong form: each byte replaced
      {"\xED\xA0\x80", "fdfffdfffdff"},     // an encoded surrogate
      {"\xFF" "a", "fdff6100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf16le_hex);
    EXPECT_EQ(hex(password::utf16le(c.utf8)), c.utf16le_hex);
  }
}

TEST(Base64, RoundTripAndLeniency) {
  struct Case {
    const char* plain;
    const char* encoded;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}};
  // Encoding pads to whole groups of four characters, and decoding returns the exact bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    auto b = bytes_of(c.plain);
    EXPECT_EQ(base64_encode(b), c.encoded);
    EXPECT_EQ(base64_decode(c.encoded), b);
  }
  EXPECT_EQ(base64_decode("Zm9v\nYg"), bytes_of("foob"));  // padding optional, whitespace skipped
  EXPECT_EQ(base64_decode("Z=m9v"), bytes_of("foo"));      // "=" skipped wherever it stands
  EXPECT_EQ(base64_decode("Zm9vY"), bytes_of("foo"));      // leftover bits dropped
  // A character outside the alphabet, such as a hyphen or a non-ASCII byte, makes decoding fail.
  EXPECT_EQ(base64_decode("Zm9v-"), std::nullopt);
  EXPECT_EQ(base64_decode("Zm\x80v"), std::nullopt);
}

TEST(SheetProtection, PasswordChecks) {
  // Without any password, every attempt passes.
  SheetProtection none;
  EXPECT_EQ(none.check_password(""), true);
  EXPECT_EQ(none.check_password("anything"), true);

  SheetProtection older;
  // password_hash holds the older value from legacy_fnv64, and a change of case fails it.
  older.password_hash = password::legacy_fnv64("open");
  EXPECT_EQ(older.check_password("open"), true);
  EXPECT_EQ(older.check_password("Open"), false);

  // With both present only the iterated hash counts.
  SheetProtection both = older;
  both.password = PasswordHash::new_iterated("sesame", bytes_of("0123456789abcdef"));
  EXPECT_EQ(both.check_password("sesame"), true);
  EXPECT_EQ(both.check_password("open"), false);

  EditRange r;
  // An edit range without a password also lets any attempt through; given a Legacy verifier, only
  // its own password matches.
  EXPECT_EQ(r.check_password("x"), true);
  r.password = PasswordHash::Legacy{password::legacy_verifier("k")};
  EXPECT_EQ(r.check_password("k"), true);
  EXPECT_EQ(r.check_password("j"), false);
}

}  // namespace
}  // namespace tabryn
