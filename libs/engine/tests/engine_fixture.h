// Shared helpers of the engine tests: rows that are not in the static table, and cell writes
// through the commit.
#pragma once

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::testing_rows {

// Both helpers dereference the active document and its first sheet unchecked, so a workbook must
// be open.
inline const Document& doc(const Engine& e) { return *e.active_document(); }
inline const Sheet& sheet0(const Engine& e) { return *doc(e).book->sheets[0]; }

// Writes params {"cell": "B2", "value": number or text, "formula"?: text, "sheet"?: index} through the
// commit, recording the cell as changed.
inline std::expected<nlohmann::json, CmdError> write_cell(Engine& e, const CommandDef&, const nlohmann::json& p) {
  // A missing "sheet" means sheet 0 and a missing "cell" means A1.
  const size_t sheet = p.value("sheet", size_t{0});
  auto at = CellRef::parse(p.value("cell", std::string("A1")));
  // An unparsable cell fails before the commit starts, so nothing is written.
  if (!at) return std::unexpected(CmdError::invalid_params("cell", "bad cell"));
  // Every write happens inside the commit's transaction. The lambda's result, value or error,
  // becomes the command's result.
  return e.commit([&](EditTx& tx) -> std::expected<nlohmann::json, CmdError> {
    auto s = tx.sheet_mut(sheet);
    // An out-of-range sheet index returns the transaction's own error.
    if (!s) return std::unexpected(s.error());
    Cell c;
    // A formula wins over "value". A value that is neither a number nor a text leaves the new cell
    // without one.
    if (p.contains("formula")) {
      c.formula = FormulaRef(Formula::parse(p["formula"].get<std::string>()));
    } else if (p["value"].is_number()) {
      c.value = Value::number(p["value"].get<double>());
    } else if (p["value"].is_string()) {
      c.value = Value::text(p["value"].get<std::string>());
    }
    // Keeps the style of a cell already at that position, or style 0, so a write never resets
    // formatting.
    c.style = (*s)->cells.get(at->row, at->col) ? (*s)->cells.get(at->row, at->col)->style : 0;
    (*s)->set_cell(at->row, at->col, std::move(c));
    // Lists the written position among the transaction's changed cells.
    tx.changed.push_back({sheet, at->row, at->col});
    return nlohmann::json{{"ok", true}};
  });
}

// Writes a cell and then fails.
inline std::expected<nlohmann::json, CmdError> write_then_fail(Engine& e, const CommandDef& def,
                                                               const nlohmann::json& p) {
  // The write is committed first, so the failure comes after a completed write. If the write
  // itself fails, its own error is returned instead.
  if (auto r = write_cell(e, def, p); !r) return r;
  return std::unexpected(CmdError::message("failed after writing"));
}

// Writes a cell and then throws.
inline std::expected<nlohmann::json, CmdError> write_then_throw(Engine& e, const CommandDef& def,
                                                                const nlohmann::json& p) {
  if (auto r = write_cell(e, def, p); !r) return r;
  // "plain" selects throwing an int, which is not a std::exception. Otherwise a runtime_error is
  // thrown, so both kinds of throw can be exercised.
  if (p.value("plain", false)) throw 42;
  throw std::runtime_error("boom");
}

// Runs two nested writes.
inline std::expected<nlohmann::json, CmdError> nested_writes(Engine& e, const CommandDef&, const nlohmann::json& p);

// Rows that are not in the static table, run through the engine in tests. kWrite is both
// journalled and undoable.
inline constexpr CommandDef kWrite{.id = "test.write",
                                   .label = "Write\xE2\x80\xA6\xE2\x80\xA6",
                                   .params = "{cell, value}",
                                   .enabled = command::enabled_needs_workbook,
                                   .run = write_cell,
                                   .journal = true,
                                   .undoable = true};
// Sets neither journal nor undoable, so both keep the CommandDef defaults.
inline constexpr CommandDef kWriteQuiet{.id = "test.writeQuiet",
                                        .label = "Write Quietly",
                                        .params = "{}",
                                        .enabled = command::enabled_needs_workbook,
                                        .run = write_cell};
// Journalled but not marked undoable.
inline constexpr CommandDef kJournalOnly{.id = "test.journalOnly",
                                         .label = "Journal Only",
                                         .params = "{}",
                                         .enabled = command::enabled_needs_workbook,
                                         .run = write_cell,
                                         .journal = true};
// The same flags as kWrite. The run writes a cell and then returns an error.
inline constexpr CommandDef kFail{.id = "test.fail",
                                  .label = "Fail",
                                  .params = "{}",
                                  .enabled = command::enabled_needs_workbook,
                                  .run = write_then_fail,
                                  .journal = true,
                                  .undoable = true};
// The same flags as kWrite. The run writes a cell and then throws.
inline constexpr CommandDef kThrow{.id = "test.throw",
                                   .label = "Throw",
                                   .params = "{}",
                                   .enabled = command::enabled_needs_workbook,
                                   .run = write_then_throw,
                                   .journal = true,
                                   .undoable = true};
// Refers to nested_writes through its earlier declaration, because that function's definition
// itself needs kWrite.
inline constexpr CommandDef kNested{.id = "test.nested",
                                    .label = "Nested",
                                    .params = "{}",
                                    .enabled = command::enabled_needs_workbook,
                                    .run = nested_writes,
                                    .journal = true,
                                    .undoable = true};

// Runs kWrite twice through run_row, writing 1 to A1 and 2 to A2, and returns the first failing
// write's error. With "fail": true it fails only after both writes succeed. Otherwise it returns
// JSON null.
inline std::expected<nlohmann::json, CmdError> nested_writes(Engine& e, const CommandDef&, const nlohmann::json& p) {
  if (auto r = e.run_row(kWrite, {{"cell", "A1"}, {"value", 1}}); !r) return r;
  if (auto r = e.run_row(kWrite, {{"cell", "A2"}, {"value", 2}}); !r) return r;
  if (p.value("fail", false)) return std::unexpected(CmdError::message("nested failure"));
  return nlohmann::json(nullptr);
}

inline std::string compact(const nlohmann::json& j) { return json::to_compact_text(j); }

}  // namespace tabryn::testing_rows
