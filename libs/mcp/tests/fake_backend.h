// A backend that records every call and answers from a script, for tests of the server layers.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/mcp/backend.h"

namespace tabryn::mcp::testing {

class FakeBackend final : public McpBackend {
 public:
  // Each call is recorded as "method compact-params"; an "engine.execute" call as "command
  // compact-params" so tests read the engine commands directly.
  std::vector<std::string> calls;
  // Answers by the recorded name (command id for "engine.execute", else the method); default {}.
  std::map<std::string, std::expected<nlohmann::json, std::string>> answers;
  bool ui = false;

  std::expected<nlohmann::json, std::string> call(std::string_view method, nlohmann::json params) override {
    std::string name(method);
    nlohmann::json shown = params;
    if (method == "engine.execute" && params.is_object() && params.contains("command")) {
      name = params["command"].get<std::string>();
      shown = params.contains("params") ? params["params"] : nlohmann::json(nullptr);
    }
    calls.push_back(name + " " + json::to_compact_text(shown));
    if (auto it = answers.find(name); it != answers.end()) return it->second;
    return nlohmann::json::object();
  }
  bool has_ui() const override { return ui; }
  std::string describe() const override { return "fake"; }
};

}  // namespace tabryn::mcp::testing
