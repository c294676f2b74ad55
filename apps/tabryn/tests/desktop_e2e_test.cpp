// The built program under a virtual X server with Mesa's software OpenGL: start-up, the control
// channel through tabryn-cli, screenshots and an orderly quit. Every such test takes one shared lock,
// so X servers and software renderers never run side by side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/mcp/control_token.h"

extern char** environ;

namespace tabryn::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<std::string> find_program(const char* name) {
  const char* path = std::getenv("PATH");
  std::string_view p = path ? path : "/usr/bin:/bin";
  while (!p.empty()) {
    size_t colon = p.find(':');
    std::string candidate = std::string(p.substr(0, colon)) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    p.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Starts a program with extra environment entries, its output going to files.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env_extra, const fs::path& out,
            const fs::path& err, int keep_fd = -1) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const auto& x : env_extra)
      if (entry.substr(0, entry.find('=') + 1) == x.substr(0, x.find('=') + 1)) replaced = true;
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& x : env_extra) env.push_back(x);
  std::vector<char*> envp, args;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  (void)keep_fd;
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

class DesktopUnderXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    auto xvfb = find_program("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed";
    lock_fd_ = open("/tmp/tabryn-desktop-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock_fd_, 0);
    ASSERT_EQ(flock(lock_fd_, LOCK_EX), 0);

    dir_ = fs::temp_directory_path() / ("tabryn_e2e_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);

    // The server writes its display number to a pipe once it accepts clients.
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, pipefd[0]);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, (dir_ / "xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string fd_text = std::to_string(pipefd[1]);
    std::vector<std::string> argv = {*xvfb, "-displayfd", fd_text, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&xvfb_pid_, args[0], &fa, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(pipefd[1]);
    std::string number;
    char c;
    while (read(pipefd[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(pipefd[0]);
    ASSERT_FALSE(number.empty()) << slurp(dir_ / "xvfb.log");
    display_ = ":" + number;

    port_ = free_port();
    env_ = {"DISPLAY=" + display_, "XDG_CONFIG_HOME=" + (dir_ / "cfg").string(), "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
            "MV_NO_SPLASH=1", "LIBGL_ALWAYS_SOFTWARE=1", "TABRYN_LOG=warn,tabryn*=info"};
    app_pid_ = spawn({TABRYN_APP_PATH, "--control", std::to_string(port_)}, env_, dir_ / "app.out", dir_ / "app.err");
    ASSERT_GT(app_pid_, 0);
    token_file_ = dir_ / "run" / "tabryn" / ("control-" + std::to_string(port_) + ".token");
    for (int i = 0; i < 500 && !fs::exists(token_file_); ++i) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::exists(token_file_)) << slurp(dir_ / "app.err");
  }

  void TearDown() override {
    if (app_pid_ > 0 && !wait_exit(app_pid_, 0ms)) {
      kill(app_pid_, SIGKILL);
      waitpid(app_pid_, nullptr, 0);
    }
    if (xvfb_pid_ > 0) {
      kill(xvfb_pid_, SIGTERM);
      waitpid(xvfb_pid_, nullptr, 0);
    }
    if (!dir_.empty()) fs::remove_all(dir_);
    if (lock_fd_ >= 0) close(lock_fd_);
  }

  // `tabryn-cli send PORT method [json]`: its exit code and standard output.
  std::pair<int, std::string> send(const std::string& method, const std::string& params = "{}") {
    pid_t pid = spawn({TABRYN_CLI_PATH, "send", std::to_string(port_), method, params}, env_, dir_ / "cli.out",
                      dir_ / "cli.err");
    auto code = wait_exit(pid, 30s);
    return {code.value_or(-1), slurp(dir_ / "cli.out") + slurp(dir_ / "cli.err")};
  }

  fs::path dir_;
  std::string display_;
  std::vector<std::string> env_;
  uint16_t port_ = 0;
  pid_t xvfb_pid_ = -1;
  pid_t app_pid_ = -1;
  int lock_fd_ = -1;
  fs::path token_file_;
};

TEST_F(DesktopUnderXvfb, ServesTheControlChannelTakesScreenshotsAndQuits) {
  // ui.inspect reports its thirteen keys.
  auto [code, out] = send("ui.inspect");
  ASSERT_EQ(code, 0) << out;
  auto report = json::parse_json(out);
  ASSERT_TRUE(report) << out;
  EXPECT_EQ(report->size(), 13u);
  EXPECT_EQ((*report)["window"], nlohmann::json::parse("[1440.0, 900.0]"));

  // Commands run by id, and their errors come back as text.
  EXPECT_EQ(send("cell.set", R"({"cell":"B2","input":"=6*7"})").first, 0);
  auto [gcode, got] = send("cell.get", R"({"cell":"B2"})");
  EXPECT_NE(got.find("\"value\": 42"), std::string::npos) << got;
  auto [ncode, nope] = send("nope");
  EXPECT_NE(ncode, 0);
  EXPECT_NE(nope.find("unknown method `nope`"), std::string::npos);

  // A screenshot of the window's size that is not one flat colour.
  const fs::path shot = dir_ / "shot.png";
  auto [scode, sout] = send("ui.screenshot", R"({"path":")" + shot.string() + R"("})");
  ASSERT_EQ(scode, 0) << sout;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, shot.c_str()));
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(image.width, 1440u);
  EXPECT_EQ(image.height, 900u);
  bool varied = false;
  for (size_t i = 4; i < pixels.size() && !varied; i += 4) varied = std::memcmp(&pixels[i], &pixels[0], 4) != 0;
  EXPECT_TRUE(varied);
  // The top-left pixel is the title bar's chrome: light, then dark after the switch.
  EXPECT_EQ((std::vector<int>{pixels[0], pixels[1], pixels[2]}), (std::vector<int>{243, 243, 243}));
  ASSERT_EQ(send("ui.set", R"({"dark":true})").first, 0);
  const fs::path dark_shot = dir_ / "dark.png";
  ASSERT_EQ(send("ui.screenshot", R"({"path":")" + dark_shot.string() + R"("})").first, 0);
  png_image dark{};
  dark.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&dark, dark_shot.c_str()));
  dark.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> dark_pixels(PNG_IMAGE_SIZE(dark));
  ASSERT_TRUE(png_image_finish_read(&dark, nullptr, dark_pixels.data(), 0, nullptr));
  EXPECT_EQ((std::vector<int>{dark_pixels[0], dark_pixels[1], dark_pixels[2]}), (std::vector<int>{41, 41, 41}));

  // The Zoom dialog: a preset also sets the percentage; Enter runs its command, whose failure keeps
  // the dialog; Escape closes it.
  auto [dcode, dout] = send("ui.dialog", R"({"name":"zoom"})");
  ASSERT_EQ(dcode, 0) << dout;
  EXPECT_EQ(json::parse_json(dout).value_or(nullptr), nlohmann::json::parse(R"({"dialog":"zoom"})"));
  auto [pcode, pout] = send("ui.dialog.set", R"({"field":"preset","value":"75"})");
  ASSERT_EQ(pcode, 0) << pout;
  EXPECT_EQ((*json::parse_json(pout))["percent"], 75.0) << pout;
  auto dialog_id = [&] {
    auto r = json::parse_json(send("ui.inspect").second);
    return r && (*r)["dialog"].is_object() ? (*r)["dialog"]["name"] : nlohmann::json(nullptr);
  };
  ASSERT_EQ(send("ui.key", R"({"key":"Enter"})").first, 0);
  if (send("engine.commands").second.find("\"view.zoom\"") == std::string::npos) {
    // Without the engine's zoom command the OK fails: the dialog stays and the box tells why.
    for (int i = 0; i < 50 && dialog_id().is_null(); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(dialog_id(), "zoom");
    ASSERT_EQ(send("ui.key", R"({"key":"Escape"})").first, 0);
  }
  for (int i = 0; i < 100 && !dialog_id().is_null(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(dialog_id().is_null());

  // Without the token: refused and closed.
  {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::string line = "{\"id\":1,\"method\":\"ui.inspect\"}\n";
    ASSERT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    std::string reply;
    char buf[512];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(reply, "{\"error\":\"unauthorized: missing or wrong control token\",\"id\":1,\"ok\":false}\n");
    ::close(fd);
  }

  // app.quit closes the window; the settings files are written and the token file removed.
  EXPECT_EQ(send("app.quit").first, 0);
  auto exit_code = wait_exit(app_pid_, 20s);
  ASSERT_TRUE(exit_code.has_value());
  EXPECT_EQ(*exit_code, 0);
  app_pid_ = -1;
  EXPECT_TRUE(fs::exists(dir_ / "cfg" / "MvSheet" / "ui.json"));
  EXPECT_TRUE(fs::exists(dir_ / "cfg" / "MvSheet" / "prefs.json"));
  EXPECT_FALSE(fs::exists(token_file_));
  const std::string log = slurp(dir_ / "cfg" / "MvSheet" / "logs" / "tabryn.log");
  EXPECT_NE(log.find("INFO  [main] tabryn: first frame after "), std::string::npos) << log;
  EXPECT_NE(log.find("control channel listening on 127.0.0.1:" + std::to_string(port_)), std::string::npos);
  // The probe ran before the window: Mesa's software renderer counts as a CPU adapter, so both
  // backend sets are allowed and the window started on it.
  const size_t probe = log.find("graphics: 1 OpenGL adapter(s) [GlAdapter { device_type: Cpu, meets_limits: true }], "
                                "backends HARDWARE_GL | SOFTWARE_GL");
  const size_t started = log.find("tabryn::graphics: graphics: renderer llvmpipe");
  EXPECT_NE(probe, std::string::npos) << log;
  EXPECT_NE(started, std::string::npos) << log;
  EXPECT_LT(probe, started);
}

}  // namespace
}  // namespace tabryn::app

namespace tabryn::app {
namespace {

TEST_F(DesktopUnderXvfb, TerminationSignalClosesLikeTheCloseButton) {
  ASSERT_EQ(kill(app_pid_, SIGTERM), 0);
  auto exit_code = wait_exit(app_pid_, 20s);
  ASSERT_TRUE(exit_code.has_value());
  EXPECT_EQ(*exit_code, 0);
  app_pid_ = -1;
  EXPECT_TRUE(fs::exists(dir_ / "cfg" / "MvSheet" / "ui.json"));
  EXPECT_FALSE(fs::exists(token_file_));
}

}  // namespace
}  // namespace tabryn::app

namespace tabryn::app {
namespace {

// The grid through the control channel: clicks and drags on cells select, a double click opens the
// editor, and a screenshot shows white cells, grey gridlines, text and the green selection border.
TEST_F(DesktopUnderXvfb, GridSelectsByPointerAndPaintsCells) {
  auto inspect = [&](const char* method) {
    auto [code, out] = send(method);
    auto j = json::parse_json(out);
    return code == 0 && j ? *j : nlohmann::json(nullptr);
  };
  // Polls until the document reports `want` as its selection (input reaches the grid frames later).
  auto selection_becomes = [&](const std::string& want) {
    for (int i = 0; i < 100; ++i) {
      const nlohmann::json d = inspect("document.inspect");
      if (d.is_object() && d["selection"] == want) return true;
      std::this_thread::sleep_for(30ms);
    }
    return false;
  };
  ASSERT_EQ(send("cell.set", R"({"cell":"B2","input":"Hello grid"})").first, 0);
  ASSERT_EQ(send("cell.set", R"({"cell":"B3","input":"12345"})").first, 0);

  auto [ccode, cout] = send("ui.cell.click", R"({"cell":"C5"})");
  ASSERT_EQ(ccode, 0) << cout;
  EXPECT_TRUE(selection_becomes("C5"));
  EXPECT_EQ(inspect("document.inspect")["activeCell"], "C5");

  ASSERT_EQ(send("ui.cell.drag", R"({"from":"B2","to":"D4"})").first, 0);
  EXPECT_TRUE(selection_becomes("B2:D4"));

  // Back to one cell, then a double click opens the editor on it.
  ASSERT_EQ(send("ui.cell.click", R"({"cell":"E7"})").first, 0);
  ASSERT_TRUE(selection_becomes("E7"));
  std::this_thread::sleep_for(500ms);  // past the double-click time of the click before
  ASSERT_EQ(send("ui.cell.click", R"({"cell":"C5","count":2})").first, 0);
  nlohmann::json editor;
  for (int i = 0; i < 100 && !editor.is_object(); ++i) {
    editor = inspect("ui.inspect")["editor"];
    if (!editor.is_object()) std::this_thread::sleep_for(30ms);
  }
  ASSERT_TRUE(editor.is_object());
  EXPECT_EQ(editor["cell"], "C5");
  ASSERT_EQ(send("ui.key", R"({"key":"Escape"})").first, 0);

  // The frame's grid time is reported.
  const nlohmann::json perf = inspect("ui.inspect")["perf"];
  ASSERT_TRUE(perf.is_object());
  EXPECT_TRUE(perf["gridMs"].is_number());

  const fs::path shot = dir_ / "grid.png";
  ASSERT_EQ(send("ui.screenshot", R"({"path":")" + shot.string() + R"("})").first, 0);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, shot.c_str()));
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
  const nlohmann::json grid = inspect("ui.inspect")["grid"];
  ASSERT_TRUE(grid.is_array());
  const int x0 = static_cast<int>(grid[0].get<double>()), y0 = static_cast<int>(grid[1].get<double>());
  size_t white = 0, gridline = 0, border = 0, ink = 0;
  for (uint32_t y = static_cast<uint32_t>(y0); y < image.height && y < static_cast<uint32_t>(y0) + 200; ++y)
    for (uint32_t x = static_cast<uint32_t>(x0); x < image.width && x < static_cast<uint32_t>(x0) + 400; ++x) {
      const uint8_t* p = &px[(size_t{y} * image.width + x) * 4];
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) ++white;
      if (p[0] == 225 && p[1] == 225 && p[2] == 225) ++gridline;
      if (p[0] == 16 && p[1] == 124 && p[2] == 65) ++border;
      if (p[0] < 110 && p[1] < 110 && p[2] < 110) ++ink;
    }
  EXPECT_GT(white, 20000u);
  EXPECT_GT(gridline, 500u);
  EXPECT_GT(border, 40u);  // the outline around C5
  EXPECT_GT(ink, 20u);     // the text of B2 and B3
}

}  // namespace
}  // namespace tabryn::app
