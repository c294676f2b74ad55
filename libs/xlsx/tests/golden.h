// Golden texts of the writers: each is a file under data/golden, compared byte for byte. Setting
// TABRYN_UPDATE_GOLDEN=1 in the environment rewrites the files from the current output instead
// (review the diff before committing it).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace tabryn::test_support {

inline void expect_golden(const std::string& relative, std::string_view actual) {
  const std::filesystem::path path = std::filesystem::path(TABRYN_TEST_DATA) / "data" / "golden" / relative;
  const char* update = std::getenv("TABRYN_UPDATE_GOLDEN");
  if (update && std::string_view(update) == "1") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden file " << path << " (run with TABRYN_UPDATE_GOLDEN=1 to create it)";
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), actual) << "golden file " << path;
}

}  // namespace tabryn::test_support
