/*
 * Reads the desktop program's arguments and environment: the version flag, a sample name, a
 * control port and the files to open, plus the data folder and the splash switch. The version
 * flags are looked for in a pass of their own, before the left-to-right pass over the rest.
 */
#include "command_line.h"

#include <cstdlib>

namespace tabryn::app {

std::optional<uint16_t> parse_port(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    // The limit is checked after each digit, so a long number like 99999999999 is refused before
    // the uint32 value can wrap.
    v = v * 10 + static_cast<uint32_t>(c - '0');
    if (v > 65535) return std::nullopt;
  }
  return static_cast<uint16_t>(v);
}

CommandLine parse_command_line(std::span<const std::string> args, std::optional<uint16_t> env_port) {
  CommandLine cl;
  cl.control_port = env_port;
  for (const auto& a : args)
    if (a == "-V" || a == "--version") cl.version = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--sample") {
      if (i + 1 < args.size()) {
        // --sample takes the next argument even if it starts with a dash. As the last argument it
        // falls back to kDefaultSample.
        cl.sample = args[++i];
      } else {
        cl.sample = std::string(kDefaultSample);
      }
    } else if (a == "--control") {
      // A bad or missing value leaves no port and drops the one the environment gave. Over several
      // --control flags, the last one decides.
      cl.control_port = i + 1 < args.size() ? parse_port(args[++i]) : std::nullopt;
    } else if (a.starts_with("-psn_")) {
      // Arguments starting with -psn_ are skipped rather than taken as files.
      continue;
    } else {
      cl.files.push_back(a);
    }
  }
  return cl;
}

namespace {
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  std::filesystem::path p(v);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}
}  // namespace

std::optional<std::filesystem::path> app_data_dir() {
  if (auto config = absolute_env("XDG_CONFIG_HOME")) return *config / kDataFolderName;
  if (auto home = absolute_env("HOME")) return *home / ".config" / kDataFolderName;
  return std::nullopt;
}

bool env_set(const char* name) { return std::getenv(name) != nullptr; }

bool splash_skipped() {
  const char* v = std::getenv("MV_NO_SPLASH");
  if (v == nullptr) return false;
  std::string_view s(v);
  return !s.empty() && s != "0";
}

}  // namespace tabryn::app
