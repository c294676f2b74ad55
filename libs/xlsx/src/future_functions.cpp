// The fixed table of future-function names and the lookup over it.
#include "tabryn/xlsx/future_functions.h"

#include <algorithm>
#include <vector>

namespace tabryn::xlsx {

// Names carrying the `_xlws.` prefix form the worksheet kind, and all others are the plain kind.
// Order in this table does not matter for lookup, because `Index` sorts its own copies.
const std::array<std::string_view, 164> future_function_names = {
    "ACOT", "ACOTH", "AGGREGATE", "ARABIC", "ARRAYTOTEXT", "BASE", "BETA.DIST", "BETA.INV", "BINOM.DIST",
    "BINOM.DIST.RANGE", "BINOM.INV", "BITAND", "BITLSHIFT", "BITOR", "BITRSHIFT", "BITXOR", "BYCOL", "BYROW",
    "CEILING.MATH", "CEILING.PRECISE", "CHISQ.DIST", "CHISQ.DIST.RT", "CHISQ.INV", "CHISQ.INV.RT", "CHISQ.TEST",
    "CHOOSECOLS", "CHOOSEROWS", "COMBINA", "CONCAT", "CONFIDENCE.NORM", "CONFIDENCE.T", "COT", "COTH",
    "COVARIANCE.P", "COVARIANCE.S", "CSC", "CSCH", "DAYS", "DECIMAL", "DROP", "ENCODEURL", "ERF.PRECISE",
    "ERFC.PRECISE", "EXPAND", "EXPON.DIST", "F.DIST", "F.DIST.RT", "F.INV", "F.INV.RT", "F.TEST", "FIELDVALUE",
    "FILTERXML", "FLOOR.MATH", "FLOOR.PRECISE", "FORECAST.ETS", "FORECAST.ETS.CONFINT", "FORECAST.ETS.SEASONALITY",
    "FORECAST.ETS.STAT", "FORECAST.LINEAR", "FORMULATEXT", "GAMMA", "GAMMA.DIST", "GAMMA.INV", "GAMMALN.PRECISE",
    "GAUSS", "GROUPBY", "HSTACK", "HYPGEOM.DIST", "IFNA", "IFS", "IMAGE", "IMCOSH", "IMCOT", "IMCSC", "IMCSCH",
    "IMSEC", "IMSECH", "IMSINH", "IMTAN", "ISFORMULA", "ISOMITTED", "ISOWEEKNUM", "LAMBDA", "LET", "LOGNORM.DIST",
    "LOGNORM.INV", "MAKEARRAY", "MAP", "MAXIFS", "MINIFS", "MODE.MULT", "MODE.SNGL", "MUNIT", "NEGBINOM.DIST",
    "NETWORKDAYS.INTL", "NORM.DIST", "NORM.INV", "NORM.S.DIST", "NORM.S.INV", "NUMBERVALUE", "PDURATION",
    "PERCENTILE.EXC", "PERCENTILE.INC", "PERCENTOF", "PERCENTRANK.EXC", "PERCENTRANK.INC", "PERMUTATIONA", "PHI",
    "PIVOTBY", "POISSON.DIST", "QUARTILE.EXC", "QUARTILE.INC", "RANDARRAY", "RANK.AVG", "RANK.EQ", "REDUCE",
    "REGEXEXTRACT", "REGEXREPLACE", "REGEXTEST", "RRI", "SCAN", "SEC", "SECH", "SEQUENCE", "SHEET", "SHEETS",
    "SINGLE", "SKEW.P", "SORTBY", "STDEV.P", "STDEV.S", "SWITCH", "T.DIST", "T.DIST.2T", "T.DIST.RT", "T.INV",
    "T.INV.2T", "T.TEST", "TAKE", "TEXTAFTER", "TEXTBEFORE", "TEXTJOIN", "TEXTSPLIT", "TOCOL", "TOROW", "TRIMRANGE",
    "UNICHAR", "UNICODE", "UNIQUE", "VALUETOTEXT", "VAR.P", "VAR.S", "VSTACK", "WEBSERVICE", "WEIBULL.DIST",
    "WORKDAY.INTL", "WRAPCOLS", "WRAPROWS", "XLOOKUP", "XMATCH", "XOR", "Z.TEST", "_xlws.FILTER", "_xlws.SORT",
};

namespace {

constexpr std::string_view kWorksheetPrefix = "_xlws.";

// The table split into its two kinds, sorted for binary search. A name in both lists takes the
// plain form, which comes first in the table; no name is in both today.
struct Index {
  std::vector<std::string_view> plain;
  // Holds names with the prefix removed, so "_xlws.FILTER" is stored as "FILTER".
  std::vector<std::string_view> worksheet;
  Index() {
    for (auto e : future_function_names) {
      if (e.size() >= kWorksheetPrefix.size() && e.starts_with(kWorksheetPrefix)) {
        worksheet.push_back(e.substr(kWorksheetPrefix.size()));
      } else {
        plain.push_back(e);
      }
    }
    // Sorting is required for the `binary_search` calls in `future_function_file_name`.
    std::sort(plain.begin(), plain.end());
    std::sort(worksheet.begin(), worksheet.end());
  }
};

// Built once on first use. Initialisation of a function-local static runs only once, even with
// concurrent callers.
const Index& index() {
  static const Index idx;
  return idx;
}

}  // namespace

// Upper-cases ASCII letters, then checks the plain list before the worksheet list. So "xlookup"
// gives "_xlfn.XLOOKUP" and "filter" gives "_xlfn._xlws.FILTER". A name that already has a prefix,
// such as "_xlfn.XLOOKUP", is in neither list and yields nothing.
std::optional<std::string> future_function_file_name(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  const Index& idx = index();
  if (std::binary_search(idx.plain.begin(), idx.plain.end(), std::string_view(upper))) return "_xlfn." + upper;
  if (std::binary_search(idx.worksheet.begin(), idx.worksheet.end(), std::string_view(upper))) {
    return "_xlfn._xlws." + upper;
  }
  return std::nullopt;
}

}  // namespace tabryn::xlsx
