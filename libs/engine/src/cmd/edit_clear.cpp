// The clear commands: everything, contents (with checkbox cells unchecked or removed), formats,
// comments and hyperlinks of the selected ranges, each range first cut to the sheet's used range.
#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "cmd/edit_commands.h"
#include "cmd/edit_input.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::edit {

namespace {

// Positions reported changed per range; every cell is still cleared past it.
constexpr uint64_t kMaxReportedPerRange = 1000000;
// The number format text that marks a cell as a checkbox; both the contents clear and
// has_checked_checkbox compare a style's num_fmt_text against it.
constexpr std::string_view kCheckbox = "checkbox";

// The five clear kinds; kind_of maps the command's kind text onto them, and any other text gives
// nullopt, which clear turns into an error.
enum class Kind : uint8_t { All, Contents, Formats, Comments, Hyperlinks };

std::optional<Kind> kind_of(std::string_view text) {
  if (text == "all") return Kind::All;
  if (text == "contents") return Kind::Contents;
  if (text == "formats") return Kind::Formats;
  if (text == "comments") return Kind::Comments;
  if (text == "hyperlinks") return Kind::Hyperlinks;
  return std::nullopt;
}

// Takes the larger start and the smaller end on each axis: rows 2..10 against rows 5..20 give rows
// 5..10, while rows 2..3 against rows 5..8 give start 5 past end 3 and so nullopt.
std::optional<RangeRef> intersect(const RangeRef& a, const RangeRef& b) {
  RangeRef r{{std::max(a.start.row, b.start.row), std::max(a.start.col, b.start.col)},
             {std::min(a.end.row, b.end.row), std::min(a.end.col, b.end.col)}};
  if (r.start.row > r.end.row || r.start.col > r.end.col) return std::nullopt;
  return r;
}

// Both corners inside is enough for a rectangle; used so that only merges lying wholly within the
// cleared area are dropped, while a merge straddling its edge stays.
bool inside(const RangeRef& inner, const RangeRef& outer) {
  return outer.contains(inner.start) && outer.contains(inner.end);
}

// Erases the entries of a position-keyed map that lie inside `rect`, walking only its rows.
template <class T>
void erase_inside(std::map<CellRef, T>& m, const RangeRef& rect) {
  // The walk starts at the first key not before rect.start and stops at the first key whose row
  // passes rect.end.row, so it depends on keys being ordered by row first; keys in those rows but
  // outside the column span are stepped over, not erased.
  auto it = m.lower_bound(rect.start);
  while (it != m.end() && it->first.row <= rect.end.row) {
    if (it->first.col >= rect.start.col && it->first.col <= rect.end.col) {
      // erase hands back the following iterator, so the walk goes on without touching an erased
      // one.
      it = m.erase(it);
    } else {
      ++it;
    }
  }
}

// The commit callback of a clear: the ranges, the sheet index, the kind and the checkbox flag, all
// fixed before the commit starts.
struct ClearEdit {
  std::vector<RangeRef> ranges;
  size_t sheet;
  Kind kind;
  // True when a checked checkbox was found in the ranges before clearing; a contents clear then
  // sets every checkbox cell to FALSE instead of emptying it and resetting its style.
  bool has_checked;

  // Each range is cut to the used range, its stored cells are copied out and rewritten for the
  // kind, and then the mutable sheet receives them along with the comment, hyperlink and merge
  // erasures and the changed positions.
  std::expected<void, CmdError> operator()(EditTx& tx) const {
    for (const RangeRef& range : ranges) {
      // Looked up again for each range, after any earlier range's edits went through sheet_mut.
      const Sheet* read = tx.book.sheet(sheet);
      if (!read) return std::unexpected(CmdError::message("no such sheet"));
      const std::optional<RangeRef> used = read->used_range();
      // A sheet with no used range has nothing to clear, so the range is skipped and no positions
      // are reported for it.
      if (!used) continue;
      const std::optional<RangeRef> clip = intersect(range, *used);
      if (!clip) continue;

      std::vector<TakenCell> cells;
      // Comments and hyperlinks live in their own maps, so for those kinds no cells are copied at
      // all.
      if (kind != Kind::Comments && kind != Kind::Hyperlinks) {
        for (CellEntry e : read->cells.iter_range(*clip)) cells.push_back({e.row, e.col, e.cell});
      }
      // A contents clear drops the formula. A checkbox cell becomes FALSE when has_checked is set;
      // otherwise it is emptied and its style goes through derive_general. Any other cell is
      // emptied and keeps its style.
      if (kind == Kind::Contents) {
        for (TakenCell& t : cells) {
          t.cell.formula.reset();
          if (tx.book.styles.style(t.cell.style).num_fmt_text() == kCheckbox) {
            if (has_checked) {
              t.cell.value = Value::boolean(false);
            } else {
              t.cell.value = Value();
              t.cell.style = derive_general(tx.book.styles, t.cell.style);
            }
          } else {
            t.cell.value = Value();
          }
        }
      }

      auto s = tx.sheet_mut(sheet);
      if (!s) return std::unexpected(std::move(s.error()));
      Sheet& sh = **s;
      for (TakenCell& t : cells) {
        switch (kind) {
          // take_cell removes the whole cell: its value, formula and style together.
          case Kind::All: sh.take_cell(t.row, t.col); break;
          case Kind::Formats:
            // Style index 0 replaces the cell's style, while the value and formula are written
            // back unchanged through cells.set.
            t.cell.style = 0;
            sh.cells.set(t.row, t.col, std::move(t.cell));
            break;
          case Kind::Contents: sh.set_cell(t.row, t.col, std::move(t.cell)); break;
          case Kind::Comments:
          case Kind::Hyperlinks: break;
        }
      }
      // Clear all also erases comments, hyperlinks and merges; each of the other kinds erases only
      // its own part.
      if (kind == Kind::All || kind == Kind::Comments) erase_inside(sh.comments, *clip);
      if (kind == Kind::All || kind == Kind::Hyperlinks) erase_inside(sh.hyperlinks, *clip);
      if (kind == Kind::All || kind == Kind::Formats) {
        std::erase_if(sh.merges, [&](const RangeRef& m) { return inside(m, *clip); });
      }

      // Every position of the cut range is counted, including empty ones, but at most
      // kMaxReportedPerRange are reported, in row-major order. For example, 2000 rows × 1000
      // columns give 2,000,000 positions, so only the first 1000 rows are reported; index 1500
      // maps to row start+1, column start+500.
      const uint64_t total = clip->rows() * clip->cols();
      const uint64_t report = std::min(total, kMaxReportedPerRange);
      tx.changed.reserve(tx.changed.size() + report);
      const uint64_t width = clip->cols();
      for (uint64_t i = 0; i < report; ++i) {
        tx.changed.push_back({sheet, uint32_t(clip->start.row + i / width), uint32_t(clip->start.col + i % width)});
      }
    }
    return {};
  }
};

}  // namespace

// Only stored cells holding TRUE are tested. The style checked is the one display::effective_style
// gives for the position, and the first match ends the search.
bool has_checked_checkbox(std::span<const RangeRef> ranges, const Workbook& book, size_t sheet) {
  const Sheet* s = book.sheet(sheet);
  if (!s) return false;
  const std::optional<RangeRef> used = s->used_range();
  if (!used) return false;
  for (const RangeRef& range : ranges) {
    const std::optional<RangeRef> clip = intersect(range, *used);
    if (!clip) continue;
    for (CellEntry e : s->cells.iter_range(*clip)) {
      if (!e.cell.value.is_bool() || !e.cell.value.as_bool()) continue;
      if (display::effective_style(book, *s, e.row, e.col).num_fmt_text() == kCheckbox) return true;
    }
  }
  return false;
}

// The sheet, the ranges and the kind are resolved and checked before the commit, and any error
// from ClearEdit comes back through the commit's result; a successful clear answers null.
RunResult clear(Engine& engine, const nlohmann::json& params, std::string_view kind_text) {
  auto sheet = params::resolve_sheet(engine, params);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  auto ranges = params::resolve_range(engine, params);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  const std::optional<Kind> kind = kind_of(kind_text);
  if (!kind) return std::unexpected(CmdError::message("no such clear kind"));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  // Computed against the workbook before the commit and only for a contents clear, so it reflects
  // the checkboxes as they were before any range was touched.
  const bool has_checked = *kind == Kind::Contents && has_checked_checkbox(*ranges, *doc->book, *sheet);

  const ClearEdit edit{std::move(*ranges), *sheet, *kind, has_checked};
  auto done = engine.commit([&](EditTx& tx) { return edit(tx); });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

RunResult clear_all(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return clear(engine, params, "all");
}
RunResult clear_contents(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return clear(engine, params, "contents");
}
RunResult clear_formats(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return clear(engine, params, "formats");
}
RunResult clear_comments(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return clear(engine, params, "comments");
}
RunResult clear_hyperlinks(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return clear(engine, params, "hyperlinks");
}

}  // namespace tabryn::cmd::edit
