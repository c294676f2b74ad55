// The command runner: every interface action that names a command passes here. Interface-level ids
// are carried out in the UI; every other id goes to the engine, after which the requests the command
// left for the front end are carried out.
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/desktop_ui/messages.h"
#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/files/base64.h"

namespace tabryn::ui {

namespace {

using Result = std::expected<nlohmann::json, std::string>;

// Gives null unless p is an object that holds key. The pointer points into p, so p must outlive
// it.
const nlohmann::json* member(const nlohmann::json& p, const char* key) {
  if (!p.is_object()) return nullptr;
  auto it = p.find(key);
  return it == p.end() ? nullptr : &*it;
}
// A missing key and a non-string value both give nullopt, so callers treat a wrong type the same
// as an absent one.
std::optional<std::string> text_member(const nlohmann::json& p, const char* key) {
  const auto* m = member(p, key);
  if (m == nullptr || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}
std::optional<bool> bool_member(const nlohmann::json& p, const char* key) {
  const auto* m = member(p, key);
  if (m == nullptr || !m->is_boolean()) return std::nullopt;
  return m->get<bool>();
}

// Commands before which a pending text-box edit is committed.
bool commits_text_box(std::string_view id) {
  static constexpr std::string_view kIds[] = {
      "edit.undo", "edit.redo", "sheet.next", "sheet.previous", "sheet.activate", "sheet.move", "sheet.hide",
      "sheet.unhide", "object.move", "object.delete", "view.newWindow", "view.hideWindow", "view.unhideWindow",
      "window.activate", "home.insertSheet", "home.deleteSheet"};
  // Every "file." command matches by prefix; the others must match one of kIds exactly.
  if (id.starts_with("file.")) return true;
  for (auto k : kIds)
    if (k == id) return true;
  return false;
}

// Reply shape shared by the language commands: {"language": code}.
nlohmann::json language_result(Language l) { return nlohmann::json{{"language", std::string(language_code(l))}}; }

// The stem of a path's last component: without its last "." and what follows; ".profile", a name
// without "." and ".." are their own stem.
std::string file_stem(std::string_view name) {
  // Examples: "dir/report.xlsx" gives "report", "a.b.c" gives "a.b", "x/.profile" gives
  // ".profile", "notes" gives "notes". A trailing separator, as in "dir/", gives an empty stem.
  size_t slash = name.find_last_of("/\\");
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (last == "..") return std::string(last);
  size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(last);
  return std::string(last.substr(0, dot));
}

}  // namespace

// Trims the text, then compares it case-insensitively against kBackstagePages and returns the
// index of the first match, e.g. " Info " matches "info". Gives nullopt when nothing matches.
std::optional<uint8_t> parse_backstage_page(std::string_view text) {
  std::string_view t = core::trim_white_space(text);
  for (size_t i = 0; i < std::size(kBackstagePages); ++i)
    if (core::ascii_iequals(t, kBackstagePages[i])) return static_cast<uint8_t>(i);
  return std::nullopt;
}

// Save ids store the view state before anything else runs. The ui, view, options and app ids
// handled below return early without reaching the engine. Every other id is run by the engine,
// then its queued UI requests are carried out, then insert.chart and file.exportPdf get their
// follow-up steps.
Result UiApp::execute(const std::string& id, nlohmann::json params) {
  if (id == "file.save" || id == "file.saveAs" || id == "file.saveBytes") store_view_state();
  // No text box is edited until the drawing layer lands, so its commit always succeeds here.
  (void)commits_text_box(id);

  if (id == "ui.dialog") {
    // A missing name becomes "", which reaches the custom-dialog branch of run_dialog_target.
    std::string name = text_member(params, "name").value_or("");
    run_dialog_target(name, params);
    // Reports the dialog now open, or null when the target opens none, e.g. open or saveAs.
    return nlohmann::json{{"dialog", dialog ? nlohmann::json(dialog->id) : nlohmann::json(nullptr)}};
  }
  if (id == "ui.notice") {
    if (!notice) return nlohmann::json(nullptr);
    nlohmann::json j = nlohmann::json::object();
    j["text"] = notice->text;
    j["kind"] = notice->warning ? "warning" : "info";
    // The action is written as [label, target].
    j["action"] = notice->action ? nlohmann::json::array({notice->action->label, notice->action->target})
                                 : nlohmann::json(nullptr);
    return j;
  }
  if (id == "ui.notice.dismiss") {
    notice.reset();
    return nlohmann::json(nullptr);
  }
  if (id == "ui.message.dismiss") {
    message.reset();
    return nlohmann::json(nullptr);
  }
  if (id == "ui.ribbonTab") {
    ui_state.ribbon_tab = text_member(params, "tab").value_or("Home");
    return nlohmann::json(nullptr);
  }
  if (id == "ui.backstage") {
    // A missing page means home, so a bare ui.backstage opens the home page; "", "none" and
    // "close" close the backstage.
    std::string page = text_member(params, "page").value_or("home");
    std::string_view t = core::trim_white_space(page);
    if (t.empty() || t == "none" || t == "close") {
      backstage.reset();
    } else {
      auto p = parse_backstage_page(t);
      if (!p)
        return std::unexpected(fmt::format(
            "unknown File page {} (use home, new, open, info, saveAs, print, export, options or close)", t));
      open_backstage(*p);
    }
    return nlohmann::json{{"page", backstage ? nlohmann::json(std::string(kBackstagePages[backstage->page]))
                                             : nlohmann::json(nullptr)}};
  }
  if (id == "view.theme") {
    auto mode = text_member(params, "mode");
    // mode is optional, and nullopt compares unequal to each literal, so a missing or non-string
    // mode reaches the error.
    if (mode == "dark") {
      ui_state.dark = true;
      ui_state.system_theme = false;
    } else if (mode == "light") {
      ui_state.dark = false;
      ui_state.system_theme = false;
    } else if (mode == "system") {
      // ui_state.dark is left as it was.
      ui_state.system_theme = true;
    } else {
      return std::unexpected(std::string("theme mode must be system, light, or dark"));
    }
    return nlohmann::json{{"mode", ui_state.system_theme ? "system" : (ui_state.dark ? "dark" : "light")}};
  }
  if (id == "view.darkMode") {
    // While the theme follows the system, the toggle starts from what the desktop shows
    // (desktop_dark == 1). An explicit on value overrides the toggle, and either way the theme
    // stops following the system.
    bool effective = ui_state.system_theme ? desktop_dark == 1 : ui_state.dark;
    ui_state.dark = bool_member(params, "on").value_or(!effective);
    ui_state.system_theme = false;
    return nlohmann::json{{"on", ui_state.dark}};
  }
  if (id == "view.collapseRibbon") {
    ui_state.ribbon_collapsed = !ui_state.ribbon_collapsed;
    return nlohmann::json(nullptr);
  }
  if (id == "view.animations") {
    ui_state.animations = bool_member(params, "on").value_or(!ui_state.animations);
    return nlohmann::json{{"on", ui_state.animations}};
  }
  if (id == "options.autoComplete") {
    ui_state.autocomplete = bool_member(params, "on").value_or(!ui_state.autocomplete);
    return nlohmann::json{{"on", ui_state.autocomplete}};
  }
  if (id == "view.interfaceScale") {
    const auto* p = member(params, "percent");
    std::optional<double> value;
    if (p != nullptr && p->is_number()) {
      double v = p->get<double>();
      // The value is rounded, then clamped to the allowed range. NaN or infinity leaves value
      // empty, which leads to the error.
      if (std::isfinite(v)) value = std::clamp(std::round(v), double{kMinInterfaceScale}, double{kMaxInterfaceScale});
    } else if (p != nullptr && p->is_string() && core::ascii_iequals(p->get<std::string>(), "auto")) {
      // "auto" in any letter case means 100 percent.
      value = 100;
    }
    if (!value)
      return std::unexpected(fmt::format("missing `percent` ({}–{}, or \"auto\")", kMinInterfaceScale, kMaxInterfaceScale));
    ui_state.interface_scale = static_cast<uint16_t>(*value);
    return nlohmann::json{{"percent", ui_state.interface_scale}};
  }
  if (id == "app.language.set") {
    const auto* m = member(params, "language");
    // "language" takes precedence over "code". A non-string or missing value is passed on as an
    // empty tag.
    if (m == nullptr) m = member(params, "code");
    std::string tag = (m != nullptr && m->is_string()) ? m->get<std::string>() : std::string();
    auto lang = language_from_tag(tag);
    if (!lang)
      return std::unexpected(fmt::format(
          "unknown language {} (use \"en\", \"es\", \"zh\", \"ja\", \"ko\", \"ru\", \"pt\", \"ar\" or \"cs\")", tag));
    ui_state.language = *lang;
    return language_result(*lang);
  }
  if (id == "app.language.english") {
    ui_state.language = Language::English;
    return language_result(Language::English);
  }
  if (id == "app.language.japanese") {
    ui_state.language = Language::Japanese;
    return language_result(Language::Japanese);
  }
  if (id == "ui.printSettings" || id == "ui.printSubmit") {
    // Printing has not landed: the shell offers no print services yet.
    return std::unexpected(std::string("printing is not available in this build"));
  }

  // Ownership of params passes to the engine.
  Result out = engine_->run_command_text(id, std::move(params));
  // Runs even when the command failed, so requests a failing command queued are still carried out.
  apply_pending_effects();
  if (id == "insert.chart" && out && out->is_object()) {
    auto c = out->find("chart");
    // Only a non-negative integer below 2^32 selects the new chart, so get<size_t> is never given
    // a negative or oversized id.
    if (c != out->end() && c->is_number_integer() && c->get<int64_t>() >= 0 && c->get<int64_t>() < (int64_t{1} << 32))
      selected_object = c->get<size_t>();
  }
  // When the engine returns base64 instead of a path, the decoded bytes go to the host saver,
  // named after the document: "Q3.xlsx" gives "Q3.pdf", or "Book1.pdf" when no document is active.
  // A decoding failure is silent.
  if (id == "file.exportPdf" && out && host.save_bytes) {
    bool has_path = out->is_object() && out->contains("path");
    if (!has_path) {
      if (auto b64 = text_member(*out, "base64")) {
        if (auto bytes = engine::decode_base64_payload(*b64)) {
          const Document* d = engine_->active_document();
          std::string stem = d ? file_stem(d->display_name()) : "Book1";
          host.save_bytes(std::move(*bytes), stem + ".pdf");
        }
      }
    }
  }
  return out;
}

// After a successful copy or cut, reads the host clipboard and keeps its text; empty text counts
// as none. cut_text is set only for a cut, so a later copy clears the text of an earlier cut.
Result UiApp::run_command_reply(const std::string& id, nlohmann::json params) {
  Result out = execute(id, std::move(params));
  if ((id == "edit.copy" || id == "edit.cut") && out) {
    std::optional<std::string> text = host.clipboard_text ? host.clipboard_text() : std::nullopt;
    if (text) {
      std::string t;
      for (size_t i = 0; i < text->size(); ++i) {
        // Drops the '\r' of each "\r\n" pair; a lone '\r' is kept. For example, "a\r\nb" becomes
        // "a\nb".
        if ((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n') continue;
        t.push_back((*text)[i]);
      }
      text = t.empty() ? std::nullopt : std::optional<std::string>(t);
    }
    copied_text = text;
    cut_text = (id == "edit.cut" && text) ? text : std::nullopt;
  }
  return out;
}

// Entry point for interface actions: errors are shown to the user instead of returned.
void UiApp::run_command(const std::string& id, nlohmann::json params) {
  if (id == "file.print" && !host.print_submission) {
    show_error("printing is not available in this build");
    return;
  }
  if (id == "file.print") {
    // The backstage opens only if write_cells succeeds.
    if (write_cells(0, 0)) open_backstage(5);
    return;
  }
  // Applies only when the host has a save dialog and no non-empty path was given. The user picks
  // the file, and its extension is forced to pdf ("out.txt" and "out" both give "out.pdf").
  // execute is then called directly, skipping the clipboard step of run_command_reply.
  if (id == "file.exportPdf" && host.save_dialog && !text_member(params, "path").value_or("").size()) {
    if (!write_cells(0, 0)) return;
    const Document* d = engine_->active_document();
    std::string stem = d ? file_stem(d->display_name()) : "Book1";
    // An empty stem, e.g. from a name ending in a separator, falls back to Book1.
    if (stem.empty()) stem = "Book1";
    auto chosen = host.save_dialog(stem + ".pdf");
    if (!chosen) return;
    std::filesystem::path p(*chosen);
    p.replace_extension("pdf");
    // Params that are not an object are replaced so the path can be added.
    if (!params.is_object()) params = nlohmann::json::object();
    params["path"] = p.string();
    if (auto r = execute(id, std::move(params)); !r) show_error(r.error());
    return;
  }
  if (auto r = run_command_reply(id, std::move(params)); !r) show_error(r.error());
}

void UiApp::run_dialog_target(const std::string& target, nlohmann::json params) {
  // open prefers host.request_open over the blocking file dialog; with neither available, nothing
  // happens.
  if (target == "open") {
    if (host.request_open) {
      host.request_open();
    } else if (host.open_workbook_dialog) {
      if (auto path = host.open_workbook_dialog()) open_path(*path);
    }
    return;
  }
  if (target == "saveAs") {
    const Document* d = engine_->active_document();
    std::string name = d ? d->display_name() : "Book1";
    if (host.save_dialog) {
      auto path = host.save_dialog(name);
      if (!path) return;
      // Goes through run_command, so save errors reach the user through show_error.
      run_command("file.save", nlohmann::json{{"path", *path}});
    } else if (host.save_bytes) {
      auto r = execute("file.saveBytes", nlohmann::json{{"format", "xlsx"}});
      if (!r) return;
      auto b64 = text_member(*r, "base64");
      if (!b64) return;
      auto bytes = engine::decode_base64_payload(*b64);
      if (!bytes) return;
      host.save_bytes(std::move(*bytes), text_member(*r, "name").value_or("Book.xlsx"));
    }
    return;
  }
  if (target == "options") {
    if (write_cells(0, 0)) open_backstage(7);
    return;
  }
  if (target == "backstage") {
    // A missing or unknown page name opens page 0.
    uint8_t page = 0;
    if (auto t = text_member(params, "page"))
      if (auto p = parse_backstage_page(*t)) page = *p;
    if (write_cells(0, 0)) open_backstage(page);
    return;
  }
  // Declared forms open with their fields; every other id opens as a hand-written dialog until its
  // body is built. A dialog it replaces is closed.
  if (dialog) close_dialog_state(*dialog);
  if (auto form = open_form_dialog(target)) dialog = std::move(*form);
  else dialog = DialogState::custom(target, target, nlohmann::json::object());
}

void UiApp::apply_pending_effects() {
  // Taking the queue with exchange empties it before any request runs. A nested call, such as
  // file.save run by the saveAs target, then handles only the requests queued after it, and this
  // loop never walks a vector that is being changed.
  std::vector<UiRequest> requests = std::exchange(engine_->ui_requests, {});
  for (UiRequest& r : requests) {
    if (r.name == "notice" || r.name == "message") {
      // Both notice and message requests open the message box; a missing text gives an empty body.
      message = MessageBoxState{std::string(kProductName), text_member(r.params, "text").value_or("")};
    } else if (r.name == "editCell") {
      begin_cell_edit(text_member(r.params, "text"), false);
    } else if (r.name == "openLink") {
      auto link = text_member(r.params, "link");
      // "link" is read first, then "url"; the request is ignored without host.open_link.
      if (!link) link = text_member(r.params, "url");
      if (link && host.open_link) host.open_link(*link);
    } else if (r.name == "save") {
      // "save" takes the Save As path; any other name is treated as a dialog target.
      run_dialog_target("saveAs", std::move(r.params));
    } else {
      run_dialog_target(r.name, std::move(r.params));
    }
  }
}

// Closes the backstage, adds the path to the recent list when it is known, then shows the notice
// built from the reply's warnings.
void UiApp::finish_open(const std::optional<std::string>& path, const nlohmann::json& reply) {
  backstage.reset();
  if (path) note_recent(ui_state, *path);
  show_open_notice(reply);
}

}  // namespace tabryn::ui
