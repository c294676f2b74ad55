// Record selection of the database functions (DSUM, DAVERAGE, DCOUNT, DGET and the others): field names,
// criteria rows read from a criteria range, and the selection loop over the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "tabryn/core/value.h"
#include "tabryn/functions/criteria.h"
#include "tabryn/functions/function_def.h"

namespace tabryn::database {

// A condition on one database column.
struct ValueItem {
  size_t column = 0;
  criteria::Criteria criteria;
};
// A criteria cell under a header that names no field: its formula is asked of the environment per record.
struct FormulaItem {
  uint32_t crit_row = 0;  // row in the criteria range, its header row being 0
  uint32_t crit_col = 0;
};
using CriteriaItem = std::variant<ValueItem, FormulaItem>;

// One row of the criteria range below its header: every item must hold; a row without items holds always.
struct CriteriaRow {
  uint32_t crit_row = 0;  // 1 for the first row below the header
  std::vector<CriteriaItem> items;
};

// The record numbers r in [first, end) that at least one criteria row accepts (all of them when
// `select_all`), in increasing order. A value item tests the database element at (r, column), Empty
// outside the database; a formula item matches only when the environment answers true.
std::vector<size_t> select_records(const Array& db, size_t first, size_t end, std::span<const CriteriaRow> rows,
                                   bool select_all, functions::FunctionEnv& env);

// The Number elements of `column` at the given records, in order; other elements and positions outside the
// database are skipped.
std::vector<double> field_numbers(const Array& db, size_t column, std::span<const size_t> records);

// The first column of the header row whose Text (trimmed, case ignored) or Number (General text, byte for
// byte) equals the trimmed name.
std::optional<size_t> field_index(const Array& db, std::string_view name);

// The criteria rows of a criteria range (header row first): one item per non-empty cell below the header;
// a text condition without an operator, number, truth value, error literal or final "*" gets a "*"
// appended, so "Ap" selects the values beginning with it.
std::vector<CriteriaRow> criteria_rows(const Array& db, const Array& crit);

// What a database call reads: the field's column (none when no field was given) and the selected records
// (numbered from 0 for the header row).
struct DbQuery {
  std::optional<size_t> field;
  std::vector<size_t> records;
};

// Everything the twelve functions share: database, field and criteria read and the records selected.
// Errors of the database, then of the criteria, are returned; a field that names no column, is below 1,
// beyond the width or a boolean gives #VALUE!.
std::expected<DbQuery, CellError> run_query(std::span<const functions::Arg> args, functions::FunctionEnv& env);

// The numbers of the field over the selected records; no field gives #VALUE!.
std::expected<std::vector<double>, CellError> query_numbers(std::span<const functions::Arg> args,
                                                            functions::FunctionEnv& env);

}  // namespace tabryn::database
