// Stepping through the workbook's comments, the Comments pane and all-notes display flags, and
// turning every note into a comment.
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/review_commands.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/sheet_region.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::review {

namespace {

using Position = std::tuple<size_t, uint32_t, uint32_t>;  // (sheet index, row, column)

// Every threaded comment of every visible sheet, sheets in order, cells by row then column. Notes
// and hidden sheets are left out.
std::vector<Position> comment_positions(const Workbook& book) {
  // go_to_comment searches this list in order and so needs it ascending by (sheet, row, column).
  // Sheets come in index order, but the order within a sheet is whatever order sheet.comments
  // iterates its cells.
  std::vector<Position> out;
  for (size_t i = 0; i < book.sheets.size(); ++i) {
    const Sheet& sheet = *book.sheets[i];
    // Any visibility other than Visible is skipped, so hidden sheets are never stepped into.
    if (sheet.visibility != SheetVisibility::Visible) continue;
    for (const auto& [cell, comment] : sheet.comments) {
      if (comment.threaded) out.emplace_back(i, cell.row, cell.col);
    }
  }
  return out;
}

// The sheets, of any visibility, that hold at least one note.
std::vector<size_t> sheets_with_notes(const Workbook& book) {
  std::vector<size_t> out;
  for (size_t i = 0; i < book.sheets.size(); ++i) {
    for (const auto& entry : book.sheets[i]->comments) {
      if (!entry.second.threaded) {
        // The break after the first note records each sheet index once, however many notes the
        // sheet holds.
        out.push_back(i);
        break;
      }
    }
  }
  return out;
}

RunResult go_to_comment(Engine& engine, bool forward) {
  Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  const std::vector<Position> list = comment_positions(*doc->book);
  if (list.empty()) return std::unexpected(CmdError::message("There are no comments in this workbook."));
  // The starting point is the active cell of the selection, in the same (sheet, row, column) form
  // as the list.
  const Position here{doc->book->active_sheet, doc->selection.active.row, doc->selection.active.col};
  // The ends of the list serve as wrap-around targets when no comment lies strictly past the
  // active cell. For example, with comments at (0,2,1) and (1,0,0) and the active cell at (1,5,5),
  // nothing is greater, so forward wraps to (0,2,1).
  Position target = forward ? list.front() : list.back();
  if (forward) {
    for (const Position& p : list) {
      // Tuples compare by sheet, then row, then column. The strict comparison means a comment on
      // the active cell itself is passed over rather than selected again.
      if (p > here) {
        target = p;
        break;
      }
    }
  } else {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (*it < here) {
        target = *it;
        break;
      }
    }
  }
  const auto [sheet_index, row, col] = target;
  // The sheet is activated first because the new selection is stored against the document and
  // refers to the active sheet.
  doc->activate_sheet(sheet_index);
  const Sheet& sheet = *doc->book->sheet(sheet_index);
  Selection sel = Selection::single_cell(row, col);
  // Widens the single cell to cover any merged area it belongs to.
  expand_to_merges(sel.ranges, sheet);
  doc->selection = std::move(sel);
  return nlohmann::json{{"sheet", sheet.name}, {"cell", CellRef{row, col}.fmt_a1()}};
}

// The new state of a display flag: "on" when it is a boolean, else the opposite of the current.
bool toggled(const nlohmann::json& p, bool current) { return params::get_bool(p, "on").value_or(!current); }

}  // namespace

std::expected<void, std::string> has_comments(const Engine& engine) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(std::string("no workbook open"));
  // Uses the same list as go_to_comment, so the command is enabled exactly when stepping would
  // find a target.
  if (comment_positions(*doc->book).empty()) {
    return std::unexpected(std::string("there are no comments in this workbook"));
  }
  return {};
}

RunResult previous_comment(Engine& engine, const CommandDef&, const nlohmann::json&) {
  return go_to_comment(engine, false);
}

RunResult next_comment(Engine& engine, const CommandDef&, const nlohmann::json&) {
  return go_to_comment(engine, true);
}

RunResult show_comments(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  engine.comments_pane = toggled(p, engine.comments_pane);
  return nlohmann::json{{"on", engine.comments_pane}};
}

RunResult show_all_notes(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  engine.all_notes = toggled(p, engine.all_notes);
  return nlohmann::json{{"on", engine.all_notes}};
}

RunResult convert_to_comments(Engine& engine, const CommandDef&, const nlohmann::json&) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  const std::vector<size_t> sheets = sheets_with_notes(*doc->book);
  // With no notes, the early return skips commit and reports zero without opening a transaction.
  if (sheets.empty()) return nlohmann::json{{"converted", 0}};
  size_t converted = 0;
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    // The count is reset inside the transaction body so it reflects only the run that commits.
    converted = 0;
    for (size_t index : sheets) {
      auto s = tx.sheet_mut(index);
      if (!s) return std::unexpected(CmdError::message("no such sheet"));
      for (auto& entry : (*s)->comments) {
        Comment& c = entry.second;
        if (c.threaded) continue;
        c.threaded = true;
        // A converted note is hidden, so it no longer shows on the sheet the way a visible note
        // did.
        c.visible = false;
        ++converted;
      }
    }
    return {};
  });
  // If the commit fails, its error is passed on and the count is discarded.
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json{{"converted", converted}};
}

}  // namespace tabryn::cmd::review
