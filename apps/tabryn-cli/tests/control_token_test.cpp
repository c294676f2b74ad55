// Which control token `send` and `mcp --connect` send.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "cmd_mcp.h"
#include "tabryn/mcp/control_token.h"

namespace tabryn::cli {
namespace {

namespace fs = std::filesystem;

TEST(ControlTokenFor, NamedFilePortFileOrNone) {
  const fs::path runtime = fs::temp_directory_path() / "tabryn_cli_token_test";
  fs::remove_all(runtime);
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string keep = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  // No file for the port: no token is sent.
  auto none = control_token_for("47001", std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, "");

  // The port's own file.
  auto path = control_token::token_path(47001, true);
  ASSERT_TRUE(path) << path.error();
  const std::string token(64, 'c');
  ASSERT_TRUE(control_token::write_token_file(*path, token));
  EXPECT_EQ(control_token_for("+47001", std::nullopt), token);

  // A named file must be usable.
  EXPECT_EQ(control_token_for("47002", path->string()), token);
  auto missing = control_token_for("47001", (runtime / "nope.token").string());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("nope.token"), std::string::npos);

  if (saved) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  fs::remove_all(runtime);
}

}  // namespace
}  // namespace tabryn::cli
