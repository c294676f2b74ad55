// One UI frame on the headless driver (logic and layout of the whole window, grid included) over an
// empty sheet and a sheet whose visible cells all hold values: the per-frame cost a repaint pays.
#include <benchmark/benchmark.h>

#include <memory>

#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/desktop_ui/window.h"
#include "tabryn/engine/engine.h"

namespace {

using namespace tabryn;

class Hooks final : public ui::FrameHooks {
 public:
  explicit Hooks(ui::UiApp& u) : ui_(u) {}
  void raw_input_hook(ui::RawInput& raw) override { ui_.take_injected_events(raw); }
  bool before_frame() override { return ui_.prepare_frame(); }
  void logic(ui::WindowControl& ctx) override { ui_.frame_logic(ctx); }
  void ui(ui::WindowControl& ctx) override { ui_.show(ctx); }
  void on_exit() override {}

 private:
  ui::UiApp& ui_;
};

void BM_HeadlessFrame(benchmark::State& state) {
  auto engine = std::make_unique<Engine>();
  engine->new_workbook();
  if (state.range(0) > 0) {
    nlohmann::json values = nlohmann::json::array();
    for (int r = 0; r < 60; ++r) {
      nlohmann::json row = nlohmann::json::array();
      for (int c = 0; c < 30; ++c) row.push_back(r * 100.25 + c);
      values.push_back(std::move(row));
    }
    (void)engine->run_command("range.setValues", nlohmann::json{{"range", "A1"}, {"values", std::move(values)}});
  }
  ui::UiApp app(std::move(engine), ui::HostServices{});
  Hooks hooks(app);
  ui::HeadlessDriver driver;
  driver.run_frame(hooks);
  driver.run_frame(hooks);
  if (!app.drew_content) state.SkipWithError("the frame drew nothing");
  for (auto _ : state) {
    driver.advance_ms(16);
    driver.run_frame(hooks);
    benchmark::DoNotOptimize(driver.last_vertex_count);
  }
  state.counters["vertices"] = static_cast<double>(driver.last_vertex_count);
}
BENCHMARK(BM_HeadlessFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
