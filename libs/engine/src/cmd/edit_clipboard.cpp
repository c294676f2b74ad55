// The clipboard commands: "edit.copy" and "edit.cut" record a range in the engine's clipboard and
// hand out its text (and HTML), "edit.pasteSpecial" pastes the record by parts, "edit.paste" pastes
// either the record or foreign text and HTML entered as typed input, "edit.clearClipboard" forgets.
#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "cmd/edit_commands.h"
#include "cmd/edit_input.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/files/export.h"
#include "tabryn/engine/ops/clipboard_block.h"
#include "tabryn/engine/ops/clipboard_numbers.h"
#include "tabryn/engine/ops/clipboard_reader.h"
#include "tabryn/engine/ops/paste_modes.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::edit {

namespace {

// Returned when a paste has no clipboard record to use.
constexpr std::string_view kNothingToPaste = "Nothing to paste.";
// Returned when the record's sheet cannot be found, either by index in the recorded workbook or by
// identity for a move.
constexpr std::string_view kSheetGone = "The copied sheet no longer exists.";

// The top-left cell a paste targets by default: the last range's, or the active cell.
RangeRef last_selected(const Document& doc) {
  // With no ranges selected, this is the single-cell range at the active cell.
  return doc.selection.ranges.empty() ? RangeRef::cell(doc.selection.active) : doc.selection.ranges.back();
}

// Strips trailing CR and LF characters so that "a\tb\r\n" and "a\tb" compare equal when paste
// tests whether its text is the clipboard's own.
std::string_view without_trailing_breaks(std::string_view t) {
  while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
  return t;
}

}  // namespace

// A single range is trimmed to the used range, and the record shares the document's workbook.
// Several ranges are each trimmed and then combined into a new workbook holding one block; if they
// cannot be combined, the copy fails as a multiple selection. A cut refuses two or more ranges
// from the start.
RunResult copy_range(Engine& engine, const nlohmann::json& params, bool cut) {
  auto sheet = params::resolve_sheet(engine, params);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  auto ranges = params::resolve_range(engine, params);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  if (cut && ranges->size() >= 2) return std::unexpected(multiple_selections());
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Sheet* s = doc->book->sheet(*sheet);
  if (!s) return std::unexpected(CmdError::message("no such sheet"));

  Clipboard record;
  // An empty range list records the single cell at row 0, column 0.
  record.requested_range = ranges->empty() ? RangeRef::cell({0, 0}) : ranges->front();
  if (ranges->size() < 2) {
    record.range = clipboard::trim_to_used(*s, record.requested_range);
    record.book = doc->book;
  } else {
    record.ranges = clipboard::trim_all(*s, *ranges);
    auto combined = clipboard::combine_ranges(*doc->book, *sheet, record.ranges);
    if (!combined) return std::unexpected(multiple_selections());
    // The record then points at the combined workbook, and record.range is the block inside it, so
    // the text, HTML and later pastes all read that block and not the original ranges.
    record.book = std::make_shared<const Workbook>(std::move(combined->first));
    record.range = combined->second;
  }
  record.sheet = *sheet;
  // The sheet's uid is kept beside its index so that a later move can find the sheet after other
  // sheets have been inserted or reordered.
  record.sheet_uid = s->uid;
  record.text = display::range_as_tsv(*record.book, record.sheet, record.range);
  std::optional<std::string> html;
  // HTML is built only when "html" is the boolean true; any other value leaves it out of the
  // answer.
  if (const nlohmann::json* h = params::get(params, "html"); h && h->is_boolean() && h->get<bool>()) {
    html = html::range_table(*record.book, record.sheet, record.range, record.text.size());
  }
  record.document_id = doc->id;
  record.cut = cut;

  nlohmann::json out{{"range", record.range.fmt_a1()}, {"text", record.text}};
  if (html) out["html"] = std::move(*html);
  // The previous record is destroyed before the new one is moved in.
  engine.clipboard.reset();
  engine.clipboard = std::move(record);
  return out;
}

RunResult copy(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return copy_range(engine, params, false);
}

RunResult cut(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return copy_range(engine, params, true);
}

// The format painter's picked-up formats are forgotten together with the clipboard record.
RunResult clear_clipboard(Engine& engine, const CommandDef&, const nlohmann::json&) {
  engine.clipboard.reset();
  engine.format_painter.reset();
  return nlohmann::json(nullptr);
}

// Builds a PastePlan from the parameters and the clipboard record and runs
// paste::paste_special_edit in one commit. It answers with the selection the commit leaves behind.
RunResult paste_special(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  if (!engine.clipboard) return std::unexpected(CmdError::message(std::string(kNothingToPaste)));
  paste::PastePlan plan;
  // When "what" is missing or not a string, the plan keeps its default mode; a string parse_mode
  // does not know is an error.
  if (const nlohmann::json* what = params::get(params, "what"); what && what->is_string()) {
    auto mode = paste::parse_mode(what->get_ref<const std::string&>());
    if (!mode) {
      return std::unexpected(
          CmdError::invalid_params_with(def.id, fmt::format("unknown `what`: {}", what->get_ref<const std::string&>())));
    }
    plan.mode = *mode;
  }
  plan.operation = params::get_str(params, "operation").value_or("none");
  plan.skip_blanks = params::get_bool(params, "skipBlanks").value_or(false);
  plan.transpose = params::get_bool(params, "transpose").value_or(false);
  plan.link = params::get_bool(params, "link").value_or(false);
  const Clipboard& clip = *engine.clipboard;
  // A linked paste is refused when the record came from several combined ranges.
  if (plan.link && !clip.ranges.empty()) return std::unexpected(multiple_selections());
  auto sheet = params::resolve_sheet(engine, params);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const RangeRef target = last_selected(*doc);
  auto at = params::resolve_cell(engine, params, "at", *sheet);
  if (!at) return std::unexpected(std::move(at.error()));
  plan.anchor = at->value_or(target.start);

  // Transposing swaps the block's shape: a 2×3 record pastes as a 3×2 block.
  const uint64_t h = clip.range.rows(), w = clip.range.cols();
  plan.block_rows = uint32_t(plan.transpose ? w : h);
  plan.block_cols = uint32_t(plan.transpose ? h : w);
  const uint64_t th = target.rows(), tw = target.cols();
  const bool whole_cols = target.start.row == 0 && target.end.row == kLastRow;
  const bool whole_rows = target.start.col == 0 && target.end.col == kLastCol;
  // The block is tiled when the selection is an exact multiple of it. For example, a 4×6 target
  // with a 2×3 block gives 2 row repeats and 2 column repeats. Tiling is skipped for a single-cell
  // target, for an explicit "at", for whole rows or columns, or for more than
  // paste::kMaxRepeatCells cells; the plan's default repeats then apply.
  if (th % plan.block_rows == 0 && tw % plan.block_cols == 0 && th * tw > 1 && !at->has_value() && !whole_cols &&
      !whole_rows && th * tw <= paste::kMaxRepeatCells) {
    plan.row_repeats = uint32_t(th / plan.block_rows);
    plan.col_repeats = uint32_t(tw / plan.block_cols);
  }
  plan.same_document = doc->id == clip.document_id;
  // Only a cut pasted in full into the same document it was cut from counts as a move.
  plan.is_move = plan.same_document && clip.cut && plan.mode == paste::PasteMode::all;
  // Looked up by index in the recorded workbook, which for an ordinary copy is the document's
  // workbook as it was at copy time.
  const Sheet* source_sheet = clip.book->sheet(clip.sheet);
  if (!source_sheet) return std::unexpected(CmdError::message(std::string(kSheetGone)));
  if (plan.is_move) {
    // The record names its sheet by index into the workbook as it was; sheets may have been
    // inserted, moved or renamed since, so the move looks the sheet up by identity in the current
    // workbook and works under its present name.
    const Sheet* now = nullptr;
    for (const SheetRef& s : doc->book->sheets) {
      if (s->uid == clip.sheet_uid) now = s.get();
    }
    if (!now) return std::unexpected(CmdError::message(std::string(kSheetGone)));
    plan.source_sheet_name = now->name;
    plan.source_sheet_uid = clip.sheet_uid;
  } else {
    // For a copy, the sheet name comes from the recorded workbook rather than the current one.
    plan.source_sheet_name = source_sheet->name;
  }
  plan.source = clip.book;
  plan.source_sheet = clip.sheet;
  plan.source_range = clip.range;
  plan.target_sheet = *sheet;

  auto done = engine.commit([&](EditTx& tx) { return paste::paste_special_edit(plan, tx); });
  if (!done) return std::unexpected(std::move(done.error()));
  // After a move the record is dropped, so a later paste without text answers "Nothing to paste."
  // instead of moving the cells again.
  if (plan.is_move) engine.clipboard.reset();
  std::string pasted;
  // The answer lists the selection the commit left, joined with commas, as in "A1:B2,D4".
  for (const RangeRef& r : engine.active_document()->selection.ranges) {
    if (!pasted.empty()) pasted += ',';
    pasted += r.fmt_a1();
  }
  return nlohmann::json{{"pasted", pasted}};
}

namespace {

// The edit of a text paste: each field entered as typed input at its place (fields typed input
// refuses kept as text), recorded numbers restored, the pasted block selected.
std::expected<void, CmdError> paste_text_commit(EditTx& tx, size_t sheet, CellRef at, const clipboard::TextGrid& text,
                                                const clipboard::HtmlGrid& html, uint64_t rows, uint64_t cols) {
  // Fields are written from the anchor down and right. A row past kLastRow ends the walk, and a
  // field past kLastCol ends only its own row.
  for (size_t r = 0; r < text.size(); ++r) {
    const uint64_t row = uint64_t(at.row) + r;
    if (row > kLastRow) break;
    for (size_t c = 0; c < text[r].size(); ++c) {
      const uint64_t col = uint64_t(at.col) + c;
      if (col > kLastCol) break;
      const std::string& field = text[r][c];
      // Each field is read as if typed into that cell, so "=A1" becomes a formula and "12" a
      // number.
      auto interpreted = interpret_input(tx.book, sheet, uint32_t(row), uint32_t(col), field);
      std::optional<Cell> cell;
      if (interpreted) {
        cell = std::move(*interpreted);
      } else {
        // A field typed input refuses (a formula that does not parse) is kept as the text it is,
        // under the style the cell already has.
        const Sheet* s = tx.book.sheet(sheet);
        const Cell* own = s ? s->cells.get(uint32_t(row), uint32_t(col)) : nullptr;
        // Style 0 is used when the cell does not exist yet.
        cell = Cell(Value::text(field), own ? own->style : 0);
      }
      // The recorded number is restored only where the HTML grid has a matching cell; a ragged or
      // absent HTML grid leaves the other fields as typed.
      if (cell && r < html.size() && c < html[r].size()) {
        clipboard::apply_recorded_number(*cell, field, &html[r][c], tx.book);
      }
      auto s = tx.sheet_mut(sheet);
      if (!s) return std::unexpected(std::move(s.error()));
      if (cell) {
        (*s)->set_cell(uint32_t(row), uint32_t(col), std::move(*cell));
      } else {
        (*s)->take_cell(uint32_t(row), uint32_t(col));
      }
      // Every field written inside the sheet is reported as changed.
      tx.changed.push_back({sheet, uint32_t(row), uint32_t(col)});
    }
  }
  // The selection covers rows × cols from the anchor, clipped at the sheet's last row and column;
  // cols is the widest row, so ragged text still selects a full rectangle. For example, 3 rows of
  // up to 4 fields at C5 select C5:F7. An empty grid leaves the selection as it was.
  if (rows > 0 && cols > 0) {
    const CellRef end{uint32_t(std::min<uint64_t>(at.row + rows - 1, kLastRow)),
                      uint32_t(std::min<uint64_t>(at.col + cols - 1, kLastCol))};
    tx.selection = Selection{{RangeRef{at, end}}, at, at};
  }
  return {};
}

}  // namespace

// Decides whether to paste the internal record, through edit.pasteSpecial, or the given text
// entered field by field.
RunResult paste(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  const nlohmann::json* text = params::get(params, "text");
  const bool has_text = text && text->is_string();
  bool internal = false;
  if (has_text) {
    // The text counts as internal when it matches the record's text once trailing line breaks are
    // removed from both.
    internal = engine.clipboard && without_trailing_breaks(engine.clipboard->text) ==
                                       without_trailing_breaks(text->get_ref<const std::string&>());
  } else {
    if (!engine.clipboard) return std::unexpected(CmdError::message(std::string(kNothingToPaste)));
    internal = true;
  }
  if (internal) {
    const nlohmann::json* at = params::get(params, "at");
    // Forwards as a full paste at the given "at", or at null when none was given.
    nlohmann::json inner{{"what", "all"}, {"at", at ? *at : nlohmann::json(nullptr)}};
    return engine.run_command("edit.pasteSpecial", std::move(inner));
  }

  auto sheet = params::resolve_sheet(engine, params);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  auto at = params::resolve_cell(engine, params, "at", *sheet);
  if (!at) return std::unexpected(std::move(at.error()));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const CellRef target = at->value_or(last_selected(*doc).start);
  const clipboard::TextGrid grid = clipboard::parse_tab_text(text->get_ref<const std::string&>());
  clipboard::HtmlGrid html;
  // HTML that is not a string, or is longer than clipboard::kMaxHtmlBytes, is ignored, leaving an
  // empty grid and no numbers restored.
  if (const nlohmann::json* h = params::get(params, "html");
      h && h->is_string() && h->get_ref<const std::string&>().size() <= clipboard::kMaxHtmlBytes) {
    html = clipboard::parse_html_table(h->get_ref<const std::string&>());
  }
  // rows counts the text's lines, and cols is the width of its widest row.
  const uint64_t rows = grid.size();
  uint64_t cols = 0;
  for (const auto& row : grid) cols = std::max<uint64_t>(cols, row.size());
  const size_t s = *sheet;
  auto done =
      engine.commit([&](EditTx& tx) { return paste_text_commit(tx, s, target, grid, html, rows, cols); });
  if (!done) return std::unexpected(std::move(done.error()));
  // Answers the parsed grid's size, even when part of it fell past the sheet's edge.
  return nlohmann::json{{"cols", cols}, {"rows", rows}};
}

}  // namespace tabryn::cmd::edit
