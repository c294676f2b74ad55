// The engineering family table, in the order of the function catalogue: number bases and bit operations,
// unit conversion, DELTA and GESTEP, the error functions, complex numbers and the Bessel functions.
#pragma once

#include <span>

#include "tabryn/functions/function_def.h"

namespace tabryn::functions {

// The engineering rows; the same constant rows on every call.
std::span<const FunctionDef> definitions_engineering();

}  // namespace tabryn::functions
