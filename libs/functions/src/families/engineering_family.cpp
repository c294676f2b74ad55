// The engineering family in catalogue order, assembled once from its sub-family tables.
#include "tabryn/functions/families/engineering.h"

#include <string_view>
#include <vector>

#include "families/common.h"
#include "families/conversion_rows.h"

namespace tabryn::functions {

namespace fam {

// The four sub-tables are listed in a fixed order; the names in kEngineeringOrder decide the
// catalogue order.
std::vector<std::span<const FunctionDef>> engineering_parts() { return {radix_rows(), unit_rows(), complex_rows(), bessel_rows()}; }

}  // namespace fam

namespace {

// The catalogue order of the family by name, which the assembly uses to order the rows taken from
// the sub-tables.
constexpr std::string_view kEngineeringOrder[] = {
    "BIN2DEC", "BIN2HEX", "BIN2OCT", "DEC2BIN", "DEC2HEX", "DEC2OCT", "HEX2BIN", "HEX2DEC", "HEX2OCT", "OCT2BIN",
    "OCT2DEC", "OCT2HEX", "BITAND", "BITOR", "BITXOR", "BITLSHIFT", "BITRSHIFT", "CONVERT", "DELTA", "GESTEP",
    "ERF", "ERF.PRECISE", "ERFC", "ERFC.PRECISE", "COMPLEX", "IMABS", "IMAGINARY", "IMREAL", "IMARGUMENT",
    "IMCONJUGATE", "IMCOS", "IMCOSH", "IMCOT", "IMCSC", "IMCSCH", "IMDIV", "IMEXP", "IMLN", "IMLOG10", "IMLOG2",
    "IMPOWER", "IMPRODUCT", "IMSEC", "IMSECH", "IMSIN", "IMSINH", "IMSQRT", "IMSUB", "IMSUM", "IMTAN", "BESSELJ",
    "BESSELY", "BESSELI", "BESSELK",
};

}  // namespace

std::span<const FunctionDef> definitions_engineering() {
  // Built on the first call from a function-local static, whose initialisation C++ guarantees to
  // run once; the span returned points into that vector, which lives until program exit.
  static const std::vector<FunctionDef> rows = [] {
    const auto parts = fam::engineering_parts();
    std::vector<FunctionDef> out;
    fam::assemble_family(kEngineeringOrder, parts, out);
    return out;
  }();
  return rows;
}

}  // namespace tabryn::functions
