// The outline commands: group and ungroup lines, hide and show the detail of groups, show the
// outline down to a level. The outline lives in the row and column records alone.
#include <algorithm>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/data_commands.h"
#include "tabryn/engine/edit_tx.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/data_ops.h"
#include "tabryn/engine/params.h"
#include "tabryn/model/workbook.h"

namespace tabryn::cmd::data {

namespace {

using outline::kMaxOutlineLevel;
using outline::OutlineGroup;

// The lines an outline command acts on: sheet rows when `rows` is set, otherwise columns, from
// `start` to `end` inclusive.
struct OutlineTarget {
  bool rows = true;
  uint32_t start = 0;
  uint32_t end = 0;
};

// Explicit `rows` or `cols` A1 text wins, in that order, and text that fails to parse falls
// through to the selection. From the selection, `by` picks the axis. Without `by`, whole columns
// such as B:D give columns 1 to 3, while the whole sheet or B2:D9 gives rows.
std::expected<OutlineTarget, CmdError> parse_outline_target(const Engine& engine, const nlohmann::json& params) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book->sheet(doc->book->active_sheet)) return std::unexpected(CmdError::no_workbook());
  if (auto rows = params::get_str(params, "rows")) {
    if (auto r = RangeRef::parse(*rows)) return OutlineTarget{true, r->start.row, r->end.row};
  }
  if (auto cols = params::get_str(params, "cols")) {
    if (auto r = RangeRef::parse(*cols)) return OutlineTarget{false, r->start.col, r->end.col};
  }
  const Selection& sel = doc->selection;
  // The last range is the one added most recently; an empty range list falls back to the active
  // cell alone.
  const RangeRef r = sel.ranges.empty() ? RangeRef::cell(sel.active) : sel.ranges.back();
  const auto by = params::get_str(params, "by");
  bool rows = true;
  if (by == "rows") {
    rows = true;
  } else if (by == "cols" || by == "columns") {
    rows = false;
  } else {
    const bool all_rows = r.start.row == 0 && r.end.row == kLastRow;
    const bool whole_sheet = all_rows && r.start.col == 0 && r.end.col == kLastCol;
    rows = !(all_rows && !whole_sheet);
  }
  return rows ? OutlineTarget{true, r.start.row, r.end.row} : OutlineTarget{false, r.start.col, r.end.col};
}

// `level`: a whole JSON number of 0 or more, counted as at most 7.
std::optional<uint8_t> read_level(const nlohmann::json& params, std::string_view key, uint8_t most) {
  const nlohmann::json* v = params::get(params, key);
  if (!v) return std::nullopt;
  // Values above `most` are clamped, so 20 with `most` 7 gives 7; negatives, fractions and
  // non-numbers read as absent.
  if (v->is_number_unsigned()) return uint8_t(std::min<uint64_t>(v->get<uint64_t>(), most));
  if (v->is_number_integer() && v->get<int64_t>() >= 0) return uint8_t(std::min<int64_t>(v->get<int64_t>(), most));
  return std::nullopt;
}

// Returns a reference into the sheet's own map, so edits through it change the sheet.
LineMap& lines_of(Sheet& sheet, bool rows) { return rows ? sheet.rows : sheet.cols; }

// Group (raise) adds one level to every line of the target, stopping at kMaxOutlineLevel. Ungroup
// takes one away from lines above 0, and a line that falls to 0 is shown again, since no group
// remains to reveal it.
RunResult change_levels(Engine& engine, const nlohmann::json& params, bool raise) {
  auto target = parse_outline_target(engine, params);
  if (!target) return std::unexpected(std::move(target.error()));
  const size_t sheet_index = engine.active_document()->book->active_sheet;
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    auto s = tx.sheet_mut(sheet_index);
    if (!s) return std::unexpected(s.error());
    LineMap& map = lines_of(**s, target->rows);
    const uint32_t last_line = target->rows ? kLastRow : kLastCol;
    // Stops at the sheet's last row or column, so a target written past the edge ends there.
    const uint32_t last = std::min({target->end, target->start + kLastRow, last_line});
    for (uint32_t line = target->start; line <= last; ++line) {
      // operator[] creates a record for a line that has none, so every line in the span gets one.
      LineInfo& info = map[line];
      if (raise) {
        info.outline = uint8_t(std::min<int>(info.outline + 1, kMaxOutlineLevel));
      } else if (info.outline > 0) {
        --info.outline;
        if (info.outline == 0) info.hidden = false;
      }
    }
    // The collapsed flag lives on the summary line just after a group. Once ungrouping leaves no
    // group ending at `last`, that flag on line last + 1 is cleared. find avoids creating a
    // record, and the sheet's final line has no line after it.
    if (!raise && last < last_line) {
      const auto groups = outline::outline_groups(map);
      const bool still_ends = std::any_of(groups.begin(), groups.end(), [&](const OutlineGroup& g) { return g.end == last; });
      if (!still_ends) {
        if (auto it = map.find(last + 1); it != map.end()) it->second.collapsed = false;
      }
    }
    tx.structural = true;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

// Acts only on the deepest of the picked groups. Those are the groups of `level` (any level when
// absent) that overlap the target, or, failing that, the ones group_summarised_by_lines reports
// for the target's lines.
RunResult change_detail(Engine& engine, const nlohmann::json& params, bool hide) {
  auto target = parse_outline_target(engine, params);
  if (!target) return std::unexpected(std::move(target.error()));
  const std::optional<uint8_t> level = read_level(params, "level", kMaxOutlineLevel);
  const size_t sheet_index = engine.active_document()->book->active_sheet;
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    // Groups are read before any write, and sheet_mut is only called once a group is picked, so a
    // request matching nothing returns before sheet_mut is reached.
    const Sheet* before = tx.book.sheet(sheet_index);
    if (!before) return std::unexpected(CmdError::message("no such sheet"));
    const std::vector<OutlineGroup> groups = outline::outline_groups(target->rows ? before->rows : before->cols);
    auto of_level = [&](const OutlineGroup& g) { return !level || g.level == *level; };
    std::vector<OutlineGroup> chosen;
    for (const OutlineGroup& g : groups) {
      if (of_level(g) && g.start <= target->end && g.end >= target->start) chosen.push_back(g);
    }
    if (chosen.empty()) {
      for (const OutlineGroup& g : groups) {
        if (of_level(g) && outline::group_summarised_by_lines(g.start, g.end, target->start, target->end)) {
          chosen.push_back(g);
        }
      }
    }
    if (chosen.empty()) return {};
    // With levels 1 and 2 both picked, only the level-2 groups act, so each command moves one
    // level at a time.
    uint8_t deepest = 0;
    for (const OutlineGroup& g : chosen) deepest = std::max(deepest, g.level);
    std::erase_if(chosen, [&](const OutlineGroup& g) { return g.level != deepest; });

    auto s = tx.sheet_mut(sheet_index);
    if (!s) return std::unexpected(s.error());
    LineMap& map = lines_of(**s, target->rows);
    const uint32_t last_line = target->rows ? kLastRow : kLastCol;
    auto summary_collapsed = [&](const OutlineGroup& h) {
      // A group reaching the last line has no summary line after it, so it never counts as
      // collapsed.
      if (h.end >= last_line) return false;
      auto it = map.find(h.end + 1);
      return it != map.end() && it->second.collapsed;
    };
    for (const OutlineGroup& g : chosen) {
      if (hide) {
        // Only recorded lines are visited. The summary record after the group is created if
        // missing, to carry the collapsed flag.
        for (auto it = map.lower_bound(g.start); it != map.end() && it->first <= g.end; ++it) it->second.hidden = true;
        if (g.end < last_line) map[g.end + 1].collapsed = true;
        continue;
      }
      // Inner groups that stay collapsed keep their lines hidden.
      std::vector<OutlineGroup> inner;
      for (const OutlineGroup& h : groups) {
        // An inner group counts when it is deeper, lies inside g, does not share g's last line
        // (and so its summary line), and its own summary is still collapsed.
        if (h.level > g.level && g.start <= h.start && h.end <= g.end && h.end != g.end && summary_collapsed(h)) {
          inner.push_back(h);
        }
      }
      for (auto it = map.lower_bound(g.start); it != map.end() && it->first <= g.end; ++it) {
        const uint32_t line = it->first;
        // Every recorded line of g is shown unless it lies in one of those inner collapsed groups.
        it->second.hidden = std::any_of(inner.begin(), inner.end(),
                                        [&](const OutlineGroup& h) { return h.start <= line && line <= h.end; });
      }
      if (g.end < last_line) {
        if (auto it = map.find(g.end + 1); it != map.end()) it->second.collapsed = false;
      }
    }
    tx.structural = true;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

// Lines at level `shown` or deeper are hidden and shallower grouped lines are shown; level-0 lines
// keep their state. With shown 2, level-1 lines appear, and the summary after each group of level
// 2 or more is collapsed while those after level-1 groups are cleared.
void show_to_level(LineMap& map, uint8_t shown, uint32_t last_line) {
  const std::vector<OutlineGroup> groups = outline::outline_groups(map);
  for (auto& [line, info] : map) {
    if (info.outline > 0) info.hidden = info.outline >= shown;
  }
  for (const OutlineGroup& g : groups) {
    if (g.end < last_line) map[g.end + 1].collapsed = g.level >= shown;
  }
}

}  // namespace

// group and ungroup differ only in the direction change_levels moves the levels.
RunResult group(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return change_levels(engine, params, true);
}

RunResult ungroup(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return change_levels(engine, params, false);
}

RunResult hide_detail(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return change_detail(engine, params, true);
}

RunResult show_detail(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return change_detail(engine, params, false);
}

RunResult show_levels(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  // 0 counts as 1; beyond 8 everything is shown anyway.
  auto clamp_level = [](std::optional<uint8_t> v) -> std::optional<uint8_t> {
    if (!v) return v;
    return std::max<uint8_t>(*v, 1);
  };
  // The cap is one above kMaxOutlineLevel, so a request at the cap hides no line, as no line's
  // level exceeds that maximum.
  const auto rows = clamp_level(read_level(params, "rows", kMaxOutlineLevel + 1));
  const auto cols = clamp_level(read_level(params, "cols", kMaxOutlineLevel + 1));
  // Either axis alone is enough and leaves the other untouched. Giving neither, or neither as a
  // whole non-negative number, is an error.
  if (!rows && !cols) {
    return std::unexpected(CmdError::invalid_params(
        "data.showLevels", "give `rows` or `cols`: the outline level to show (1 = top-level summaries only)"));
  }
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const size_t sheet_index = doc->book->active_sheet;
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    auto s = tx.sheet_mut(sheet_index);
    if (!s) return std::unexpected(s.error());
    if (rows) show_to_level((*s)->rows, *rows, kLastRow);
    if (cols) show_to_level((*s)->cols, *cols, kLastCol);
    tx.structural = true;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

}  // namespace tabryn::cmd::data
