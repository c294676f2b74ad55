// The application object the window drives each frame: raw input (simulated input and dropped
// files), the UI's logic, its layout with the splash over it, and the exit sequence that writes the
// settings files.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/desktop_ui/window.h"

namespace tabryn::app {

// The splash: name and version over the first frames, full strength for 1.4 s, then a 0.35 s fade.
struct Splash {
  std::string title;
  std::string version;
  std::string channel;
  std::string subtitle;
  bool finished = false;
  bool still = false;  // animations off: the logo is drawn in its final state
  std::optional<double> started_ms;

  static constexpr double kHoldMs = 1400;
  static constexpr double kFadeMs = 350;
  void update(ui::WindowControl& ctx, double now_ms);
};

class DesktopApp final : public ui::FrameHooks {
 public:
  using Clock = std::chrono::steady_clock;
  DesktopApp(std::unique_ptr<ui::UiApp> ui, Splash splash, std::optional<std::filesystem::path> data_dir,
             std::optional<std::filesystem::path> token_file, Clock::time_point process_start);

  void raw_input_hook(ui::RawInput& raw) override;
  bool before_frame() override;
  void logic(ui::WindowControl& ctx) override;
  void ui(ui::WindowControl& ctx) override;
  void on_exit() override;

  ui::UiApp& ui_app() { return *ui_; }
  const Splash& splash() const { return splash_; }

 private:
  std::unique_ptr<ui::UiApp> ui_;
  Splash splash_;
  std::optional<std::filesystem::path> data_dir_;
  std::optional<std::filesystem::path> token_file_;
  Clock::time_point process_start_;
  bool first_frame_logged_ = false;
};

}  // namespace tabryn::app
