// Cost of checking and making protection passwords: one check runs spin count + 1 digests, so the
// figure per check bounds how long unprotecting a sheet takes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tabryn/model/password_hash.h"

namespace {

using tabryn::PasswordHash;

const std::vector<uint8_t> kSalt = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "wrong answer: %s\n", what);
    std::exit(1);
  }
}

void BM_VerifyNewPassword(benchmark::State& state) {
  PasswordHash h = PasswordHash::new_iterated("password", kSalt);
  // The published-scheme vector for this salt and password.
  check(h.get_if<PasswordHash::Iterated>()->hash ==
            "x01qKaF9y9cQwPxHrE46zKhOLAHXLgmWjpZRPwqjkl6tpT1Lq9JXlHzPvHxsy/q0gWkWsUumW+mgF2sVqd4VXQ==",
        "SHA-512 hash of \"password\"");
  for (auto _ : state) {
    auto r = h.verify("password");
    check(r.has_value() && *r, "verify");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * (tabryn::kNewPasswordSpinCount + 1));
}
BENCHMARK(BM_VerifyNewPassword)->Unit(benchmark::kMillisecond);

void BM_IterateHash(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    auto h = tabryn::password::iterate_hash("password", kSalt, n);
    check(h.size() == 64, "digest length");
    benchmark::DoNotOptimize(h);
  }
  state.SetItemsProcessed(state.iterations() * (n + 1));
}
BENCHMARK(BM_IterateHash)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LegacyVerifier(benchmark::State& state) {
  for (auto _ : state) {
    auto v = tabryn::password::legacy_verifier("password");
    check(v == 0x83AF, "legacy verifier");
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_LegacyVerifier);

}  // namespace

BENCHMARK_MAIN();
