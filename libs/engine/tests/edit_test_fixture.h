// Shared set-up of the editing command tests: an engine with one blank workbook and short readers of
// cells, styles and command results.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "tabryn/engine/engine.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::edit_testing {

class EditTest : public ::testing::Test {
 protected:
  void SetUp() override { e.new_workbook(); }

  Document& doc() { return *e.active_document(); }
  const Workbook& book() { return *doc().book; }
  const Sheet& sheet(size_t i = 0) { return *book().sheets[i]; }
  const Cell* cell(const char* a1, size_t s = 0) {
    auto at = CellRef::parse(a1);
    return at ? sheet(s).cells.get(at->row, at->col) : nullptr;
  }
  // The formula text of a cell, "" for none.
  std::string formula(const char* a1, size_t s = 0) {
    const Cell* c = cell(a1, s);
    return c && c->formula ? c->formula->text : std::string();
  }
  // The value as the cell shows it without formatting ("" for empty).
  std::string value(const char* a1, size_t s = 0) {
    auto at = CellRef::parse(a1);
    return sheet(s).cell_value(at->row, at->col).display_text();
  }
  // The number format of the cell's own style.
  std::string num_fmt(const char* a1, size_t s = 0) {
    const Cell* c = cell(a1, s);
    return book().styles.style(c ? c->style : 0).num_fmt_text();
  }
  std::expected<nlohmann::json, CmdError> run(std::string_view id, nlohmann::json p = nullptr) {
    return e.run_command(id, std::move(p));
  }
  // Runs a command that must succeed and gives its result as compact JSON.
  std::string ok(std::string_view id, nlohmann::json p = nullptr) {
    auto r = e.run_command(id, std::move(p));
    EXPECT_TRUE(r) << id << ": " << (r ? std::string() : r.error().text());
    return r ? json::to_compact_text(*r) : std::string();
  }
  // Runs a command that must fail and gives its error text.
  std::string fails(std::string_view id, nlohmann::json p = nullptr) {
    auto r = e.run_command(id, std::move(p));
    EXPECT_FALSE(r) << id << " succeeded";
    return r ? std::string() : r.error().text();
  }
  // A style whose number format is `code`, interned in the document's workbook directly.
  uint32_t style_with_format(const std::string& code) {
    auto wb = std::make_shared<Workbook>(book());
    Style s = wb->styles.style(0);
    s.num_fmt = std::make_shared<const std::string>(code);
    const uint32_t i = wb->styles.intern(std::move(s));
    doc().book = wb;
    return i;
  }
  // Stores a cell directly (no command, no undo step).
  void put(const char* a1, Cell c, size_t s = 0) {
    auto wb = std::make_shared<Workbook>(book());
    auto at = CellRef::parse(a1);
    wb->sheet_mut(s)->set_cell(at->row, at->col, std::move(c));
    doc().book = wb;
  }

  Engine e;
};

}  // namespace tabryn::edit_testing
