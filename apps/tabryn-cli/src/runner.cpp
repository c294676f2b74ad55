// The command-line runner: every command a subcommand runs goes through here.
#include "runner.h"

#include <cstdio>
#include <utility>

namespace tabryn::cli {

std::expected<nlohmann::json, std::string> run_command(Engine& engine, std::string_view id, nlohmann::json params) {
  auto r = engine::run_programmatic(engine, id, std::move(params));
  if (!r) return std::unexpected(r.error().text());
  if (id == "file.open" && r->is_object()) {
    auto w = r->find("warnings");
    if (w != r->end() && w->is_array()) {
      for (const auto& s : *w) {
        if (!s.is_string()) continue;
        std::string line = "Warning: " + s.get<std::string>() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
      }
    }
  }
  return std::move(*r);
}

}  // namespace tabryn::cli
