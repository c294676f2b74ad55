// The financial family: time value of money, cash flows, depreciation, day counts and coupons, securities
// and the euro conversion.
#pragma once

#include <span>

#include "tabryn/functions/function_def.h"

namespace tabryn::functions {

// PMT ... EUROCONVERT in catalogue order; the same constant rows on every call. Dates are serials of the
// 1900 date system whatever the workbook's.
std::span<const FunctionDef> definitions_financial();

}  // namespace tabryn::functions
