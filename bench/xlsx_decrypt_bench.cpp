// Decrypting a 10 MB Agile (AES-256, SHA-512) package at spin counts of 100,000 and 10,000,000:
// the password derivation and the segment decryption together.
#include <benchmark/benchmark.h>

#include <string>

#include "crypto_writer.h"
#include "tabryn/xlsx/crypto.h"

namespace {

std::string plain_package() {
  std::string s(10'000'000, '\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = char((i * 2654435761u) >> 13);
  return s;
}

void BM_AgileDecrypt10MB(benchmark::State& state) {
  static const std::string plain = plain_package();
  const auto spin = uint32_t(state.range(0));
  const std::string file = tabryn::test_crypto::agile(plain, "correct horse", {"SHA512", 256, spin, 16, true});
  for (auto _ : state) {
    auto out = tabryn::crypto::derive_and_decrypt(file, "correct horse");
    if (!out || out->bytes != plain || out->integrity_failed) {
      state.SkipWithError("decryption failed");
      return;
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_AgileDecrypt10MB)->Arg(100'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
