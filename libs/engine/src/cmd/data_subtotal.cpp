// "data.subtotal": a total row below every run of rows sharing a value in one column, a grand total
// below the data, bold labels and an outline group per run. Built from other commands run nested, so
// the whole is one journal entry and one undo step, and a failing step takes every earlier one back.
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/data_commands.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"
#include "tabryn/model/workbook.h"

namespace tabryn::cmd::data {

namespace {

struct Summary {
  int number;
  std::string_view word;
};

Summary summary_of(const nlohmann::json& params) {
  const auto name = params::get_str(params, "function");
  if (name == "count") return {3, "Count"};
  if (name == "average") return {1, "Average"};
  if (name == "max") return {4, "Max"};
  if (name == "min") return {5, "Min"};
  if (name == "product") return {6, "Product"};
  return {9, "Total"};
}

// The text runs are told apart by: an error's name, else the value's text (empty when it has none).
std::string key_text(const Value& v) {
  if (v.is_error()) return v.display_text();
  auto t = v.to_text();
  return t ? std::move(*t) : std::string();
}

struct Run {
  uint32_t first;
  uint32_t last;
  std::string key;
};

std::string cell_a1(uint32_t row, uint32_t col) { return CellRef{row, col}.fmt_a1(); }

std::string column_a1(uint32_t col, uint32_t first_row, uint32_t last_row) {
  return cell_a1(first_row, col) + ":" + cell_a1(last_row, col);
}

}  // namespace

RunResult subtotal(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto found = data_range(engine, params);
  if (!found) return std::unexpected(std::move(found.error()));
  const RangeRef range = *found;
  const Workbook& book = *engine.active_document()->book;
  const Sheet* sheet = book.sheet(book.active_sheet);
  if (!sheet) return std::unexpected(CmdError::no_workbook());

  std::optional<uint32_t> by;
  if (const nlohmann::json* g = params::get(params, "groupBy")) by = parse_column_spec(*g, range.start.col);
  const uint32_t group_col = by && *by <= kLastCol ? *by : range.start.col;
  const Summary fn = summary_of(params);
  std::vector<uint32_t> columns;
  if (const nlohmann::json* list = params::get(params, "columns"); list && list->is_array()) {
    for (const nlohmann::json& c : *list) {
      if (auto col = parse_column_spec(c, range.start.col); col && *col <= kLastCol) columns.push_back(*col);
    }
  } else {
    columns.push_back(range.end.col);
  }
  // A header alone has no data rows to total.
  if (range.start.row >= range.end.row) return nlohmann::json{{"groups", 0}};

  std::vector<Run> runs;
  for (uint32_t r = range.start.row + 1; r <= range.end.row; ++r) {
    std::string key = key_text(sheet->cell_value(r, group_col));
    if (runs.empty() || key != runs.back().key) {
      runs.push_back({r, r, std::move(key)});
    } else {
      runs.back().last = r;
    }
  }
  const uint64_t n = runs.size();
  // Every run and the grand total add a row below the data; they must fit on the sheet.
  if (uint64_t(range.end.row) + n + 1 > kLastRow) {
    return std::unexpected(CmdError::invalid_params("data.subtotal", "not enough rows below the data for the totals"));
  }

  auto step = [&](std::string_view id, nlohmann::json p) -> std::expected<void, CmdError> {
    auto r = engine.run_command(id, std::move(p));
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
  };
  auto formula = [&](uint32_t col, uint32_t first, uint32_t last) {
    return fmt::format("=SUBTOTAL({},{})", fn.number, column_a1(col, first, last));
  };
  // From the last run up, so the rows of the runs still to do have not moved.
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    const uint32_t below = it->last + 1;  // 0-based row of the total
    const std::string e = std::to_string(uint64_t(below) + 1);
    if (auto r = step("home.insertRows", {{"rows", e + ":" + e}}); !r) return std::unexpected(r.error());
    if (auto r = step("cell.set", {{"cell", cell_a1(below, group_col)}, {"input", it->key + " " + std::string(fn.word)}});
        !r) {
      return std::unexpected(r.error());
    }
    for (uint32_t c : columns) {
      if (auto r = step("cell.set", {{"cell", cell_a1(below, c)}, {"input", formula(c, it->first, it->last)}}); !r) {
        return std::unexpected(r.error());
      }
    }
    const std::string total_row = cell_a1(below, range.start.col) + ":" + cell_a1(below, range.end.col);
    if (auto r = step("home.bold", {{"range", total_row}, {"on", true}}); !r) return std::unexpected(r.error());
    const std::string group_rows = std::to_string(uint64_t(it->first) + 1) + ":" + std::to_string(uint64_t(it->last) + 1);
    if (auto r = step("data.group", {{"rows", group_rows}}); !r) return std::unexpected(r.error());
  }

  const uint32_t grand = uint32_t(range.end.row + n + 1);
  const std::string h = std::to_string(uint64_t(grand) + 1);
  if (auto r = step("home.insertRows", {{"rows", h + ":" + h}}); !r) return std::unexpected(r.error());
  if (auto r = step("cell.set", {{"cell", cell_a1(grand, group_col)}, {"input", "Grand " + std::string(fn.word)}}); !r) {
    return std::unexpected(r.error());
  }
  for (uint32_t c : columns) {
    if (auto r = step("cell.set", {{"cell", cell_a1(grand, c)}, {"input", formula(c, range.start.row + 1, grand - 1)}});
        !r) {
      return std::unexpected(r.error());
    }
  }
  return nlohmann::json{{"groups", n}};
}

}  // namespace tabryn::cmd::data
