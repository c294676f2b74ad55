// The toolkit's hot paths: a recorded chrome frame (a ribbon's worth of buttons and icons), alone
// and flushed into the toolkit's draw lists, and the font installation with and without the CJK
// fallbacks present, with and without baking the atlas.
#include <benchmark/benchmark.h>

#include <imgui.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "tabryn/desktop_ui/fonts.h"
#include "tabryn/desktop_ui/icons.h"
#include "tabryn/desktop_ui/galley.h"
#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/desktop_ui/widgets.h"
#include "tabryn/engine/engine.h"
#include "tk_imgui.h"

namespace tabryn::ui {
namespace {

// One frame of chrome: 12 large buttons, 40 small ones, 20 toggles and a split button, recorded.
void BM_RecordedChromeFrame(benchmark::State& state) {
  tk::Context ctx;
  theme::install_visuals(ctx.theme, false);
  tk::ShapeList shapes;
  size_t recorded = 0;
  for (auto _ : state) {
    shapes.clear();
    std::vector<InputEvent> events{PointerMoved{300, 80}};
    ctx.begin_frame(events);
    tk::Ui ui(ctx, shapes.layer(tk::Layer::Middle), {0, 40}, 1);
    for (int i = 0; i < 12; ++i) widgets::ribbon_large_button(ui, static_cast<uint8_t>(i), "ribbon|Paste\nSpecial", "Paste", i % 3 == 0);
    ui.new_line(0);
    for (int i = 0; i < 40; ++i) widgets::ribbon_small_button(ui, static_cast<uint8_t>(40 + i), "Format", "", i % 4 == 0);
    ui.new_line(0);
    for (int i = 0; i < 20; ++i) widgets::ribbon_icon_button(ui, static_cast<uint8_t>(i), i == 3, "Bold");
    widgets::split_button(ui, 13, tk::Color::rgb(255, 255, 0), "Fill Color");
    ctx.end_frame();
    recorded = shapes.size();
    benchmark::DoNotOptimize(recorded);
  }
  if (recorded < 300) state.SkipWithError("the frame recorded too few shapes");
  state.counters["shapes"] = static_cast<double>(recorded);
}
BENCHMARK(BM_RecordedChromeFrame)->Unit(benchmark::kMicrosecond);

// All 121 icons at 16 points.
void BM_PaintAllIcons(benchmark::State& state) {
  tk::Painter p;
  for (auto _ : state) {
    p.shapes.clear();
    for (int id = 0; id < icons::kIconCount; ++id)
      icons::paint_icon(p, {{0, 0}, {16, 16}}, static_cast<uint8_t>(id), tk::Color::rgb(36, 36, 36));
    benchmark::DoNotOptimize(p.shapes.data());
  }
}
BENCHMARK(BM_PaintAllIcons)->Unit(benchmark::kMicrosecond);

// Fonts of this machine: 0 loads the eight main families only, 1 runs the whole installation with
// the fallbacks (a CJK collection when one is installed; the counter says whether it was).
void BM_InstallFonts(benchmark::State& state) {
  theme::FontEnv env = theme::FontEnv::from_process();
  env.arabic_font.reset();
  if (state.range(0) == 0) {
    for (auto _ : state) {
      theme::FontDefinitions defs = theme::FontDefinitions::builtin();
      for (const char* f : {"ui", "ui-bold", "cell", "cell-bold", "cell-italic", "cell-bold-italic", "serif", "mono"})
        benchmark::DoNotOptimize(theme::load_first_font(env, theme::font_candidates(env, f)));
    }
  } else {
    for (auto _ : state) benchmark::DoNotOptimize(theme::install_fonts(env, false));
  }
  state.counters["cjk"] = std::filesystem::exists("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc") ? 1 : 0;
}
BENCHMARK(BM_InstallFonts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabryn::ui

namespace tabryn::ui {
namespace {

// The fonts installed for real: definitions read (from the file cache after the first build, as a
// language switch finds them), the atlas baked by FreeType and premultiplied. 0: a machine without
// CJK fonts (only /usr/share/fonts/truetype, no fontconfig); 1: this machine's fonts, a CJK
// collection among the fallbacks when installed.
void BM_InstallFontsIntoAtlas(benchmark::State& state) {
  namespace fs = std::filesystem;
  ImGuiContext* imgui = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  auto engine = std::make_unique<Engine>();
  engine->new_workbook();
  UiApp app(std::move(engine), HostServices{});
  const fs::path root = fs::temp_directory_path() / ("tabryn_bench_fonts_" + std::to_string(::getpid()));
  if (state.range(0) == 0) {
    fs::create_directories(root / "usr/share/fonts");
    std::error_code ec;
    fs::create_directory_symlink("/usr/share/fonts/truetype", root / "usr/share/fonts/truetype", ec);
    app.font_env = theme::FontEnv{root, "", std::nullopt};
  }
  for (auto _ : state) {
    app.font_install_japanese = false;
    benchmark::DoNotOptimize(app.prepare_frame());
  }
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  state.counters["atlas_px"] = static_cast<double>(w) * h;
  ImGui::DestroyContext(imgui);
  fs::remove_all(root);
}
BENCHMARK(BM_InstallFontsIntoAtlas)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The chrome frame recorded and flushed into the toolkit's draw list (the whole CPU side of the
// chrome), with a label of mixed Latin and Arabic text through the galley.
void BM_RecordedChromeFrameFlushed(benchmark::State& state) {
  ImGuiContext* imgui = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = {1440, 900};
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  tk::Context ctx;
  theme::install_visuals(ctx.theme, false);
  tk::ShapeList shapes;
  size_t vertices = 0;
  for (auto _ : state) {
    ImGui::NewFrame();
    shapes.clear();
    std::vector<InputEvent> events{PointerMoved{300, 80}};
    ctx.begin_frame(events);
    tk::Ui ui(ctx, shapes.layer(tk::Layer::Middle), {0, 40}, 1);
    for (int i = 0; i < 12; ++i) widgets::ribbon_large_button(ui, static_cast<uint8_t>(i), "ribbon|Paste\nSpecial", "Paste", i % 3 == 0);
    ui.new_line(0);
    for (int i = 0; i < 40; ++i) widgets::ribbon_small_button(ui, static_cast<uint8_t>(40 + i), "Format", "", i % 4 == 0);
    ui.new_line(0);
    for (int i = 0; i < 20; ++i) widgets::ribbon_icon_button(ui, static_cast<uint8_t>(i), i == 3, "Bold");
    widgets::split_button(ui, 13, tk::Color::rgb(255, 255, 0), "Fill Color");
    ui.new_line(0);
    ui.label("Sheet1 \xD8\xA7\xD9\x84\xD9\x85\xD8\xAC\xD9\x85\xD9\x88\xD8\xB9 = 42");
    ctx.end_frame();
    tk::flush(shapes, ImGui::GetBackgroundDrawList(), ImGui::GetForegroundDrawList());
    ImGui::Render();
    vertices = static_cast<size_t>(ImGui::GetDrawData()->TotalVtxCount);
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  ImGui::DestroyContext(imgui);
}
BENCHMARK(BM_RecordedChromeFrameFlushed)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tabryn::ui

BENCHMARK_MAIN();
