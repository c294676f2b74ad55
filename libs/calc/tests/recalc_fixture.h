// A small workbook with its calculation state for the recalculation tests: cells set from typed text
// ("=..." is a formula, a number is a number, anything else text) and read back by A1 address.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tabryn/calc/calc_state.h"
#include "tabryn/calc/recalc.h"
#include "tabryn/core/cell_ref.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn::calc::testing {

inline CellRef at(std::string_view a1) {
  auto r = CellRef::parse(a1);
  EXPECT_TRUE(r.has_value()) << a1;
  return r.value_or(CellRef{});
}

inline Cell cell_from_input(std::string_view input) {
  if (!input.empty() && input.front() == '=') return Cell(Value(), FormulaRef(Formula::parse(input)), 0);
  if (input.empty()) return Cell();
  char* end = nullptr;
  const std::string s(input);
  const double x = std::strtod(s.c_str(), &end);
  if (end != nullptr && *end == '\0') return Cell(Value::number(x));
  return Cell(Value::text(input));
}

struct Book {
  Workbook wb = Workbook::make();
  CalcState state;

  size_t add_sheet(std::string name) {
    wb.push_sheet(Sheet::make(std::move(name)));
    return wb.sheets.size() - 1;
  }
  // Stores the input without recalculating; answers the cell's key.
  CellKey put(std::string_view a1, std::string_view input, size_t sheet = 0) {
    const CellRef r = at(a1);
    wb.sheet_mut(sheet)->set_cell(r.row, r.col, cell_from_input(input));
    return CellKey{sheet, r.row, r.col};
  }
  // Stores the input and recalculates incrementally over that cell.
  void edit(std::string_view a1, std::string_view input, size_t sheet = 0) {
    const CellKey k = put(a1, input, sheet);
    recalc_changed(state, wb, std::vector<CellKey>{k});
  }
  void full() { recalc_all(state, wb); }
  Value get(std::string_view a1, size_t sheet = 0) const {
    const CellRef r = at(a1);
    return wb.sheet(sheet)->cell_value(r.row, r.col);
  }
  double num(std::string_view a1, size_t sheet = 0) const {
    const Value v = get(a1, sheet);
    EXPECT_TRUE(v.is_number()) << a1 << " is not a number";
    return v.is_number() ? v.as_number() : -1e300;
  }
  bool is_error(std::string_view a1, CellError e, size_t sheet = 0) const {
    const Value v = get(a1, sheet);
    return v.is_error() && v.as_error() == e;
  }
};

}  // namespace tabryn::calc::testing
