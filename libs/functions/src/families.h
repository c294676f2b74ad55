// The family tables of the registry. Each family file ends with a constant table of its entries and one
// function returning it; registry.cpp lists these functions in registration order.
#pragma once

#include <span>

#include "tabryn/functions/function_def.h"

namespace tabryn::functions {

// Declarations of the family tables go here as families are added, e.g.
//   std::span<const FunctionDef> definitions_math();

}  // namespace tabryn::functions
