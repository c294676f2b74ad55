#include "startup.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <system_error>
#include <thread>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "command_line.h"
#include "control_server.h"
#include "desktop_app.h"
#include "graphics.h"
#include "host_services.h"
#include "logging.h"
#include "settings_files.h"
#include "tabryn/core/thread_name.h"
#include "tabryn/desktop_ui/desktop_theme.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/files/front_end.h"
#include "tabryn/engine/log.h"
#include "tabryn/mcp/control_token.h"

// Last: Xlib defines macros such as None and Bool that would rename our own enumerators.
#include <X11/Xlib.h>

namespace tabryn::app {

namespace {

constexpr std::string_view kTarget = "tabryn";
const auto g_process_start = DesktopApp::Clock::now();

// Reports a failure nobody handled, then ends the process as a failed UI thread would.
[[noreturn]] void report_internal_failure() {
  std::string what = "unknown failure";
  if (auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      what = ex.what();
    } catch (...) {
    }
  }
  std::string text = "internal error: " + what;
  logging::Logger* l = logging::global();
  if (l != nullptr && l->enabled(logging::Level::Error, kTarget)) {
    l->log(logging::Level::Error, kTarget, text);
  } else {
    std::fprintf(stderr, "tabryn: %s\n", text.c_str());
  }
  std::_Exit(101);
}

// The window icon: a 256 by 256 sheet of cells in the program's green.
std::vector<uint8_t> icon_pixels(uint32_t size) {
  std::vector<uint8_t> px(size_t{size} * size * 4);
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      uint8_t* p = &px[(size_t{y} * size + x) * 4];
      bool border = x < 16 || y < 16 || x >= size - 16 || y >= size - 16;
      bool line = !border && ((x - 16) % 56 < 4 || (y - 16) % 56 < 4);
      uint8_t r = 0x21, g = 0x73, b = 0x46;
      if (!border && !line) r = g = b = 0xFF;
      p[0] = r, p[1] = g, p[2] = b, p[3] = 0xFF;
    }
  }
  return px;
}

// SIGINT and SIGTERM close the window as its close button would, so the settings are saved. They
// are blocked in every thread and taken by one thread that waits for them.
void handle_termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
  try {
    std::thread([set] {
      for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (!ui::window_running()) std::_Exit(128 + sig);
        ui::request_quit_from_any_thread();
      }
    }).detach();
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

// The engine's records (a sample step that failed, for one) go through this program's logger and
// its filter, so they reach the log file as well.
void engine_record(engine_log::Level level, std::string_view target, std::string_view message) {
  logging::Level l = logging::Level::Info;
  switch (level) {
    case engine_log::Level::Error: l = logging::Level::Error; break;
    case engine_log::Level::Warn: l = logging::Level::Warn; break;
    case engine_log::Level::Info: l = logging::Level::Info; break;
  }
  if (logging::Logger* logger = logging::global(); logger != nullptr && logger->enabled(l, target)) {
    logger->log(l, target, message);
  }
}

}  // namespace

int run(std::span<const std::string> args) {
  core::set_thread_name("main");
  logging::Logger* logger = logging::init_logger();
  engine_log::set_sink(engine_record);
  std::set_terminate(report_internal_failure);

  for (const auto& a : args) {
    if (a == "-V" || a == "--version") {
      std::printf("%s %s\n", std::string(kProductName).c_str(), std::string(kVersion).c_str());
      return 0;
    }
  }
  handle_termination_signals();
  std::optional<uint16_t> env_port;
  if (const char* v = std::getenv("TABRYN_CONTROL_PORT")) env_port = parse_port(v);
  CommandLine cl = parse_command_line(args, env_port);

  const bool no_prefs = env_set("TABRYN_NO_PREFS");
  const std::optional<std::filesystem::path> data_dir = app_data_dir();
  if (logger != nullptr) {
    if (data_dir && !no_prefs) {
      auto opened = logger->open_log_file(*data_dir / "logs");
      if (opened) {
        logging::info(kTarget, "{} {}, log file {}", kProductName, kVersion, opened->string());
      } else {
        logging::warn(kTarget, "no log file: {}", opened.error());
      }
    } else {
      logger->discard_buffered();
    }
  }

  // The desktop program answers open and save requests with its dialogs.
  files::set_dialogs_available(true);
  auto engine = std::make_unique<Engine>();
  if (cl.sample) {
    auto r = engine->run_command("file.new", nlohmann::json{{"sample", *cl.sample}});
    if (!r) logging::warn(kTarget, "sample {}: {}", *cl.sample, r.error().text());
  }
  if (!engine->has_active()) engine->new_workbook();

  auto ui_app = std::make_unique<ui::UiApp>(std::move(engine), desktop_host_services());
  if (auto rx = ui::desktop_theme::spawn_watcher()) ui_app->desktop_theme = std::move(*rx);
  ui_app->apply_pending_effects();
  if (!no_prefs) load_settings(*ui_app, data_dir);
  // The font files are read while the window and its renderer start.
  ui_app->start_font_prefetch();
  for (const auto& f : cl.files) ui_app->open_path(f);

  ui::WindowOptions options;
  options.title = std::string(kProductName);
  options.icon_size = 256;
  options.icon_rgba = icon_pixels(options.icon_size);

  // An X server with no other client resets itself when its last connection closes, and a window
  // opened during the reset finds no display. The probe's connection closes just before the
  // window's opens, so one more connection is held from before the probe until the window exists.
  struct DisplayHold {
    Display* d = std::getenv("DISPLAY") != nullptr ? XOpenDisplay(nullptr) : nullptr;
    void release() {
      if (d != nullptr) XCloseDisplay(d);
      d = nullptr;
    }
    ~DisplayHold() { release(); }
  } display_hold;
  const std::optional<graphics::Backends> override_set = graphics::read_override();
  const graphics::Backends chosen = graphics::choose_backends(options, override_set, ui::probe_gl_adapters);

  std::unique_ptr<ui::UiApp> slot = std::move(ui_app);
  const bool animations_off = !slot->ui_state.animations;
  auto creator = [&](ui::WindowControl& ctx) -> std::expected<std::unique_ptr<ui::FrameHooks>, std::string> {
    if (!slot) return std::unexpected(std::string("the app was already created"));
    display_hold.release();
    std::unique_ptr<ui::UiApp> ui = std::move(slot);
    std::optional<std::filesystem::path> token_file;
    if (cl.control_port) {
      auto started = [&]() -> std::expected<void, std::string> {
        // The token's folder is checked before the port opens: a channel whose token no client can
        // read would only refuse every request.
        auto token = control_token::generate_token();
        if (!token) return std::unexpected(token.error());
        auto dir = control_token::token_dir(true);
        if (!dir) return std::unexpected(dir.error());
        auto server = control_server::start(*cl.control_port, ctx.repaint_handle(), *token);
        if (!server) return std::unexpected(server.error());
        auto path = control_token::token_path(server->port, true);
        if (!path) return std::unexpected(path.error());
        auto written = control_token::write_token_file(*path, *token);
        if (!written) return std::unexpected(written.error());
        ui->control_requests = std::move(server->requests);
        token_file = *written;
        return {};
      }();
      if (!started) logging::error(kTarget, "control channel on port {}: {}", *cl.control_port, started.error());
    }
    Splash splash{std::string(kProductName), std::string(kVersion), std::string(kChannel), std::string(kSubtitle),
                  splash_skipped(), animations_off, std::nullopt};
    return std::make_unique<DesktopApp>(std::move(ui), std::move(splash), no_prefs ? std::nullopt : data_dir, token_file,
                                        g_process_start);
  };
  auto on_renderer = [&](const ui::RendererInfo& r) {
    logging::info("tabryn::graphics", "graphics: renderer {} ({}) started", r.renderer, r.version);
  };

  bool created = false;
  auto result = ui::run_window(options, creator, &created, on_renderer);
  if (!result && !created && slot) {
    if (auto other = graphics::retry_set(chosen, override_set.has_value())) {
      logging::error("tabryn::graphics", "graphics: the renderer didn't start on {} ({}); trying {}",
                     graphics::backends_name(chosen), result.error(), graphics::backends_name(*other));
      options.software_gl = *other == graphics::Backends::Software;
      result = ui::run_window(options, creator, &created, on_renderer);
    }
  }
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", result.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace tabryn::app
