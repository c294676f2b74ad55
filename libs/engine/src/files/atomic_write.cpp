// Atomic file writing. The bytes go to a temporary file beside the target, created exclusively and
// never through a symbolic link (a link planted under the temporary name cannot redirect the
// write), flushed to disk, then renamed over the target; the folder is flushed after the rename so
// the new name survives a crash. Until the rename the target is untouched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "tabryn/engine/files/io.h"

namespace tabryn::io {

namespace {

// Other names tried beside the target when the usual temporary name is taken.
constexpr int kTempAttempts = 100;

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
  const std::string path(path_text);
  std::string temp;
  auto fd = create_temp(path, temp);
  if (!fd) return std::unexpected(fail(path, fd.error()));

  // A file being replaced keeps its permission bits.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(*fd, st.st_mode & 07777);

  int err = write_all(*fd, bytes);
  if (err == 0 && ::fsync(*fd) != 0) err = errno;
  if (::close(*fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return std::unexpected(fail(path, err));
  }
  sync_folder_of(path);
  return {};
}

}  // namespace tabryn::io
