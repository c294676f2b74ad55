// Cells, ranges and cell lists named in what-if parameters, and cell values in replies.
#include <cmath>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/whatif.h"
#include "tabryn/engine/params.h"
#include "whatif/whatif_ops.h"

namespace tabryn::whatif {

// With no name the caller's `active` index is returned. A name that matches no sheet becomes an
// invalid-params error.
std::expected<size_t, CmdError> find_sheet(const Workbook& book, const std::optional<std::string>& name,
                                           size_t active, std::string_view command_id) {
  if (!name) return active;
  if (auto i = book.sheet_index(*name)) return *i;
  return std::unexpected(CmdError::invalid_params_with(command_id, fmt::format("no sheet named `{}`", *name)));
}

std::expected<SheetRange, CmdError> resolve_range(const Engine& engine, const nlohmann::json& params,
                                                  std::string_view key, std::string_view command_id) {
  // A missing workbook is reported before a missing parameter.
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  auto text = params::get_str(params, key);
  if (!text) return std::unexpected(CmdError::invalid_params_with(command_id, fmt::format("missing `{}`", key)));
  auto r = resolve_sheet_range(*doc->book, *text, command_id);
  if (!r) return std::unexpected(std::move(r.error()));
  return SheetRange{r->first, r->second};
}

std::expected<SheetCell, CmdError> resolve_cell_text(const Workbook& book, std::string_view text,
                                                     std::string_view key, std::string_view command_id) {
  auto [name, rest] = refs::split_sheet_prefix(text);
  auto sheet = find_sheet(book, name, book.active_sheet, command_id);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  // `rest` is trimmed before the cell is read, and anything left after the cell is rejected. This
  // means "A1:B2" or "A1x" fail here.
  auto cell = core::parse_cell_prefix(core::trim_white_space(rest));
  if (!cell || !cell->rest.empty()) {
    return std::unexpected(
        CmdError::invalid_params_with(command_id, fmt::format("`{}` is not a cell: `{}`", key, text)));
  }
  return SheetCell{*sheet, CellRef{cell->row, cell->col}};
}

std::expected<SheetCell, CmdError> resolve_cell(const Engine& engine, const nlohmann::json& params,
                                                std::string_view key, std::string_view command_id) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  auto text = params::get_str(params, key);
  if (!text) return std::unexpected(CmdError::invalid_params_with(command_id, fmt::format("missing `{}`", key)));
  return resolve_cell_text(*doc->book, *text, key, command_id);
}

nlohmann::json value_to_json(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Empty: return nullptr;
    // JSON has no NaN or infinity, so those numbers become null.
    case ValueKind::Number: return std::isfinite(v.as_number()) ? nlohmann::json(v.as_number()) : nlohmann::json();
    case ValueKind::Text: return std::string(v.as_text());
    case ValueKind::Bool: return v.as_bool();
    case ValueKind::Error: return std::string(cell_error_text(v.as_error()));
    case ValueKind::Array: {
      // `to_scalar` takes the first element. A nested array yields null instead of recursing.
      const Value first = v.to_scalar();
      // An array inside an array is not looked into again: its first element is all a reply shows.
      if (first.is_array()) return nullptr;
      return value_to_json(first);
    }
  }
  return nullptr;
}

std::optional<double> number_value(const Value& v) noexcept {
  if (v.is_number()) return v.as_number();
  return std::nullopt;
}

// The pieces are split at commas and trimmed, and empty pieces are skipped. Empty or all-comma
// text returns the active sheet with no cells.
std::expected<std::pair<size_t, std::vector<CellRef>>, CmdError> resolve_cell_list(const Workbook& book,
                                                                                   std::string_view text,
                                                                                   std::string_view command_id,
                                                                                   size_t maximum) {
  std::optional<size_t> sheet;
  std::vector<CellRef> cells;
  std::set<CellRef> seen;
  const auto too_many = [&] {
    return std::unexpected(CmdError::invalid_params_with(command_id, fmt::format("too many cells (at most {})", maximum)));
  };
  size_t start = 0;
  // Using `<=` lets the piece after the last comma, or a text with no comma, be read. `start` ends
  // at size + 1 and stops the loop.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view piece = core::trim_white_space(text.substr(start, comma - start));
    start = comma + 1;
    if (piece.empty()) continue;
    auto r = resolve_sheet_range(book, piece, command_id);
    if (!r) return std::unexpected(std::move(r.error()));
    // The first resolved piece fixes the sheet, and every later piece must name the same one.
    if (sheet && *sheet != r->first) {
      return std::unexpected(CmdError::invalid_params_with(command_id, "all cells must be on one sheet"));
    }
    sheet = r->first;
    const RangeRef& rr = r->second;
    // The area is checked before the loop, so a huge range is refused without listing its cells.
    if (rr.rows() * rr.cols() > maximum) return too_many();
    for (uint32_t row = rr.start.row; row <= rr.end.row; ++row) {
      for (uint32_t col = rr.start.col; col <= rr.end.col; ++col) {
        // The set drops cells already listed, so order is first mention only: "A1:B2,A1" yields
        // A1, B1, A2, B2.
        if (seen.insert(CellRef{row, col}).second) cells.push_back(CellRef{row, col});
      }
    }
    // The limit is checked again after removing duplicates, because several small pieces can add
    // up past it.
    if (cells.size() > maximum) return too_many();
  }
  return std::pair{sheet.value_or(book.active_sheet), std::move(cells)};
}

// An empty span gives an empty string, with no separators.
std::string cells_to_a1_list(std::span<const CellRef> cells) {
  std::string out;
  for (const CellRef& c : cells) {
    if (!out.empty()) out += ',';
    out += c.fmt_a1();
  }
  return out;
}

}  // namespace tabryn::whatif
