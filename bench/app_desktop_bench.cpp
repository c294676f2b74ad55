// The desktop program under a virtual X server with Mesa's software OpenGL: time to the first frame
// with content (from the program's own log line), processor use while idle, and round trips of
// "cell.get" over the control channel (p50 and p99). Skipped when Xvfb is not installed.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tabryn/mcp/app_connection.h"
#include "tabryn/mcp/control_token.h"

// Used by start() to build each child's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts Xvfb, then the program with a control port and private config and runtime directories,
// and waits for the token file. A non-empty error makes both benchmarks skip. desktop() shares one
// instance, so both benchmarks measure the same running program.
struct Desktop {
  pid_t xvfb = -1;
  pid_t app = -1;
  uint16_t port = 47391;
  fs::path dir;
  std::vector<std::string> env;
  std::string error;

  Desktop() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) {
      error = "Xvfb is not installed";
      return;
    }
    // Keying the directory by process id keeps concurrent runs apart.
    dir = fs::temp_directory_path() / ("tabryn_bench_" + std::to_string(getpid()));
    fs::create_directories(dir / "run");
    // The runtime directory gets owner-only permissions before the program uses it.
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    int p[2];
    if (pipe(p) != 0) return;
    std::string fd = std::to_string(p[1]);
    std::vector<std::string> xargs = {"/usr/bin/Xvfb", "-displayfd", fd, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"};
    // start() closes the pipe's read end in the child, so only the write end passed by -displayfd
    // stays open there.
    xvfb = start(xargs, {}, p[0]);
    close(p[1]);
    std::string number;
    char c;
    while (read(p[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(p[0]);
    // These entries override any inherited ones. LIBGL_ALWAYS_SOFTWARE makes Mesa render in
    // software, and the config and runtime paths keep all files inside dir.
    env = {"DISPLAY=:" + number, "XDG_CONFIG_HOME=" + (dir / "cfg").string(), "XDG_RUNTIME_DIR=" + (dir / "run").string(),
           "MV_NO_SPLASH=1", "LIBGL_ALWAYS_SOFTWARE=1"};
    app = start({TABRYN_APP_PATH, "--control", std::to_string(port)}, env, -1);
    auto token = dir / "run" / "tabryn" / ("control-" + std::to_string(port) + ".token");
    // Polls up to 500 times, 10 ms apart, so about 5 s, for the token file that marks the control
    // channel as ready.
    for (int i = 0; i < 500 && !fs::exists(token); ++i) std::this_thread::sleep_for(10ms);
    if (!fs::exists(token)) error = "the program did not start its control channel";
  }
  ~Desktop() {
    // The program stops before the X server it draws on.
    if (app > 0) kill(app, SIGTERM), waitpid(app, nullptr, 0);
    if (xvfb > 0) kill(xvfb, SIGTERM), waitpid(xvfb, nullptr, 0);
    if (!dir.empty()) fs::remove_all(dir);
  }
  pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& extra, int close_fd) {
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e) {
      std::string_view entry(*e);
      bool replaced = false;
      // Drops an inherited entry when its "NAME=" prefix matches an entry in extra, so DISPLAY=:0
      // gives way to the new DISPLAY rather than appearing twice.
      for (const auto& x : extra) replaced = replaced || entry.substr(0, entry.find('=') + 1) == x.substr(0, x.find('=') + 1);
      if (!replaced) all.emplace_back(entry);
    }
    for (const auto& x : extra) all.push_back(x);
    std::vector<char*> envp, args;
    for (auto& e : all) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (close_fd >= 0) posix_spawn_file_actions_addclose(&fa, close_fd);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }
  // User plus system processor time of the program, in clock ticks.
  double cpu_ticks() const {
    // The process name in /proc/<pid>/stat may hold spaces or parentheses, so parsing starts after
    // the last ')'. Skipping ") " lands on field 3, and fields 14 and 15 are user and system time.
    std::ifstream in("/proc/" + std::to_string(app) + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), {});
    auto close_paren = s.rfind(')');
    std::istringstream rest(s.substr(close_paren + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
      if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks;
  }
};

Desktop& desktop() {
  static Desktop d;
  return d;
}

void BM_FirstFrameAndIdle(benchmark::State& state) {
  Desktop& d = desktop();
  if (!d.error.empty()) return state.SkipWithError(d.error.c_str());
  double first_ms = -1;
  double idle_percent = -1;
  for (auto _ : state) {
    // Idle: no input and no requests for three seconds, once the first frames are drawn.
    std::this_thread::sleep_for(500ms);
    std::ifstream log(d.dir / "cfg" / "MvSheet" / "logs" / "tabryn.log");
    std::string line;
    while (std::getline(log, line))
      if (auto at = line.find("first frame after "); at != std::string::npos) first_ms = std::stod(line.substr(at + 18));
    const double before = d.cpu_ticks();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(3s);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Ticks used, divided by ticks per second and by elapsed seconds. For example, 30 ticks at 100
    // per second over 3 s gives 10%.
    idle_percent = 100.0 * (d.cpu_ticks() - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / secs;
  }
  state.counters["first_frame_ms"] = first_ms;
  state.counters["idle_cpu_percent"] = idle_percent;
}
BENCHMARK(BM_FirstFrameAndIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CellGetRoundTrip(benchmark::State& state) {
  Desktop& d = desktop();
  if (!d.error.empty()) return state.SkipWithError(d.error.c_str());
  // Points XDG_RUNTIME_DIR at the program's runtime directory, where its token file was written,
  // before the token is read.
  setenv("XDG_RUNTIME_DIR", (d.dir / "run").c_str(), 1);
  auto conn = tabryn::mcp::connect_app("127.0.0.1:" + std::to_string(d.port));
  if (!conn) return state.SkipWithError(conn.error().c_str());
  auto token = tabryn::control_token::read_token_for_port(d.port);
  if (!token) return state.SkipWithError(token.error().c_str());
  (*conn)->token = *token;
  (void)tabryn::mcp::app_call(**conn, "cell.set", {{"cell", "C3"}, {"input", "=6*7"}});
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto r = tabryn::mcp::app_call(**conn, "cell.get", {{"cell", "C3"}});
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    if (!r || (*r)["value"] != 42) return state.SkipWithError("cell.get gave a wrong answer");
  }
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  // With 2000 samples the indexes are 1000 and 1980. The min keeps the p99 index in range for very
  // small counts, such as a single sample giving index 0.
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}
BENCHMARK(BM_CellGetRoundTrip)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
