// The UI-thread end of the control channel: drains the requests once per frame, runs each as a UI
// method or an engine command, and answers on the request's own reply channel.
#include <fmt/format.h>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/text.h"
#include "tabryn/desktop_ui/control.h"
#include "tabryn/desktop_ui/messages.h"
#include "tabryn/desktop_ui/dialog_lists.h"
#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/desktop_ui/window.h"
#include "tabryn/engine/catalogue.h"
#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"

namespace tabryn::ui {

namespace control {

// Builds the success envelope every answered request uses: ok set to true and the handler's value
// under result, which may be null.
nlohmann::json ok_reply(nlohmann::json result) {
  nlohmann::json j = nlohmann::json::object();
  j["ok"] = true;
  j["result"] = std::move(result);
  return j;
}

// The failure envelope: ok set to false and the message under error, with no result member.
nlohmann::json error_reply(std::string text) {
  nlohmann::json j = nlohmann::json::object();
  j["ok"] = false;
  j["error"] = std::move(text);
  return j;
}

// Folds an expected into one of the two envelopes, so handlers can pass run_command_reply's result
// straight through.
nlohmann::json reply_from_result(std::expected<nlohmann::json, std::string> r) {
  return r ? ok_reply(std::move(*r)) : error_reply(std::move(r.error()));
}

// A non-object params, a missing key or a non-number value all give 0, so callers that need
// another default check the key first, as ui.resize does.
float param_f32(const nlohmann::json& p, const char* key) {
  if (!p.is_object()) return 0;
  auto it = p.find(key);
  if (it == p.end() || !it->is_number()) return 0;
  return static_cast<float>(it->get<double>());
}

}  // namespace control

namespace {

// One UI-only method as command_list reports it; params is a readable hint, empty when the method
// takes none.
struct UiCommandEntry {
  std::string_view id, label, params;
};
// Listed by command_list after the engine catalogue, each marked enabled and ui, and filtered by
// search on id and label only.
constexpr UiCommandEntry kUiCommands[] = {
    {"ui.ribbonTab", "Ribbon Tab", ""},
    {"view.collapseRibbon", "Collapse Ribbon", ""},
    {"view.darkMode", "Dark Mode", ""},
    {"view.theme", "Display Theme", ""},
    {"view.animations", "Animations", "{on?: bool} (toggles without it) → {on}"},
    {"options.autoComplete", "Enable AutoComplete for cell values", "{on?: bool} (toggles without it) → {on}"},
    {"view.interfaceScale", "Interface Size", "{percent: 75–200 | \"auto\"} (100 = auto; clamped)"},
    {"ui.dialog", "Open Dialog", ""},
    {"ui.backstage", "File (Backstage view)", "{page?: home|new|open|info|saveAs|print|export|options|close}"},
    {"ui.printSettings", "Print Settings",
     "{printer?: discovered name, copies?: 1..999, duplex?: printerDefault|off|longEdge|shortEdge|null, grayscale?: "
     "bool, refresh?: bool} → {printer,copies,duplex,grayscale,printers,ready,busy,discovering,status,detail}; {} "
     "inspects without submitting"},
    {"ui.printSubmit", "Submit Print Job",
     "existing file.print sheet/pagination params → {printing,bytes,pending}; submits without opening a dialog"},
    {"app.language.set", "Interface Language", "{language: \"en\"|\"zh\"|\"ja\"|\"ko\"|\"ru\"|\"pt\"|\"de\"|\"cs\"} (alias: code)"},
    {"app.language.english", "Interface Language: English", ""},
    {"app.language.japanese", "Interface Language: Japanese", ""},
};

// Only a string counts: a number or bool under the key gives nullopt, the same as absence.
std::optional<std::string> text_param(const nlohmann::json& p, const char* key) {
  if (!p.is_object()) return std::nullopt;
  auto it = p.find(key);
  if (it == p.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}
// Only a JSON boolean counts; 1 or "true" give nullopt, so the caller leaves that setting alone.
std::optional<bool> bool_param(const nlohmann::json& p, const char* key) {
  if (!p.is_object()) return std::nullopt;
  auto it = p.find(key);
  if (it == p.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// These four methods go to the engine's run_command_text with the request's whole params instead
// of through run_command_reply.
bool is_inspection(std::string_view m) {
  return m == "cell.get" || m == "sheet.read" || m == "selection.stats" || m == "document.inspect";
}

}  // namespace

// The search is lowered once; an absent or empty search keeps every entry. An engine entry is kept
// when its id, its label or any entry of its menu path matches; UI entries have no menu path.
nlohmann::json UiApp::command_list(const nlohmann::json& params) const {
  std::optional<std::string> search;
  if (auto s = text_param(params, "search")) search = core::ascii_lower(*s);
  auto kept = [&](std::string_view id, std::string_view label, const std::vector<std::string>& menu) {
    if (!search || search->empty()) return true;
    if (catalogue::matches(id, *search) || catalogue::matches(label, *search)) return true;
    for (const auto& m : menu)
      if (catalogue::matches(m, *search)) return true;
    return false;
  };
  nlohmann::json out = nlohmann::json::array();
  for (const CommandInfo& info : command::catalogue(command::table(), *engine_))
    if (kept(info.id, info.label, info.menu)) out.push_back(info.to_json_value());
  for (const auto& e : kUiCommands) {
    if (!kept(e.id, e.label, {})) continue;
    out.push_back(nlohmann::json{{"id", e.id}, {"label", e.label}, {"params", e.params}, {"enabled", true}, {"ui", true}});
  }
  return out;
}

// Each request is either answered at once or, for a screenshot, parked with its reply channel
// until a later frame captures the window.
void UiApp::pump_control_requests(WindowControl& ctx) {
  if (!control_requests) return;
  // Taken out for the pump so a method cannot reach the channel it is served from.
  core::Receiver<ControlRequest> rx = std::move(*control_requests);
  // Left empty while handlers run, so code that checks control_requests during the loop finds no
  // channel.
  control_requests.reset();
  ControlRequest req;
  // Reads until try_recv reports anything but a value, so one frame serves every request waiting
  // in the channel.
  while (rx.try_recv(req) == core::RecvStatus::Value) {
    HandlerOutcome out = handle_control_request(ctx, req.method, req.params);
    if (out.reply) {
      (void)req.reply.send(std::move(*out.reply));
      req.reply.reset();
      continue;
    }
    // No reply means a screenshot: the shared id ties the capture, due kCaptureDelayMs from now,
    // to the entry holding the reply channel and a deadline kScreenshotDeadlineMs from now.
    const uint64_t id = ++capture_serial;
    pending_captures.push_back(PendingCapture{id, unix_time_ms() + kCaptureDelayMs, 0});
    pending_screenshots.push_back(
        PendingScreenshot{std::move(req.reply), std::move(out.screenshot_path), id, unix_time_ms() + kScreenshotDeadlineMs});
  }
  // The channel goes back only after the loop, ready for the next frame's pump.
  control_requests = std::move(rx);
  // While synthetic input is still queued, a repaint is requested so another frame runs.
  if (!injected_input.empty()) ctx.request_repaint();
}

// Branches are tried in order and the first match answers, so a UI method shadows an engine
// command of the same name; the engine lookup by name comes last.
HandlerOutcome UiApp::handle_control_request(WindowControl& ctx, const std::string& method, const nlohmann::json& p) {
  using control::error_reply;
  using control::ok_reply;
  using control::reply_from_result;
  // Every answer that may have changed state asks for a repaint so the next frame shows it.
  auto reply = [&](nlohmann::json r) {
    ctx.request_repaint();
    return HandlerOutcome{std::move(r), std::nullopt};
  };
  // Parameter errors answer without asking for a frame.
  auto param_error = [](std::string text) { return HandlerOutcome{error_reply(std::move(text)), std::nullopt}; };

  // Three aliases for running an engine command; the id is read from command, then from id, and a
  // null or absent params becomes an empty object.
  if (method == "command" || method == "engine.execute" || method == "ui.menu.invoke") {
    auto id = text_param(p, "command");
    if (!id) id = text_param(p, "id");
    if (!id) return param_error("missing `command`");
    nlohmann::json params = nlohmann::json::object();
    if (p.is_object()) {
      auto it = p.find("params");
      if (it != p.end() && !it->is_null()) params = *it;
    }
    return reply(reply_from_result(run_command_reply(*id, std::move(params))));
  }
  if (is_inspection(method)) return reply(reply_from_result(engine_->run_command_text(method, p)));
  if (method == "engine.commands") return reply(ok_reply(command_list(p)));
  if (method == "engine.journal") {
    nlohmann::json list = nlohmann::json::array();
    // Each journal entry is reported as its command id and params, in the journal's order.
    for (const auto& e : engine_->journal) list.push_back(nlohmann::json{{"command", e.id}, {"params", e.params}});
    return reply(ok_reply(std::move(list)));
  }
  if (method == "ui.inspect") return reply(ok_reply(report_ui_state(ctx)));
  // Each key is optional and applied only when boolean; the reply is the whole UI state plus the
  // engine's formula bar preference, so {} just reads it.
  if (method == "ui.set") {
    if (auto v = bool_param(p, "dark")) {
      ui_state.dark = *v;
      ui_state.system_theme = false;
    }
    // Goes through the view.formulaBar command so the engine's preference changes; any error from
    // it is ignored.
    if (auto v = bool_param(p, "formulaBar")) (void)run_command_reply("view.formulaBar", nlohmann::json{{"on", *v}});
    if (auto v = bool_param(p, "ribbonCollapsed")) ui_state.ribbon_collapsed = *v;
    if (auto v = bool_param(p, "animations")) ui_state.animations = *v;
    nlohmann::json j = ui_state_to_json(ui_state);
    j["formulaBar"] = engine_->prefs.formula_bar;
    return reply(ok_reply(std::move(j)));
  }
  if (method == "ui.ribbon") {
    // A missing or non-string tab selects Home, and choosing a tab always expands a collapsed
    // ribbon.
    ui_state.ribbon_tab = text_param(p, "tab").value_or("Home");
    ui_state.ribbon_collapsed = false;
    return reply(ok_reply(nullptr));
  }
  if (method == "ui.resize") {
    // A missing or non-numeric size falls back to the minimum, and results are clamped up: width
    // 250 becomes 400 and an absent height becomes 300.
    auto num = [&](const char* key, float dflt) {
      if (!p.is_object() || !p.contains(key) || !p[key].is_number()) return dflt;
      return control::param_f32(p, key);
    };
    float w = std::max(num("width", 400), 400.0f);
    float h = std::max(num("height", 300), 300.0f);
    ctx.set_inner_size(w, h);
    return reply(ok_reply(nullptr));
  }
  if (method == "ui.focus") {
    ctx.focus();
    return reply(ok_reply(nullptr));
  }
  if (method == "app.quit") {
    ctx.close();
    return reply(ok_reply(nullptr));
  }
  if (method == "app.open") {
    auto path = text_param(p, "path");
    if (!path) return param_error("missing `path`");
    // password stays null unless it is given as a string.
    nlohmann::json params{{"path", *path}, {"password", nullptr}};
    if (auto pw = text_param(p, "password")) params["password"] = *pw;
    auto r = run_command_reply("file.open", std::move(params));
    // finish_open runs only on success, while pending effects are applied either way.
    if (r) finish_open(*path, *r);
    apply_pending_effects();
    // A message box raised while opening is taken off the screen and returned as the error; a
    // failed command's own error takes precedence.
    std::optional<MessageBoxState> taken = std::exchange(message, std::nullopt);
    if (!r) return reply(error_reply(format_error(r.error())));
    if (taken) return reply(error_reply(taken->text));
    const Document* d = engine_->active_document();
    // title is null when no document is active after the open.
    return reply(ok_reply(nlohmann::json{{"title", d ? nlohmann::json(d->display_name()) : nlohmann::json(nullptr)}}));
  }
  if (method == "app.save") {
    // path stays null unless it is given as a string.
    nlohmann::json params{{"path", nullptr}};
    if (auto path = text_param(p, "path")) params["path"] = *path;
    return reply(reply_from_result(run_command_reply("file.save", std::move(params))));
  }
  if (method == "ui.dialog") {
    // A missing name is passed as an empty string; the reply names whichever dialog is open
    // afterwards, or null.
    run_dialog_target(text_param(p, "name").value_or(""), p);
    return reply(ok_reply(nlohmann::json{{"dialog", dialog ? nlohmann::json(dialog->id) : nlohmann::json(nullptr)}}));
  }
  if (method == "ui.dialog.set") {
    auto field = text_param(p, "field");
    if (!field) return param_error("missing `field`");
    if (!dialog) return reply(error_reply("no dialog is open"));
    // A missing value becomes null; tab and search take only strings and reset to empty otherwise,
    // while other fields go through set_value, which for zoom's preset also updates percent.
    nlohmann::json value = (p.is_object() && p.contains("value")) ? p["value"] : nlohmann::json(nullptr);
    if (*field == "tab") {
      dialog->tab = value.is_string() ? value.get<std::string>() : std::string();
    } else if (*field == "search") {
      dialog->search = value.is_string() ? value.get<std::string>() : std::string();
    } else {
      dialog->set_value(*field, std::move(value));
    }
    // Password fields come back masked.
    return reply(ok_reply(dialogs::redact_passwords(dialog->values)));
  }
  if (method == "ui.dialog.confirm") {
    if (!dialog) return reply(error_reply("no dialog is open"));
    if (dialog->ok_command.empty()) return reply(error_reply("this dialog has no OK command; drive it with its own commands"));
    // The dialog is moved out before its command runs, so the command sees none open; on failure
    // it is restored unchanged, on success its passwords are wiped.
    DialogState taken = std::move(*dialog);
    dialog.reset();
    auto r = run_command_reply(taken.ok_command, taken.values);
    if (!r) dialog = std::move(taken);
    else close_dialog_state(taken);
    return reply(reply_from_result(std::move(r)));
  }
  if (method == "ui.dialog.cancel") {
    // Passwords are wiped before the state is dropped; with no dialog open this still answers ok.
    if (dialog) close_dialog_state(*dialog);
    dialog.reset();
    return reply(ok_reply(nullptr));
  }
  if (method == "ui.message.dismiss") {
    message.reset();
    return reply(ok_reply(nullptr));
  }
  if (method == "ui.edit.begin") {
    begin_cell_edit(text_param(p, "text"), false);
    return reply(ok_reply(nullptr));
  }
  if (method == "ui.edit.text") {
    if (!editor) return reply(error_reply("not editing"));
    editor->text = text_param(p, "text").value_or("");
    // The caret goes to the end, counted in Unicode scalars: "héllo" gives 5, not its 6 bytes.
    editor->caret = core::utf8_scalar_count(editor->text);
    return reply(ok_reply(nullptr));
  }
  if (method == "ui.edit.commit") {
    // Default move is down (dr 1); an unrecognised move also moves down, and none keeps the cell.
    std::string move = text_param(p, "move").value_or("down");
    int64_t dr = 1, dc = 0;
    if (move == "up") {
      dr = -1;
    } else if (move == "left") {
      dr = 0, dc = -1;
    } else if (move == "right") {
      dr = 0, dc = 1;
    } else if (move == "none") {
      dr = 0;
    }
    // Checked after parsing: with no edit in progress, commit answers ok and writes nothing.
    if (!editor) return reply(ok_reply(nullptr));
    // On a failed write the reply uses the message box text when one was raised.
    if (!write_cells(dr, dc)) return reply(error_reply(message ? message->text : std::string("could not commit")));
    return reply(ok_reply(nullptr));
  }
  if (method == "ui.edit.cancel") {
    cancel_cell_edit();
    return reply(ok_reply(nullptr));
  }
  if (method == "ui.key" || method == "ui.text" || method == "ui.move" || method == "ui.click" || method == "ui.drag" ||
      method == "ui.cell.click" || method == "ui.cell.drag") {
    // Input methods are queued rather than run here; queue_input's errors answer as parameter
    // errors, without a repaint.
    auto r = control::queue_input(*this, method, p);
    if (!r) return param_error(std::move(r.error()));
    return reply(ok_reply(std::move(*r)));
  }
  if (method == "ui.screenshot") {
    ctx.request_repaint();
    // No reply: the pump parks the request until the capture, carrying the optional path with it.
    return HandlerOutcome{std::nullopt, text_param(p, "path")};
  }
  // Any other name the engine's command table knows runs with the request's params as they are.
  if (command::find_command(method) != nullptr) return reply(reply_from_result(run_command_reply(method, p)));
  return reply(error_reply(fmt::format("unknown method `{}`", method)));
}

}  // namespace tabryn::ui
