// The window layer's application interface: the hooks an application object implements, the
// commands it may give the window during a frame, and the two drivers that call it (a window over
// SDL2 and OpenGL, and a headless driver that runs frames on a toolkit context without window or GPU).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tabryn/desktop_ui/input.h"

namespace tabryn::ui {

// Thread-safe: asks the UI thread to run a frame soon. Callable from any thread.
using RepaintHandle = std::function<void()>;

// Commands to the window from inside a frame (UI thread only).
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  // The events this frame fed the toolkit, in order (after the raw-input hook).
  virtual const std::vector<InputEvent>& frame_events() const = 0;
  virtual bool close_requested() const = 0;
  virtual void cancel_close() = 0;
  // Asks to close through the same path as the close button (a later frame sees the request).
  virtual void close() = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void set_inner_size(float width, float height) = 0;
  virtual void focus() = 0;
  // Asks for a picture of a frame presented after this call, delivered as a CapturedFrame event.
  virtual void capture_frame(uint64_t tag) = 0;
  virtual void request_repaint() = 0;
  virtual void request_repaint_after(double ms) = 0;
  virtual RepaintHandle repaint_handle() = 0;
  // Milliseconds of the monotonic clock since the window started.
  virtual double monotonic_ms() const = 0;
};

class FrameHooks {
 public:
  virtual ~FrameHooks() = default;
  virtual void raw_input_hook(RawInput& raw) = 0;
  // Before the toolkit's frame starts (fonts can change only here). True when the font atlas was
  // rebuilt.
  virtual bool before_frame() { return false; }
  virtual void logic(WindowControl& ctx) = 0;
  virtual void ui(WindowControl& ctx) = 0;
  virtual void on_exit() = 0;
  // RGBA clear colour as 32-bit floats.
  virtual std::array<float, 4> clear_color() const { return {8 / 255.f, 8 / 255.f, 8 / 255.f, 180 / 255.f}; }
};

struct WindowOptions {
  std::string title = "Morvane Sheet";
  std::string app_id = "com.morvane.sheet";
  int width = 1440;
  int height = 900;
  int min_width = 640;
  int min_height = 420;
  std::optional<std::vector<uint8_t>> icon_rgba;  // 256 by 256
  uint32_t icon_size = 0;
  // Ask for a software renderer (the retry after a failed start on hardware).
  bool software_gl = false;
};

// Called once the window and its renderer exist; gives the application object or a failure text.
using AppCreator = std::function<std::expected<std::unique_ptr<FrameHooks>, std::string>(WindowControl& ctx)>;

// What the renderer turned out to be, for the log.
struct RendererInfo {
  std::string vendor;
  std::string renderer;
  std::string version;
  // Largest texture side the context allows (the font atlas and pictures need it).
  int max_texture_size = 0;
};

// Probes the OpenGL the window would get, before the window opens: a hidden window with an OpenGL
// 3.3 core context, read and dropped. Empty when no such context can be made (no adapter); else
// the one renderer the system's OpenGL picks. Runs on the thread that will open the window.
std::vector<RendererInfo> probe_gl_adapters();

// Runs the window until it closes. Fails with a text when the window or its renderer cannot start
// (`*created` then tells whether the creator ran) or the loop breaks.
std::expected<void, std::string> run_window(const WindowOptions& options, const AppCreator& create, bool* created,
                                            std::function<void(const RendererInfo&)> on_renderer = {});

// Asks a running window to close as its close button would; callable from any thread (not from a
// signal handler). Does nothing when no window runs.
void request_quit_from_any_thread();
// Whether a window's event loop runs now.
bool window_running();

// Frames on a toolkit context of its own, without window or GPU, for tests and benchmarks. Each
// run_frame is one frame: the given events (after any carried over), the raw-input hook, the
// toolkit's input, the logic and layout hooks. The clock is the driver's own and moves only by
// advance_ms.
class HeadlessDriver final : public WindowControl {
 public:
  HeadlessDriver(float width = 1440, float height = 900);
  ~HeadlessDriver() override;
  HeadlessDriver(const HeadlessDriver&) = delete;
  HeadlessDriver& operator=(const HeadlessDriver&) = delete;

  void run_frame(FrameHooks& app, std::vector<InputEvent> events = {});
  void advance_ms(double ms) { now_ms_ += ms; }
  void request_close() { close_pending_ = true; }

  // What the frames asked of the window.
  int repaints_requested = 0;
  std::optional<double> repaint_after;
  std::vector<std::string> titles;
  std::vector<uint64_t> captures;
  std::optional<std::pair<float, float>> requested_size;
  bool focus_requested = false;
  bool close_cancelled = false;
  bool closed = false;
  // Draw commands of the last frame (vertices), to tell a drawn frame from an empty one.
  size_t last_vertex_count = 0;
  // Events carried over to the next frame by the one-change-per-frame rule.
  size_t carried_events() const;

  const std::vector<InputEvent>& frame_events() const override { return events_; }
  bool close_requested() const override { return close_now_; }
  void cancel_close() override { close_cancelled = true; close_now_ = false; }
  void close() override { close_pending_ = true; }
  void set_title(const std::string& title) override { titles.push_back(title); }
  void set_inner_size(float w, float h) override { requested_size = {w, h}; }
  void focus() override { focus_requested = true; }
  void capture_frame(uint64_t tag) override { captures.push_back(tag); }
  void request_repaint() override { ++repaints_requested; }
  void request_repaint_after(double ms) override { repaint_after = ms; }
  RepaintHandle repaint_handle() override;
  double monotonic_ms() const override { return now_ms_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<InputEvent> events_;
  double now_ms_ = 0;
  bool close_pending_ = false;
  bool close_now_ = false;
};

}  // namespace tabryn::ui
