// A fixture for opening files through the engine's file commands: a scratch folder of its own, and the
// replies or refusals of the commands.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "scratch_dir.h"
#include "tabryn/engine/document.h"
#include "tabryn/engine/engine.h"

namespace tabryn {

class FileOpenFixture : public ::testing::Test {
 protected:
  explicit FileOpenFixture(const char* scratch_prefix) : scratch_(scratch_prefix) {}

  std::string path(std::string_view name) const { return scratch_.path(name); }
  void write(std::string_view name, std::string_view bytes) const { scratch_.write(name, bytes); }
  nlohmann::json run(std::string_view id, nlohmann::json p) {
    auto r = engine_.run_command(id, std::move(p));
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
    return r.value_or(nlohmann::json());
  }
  std::string fails(std::string_view id, nlohmann::json p) {
    auto r = engine_.run_command(id, std::move(p));
    EXPECT_FALSE(r.has_value());
    return r ? "" : r.error().text();
  }
  const Workbook& book() { return *engine_.active_document()->book; }

  test_support::ScratchDir scratch_;
  Engine engine_;
};

}  // namespace tabryn
