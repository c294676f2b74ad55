// Inputs the fuzzers once found faults with, and a few seeds, replayed through the fuzz targets' checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fuzz/fuzz_bodies.h"

namespace tabryn {
namespace {

// The kept inputs of one corpus folder; a missing or empty folder fails the test rather than passing on nothing.
std::vector<std::pair<std::string, std::string>> files_in(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::filesystem::path dir = std::filesystem::path(TABRYN_TEST_DATA) / "data" / "fuzz" / folder;
  if (!std::filesystem::is_directory(dir)) {
    ADD_FAILURE() << "no corpus folder " << dir;
    return out;
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    out.emplace_back(entry.path().filename().string(), ss.str());
  }
  EXPECT_FALSE(out.empty()) << "empty corpus folder " << dir;
  return out;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(FuzzRegression, RegexInputs) {
  for (const auto& [name, data] : files_in("regex")) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fuzz::regex_input(bytes(data), data.size()));
  }
}

TEST(FuzzRegression, ReaderInputs) {
  for (const auto& [name, data] : files_in("readers")) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fuzz::readers_input(bytes(data), data.size()));
  }
}

}  // namespace
}  // namespace tabryn
