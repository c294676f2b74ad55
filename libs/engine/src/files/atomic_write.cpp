// Atomic file writing. The bytes go to a temporary file beside the target, created exclusively and
// never through a symbolic link (a link planted under the temporary name cannot redirect the
// write), flushed to disk, then renamed over the target; the folder is flushed after the rename so
// the new name survives a crash. Until the rename the target is untouched.
//
// A target that is a symbolic link is saved through it: the temporary file goes beside the file the
// link resolves to, and that file is replaced, so the link stays a link. A target whose permission
// bits deny writing is refused even to a caller the system would let through (root), since the
// rename would otherwise replace it silently. An existing target that is no regular file (a device,
// a pipe) is refused rather than replaced.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tabryn/engine/files/io.h"

namespace tabryn::io {

namespace {

// Other names tried beside the target when the usual temporary name is taken.
constexpr int kTempAttempts = 100;
// Links followed from the target before giving up, as the system does for a path.
constexpr int kMaxLinkHops = 40;

std::atomic<uint64_t> g_temp_counter{0};

CmdError fail(std::string_view path, int err) {
  return CmdError::message(fmt::format("{}: {}", path, std::strerror(err)));
}

// Creates the temporary file: the target's name with ".tbtmp", or when that name is taken a unique
// one beside it. Gives the descriptor and fills `temp`, or the error number.
std::expected<int, int> create_temp(const std::string& target, std::string& temp) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  temp = target + std::string(kTempSuffix);
  int fd = ::open(temp.c_str(), kFlags, 0666);
  for (int i = 0; fd < 0 && errno == EEXIST && i < kTempAttempts; ++i) {
    temp = fmt::format("{}.{}-{}{}", target, ::getpid(), g_temp_counter.fetch_add(1), kTempSuffix);
    fd = ::open(temp.c_str(), kFlags, 0666);
  }
  if (fd < 0) return std::unexpected(errno);
  return fd;
}

// The path a save replaces: the target itself, or the file its chain of symbolic links ends at (a
// relative link read against the folder of the link). The chain may end at a name that does not
// exist yet; the save then creates it. Gives the error number of a loop or an unreadable link.
std::expected<std::string, int> resolve_links(std::string path) {
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return std::unexpected(errno);
    if (static_cast<size_t>(n) >= buf.size()) return std::unexpected(ENAMETOOLONG);  // changed while read
    std::string link(buf.data(), static_cast<size_t>(n));
    if (link.empty()) return std::unexpected(ENOENT);
    if (link.front() != '/') {
      const size_t slash = path.rfind('/');
      if (slash != std::string::npos) link = path.substr(0, slash + 1) + link;
    }
    path = std::move(link);
  }
  return std::unexpected(ELOOP);
}

// Whether the permission bits that apply to this process forbid writing the file: the owner's bits
// for its owner and for root, the group's for a member of its group, the others' for anyone else.
bool write_forbidden(const struct stat& st) {
  const uid_t uid = ::geteuid();
  if (uid == 0 || uid == st.st_uid) return (st.st_mode & S_IWUSR) == 0;
  bool member = ::getegid() == st.st_gid;
  if (!member) {
    const int n = ::getgroups(0, nullptr);
    if (n > 0) {
      std::vector<gid_t> groups(static_cast<size_t>(n));
      const int got = ::getgroups(n, groups.data());
      for (int i = 0; i < got && !member; ++i) member = groups[static_cast<size_t>(i)] == st.st_gid;
    }
  }
  return (st.st_mode & (member ? S_IWGRP : S_IWOTH)) == 0;
}

int write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

void sync_folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the data is in place whatever this answers
  ::close(fd);
}

}  // namespace

std::expected<void, CmdError> write_file_atomic(std::string_view path_text, std::string_view bytes) {
  const std::string shown(path_text);
  auto resolved = resolve_links(shown);
  if (!resolved) return std::unexpected(fail(shown, resolved.error()));
  const std::string& path = *resolved;

  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  // The rename would put a file where a device, a pipe or a socket was: refused, never replaced.
  if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    return std::unexpected(CmdError::message(fmt::format("{}: not a regular file", shown)));
  }
  const bool replacing = exists && S_ISREG(st.st_mode);
  if (replacing && write_forbidden(st)) {
    return std::unexpected(CmdError::message(fmt::format("{} is read-only", shown)));
  }

  std::string temp;
  auto fd = create_temp(path, temp);
  if (!fd) return std::unexpected(fail(shown, fd.error()));

  // A file being replaced keeps its permission bits and, where the system allows it, its owner and
  // group (a failure leaves the new file owned by whoever saved it).
  if (replacing) {
    [[maybe_unused]] const bool owned =
        ::fchown(*fd, st.st_uid, st.st_gid) == 0 || ::fchown(*fd, static_cast<uid_t>(-1), st.st_gid) == 0;
    ::fchmod(*fd, st.st_mode & 07777);
  }

  int err = write_all(*fd, bytes);
  if (err == 0 && ::fsync(*fd) != 0) err = errno;
  if (::close(*fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return std::unexpected(fail(shown, err));
  }
  sync_folder_of(path);
  return {};
}

}  // namespace tabryn::io
