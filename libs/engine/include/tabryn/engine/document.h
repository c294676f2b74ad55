// One open workbook with everything that belongs to it but is not saved in it: calculation state,
// selection, undo and redo, name and path, per-sheet selections and the unlocked edit ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tabryn/engine/selection.h"
#include "tabryn/model/workbook.h"

namespace tabryn {

// The calculation state of one document's workbook (dependency graph, caches). Defined by the
// recalculation bridge; the document only owns it.
struct CalcState;

using WorkbookRef = std::shared_ptr<const Workbook>;

// One undo (or redo) step: the whole workbook and the selection before the step. Unchanged sheets
// and bands stay shared with the live workbook.
struct UndoEntry {
  std::string label;  // the command's label without trailing "…"
  Selection selection;
  WorkbookRef book;
};

// An edit range whose password was given while the document is open: named by its sheet's name and
// its title, and tied to the hash the password was checked against, so a range deleted and added
// again, or given another password, counts as locked again.
struct UnlockedEditRange {
  std::string sheet;
  std::string title;
  PasswordHash hash;
  bool operator==(const UnlockedEditRange&) const = default;
};

// Format code of a file a document came from; kNoSourceFormat for a document not read from a file.
inline constexpr uint8_t kNoSourceFormat = 255;

class Document {
 public:
  // A document over `book`: recalculates it fully, selects the active sheet's saved active cell,
  // and takes the next process-wide id. `book` and `saved` are the same object.
  static Document make(Workbook book, std::optional<std::filesystem::path> path, std::string name);

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  // ---- fields, in their stored order ----
  std::unique_ptr<CalcState> calc;
  Selection selection;
  std::vector<UndoEntry> undo;  // oldest first; at most kMaxUndo after a command
  std::vector<UndoEntry> redo;  // oldest first
  std::string name;
  std::vector<Selection> sheet_selections;                      // by sheet position
  std::vector<UnlockedEditRange> unlocked_ranges;  // in the order of unlocking; never saved
  std::optional<std::filesystem::path> path;
  WorkbookRef book;
  WorkbookRef saved;  // the state the file on disk holds; null when no state in memory matches it
  uint64_t generation = 1;
  uint64_t id = 0;
  uint8_t source_format = kNoSourceFormat;

  // Unsaved changes: `book` and `saved` are different objects.
  bool dirty() const noexcept { return book != saved; }
  // The file name of `path` (invalid bytes replaced), else `name`.
  std::string display_name() const;
  // Makes sheet `index` active, remembering the selection of the sheet left and restoring the one
  // remembered for `index`. Past the last sheet, or already active: nothing. A clean document stays
  // clean.
  void activate_sheet(size_t index);
  // Stores the top-left visible cell of each listed sheet and the active cell of the active sheet
  // into the workbook, copying only what differs. A clean document stays clean.
  void store_view_state(const std::vector<std::tuple<size_t, uint32_t, uint32_t>>& views);

 private:
  Document();
};

}  // namespace tabryn
