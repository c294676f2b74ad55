// The kept fuzz inputs a library's regression test replays. Header only, so that the test binaries share
// it without any library depending on another; TABRYN_TEST_DATA is each test binary's own data folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tabryn::test_support {

// The name and bytes of every file in data/fuzz/`folder`; a missing or empty folder fails the test
// rather than passing on nothing.
inline std::vector<std::pair<std::string, std::string>> corpus_files(const std::string& folder) {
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

}  // namespace tabryn::test_support
