// Checkbox cells: ordinary cells whose effective style carries the number format "checkbox"; their
// TRUE or FALSE is the box's state. No other record marks them, so whatever changes a cell's style
// also decides whether it stays a checkbox.
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "cmd/extra.h"
#include "cmd/extra_checkbox.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::extra {

namespace {

constexpr std::string_view kCheckboxFormat = "checkbox";

// The style index `from` with the checkbox format and centred, interned so equal styles share one.
uint32_t derive_checkbox(StyleTable& styles, uint32_t from) {
  Style s = styles.style(from);
  s.num_fmt = std::make_shared<const std::string>(kCheckboxFormat);
  s.align.h = HAlign::Center;
  return styles.intern(std::move(s));
}

}  // namespace

bool is_checkbox_cell(const Workbook& book, size_t sheet, uint32_t row, uint32_t col) {
  const Sheet* s = book.sheet(sheet);
  return s && book.styles.style(s->effective_style(row, col)).num_fmt_text() == kCheckboxFormat;
}

std::vector<CellRef> selection_cells(const Selection& selection) {
  std::vector<CellRef> out;
  for (const RangeRef& r : selection.ranges) {
    uint64_t taken = 0;
    for (uint32_t row = r.start.row; row <= r.end.row && taken < kMaxCheckboxCells; ++row) {
      for (uint32_t col = r.start.col; col <= r.end.col && taken < kMaxCheckboxCells; ++col, ++taken) {
        out.push_back({row, col});
      }
    }
  }
  return out;
}

RunResult insert_checkbox(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto ranges = params::resolve_range(engine, params);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  auto sheet = params::resolve_sheet(engine, params);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  if (!engine.has_active()) return std::unexpected(CmdError::no_workbook());
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    // Most cells of a range share a few styles: derive each checkbox style once.
    std::unordered_map<uint32_t, uint32_t> derived;
    for (const RangeRef& r : *ranges) {
      // Checked per range before writing: the limit keeps one command from storing millions of cells.
      if (r.rows() * r.cols() > kMaxCheckboxCells) {
        return std::unexpected(CmdError::invalid_params("insert.checkbox", "range too large"));
      }
      for (uint32_t row = r.start.row; row <= r.end.row; ++row) {
        for (uint32_t col = r.start.col; col <= r.end.col; ++col) {
          const Sheet* read = tx.book.sheet(*sheet);
          const uint32_t from = read ? read->effective_style(row, col) : 0;
          auto known = derived.find(from);
          if (known == derived.end()) known = derived.emplace(from, derive_checkbox(tx.book.styles, from)).first;
          const uint32_t style = known->second;
          auto s = tx.sheet_mut(*sheet);
          if (!s) return std::unexpected(std::move(s.error()));
          Cell cell;
          if (const Cell* old = (*s)->cells.get(row, col)) {
            cell.value = old->value;
            cell.formula = old->formula;
          }
          if (cell.value.is_empty() && !cell.formula) cell.value = Value::boolean(false);
          cell.style = style;
          (*s)->set_cell(row, col, std::move(cell));
          tx.changed.push_back({*sheet, row, col});
        }
      }
    }
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

RunResult toggle_checkbox(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto sheet = params::resolve_sheet(engine, params);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  auto cell = params::resolve_cell(engine, params, "cell", *sheet);
  if (!cell) return std::unexpected(std::move(cell.error()));
  const std::vector<CellRef> cells = *cell ? std::vector<CellRef>{**cell} : selection_cells(doc->selection);
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    for (const CellRef at : cells) {
      // Tested on the working copy, so a cell listed twice is toggled twice.
      const bool box = is_checkbox_cell(tx.book, *sheet, at.row, at.col);
      auto s = tx.sheet_mut(*sheet);
      if (!s) return std::unexpected(std::move(s.error()));
      Cell* c = (*s)->cells.get_mut(at.row, at.col);
      if (!c || c->formula || !box) continue;
      if (c->value.is_bool()) {
        c->value = Value::boolean(!c->value.as_bool());
      } else if (c->value.is_empty()) {
        c->value = Value::boolean(true);
      } else {
        continue;
      }
      tx.changed.push_back({*sheet, at.row, at.col});
    }
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

}  // namespace tabryn::cmd::extra
