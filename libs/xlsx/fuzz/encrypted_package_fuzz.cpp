// libFuzzer target: the encryption description of a protected package and, when its spin count is
// small, the whole decryption. Input that starts like a compound file is read as it is; otherwise
// the first two bytes give the length of the EncryptionInfo stream and the rest is the
// EncryptedPackage stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cfb_writer.h"
#include "tabryn/xlsx/crypto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string file;
  std::string info;
  if (input.starts_with("\xD0\xCF\x11\xE0")) {
    file = std::string(input);
  } else {
    if (size < 2) return 0;
    const size_t n = std::min<size_t>(size - 2, size_t(data[0] | data[1] << 8));
    info = std::string(input.substr(2, n));
    file = test_cfb::build({{u"EncryptionInfo", info}, {u"EncryptedPackage", std::string(input.substr(2 + n))}});
  }
  auto checked = crypto::check_package(file);
  if (!checked && checked.error().kind == crypto::DecryptError::Kind::WrongPassword) __builtin_trap();
  if (!checked) return 0;
  // Decrypt only descriptions whose derivation is cheap, so each input stays fast.
  auto streams = crypto::read_encryption_info(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
  if (!streams) return 0;
  auto kind = crypto::read_version(streams->info);
  if (!kind) return 0;
  if (kind->agile) {
    auto agile = crypto::read_agile_info(kind->bytes);
    if (!agile || agile->spin_count > 1000) return 0;
  } else {
    return 0;  // Standard always spins 50,000 times.
  }
  auto plain = crypto::derive_and_decrypt(file, "password");
  (void)plain;
  return 0;
}
