// The four family tables in catalogue order, assembled once from the sub-family tables. A sub-family that
// joins later adds its table to the parts list of its family; the order lists are complete already.
#include "tabryn/functions/families/family_tables.h"

#include <string_view>
#include <unordered_map>

#include "families/common.h"

namespace tabryn::functions {

namespace fam {

std::span<const FunctionDef> assemble_family(std::span<const std::string_view> names,
                                             std::span<const std::span<const FunctionDef>> parts,
                                             std::vector<FunctionDef>& storage) {
  std::unordered_map<std::string_view, const FunctionDef*> by_name;
  for (std::span<const FunctionDef> part : parts) {
    for (const FunctionDef& def : part) by_name.emplace(def.name, &def);
  }
  storage.clear();
  storage.reserve(names.size());
  for (std::string_view name : names) {
    auto it = by_name.find(name);
    if (it != by_name.end()) storage.push_back(*it->second);
  }
  return storage;
}

}  // namespace fam

namespace {

constexpr std::string_view kMathOrder[] = {
    "SUM", "PERCENTOF", "SUMSQ", "SUMPRODUCT", "SUMX2MY2", "SUMX2PY2", "SUMXMY2", "PRODUCT", "ROUND", "ROUNDUP",
    "ROUNDDOWN", "MROUND", "CEILING", "CEILING.MATH", "CEILING.PRECISE", "ISO.CEILING", "FLOOR", "FLOOR.MATH",
    "FLOOR.PRECISE", "INT", "TRUNC", "MOD", "QUOTIENT", "ABS", "SIGN", "SQRT", "SQRTPI", "POWER", "EXP", "LN",
    "LOG", "LOG10", "PI", "RAND", "RANDBETWEEN", "FACT", "FACTDOUBLE", "COMBIN", "COMBINA", "PERMUT",
    "PERMUTATIONA", "GCD", "LCM", "EVEN", "ODD", "SIN", "COS", "TAN", "ASIN", "ACOS", "ATAN", "ATAN2", "SINH",
    "COSH", "TANH", "ASINH", "ACOSH", "ATANH", "COT", "COTH", "CSC", "CSCH", "SEC", "SECH", "ACOT", "ACOTH",
    "DEGREES", "RADIANS", "ROMAN", "ARABIC", "BASE", "DECIMAL", "MMULT", "MDETERM", "MINVERSE", "MUNIT",
    "SERIESSUM", "MULTINOMIAL", "SUMIF", "SUMIFS", "COUNTIF", "COUNTIFS", "AVERAGEIF", "AVERAGEIFS", "MAXIFS",
    "MINIFS",
};

constexpr std::string_view kStatisticsOrder[] = {
    "AVERAGE", "AVERAGEA", "MEDIAN", "MODE", "MODE.SNGL", "MODE.MULT", "STDEV", "STDEV.S", "STDEV.P", "STDEVP",
    "STDEVA", "STDEVPA", "VAR", "VAR.S", "VAR.P", "VARP", "VARA", "VARPA", "MIN", "MINA", "MAX", "MAXA", "LARGE",
    "SMALL", "RANK", "RANK.EQ", "RANK.AVG", "PERCENTILE", "PERCENTILE.INC", "PERCENTILE.EXC", "QUARTILE",
    "QUARTILE.INC", "QUARTILE.EXC", "PERCENTRANK", "PERCENTRANK.INC", "PERCENTRANK.EXC", "COUNT", "COUNTA",
    "COUNTBLANK", "CORREL", "PEARSON", "RSQ", "SLOPE", "INTERCEPT", "STEYX", "FORECAST", "FORECAST.LINEAR",
    "TREND", "GROWTH", "LINEST", "LOGEST", "COVARIANCE.P", "COVARIANCE.S", "COVAR", "DEVSQ", "AVEDEV", "GEOMEAN",
    "HARMEAN", "TRIMMEAN", "KURT", "SKEW", "SKEW.P", "STANDARDIZE", "FREQUENCY", "PROB", "NORM.DIST", "NORMDIST",
    "NORM.INV", "NORMINV", "NORM.S.DIST", "NORMSDIST", "NORM.S.INV", "NORMSINV", "T.DIST", "T.DIST.2T",
    "T.DIST.RT", "TDIST", "T.INV", "T.INV.2T", "TINV", "T.TEST", "TTEST", "CHISQ.DIST", "CHISQ.DIST.RT",
    "CHIDIST", "CHISQ.INV", "CHISQ.INV.RT", "CHIINV", "CHISQ.TEST", "CHITEST", "F.DIST", "F.DIST.RT", "FDIST",
    "F.INV", "F.INV.RT", "FINV", "F.TEST", "FTEST", "BINOM.DIST", "BINOMDIST", "BINOM.DIST.RANGE", "BINOM.INV",
    "CRITBINOM", "POISSON.DIST", "POISSON", "EXPON.DIST", "EXPONDIST", "GAMMA", "GAMMA.DIST", "GAMMADIST",
    "GAMMA.INV", "GAMMAINV", "GAMMALN", "GAMMALN.PRECISE", "BETA.DIST", "BETADIST", "BETA.INV", "BETAINV",
    "LOGNORM.DIST", "LOGNORMDIST", "LOGNORM.INV", "LOGINV", "WEIBULL.DIST", "WEIBULL", "HYPGEOM.DIST",
    "HYPGEOMDIST", "NEGBINOM.DIST", "NEGBINOMDIST", "CONFIDENCE", "CONFIDENCE.NORM", "CONFIDENCE.T", "Z.TEST",
    "ZTEST", "FISHER", "FISHERINV", "PHI", "GAUSS",
};

constexpr std::string_view kTextOrder[] = {
    "CONCATENATE", "CONCAT", "TEXTJOIN", "LEFT", "LEFTB", "RIGHT", "RIGHTB", "MID", "MIDB", "LEN", "LENB",
    "LOWER", "UPPER", "PROPER", "TRIM", "CLEAN", "SUBSTITUTE", "REPLACE", "REPLACEB", "REPT", "FIND", "FINDB",
    "SEARCH", "SEARCHB", "EXACT", "CHAR", "CODE", "UNICHAR", "UNICODE", "VALUE", "NUMBERVALUE", "FIXED", "DOLLAR",
    "USDOLLAR", "BAHTTEXT", "T", "TEXTBEFORE", "TEXTAFTER", "TEXTSPLIT", "VALUETOTEXT", "ARRAYTOTEXT",
    "REGEXTEST", "REGEXEXTRACT", "REGEXREPLACE", "ASC", "DBCS", "JIS", "PHONETIC",
};

constexpr std::string_view kDateOrder[] = {
    "DATE", "TIME", "YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND", "NOW", "TODAY", "WEEKDAY", "WEEKNUM",
    "ISOWEEKNUM", "EDATE", "EOMONTH", "DATEDIF", "DATEVALUE", "TIMEVALUE", "DAYS", "DAYS360", "NETWORKDAYS",
    "NETWORKDAYS.INTL", "WORKDAY", "WORKDAY.INTL", "YEARFRAC",
};

}  // namespace

std::span<const FunctionDef> definitions_math() {
  static const std::vector<FunctionDef> rows = [] {
    const std::span<const FunctionDef> parts[] = {fam::math_basic_rows(), fam::rounding_rows(),
                                                  fam::conditional_rows()};
    std::vector<FunctionDef> out;
    fam::assemble_family(kMathOrder, parts, out);
    return out;
  }();
  return rows;
}

std::span<const FunctionDef> definitions_statistics() {
  static const std::vector<FunctionDef> rows = [] {
    const std::span<const FunctionDef> parts[] = {fam::stats_descriptive_rows(), fam::stats_order_rows()};
    std::vector<FunctionDef> out;
    fam::assemble_family(kStatisticsOrder, parts, out);
    return out;
  }();
  return rows;
}

std::span<const FunctionDef> definitions_text() {
  static const std::vector<FunctionDef> rows = [] {
    const std::span<const FunctionDef> parts[] = {fam::text_basic_rows()};
    std::vector<FunctionDef> out;
    fam::assemble_family(kTextOrder, parts, out);
    return out;
  }();
  return rows;
}

std::span<const FunctionDef> definitions_date() {
  static const std::vector<FunctionDef> rows = [] {
    const std::span<const FunctionDef> parts[] = {fam::date_rows()};
    std::vector<FunctionDef> out;
    fam::assemble_family(kDateOrder, parts, out);
    return out;
  }();
  return rows;
}

}  // namespace tabryn::functions
