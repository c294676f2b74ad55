/*
 * Keeps the control token in a per-user folder that only its owner may open. token_dir picks and
 * checks the folder, token_path names one file per port inside it, generate_token makes a random
 * lowercase hex token, write_token_file stores it, and read_token_file loads it back after
 * checking the file's owner, mode and shape. read_token_for_port joins the path lookup and the
 * read for a client, and tokens_equal compares a given token with the stored one.
 */
#include "tabryn/mcp/control_token.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tabryn::control_token {

namespace {

std::string sys_error(const std::filesystem::path& p, int e) { return p.string() + ": " + std::strerror(e); }

// lstat is used so that a symbolic link is seen as itself and refused rather than followed. The
// folder must be ours and have no group or other permission bits.
std::expected<void, std::string> check_dir(const std::filesystem::path& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return std::unexpected(sys_error(dir, errno));
  if (S_ISLNK(st.st_mode)) return std::unexpected(dir.string() + " is a symbolic link");
  if (!S_ISDIR(st.st_mode)) return std::unexpected(dir.string() + " is not a folder");
  if (st.st_uid != geteuid()) return std::unexpected(dir.string() + " belongs to another user");
  if ((st.st_mode & 077) != 0) return std::unexpected(dir.string() + " is open to other users");
  return {};
}

}  // namespace

std::expected<std::filesystem::path, std::string> token_dir(bool create) {
  std::filesystem::path dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // XDG_RUNTIME_DIR is used only when it is set, non-empty and absolute. Otherwise the folder is
  // /tmp/tabryn- followed by the effective user id, e.g. /tmp/tabryn-1000.
  if (runtime != nullptr && *runtime != '\0' && std::filesystem::path(runtime).is_absolute()) {
    dir = std::filesystem::path(runtime) / "tabryn";
  } else {
    dir = std::filesystem::path("/tmp") / ("tabryn-" + std::to_string(geteuid()));
  }
  // An existing folder is accepted here but must still pass check_dir, so one owned by another
  // user is refused.
  if (create && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(sys_error(dir, errno));
  if (auto ok = check_dir(dir); !ok) return std::unexpected(ok.error());
  return dir;
}

std::expected<std::filesystem::path, std::string> token_path(uint16_t port, bool create_dir) {
  auto dir = token_dir(create_dir);
  if (!dir) return std::unexpected(dir.error());
  // e.g. port 7979 gives control-7979.token inside the folder.
  return *dir / ("control-" + std::to_string(port) + ".token");
}

std::expected<std::string, std::string> generate_token() {
  // Each byte becomes two hex characters, so kTokenChars/2 random bytes give kTokenChars
  // characters.
  unsigned char bytes[kTokenChars / 2];
  size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may return fewer bytes than asked for, so the loop keeps reading until the array
    // is full.
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::string("no random bytes: ") + std::strerror(errno));
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // High nibble first: byte 0xa7 gives "a7".
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

std::expected<std::filesystem::path, std::string> write_token_file(const std::filesystem::path& path, std::string_view token) {
  // The folder is ours and closed to others, so a stale file can only be our own earlier run's.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(sys_error(path, errno));
  // O_EXCL with O_NOFOLLOW makes open fail rather than reuse a file or follow a link that appears
  // at the path after the unlink. Mode 0600 keeps the file to its owner.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(sys_error(path, errno));
  std::string text = std::string(token) + "\n";
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      // A partly written file is removed so that no half token is left behind.
      unlink(path.c_str());
      return std::unexpected(sys_error(path, e));
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  return path;
}

std::expected<std::string, std::string> read_token_file(const std::filesystem::path& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(sys_error(path, errno));
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    return std::unexpected(sys_error(path, e));
  }
  auto refuse = [&](std::string why) -> std::expected<std::string, std::string> {
    close(fd);
    return std::unexpected(path.string() + " " + why);
  };
  if (!S_ISREG(st.st_mode)) return refuse("is not a regular file");
  if (st.st_uid != geteuid()) return refuse("belongs to another user");
  if ((st.st_mode & 077) != 0) return refuse("is open to other users");
  // The buffer has two spare bytes: one for the newline and one to catch longer content, which
  // then fails the length check.
  char buf[kTokenChars + 2];
  size_t got = 0;
  for (;;) {
    ssize_t n = read(fd, buf + got, sizeof buf - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(std::string("could not be read: ") + std::strerror(errno));
    if (n == 0) break;
    got += static_cast<size_t>(n);
    // Reading stops once the buffer is full; the rest of a longer file is not needed to refuse it.
    if (got == sizeof buf) break;
  }
  close(fd);
  std::string_view text(buf, got);
  if (text.ends_with('\n')) text.remove_suffix(1);
  // After one trailing newline is removed, exactly kTokenChars lowercase hex characters must
  // remain. Uppercase, extra lines or a short file are refused.
  bool hex = text.size() == kTokenChars;
  for (char c : text) hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  if (!hex) return std::unexpected(path.string() + " holds no control token");
  return std::string(text);
}

std::expected<std::string, std::string> read_token_for_port(uint16_t port) {
  auto path = token_path(port, false);
  if (!path) return std::unexpected(path.error());
  return read_token_file(*path);
}

bool tokens_equal(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Every character is compared whatever the first difference, so the time taken does not depend
  // on where the tokens differ. Differing lengths return at once.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace tabryn::control_token
