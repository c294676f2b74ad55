/*
 * Derives outline groups and depth from per-line outline levels, writes FORECAST.ETS formulas into
 * a sheet row, and turns scenarios into JSON or finds them by name and sheet. outline_groups makes
 * one pass, keeping one open group per level and closing groups when the level drops or line
 * numbers break.
 */
#include "tabryn/engine/ops/data_ops.h"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"
#include "tabryn/jsonfmt/number_format.h"
#include "tabryn/jsonfmt/writer.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/sheet.h"

namespace tabryn {

namespace outline {

std::vector<OutlineGroup> outline_groups(const LineMap& map) {
  // One possibly open group per level: its first line and whether every line in it so far is
  // hidden.
  struct Slot {
    bool open = false;
    uint32_t start = 0;
    bool hidden = false;
  };
  std::array<Slot, kMaxOutlineLevel + 1> slots{};  // by level; 0 unused
  std::vector<OutlineGroup> out;
  std::optional<uint32_t> prev;
  // Emits open groups from the deepest level up, each ending at prev, so inner groups come before
  // their parents.
  auto close_from = [&](uint8_t down_to) {
    for (uint8_t level = kMaxOutlineLevel; level >= down_to && level >= 1; --level) {
      Slot& s = slots[level];
      if (!s.open) continue;
      out.push_back({s.start, *prev, level, s.hidden});
      s.open = false;
    }
  };
  for (const auto& [line, info] : map) {
    if (info.outline == 0) continue;
    const uint8_t level = std::min(info.outline, kMaxOutlineLevel);
    if (prev && line != *prev + 1) {
      close_from(1);
    } else if (prev && level < kMaxOutlineLevel) {
      close_from(uint8_t(level + 1));
    }
    // A level-3 line belongs to groups 1 to 3, opening any that are closed.
    for (uint8_t l = 1; l <= level; ++l) {
      Slot& s = slots[l];
      if (!s.open) {
        s = {true, line, info.hidden};
      } else {
        s.hidden = s.hidden && info.hidden;
      }
    }
    prev = line;
  }
  if (prev) close_from(1);
  return out;
}

uint8_t outline_depth(const LineMap& map) {
  uint8_t depth = 0;
  // Levels above kMaxOutlineLevel count as that maximum; no outlined lines gives 0.
  for (const auto& [line, info] : map) depth = std::max(depth, std::min(info.outline, kMaxOutlineLevel));
  return depth;
}

bool group_holds_lines(uint32_t start, uint32_t end, uint32_t lo, uint32_t hi) noexcept {
  return start <= lo && end >= hi;
}

bool group_summarised_by_lines(uint32_t /*start*/, uint32_t end, uint32_t lo, uint32_t hi) noexcept {
  // The summary line follows the group's end; at UINT32_MAX it stays at end so the addition cannot
  // wrap.
  const uint32_t summary = end == UINT32_MAX ? end : end + 1;
  return lo <= summary && summary <= hi;
}

}  // namespace outline

namespace forecast {

size_t write_row_formulas(Sheet& sheet, const RowFormulas& f) {
  // f.row is 1-based as in A1 references; 0 or past kLastRow writes nothing and returns 0.
  if (f.row == 0 || f.row - 1 > kLastRow) return 0;
  const uint32_t r = f.row - 1;
  auto put = [&](uint32_t col, const std::string& text) {
    sheet.set_cell(r, col, Cell(Value(), FormulaRef(Formula::parse(text)), f.style));
  };
  // Index 2 is column C, which the bound formulas refer to. Returns cells written: 1, or 3 with
  // confidence.
  put(2, fmt::format("=FORECAST.ETS(A{},{},{},{})", f.row, f.values_range, f.timeline_range, f.options));
  if (!f.confidence) return 1;
  const std::string ci = fmt::format("FORECAST.ETS.CONFINT(A{},{},{},{},{})", f.row, f.values_range,
                                     f.timeline_range, core::format_shortest(*f.confidence), f.options);
  // Columns D and E hold forecast minus and plus the confidence interval.
  put(3, fmt::format("=C{}-{}", f.row, ci));
  put(4, fmt::format("=C{}+{}", f.row, ci));
  return 3;
}

}  // namespace forecast

namespace scenario {

namespace {

// Empty, error and array values have no JSON scalar form and become null.
void append_value(std::string& out, const Value& v) {
  switch (v.kind()) {
    case ValueKind::Number: out += json::format_f64(v.as_number()); break;
    case ValueKind::Text: json::append_quoted(out, v.as_text()); break;
    case ValueKind::Bool: out += v.as_bool() ? "true" : "false"; break;
    case ValueKind::Empty:
    case ValueKind::Error:
    case ValueKind::Array: out += "null"; break;
  }
}

}  // namespace

std::string to_json_text(const Scenario& s) {
  std::string out = "{\"name\":";
  json::append_quoted(out, s.name);
  out += ",\"sheet\":";
  json::append_quoted(out, s.sheet);
  out += ",\"changing\":";
  json::append_quoted(out, s.changing);
  out += ",\"values\":[";
  for (size_t i = 0; i < s.values.size(); ++i) {
    if (i) out += ',';
    append_value(out, s.values[i]);
  }
  out += "],\"comment\":";
  // A missing comment is written as an empty string, not null.
  json::append_quoted(out, s.comment.value_or(std::string()));
  out += '}';
  return out;
}

std::optional<size_t> find_by_name_and_sheet(std::span<const Scenario> scenarios, std::string_view name,
                                             std::string_view sheet) {
  for (size_t i = 0; i < scenarios.size(); ++i) {
    // Returns the first match only.
    if (core::ascii_iequals(scenarios[i].name, name) && core::ascii_iequals(scenarios[i].sheet, sheet)) return i;
  }
  return std::nullopt;
}

std::vector<Scenario> of_sheet(std::span<const Scenario> scenarios, std::string_view sheet) {
  std::vector<Scenario> out;
  for (const Scenario& s : scenarios) {
    if (core::ascii_iequals(s.sheet, sheet)) out.push_back(s);
  }
  return out;
}

}  // namespace scenario

}  // namespace tabryn
