// The control channel's token: a secret the desktop program writes, readable only by its user, that
// every request must carry. Any local process can reach a loopback port; only the user's own
// processes can read the token file, so only they can drive the program.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tabryn::control_token {

// Hexadecimal characters of a token (32 random bytes).
inline constexpr size_t kTokenChars = 64;

// The folder of the token files: "$XDG_RUNTIME_DIR/tabryn" when that variable holds an absolute
// path, else "/tmp/tabryn-UID". With `create` a missing folder is made with mode 0700. Refused when
// it is a symbolic link, not a folder, not owned by this user, or open to others.
std::expected<std::filesystem::path, std::string> token_dir(bool create);
// "control-PORT.token" in the token folder.
std::expected<std::filesystem::path, std::string> token_path(uint16_t port, bool create_dir);

// 64 lower-case hexadecimal characters from the system's random source.
std::expected<std::string, std::string> generate_token();
// Writes the token to a new file of mode 0600 (a stale file of an earlier run is replaced), never
// through a link. Gives the file's path.
std::expected<std::filesystem::path, std::string> write_token_file(const std::filesystem::path& path, std::string_view token);
// Reads a token file: a regular file (not a link) owned by this user, closed to others, holding 64
// hexadecimal characters and at most one line break.
std::expected<std::string, std::string> read_token_file(const std::filesystem::path& path);
// The token the program on `port` wrote.
std::expected<std::string, std::string> read_token_for_port(uint16_t port);

// Equality in time independent of where the texts differ.
bool tokens_equal(std::string_view a, std::string_view b) noexcept;

}  // namespace tabryn::control_token
