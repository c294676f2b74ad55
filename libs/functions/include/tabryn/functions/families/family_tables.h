// The family tables of the math, statistics, text and date functions, each in the order of the function
// catalogue. The registry lists these functions; each returns the same constant rows on every call.
#pragma once

#include <span>

#include "tabryn/functions/function_def.h"

namespace tabryn::functions {

// Sums, products, powers, logarithms, trigonometry, random numbers, rounding and conditional aggregation.
std::span<const FunctionDef> definitions_math();
// Descriptive and order statistics.
std::span<const FunctionDef> definitions_statistics();
// The exponential-smoothing forecasts and seasonality.
std::span<const FunctionDef> definitions_forecast();
// Joining, slicing, measuring, case changes and cleaning of text.
std::span<const FunctionDef> definitions_text();
// Dates, times and their parts.
std::span<const FunctionDef> definitions_date();

}  // namespace tabryn::functions
