// Inserting and deleting cells with a shift, inserting the copied cells, and moving whole columns.
#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "cmd/sheet_commands.h"
#include "tabryn/engine/ops/sheet_shift.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::sheet {

namespace {

// The refusal returned by `check_cell_shift_tables`.
constexpr std::string_view kTableInTheWay =
    "This operation isn't allowed: it would shift cells in a table on your worksheet.";

// Turns zero-based rows into one-based text, so (2, 4) gives "3:5"; widening to 64 bits keeps the
// +1 from overflowing on the last row.
std::string rows_text(uint32_t first, uint32_t last) {
  return std::to_string(uint64_t(first) + 1) + ":" + std::to_string(uint64_t(last) + 1);
}
// Column letters for the first and last column, in the same first:last form that the column
// commands take.
std::string cols_text(uint32_t first, uint32_t last) {
  return core::column_letters(first) + ":" + core::column_letters(last);
}

// The refusal of a cell shift that would move part of a table, or nothing.
std::optional<std::string_view> check_cell_shift_tables(const std::vector<Table>& tables, const RangeRef& block,
                                                        bool horizontal, bool insert) {
  // A horizontal shift fails when a table shares rows with the block, reaches the block's first
  // column or lies to the right of it, and sticks out above or below the block. Block B2:C3
  // against table A1:E5 fails; table B2:E3 passes, because it moves whole.
  const uint32_t r1 = block.start.row, r2 = block.end.row, c1 = block.start.col, c2 = block.end.col;
  for (const Table& t : tables) {
    const uint32_t t1 = t.range.start.row, t2 = t.range.end.row, u1 = t.range.start.col, u2 = t.range.end.col;
    bool fails = false;
    if (horizontal) {
      fails = t2 >= r1 && t1 <= r2 && u2 >= c1 && (t1 < r1 || t2 > r2);
    } else {
      // A vertical shift fails when a table shares columns with the block, ends at or below the
      // block's first row, and sticks out to the left or right. Deleting also fails when a table's
      // header row lies in the deleted rows while its body runs on below them.
      const bool in_the_way = u1 <= c2 && u2 >= c1 && t2 >= r1;
      fails = in_the_way && (u1 < c1 || u2 > c2);
      if (!insert && in_the_way && t.header_row && t1 >= r1 && t1 <= r2 && t2 > r2) fails = true;
    }
    if (fails) return kTableInTheWay;
  }
  return std::nullopt;
}

Reply shift_cells(Engine& engine, const nlohmann::json& params, bool insert) {
  // The default shift is down for insert and up for delete.
  const std::string shift = params::get_str(params, "shift").value_or(insert ? "down" : "up");
  auto ranges = params::resolve_range(engine, params);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  // Only the first rectangle is used; an empty list falls back to A1.
  const RangeRef block = ranges->empty() ? RangeRef::cell({0, 0}) : ranges->front();
  // Row and column shifts become whole-line inserts or deletes over the block's rows or columns,
  // going through the same code as the line commands.
  if (shift == "row" || shift == "entireRow") {
    const nlohmann::json lines{{"rows", rows_text(block.start.row, block.end.row)}};
    return insert ? insert_lines(engine, lines, Axis::Rows) : delete_lines(engine, lines, Axis::Rows);
  }
  if (shift == "column" || shift == "entireColumn") {
    const nlohmann::json lines{{"cols", cols_text(block.start.col, block.end.col)}};
    return insert ? insert_lines(engine, lines, Axis::Cols) : delete_lines(engine, lines, Axis::Cols);
  }
  // Only "right" on insert or "left" on delete shifts sideways; any other value, including a
  // sideways word for the other direction, shifts vertically.
  const bool horizontal = shift == (insert ? "right" : "left");
  auto index = params::resolve_sheet(engine, params);
  if (!index) return std::unexpected(std::move(index.error()));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  // If the index names no sheet, the table check is skipped and the commit's `sheet_mut` reports
  // the error.
  if (const Sheet* s = doc->book->sheet(*index)) {
    if (auto refusal = check_cell_shift_tables(s->tables, block, horizontal, insert)) {
      return std::unexpected(CmdError::message(std::string(*refusal)));
    }
  }
  // The clipboard of the active document is dropped only after the commit succeeds.
  auto done = engine.commit([&](EditTx& tx) { return shift_cells_edit(tx, *index, block, horizontal, insert); });
  if (!done) return std::unexpected(std::move(done.error()));
  drop_clipboard_of_active_document(engine);
  return nlohmann::json(nullptr);
}

// ---- moving columns ----

struct ColumnMove {
  // `before` is the destination column counted before the move; `width` is the number of columns
  // moved; `active_row` keeps the row of the active cell for the selection after the move.
  size_t sheet = 0;
  uint32_t before = 0;
  uint32_t width = 0;
  uint32_t source_first = 0;  // after the insertion
  // The first column the moved block occupies once the emptied source has been deleted.
  uint32_t final_first = 0;
  uint32_t active_row = 0;
};

// Insert empty columns at the destination, move the source columns into them, delete the emptied
// source: cells and objects step by step, and every reference text once through the three changes.
std::expected<nlohmann::json, CmdError> move_columns_edit(EditTx& tx, const ColumnMove& m) {
  auto sm = tx.sheet_mut(m.sheet);
  if (!sm) return std::unexpected(std::move(sm.error()));
  Sheet& s = **sm;
  const std::string name = s.name;
  // Step one opens `width` empty columns at `before`; everything from `before` onward shifts
  // right, which is why `source_first` is given after the insertion.
  insert_lines_in_sheet(s, Axis::Cols, m.before, m.width, false);

  // The source covers every row of the shifted source columns.
  const RangeRef source{{0, m.source_first}, {kLastRow, m.source_first + m.width - 1}};
  // Maps a source column to the same offset inside the opened columns: with `before` 1 and
  // `source_first` 5, column 6 maps to 2.
  auto to_col = [&](uint32_t col) { return m.before + (col - m.source_first); };
  // Pictures, cells and column records are taken out of the source before anything is written into
  // the destination.
  auto pictures = collect_pictures_in_rect(s.cell_pictures, source);
  std::vector<TakenCell> cells = s.take_range(source);
  auto records = take_line_infos(s.cols, m.source_first, 0, m.width);
  // The same Move edit moves the sheet's block-bound objects here and is the middle step of the
  // reference rewrite below.
  const StructuralEdit moved = StructuralEdit::Move{source, CellRef{0, m.before}};
  shift_objects_for_block(s, moved);
  // Charts, images and shapes anchored to a cell in the source follow it to the destination;
  // absolute anchors stay where they are.
  auto follow = [&](Anchor& a) {
    if (a.mode != AnchorMode::Absolute && source.contains({0, a.cell.col})) a.cell.col = to_col(a.cell.col);
  };
  for (Chart& c : s.charts) follow(c.anchor);
  for (Image& i : s.images) follow(i.anchor);
  for (Shape& sh : s.shapes) follow(sh.anchor);
  // Each moved cell marks both its old and its new position as changed.
  for (TakenCell& t : cells) {
    tx.changed.push_back({m.sheet, t.row, t.col});
    tx.changed.push_back({m.sheet, t.row, to_col(t.col)});
    s.cells.set(t.row, to_col(t.col), std::move(t.cell));
  }
  for (auto& [at, picture] : pictures) s.cell_pictures.insert_or_assign(CellRef{at.row, to_col(at.col)}, picture);
  // Column records are keyed by their offset from `source_first` and placed at the same offset
  // from `before`.
  for (auto& [offset, info] : records) s.cols.insert_or_assign(m.before + offset, std::move(info));

  // Step three deletes the emptied source columns, shifting the columns to their right back left.
  delete_lines_in_sheet(s, Axis::Cols, m.source_first, m.width);
  // References are rewritten once through the same three edits in the same order as the cells, so
  // every reference text ends up pointing where its cells went.
  const StructuralEdit changes[] = {StructuralEdit::Insert{m.before, m.width, Axis::Cols}, moved,
                                    StructuralEdit::Delete{m.source_first, m.width, Axis::Cols}};
  shift_workbook_refs(tx.book, name, changes);

  // The selection becomes the whole moved columns, with the active cell kept on its row in the
  // first moved column.
  const uint32_t last = m.final_first + m.width - 1;
  tx.selection.ranges = {RangeRef{{0, m.final_first}, {kLastRow, last}}};
  tx.selection.active = tx.selection.anchor = CellRef{m.active_row, m.final_first};
  // The run function has checked the sheet's column permissions, as for inserting and deleting.
  tx.structural = true;
  tx.skip_protection = true;
  // Returns the moved columns in their final position.
  return nlohmann::json{{"cols", cols_text(m.final_first, last)}};
}

// ---- inserting the copied cells ----

bool whole_rows(const RangeRef& r) { return r.start.col == 0 && r.end.col == kLastCol; }
// A range that is both whole rows and whole columns is the whole sheet, which
// `insert_copied_cells` refuses earlier.
bool whole_cols(const RangeRef& r) { return r.start.row == 0 && r.end.row == kLastRow; }

// A linear search that returns the current position of the sheet with this uid, or nullopt if that
// sheet is gone.
std::optional<size_t> sheet_by_uid(const Workbook& book, uint64_t uid) {
  for (size_t i = 0; i < book.sheets.size(); ++i) {
    if (book.sheets[i]->uid == uid) return i;
  }
  return std::nullopt;
}

// `block` is the inserted region to select afterwards; `result` is the reply of the paste.
struct Pasted {
  RangeRef block;
  nlohmann::json result;
};

// Runs named commands in turn: one that opens room (insert columns, rows or cells), then
// edit.pasteSpecial, then, for a cut of whole lines in the same document, a delete of the source.
// Each step goes through the engine, so each runs its command's own checks.
std::expected<Pasted, CmdError> insert_clipboard_block(Engine& engine, Clipboard clip, size_t index, CellRef at,
                                                       const std::string& shift, bool same_document_cut) {
  // `copied` is the area the user asked to copy and `data` is the area actually held. The paste
  // lands at the same offset from `at`: with copied columns C:D, data starting at C4 and `at` in
  // column F, the paste goes to F4.
  const RangeRef copied = clip.requested_range;
  const RangeRef data = clip.range;
  CellRef paste = at;
  RangeRef block;
  uint32_t inserted = 0;
  const bool rows = whole_rows(copied), cols = whole_cols(copied);
  if (cols) {
    // The last new column is clamped to the sheet, so copying three columns with `at` one before
    // the last column inserts only two.
    const uint32_t last = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(at.col) + copied.cols() - 1, kLastCol));
    auto r = engine.run_command("home.insertColumns", {{"cols", cols_text(at.col, last)}, {"sheet", index}});
    if (!r) return std::unexpected(std::move(r.error()));
    inserted = last - at.col + 1;
    paste = {data.start.row, data.start.col >= copied.start.col ? at.col + (data.start.col - copied.start.col) : at.col};
    block = {{0, at.col}, {kLastRow, last}};
  } else if (rows) {
    const uint64_t h = copied.rows();
    auto r = engine.run_command("home.insertRows", {{"rows", std::to_string(uint64_t(at.row) + 1) + ":" +
                                                                 std::to_string(uint64_t(at.row) + h)},
                                                    {"sheet", index}});
    if (!r) return std::unexpected(std::move(r.error()));
    // The row count is clamped the same way for the selection block and for `inserted`.
    const uint32_t last = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(at.row) + h - 1, kLastRow));
    inserted = last - at.row + 1;
    paste = {data.start.row >= copied.start.row ? at.row + (data.start.row - copied.start.row) : at.row, data.start.col};
    block = {{at.row, 0}, {last, kLastCol}};
  } else {
    // A block that is neither whole rows nor whole columns keeps the size of the data and must fit
    // below and to the right of `at`; otherwise the command fails before anything is inserted.
    const uint64_t last_row = uint64_t(at.row) + data.rows() - 1, last_col = uint64_t(at.col) + data.cols() - 1;
    if (last_row > kLastRow || last_col > kLastCol) {
      return std::unexpected(CmdError::message("The copied cells don't fit on the sheet at this position."));
    }
    block = {at, {uint32_t(last_row), uint32_t(last_col)}};
    auto r = engine.run_command("home.insertCells", {{"range", block.fmt_a1()}, {"shift", shift}, {"sheet", index}});
    if (!r) return std::unexpected(std::move(r.error()));
  }

  std::optional<size_t> source_index;
  // A cut in the same document points the clipboard at the workbook after the insertion and at the
  // source sheet's current index, found again by uid.
  if (same_document_cut) {
    const Document* doc = engine.active_document();
    source_index = sheet_by_uid(*doc->book, clip.sheet_uid);
    if (!source_index) return std::unexpected(CmdError::message("The copied sheet no longer exists."));
    // When the cut lies on the same sheet at or after the insertion point, its lines shifted by
    // `inserted`. For example, cut rows 10:12 with three rows inserted at row 4 now sit at rows
    // 13:15.
    if (*source_index == index && (rows || cols)) {
      auto move = [&](RangeRef& r) {
        uint32_t& a = rows ? r.start.row : r.start.col;
        uint32_t& b = rows ? r.end.row : r.end.col;
        const uint32_t limit = rows ? kLastRow : kLastCol;
        a = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(a) + inserted, limit));
        b = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(b) + inserted, limit));
      };
      if ((rows ? copied.start.row >= at.row : copied.start.col >= at.col)) {
        move(clip.range);
        move(clip.requested_range);
      }
    }
    clip.book = doc->book;
    clip.sheet = *source_index;
  }
  // The edited copy replaces the engine clipboard, so the paste reads it.
  engine.clipboard = clip;

  auto result = engine.run_command("edit.pasteSpecial", {{"what", "all"}, {"at", paste.fmt_a1()}, {"sheet", index}});
  if (!result) return std::unexpected(std::move(result.error()));

  // Deleting the source lines after pasting turns the cut into a move.
  if (same_document_cut && (rows || cols)) {
    const RangeRef src = clip.requested_range;
    auto r = rows ? engine.run_command("home.deleteRows", {{"rows", rows_text(src.start.row, src.end.row)},
                                                           {"sheet", *source_index}})
                  : engine.run_command("home.deleteColumns", {{"cols", cols_text(src.start.col, src.end.col)},
                                                              {"sheet", *source_index}});
    if (!r) return std::unexpected(std::move(r.error()));
    // A deletion above or left of the block on the same sheet pulls it back: cut rows 2:3 inserted
    // at row 10 leave the pasted block at rows 8:9.
    if (*source_index == index) {
      const uint32_t deleted = rows ? src.end.row - src.start.row + 1 : src.end.col - src.start.col + 1;
      if (rows && src.end.row < block.start.row) {
        block.start.row -= deleted;
        block.end.row -= deleted;
      } else if (cols && src.end.col < block.start.col) {
        block.start.col -= deleted;
        block.end.col -= deleted;
      }
    }
  }
  return Pasted{block, std::move(*result)};
}

}  // namespace

// Moves cells only inside the block's rows (sideways) or columns (vertically), then shifts objects
// and workbook references with one shared StructuralEdit. Unlike the column move, it does not set
// `skip_protection`.
std::expected<void, CmdError> shift_cells_edit(EditTx& tx, size_t index, const RangeRef& block, bool horizontal, bool insert) {
  auto sm = tx.sheet_mut(index);
  if (!sm) return std::unexpected(std::move(sm.error()));
  Sheet& s = **sm;
  const std::string name = s.name;
  // Block bounds are inclusive, so columns B to D give a width of 3.
  const uint32_t width = block.end.col - block.start.col + 1, height = block.end.row - block.start.row + 1;
  const Axis shift = horizontal ? Axis::Cols : Axis::Rows;
  if (insert) {
    if (horizontal) {
      s.cells.shift_right_in_rows(block.start.row, block.end.row, block.start.col, width);
    } else {
      s.cells.shift_down_in_cols(block.start.col, block.end.col, block.start.row, height);
    }
  } else if (horizontal) {
    s.cells.delete_cols_in_rows(block.start.row, block.end.row, block.start.col, width);
  } else {
    s.cells.delete_rows_in_cols(block.start.col, block.end.col, block.start.row, height);
  }
  const StructuralEdit change = insert ? StructuralEdit(StructuralEdit::InsertCells{block, shift})
                                       : StructuralEdit(StructuralEdit::DeleteCells{block, shift});
  shift_objects_for_block(s, change);
  shift_workbook_refs(tx.book, name, change);
  tx.structural = true;
  return {};
}

// Both cell commands share `shift_cells` and differ only in the insert flag.
Reply insert_cells(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return shift_cells(engine, params, true);
}

Reply delete_cells(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return shift_cells(engine, params, false);
}

Reply move_columns(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  auto run = line_span_param(engine, params, Axis::Cols);
  if (!run) return std::unexpected(std::move(run.error()));
  // `d` is the first source column and `n` the number of columns.
  const uint32_t d = run->first, n = run->count;
  const std::optional<uint32_t> before_param = params::get_u32(params, "before");
  if (!before_param) return std::unexpected(CmdError::invalid_params(def.id, "missing `before`"));
  const uint32_t before = *before_param;
  if (uint64_t(d) + n > kMaxCols) {
    return std::unexpected(CmdError::invalid_params(def.id, "source columns are outside the worksheet"));
  }
  if (before > kLastCol || uint64_t(before) + n > kMaxCols) {
    return std::unexpected(CmdError::invalid_params(def.id, "destination columns are outside the worksheet"));
  }
  // A destination inside or right next to the source moves nothing. For C:D, a `before` of C, D or
  // E returns the source columns without a commit.
  if (d <= before && uint64_t(before) <= uint64_t(d) + n) return nlohmann::json{{"cols", cols_text(d, d + n - 1)}};
  auto index = params::resolve_sheet(engine, params);
  if (!index) return std::unexpected(std::move(index.error()));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  if (const Sheet* s = doc->book->sheet(*index)) {
    // The insertion step briefly adds `n` columns; if used data at or after the destination would
    // be pushed past the last column, the move is refused.
    if (auto used = s->used_range(); used && used->end.col >= before && uint64_t(used->end.col) + n > kLastCol) {
      return std::unexpected(
          CmdError::message("To prevent possible loss of data, columns cannot be shifted off of the worksheet."));
    }
  }
  // The protection of the sheet being edited decides, whichever sheet is active.
  if (auto ok = check_lines_editable(engine, params, Axis::Cols, before, n, true); !ok) return std::unexpected(ok.error());
  // The source is checked as a deletion, since step three deletes it.
  if (auto ok = check_lines_editable(engine, params, Axis::Cols, d, n, false); !ok) return std::unexpected(ok.error());
  // If the source is left of the destination, inserting does not move it but deleting it shifts
  // the destination left by n; otherwise the source shifts right by n. B:C moved before F gives
  // source_first B and final D:E; F:G moved before B gives source_first H and final B:C.
  ColumnMove m{*index, before, n, d < before ? d : d + n, d < before ? before - n : before, doc->selection.active.row};
  // The source must still fit on the sheet after it has shifted right.
  if (uint64_t(m.source_first) + n > kMaxCols) {
    return std::unexpected(CmdError::invalid_params(def.id, "the move is too close to the worksheet boundary"));
  }
  auto done = engine.commit([&](EditTx& tx) { return move_columns_edit(tx, m); });
  if (!done) return std::unexpected(std::move(done.error()));
  drop_clipboard_of_active_document(engine);
  // Returns the commit's JSON, which holds the final columns.
  return done;
}

Reply insert_copied_cells(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  if (!engine.clipboard) return std::unexpected(CmdError::message("Nothing to paste."));
  // A copy of the clipboard taken before any step, so a failure can restore it.
  const Clipboard saved = *engine.clipboard;
  auto index = params::resolve_sheet(engine, params);
  if (!index) return std::unexpected(std::move(index.error()));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  auto at_param = params::resolve_cell(engine, params, "at", *index);
  if (!at_param) return std::unexpected(std::move(at_param.error()));
  // The default position is the start of the last selected range, or the active cell when nothing
  // is selected; an `at` parameter overrides both.
  CellRef at = doc->selection.ranges.empty() ? doc->selection.active : doc->selection.ranges.back().start;
  if (*at_param) at = **at_param;
  std::string shift = "down";
  // A `shift` that is not a string is ignored and the default, down, is kept.
  if (const nlohmann::json* s = params::get(params, "shift"); s && s->is_string()) {
    shift = s->get<std::string>();
    if (shift != "down" && shift != "right") {
      return std::unexpected(
          CmdError::invalid_params_with(def.id, fmt::format("unknown `shift`: {} (down or right)", shift)));
    }
  }
  const RangeRef copied = saved.requested_range;
  if (whole_rows(copied) && whole_cols(copied)) {
    return std::unexpected(CmdError::message("The copy area is the whole sheet; there is no room to insert it."));
  }
  // A cut from another document counts as a copy: nothing is deleted afterwards.
  const bool same_document_cut = saved.cut && saved.document_id == doc->id;
  if (same_document_cut) {
    if (!whole_rows(copied) && !whole_cols(copied)) {
      return std::unexpected(CmdError::message(
          "Insert Cut Cells works on whole rows or columns; cut whole rows or columns, or use Paste."));
    }
    // The cut's sheet is found by identity: sheets inserted or moved since must not redirect it.
    auto source = sheet_by_uid(*doc->book, saved.sheet_uid);
    if (!source) return std::unexpected(CmdError::message("The copied sheet no longer exists."));
    if (*source == *index) {
      // Insertion inside the cut lines is refused, but inserting at their first line is allowed.
      // For a cut of rows 3:5, row 4 is refused and row 3 is accepted.
      const bool inside = whole_rows(copied) ? copied.start.row < at.row && at.row <= copied.end.row
                                             : copied.start.col < at.col && at.col <= copied.end.col;
      if (inside) return std::unexpected(CmdError::message("The cut rows or columns can't be inserted inside themselves."));
    }
  }
  auto pasted = insert_clipboard_block(engine, saved, *index, at, shift, same_document_cut);
  if (!pasted) {
    // The engine puts the workbook, the selection and the undo steps back; the clipboard is ours.
    engine.clipboard = saved;
    return std::unexpected(std::move(pasted.error()));
  }
  // Selects the inserted block, with its first cell as active cell and anchor.
  if (Document* d = engine.active_document()) {
    d->selection.ranges = {pasted->block};
    d->selection.active = d->selection.anchor = pasted->block.start;
  }
  // On success the clipboard is dropped, as after the other structural edits in this file.
  drop_clipboard_of_active_document(engine);
  return std::move(pasted->result);
}

}  // namespace tabryn::cmd::sheet
