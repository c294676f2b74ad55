// The four family tables in catalogue order, assembled once from the sub-family tables. A sub-family that
// joins later adds its table to the parts list of its family (sub_family_tables lists them all).
#include "tabryn/functions/families/family_tables.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "families/common.h"
#include "families/conversion_rows.h"
#include "families/finance_rows.h"
#include "families/lookup_rows.h"

namespace tabryn::functions {

namespace fam {

// Places the rows in the order given by names, then places every unnamed row in part order. Each
// name is placed once, and the first row with a name in part order wins. For names {A, B} and
// parts [{B, C}, {A}], the result is A, B, C. The returned span views storage, so it is valid only
// while storage lives unchanged.
std::span<const FunctionDef> assemble_family(std::span<const std::string_view> names,
                                             std::span<const std::span<const FunctionDef>> parts,
                                             std::vector<FunctionDef>& storage) {
  // Holds pointers into the part tables; they are only read before this function returns.
  std::unordered_map<std::string_view, const FunctionDef*> by_name;
  for (std::span<const FunctionDef> part : parts) {
    for (const FunctionDef& def : part) by_name.emplace(def.name, &def);
  }
  // Storage is cleared first, so calling again replaces the rows instead of appending to them.
  storage.clear();
  // Every distinct name is placed exactly once, so the final size equals by_name.size() and the
  // pushes never reallocate.
  storage.reserve(by_name.size());
  std::unordered_set<std::string_view> placed;
  // A name in the order list that no part defines is skipped, and a name listed twice is placed
  // only once.
  for (std::string_view name : names) {
    auto it = by_name.find(name);
    if (it != by_name.end() && placed.insert(name).second) storage.push_back(*it->second);
  }
  // A row the order list does not name yet still belongs to the family: it follows the ordered rows.
  for (std::span<const FunctionDef> part : parts) {
    for (const FunctionDef& def : part) {
      // Names already placed are skipped; a name that repeats across parts keeps only its first
      // row.
      if (placed.insert(def.name).second) storage.push_back(def);
    }
  }
  return storage;
}

// The order of the parts decides where unnamed rows fall and which row wins when a name repeats.
std::vector<std::span<const FunctionDef>> math_parts() {
  return {math_basic_rows(), rounding_rows(), conditional_rows(), numeral_rows(), combinatorics_rows(), matrix_rows()};
}
std::vector<std::span<const FunctionDef>> statistics_parts() {
  return {stats_descriptive_rows(), stats_order_rows(), stats_continuous_rows(), stats_paired_rows(),
          stats_regression_rows()};
}
std::vector<std::span<const FunctionDef>> text_parts() {
  return {text_basic_rows(), text_search_rows(), text_convert_rows(), text_split_rows(), regex_rows(), bahttext_rows()};
}
std::vector<std::span<const FunctionDef>> date_parts() { return {date_rows(), date_interval_rows()}; }

// Flattens every family's part list into one list, in the family order written here. Each call
// builds the vectors again.
std::vector<std::span<const FunctionDef>> sub_family_tables() {
  std::vector<std::span<const FunctionDef>> all;
  for (auto parts : {math_parts(), statistics_parts(), forecast_parts(), text_parts(), date_parts(), lookup_parts(),
                     dynamic_parts(), financial_parts(), information_parts(), engineering_parts(), database_parts()}) {
    all.insert(all.end(), parts.begin(), parts.end());
  }
  return all;
}

}  // namespace fam

namespace {

// Catalogue order of the math family; names absent from math_parts() are skipped by
// assemble_family.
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

// Built once on the first call as a function-local static. The span refers to that vector for the
// rest of the program.
std::span<const FunctionDef> definitions_math() {
  static const std::vector<FunctionDef> rows = [] {
    const auto parts = fam::math_parts();
    std::vector<FunctionDef> out;
    fam::assemble_family(kMathOrder, parts, out);
    return out;
  }();
  return rows;
}

std::span<const FunctionDef> definitions_statistics() {
  static const std::vector<FunctionDef> rows = [] {
    const auto parts = fam::statistics_parts();
    std::vector<FunctionDef> out;
    fam::assemble_family(kStatisticsOrder, parts, out);
    return out;
  }();
  return rows;
}

std::span<const FunctionDef> definitions_text() {
  static const std::vector<FunctionDef> rows = [] {
    const auto parts = fam::text_parts();
    std::vector<FunctionDef> out;
    fam::assemble_family(kTextOrder, parts, out);
    return out;
  }();
  return rows;
}

std::span<const FunctionDef> definitions_date() {
  static const std::vector<FunctionDef> rows = [] {
    const auto parts = fam::date_parts();
    std::vector<FunctionDef> out;
    fam::assemble_family(kDateOrder, parts, out);
    return out;
  }();
  return rows;
}

}  // namespace tabryn::functions
