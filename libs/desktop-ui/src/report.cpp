// The UI-state report of "ui.inspect": what the user would see, as one JSON object.
#include <imgui.h>

#include <cmath>

#include "tabryn/core/cell_ref.h"
#include "tabryn/desktop_ui/dialog_lists.h"
#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/desktop_ui/window.h"
#include "tabryn/engine/engine.h"

namespace tabryn::ui {

namespace {
// JSON cannot hold NaN or infinity, so non-finite numbers are written as null.
nlohmann::json number(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); }
}  // namespace

// Reads the ImGui main viewport together with the app state. Pieces that are absent (grid, editor,
// dialog, backstage, message, chart) are written as null rather than left out, so every key is
// always present.
nlohmann::json UiApp::report_ui_state(WindowControl&) const {
  nlohmann::json r = nlohmann::json::object();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  r["ui"] = ui_state_to_json(ui_state);
  r["window"] = nlohmann::json::array({number(vp->Size.x), number(vp->Size.y)});
  if (grid_cells) {
    // Grid rectangle as [x, y, width, height].
    r["grid"] = nlohmann::json::array(
        {number(grid_cells->x0), number(grid_cells->y0), number(grid_cells->width()), number(grid_cells->height())});
  } else {
    r["grid"] = nullptr;
  }
  auto [sx, sy] = sheet_view();
  r["scroll"] = nlohmann::json::array({number(sx), number(sy)});
  if (editor) {
    // The cell is written as column letters plus the row shown one higher than stored. The row is
    // widened to 64 bits first, so adding 1 cannot wrap.
    r["editor"] = nlohmann::json{{"cell", core::column_letters(editor->col) + std::to_string(uint64_t{editor->row} + 1)},
                                 {"text", editor->text},
                                 {"formulaBar", editor->in_formula_bar},
                                 {"point", cell_mode == CellMode::Point}};
  } else {
    r["editor"] = nullptr;
  }
  if (dialog) {
    // Password values are redacted before the dialog fields are reported.
    r["dialog"] = nlohmann::json{{"name", dialog->id}, {"title", dialog->title}, {"values", dialogs::redact_passwords(dialog->values)}, {"tab", dialog->tab}};
  } else {
    r["dialog"] = nullptr;
  }
  r["backstage"] = backstage ? nlohmann::json(std::string(kBackstagePages[backstage->page])) : nlohmann::json(nullptr);
  r["message"] = message ? nlohmann::json{{"title", message->title}, {"text", message->text}} : nlohmann::json(nullptr);
  r["selectedChart"] = selected_object ? nlohmann::json(*selected_object) : nlohmann::json(nullptr);
  // Indexed by the numeric value of cell_mode, so this order must follow the CellMode enumerators.
  static constexpr const char* kModes[] = {"Ready", "Enter", "Edit", "Point"};
  r["mode"] = kModes[static_cast<size_t>(cell_mode)];
  nlohmann::json docs = nlohmann::json::array();
  // One entry per open document, in the engine's order, with its display name and unsaved state.
  for (const Document& d : engine_->documents) docs.push_back(nlohmann::json{{"title", d.display_name()}, {"dirty", d.dirty()}});
  r["documents"] = std::move(docs);
  r["activeDocument"] = engine_->active;
  r["perf"] = nlohmann::json{{"frameMs", number(frame_ms)}, {"gridMs", number(grid_ms)}, {"fps", number(fps)}};
  return r;
}

}  // namespace tabryn::ui
