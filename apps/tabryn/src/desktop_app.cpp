/*
 * Drives the window's per-frame hooks by forwarding each one to the owned UI object. Raw input is
 * handed over first: injected events, then dropped files opened one by one. before_frame prepares
 * the frame and logs font warnings, and logic and ui run the UI, with the splash drawn over the
 * UI's layout until its time is up. The first frame that drew content is timed against the process
 * start, once. On exit the settings are saved and the token file, when there is one, is removed.
 */
#include "desktop_app.h"

#include <imgui.h>

#include <algorithm>
#include <utility>

#include "logging.h"
#include "settings_files.h"
#include "tabryn/core/text.h"

namespace tabryn::app {

void Splash::update(ui::WindowControl& ctx, double now_ms) {
  if (finished) return;
  // The first call fixes the start time, so the hold counts from the first splash frame and not
  // from the process start.
  if (!started_ms) started_ms = now_ms;
  const double t = now_ms - *started_ms;
  // Example: from t = 1750 ms (1400 + 350) on, the splash is finished, and one more repaint is
  // asked so that a frame without it gets drawn.
  if (t >= kHoldMs + kFadeMs) {
    finished = true;
    ctx.request_repaint();
    return;
  }
  // Alpha stays 1 through the hold and then falls linearly over the fade: at t = 1575 it is 1 -
  // 175/350 = 0.5.
  const float alpha = t <= kHoldMs ? 1.0f : static_cast<float>(1.0 - (t - kHoldMs) / kFadeMs);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  const ImVec2 c{vp->Size.x / 2, vp->Size.y / 2};
  const ImVec2 half{220, 120};
  auto col = [&](int r, int g, int b) { return IM_COL32(r, g, b, static_cast<int>(255 * alpha)); };
  dl->AddRectFilled({c.x - half.x, c.y - half.y}, {c.x + half.x, c.y + half.y}, col(0x21, 0x73, 0x46), 12);
  // The logo: a sheet of four cells, drawn whole when still, else growing in over the hold.
  const float grow = still ? 1.0f : static_cast<float>(std::min(1.0, t / 600.0));
  // At t = 300 ms each cell is 9 px, half of its 18 px; from 600 ms on it is full size.
  const float s = 18 * grow;
  // The four cells form a 2×2 grid on a 22 px pitch: i % 2 picks the column and i / 2 the row.
  for (int i = 0; i < 4; ++i) {
    float x = c.x - 150 + (i % 2) * 22;
    float y = c.y - 40 + (i / 2) * 22;
    dl->AddRectFilled({x, y}, {x + s, y + s}, col(255, 255, 255), 3);
  }
  std::string line = title + " " + version;
  dl->AddText(ImGui::GetFont(), ImGui::GetFontSize() * 2, {c.x - 90, c.y - 40}, col(255, 255, 255), line.c_str());
  std::string sub = subtitle + " \xC2\xB7 " + channel;
  dl->AddText({c.x - 90, c.y + 4}, col(0xDD, 0xF0, 0xE4), sub.c_str());
  // Asking for a repaint about every 16 ms keeps the fade moving even when no input arrives.
  ctx.request_repaint_after(16);
}

DesktopApp::DesktopApp(std::unique_ptr<ui::UiApp> ui, Splash splash, std::optional<std::filesystem::path> data_dir,
                       std::optional<std::filesystem::path> token_file, Clock::time_point process_start)
    : ui_(std::move(ui)),
      splash_(std::move(splash)),
      data_dir_(std::move(data_dir)),
      token_file_(std::move(token_file)),
      process_start_(process_start) {}

void DesktopApp::raw_input_hook(ui::RawInput& raw) {
  ui_->take_injected_events(raw);
  // The dropped files are taken out of the raw input, so they are not handled twice; empty or
  // non-UTF-8 paths are skipped.
  std::vector<std::string> dropped = std::exchange(raw.dropped_files, {});
  for (const auto& path : dropped) {
    if (path.empty() || !core::utf8_valid(path)) continue;
    ui_->open_path(path);
  }
}

bool DesktopApp::before_frame() {
  const bool rebuilt = ui_->prepare_frame();
  // Font files that are not fonts the toolkit can read are reported once per installation.
  for (const std::string& w : std::exchange(ui_->font_warnings, {})) logging::warn("tabryn::theme", "{}", w);
  return rebuilt;
}

void DesktopApp::logic(ui::WindowControl& ctx) {
  ui_->frame_logic(ctx);
  // Printing has not landed, so no print submission can be in flight and a close is never refused.
}

void DesktopApp::ui(ui::WindowControl& ctx) {
  ui_->show(ctx);
  if (!first_frame_logged_ && ui_->drew_content) {
    first_frame_logged_ = true;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - process_start_).count();
    logging::info("tabryn", "first frame after {} ms", ms);
  }
  if (!splash_.finished) splash_.update(ctx, ctx.monotonic_ms());
}

void DesktopApp::on_exit() {
  save_settings(*ui_, data_dir_);
  if (token_file_) {
    std::error_code ec;
    // The error-code overload keeps a missing or unremovable token file from throwing during exit;
    // the failure is ignored.
    std::filesystem::remove(*token_file_, ec);
  }
}

}  // namespace tabryn::app
