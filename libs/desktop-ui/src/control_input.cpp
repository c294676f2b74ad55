// Simulated input and screenshots: control methods become toolkit input events queued one batch per
// frame, and a screenshot is taken from a frame actually presented after the request.
#include <algorithm>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/text.h"
#include "tabryn/desktop_ui/control.h"
#include "tabryn/desktop_ui/messages.h"
#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/desktop_ui/window.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/files/base64.h"
#include "tabryn/engine/files/io.h"
#include "tabryn/model/sheet.h"

// g++ 12 reports moves of the input-event variant as reading uninitialised members (a known false
// positive of its variant storage); the events here are always fully built.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace tabryn::ui {

namespace control {

namespace {

struct Alias {
  std::string_view name;
  Key key;
};
// Extra key names accepted besides the toolkit's own; several names map to one key (esc and
// escape, del and delete, enter and return). Matching is against the ASCII-lowered input, so every
// name here must stay lowercase.
constexpr Alias kAliases[] = {
    {"up", Key::ArrowUp},       {"down", Key::ArrowDown},     {"left", Key::ArrowLeft},   {"right", Key::ArrowRight},
    {"esc", Key::Escape},       {"escape", Key::Escape},      {"del", Key::Delete},       {"delete", Key::Delete},
    {"tab", Key::Tab},          {"end", Key::End},            {"home", Key::Home},        {"enter", Key::Enter},
    {"return", Key::Enter},     {"space", Key::Space},        {"pageup", Key::PageUp},    {"pagedown", Key::PageDown},
    {"backspace", Key::Backspace}, {"f2", Key::F2},           {"f4", Key::F4},            {"f9", Key::F9},
};

// True only when `key` holds a JSON boolean true; a string "true" or the number 1 reads as false.
bool is_true(const nlohmann::json& p, const char* key) {
  if (!p.is_object()) return false;
  auto it = p.find(key);
  return it != p.end() && it->is_boolean() && it->get<bool>();
}

// A non-negative JSON integer's low 32 bits, else nothing.
std::optional<uint32_t> count_param(const nlohmann::json& p, const char* key) {
  // Negative or non-integer values count as absent, and the caller's default then applies. A value
  // of 4294967301 keeps its low bits and reads as 5.
  if (!p.is_object()) return std::nullopt;
  auto it = p.find(key);
  if (it == p.end()) return std::nullopt;
  if (it->is_number_unsigned()) return static_cast<uint32_t>(it->get<uint64_t>());
  if (it->is_number_integer() && it->get<int64_t>() >= 0) return static_cast<uint32_t>(it->get<int64_t>());
  return std::nullopt;
}

// A present but non-string value counts as missing.
std::optional<std::string> text_param(const nlohmann::json& p, const char* key) {
  if (!p.is_object()) return std::nullopt;
  auto it = p.find(key);
  if (it == p.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// `command` follows "cmd" when that is true; otherwise it mirrors a boolean "ctrl". For example,
// {"ctrl":true} sets both ctrl and command, while {"cmd":true} sets command without ctrl.
// `mac_cmd` is never set.
Modifiers modifiers_from_params(const nlohmann::json& p) {
  Modifiers m;
  m.alt = is_true(p, "alt");
  m.ctrl = is_true(p, "ctrl");
  m.shift = is_true(p, "shift");
  m.mac_cmd = false;
  if (is_true(p, "cmd")) {
    m.command = true;
  } else if (p.is_object() && p.contains("ctrl") && p["ctrl"].is_boolean()) {
    m.command = p["ctrl"].get<bool>();
  }
  return m;
}

// The toolkit's own names are tried first and as given. Only then are the aliases matched,
// case-insensitively.
std::optional<Key> key_from_name(std::string_view name) {
  if (auto k = key_from_toolkit_name(name)) return k;
  std::string lower = core::ascii_lower(name);
  for (const auto& a : kAliases)
    if (a.name == lower) return a.key;
  return std::nullopt;
}

// Turns one input method into queued batches on `injected_input` and replies null, the centre
// point, or an error text. Any method not matched by the branches below is treated as
// "ui.cell.drag".
std::expected<nlohmann::json, std::string> queue_input(UiApp& app, std::string_view method, const nlohmann::json& p) {
  const Modifiers mods = modifiers_from_params(p);
  // "right" selects the secondary button; a missing button or any other text means primary.
  const PointerButton button = text_param(p, "button") == "right" ? PointerButton::Secondary : PointerButton::Primary;
  // Bounded so one request cannot queue an unbounded number of events.
  const uint32_t count = std::min(std::max(count_param(p, "count").value_or(1), 1u), kMaxClickCount);
  // Both counts are clamped into range: count 0 becomes 1 and 500 becomes 100; steps default to 8,
  // and 5000 becomes 1000.
  const uint32_t steps = std::min(std::max(count_param(p, "steps").value_or(8), 1u), kMaxDragSteps);

  if (method == "ui.key") {
    auto name = text_param(p, "key");
    std::optional<Key> key = name ? key_from_name(*name) : std::nullopt;
    if (!key) return std::unexpected(std::string("unknown or missing `key`"));
    // The press and its release share one batch; neither is marked as a repeat.
    app.injected_input.push_back({KeyEvent{*key, true, false, mods}, KeyEvent{*key, false, false, mods}});
    return nlohmann::json(nullptr);
  }
  if (method == "ui.text") {
    // A missing or non-string "text" queues an empty text event.
    app.injected_input.push_back({TextEvent{text_param(p, "text").value_or("")}});
    return nlohmann::json(nullptr);
  }
  if (method == "ui.move") {
    app.injected_input.push_back({PointerMoved{param_f32(p, "x"), param_f32(p, "y")}});
    return nlohmann::json(nullptr);
  }
  if (method == "ui.click") {
    app.queue_click(param_f32(p, "x"), param_f32(p, "y"), button, count, mods);
    return nlohmann::json(nullptr);
  }
  if (method == "ui.drag") {
    app.queue_drag(param_f32(p, "x"), param_f32(p, "y"), param_f32(p, "toX"), param_f32(p, "toY"), steps, mods);
    return nlohmann::json(nullptr);
  }
  if (method == "ui.cell.click") {
    auto text = text_param(p, "cell");
    std::optional<CellRef> cell = text ? CellRef::parse(*text) : std::nullopt;
    // An unparseable reference gives the same "missing" error as an absent one.
    if (!cell) return std::unexpected(std::string("missing `cell`"));
    auto pt = app.cell_screen_center(cell->row, cell->col);
    // Fails while there is no active document or the grid has not laid itself out yet.
    if (!pt) return std::unexpected(std::string("no grid yet"));
    app.queue_click(pt->first, pt->second, button, count, mods);
    // Replies with the point it clicked, taken from the grid's last layout.
    return nlohmann::json{{"x", pt->first}, {"y", pt->second}};
  }
  // "ui.cell.drag"
  auto from_text = text_param(p, "from");
  auto to_text = text_param(p, "to");
  std::optional<CellRef> from = from_text ? CellRef::parse(*from_text) : std::nullopt;
  std::optional<CellRef> to = to_text ? CellRef::parse(*to_text) : std::nullopt;
  // Both ends must parse before anything is queued, so a failed request leaves the queue
  // untouched.
  if (!from || !to) return std::unexpected(std::string("missing `from`/`to`"));
  auto a = app.cell_screen_center(from->row, from->col);
  auto b = app.cell_screen_center(to->row, to->col);
  if (!a || !b) return std::unexpected(std::string("no grid yet"));
  app.queue_drag(a->first, a->second, b->first, b->second, steps, mods);
  return nlohmann::json(nullptr);
}

nlohmann::json screenshot_reply(const CapturedFrame& frame, const std::optional<std::string>& path) {
  // The size is computed in 64 bits so a large frame cannot wrap. A 1440 by 900 frame needs
  // 5,184,000 bytes; a larger buffer is accepted.
  const uint64_t need = uint64_t{frame.width} * frame.height * 4;
  if (!frame.rgba || frame.rgba->size() < need) return error_reply("bad image");
  auto png = encode_png(frame.rgba->data(), frame.width, frame.height);
  if (!png) return error_reply(png.error());
  nlohmann::json out = nlohmann::json::object();
  // With a path, the PNG is written atomically and the reply names the path; otherwise the PNG
  // travels inline as base64. Width and height are added in both cases.
  if (path) {
    if (auto w = io::write_file_atomic(*path, *png); !w) return error_reply(w.error().text());
    out["path"] = *path;
  } else {
    out["base64"] = engine::base64_encode(*png);
  }
  out["width"] = frame.width;
  out["height"] = frame.height;
  return ok_reply(std::move(out));
}

}  // namespace control

// The move goes in a batch of its own, so the pointer is in place a frame before any press. All
// `count` press/release pairs then share one batch: count 2 gives press, release, press, release
// in the same frame.
void UiApp::queue_click(float x, float y, PointerButton button, uint32_t count, Modifiers mods) {
  injected_input.push_back({PointerMoved{x, y}});
  InputBatch clicks;
  for (uint32_t i = 0; i < count; ++i) {
    clicks.push_back(PointerButtonEvent{x, y, button, true, mods});
    clicks.push_back(PointerButtonEvent{x, y, button, false, mods});
  }
  injected_input.push_back(std::move(clicks));
}

// Every step is its own batch, so the drag advances one step per frame with the primary button
// held. With 4 steps from (0,0) to (100,0), the moves land at 25, 50, 75 and 100. The guard keeps
// a direct call with 0 steps from dividing by zero.
void UiApp::queue_drag(float x, float y, float to_x, float to_y, uint32_t steps, Modifiers mods) {
  const uint32_t n = std::max(steps, 1u);
  injected_input.push_back({PointerMoved{x, y}});
  injected_input.push_back({PointerButtonEvent{x, y, PointerButton::Primary, true, mods}});
  for (uint32_t i = 1; i <= n; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(n);
    injected_input.push_back({PointerMoved{x + (to_x - x) * t, y + (to_y - y) * t}});
  }
  injected_input.push_back({PointerButtonEvent{to_x, to_y, PointerButton::Primary, false, mods}});
}

// The point comes from the layout recorded when the grid last drew, so it describes the last
// painted frame, not any scrolling since.
std::optional<std::pair<float, float>> UiApp::cell_screen_center(uint32_t row, uint32_t col) const {
  const Document* d = engine_->active_document();
  if (d == nullptr || !grid.last_layout) return std::nullopt;
  const tk::Rect r = grid.last_layout->cell_rect(row, col);
  // The grid paints right-to-left sheets unmirrored until its mirroring step lands, so the centre is
  // where the cell is painted.
  return std::make_pair((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
}

// Each pending capture counts the frames it has waited. It asks the window for a picture only
// after more than two frames have passed and its due time has come; the window later delivers the
// picture as a CapturedFrame event.
void UiApp::tick_control_actions(WindowControl& ctx) {
  const double now = unix_time_ms();
  std::erase_if(pending_captures, [&](PendingCapture& c) {
    ++c.frames;
    if (c.frames > 2 && now >= c.due_ms) {
      ctx.capture_frame(c.id);
      return true;
    }
    return false;
  });
  // While anything is pending, a repaint every 16 ms keeps frames coming so the counts advance and
  // the captured picture arrives.
  if (!pending_captures.empty() || !pending_screenshots.empty()) ctx.request_repaint_after(16);
}

void UiApp::serve_screenshot(WindowControl& ctx) {
  if (pending_screenshots.empty()) return;
  // Each CapturedFrame is matched by its tag to one parked request. That request is answered and
  // removed; frames with an unknown tag are skipped.
  for (const InputEvent& e : ctx.frame_events()) {
    const auto* frame = std::get_if<CapturedFrame>(&e);
    if (frame == nullptr) continue;
    auto it = std::find_if(pending_screenshots.begin(), pending_screenshots.end(),
                           [&](const PendingScreenshot& s) { return s.id == frame->tag; });
    if (it == pending_screenshots.end()) continue;
    PendingScreenshot s = std::move(*it);
    pending_screenshots.erase(it);
    (void)s.reply.send(control::screenshot_reply(*frame, s.path));
  }
  // Expiry is checked after matching, so a picture arriving in the same frame as the deadline is
  // still served, not timed out.
  const double now = unix_time_ms();
  std::erase_if(pending_screenshots, [&](PendingScreenshot& s) {
    if (now < s.deadline_ms) return false;
    (void)s.reply.send(control::error_reply(
        "no frame was presented before the screenshot timeout; make the window visible, use `ui.focus`, then retry "
        "`ui.screenshot`"));
    return true;
  });
}

}  // namespace tabryn::ui
