// The sub-family tables of the lookup, dynamic-array, information and database families, assembled into
// their families in catalogue order by lookup_families.cpp.
#pragma once

#include <span>
#include <vector>

#include "tabryn/functions/function_def.h"

namespace tabryn::functions::fam {

std::span<const FunctionDef> lookup_rows();         // the six searching functions
std::span<const FunctionDef> index_shape_rows();    // INDEX, ROWS, COLUMNS, TRANSPOSE, ADDRESS
std::span<const FunctionDef> information_rows();    // IS functions, TYPE, N, INFO, HYPERLINK, web and cube
std::span<const FunctionDef> logical_rows();        // AND, OR, XOR, NOT, TRUE, FALSE and the choosers
std::span<const FunctionDef> database_rows();
std::span<const FunctionDef> filter_sort_rows();    // FILTER, SORT, SORTBY, UNIQUE
std::span<const FunctionDef> array_build_rows();    // SEQUENCE ... EXPAND
std::span<const FunctionDef> groupby_rows();
std::span<const FunctionDef> pivotby_rows();

// The sub-family tables of each of these families, in the order its rows are looked up.
std::vector<std::span<const FunctionDef>> lookup_parts();
std::vector<std::span<const FunctionDef>> dynamic_parts();
std::vector<std::span<const FunctionDef>> information_parts();
std::vector<std::span<const FunctionDef>> database_parts();

}  // namespace tabryn::functions::fam
