// Running a command: lookup, enabled check, snapshot, the run function under a guard, and the
// bookkeeping no command repeats (journal, undo step, recovery).
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "recalc_bridge.h"
#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/journal.h"

namespace tabryn {

namespace {

// What a command may change that a failure must put back: the active document's workbook and
// selection and, for commands that can move steps, its undo and redo stacks.
struct Snapshot {
  uint64_t doc_id = 0;
  WorkbookRef book;
  Selection selection;
  std::optional<std::vector<UndoEntry>> undo;
  std::optional<std::vector<UndoEntry>> redo;
  uint64_t generation = 0;
};

// The label without every trailing "…" (U+2026).
std::string undo_label(std::string_view label) {
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  while (label.ends_with(kEllipsis)) label.remove_suffix(kEllipsis.size());
  return std::string(label);
}

// Puts the snapshot back on its document, if that is still open. `always_rebuild` rebuilds the
// graph even when the workbook object was not replaced (a breakdown may have left it half-done).
void restore(Engine& engine, const Snapshot& snap, bool always_rebuild) {
  Document* doc = engine.document_by_id(snap.doc_id);
  if (!doc) return;
  const bool replaced = doc->book != snap.book;
  doc->book = snap.book;
  doc->selection = snap.selection;
  if (snap.undo) doc->undo = *snap.undo;
  if (snap.redo) doc->redo = *snap.redo;
  doc->generation = snap.generation;
  if ((replaced || always_rebuild) && doc->calc) recalc::rebuild_graph(*doc->calc, *doc->book);
}

}  // namespace

std::expected<nlohmann::json, CmdError> Engine::run_command(std::string_view id, nlohmann::json params) {
  const CommandDef* found = command::find_command(id);
  if (!found) return std::unexpected(CmdError::unknown_command(id));
  return run_row(*found, std::move(params));
}

std::expected<nlohmann::json, CmdError> Engine::run_row(const CommandDef& row, nlohmann::json params) {
  const CommandDef* def = &row;
  const std::string_view id = def->id;
  if (!def->not_built.empty()) return std::unexpected(CmdError::disabled(id, def->not_built));
  if (auto ok = def->enabled(*this); !ok) return std::unexpected(CmdError::disabled(id, ok.error()));
  if (params.is_null()) params = nlohmann::json::object();
  // The declared parameters are checked before anything is taken, so a refusal leaves no trace.
  if (auto ok = command::check_params(*def, params); !ok) return std::unexpected(std::move(ok.error()));

  // Queries (neither journalled nor undoable) cannot move undo steps, so their snapshot stays one
  // reference and one selection copy.
  const bool may_change = def->journal || def->undoable;
  std::optional<Snapshot> snap;
  if (const Document* d = active_document()) {
    snap.emplace();
    snap->doc_id = d->id;
    snap->book = d->book;
    snap->selection = d->selection;
    snap->generation = d->generation;
    if (may_change) {
      snap->undo = d->undo;
      snap->redo = d->redo;
    }
  }

  const bool outermost = depth_ == 0;
  std::expected<nlohmann::json, CmdError> result = nlohmann::json();
  std::optional<std::string> breakdown;
  ++depth_;
  try {
    result = def->run(*this, *def, params);
  } catch (const std::exception& e) {
    breakdown = e.what();
  } catch (...) {
    breakdown = "panic";
  }
  --depth_;

  if (breakdown) {
    if (snap) restore(*this, *snap, true);
    return std::unexpected(CmdError::internal(id, *breakdown));
  }
  if (!result) {
    // A failed command leaves no trace, even when its run function committed before failing.
    if (snap) restore(*this, *snap, false);
    return result;
  }
  if (!outermost) return result;

  if (def->journal) append_journal(id, params);
  if (snap && def->undoable) {
    Document* doc = document_by_id(snap->doc_id);
    if (doc && doc->book != snap->book) {
      if (doc->undo.size() >= kMaxUndo) doc->undo.erase(doc->undo.begin());
      doc->undo.push_back(UndoEntry{undo_label(def->label), std::move(snap->selection), std::move(snap->book)});
      doc->redo.clear();
      ++doc->generation;
    }
  }
  return result;
}

void Engine::append_journal(std::string_view id, const nlohmann::json& params) {
  if (journal.size() >= kJournalTrimAt) {
    journal.erase(journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(kJournalTrim));
    journal_dropped += kJournalTrim;
  }
  journal.push_back(JournalEntry{std::string(id), journal::params_without_passwords(params)});
}

std::expected<nlohmann::json, std::string> Engine::run_command_text(std::string_view id, nlohmann::json params) {
  auto r = run_command(id, std::move(params));
  if (!r) return std::unexpected(r.error().text());
  return std::move(*r);
}

}  // namespace tabryn
