// Merging cells into one display area and undoing it: the four merge commands of the Home tab share
// one handler that picks the mode, and one commit edit that changes the sheet's merged areas.
#include <algorithm>
#include <string_view>

#include "cmd/format_commands.h"
#include "ops/style_ops.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"

namespace tabryn::merge {

// A merged area larger than this (rows × columns) is merged without clearing its other cells.
inline constexpr uint64_t kMaxMergeClearCells = 1'000'000;

enum class Mode : uint8_t { Center, Across, Cells, Unmerge };

namespace {

bool overlaps(const RangeRef& a, const RangeRef& b) {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col && b.start.col <= a.end.col;
}

RangeRef normalised(RangeRef r) {
  if (r.start.row > r.end.row) std::swap(r.start.row, r.end.row);
  if (r.start.col > r.end.col) std::swap(r.start.col, r.end.col);
  return r;
}

}  // namespace

// The stored cells of the area in row and column order, without its top-left cell.
std::vector<CellRef> cells_except_anchor(const Sheet& sheet, const RangeRef& area) {
  std::vector<CellRef> out;
  for (const CellEntry e : sheet.cells.iter_range(area)) {
    if (e.row == area.start.row && e.col == area.start.col) continue;
    out.push_back({e.row, e.col});
  }
  return out;
}

// Edits the sheet's merged areas for each range in order and clears the cells a merge covers
// (values and formulas go, styles stay). Records the cleared cells, the stored cells of every touched
// area and the anchors of spills reaching into one as changed.
std::expected<void, CmdError> commit_merge(EditTx& tx, size_t sheet_index, std::span<const RangeRef> ranges, Mode mode) {
  auto sm = tx.sheet_mut(sheet_index);
  if (!sm) return std::unexpected(std::move(sm.error()));
  Sheet& sheet = **sm;
  std::vector<RangeRef> touched(ranges.begin(), ranges.end());
  auto clear = [&](const RangeRef& area) {
    for (const CellRef at : cells_except_anchor(sheet, area)) {
      const Cell* c = sheet.cells.get(at.row, at.col);
      const uint32_t style = c ? c->style : 0;
      sheet.set_cell(at.row, at.col, Cell(Value(), style));
      tx.changed.push_back({sheet_index, at.row, at.col});
    }
  };
  for (const RangeRef& given : ranges) {
    const RangeRef r = normalised(given);
    auto hit = [&](const RangeRef& m) { return overlaps(m, r); };
    for (const RangeRef& m : sheet.merges) {
      if (hit(m)) touched.push_back(m);
    }
    std::erase_if(sheet.merges, hit);
    switch (mode) {
      case Mode::Across:
        if (r.start.col == r.end.col) break;
        for (uint64_t row = r.start.row; row <= r.end.row; ++row) {
          const RangeRef line{{uint32_t(row), r.start.col}, {uint32_t(row), r.end.col}};
          sheet.merges.push_back(line);
          clear(line);
        }
        break;
      case Mode::Unmerge: break;
      case Mode::Center:
      case Mode::Cells:
        if (r.start != r.end) sheet.merges.push_back(r);
        if (r.rows() * r.cols() <= kMaxMergeClearCells) clear(r);
        break;
    }
  }
  for (const RangeRef& t : touched) {
    for (const CellEntry e : sheet.cells.iter_range(normalised(t))) tx.changed.push_back({sheet_index, e.row, e.col});
    for (const auto& [anchor, spill] : sheet.spill_ranges) {
      if (overlaps(spill, normalised(t))) tx.changed.push_back({sheet_index, anchor.row, anchor.col});
    }
  }
  return {};
}

}  // namespace tabryn::merge

namespace tabryn::cmd::format {

namespace {

RunResult merge(Engine& engine, const nlohmann::json& p, merge::Mode mode) {
  if (!engine.active_document()) return std::unexpected(CmdError::no_workbook());
  auto sheet = params::resolve_sheet(engine, p);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  auto ranges = params::resolve_range(engine, p);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  if (mode == merge::Mode::Center) {
    // Merge & Center on areas that are already merged exactly undoes them.
    const Sheet* s = engine.active_document()->book->sheet(*sheet);
    const bool all_merged =
        s && !s->merges.empty() && std::all_of(ranges->begin(), ranges->end(), [&](const RangeRef& r) {
          return std::find(s->merges.begin(), s->merges.end(), r) != s->merges.end();
        });
    if (ranges->empty() || all_merged) mode = merge::Mode::Unmerge;
  }
  auto done = engine.commit([&](EditTx& tx) { return merge::commit_merge(tx, *sheet, *ranges, mode); });
  if (!done) return std::unexpected(std::move(done.error()));
  if (mode == merge::Mode::Center) {
    // A refusal here fails the command, and the engine rolls the whole command back, merge included.
    auto centred = format_with(engine, p, [](StyleTable& t, uint32_t i) {
      return style_ops::derive_horizontal_alignment(t, i, HAlign::Center);
    });
    if (!centred) return centred;
  }
  return nlohmann::json(nullptr);
}

}  // namespace

RunResult merge_center(Engine& e, const CommandDef&, const nlohmann::json& p) { return merge(e, p, merge::Mode::Center); }
RunResult merge_across(Engine& e, const CommandDef&, const nlohmann::json& p) { return merge(e, p, merge::Mode::Across); }
RunResult merge_cells(Engine& e, const CommandDef&, const nlohmann::json& p) { return merge(e, p, merge::Mode::Cells); }
RunResult unmerge_cells(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return merge(e, p, merge::Mode::Unmerge);
}

}  // namespace tabryn::cmd::format
