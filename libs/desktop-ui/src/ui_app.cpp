// The UI state's life: creation, the per-frame logic, opening files, moving the active cell, the
// File view and the scroll positions kept per sheet.
#include "tabryn/desktop_ui/ui_app.h"

#include <imgui.h>

#include <algorithm>
#include <system_error>

#include "font_atlas.h"
#include "imgui_style.h"
#include "tabryn/desktop_ui/messages.h"
#include "tabryn/desktop_ui/window.h"
#include "tabryn/engine/engine.h"
#include "tabryn/model/geometry.h"
#include "tabryn/model/sheet.h"

namespace tabryn::ui {

UiApp::UiApp(std::unique_ptr<Engine> engine, HostServices services) : host(std::move(services)), engine_(std::move(engine)) {
  theme::install_visuals(tk_ctx.theme, false);
  tk_ctx.theme.preference = ThemePreference::System;
}

UiApp::~UiApp() = default;

// Moves one queued batch per call into the frame's raw input, so each call adds at most one
// injected batch, taken in queue order.
void UiApp::take_injected_events(RawInput& raw) {
  if (injected_input.empty()) return;
  InputBatch batch = std::move(injected_input.front());
  injected_input.pop_front();
  for (auto& e : batch) raw.events.push_back(std::move(e));
}

// Returns false when the atlas cannot be prepared. A pending font request is reset as soon as it
// is read, so the rebuild runs on a single frame.
bool UiApp::prepare_frame() {
  if (!font_atlas) font_atlas = std::make_shared<detail::FontAtlas>();
  if (font_install_japanese) {
    const bool japanese = *font_install_japanese;
    font_install_japanese.reset();
    font_warnings.clear();
    const theme::FontEnv env = font_env ? *font_env : theme::FontEnv::from_process();
    theme::FontDefinitions defs;
    // A prefetch is used only when it was started for the same language choice. Otherwise the
    // fonts are read here, and any leftover prefetch is dropped.
    if (font_prefetch && font_prefetch->first == japanese) {
      auto [fetched, warnings] = font_prefetch->second.get();
      defs = std::move(fetched);
      font_warnings = std::move(warnings);
    } else {
      defs = theme::install_fonts(env, japanese, &font_warnings);
    }
    font_prefetch.reset();
    font_atlas->install(std::move(defs), ui_state.language);
    // The visuals go in with every installation of the fonts.
    theme::install_visuals(tk_ctx.theme, theme_preference == 2);
    // install_visuals gets dark only for preference 2, and the system preference is put back
    // afterwards when that is the current choice.
    if (theme_preference == 0) tk_ctx.theme.preference = ThemePreference::System;
    // Clearing visuals_applied makes frame_logic apply the style again on its next run.
    visuals_applied = false;
  }
  if (!font_atlas->prepare(ImGui::GetIO().Fonts)) return false;
  ImGui::GetIO().FontDefault = font_atlas->font("ui", 13);
  return true;
}

void UiApp::start_font_prefetch() {
  // Loads the fonts on a worker thread ahead of the first frame. prepare_frame uses the result
  // only if the language still matches.
  const bool japanese = ui_state.language == Language::Japanese;
  const theme::FontEnv env = font_env ? *font_env : theme::FontEnv::from_process();
  try {
    font_prefetch.emplace(japanese, std::async(std::launch::async, [env, japanese] {
                            theme::FontWarnings warnings;
                            theme::FontDefinitions defs = theme::install_fonts(env, japanese, &warnings);
                            return std::make_pair(std::move(defs), std::move(warnings));
                          }));
  } catch (const std::system_error&) {
    font_prefetch.reset();  // no thread: the first frame reads the fonts itself
  }
}

void UiApp::frame_logic(WindowControl& ctx) {
  ui_state.ribbon_request.reset();

  // Han characters take their Japanese forms only in Japanese: crossing that line rebuilds the fonts.
  uint8_t wanted_fonts = ui_state.language == Language::Japanese ? 0 : 1;
  // A fonts_for value of 2 skips this comparison; otherwise a switch into or out of Japanese marks
  // the fonts for a rebuild.
  if (fonts_for != 2 && fonts_for != wanted_fonts) {
    fonts_installed = false;
    fonts_ready = false;
  }
  // Fonts become ready one frame after the request, once prepare_frame has taken
  // font_install_japanese.
  if (!fonts_ready && fonts_installed && !font_install_japanese) {
    fonts_ready = true;
  } else if (!fonts_ready && !fonts_installed) {
    // The fonts are read before the next frame starts; this frame draws nothing.
    fonts_installed = true;
    fonts_for = wanted_fonts;
    font_install_japanese = wanted_fonts == 0;
    ctx.request_repaint();
  }

  if (desktop_theme) {
    std::optional<uint8_t> last;
    uint8_t v = 0;
    while (desktop_theme->try_recv(v) == core::RecvStatus::Value) last = v;
    if (last && *last != 2) desktop_dark = *last;
  }

  uint8_t pref;  // 0 system, 1 light, 2 dark
  // For example, with system theme on and the desktop reporting 1, pref is 2 (dark). With system
  // theme off and ui_state.dark false, pref is 1 (light).
  if (!ui_state.system_theme) {
    pref = ui_state.dark ? 2 : 1;
  } else if (desktop_dark == 2) {
    pref = 0;  // the toolkit reports no system theme; its own fallback (light) applies
  } else {
    pref = desktop_dark == 1 ? 2 : 1;
  }
  if (pref != theme_preference || !visuals_applied) {
    theme_preference = pref;
    visuals_applied = true;
    tk_ctx.theme.preference = pref == 2 ? ThemePreference::Dark : ThemePreference::Light;
    if (pref == 0) tk_ctx.theme.preference = ThemePreference::System;
    detail::apply_visuals(tk_ctx.theme, ImGui::GetStyle());
    ctx.request_repaint();
  }

  // The interface scale is a percentage clamped to its limits; for example, 125 becomes a
  // FontGlobalScale of 1.25.
  float s = static_cast<float>(std::clamp<uint16_t>(ui_state.interface_scale, kMinInterfaceScale, kMaxInterfaceScale)) / 100.0f;
  // A repaint is requested only when the factor changes by more than 0.001.
  if (std::abs(zoom_factor - s) > 0.001f) {
    zoom_factor = s;
    ImGui::GetIO().FontGlobalScale = s;
    ctx.request_repaint();
  }

  pump_control_requests(ctx);

  // Creates a workbook whenever none is active, so the frame that follows has a document to show.
  if (!engine_->has_active()) engine_->new_workbook();
}

void UiApp::open_path(const std::string& path) {
  auto reply = run_command_reply("file.open", nlohmann::json{{"path", path}});
  if (reply) {
    finish_open(path, *reply);
  } else if (reply.error().find("is password-protected. Enter its password to open it.") != std::string::npos) {
    run_dialog_target("openPassword", nlohmann::json{{"path", path}});
  } else {
    message = MessageBoxState{std::string(kProductName), format_error(reply.error())};
  }
  // Pending effects are applied on every outcome, whether the open succeeded or failed.
  apply_pending_effects();
}

void UiApp::move_selection(int64_t dr, int64_t dc) {
  const Document* d = engine_->active_document();
  // The selection counts as a single cell when there is no document, no range, or exactly one 1×1
  // range.
  bool single = d == nullptr || (d->selection.ranges.size() <= 1 &&
                                 (d->selection.ranges.empty() || (d->selection.ranges[0].rows() == 1 && d->selection.ranges[0].cols() == 1)));
  // With a single cell, the active cell moves by (dr, dc). Within a larger selection it steps
  // through the selection instead: forward when dr or dc is positive, and by row when dc is
  // nonzero.
  if (single) {
    (void)engine_->run_command_text("selection.move", nlohmann::json{{"dr", dr}, {"dc", dc}});
  } else {
    (void)engine_->run_command_text("selection.next",
                                    nlohmann::json{{"forward", dr > 0 || dc > 0}, {"byRow", dc != 0}});
  }
  scroll_to_active = true;
}

void UiApp::open_backstage(uint8_t page) {
  // The backstage opens only when write_cells(0, 0) succeeds. An already open backstage keeps its
  // state and changes only its page.
  if (!write_cells(0, 0)) return;
  if (!backstage) backstage = BackstageState{};
  backstage->page = page;
}

namespace {

// Frozen rows and columns of a sheet (0 without frozen panes).
std::pair<uint32_t, uint32_t> frozen(const Sheet& sh) {
  if (!sh.freeze) return {0, 0};
  return *sh.freeze;
}

// Derives scroll offsets from the sheet's stored top-left cell, measured from the edge of the
// frozen panes. With 2 frozen columns and top-left column 5, x = col_offset(5) - col_offset(2),
// and a top-left inside the frozen area gives 0. Only normal view has offsets.
std::pair<float, float> default_view(const Engine& engine) {
  const Document* d = engine.active_document();
  if (d == nullptr) return {0, 0};
  const Sheet* sh = d->book->sheet(d->book->active_sheet);
  if (sh == nullptr || sh->view != ViewMode::normal) return {0, 0};
  auto [fr, fc] = frozen(*sh);
  double x = sh->col_offset(std::max(sh->view_top_left.col, fc)) - sh->col_offset(fc);
  double y = sh->row_offset(std::max(sh->view_top_left.row, fr)) - sh->row_offset(fr);
  return {static_cast<float>(std::max(0.0, x)), static_cast<float>(std::max(0.0, y))};
}

}  // namespace

std::pair<float, float> UiApp::sheet_view() const {
  const Document* d = engine_->active_document();
  if (d == nullptr) return {0, 0};
  // Offsets are kept per (document id, sheet index) pair, and a sheet with no entry falls back to
  // its stored top-left view.
  auto it = sheet_views.find({d->id, d->book->active_sheet});
  if (it != sheet_views.end()) return it->second;
  return default_view(*engine_);
}

std::pair<float, float>* UiApp::sheet_view_mut() {
  const Document* d = engine_->active_document();
  if (d == nullptr) return nullptr;
  auto key = std::make_pair(d->id, d->book->active_sheet);
  auto it = sheet_views.find(key);
  // Creates the entry on first use, seeded from the stored view, so the pointer returned for a
  // document always points into the map.
  if (it == sheet_views.end()) it = sheet_views.emplace(key, default_view(*engine_)).first;
  return &it->second;
}

// Turns this document's scroll offsets back into top-left row and column indices by adding the
// frozen panes' extent, the reverse of default_view. Entries of other documents and sheets not in
// normal view are skipped.
void UiApp::store_view_state() {
  Document* d = engine_->active_document();
  if (d == nullptr) return;
  std::vector<std::tuple<size_t, uint32_t, uint32_t>> views;
  for (const auto& [key, xy] : sheet_views) {
    if (key.first != d->id) continue;
    const Sheet* sh = d->book->sheet(key.second);
    if (sh == nullptr || sh->view != ViewMode::normal) continue;
    auto [fr, fc] = frozen(*sh);
    double y = sh->row_offset(fr) + std::max(0.0, double{xy.second}) + 0.01;
    double x = sh->col_offset(fc) + std::max(0.0, double{xy.first}) + 0.01;
    uint32_t top = lines::index_at_offset(y, sh->default_row_height, sh->rows, kMaxRows);
    uint32_t left = lines::index_at_offset(x, sh->default_col_width, sh->cols, kMaxCols);
    views.emplace_back(key.second, top, left);
  }
  d->store_view_state(views);
}

}  // namespace tabryn::ui
