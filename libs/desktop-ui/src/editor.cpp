// The least cell editor the control channel needs: an edit of one cell of its own sheet, committed
// through "cell.set" on that sheet, whichever sheet is active by then.
#include "tabryn/core/cell_ref.h"
#include "tabryn/core/text.h"
#include "tabryn/desktop_ui/messages.h"
#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/engine.h"

namespace tabryn::ui {

void UiApp::begin_cell_edit(std::optional<std::string> text, bool in_formula_bar) {
  const Document* d = engine_->active_document();
  if (d == nullptr) return;
  const size_t sheet = d->book->active_sheet;
  const CellRef a = d->selection.active;
  if (!text) {
    const Sheet* sh = d->book->sheet(sheet);
    text = sh ? display::cell_edit_text(*d->book, *sh, a.row, a.col) : std::string();
  }
  editor = EditorState{};
  editor->document_id = d->id;
  editor->sheet = sheet;
  editor->row = a.row;
  editor->col = a.col;
  editor->text = std::move(*text);
  editor->in_formula_bar = in_formula_bar;
  editor->caret = core::utf8_scalar_count(editor->text);
  cell_mode = editor->text.starts_with("=") ? CellMode::Point : (editor->text.empty() ? CellMode::Enter : CellMode::Edit);
}

bool UiApp::write_cells(int64_t dr, int64_t dc) {
  if (!editor) return true;
  // The edit belongs to its document: when that document is no longer open there is nothing to write.
  Document* d = engine_->document_by_id(editor->document_id);
  if (d == nullptr) {
    editor.reset();
    cell_mode = CellMode::Ready;
    return true;
  }
  if (d != engine_->active_document()) {
    message = MessageBoxState{std::string(kProductName), "The workbook of this edit is not the active one."};
    return false;
  }
  nlohmann::json params = nlohmann::json::object();
  params["cell"] = core::column_letters(editor->col) + std::to_string(editor->row + 1);
  params["input"] = editor->text;
  params["sheet"] = editor->sheet;
  auto r = run_command_reply("cell.set", std::move(params));
  if (!r) {
    show_error(r.error());
    return false;
  }
  editor.reset();
  cell_mode = CellMode::Ready;
  if (dr != 0 || dc != 0) move_selection(dr, dc);
  return true;
}

void UiApp::cancel_cell_edit() {
  editor.reset();
  cell_mode = CellMode::Ready;
}

}  // namespace tabryn::ui
