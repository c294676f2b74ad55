// The engine: the one object through which workbooks change. It owns the open documents, the
// preferences, the journal, the requests to the front end and the state commands keep between
// calls, and runs every command (lookup, enabled check, snapshot, journal, undo step, recovery).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/document.h"
#include "tabryn/engine/edit_tx.h"

namespace tabryn {

struct CommandDef;

// Undo steps kept per document.
inline constexpr size_t kMaxUndo = 100;
// When the journal holds this many entries before an append, its oldest kJournalTrim are dropped.
inline constexpr size_t kJournalTrimAt = 10000;
inline constexpr size_t kJournalTrim = 5000;
// Sheets a new workbook may be given through the preferences.
inline constexpr uint64_t kMaxSheetsInNewWorkbook = 255;

// The preferences the engine reads.
// The user's preferences, with the defaults of a new engine (keys of prefs.json in comments).
struct Prefs {
  std::string enter_direction = "down";      // "enterDirection"
  bool autocomplete = true;                  // "autocomplete"
  std::string user_name = "Tabryn User";     // "userName"
  std::string default_font = "Calibri";      // "defaultFont"
  float default_font_size = 11.0f;           // "defaultFontSize"
  uint64_t sheets_in_new_workbook = 1;       // "sheetsInNewWorkbook"
  bool r1c1 = false;                         // "r1c1"
  std::vector<std::string> user_dictionary;  // "userDictionary"
  bool formula_bar = true;                   // "formulaBar"
};

// The desktop cell editor's interaction mode.
enum class EntryMode : uint8_t { Ready, Enter, Edit, Point };

// A journalled command: its id and its parameters without secrets.
struct JournalEntry {
  std::string id;
  nlohmann::json params;
};

// A request of a command to its front end ("save", "open", "notice").
struct UiRequest {
  std::string name;
  nlohmann::json params;
};

// What "edit.copy" and "edit.cut" hold; the editing commands own its contents.
struct Clipboard {
  std::string text;             // the tab-separated text of `range` at copy time
  std::vector<RangeRef> ranges; // the trimmed ranges of a several-range copy; empty for one range
  WorkbookRef book;             // holds the copied cells; shared, so later edits never reach it
  size_t sheet = 0;             // index into `book`
  uint64_t sheet_uid = 0;       // Sheet::uid of that sheet: a move finds it again wherever it went
  RangeRef range;               // the copied range on that sheet
  RangeRef requested_range;     // the first range as the command received it, before trimming
  uint64_t document_id = 0;     // id of the source document
  bool cut = false;
};

// Formats picked up by the format painter; the source workbook is shared, so later edits leave it.
struct FormatPainterSource {
  WorkbookRef book;
  size_t sheet = 0;
  RangeRef range;
  bool sticky = false;
};

class Engine {
 public:
  explicit Engine(Prefs p = {}) : prefs(p) {}
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // ---- fields, in their stored order ----
  std::optional<uint64_t> recording;
  std::vector<Document> documents;
  Prefs prefs;
  std::vector<JournalEntry> journal;
  // Entries dropped from the front of the journal so far: journal[i] is entry number
  // journal_dropped + i of the engine's life, a position that trimming never shifts.
  uint64_t journal_dropped = 0;
  std::vector<UiRequest> ui_requests;
  std::vector<uint64_t> hidden_windows;
  std::string draw_tool;
  std::string pen_color;
  std::optional<Clipboard> clipboard;
  std::optional<FormatPainterSource> format_painter;
  std::optional<nlohmann::json> last_find;
  size_t active = 0;
  float pen_width = 0.0f;
  bool comments_pane = false;
  bool all_notes = false;
  // The page-layout view's rulers are hidden: an application setting, the same for every document.
  bool hide_ruler = false;
  EntryMode mode = EntryMode::Ready;

  // ---- documents ----

  bool has_active() const noexcept { return active < documents.size(); }
  Document* active_document() noexcept { return has_active() ? &documents[active] : nullptr; }
  const Document* active_document() const noexcept { return has_active() ? &documents[active] : nullptr; }
  // The open document with that id, or null.
  Document* document_by_id(uint64_t id) noexcept;

  // A blank workbook "Book<n>" (smallest n not used by a never-saved document) with the preferred
  // number of sheets; it becomes the active document. Returns its index.
  size_t new_workbook();
  // Closes the document at `index` (nothing past the end); the active index is clamped, and the
  // index leaves hidden_windows while higher indexes there move down by one.
  void close_document(size_t index);

  // ---- commands ----

  // Runs the command `id`. A row that is not built, or whose enabled check fails, is Disabled; a
  // required declared parameter that is missing or not of its kind is InvalidParams "missing `x`"
  // (command::check_params); neither runs anything. A null `params` becomes {}. A failure, or an
  // exception escaping the run function, leaves the active document's workbook and selection, its undo and redo stacks and the
  // journal as they were. A command run from inside another command's run function is neither
  // journalled nor given an undo step of its own: the outer command is one step.
  std::expected<nlohmann::json, CmdError> run_command(std::string_view id, nlohmann::json params);
  // run_command for a row given directly (the lookup skipped), so tools and tests can run rows that
  // are not in the static table with the same bookkeeping.
  std::expected<nlohmann::json, CmdError> run_row(const CommandDef& def, nlohmann::json params);
  // The same with the error as its text.
  std::expected<nlohmann::json, std::string> run_command_text(std::string_view id, nlohmann::json params);
  // Appends one entry (its parameters without secrets), first dropping the oldest kJournalTrim
  // entries when the journal holds kJournalTrimAt.
  void append_journal(std::string_view id, const nlohmann::json& params);
  // run_command calls in progress: 1 inside the run function of an outermost command.
  uint32_t run_depth() const noexcept { return depth_; }

  // The one way an editing command changes the active workbook: runs `edit` on a working copy, then
  // completes and checks it, recalculates, refits rows and installs it with the edited selection.
  // Any failure leaves the document untouched. `edit` is (EditTx&) -> std::expected<T, CmdError>.
  template <class F>
  auto commit(F&& edit) -> std::invoke_result_t<F&, EditTx&>;

 private:
  using ErasedEdit = std::expected<void, CmdError> (*)(void*, EditTx&);
  std::expected<void, CmdError> commit_erased(ErasedEdit fn, void* ctx);

  uint32_t depth_ = 0;  // run_command calls in progress
};

template <class F>
auto Engine::commit(F&& edit) -> std::invoke_result_t<F&, EditTx&> {
  using Result = std::invoke_result_t<F&, EditTx&>;
  using T = typename Result::value_type;
  struct Ctx {
    F* edit;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> out;
  } ctx{&edit, std::nullopt};
  auto status = commit_erased(
      [](void* p, EditTx& tx) -> std::expected<void, CmdError> {
        auto* c = static_cast<Ctx*>(p);
        auto r = (*c->edit)(tx);
        if (!r) return std::unexpected(std::move(r.error()));
        if constexpr (std::is_void_v<T>) {
          c->out.emplace(true);
        } else {
          c->out.emplace(std::move(*r));
        }
        return {};
      },
      &ctx);
  if (!status) return std::unexpected(std::move(status.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*ctx.out);
  }
}

}  // namespace tabryn
