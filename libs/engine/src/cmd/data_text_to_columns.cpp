// "data.textToColumns": splits the text of each cell of a column into pieces, by delimiters or at
// fixed character positions, and enters the pieces along a row as if each had been typed there.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/data_commands.h"
#include "cmd/data_text_split.h"
#include "cmd/edit_input.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/edit_tx.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::data {

namespace {

// The first character (a whole UTF-8 sequence) of a text, or nothing for the empty text.
std::optional<char32_t> first_char(std::string_view t) {
  if (t.empty()) return std::nullopt;
  size_t i = 0;
  return core::utf8_next(t, i);
}

// The text a source cell gives: an error's literal, else the value's text, else nothing.
std::string source_text(const Value& v) {
  if (v.is_error()) return v.display_text();
  auto t = v.to_text();
  return t ? std::move(*t) : std::string();
}

}  // namespace

RunResult text_to_columns(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  if (!engine.active_document()) return std::unexpected(CmdError::no_workbook());
  auto ranges = params::resolve_range(engine, params);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  const RangeRef range = ranges->empty() ? RangeRef::cell(CellRef{}) : ranges->front();
  auto sheet_index = params::resolve_sheet(engine, params);
  if (!sheet_index) return std::unexpected(std::move(sheet_index.error()));

  text_split::Settings settings;
  if (const nlohmann::json* fixed = params::get(params, "fixedWidths"); fixed && fixed->is_array()) {
    std::vector<uint64_t> cuts;
    for (const nlohmann::json& w : *fixed) {
      if (w.is_number_unsigned()) cuts.push_back(w.get<uint64_t>());
      else if (w.is_number_integer() && w.get<int64_t>() >= 0) cuts.push_back(uint64_t(w.get<int64_t>()));
    }
    settings.fixed = std::move(cuts);
  }
  if (const nlohmann::json* list = params::get(params, "delimiters"); list && list->is_array()) {
    for (const nlohmann::json& d : *list) {
      if (!d.is_string()) continue;
      if (auto c = first_char(d.get_ref<const std::string&>())) settings.delimiters.push_back(*c);
    }
  } else {
    settings.delimiters.push_back(U'\t');
  }
  if (auto other = params::get_str(params, "other")) {
    if (auto c = first_char(*other)) settings.delimiters.push_back(*c);
  }
  settings.treat_consecutive = params::get_bool(params, "treatConsecutive").value_or(false);
  if (auto q = params::get_str(params, "textQualifier")) {
    if (auto c = first_char(*q)) settings.qualifier = *c;
  }
  auto destination = params::resolve_cell(engine, params, "destination", *sheet_index);
  if (!destination) return std::unexpected(std::move(destination.error()));
  const CellRef to = destination->value_or(range.start);

  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    const Sheet* source = tx.book.sheet(*sheet_index);
    if (!source) return std::unexpected(CmdError::message("no such sheet"));
    struct Write {
      uint32_t row;
      uint32_t col;
      std::string text;
    };
    std::vector<Write> queue;
    for (uint32_t r = range.start.row; r <= range.end.row; ++r) {
      const uint64_t row = uint64_t(to.row) + (r - range.start.row);
      // Pieces past the last row or column of the sheet have nowhere to go and are dropped.
      if (row > kLastRow) break;
      std::vector<std::string> pieces = text_split::split(source_text(source->cell_value(r, range.start.col)), settings);
      for (size_t k = 0; k < pieces.size(); ++k) {
        const uint64_t col = uint64_t(to.col) + k;
        if (col > kLastCol) break;
        queue.push_back({uint32_t(row), uint32_t(col), std::move(pieces[k])});
      }
    }
    auto s = tx.sheet_mut(*sheet_index);
    if (!s) return std::unexpected(s.error());
    for (Write& w : queue) {
      auto cell = edit::interpret_input(tx.book, *sheet_index, w.row, w.col, w.text);
      // interpret_input may intern styles, which never moves sheets: the sheet pointer stays good.
      Sheet& sheet = *tx.book.sheet_mut(*sheet_index);
      if (cell && *cell) {
        sheet.set_cell(w.row, w.col, std::move(**cell));
      } else {
        sheet.take_cell(w.row, w.col);
      }
      tx.changed.push_back({*sheet_index, w.row, w.col});
    }
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

}  // namespace tabryn::cmd::data
