// The desktop program's command line, its environment switches and its data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tabryn::app {

inline constexpr std::string_view kProductName = "Morvane Sheet";
inline constexpr std::string_view kVersion = "0.7.1";
inline constexpr std::string_view kChannel = "Alpha";
inline constexpr std::string_view kSubtitle = "Spreadsheets";
inline constexpr std::string_view kDefaultSample = "sales";
inline constexpr std::string_view kDataFolderName = "MvSheet";

struct CommandLine {
  bool version = false;
  std::optional<std::string> sample;
  std::optional<uint16_t> control_port;
  std::vector<std::string> files;
};

// A port: optional "+", then only the digits 0-9, at most 65535; nothing otherwise.
std::optional<uint16_t> parse_port(std::string_view text);

// The arguments after the program name, read left to right; `env_port` is the control port the
// environment gave (an invalid "--control" value clears it).
CommandLine parse_command_line(std::span<const std::string> args, std::optional<uint16_t> env_port);

// The data folder: "$XDG_CONFIG_HOME/MvSheet", else "$HOME/.config/MvSheet"; a variable that is
// unset, empty or relative counts as absent. Nothing when neither gives a folder.
std::optional<std::filesystem::path> app_data_dir();

// Whether the environment variable exists (even empty).
bool env_set(const char* name);
// The splash is skipped when MV_NO_SPLASH holds a non-empty value other than "0".
bool splash_skipped();

}  // namespace tabryn::app
