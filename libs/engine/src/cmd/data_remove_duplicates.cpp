// "data.removeDuplicates": keeps the first of every set of rows whose key cells show the same texts
// (ignoring case) and closes the gaps inside the range's columns.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/data_sort.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/edit_tx.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"
#include "tabryn/model/workbook.h"
#include "tabryn/numfmt/format_value.h"

namespace tabryn::cmd::data {

namespace {

constexpr std::string_view kId = "data.removeDuplicates";

// Numbers each key cell by its lowercase displayed text: equal numbers for equal texts, so a row's key
// is a short list of numbers. The text is built once per distinct stored value: a text shown as it is
// is looked up by its own bytes first, a number by its bits and style, and only a miss formats and
// lowercases. The compiled formats of the styles met so far are kept, one cache lookup per style.
class ShownIds {
 public:
  ShownIds(const Workbook& book, const Sheet& sheet) : book_(book), sheet_(sheet) { ids_.emplace(std::string(), 0); }

  // The number of what the cell at a position displays, not fitted to any width.
  uint32_t at(uint32_t row, uint32_t col) {
    const Cell* c = sheet_.cells.get(row, col);
    // Without spills only a stored cell shows anything, and it carries its own style.
    if (sheet_.spill_values.empty()) return of(c);
    // As Sheet::cell_value, but the value stays where the sheet holds it, so its text can be a key.
    if (c && !c->value.is_empty()) return of(c->value, c->style);
    if (c && c->formula) return 0;
    auto it = sheet_.spill_values.find(CellRef{row, col});
    return it == sheet_.spill_values.end() ? 0 : of(it->second, sheet_.effective_style(row, col));
  }
  // at() for a stored cell (or null) of a sheet without spills.
  uint32_t of(const Cell* c) { return c ? of(c->value, c->style) : 0; }

 private:
  struct Format {
    numfmt::NumberFormatPtr format;
    bool general = false;
  };
  struct NumberKey {
    uint64_t bits;
    uint32_t style;
    bool operator==(const NumberKey&) const = default;
  };
  struct NumberHash {
    size_t operator()(const NumberKey& k) const noexcept {
      return std::hash<uint64_t>()(k.bits * 0x9E3779B97F4A7C15ull ^ k.style);
    }
  };

  // `v` is held by the sheet, which outlasts this object: its text may serve as a key.
  uint32_t of(const Value& v, uint32_t style) {
    if (v.is_empty()) return 0;
    const Format& f = format(style);
    // General shows a text as it is; another format may have a text section.
    if (v.is_text() && (f.general || !f.format)) {
      auto [it, fresh] = texts_.try_emplace(v.as_text(), 0);
      if (fresh) it->second = intern(core::unicode_lower(v.as_text()));
      return it->second;
    }
    if (v.is_number()) {
      uint64_t bits = 0;
      const double x = v.as_number();
      std::memcpy(&bits, &x, sizeof bits);
      auto [it, fresh] = numbers_.try_emplace(NumberKey{bits, style}, 0);
      if (fresh) it->second = intern(shown(v, f));
      return it->second;
    }
    return intern(shown(v, f));
  }

  std::string shown(const Value& v, const Format& f) const {
    if (!f.format) return core::unicode_lower(v.display_text());
    return core::unicode_lower(numfmt::format_value(v, *f.format, book_.date_system).text);
  }

  const Format& format(uint32_t style) {
    if (style == last_style_ && last_format_) return *last_format_;
    auto it = formats_.find(style);
    if (it == formats_.end()) {
      const std::string& code = book_.styles.style(style).num_fmt_text();
      Format f{display::format_cache_get(code), code == "General"};
      it = formats_.emplace(style, std::move(f)).first;
    }
    last_style_ = style;
    last_format_ = &it->second;
    return it->second;
  }

  uint32_t intern(std::string text) {
    return ids_.try_emplace(std::move(text), uint32_t(ids_.size())).first->second;
  }

  const Workbook& book_;
  const Sheet& sheet_;
  std::unordered_map<uint32_t, Format> formats_;  // node-based: pointers to entries stay valid
  uint32_t last_style_ = 0;
  const Format* last_format_ = nullptr;
  std::unordered_map<std::string, uint32_t> ids_;            // lowercase shown text → its number
  std::unordered_map<std::string_view, uint32_t> texts_;     // text shown as it is → number
  std::unordered_map<NumberKey, uint32_t, NumberHash> numbers_;  // number under a style → number
};

struct Plan {
  size_t sheet = 0;
  RangeRef block;             // first data row to the last row, in the range's columns
  std::vector<uint32_t> kept;  // sheet rows, top to bottom
};

std::expected<void, CmdError> apply(EditTx& tx, const Plan& plan) {
  auto s = tx.sheet_mut(plan.sheet);
  if (!s) return std::unexpected(s.error());
  Sheet& sheet = **s;
  const RangeRef& block = plan.block;

  std::vector<std::pair<CellRef, std::shared_ptr<const CellPicture>>> pictures;
  for (auto it = sheet.cell_pictures.lower_bound(block.start); it != sheet.cell_pictures.end();) {
    if (it->first.row > block.end.row) break;
    if (block.contains(it->first)) {
      pictures.emplace_back(it->first, std::move(it->second));
      it = sheet.cell_pictures.erase(it);
    } else {
      ++it;
    }
  }
  // Formulas follow their row as in a sort, so a row keeps reading its own cells.
  std::vector<uint32_t> from(plan.kept.size());
  for (size_t k = 0; k < plan.kept.size(); ++k) from[k] = plan.kept[k] - block.start.row;
  if (!commit::move_rows(sheet, block, from)) {
    return std::unexpected(CmdError::internal(kId, "kept rows not distinct rows of the block"));
  }
  // New row of every kept source row, for the cell pictures; removed rows have none.
  std::vector<uint32_t> dest(size_t(block.rows()), UINT32_MAX);
  for (size_t k = 0; k < plan.kept.size(); ++k) dest[plan.kept[k] - block.start.row] = block.start.row + uint32_t(k);
  for (auto& [at, picture] : pictures) {
    const uint32_t to = dest[at.row - block.start.row];
    if (to != UINT32_MAX) sheet.cell_pictures.insert_or_assign(CellRef{to, at.col}, std::move(picture));
  }
  tx.changed_blocks.push_back({plan.sheet, block});
  return {};
}

}  // namespace

RunResult remove_duplicates(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto found = data_range(engine, params);
  if (!found) return std::unexpected(std::move(found.error()));
  const Document* doc = engine.active_document();
  const Workbook& book = *doc->book;
  const Sheet* sheet = book.sheet(book.active_sheet);
  if (!sheet) return std::unexpected(CmdError::no_workbook());

  RangeRef range = *found;
  const auto used = sheet->used_range();
  const bool meets = used && used->start.row <= range.end.row && range.start.row <= used->end.row &&
                     used->start.col <= range.end.col && range.start.col <= used->end.col;
  if (meets) {
    range = {{std::max(range.start.row, used->start.row), std::max(range.start.col, used->start.col)},
             {std::min(range.end.row, used->end.row), std::min(range.end.col, used->end.col)}};
  } else {
    range = RangeRef::cell(range.start);
  }
  const auto header_param = params::get_bool(params, "header");
  const bool header = header_param ? *header_param : detect_header(book, *sheet, range);

  std::vector<uint32_t> columns;
  const nlohmann::json* list = params::get(params, "columns");
  if (list && list->is_array()) {
    for (const nlohmann::json& c : *list) {
      if (auto col = parse_column_spec(c, range.start.col); col && *col <= kLastCol) columns.push_back(*col);
    }
    // Without a usable column every row would count as a copy of the first one.
    if (columns.empty()) return std::unexpected(CmdError::invalid_params(kId, "no usable column in `columns`"));
  } else {
    for (uint32_t c = range.start.col; c <= range.end.col; ++c) columns.push_back(c);
  }

  const uint64_t first_data = uint64_t(range.start.row) + (header ? 1 : 0);
  const uint64_t data_rows = range.end.row + uint64_t(1) - std::min<uint64_t>(first_data, range.end.row + uint64_t(1));
  if (data_rows == 0) return nlohmann::json{{"removed", 0}, {"remaining", 0}};

  Plan plan;
  plan.sheet = book.active_sheet;
  plan.block = {{uint32_t(first_data), range.start.col}, range.end};
  ShownIds shown(book, *sheet);
  // Every row's key numbers side by side; a row's key is then the bytes of its stretch.
  const size_t width = columns.size();
  std::vector<uint32_t> ids(size_t(data_rows) * width);
  // Without spills only stored cells show anything: they are met in one row-major walk of the key
  // columns instead of being looked up one by one.
  const bool walk = sheet->spill_values.empty();
  const auto [key_lo, key_hi] = std::minmax_element(columns.begin(), columns.end());
  const CellRange stored = sheet->cells.iter_range({{uint32_t(first_data), *key_lo}, {range.end.row, *key_hi}});
  auto next = stored.begin();
  std::vector<std::pair<uint32_t, const Cell*>> row_cells;
  auto cell_at = [&](uint32_t col) -> const Cell* {
    for (const auto& [c, cell] : row_cells) {
      if (c == col) return cell;
    }
    return nullptr;
  };
  // Keys of one or two numbers are whole numbers themselves; longer ones are compared as bytes.
  std::unordered_set<uint64_t> seen_short;
  std::unordered_set<std::string_view> seen;
  seen_short.reserve(std::min<size_t>(size_t(data_rows), 1u << 16));
  for (uint32_t r = uint32_t(first_data); r <= range.end.row; ++r) {
    if (walk) {
      row_cells.clear();
      for (; next != stored.end() && (*next).row == r; ++next) row_cells.emplace_back((*next).col, &(*next).cell);
    }
    uint32_t* key = ids.data() + size_t(r - first_data) * width;
    for (size_t i = 0; i < width; ++i) key[i] = walk ? shown.of(cell_at(columns[i])) : shown.at(r, columns[i]);
    const bool fresh =
        width <= 2 ? seen_short.insert(key[0] | (width == 2 ? uint64_t(key[1]) << 32 : 0)).second
                   : seen.insert(std::string_view(reinterpret_cast<const char*>(key), width * sizeof(uint32_t))).second;
    if (fresh) plan.kept.push_back(r);
  }
  const uint64_t removed = data_rows - plan.kept.size();
  if (removed > 0) {
    auto done = engine.commit([&](EditTx& tx) { return apply(tx, plan); });
    if (!done) return std::unexpected(std::move(done.error()));
  }
  return nlohmann::json{{"removed", removed}, {"remaining", plan.kept.size()}};
}

}  // namespace tabryn::cmd::data
