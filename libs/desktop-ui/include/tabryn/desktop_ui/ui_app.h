// The whole state of the desktop interface: the engine with every workbook, the settings, the
// overlays (dialog, File view, message box, notice, toast), the editing bookkeeping and the channels
// through which other threads reach the interface. Everything runs on the UI thread.
#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/desktop_ui/fonts.h"
#include "tabryn/desktop_ui/grid_layout.h"
#include "tabryn/desktop_ui/tk_ui.h"
#include "tabryn/core/channel.h"
#include "tabryn/desktop_ui/host_services.h"
#include "tabryn/desktop_ui/input.h"
#include "tabryn/desktop_ui/ui_state.h"

namespace tabryn {
class Engine;
}

namespace tabryn::ui {

class WindowControl;
namespace detail {
class FontAtlas;
}

enum class CellMode : uint8_t { Ready, Enter, Edit, Point };

struct MessageBoxState {
  std::string title;
  std::string text;
};
struct Toast {
  std::string text;
  double raised_ms = 0;
};
struct NoticeAction {
  std::string label;
  std::string target;
};
struct Notice {
  std::string text;
  std::optional<NoticeAction> action;
  bool warning = false;
};
// One field of a form dialog, in display order.
struct FormField {
  enum class Kind : uint8_t { Choice, Number, Text };
  Kind kind = Kind::Text;
  std::string key;
  std::string label;
  std::vector<std::pair<std::string, std::string>> options;  // (value, label) of a choice
};
// An open dialog: a form of declared fields with an OK command, or a hand-written dialog
// (no fields, no OK command) whose values the control channel and its body set.
struct DialogState {
  std::string id;
  std::string title;
  std::string ok_command;  // empty for dialogs driven by their own commands
  nlohmann::json values = nlohmann::json::object();
  std::string tab;
  std::string search;
  std::vector<FormField> fields;
  std::optional<nlohmann::json> payload;
  size_t selected = 0;
  std::shared_ptr<DialogState> return_to;  // reopened when this one closes
  bool reveal_password = false;

  // A hand-written dialog seeded with the entries of `initial` when it is a non-empty object.
  static DialogState custom(std::string id, std::string title, const nlohmann::json& initial);
  // Stores a value; Zoom's "preset" also sets "percent" when it reads as a number.
  void set_value(const std::string& key, nlohmann::json value);
};
// What a dialog leaves behind when it closes: its password values are overwritten and emptied.
void close_dialog_state(DialogState& d);

// The File view: its page (0 home, 1 new, 2 open, 3 info, 4 saveAs, 5 print, 6 export, 7 options).
struct BackstageState {
  uint8_t page = 0;
  std::string format = "xlsx";
};
// An open cell edit: the cell of its own sheet and document, its text and caret (in characters).
struct EditorState {
  uint64_t document_id = 0;
  size_t sheet = 0;
  uint32_t row = 0;
  uint32_t col = 0;
  std::string text;
  size_t caret = 0;
  bool in_formula_bar = false;
  // Point mode: the bytes of the text holding the reference placed last by pointing, the cell
  // pointed last, and whether a pointer click placed it.
  std::optional<std::pair<size_t, size_t>> pointed_span;
  std::optional<CellRef> pointed_cell;
  bool pointed_by_pointer = false;
};

// A request from a control connection, answered by one JSON value on `reply`.
struct ControlRequest {
  core::Sender<nlohmann::json> reply;
  std::string method;
  nlohmann::json params;
};
struct PendingCapture {
  uint64_t id = 0;
  double due_ms = 0;
  uint32_t frames = 0;
};
struct PendingScreenshot {
  core::Sender<nlohmann::json> reply;
  std::optional<std::string> path;
  uint64_t id = 0;
  double deadline_ms = 0;
};

struct RectF {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
};

// The outcome of one control request: a reply now, or a screenshot parked for a later frame.
struct HandlerOutcome {
  std::optional<nlohmann::json> reply;
  std::optional<std::string> screenshot_path;  // with no reply: a screenshot is pending
};

// File view page names in page order.
inline constexpr std::string_view kBackstagePages[] = {"home", "new", "open", "info", "saveAs", "print", "export", "options"};
std::optional<uint8_t> parse_backstage_page(std::string_view text);

// Limits of simulated input: clicks per request and steps per drag.
inline constexpr uint32_t kMaxClickCount = 100;
inline constexpr uint32_t kMaxDragSteps = 1000;
// Screenshot timing: the capture is asked for no sooner than this after the request, and the reply
// waits at most kScreenshotDeadlineMs.
inline constexpr double kCaptureDelayMs = 100;
inline constexpr double kScreenshotDeadlineMs = 8000;
// AutoSave runs no more often than this.
inline constexpr double kAutoSaveMs = 2000;

class UiApp {
 public:
  UiApp(std::unique_ptr<Engine> engine, HostServices host);
  ~UiApp();
  UiApp(const UiApp&) = delete;
  UiApp& operator=(const UiApp&) = delete;

  Engine& engine() { return *engine_; }
  const Engine& engine() const { return *engine_; }

  // ---- per frame ----
  void frame_logic(WindowControl& ctx);
  void show(WindowControl& ctx);
  void take_injected_events(RawInput& raw);
  // Between frames, before the toolkit's frame starts: installs the fonts when the per-frame logic
  // asked for them, and rebuilds the atlas when new sizes or characters appeared. True when the
  // atlas changed (the renderer uploads it again).
  bool prepare_frame();
  // Reads the fonts of the current language on a thread of its own while the window opens; the
  // first installation takes the result instead of reading the files itself.
  void start_font_prefetch();

  // ---- opening, moving, views ----
  void open_path(const std::string& path);
  void move_selection(int64_t dr, int64_t dc);
  void open_backstage(uint8_t page);
  void store_view_state();
  std::pair<float, float> sheet_view() const;
  std::pair<float, float>* sheet_view_mut();

  // ---- messages ----
  void show_error(std::string error);
  void show_open_notice(const nlohmann::json& reply);
  void begin_toolkit_frame(WindowControl& ctx, bool dark);
  void show_notice_bar(WindowControl& ctx, RectF bar);
  // Enter or Escape in the frame's input dismisses the box, whatever holds the keyboard focus.
  void show_message_box(WindowControl& ctx, float width, float height, bool keys_dismiss);
  // Drawn until more than kToastMs after it was raised; never before the grid's first layout.
  void show_toast(WindowControl& ctx);
  // The dialog host: the window, its body, OK and Cancel, Escape, and the chain of dialogs.
  void show_dialog(WindowControl& ctx, float width, float height);
  // Puts the frame's dialog back: kept open it returns to the slot, or, when another dialog opened
  // during the frame, becomes that one's return_to (except Go To, which hands over for good);
  // closed, it is wiped and its return_to opens.
  void put_back_dialog(DialogState d, bool keep_open);
  // The form dialog `id` when one is declared, seeded from the active sheet.
  std::optional<DialogState> open_form_dialog(const std::string& id);

  // ---- command runner ----
  void run_command(const std::string& id, nlohmann::json params);
  std::expected<nlohmann::json, std::string> run_command_reply(const std::string& id, nlohmann::json params);
  std::expected<nlohmann::json, std::string> execute(const std::string& id, nlohmann::json params);
  void run_dialog_target(const std::string& target, nlohmann::json params);
  void apply_pending_effects();
  void finish_open(const std::optional<std::string>& path, const nlohmann::json& reply);

  // ---- cell editor (the least the control channel needs) ----
  void begin_cell_edit(std::optional<std::string> text, bool in_formula_bar);
  // Commits the open edit through "cell.set" on the edit's own sheet and moves by (dr, dc). No
  // open edit: success. A failure leaves the edit open and the message box showing.
  bool write_cells(int64_t dr, int64_t dc);
  void cancel_cell_edit();

  // ---- control channel ----
  void pump_control_requests(WindowControl& ctx);
  HandlerOutcome handle_control_request(WindowControl& ctx, const std::string& method, const nlohmann::json& params);
  nlohmann::json report_ui_state(WindowControl& ctx) const;
  nlohmann::json command_list(const nlohmann::json& params) const;
  void queue_click(float x, float y, PointerButton button, uint32_t count, Modifiers mods);
  void queue_drag(float x, float y, float to_x, float to_y, uint32_t steps, Modifiers mods);
  std::optional<std::pair<float, float>> cell_screen_center(uint32_t row, uint32_t col) const;
  void tick_control_actions(WindowControl& ctx);
  void serve_screenshot(WindowControl& ctx);

  // ---- state (a plain record: the Parts that own each member read and write it) ----
  CellMode cell_mode = CellMode::Ready;
  UiState ui_state;
  std::optional<DialogState> dialog;
  std::optional<BackstageState> backstage;
  std::optional<MessageBoxState> message;
  std::optional<Toast> toast;
  std::optional<Notice> notice;
  // The toolkit adapter's state and this frame's recorded shapes, flushed at the frame's end.
  tk::Context tk_ctx;
  tk::ShapeList tk_shapes;
  std::vector<InputEvent> tk_frame_events;
  std::optional<EditorState> editor;
  std::optional<size_t> selected_object;
  bool scroll_to_active = false;
  bool autosave = false;
  double last_autosave_ms = 0;
  std::map<std::pair<uint64_t, size_t>, std::pair<float, float>> sheet_views;
  std::optional<std::string> copied_text;
  std::optional<std::string> cut_text;
  std::optional<std::string> window_title;
  HostServices host;
  std::optional<core::Receiver<uint8_t>> desktop_theme;
  uint8_t desktop_dark = 2;
  std::optional<core::Receiver<ControlRequest>> control_requests;
  std::deque<InputBatch> injected_input;
  std::vector<PendingCapture> pending_captures;
  std::vector<PendingScreenshot> pending_screenshots;
  uint64_t capture_serial = 0;
  bool fonts_installed = false;
  bool fonts_ready = false;
  uint8_t fonts_for = 2;
  // Where fonts are looked for; the process's own environment when unset.
  std::optional<theme::FontEnv> font_env;
  // The fonts the next prepare_frame installs: Japanese Han forms or not.
  std::optional<bool> font_install_japanese;
  std::shared_ptr<detail::FontAtlas> font_atlas;
  std::optional<std::pair<bool, std::future<std::pair<theme::FontDefinitions, theme::FontWarnings>>>> font_prefetch;
  theme::FontWarnings font_warnings;
  double frame_ms = 0;
  double grid_ms = 0;
  double fps = 0;
  double last_frame_ms = 0;
  // The grid's gesture, click tracker, hover and last layout, kept between frames.
  grid::GridState grid;
  // The grid's area and the rectangle of its cells, recorded when it last laid itself out.
  std::optional<RectF> grid_area;
  std::optional<RectF> grid_cells;
  // The toolkit's theme preference: 0 system, 1 light, 2 dark; and its zoom factor.
  uint8_t theme_preference = 0;
  bool visuals_applied = false;
  float zoom_factor = 1.0f;
  // Whether the last layout drew anything (the first frame after start-up draws nothing).
  bool drew_content = false;

 private:
  void route_keys(WindowControl& ctx);

  std::unique_ptr<Engine> engine_;
};

}  // namespace tabryn::ui
