// posix_spawnp with pipes and a deadline. The child gets its own process group so that a hung
// spooler tool and anything it started can be killed together.
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

#include "tabryn/core/text.h"

extern char** environ;

namespace tabryn::print::detail {
namespace {

using Clock = std::chrono::steady_clock;

// Switches of the print tests that must never leak into a real spooler run.
constexpr std::array<std::string_view, 2> kRemovedEnv = {"WEFT_PRINT_DRYRUN", "WEFT_PRINT_TEST_SETTINGS"};
// While the child lives, the pipes are polled in slices this long so its exit is noticed even when
// a process it left behind keeps the pipes open.
constexpr int kPollSliceMs = 50;

std::vector<std::string> child_environment(const ChildOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view kv(*e);
    std::string_view name = kv.substr(0, kv.find('='));
    bool drop = std::find(kRemovedEnv.begin(), kRemovedEnv.end(), name) != kRemovedEnv.end();
    for (const auto& [k, v] : options.set_env) drop = drop || name == k;
    if (!drop) env.emplace_back(kv);
  }
  for (const auto& [k, v] : options.set_env) env.push_back(k + "=" + v);
  return env;
}

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Reads what is there; false at end of stream or on a read error.
bool drain(int fd, std::string& into) {
  char buf[16384];
  ssize_t n = ::read(fd, buf, sizeof buf);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  size_t room = kMaxChildOutput - std::min(kMaxChildOutput, into.size());
  into.append(buf, std::min(room, static_cast<size_t>(n)));
  return true;
}

}  // namespace

std::string clean_text(std::string_view bytes) {
  std::string decoded;
  if (core::utf8_valid(bytes)) {
    decoded.assign(bytes);
  } else {
    decoded.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) core::utf8_append(decoded, core::utf8_next(bytes, i));
  }
  return std::string(core::trim_white_space(decoded));
}

std::expected<ChildOutcome, std::string> run_child(const std::vector<std::string>& argv, const ChildOptions& options) {
  if (argv.empty()) return std::unexpected(std::string("no program given"));
  std::vector<std::string> env = child_environment(options);
  std::vector<char*> envp;
  for (auto& kv : env) envp.push_back(kv.data());
  envp.push_back(nullptr);
  std::vector<std::string> args_store(argv);
  std::vector<char*> args;
  for (auto& a : args_store) args.push_back(a.data());
  args.push_back(nullptr);

  Pipe out, err;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  out.read = fds[0], out.write = fds[1];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  err.read = fds[0], err.write = fds[1];

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out.write), out.write = -1;
  ::close(err.write), err.write = -1;
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));

  ChildOutcome result;
  const auto deadline = Clock::now() + options.timeout;
  pollfd polled[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  bool reaped = false;
  int status = 0;
  while (polled[0].fd >= 0 || polled[1].fd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      result.timed_out = !reaped;
      break;
    }
    int ready = ::poll(polled, 2, static_cast<int>(std::min<long long>(left, kPollSliceMs)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      if (!drain(polled[i].fd, *sinks[i])) polled[i].fd = -1;
    }
    if (!reaped) {
      pid_t r = ::waitpid(pid, &status, WNOHANG);
      reaped = r == pid;
    } else if (ready == 0) {
      // The child is gone and nothing more came within a slice: whatever still holds the pipes
      // open is not the tool's answer.
      break;
    }
  }
  while (!reaped && !result.timed_out) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      reaped = true;
      break;
    }
    if (r < 0 && errno != EINTR) break;
    if (Clock::now() >= deadline) {
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (result.timed_out) {
    // The group leader is not reaped yet, so the group id is still ours to kill.
    ::kill(-pid, SIGKILL);
    pid_t r;
    while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    reaped = r == pid;
  }
  // A child whose status was lost (another part of the program reaped it) never counts as a success.
  result.exit_code = reaped ? decode_status(status) : -1;
  return result;
}

}  // namespace tabryn::print::detail
