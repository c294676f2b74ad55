// Inputs the fuzzers once found faults with, and a few seeds, replayed through the fuzz targets' checks.
#include <gtest/gtest.h>

#include "../fuzz/fuzz_bodies.h"
#include "corpus_files.h"

namespace tabryn {
namespace {

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(FuzzRegression, RegexInputs) {
  for (const auto& [name, data] : test_support::corpus_files("regex")) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fuzz::regex_input(bytes(data), data.size()));
  }
}

TEST(FuzzRegression, ReaderInputs) {
  for (const auto& [name, data] : test_support::corpus_files("readers")) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fuzz::readers_input(bytes(data), data.size()));
  }
}

}  // namespace
}  // namespace tabryn
