// The command-line runner: every command a subcommand runs goes through here.
#include "runner.h"

#include <cstdio>
#include <utility>

#include "progress.h"

namespace tabryn::cli {

namespace {

void print_warnings(std::string_view id, const nlohmann::json& result) {
  // The open's import notes, and the saves' notes on what a one-sheet format left out.
  const bool reports = id == "file.open" || id == "file.save" || id == "file.saveAs" || id == "file.exportCsv" ||
                       id == "file.exportHtml";
  if (!reports || !result.is_object()) return;
  auto w = result.find("warnings");
  if (w == result.end() || !w->is_array()) return;
  for (const auto& s : *w) {
    if (!s.is_string()) continue;
    std::string line = "Warning: " + s.get<std::string>() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

}  // namespace

std::expected<nlohmann::json, std::string> run_command(Engine& engine, std::string_view id, nlohmann::json params) {
  auto r = engine::run_programmatic(engine, id, std::move(params));
  if (!r) return std::unexpected(r.error().text());
  print_warnings(id, *r);
  return std::move(*r);
}

std::expected<nlohmann::json, std::string> run_file_command(Engine& engine, std::string_view id,
                                                            nlohmann::json params, std::string label) {
  std::expected<nlohmann::json, CmdError> r;
  {
    Progress progress(std::move(label));
    r = engine::run_programmatic(engine, id, std::move(params));
  }
  if (!r) return std::unexpected(r.error().text());
  print_warnings(id, *r);
  return std::move(*r);
}

}  // namespace tabryn::cli
