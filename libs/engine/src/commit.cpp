// The commit of an edit: working copy, edit, completion, checks, recalculation, row refit, install.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "recalc_bridge.h"
#include "sheet_lineage.h"
#include "tabryn/engine/commit_checks.h"
#include "tabryn/engine/engine.h"

namespace tabryn {

namespace {

// Changed cells whose rows are refitted; larger edits (a whole filled column) skip their rows.
constexpr size_t kMaxAutofitChanged = 200000;

// A duration in the largest of s, ms, µs, ns in which it is at least 1, with the fractional digits
// that are not zero ("12.5ms", "3s", "870ns").
std::string format_elapsed(std::chrono::nanoseconds d) {
  // Negative durations are clamped to zero before the conversion to unsigned, so the arithmetic
  // below never wraps.
  const uint64_t ns = static_cast<uint64_t>(std::max<int64_t>(0, d.count()));
  struct Unit {
    uint64_t size;
    int digits;
    const char* name;
  };
  // Units are tried from the largest down. The remainder is zero-padded to the unit's digit count
  // and then loses its trailing zeros. For example, 12,500,000ns gives "12" and frac "500000",
  // which becomes "5", so the result is "12.5ms".
  static constexpr Unit kUnits[] = {{1000000000, 9, "s"}, {1000000, 6, "ms"}, {1000, 3, "\xC2\xB5s"}};
  for (const Unit& u : kUnits) {
    if (ns >= u.size) {
      std::string out = std::to_string(ns / u.size);
      std::string frac = fmt::format("{:0{}}", ns % u.size, u.digits);
      while (!frac.empty() && frac.back() == '0') frac.pop_back();
      if (!frac.empty()) out += "." + frac;
      return out + u.name;
    }
  }
  // Below 1000ns the result is whole nanoseconds, and zero gives "0ns".
  return std::to_string(ns) + "ns";
}

}  // namespace

// Bounds-checked, so an edit callback gets an error rather than indexing past the sheet list.
std::expected<Sheet*, CmdError> EditTx::sheet_mut(size_t index) {
  if (index >= book.sheets.size()) return std::unexpected(CmdError::message("no such sheet"));
  return book.sheet_mut(index);
}

// Each single cell counts once and each block counts its area; a 3×4 block adds 12.
uint64_t EditTx::changed_count() const {
  uint64_t n = changed.size();
  for (const ChangedBlock& b : changed_blocks) n += b.range.rows() * b.range.cols();
  return n;
}

// Runs the type-erased edit on a working copy of the active workbook and installs the result only
// if every step succeeds. On any error, the document's book and selection stay as they were.
std::expected<void, CmdError> Engine::commit_erased(ErasedEdit fn, void* ctx) {
  if (!has_active()) return std::unexpected(CmdError::no_workbook());
  Document& doc = documents[active];

  // Profiling lines go to stderr only when the variable is set. Each text's {} placeholder is
  // filled with the time elapsed since the commit began.
  const bool profile = std::getenv("TABRYN_PROFILE") != nullptr;
  const auto start = std::chrono::steady_clock::now();
  auto line = [&](const std::string& text) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::fputs(fmt::format("commit: {}", fmt::format(fmt::runtime(text), format_elapsed(elapsed))).c_str(), stderr);
  };

  // The edit changes a copy of the selection, which is written back only at install.
  Selection selection = doc.selection;
  EditTx tx(*doc.book, selection);
  if (auto r = fn(ctx, tx); !r) return r;

  // finish runs before lineage and the checks, because they compare the completed working book.
  tx.finish();
  const std::vector<size_t> lineage = sheet_lineage(*doc.book, tx.book);
  // An edit may skip the protection check. Structural edits also skip the partial-array check.
  if (!tx.skip_protection) {
    if (auto r = commit::check_protected_sheets(*doc.book, tx.book, lineage, doc.unlocked_ranges); !r) return r;
  }
  if (!tx.structural) {
    if (auto r = commit::check_partial_arrays(*doc.book, tx.book, lineage); !r) return r;
  }
  const uint64_t changed = tx.changed_count();
  // Above the limit, no rows are queued from changed cells, but rows the edit itself already put
  // in tx.rows are still refitted.
  if (changed <= kMaxAutofitChanged) {
    tx.rows.reserve(tx.rows.size() + tx.changed.size());
    for (const ChangedCell& c : tx.changed) tx.rows.emplace_back(c.sheet, c.row);
    for (const ChangedBlock& b : tx.changed_blocks) {
      for (uint64_t r = b.range.start.row; r <= b.range.end.row; ++r) tx.rows.emplace_back(b.sheet, uint32_t(r));
    }
  }
  if (profile) line(fmt::format("edit {{}}, {} changed\n", changed));

  // Structural edits recalculate everything. Other edits recalculate only their changed cells, and
  // nothing at all when no cell changed.
  if (tx.structural) {
    recalc::recalc_all(*doc.calc, tx.book);
  } else if (changed > 0) {
    recalc::recalc_changed(*doc.calc, tx.book, tx.changed, tx.changed_blocks);
  }
  if (profile) line("+ recalc {}\n");

  // Refitting comes after recalculation so rows fit the new values. Sorting and deduplication
  // ensure each row is refitted only once.
  std::sort(tx.rows.begin(), tx.rows.end());
  tx.rows.erase(std::unique(tx.rows.begin(), tx.rows.end()), tx.rows.end());
  for (const auto& [sheet, row] : tx.rows) commit::autofit_row(tx.book, sheet, row);
  if (profile) line("+ rows {}\n");

  // Install is the last step: the finished book becomes the document's shared immutable workbook.
  doc.book = std::make_shared<const Workbook>(std::move(tx.book));
  doc.selection = std::move(selection);
  return {};
}

}  // namespace tabryn
