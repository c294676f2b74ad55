// Encryption descriptions and package decryption over files encrypted in code.
#include <gtest/gtest.h>

#include "crypto_writer.h"
#include "tabryn/xlsx/cfb.h"
#include "tabryn/xlsx/crypto.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
namespace {

using crypto::DecryptError;
namespace tc = test_crypto;

// Fixed filler: (i * 13) % 26 is 0 for even i and 13 for odd i, so the bytes alternate "A" and
// "N".
std::string plain_package(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char('A' + (i * 13) % 26);
  return s;
}

}  // namespace
}  // namespace tabryn

namespace tabryn::crypto {
// Lets the test framework print a DecryptError as its kind number and text. It sits in the error's
// own namespace so that argument-dependent lookup finds it.
void PrintTo(const DecryptError& e, std::ostream* os) { *os << int(e.kind) << ": " << e.text; }
}  // namespace tabryn::crypto

namespace tabryn {
namespace {

// A byte view over the string's storage, valid only while the string lives and stays unchanged.
std::span<const uint8_t> bytes_of(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Each file is encrypted in code from the same plaintext, with writer options in the order the
// case names show: for Agile, hash, key bits, spin count, salt bytes and the integrity flag. The
// password check is case-sensitive: "secret1" fails with wrong_password rather than with a damage
// error.
TEST(Decryption, RightAndWrongPasswords) {
  const std::string plain = plain_package(10000);
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"Agile AES-256 SHA-512 spin 100,000", tc::agile(plain, "Secret1")},
      {"Agile AES-128 SHA-1", tc::agile(plain, "Secret1", {"SHA1", 128, 1000, 16, true})},
      {"Agile AES-192 SHA-256, 20-byte salt", tc::agile(plain, "Secret1", {"SHA256", 192, 10, 20, true})},
      {"Agile SHA-384, 8-byte salt, no integrity", tc::agile(plain, "Secret1", {"SHA384", 256, 10, 8, false})},
      {"Standard AES-128", tc::standard(plain, "Secret1")},
      {"Standard AES-256", tc::standard(plain, "Secret1", {256, 0x6610, 0x24, 3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(crypto::check_package(c.file));
    auto ok = crypto::derive_and_decrypt(c.file, "Secret1");
    ASSERT_TRUE(ok) << ok.error().text;
    EXPECT_EQ(ok->bytes, plain);
    EXPECT_FALSE(ok->integrity_failed);
    auto wrong = crypto::derive_and_decrypt(c.file, "secret1");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), DecryptError::wrong_password());
  }
}

// An empty password works, an empty plaintext decrypts to empty bytes, and a non-ASCII password
// against an empty one is a plain wrong password.
TEST(Decryption, EmptyPasswordAndEmptyPackage) {
  auto empty_pw = crypto::derive_and_decrypt(tc::agile("abc", "", {"SHA1", 128, 5, 16, true}), "");
  ASSERT_TRUE(empty_pw);
  EXPECT_EQ(empty_pw->bytes, "abc");
  auto empty = crypto::derive_and_decrypt(tc::standard("", "pw"), "pw");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->bytes, "");
  auto unicode = crypto::derive_and_decrypt(tc::agile("x", "", {"SHA1", 128, 5, 16, false}), "ä");
  ASSERT_FALSE(unicode);
  EXPECT_EQ(unicode.error(), DecryptError::wrong_password());
}

TEST(Decryption, DamagedPackages) {
  const std::string plain = plain_package(5000);
  // Agile: the second segment cut to 8 bytes before the declared size is reached.
  tc::AgileParts p = tc::agile_parts(plain, "pw", {"SHA1", 128, 5, 16, false});
  // The stream declares 4100 bytes but carries one whole 4096-byte segment and only 8 bytes of the
  // next, so the last segment is not whole AES blocks.
  const std::string short_agile =
      tc::compound(tc::agile_info(p.xml), tc::u64le(4100) + p.package.substr(8, 4096 + 8));
  // The same ciphertext bytes with a declared size of 4096. Decryption stops once the size is
  // reached, and the 8 trailing bytes are never decrypted.
  std::string short_agile_ok = p.package.substr(0, 8 + 4096 + 8);
  short_agile_ok.replace(0, 8, tc::u64le(4096));
  // Standard: encrypted bytes exactly the declared size, not whole blocks.
  std::string standard = tc::standard(plain_package(20), "pw");
  struct Case {
    const char* what;
    std::string file;
    std::optional<DecryptError> error;
  };
  // A declared size of 99999 over three bytes is too short for its size, and three bytes alone
  // can't even hold the 8-byte size field.
  const Case cases[] = {
      {"Agile last segment partial", short_agile, DecryptError::damaged("ciphertext isn't whole AES blocks")},
      {"Agile size reached first", tc::compound(tc::agile_info(p.xml), short_agile_ok), std::nullopt},
      {"Agile size beyond the bytes", tc::compound(tc::agile_info(p.xml), tc::u64le(99999) + "abc"),
       DecryptError::damaged("the package is shorter than its stated size")},
      {"Agile package without size", tc::compound(tc::agile_info(p.xml), "abc"),
       DecryptError::damaged("truncated EncryptedPackage")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = crypto::derive_and_decrypt(c.file, "pw");
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.error);
    } else {
      ASSERT_TRUE(r) << r.error().text;
      // The one passing case yields exactly the declared 4096 bytes.
      EXPECT_EQ(r->bytes, plain.substr(0, 4096));
    }
  }
  // Rebuild the Standard file with a 20-byte package of 20 encrypted bytes.
  auto cf = cfb::open(standard);
  ASSERT_TRUE(cf);
  auto info = cf->read_stream("EncryptionInfo");
  auto pkg = cf->read_stream("EncryptedPackage");
  // Each read result is wrapped twice, and both levels must hold before the bytes are used.
  ASSERT_TRUE(info && *info && pkg && *pkg);
  const std::string info_s((*info)->begin(), (*info)->end());
  // The 8-byte size field plus the first 20 encrypted bytes; 20 is not a multiple of 16.
  const std::string pkg_s((*pkg)->begin(), (*pkg)->begin() + 8 + 20);
  auto r = crypto::derive_and_decrypt(tc::compound(info_s, pkg_s), "pw");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), DecryptError::damaged("the package isn't whole AES blocks"));
}

// Flipping one bit of the ciphertext, 5000 bytes past the 8-byte size field, still decrypts. The
// flip only sets integrity_failed and changes the output; it never turns into an error.
TEST(Decryption, IntegrityCheck) {
  const std::string plain = plain_package(9000);
  tc::AgileParts p = tc::agile_parts(plain, "pw", {"SHA512", 256, 5, 16, true});
  auto good = crypto::derive_and_decrypt(tc::compound(tc::agile_info(p.xml), p.package), "pw");
  ASSERT_TRUE(good);
  EXPECT_FALSE(good->integrity_failed);
  std::string altered = p.package;
  altered[8 + 5000] = char(altered[8 + 5000] ^ 0x01);
  auto bad = crypto::derive_and_decrypt(tc::compound(tc::agile_info(p.xml), altered), "pw");
  ASSERT_TRUE(bad);
  EXPECT_TRUE(bad->integrity_failed);
  EXPECT_NE(bad->bytes, plain);
}

TEST(Decryption, Helpers) {
  crypto::AgileKeyParams kd;
  kd.hash = crypto::HashAlgorithm::Sha1;
  kd.salt = {1, 2, 3};
  // The IV of segment 7 must equal the start of the SHA-1 digest of the salt followed by 7 as a
  // little-endian 32-bit number.
  const auto iv = crypto::segment_iv(kd, 7);
  const auto want = tc::digest("SHA1", {1, 2, 3}, tc::le32(7));
  EXPECT_TRUE(std::equal(iv.begin(), iv.end(), want.begin()));
  // A SHA-1 digest as an AES-256 key is extended with twelve 0x36 bytes; a SHA-512 one is cut.
  const std::vector<uint8_t> h(20, 9), block(8, 1);
  const std::vector<uint8_t> iv16(16, 0);
  const std::vector<uint8_t> plain16(16, 5);
  // The expected key is built here as the digest of h then block, padded to 32 bytes. One block is
  // encrypted with it, and the library must invert that from the hash, h and block alone.
  tc::Bytes key = tc::digest("SHA1", h, block);
  key.resize(32, 0x36);
  const tc::Bytes enc = tc::aes(key, iv16, plain16, true);
  auto dec = crypto::decrypt_with_block_key(crypto::HashAlgorithm::Sha1, 32, h, iv16, block, enc);
  ASSERT_TRUE(dec);
  EXPECT_EQ(*dec, plain16);
  struct Case {
    const char* what;
    std::expected<void, DecryptError> got;
    std::optional<DecryptError> error;
  };
  // A 16-byte key schedules; the 20-byte one further down is refused.
  auto k16 = crypto::aes_key_schedule(std::vector<uint8_t>(16, 1));
  ASSERT_TRUE(k16);
  std::vector<uint8_t> odd(15), whole(32), empty;
  // An 8-byte IV and 15-byte ciphertexts are refused, in CBC and ECB alike, while empty ciphertext
  // is accepted.
  const Case cases[] = {
      {"bad IV", crypto::aes_cbc_decrypt(*k16, std::vector<uint8_t>(8), whole), DecryptError::damaged("an IV that isn't one AES block")},
      {"partial block CBC", crypto::aes_cbc_decrypt(*k16, iv16, odd), DecryptError::damaged("ciphertext isn't whole AES blocks")},
      {"partial block ECB", crypto::aes_ecb_decrypt(*k16, odd), DecryptError::damaged("ciphertext isn't whole AES blocks")},
      {"empty buffer", crypto::aes_cbc_decrypt(*k16, iv16, empty), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.error) {
      ASSERT_FALSE(c.got);
      EXPECT_EQ(c.got.error(), *c.error);
    } else {
      EXPECT_TRUE(c.got);
    }
  }
  auto k20 = crypto::aes_key_schedule(std::vector<uint8_t>(20, 1));
  ASSERT_FALSE(k20);
  EXPECT_EQ(k20.error(), DecryptError::damaged("a 20-byte AES key"));
}

// The first two 16-bit numbers of EncryptionInfo are the major and minor version. Minor 2 under
// majors 2 to 4 is Standard, and 4.4 is Agile. Minor 3 under major 3 or 4 is reported as
// Extensible, and any other pair is reported with its own version.
TEST(EncryptionInfo, Versions) {
  struct Case {
    uint16_t major, minor;
    std::optional<bool> agile;
    std::string error;
  };
  const Case cases[] = {
      {4, 2, false, ""}, {3, 2, false, ""}, {2, 2, false, ""}, {4, 4, true, ""},
      {3, 3, std::nullopt, "Extensible"}, {4, 3, std::nullopt, "Extensible"},
      {2, 3, std::nullopt, "version 2.3"}, {1, 1, std::nullopt, "version 1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
    // Little-endian, with the major in byte 0, the minor in byte 2 and four zero bytes after.
    const std::vector<uint8_t> info = {uint8_t(c.major), 0, uint8_t(c.minor), 0, 0, 0, 0, 0};
    auto k = crypto::read_version(info);
    if (c.agile) {
      ASSERT_TRUE(k);
      EXPECT_EQ(k->agile, *c.agile);
    } else {
      ASSERT_FALSE(k);
      EXPECT_EQ(k.error(), DecryptError::unsupported(c.error));
    }
  }
  // Two bytes are too few to hold the version header.
  EXPECT_EQ(crypto::read_version(std::vector<uint8_t>{4, 0}).error(), DecryptError::damaged("truncated EncryptionInfo"));
}

// The expected errors name what each header value triggers. Algorithm 0 with 128 bits is accepted
// and gives a 16-byte key.
TEST(EncryptionInfo, StandardHeaders) {
  struct Case {
    const char* what;
    tc::StandardOptions options;
    std::optional<DecryptError> error;
  };
  const Case cases[] = {
      {"RC4 flags", {128, 0x660E, 0x04, 4}, DecryptError::unsupported("RC4")},
      {"external", {128, 0x660E, 0x34, 4}, DecryptError::unsupported("external")},
      {"AES-128 id with a 256-bit key", {256, 0x660E, 0x24, 4}, DecryptError::damaged("AES with a 256-bit key")},
      {"RC4 id", {128, 0x6801, 0x24, 4}, DecryptError::unsupported("cipher 0x6801")},
      {"algorithm 0 with 128 bits", {128, 0, 0x24, 4}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string info = tc::standard_info(c.options, tc::counting(16, 1), tc::counting(16, 2), tc::counting(32, 3));
    // subspan(4) skips the 4-byte version, so the reader starts at the header after it.
    auto r = crypto::read_standard_info(bytes_of(info).subspan(4));
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.error);
    } else {
      ASSERT_TRUE(r) << r.error().text;
      EXPECT_EQ(r->key_bytes, 16u);
    }
  }
  const std::string info = tc::standard_info({}, tc::counting(16, 1), tc::counting(16, 2), tc::counting(32, 3));
  std::string bad_salt = info;
  // Offset 44 (4 + 8 + 32) is the byte the reader takes as the salt size, and 8 there is refused.
  bad_salt[4 + 8 + 32] = 8;
  EXPECT_EQ(crypto::read_standard_info(bytes_of(bad_salt).subspan(4)).error(),
            DecryptError::damaged("a Standard salt that isn't 16 bytes"));
  // Only 100 bytes after the version are kept, too few for the header.
  EXPECT_EQ(crypto::read_standard_info(bytes_of(info).subspan(4, 8 + 32 + 60)).error(),
            DecryptError::damaged("truncated Standard encryption header"));
}

// A minimal Agile descriptor: keyData first, then keyEncryptors wrapping the given encryptor
// elements.
std::string descriptor(const std::string& key_data, const std::string& encryptors) {
  return "<encryption>" + key_data + "<keyEncryptors>" + encryptors + "</keyEncryptors></encryption>";
}

// keyData here has no hashAlgorithm, yet the passing cases read back SHA-1. Certificate encryptors
// are passed over in either order and fail only when no password encryptor is left. A spin count
// of exactly 10000000 passes and one more fails. Base64 skips line breaks, even those written as
// character references, but rejects other characters such as "*". An empty salt falls outside the
// allowed 1 to 64 bytes.
TEST(EncryptionInfo, AgileDescriptors) {
  const std::string kd = R"(<keyData blockSize="16" keyBits="128" saltValue="AAECAwQFBgcICQoLDA0ODw=="/>)";
  const std::string key_attrs =
      R"(blockSize="16" keyBits="256" hashAlgorithm="SHA512" saltValue="AAEC" encryptedVerifierHashInput="AA" encryptedVerifierHashValue="AA" encryptedKeyValue="AA")";
  const std::string password = R"(<keyEncryptor uri="http://schemas.microsoft.com/office/2006/keyEncryptor/password"><p:encryptedKey spinCount="10000000" )" +
                               key_attrs + "/></keyEncryptor>";
  const std::string certificate =
      R"(<keyEncryptor uri="http://schemas.microsoft.com/office/2006/keyEncryptor/certificate"><c:encryptedKey/></keyEncryptor>)";
  auto with_key = [&](const std::string& attrs) {
    return descriptor(kd, R"(<keyEncryptor uri="http://schemas.microsoft.com/office/2006/keyEncryptor/password"><encryptedKey )" +
                              attrs + "/></keyEncryptor>");
  };
  struct Case {
    const char* what;
    std::string xml;
    std::optional<DecryptError> error;
  };
  const Case cases[] = {
      {"password encryptor", descriptor(kd, password), std::nullopt},
      {"certificate first", descriptor(kd, certificate + password), std::nullopt},
      {"certificate last", descriptor(kd, password + certificate), std::nullopt},
      {"certificate only", descriptor(kd, certificate), DecryptError::unsupported("certificate")},
      {"no keyData", descriptor("", password), DecryptError::damaged("no keyData")},
      {"no encryptedKey", descriptor(kd, R"(<keyEncryptor uri="http://schemas.microsoft.com/office/2006/keyEncryptor/password"/>)"),
       DecryptError::damaged("no encryptedKey")},
      {"spin too high", with_key("spinCount=\"10000001\" " + key_attrs),
       DecryptError::damaged("a spin count of 10000001, more than the 10000000 allowed")},
      {"no spin count", with_key(key_attrs), DecryptError::damaged("no spinCount")},
      {"salt with line breaks", with_key(R"(spinCount="1" blockSize="16" keyBits="128" saltValue="AA&#10;EC=&#13;" encryptedVerifierHashInput="AA" encryptedVerifierHashValue="AA" encryptedKeyValue="AA")"),
       std::nullopt},
      {"salt with a star", with_key(R"(spinCount="1" blockSize="16" keyBits="128" saltValue="AA*C")"),
       DecryptError::damaged("invalid base64")},
      {"no block size", with_key(R"(spinCount="1" keyBits="128" saltValue="AAEC")"),
       DecryptError::damaged("an AES block size that isn't 16")},
      {"key bits", with_key(R"(spinCount="1" blockSize="16" keyBits="100" saltValue="AAEC")"),
       DecryptError::damaged("AES with keyBits 100")},
      {"cipher", with_key(R"(spinCount="1" cipherAlgorithm="DES" blockSize="16")"), DecryptError::unsupported("DES")},
      {"chaining", with_key(R"(spinCount="1" cipherChaining="ChainingModeCFB")"),
       DecryptError::unsupported("AES ChainingModeCFB")},
      {"hash", with_key(R"(spinCount="1" blockSize="16" keyBits="128" hashAlgorithm="MD5" saltValue="AA")"),
       DecryptError::unsupported("MD5 hash")},
      {"empty salt", with_key(R"(spinCount="1" blockSize="16" keyBits="128" saltValue="")"),
       DecryptError::damaged("a salt that isn't 1 to 64 bytes")},
      {"no salt", with_key(R"(spinCount="1" blockSize="16" keyBits="128")"), DecryptError::damaged("no saltValue")},
      {"missing key value", with_key(R"(spinCount="1" blockSize="16" keyBits="128" saltValue="AAEC" encryptedVerifierHashInput="AA" encryptedVerifierHashValue="AA")"),
       DecryptError::damaged("no encryptedKeyValue")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = crypto::read_agile_info(bytes_of(c.xml));
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.error);
    } else {
      ASSERT_TRUE(r) << r.error().text;
      EXPECT_EQ(r->key_data.key_bytes, 16u);
      EXPECT_EQ(r->key_data.hash, crypto::HashAlgorithm::Sha1);
    }
  }
  // Line feed and carriage return are skipped, leaving the bytes 0, 1, 2.
  auto salt = crypto::decode_base64("AA\nEC=\r");
  ASSERT_TRUE(salt);
  EXPECT_EQ(*salt, (std::vector<uint8_t>{0, 1, 2}));
}

// An EncryptionInfo stream with no package is damaged, and a package with no EncryptionInfo is
// taken as rights-management and is unsupported. Bytes that aren't a compound file fail at its
// signature.
TEST(EncryptionInfo, Streams) {
  EXPECT_EQ(crypto::check_package(test_cfb::build({{u"EncryptionInfo", "x"}})).error(),
            DecryptError::damaged("no EncryptedPackage stream"));
  EXPECT_EQ(crypto::check_package(test_cfb::build({{u"EncryptedPackage", "x"}})).error(),
            DecryptError::unsupported("rights-management"));
  EXPECT_EQ(crypto::check_package("not a compound file").error(),
            DecryptError::damaged("damaged compound file: missing signature"));
}

}  // namespace
}  // namespace tabryn
