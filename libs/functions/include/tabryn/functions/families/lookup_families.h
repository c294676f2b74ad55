// The family tables of the lookup, dynamic-array, information and logical, and database functions, each in
// catalogue order. The registry lists these functions; each returns the same constant rows on every call.
#pragma once

#include <span>

#include "tabryn/functions/function_def.h"

namespace tabryn::functions {

// VLOOKUP, HLOOKUP, LOOKUP, MATCH, XLOOKUP, XMATCH, INDEX, ROWS, COLUMNS, TRANSPOSE, ADDRESS.
std::span<const FunctionDef> definitions_lookup();
// FILTER, SORT, SORTBY, UNIQUE, the construction and reshaping functions, GROUPBY and PIVOTBY.
std::span<const FunctionDef> definitions_dynamic();
// The IS functions, TYPE, N, INFO, the logical functions and conditional choosers, HYPERLINK, ENCODEURL and
// the web and cube entries.
std::span<const FunctionDef> definitions_information();
// DSUM, DAVERAGE, DCOUNT, DCOUNTA, DGET, DMAX, DMIN, DPRODUCT, DSTDEV, DSTDEVP, DVAR, DVARP.
std::span<const FunctionDef> definitions_database();

}  // namespace tabryn::functions
