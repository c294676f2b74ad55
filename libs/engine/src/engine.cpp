// The engine's documents: new blank workbooks, closing, finding a document by id.
#include "tabryn/engine/engine.h"

#include <algorithm>
#include <string>

namespace tabryn {

Document* Engine::document_by_id(uint64_t id) noexcept {
  for (Document& d : documents) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

size_t Engine::new_workbook() {
  // The smallest n >= 1 that no never-saved document uses as "Book<n>"; rescan after each bump so
  // the documents' order does not matter.
  uint64_t n = 1;
  for (bool bumped = true; bumped;) {
    bumped = false;
    const std::string candidate = "Book" + std::to_string(n);
    for (const Document& d : documents) {
      if (!d.path && d.name == candidate) {
        ++n;
        bumped = true;
        break;
      }
    }
  }
  Workbook book = Workbook::make();
  const uint64_t wanted = std::min<uint64_t>(prefs.sheets_in_new_workbook, kMaxSheetsInNewWorkbook);
  while (book.sheets.size() < wanted) book.push_sheet(Sheet::make(book.next_sheet_name()));
  documents.push_back(Document::make(std::move(book), std::nullopt, "Book" + std::to_string(n)));
  active = documents.size() - 1;
  return active;
}

void Engine::close_document(size_t index) {
  if (index >= documents.size()) return;
  documents.erase(documents.begin() + static_cast<std::ptrdiff_t>(index));
  if (active >= documents.size()) active = documents.empty() ? 0 : documents.size() - 1;
  // Hidden windows are kept by index, so the list follows the documents that moved down.
  std::erase(hidden_windows, uint64_t{index});
  for (uint64_t& i : hidden_windows) {
    if (i > index) --i;
  }
}

}  // namespace tabryn
