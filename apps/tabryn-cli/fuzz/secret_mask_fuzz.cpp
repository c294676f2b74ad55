// libFuzzer target over the masking of passwords in error text: the first byte splits the input
// into a password and the text, both arbitrary bytes (broken UTF-8 included). With one secret, a
// text that is the password alone comes back masked and no text grows past one "***" per byte; a
// second, nested secret exercises the longest-first order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "secret_mask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t cut = 1 + std::min<size_t>(data[0], size - 1);
  const std::string password(reinterpret_cast<const char*>(data) + 1, cut - 1);
  const std::string text(reinterpret_cast<const char*>(data) + cut, size - cut);

  const nlohmann::json one{{"password", password}};
  if (tabryn::cli::mask_secrets(text, one).size() > 3 * text.size()) std::abort();
  if (!password.empty() && tabryn::cli::mask_secrets(password, one) != "***") std::abort();

  const nlohmann::json two{{"password", password}, {"nested", {{"Passphrase", text.substr(0, text.size() / 2)}}}};
  (void)tabryn::cli::mask_secrets(text, two);
  return 0;
}
