// The financial family in catalogue order, assembled once from its sub-family tables.
#include "tabryn/functions/families/financial.h"

#include <string_view>
#include <vector>

#include "families/common.h"
#include "families/finance_rows.h"

namespace tabryn::functions {

namespace fam {

// Each span only views its sub-family table and owns none of its rows. The seven tables are listed
// here in one fixed order, and that order need not match the catalogue order.
std::vector<std::span<const FunctionDef>> financial_parts() {
  return {financial_tvm_rows(),     financial_cash_flow_rows(), financial_depreciation_rows(),
          financial_coupon_rows(),  financial_security_rows(),  financial_odd_period_rows(),
          financial_euro_rows()};
}

}  // namespace fam

namespace {

// The catalogue order handed to assemble_family. The tvm table, for example, puts FVSCHEDULE just
// before EFFECT, while this list puts it after MIRR.
constexpr std::string_view kFinancialOrder[] = {
    "PMT",       "IPMT",       "PPMT",     "PV",        "FV",        "NPER",      "RATE",       "CUMIPMT",
    "CUMPRINC",  "NPV",        "XNPV",     "IRR",       "XIRR",      "MIRR",      "FVSCHEDULE", "EFFECT",
    "NOMINAL",   "ISPMT",      "PDURATION", "RRI",      "DOLLARDE",  "DOLLARFR",  "SLN",        "SYD",
    "DB",        "DDB",        "VDB",      "AMORLINC",  "AMORDEGRC", "ACCRINT",   "ACCRINTM",   "COUPDAYBS",
    "COUPDAYS",  "COUPDAYSNC", "COUPNCD",  "COUPPCD",   "COUPNUM",   "DISC",      "PRICEDISC",  "YIELDDISC",
    "INTRATE",   "RECEIVED",   "TBILLPRICE", "TBILLYIELD", "TBILLEQ", "PRICEMAT", "YIELDMAT",   "PRICE",
    "YIELD",     "DURATION",   "MDURATION", "ODDFPRICE", "ODDFYIELD", "ODDLPRICE", "ODDLYIELD",  "EUROCONVERT",
};

}  // namespace

std::span<const FunctionDef> definitions_financial() {
  // A function-local static is built on the first call only, and C++ makes that build thread-safe.
  // Every later call returns the same vector, so the span it hands out stays valid until the
  // program ends.
  static const std::vector<FunctionDef> rows = [] {
    const auto parts = fam::financial_parts();
    std::vector<FunctionDef> out;
    // assemble_family receives the order list, every part and the output vector, and it fills out
    // before the vector is frozen as rows.
    fam::assemble_family(kFinancialOrder, parts, out);
    return out;
  }();
  return rows;
}

}  // namespace tabryn::functions
