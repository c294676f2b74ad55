// A UI state on a blank workbook, driven frame by frame without window or GPU, on a fake clock.
#pragma once

#include <memory>
#include <vector>

#include "tabryn/desktop_ui/messages.h"
#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/desktop_ui/window.h"
#include "tabryn/engine/engine.h"

namespace tabryn::ui::testing {

inline double g_fake_now = 1.7e12;
inline double fake_clock() { return g_fake_now; }

// The frame hooks of the application object, reduced to what the UI state needs.
class Hooks final : public FrameHooks {
 public:
  explicit Hooks(UiApp& ui) : ui_(ui) {}
  void raw_input_hook(RawInput& raw) override { ui_.take_injected_events(raw); }
  bool before_frame() override { return ui_.prepare_frame(); }
  void logic(WindowControl& ctx) override { ui_.frame_logic(ctx); }
  void ui(WindowControl& ctx) override {
    ui_.show(ctx);
    seen.push_back(ctx.frame_events());
  }
  void on_exit() override {}
  std::vector<std::vector<InputEvent>> seen;

 private:
  UiApp& ui_;
};

struct Rig {
  Rig() {
    set_clock_for_tests(fake_clock);
    auto engine = std::make_unique<Engine>();
    engine->new_workbook();
    ui = std::make_unique<UiApp>(std::move(engine), HostServices{});
    // No system fonts: the toolkit's built-in font keeps these frames quick and the same everywhere.
    ui->font_env = theme::FontEnv{"/nonexistent-font-root", "", std::nullopt};
    hooks = std::make_unique<Hooks>(*ui);
  }
  ~Rig() { set_clock_for_tests(nullptr); }
  void frame(std::vector<InputEvent> events = {}) {
    g_fake_now += 16;
    driver.advance_ms(16);
    driver.run_frame(*hooks, std::move(events));
  }
  // Runs the first frames after start-up, so the window draws.
  void warm_up() {
    frame();
    frame();
  }

  HeadlessDriver driver;
  std::unique_ptr<UiApp> ui;
  std::unique_ptr<Hooks> hooks;
};

}  // namespace tabryn::ui::testing
