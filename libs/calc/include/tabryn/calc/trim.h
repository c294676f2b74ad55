// Cutting empty outer rows and columns off a reference or an array: the worker behind the trim operators and
// TRIMRANGE.
#pragma once

#include <expected>

#include "tabryn/calc/eval_types.h"

namespace tabryn::calc {

// A reference stays a reference (one smaller area on the same sheet, cut to the used range first), an array
// a smaller array; numbers, texts and booleans are unchanged. Occupied means not Empty. Errors: a lambda or a
// reference of other than one area #VALUE!; an error value itself; nothing occupied while some edge is to be
// trimmed (Empty, an empty or all-Empty array or area) #CALC!; an area over kMaxReadCells cells #NUM!.
std::expected<Operand, CellError> trim_range(EvalHost& host, Operand operand, bool trim_leading_rows,
                                             bool trim_trailing_rows, bool trim_leading_cols,
                                             bool trim_trailing_cols);

}  // namespace tabryn::calc
