// The per-frame layout: the window's bars and the grid, overlays on top, then the control channel's
// frame work, timing, AutoSave and the window title. The bars are plain panels of their final
// heights until the ribbon, formula bar and tab widgets land; the grid paints cells and headers.
#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/text.h"
#include "tabryn/desktop_ui/galley.h"
#include "tabryn/desktop_ui/grid.h"
#include "tabryn/desktop_ui/messages.h"
#include "tabryn/desktop_ui/icons.h"
#include "tabryn/desktop_ui/palette.h"
#include "tabryn/desktop_ui/widgets.h"
#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/desktop_ui/window.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/engine.h"
#include "tabryn/model/sheet.h"
#include "font_atlas.h"
#include "tk_imgui.h"

namespace tabryn::ui {

namespace {

// Heights of the window's bars in points at 100 per cent.
constexpr float kTitleBarHeight = 32;
constexpr float kRibbonHeight = 118;
constexpr float kRibbonCollapsedHeight = 30;
constexpr float kNoticeBarHeight = 32;
constexpr float kFormulaBarHeight = 28;
constexpr float kStatusBarHeight = 24;
constexpr float kSheetTabsHeight = 30;
// A shown toast asks for a frame this often, so it leaves on time in an idle window.
constexpr double kToastRepaintMs = 200;

// The chrome colours of the appearance, in the toolkit's colour type.
struct ChromeColours {
  // bar fills the title bar, ribbon and other bars, and bar_border is their bottom line. card
  // backs the formula bar, the ribbon body and the active sheet tab.
  ImU32 bar, bar_border, card, text, muted, accent;
};
ChromeColours chrome_colours(bool dark) {
  const Palette& p = Palette::of(dark);
  using tk::to_imgui;
  return {to_imgui(p.chrome), to_imgui(p.divider), to_imgui(p.pane), to_imgui(p.text), to_imgui(p.text_muted),
          to_imgui(p.accent)};
}

// Fills the rectangle and draws its bottom edge half a point inside, so the one-unit line covers
// the panel's last row rather than straddling the boundary with the next bar.
void panel(ImDrawList* dl, RectF r, ImU32 fill, ImU32 border) {
  dl->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, fill);
  dl->AddLine({r.x0, r.y1 - 0.5f}, {r.x1, r.y1 - 0.5f}, border);
}

// The frame's font atlas, which learns the characters the layout draws.
detail::FontAtlas* g_layout_fonts = nullptr;

// Plain text is drawn in one call. Text needing bidirectional handling is laid out on one row,
// since the 1e9-point wrap width never wraps, and each run is drawn at its offset from (x, y).
// Both paths note the drawn characters so the atlas learns them.
void text_at(ImDrawList* dl, float x, float y, ImU32 colour, std::string_view text) {
  if (!tk::needs_bidi(text)) {
    if (g_layout_fonts) g_layout_fonts->note_text(text);
    dl->AddText({x, y}, colour, text.data(), text.data() + text.size());
    return;
  }
  // Arabic and Hebrew go through the galley: joined forms, runs in display order.
  tk::LayoutJob job;
  job.sections.push_back({std::string(text), "ui", ImGui::GetFontSize(), {}});
  const tk::Galley g = tk::layout(job, [](std::string_view t, std::string_view, float size) {
    return ImGui::GetFont()->CalcTextSizeA(size, 1e9f, 0, t.data(), t.data() + t.size()).x;
  });
  for (const tk::GalleyRow& row : g.rows)
    for (const tk::GlyphRun& run : row.runs) {
      if (g_layout_fonts) g_layout_fonts->note_text(run.text);
      dl->AddText({x + run.pos.x, y + run.pos.y}, colour, run.text.data(), run.text.data() + run.text.size());
    }
}

// Matched by text against ui_state.ribbon_tab to pick the highlighted tab.
constexpr std::string_view kRibbonTabs[] = {"File", "Home", "Insert", "Draw", "Page Layout", "Formulas", "Data", "Review", "View", "Help"};

}  // namespace

// The grid's keys until the grid's own keyboard handling lands: typing starts an edit of the
// active cell, F2 edits its content, Enter, Tab and Escape end the edit, the arrows move.
void UiApp::route_keys(WindowControl& ctx) {
  // Reads every event of the frame, not only those the toolkit was fed.
  for (const InputEvent& e : ctx.frame_events()) {
    if (const auto* t = std::get_if<TextEvent>(&e)) {
      // Typed text is appended at the end of the edit, and the caret moves to the end, counted in
      // scalars, wherever it was before.
      if (t->text.empty()) continue;
      if (editor) {
        editor->text += t->text;
        editor->caret = core::utf8_scalar_count(editor->text);
        editor->pointed_span.reset();  // typing ends the pointed reference
        editor->pointed_cell.reset();
      } else {
        // Without an edit, the first typed text starts one with that text as its content.
        begin_cell_edit(t->text, false);
      }
      continue;
    }
    const auto* k = std::get_if<KeyEvent>(&e);
    // Only presses count, so releases are ignored.
    if (k == nullptr || !k->pressed) continue;
    const bool shift = k->modifiers.shift;
    if (editor) {
      // Arrows in a formula that accepts a reference point at cells instead of ending the edit.
      const bool pointing = grid::accepts_reference(*editor);
      int64_t dr = 0, dc = 0;
      if (k->key == Key::ArrowDown) dr = 1;
      if (k->key == Key::ArrowUp) dr = -1;
      if (k->key == Key::ArrowRight) dc = 1;
      if (k->key == Key::ArrowLeft) dc = -1;
      // Shift is passed on with the step. Arrows during an edit that takes no reference fall
      // through to the switch and do nothing.
      if (pointing && (dr != 0 || dc != 0)) {
        grid::offset_reference(*this, dr, dc, shift);
        continue;
      }
      switch (k->key) {
        // Enter passes a row step of 1 (-1 with Shift) and Tab a column step, as these keys do
        // without an edit. The result is not used.
        case Key::Enter: (void)write_cells(shift ? -1 : 1, 0); break;
        case Key::Tab: (void)write_cells(0, shift ? -1 : 1); break;
        case Key::Escape: cancel_cell_edit(); break;
        case Key::Backspace:
          if (!editor->text.empty()) {
            size_t cut = editor->text.size() - 1;
            while (cut > 0 && (static_cast<unsigned char>(editor->text[cut]) & 0xC0) == 0x80) --cut;
            editor->text.erase(cut);
            editor->caret = core::utf8_scalar_count(editor->text);
            editor->pointed_span.reset();
            editor->pointed_cell.reset();
          }
          break;
        default: break;
      }
      continue;
    }
    switch (k->key) {
      // F2 opens an edit of the active cell with no initial text.
      case Key::F2: begin_cell_edit(std::nullopt, false); break;
      // Enter and Tab move the selection like the arrows, reversed with Shift.
      case Key::Enter: move_selection(shift ? -1 : 1, 0); break;
      case Key::Tab: move_selection(0, shift ? -1 : 1); break;
      case Key::ArrowDown: move_selection(1, 0); break;
      case Key::ArrowUp: move_selection(-1, 0); break;
      case Key::ArrowLeft: move_selection(0, -1); break;
      case Key::ArrowRight: move_selection(0, 1); break;
      default: break;
    }
  }
}

// Draws top-down. top grows as the title bar, ribbon, notice and formula bar are placed, and
// bottom shrinks from H as the status bar and sheet tabs are placed. The grid gets what lies
// between. Bar heights scale with zoom_factor.
void UiApp::show(WindowControl& ctx) {
  // Cleared first so that an early return reports that no content was drawn this frame.
  drew_content = false;
  if (!fonts_ready) {
    // Until the fonts are ready nothing is drawn, and the repaint request brings another frame to
    // try again.
    ctx.request_repaint();
    return;
  }
  const double t0 = unix_time_ms();
  // Only preference 2 is dark; any other value draws the light chrome.
  const bool dark = theme_preference == 2;
  const ChromeColours pal = chrome_colours(dark);
  const float z = zoom_factor;

  ImGuiViewport* vp = ImGui::GetMainViewport();
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  const float W = vp->Size.x;
  const float H = vp->Size.y;
  float top = 0;
  float bottom = H;
  const float line_h = ImGui::GetTextLineHeight();
  auto centre_y = [&](float y0, float h) { return y0 + (h - line_h) / 2; };

  // Published for text_at, which has no access to the app.
  g_layout_fonts = font_atlas.get();
  begin_toolkit_frame(ctx, dark);
  // Grid keys run only when no overlay or backstage is up and no toolkit text field wants the
  // keyboard, so keys meant for those never reach the cells.
  if (!backstage && !dialog && !message && !ImGui::GetIO().WantTextInput) route_keys(ctx);

  // Title bar.
  {
    RectF r{0, top, W, top + kTitleBarHeight * z};
    panel(dl, r, pal.bar, pal.bar);
    // With no document title yet, the product name appears on both sides of the dash.
    std::string title = window_title.value_or(std::string(kProductName));
    text_at(dl, 12, centre_y(r.y0, r.height()), pal.text, fmt::format("{} - {}", title, kProductName));
    top = r.y1;
  }
  if (!backstage) {
    // Ribbon: the tab row, then the active tab's body (empty until the ribbon's controls land).
    float h = (ui_state.ribbon_collapsed ? kRibbonCollapsedHeight : kRibbonHeight) * z;
    RectF r{0, top, W, top + h};
    panel(dl, r, pal.bar, pal.bar_border);
    float x = 10;
    // Tabs sit 6 points below the ribbon top, and each advances by its text width plus 22 points
    // (both scaled). The active tab is drawn in the accent colour and underlined 2 points below
    // its text line.
    for (auto tab : kRibbonTabs) {
      bool active = tab == ui_state.ribbon_tab;
      ImU32 c = active ? pal.accent : pal.text;
      text_at(dl, x, r.y0 + 6 * z, c, tab);
      float w = ImGui::CalcTextSize(tab.data(), tab.data() + tab.size()).x;
      if (active) dl->AddLine({x, r.y0 + 6 * z + line_h + 2}, {x + w, r.y0 + 6 * z + line_h + 2}, pal.accent, 2);
      x += w + 22 * z;
    }
    // The body card is inset 8 points at the sides and starts 30 points down, which is also the
    // collapsed height, so a collapsed ribbon shows only the tab row.
    if (!ui_state.ribbon_collapsed)
      dl->AddRectFilled({8, r.y0 + 30 * z}, {W - 8, r.y1 - 8 * z}, pal.card, 6 * z);
    top = r.y1;

    if (notice) {
      RectF n{0, top, W, top + kNoticeBarHeight * z};
      // top moves past the bar before it is drawn. The bar is painted on the toolkit's middle
      // layer when the shapes are flushed below.
      top = n.y1;
      show_notice_bar(ctx, n);
    }
    if (engine_->prefs.formula_bar) {
      RectF f{0, top, W, top + kFormulaBarHeight * z};
      panel(dl, f, pal.card, pal.bar_border);
      const Document* d = engine_->active_document();
      if (d != nullptr) {
        CellRef a = d->selection.active;
        // Rows are stored from 0 and shown from 1, so row index 4 appears as 5 after the column
        // letters.
        std::string ref = core::column_letters(a.col) + std::to_string(a.row + 1);
        text_at(dl, 10, centre_y(f.y0, f.height()), pal.text, ref);
        std::string content;
        // While editing, the live edit text is shown. Otherwise the cell's edit text from the
        // active sheet is shown, or nothing if that sheet is missing.
        if (editor) {
          content = editor->text;
        } else if (const Sheet* sh = d->book->sheet(d->book->active_sheet)) {
          content = display::cell_edit_text(*d->book, *sh, a.row, a.col);
        }
        text_at(dl, 110 * z, centre_y(f.y0, f.height()), pal.text, content);
      }
      top = f.y1;
    }
    if (ui_state.status_bar) {
      RectF s{0, bottom - kStatusBarHeight * z, W, bottom};
      panel(dl, s, pal.bar, pal.bar_border);
      static constexpr std::string_view kModes[] = {"Ready", "Enter", "Edit", "Point"};
      // kModes is indexed by cell_mode, so its order must match that enum's values.
      text_at(dl, 10, centre_y(s.y0, s.height()), pal.muted, kModes[static_cast<size_t>(cell_mode)]);
      // The status bar takes the bottom edge first, and the sheet tabs stack above it.
      bottom = s.y0;
    }
    {
      RectF t{0, bottom - kSheetTabsHeight * z, W, bottom};
      panel(dl, t, pal.bar, pal.bar_border);
      if (const Document* d = engine_->active_document()) {
        float x = 60 * z;
        // Tabs start 60 points in and are laid left to right until x passes the window width. Each
        // is its name's width plus 24 points, and the active one gets a card fill and accent text.
        for (size_t i = 0; i < d->book->sheets.size() && x < W; ++i) {
          const std::string& name = d->book->sheets[i]->name;
          float w = ImGui::CalcTextSize(name.c_str()).x + 24 * z;
          if (i == d->book->active_sheet) dl->AddRectFilled({x, t.y0}, {x + w, t.y1 - 2}, pal.card);
          text_at(dl, x + 12 * z, centre_y(t.y0, t.height()), i == d->book->active_sheet ? pal.accent : pal.text, name);
          x += w;
        }
      }
      bottom = t.y0;
    }

    // The grid: cells, selection and headers of the active sheet, and its pointer input.
    const double g0 = unix_time_ms();
    // The grid gets the rectangle left between the bars, and its drawing time is kept in grid_ms.
    grid::show_grid(*this, {{0, top}, {W, bottom}});
    grid_ms = unix_time_ms() - g0;
  } else {
    // In backstage the whole area below the title bar becomes one panel showing the page's name.
    RectF r{0, top, W, H};
    panel(dl, r, pal.bar, pal.bar_border);
    text_at(dl, 24, top + 20, pal.text, kBackstagePages[backstage->page]);
  }

  // Overlays: dialog, message box, toast.
  // A box raised during this frame (by a dialog's OK on Enter) is not dismissed by that same key.
  const bool message_was_up = message.has_value();
  show_dialog(ctx, W, H);
  if (message) show_message_box(ctx, W, H, message_was_up);
  if (toast) show_toast(ctx);

  // Shapes queued this frame by the notice bar, the toast and the toolkit widgets are painted only
  // now, after all of them were added.
  tk::flush(tk_shapes, ImGui::GetBackgroundDrawList(), ImGui::GetForegroundDrawList(), font_atlas.get());
  tick_control_actions(ctx);
  serve_screenshot(ctx);

  const double t1 = unix_time_ms();
  frame_ms = t1 - t0;
  if (last_frame_ms > 0) {
    double dt = t1 - last_frame_ms;
    // An exponential average of 1000 / dt with weight 0.1 per frame: steady 16 ms frames settle at
    // 62.5 fps. The first frame only records its time.
    if (dt > 0) fps = 0.9 * fps + 100.0 / dt;
  }
  last_frame_ms = t1;

  // AutoSave runs only with no edit open, once kAutoSaveMs has passed since the last save it
  // started, and only for a dirty document whose path ends in .xlsx. The view state is stored
  // first, and the command's result is ignored.
  if (autosave && !editor && t1 - last_autosave_ms > kAutoSaveMs) {
    const Document* d = engine_->active_document();
    if (d != nullptr && d->dirty() && d->path && d->path->string().ends_with(".xlsx")) {
      last_autosave_ms = t1;
      store_view_state();
      (void)engine_->run_command_text("file.save", nlohmann::json::object());
    }
  }

  if (const Document* d = engine_->active_document()) {
    std::string title = d->display_name();
    if (d->dirty()) title += " \xE2\x80\x94 Edited";
    // The window is retitled only when the text changes, not every frame. A dirty document gets
    // the Edited suffix.
    if (title != window_title) {
      ctx.set_title(title);
      window_title = title;
    }
  }
  tk_ctx.end_frame();
  // Reached only when the whole layout ran; the return taken while fonts are not ready leaves it
  // false.
  drew_content = true;
}

// Clears last frame's queued shapes and starts the toolkit frame on a copy of this frame's events
// kept in tk_frame_events. It then sets the appearance and the measuring function that the frame's
// widgets use.
void UiApp::begin_toolkit_frame(WindowControl& ctx, bool dark) {
  tk_shapes.clear();
  tk_frame_events = ctx.frame_events();
  tk_ctx.begin_frame(tk_frame_events);
  tk_ctx.theme.preference = dark ? ThemePreference::Dark : ThemePreference::Light;
  // Widths come from the family's own font where the atlas has it, so cell text is measured in the
  // font it is drawn in.
  tk_ctx.measure = [atlas = font_atlas.get()](std::string_view t, std::string_view family, float size) {
    ImFont* f = atlas != nullptr && atlas->installed() ? atlas->font(family, size) : ImGui::GetFont();
    // Without an atlas font or the toolkit's font, widths are estimated at 0.55 of the size per
    // byte, so "abc" at 12 points gives 19.8.
    return f ? f->CalcTextSizeA(size, 1e9f, 0, t.data(), t.data() + t.size()).x : size * 0.55f * static_cast<float>(t.size());
  };
}

void UiApp::show_notice_bar(WindowControl&, RectF bar) {
  // Works on a copy, so changes to notice made during this call do not affect what is drawn or
  // run.
  const Notice n = *notice;
  const Palette& p = Palette::current(tk_ctx.theme);
  const tk::Color fill = n.warning ? p.warning_bg : p.info_bg, edge = n.warning ? p.warning_edge : p.info_edge;
  tk::Painter& painter = tk_shapes.layer(tk::Layer::Middle);
  painter.rect({{bar.x0, bar.y0}, {bar.x1, bar.y1}}, 0, fill);
  // The outline is inset 12 points at each side over the full-width fill.
  painter.rect({{bar.x0 + 12, bar.y0}, {bar.x1 - 12, bar.y1}}, 0, {}, 1, edge);
  const float cy = (bar.y0 + bar.y1) / 2;
  icons::paint_icon(painter, {{bar.x0 + 16, cy - 8}, {bar.x0 + 32, cy + 8}}, n.warning ? 88 : 70, edge);
  painter.text({bar.x0 + 38, cy - 8}, n.text, "ui", 12.5f, p.text);
  // The dismiss button sits 16 points from the right edge. The action button, when there is one,
  // sits 6 points to its left, and its width is the label's plus 12.
  tk::Ui ui(tk_ctx, painter, {bar.x1 - 16 - 20, cy - 10}, tk::make_id(0, "notice_bar"));
  bool dismissed = widgets::icon_label_button(ui, icons::kClose, p.text_muted, "Dismiss", 20, 20).clicked;
  std::optional<NoticeAction> run;
  if (n.action) {
    const float w = tk_ctx.measure(n.action->label, "ui", 12.5f) + 12;
    ui.set_cursor({bar.x1 - 16 - 20 - 6 - w, cy - 11});
    tk::Response r = ui.allocate(tk::make_id(ui.id(), "action"), {w, 22});
    painter.rect(r.rect, 4, r.hovered ? p.hover : tk::Color{}, 1, p.card_border);
    painter.text({(r.rect.min.x + r.rect.max.x) / 2, cy}, n.action->label, "ui", 12.5f, p.text, true);
    if (r.clicked) run = n.action;
  }
  // The action runs after drawing, once per click. substr(7) drops the "dialog:" prefix, so
  // "dialog:find" opens the dialog with id "find".
  if (run) {
    // The action may be a command id or "dialog:" and a dialog's id; the notice stays.
    if (run->target.starts_with("dialog:")) run_dialog_target(run->target.substr(7), nlohmann::json::object());
    else run_command(run->target, nlohmann::json::object());
  }
  if (dismissed) notice.reset();
}

void UiApp::show_message_box(WindowControl& ctx, float W, float H, bool keys_dismiss) {
  const MessageBoxState m = *message;
  ImGui::SetNextWindowPos({W / 2, H / 2}, ImGuiCond_Always, {0.5f, 0.5f});
  ImGui::SetNextWindowBgAlpha(1.0f);
  // The popup is opened every frame the message is set, so it stays up until message is reset. The
  // pivot of 0.5 centres it on the window.
  ImGui::OpenPopup("message_box");
  // Dims the content behind the modal. It is popped again below whether or not the popup began.
  ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, IM_COL32(0, 0, 0, 100));
  bool ok = false;
  if (ImGui::BeginPopupModal("message_box", nullptr,
                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings)) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    dl->AddCircleFilled({at.x + 18, at.y + 18}, 16, IM_COL32(242, 195, 46, 255));
    const ImVec2 bang = ImGui::CalcTextSize("!");
    dl->AddText({at.x + 18 - bang.x / 2, at.y + 18 - bang.y / 2}, IM_COL32(255, 255, 255, 255), "!");
    ImGui::Dummy({36, 36});
    ImGui::SameLine();
    ImGui::BeginGroup();
    ImGui::TextUnformatted(m.title.c_str());
    // Wraps the text so that icon, gap and text together fit the 380-point content width, which
    // the spacer and the right-aligned OK button also use.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 380 - 36 - 8);
    ImGui::TextUnformatted(m.text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    ImGui::Dummy({380, 8});
    const float ok_w = ImGui::CalcTextSize("  OK  ").x + ImGui::GetStyle().FramePadding.x * 2;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 380 - ok_w);
    ok = ImGui::Button("  OK  ");
    ImGui::EndPopup();
  }
  ImGui::PopStyleColor();
  // Enter and Escape dismiss the box wherever the keyboard focus is.
  for (const InputEvent& e : ctx.frame_events())
    if (const auto* k = keys_dismiss ? std::get_if<KeyEvent>(&e) : nullptr; k && k->pressed && (k->key == Key::Enter || k->key == Key::Escape))
      ok = true;
  // Clearing message ends the popup, since it is no longer opened next frame.
  if (ok) message.reset();
}

void UiApp::show_toast(WindowControl& ctx) {
  // Expiry is checked before anything else, so a toast is removed on time even when no grid has
  // been laid out.
  if (unix_time_ms() - toast->raised_ms > kToastMs) {
    toast.reset();
    return;
  }
  if (!grid_area) return;  // never laid out: the toast waits in its slot
  const Palette& p = Palette::current(tk_ctx.theme);
  tk::Painter& painter = tk_shapes.layer(tk::Layer::Tooltip);
  // The box's left edge is 160 points left of the grid's centre, which centres a 320-point box,
  // and its top is 48 points above the grid's bottom. The width is the text width capped at 320,
  // plus 16.
  const float x = (grid_area->x0 + grid_area->x1) / 2 - 160, y = grid_area->y1 - 48;
  const float w = std::min(320.0f, tk_ctx.measure(toast->text, "ui", 13)) + 16;
  // Fill and text use the dark palette in either appearance; only the border follows the current
  // one.
  painter.rect({{x, y}, {x + w, y + 26}}, 6, Palette::of(true).badge, 1, p.border);
  painter.text({x + 8, y + 5}, toast->text, "ui", 13, Palette::of(true).text);
  ctx.request_repaint_after(kToastRepaintMs);
}

}  // namespace tabryn::ui
