// Documents: creation, display name, sheet switching and the view state stored with the workbook.
#include "tabryn/engine/document.h"

#include <atomic>

#include "recalc_bridge.h"
#include "tabryn/core/cow.h"

namespace tabryn {

namespace {
// Ids are never reused for the life of the process; the first document gets 1.
std::atomic<uint64_t> g_next_document_id{1};
}  // namespace

Document::Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

// Recalculation runs before the book is frozen into a shared const workbook. saved points to that
// same book, so a new document starts clean. The selection starts at the active sheet's stored
// active cell, or at the origin when there is no such sheet.
Document Document::make(Workbook book, std::optional<std::filesystem::path> path, std::string name) {
  Document d;
  d.calc = std::make_unique<CalcState>();
  recalc::recalc_all(*d.calc, book);
  CellRef at{};
  if (const Sheet* s = book.sheet(book.active_sheet)) at = s->view_active;
  d.selection = Selection::at(at);
  d.book = std::make_shared<const Workbook>(std::move(book));
  d.saved = d.book;
  d.name = std::move(name);
  d.path = std::move(path);
  d.generation = 1;
  d.id = g_next_document_id.fetch_add(1);
  d.source_format = kNoSourceFormat;
  return d;
}

std::string Document::display_name() const {
  if (path && path->has_filename()) {
    std::string raw = path->filename().string();
    // Invalid UTF-8 bytes become U+FFFD so the name is always valid text.
    std::string out;
    size_t i = 0;
    while (i < raw.size()) {
      unsigned char c = static_cast<unsigned char>(raw[i]);
      // Finds the sequence length from the lead byte: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3 and
      // 11110xxx 4. Any other lead, a cut-off sequence or a bad continuation byte replaces just
      // one byte, and the scan resumes at the next.
      size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      bool ok = len > 0 && i + len <= raw.size();
      for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(raw[i + k]) & 0xC0) == 0x80;
      if (ok) {
        out.append(raw, i, len);
        i += len;
      } else {
        out += "\xEF\xBF\xBD";
        ++i;
      }
    }
    return out;
  }
  return name;
}

// Ignores an index out of range or equal to the current sheet. The leaving sheet's selection is
// stored, and the target's is restored, or the origin if it was never visited.
void Document::activate_sheet(size_t index) {
  const size_t n = book->sheets.size();
  if (index >= n || index == book->active_sheet) return;
  if (sheet_selections.size() < n) sheet_selections.resize(n, Selection::at(CellRef{}));
  const size_t current = book->active_sheet;
  if (current < sheet_selections.size()) sheet_selections[current] = selection;
  // Switching sheets does not make a clean document dirty: when the book was the saved one, saved
  // moves to the new book as well.
  const bool clean = book == saved;
  WorkbookRef next = book;
  make_mut(next).active_sheet = index;
  book = std::move(next);
  if (clean) saved = book;
  selection = sheet_selections[index];
}

// Takes triples of sheet index, top row and left column, and skips sheets that do not exist. It
// returns early when nothing differs, so an unchanged view never creates a new book. Like
// activate_sheet, it keeps a clean document clean.
void Document::store_view_state(const std::vector<std::tuple<size_t, uint32_t, uint32_t>>& views) {
  const Workbook& wb = *book;
  auto differs = [&](size_t s, uint32_t r, uint32_t c) {
    const Sheet* sh = wb.sheet(s);
    return sh && (sh->view_top_left.row != r || sh->view_top_left.col != c);
  };
  bool any = false;
  for (const auto& [s, r, c] : views) any = any || differs(s, r, c);
  const Sheet* active_sheet = wb.sheet(wb.active_sheet);
  const bool active_differs = active_sheet && active_sheet->view_active != selection.active;
  if (!any && !active_differs) return;

  const bool clean = book == saved;
  WorkbookRef next = book;
  Workbook& w = make_mut(next);
  for (const auto& [s, r, c] : views) {
    const Sheet* sh = w.sheet(s);
    if (sh && (sh->view_top_left.row != r || sh->view_top_left.col != c)) {
      w.sheet_mut(s)->view_top_left = CellRef{r, c};
    }
  }
  if (active_differs) w.sheet_mut(w.active_sheet)->view_active = selection.active;
  book = std::move(next);
  if (clean) saved = book;
}

}  // namespace tabryn
