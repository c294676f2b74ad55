// The dialog host: one dialog at a time, drawn in a centred window with its body and an OK and
// Cancel row; OK runs the dialog's command with its reshaped values, a failure keeps the dialog
// and shows the error titled by the dialog; dialogs opened from a dialog stack and unwind.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <charconv>
#include <cmath>
#include <utility>

#include "tabryn/core/text.h"
#include "tabryn/desktop_ui/dialog_lists.h"
#include "tabryn/desktop_ui/messages.h"
#include "tabryn/desktop_ui/palette.h"
#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/desktop_ui/window.h"
#include "tabryn/engine/engine.h"

namespace tabryn::ui {
namespace {

struct FormDeclaration {
  const char* id;
  const char* title;
  const char* ok_command;
  std::vector<FormField> fields;
};

// The declared form dialogs; the rest of the forms join this table as they are built.
const std::vector<FormDeclaration>& form_table() {
  static const std::vector<FormDeclaration> table = {
      {"zoom", "Zoom", "view.zoom",
       {{FormField::Kind::Choice, "preset", "Magnification",
         {{"200", "200%"}, {"100", "100%"}, {"75", "75%"}, {"50", "50%"}, {"25", "25%"}}},
        {FormField::Kind::Number, "percent", "Custom (%):", {}}}},
  };
  return table;
}

float default_width(std::string_view id) {
  if (id == "about") return 660;
  if (id == "recommendedCharts") return 600;
  if (id == "formatCells") return 560;
  for (std::string_view w : {"agents", "macros", "journal", "nameManager", "manageRules", "commandSearch", "insertFunction"})
    if (id == w) return 520;
  if (id == "solver") return 460;
  if (id == "analysisToolPak") return 420;
  return 380;
}

// The generic form body: one row per field.
void form_body(DialogState& d) {
  for (const FormField& f : d.fields) {
    ImGui::PushID(f.key.c_str());
    ImGui::TextUnformatted(f.label.c_str());
    nlohmann::json& v = d.values[f.key];
    switch (f.kind) {
      case FormField::Kind::Choice:
        for (const auto& [value, label] : f.options) {
          const bool on = v.is_string() && v.get<std::string>() == value;
          ImGui::SameLine();
          if (ImGui::RadioButton(label.c_str(), on)) d.set_value(f.key, value);
        }
        break;
      case FormField::Kind::Number: {
        double n = v.is_number() ? v.get<double>() : 0;
        ImGui::SameLine();
        if (ImGui::InputDouble("##n", &n, 0, 0, "%g")) d.values[f.key] = n;
        break;
      }
      case FormField::Kind::Text: {
        std::string t = v.is_string() ? v.get<std::string>() : std::string();
        ImGui::SameLine();
        if (ImGui::InputText("##t", &t)) d.values[f.key] = t;
        break;
      }
    }
    ImGui::PopID();
  }
  if (d.fields.empty())
    for (const auto& [k, v] : d.values.items()) ImGui::Text("%s: %s", k.c_str(), v.dump().c_str());
}

// The visuals' popup shadow under a floating window: the toolkit draws none, so it is laid under
// the window (after the grid) as rings that fade over the blur width, offset downwards.
void paint_popup_shadow(tk::Painter& painter, tk::Rect r, const ThemeState& theme) {
  const Visuals& v = theme.using_dark() ? theme.dark : theme.light;
  constexpr int kRings = 8;
  const float step = v.shadow_blur / 2 / kRings;
  for (int i = kRings; i >= 1; --i) {
    const float grow = step * static_cast<float>(i);
    // Each ring adds an equal share; together they reach the shadow's alpha under the window.
    const auto a = static_cast<uint8_t>(v.popup_shadow.a / kRings + (i <= v.popup_shadow.a % kRings ? 1 : 0));
    painter.rect({{r.min.x - grow, r.min.y - grow + v.shadow_offset_y}, {r.max.x + grow, r.max.y + grow + v.shadow_offset_y}},
                 v.window_rounding + grow, tk::Color{0, 0, 0, a});
  }
}

bool key_in(const std::vector<InputEvent>& events, Key key) {
  for (const auto& e : events)
    if (const auto* k = std::get_if<KeyEvent>(&e); k && k->pressed && k->key == key) return true;
  return false;
}

}  // namespace

DialogState DialogState::custom(std::string id, std::string title, const nlohmann::json& initial) {
  DialogState d;
  d.id = std::move(id);
  d.title = std::move(title);
  if (initial.is_object() && !initial.empty()) d.values = initial;
  return d;
}

void DialogState::set_value(const std::string& key, nlohmann::json value) {
  if (id == "zoom" && key == "preset" && value.is_string()) {
    std::string_view t = core::trim_white_space(value.get_ref<const std::string&>());
    double n = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (!t.empty() && end == t.data() + t.size() && ec != std::errc::invalid_argument)
      values["percent"] = ec == std::errc() && std::isfinite(n) ? nlohmann::json(n) : nlohmann::json(nullptr);
  }
  values[key] = std::move(value);
}

std::optional<DialogState> UiApp::open_form_dialog(const std::string& id) {
  for (const auto& decl : form_table()) {
    if (id != decl.id) continue;
    DialogState d;
    d.id = decl.id;
    d.title = decl.title;
    d.ok_command = decl.ok_command;
    d.fields = decl.fields;
    if (d.id == "zoom") {
      int percent = 100;
      if (const Document* doc = engine_->active_document())
        if (doc->book && doc->book->active_sheet < doc->book->sheets.size() && doc->book->sheets[doc->book->active_sheet])
          percent = doc->book->sheets[doc->book->active_sheet]->zoom;
      d.values["percent"] = percent;
    }
    return d;
  }
  return std::nullopt;
}

void UiApp::show_dialog(WindowControl& ctx, float W, float H) {
  if (!dialog) return;
  DialogState d = std::move(*dialog);
  dialog.reset();
  const auto& events = ctx.frame_events();

  // Paste Special's letters, unless a text field takes the typing. The toolkit already queued the
  // typed characters, so the ones the letters used leave its queue too.
  if (d.id == "pasteSpecial" && !ImGui::GetIO().WantTextInput) {
    const std::string letters = dialogs::paste_special_keys(tk_frame_events, d.values);
    ImVector<ImWchar>& queue = ImGui::GetIO().InputQueueCharacters;
    for (char letter : letters) {
      for (int i = 0; i < queue.Size; ++i) {
        if (queue[i] != static_cast<ImWchar>(letter) && queue[i] != static_cast<ImWchar>(letter - 'A' + 'a')) continue;
        queue.erase(queue.Data + i);
        break;
      }
    }
  }

  bool keep_open = true, open_flag = true, ok_requested = false;
  const float width = default_width(d.id);
  const std::string title = i18n::tr(d.title);
  ImGui::SetNextWindowPos({W / 2, H / 2 - 40}, ImGuiCond_Always, {0.5f, 0.5f});
  ImGui::SetNextWindowSize({width, 0}, ImGuiCond_Always);
  if (ImGui::Begin((title + "###dialog" + d.id).c_str(), &open_flag,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_NoSavedSettings)) {
    form_body(d);
    // The OK and Cancel row: Enter confirms wherever the focus is, as OK does.
    ImGui::Separator();
    const float bw = 72;
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - bw * 2 - ImGui::GetStyle().ItemSpacing.x);
    if (ImGui::Button("OK", {bw, 0})) ok_requested = true;
    ImGui::SameLine();
    if (ImGui::Button("Cancel", {bw, 0})) keep_open = false;
  }
  const ImVec2 wpos = ImGui::GetWindowPos(), wsize = ImGui::GetWindowSize();
  ImGui::End();
  paint_popup_shadow(tk_shapes.layer(tk::Layer::Background), {{wpos.x, wpos.y}, {wpos.x + wsize.x, wpos.y + wsize.y}},
                     tk_ctx.theme);
  // Links clicked inside the dialog go to the host's opener, which checks each address.
  if (host.open_link)
    for (const std::string& url : std::exchange(tk_ctx.opened_urls, {})) host.open_link(url);
  if (key_in(events, Key::Enter)) ok_requested = true;
  if (key_in(events, Key::Escape) || !open_flag) keep_open = false;

  if (ok_requested && keep_open) {
    if (d.ok_command.empty()) {
      keep_open = false;
    } else {
      auto r = run_command_reply(d.ok_command, dialogs::shape_ok_params(d.id, d.values));
      if (r) {
        keep_open = false;
      } else {
        message = MessageBoxState{title, format_error(r.error())};
      }
    }
  }

  put_back_dialog(std::move(d), keep_open);
}

void UiApp::put_back_dialog(DialogState d, bool keep_open) {
  if (!dialog) {
    if (keep_open) {
      dialog = std::move(d);
    } else {
      close_dialog_state(d);
      if (d.return_to) dialog = std::move(*d.return_to);
    }
  } else if (keep_open && d.id != "goTo") {
    dialog->return_to = std::make_shared<DialogState>(std::move(d));
  } else {
    close_dialog_state(d);
    if (!dialog->return_to) dialog->return_to = std::move(d.return_to);
  }
}

void close_dialog_state(DialogState& d) { dialogs::clear_passwords(d.values); }

}  // namespace tabryn::ui
