// The sub-family tables of the date-interval and financial functions, and the financial family's parts.
#pragma once

#include <span>
#include <vector>

#include "tabryn/functions/function_def.h"

namespace tabryn::functions::fam {

// DATEDIF, DAYS360, NETWORKDAYS, NETWORKDAYS.INTL, WORKDAY, WORKDAY.INTL, YEARFRAC (date family).
std::span<const FunctionDef> date_interval_rows();

// The financial family's sub-family tables.
std::span<const FunctionDef> financial_tvm_rows();
std::span<const FunctionDef> financial_cash_flow_rows();
std::span<const FunctionDef> financial_depreciation_rows();
std::span<const FunctionDef> financial_coupon_rows();
std::span<const FunctionDef> financial_security_rows();
std::span<const FunctionDef> financial_odd_period_rows();
std::span<const FunctionDef> financial_euro_rows();
std::vector<std::span<const FunctionDef>> financial_parts();

}  // namespace tabryn::functions::fam
