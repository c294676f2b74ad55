// Running commands in engine tests: typing into cells, reading the active workbook, and the replies and
// refusals of commands as compact JSON text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <initializer_list>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "tabryn/engine/document.h"
#include "tabryn/engine/engine.h"
#include "tabryn/jsonfmt/value_text.h"

namespace tabryn::command_replies {

// Types each entry into its cell through "cell.set".
inline void type(Engine& e, std::initializer_list<std::pair<const char*, nlohmann::json>> entries) {
  for (const auto& [cell, input] : entries) {
    auto r = e.run_command("cell.set", {{"cell", cell}, {"input", input}});
    ASSERT_TRUE(r) << cell << ": " << r.error().text();
  }
}
inline const Workbook& book(const Engine& e) { return *e.active_document()->book; }
inline const Sheet& sheet(const Engine& e, size_t i = 0) { return *book(e).sheets[i]; }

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
