// Running commands in engine tests and reading their replies and refusals as compact JSON text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tabryn/engine/engine.h"
#include "tabryn/jsonfmt/value_text.h"

namespace tabryn::command_replies {

inline std::string compact(const nlohmann::json& j) { return json::to_compact_text(j); }

// The reply of a command that must succeed ("<failed>", with a failed expectation, when it does not).
inline std::string ok(Engine& e, std::string_view id, const nlohmann::json& p = nlohmann::json::object()) {
  auto r = e.run_command(id, p);
  EXPECT_TRUE(r) << id << " " << compact(p) << ": " << (r ? "" : r.error().text());
  return r ? compact(*r) : "<failed>";
}

// The sentence of a command that must fail.
inline std::string error_of(Engine& e, std::string_view id, const nlohmann::json& p = nlohmann::json::object()) {
  auto r = e.run_command(id, p);
  return r ? "<succeeded: " + compact(*r) + ">" : r.error().text();
}

}  // namespace tabryn::command_replies
