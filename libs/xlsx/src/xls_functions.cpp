// The built-in function numbers of legacy formulas and their fixed argument counts.
#include <algorithm>
#include <array>

#include "tabryn/xlsx/xls_formula.h"

namespace tabryn::xls {

namespace {

// Each row holds a function name, its function number, and its fixed argument count, with
// kVariableArgs marking functions whose count comes from the token. Rows are in ascending number
// order with gaps, for example 202, 203, 217, 255 and 333, and make_index needs each number to be
// at most kLastNumber. If two rows share a number, the later row wins the index slot, so numbers
// should stay unique. Number 255 has no row, and the decoder handles it before any lookup.
constexpr FunctionEntry kFunctions[] = {
    {"COUNT", 0, kVariableArgs}, {"IF", 1, kVariableArgs}, {"ISNA", 2, 1}, {"ISERROR", 3, 1},
    {"SUM", 4, kVariableArgs}, {"AVERAGE", 5, kVariableArgs}, {"MIN", 6, kVariableArgs}, {"MAX", 7, kVariableArgs},
    {"ROW", 8, kVariableArgs}, {"COLUMN", 9, kVariableArgs}, {"NA", 10, 0}, {"NPV", 11, kVariableArgs},
    {"STDEV", 12, kVariableArgs}, {"DOLLAR", 13, kVariableArgs}, {"FIXED", 14, kVariableArgs}, {"SIN", 15, 1},
    {"COS", 16, 1}, {"TAN", 17, 1}, {"ATAN", 18, 1}, {"PI", 19, 0}, {"SQRT", 20, 1}, {"EXP", 21, 1}, {"LN", 22, 1},
    {"LOG10", 23, 1}, {"ABS", 24, 1}, {"INT", 25, 1}, {"SIGN", 26, 1}, {"ROUND", 27, 2},
    {"LOOKUP", 28, kVariableArgs}, {"INDEX", 29, kVariableArgs}, {"REPT", 30, 2}, {"MID", 31, 3}, {"LEN", 32, 1},
    {"VALUE", 33, 1}, {"TRUE", 34, 0}, {"FALSE", 35, 0}, {"AND", 36, kVariableArgs}, {"OR", 37, kVariableArgs},
    {"NOT", 38, 1}, {"MOD", 39, 2}, {"DCOUNT", 40, 3}, {"DSUM", 41, 3}, {"DAVERAGE", 42, 3}, {"DMIN", 43, 3},
    {"DMAX", 44, 3}, {"DSTDEV", 45, 3}, {"VAR", 46, kVariableArgs}, {"DVAR", 47, 3}, {"TEXT", 48, 2},
    {"LINEST", 49, kVariableArgs}, {"TREND", 50, kVariableArgs}, {"LOGEST", 51, kVariableArgs},
    {"GROWTH", 52, kVariableArgs}, {"GOTO", 53, 1}, {"HALT", 54, kVariableArgs}, {"RETURN", 55, kVariableArgs},
    {"PV", 56, kVariableArgs}, {"FV", 57, kVariableArgs}, {"NPER", 58, kVariableArgs}, {"PMT", 59, kVariableArgs},
    {"RATE", 60, kVariableArgs}, {"MIRR", 61, 3}, {"IRR", 62, kVariableArgs}, {"RAND", 63, 0},
    {"MATCH", 64, kVariableArgs}, {"DATE", 65, 3}, {"TIME", 66, 3}, {"DAY", 67, 1}, {"MONTH", 68, 1}, {"YEAR", 69, 1},
    {"WEEKDAY", 70, kVariableArgs}, {"HOUR", 71, 1}, {"MINUTE", 72, 1}, {"SECOND", 73, 1}, {"NOW", 74, 0},
    {"AREAS", 75, 1}, {"ROWS", 76, 1}, {"COLUMNS", 77, 1}, {"OFFSET", 78, kVariableArgs}, {"ABSREF", 79, 2},
    {"RELREF", 80, 2}, {"ARGUMENT", 81, kVariableArgs}, {"SEARCH", 82, kVariableArgs}, {"TRANSPOSE", 83, 1},
    {"ERROR", 84, kVariableArgs}, {"STEP", 85, 0}, {"TYPE", 86, 1}, {"ECHO", 87, kVariableArgs},
    {"SET.NAME", 88, kVariableArgs}, {"CALLER", 89, 0}, {"DEREF", 90, 1}, {"WINDOWS", 91, kVariableArgs},
    {"SERIES", 92, kVariableArgs}, {"DOCUMENTS", 93, kVariableArgs}, {"ACTIVE.CELL", 94, 0}, {"SELECTION", 95, 0},
    {"RESULT", 96, kVariableArgs}, {"ATAN2", 97, 2}, {"ASIN", 98, 1}, {"ACOS", 99, 1}, {"CHOOSE", 100, kVariableArgs},
    {"HLOOKUP", 101, kVariableArgs}, {"VLOOKUP", 102, kVariableArgs}, {"LINKS", 103, kVariableArgs},
    {"INPUT", 104, kVariableArgs}, {"ISREF", 105, 1}, {"GET.FORMULA", 106, 1}, {"GET.NAME", 107, kVariableArgs},
    {"SET.VALUE", 108, 2}, {"LOG", 109, kVariableArgs}, {"EXEC", 110, kVariableArgs}, {"CHAR", 111, 1},
    {"LOWER", 112, 1}, {"UPPER", 113, 1}, {"PROPER", 114, 1}, {"LEFT", 115, kVariableArgs},
    {"RIGHT", 116, kVariableArgs}, {"EXACT", 117, 2}, {"TRIM", 118, 1}, {"REPLACE", 119, 4},
    {"SUBSTITUTE", 120, kVariableArgs}, {"CODE", 121, 1}, {"NAMES", 122, kVariableArgs},
    {"DIRECTORY", 123, kVariableArgs}, {"FIND", 124, kVariableArgs}, {"CELL", 125, kVariableArgs}, {"ISERR", 126, 1},
    {"ISTEXT", 127, 1}, {"ISNUMBER", 128, 1}, {"ISBLANK", 129, 1}, {"T", 130, 1}, {"N", 131, 1},
    {"FOPEN", 132, kVariableArgs}, {"FCLOSE", 133, 1}, {"FSIZE", 134, 1}, {"FREADLN", 135, 1}, {"FREAD", 136, 2},
    {"FWRITELN", 137, 2}, {"FWRITE", 138, 2}, {"FPOS", 139, kVariableArgs}, {"DATEVALUE", 140, 1},
    {"TIMEVALUE", 141, 1}, {"SLN", 142, 3}, {"SYD", 143, 4}, {"DDB", 144, kVariableArgs},
    {"GET.DEF", 145, kVariableArgs}, {"REFTEXT", 146, kVariableArgs}, {"TEXTREF", 147, kVariableArgs},
    {"INDIRECT", 148, kVariableArgs}, {"REGISTER", 149, kVariableArgs}, {"CALL", 150, kVariableArgs},
    {"ADD.BAR", 151, kVariableArgs}, {"ADD.MENU", 152, kVariableArgs}, {"ADD.COMMAND", 153, kVariableArgs},
    {"ENABLE.COMMAND", 154, kVariableArgs}, {"CHECK.COMMAND", 155, kVariableArgs},
    {"RENAME.COMMAND", 156, kVariableArgs}, {"SHOW.BAR", 157, kVariableArgs}, {"DELETE.MENU", 158, kVariableArgs},
    {"DELETE.COMMAND", 159, kVariableArgs}, {"GET.CHART.ITEM", 160, kVariableArgs}, {"DIALOG.BOX", 161, 1},
    {"CLEAN", 162, 1}, {"MDETERM", 163, 1}, {"MINVERSE", 164, 1}, {"MMULT", 165, 2}, {"FILES", 166, kVariableArgs},
    {"IPMT", 167, kVariableArgs}, {"PPMT", 168, kVariableArgs}, {"COUNTA", 169, kVariableArgs},
    {"CANCEL.KEY", 170, kVariableArgs}, {"FOR", 171, kVariableArgs}, {"WHILE", 172, 1}, {"BREAK", 173, 0},
    {"NEXT", 174, 0}, {"INITIATE", 175, 2}, {"REQUEST", 176, 2}, {"POKE", 177, 3}, {"EXECUTE", 178, 2},
    {"TERMINATE", 179, 1}, {"RESTART", 180, kVariableArgs}, {"HELP", 181, kVariableArgs},
    {"GET.BAR", 182, kVariableArgs}, {"PRODUCT", 183, kVariableArgs}, {"FACT", 184, 1},
    {"GET.CELL", 185, kVariableArgs}, {"GET.WORKSPACE", 186, 1}, {"GET.WINDOW", 187, kVariableArgs},
    {"GET.DOCUMENT", 188, kVariableArgs}, {"DPRODUCT", 189, 3}, {"ISNONTEXT", 190, 1},
    {"GET.NOTE", 191, kVariableArgs}, {"NOTE", 192, kVariableArgs}, {"STDEVP", 193, kVariableArgs},
    {"VARP", 194, kVariableArgs}, {"DSTDEVP", 195, 3}, {"DVARP", 196, 3}, {"TRUNC", 197, kVariableArgs},
    {"ISLOGICAL", 198, 1}, {"DCOUNTA", 199, 3}, {"DELETE.BAR", 200, 1}, {"UNREGISTER", 201, 1},
    {"USDOLLAR", 204, kVariableArgs}, {"FINDB", 205, kVariableArgs}, {"SEARCHB", 206, kVariableArgs},
    {"REPLACEB", 207, 4}, {"LEFTB", 208, kVariableArgs}, {"RIGHTB", 209, kVariableArgs}, {"MIDB", 210, 3},
    {"LENB", 211, 1}, {"ROUNDUP", 212, 2}, {"ROUNDDOWN", 213, 2}, {"ASC", 214, 1}, {"DBCS", 215, 1},
    {"RANK", 216, kVariableArgs}, {"ADDRESS", 219, kVariableArgs}, {"DAYS360", 220, kVariableArgs}, {"TODAY", 221, 0},
    {"VDB", 222, kVariableArgs}, {"ELSE", 223, 0}, {"ELSE.IF", 224, 1}, {"END.IF", 225, 0},
    {"FOR.CELL", 226, kVariableArgs}, {"MEDIAN", 227, kVariableArgs}, {"SUMPRODUCT", 228, kVariableArgs},
    {"SINH", 229, 1}, {"COSH", 230, 1}, {"TANH", 231, 1}, {"ASINH", 232, 1}, {"ACOSH", 233, 1}, {"ATANH", 234, 1},
    {"DGET", 235, 3}, {"CREATE.OBJECT", 236, kVariableArgs}, {"VOLATILE", 237, kVariableArgs}, {"LAST.ERROR", 238, 0},
    {"CUSTOM.UNDO", 239, kVariableArgs}, {"CUSTOM.REPEAT", 240, kVariableArgs},
    {"FORMULA.CONVERT", 241, kVariableArgs}, {"GET.LINK.INFO", 242, kVariableArgs}, {"TEXT.BOX", 243, kVariableArgs},
    {"INFO", 244, 1}, {"GROUP", 245, 0}, {"GET.OBJECT", 246, kVariableArgs}, {"DB", 247, kVariableArgs},
    {"PAUSE", 248, kVariableArgs}, {"RESUME", 251, kVariableArgs}, {"FREQUENCY", 252, 2},
    {"ADD.TOOLBAR", 253, kVariableArgs}, {"DELETE.TOOLBAR", 254, 1}, {"RESET.TOOLBAR", 256, 1}, {"EVALUATE", 257, 1},
    {"GET.TOOLBAR", 258, kVariableArgs}, {"GET.TOOL", 259, kVariableArgs}, {"SPELLING.CHECK", 260, kVariableArgs},
    {"ERROR.TYPE", 261, 1}, {"APP.TITLE", 262, kVariableArgs}, {"WINDOW.TITLE", 263, kVariableArgs},
    {"SAVE.TOOLBAR", 264, kVariableArgs}, {"ENABLE.TOOL", 265, 3}, {"PRESS.TOOL", 266, 3},
    {"REGISTER.ID", 267, kVariableArgs}, {"GET.WORKBOOK", 268, kVariableArgs}, {"AVEDEV", 269, kVariableArgs},
    {"BETADIST", 270, kVariableArgs}, {"GAMMALN", 271, 1}, {"BETAINV", 272, kVariableArgs}, {"BINOMDIST", 273, 4},
    {"CHIDIST", 274, 2}, {"CHIINV", 275, 2}, {"COMBIN", 276, 2}, {"CONFIDENCE", 277, 3}, {"CRITBINOM", 278, 3},
    {"EVEN", 279, 1}, {"EXPONDIST", 280, 3}, {"FDIST", 281, 3}, {"FINV", 282, 3}, {"FISHER", 283, 1},
    {"FISHERINV", 284, 1}, {"FLOOR", 285, 2}, {"GAMMADIST", 286, 4}, {"GAMMAINV", 287, 3}, {"CEILING", 288, 2},
    {"HYPGEOMDIST", 289, 4}, {"LOGNORMDIST", 290, 3}, {"LOGINV", 291, 3}, {"NEGBINOMDIST", 292, 3},
    {"NORMDIST", 293, 4}, {"NORMSDIST", 294, 1}, {"NORMINV", 295, 3}, {"NORMSINV", 296, 1}, {"STANDARDIZE", 297, 3},
    {"ODD", 298, 1}, {"PERMUT", 299, 2}, {"POISSON", 300, 3}, {"TDIST", 301, 3}, {"WEIBULL", 302, 4},
    {"SUMXMY2", 303, 2}, {"SUMX2MY2", 304, 2}, {"SUMX2PY2", 305, 2}, {"CHITEST", 306, 2}, {"CORREL", 307, 2},
    {"COVAR", 308, 2}, {"FORECAST", 309, 3}, {"FTEST", 310, 2}, {"INTERCEPT", 311, 2}, {"PEARSON", 312, 2},
    {"RSQ", 313, 2}, {"STEYX", 314, 2}, {"SLOPE", 315, 2}, {"TTEST", 316, 4}, {"PROB", 317, kVariableArgs},
    {"DEVSQ", 318, kVariableArgs}, {"GEOMEAN", 319, kVariableArgs}, {"HARMEAN", 320, kVariableArgs},
    {"SUMSQ", 321, kVariableArgs}, {"KURT", 322, kVariableArgs}, {"SKEW", 323, kVariableArgs},
    {"ZTEST", 324, kVariableArgs}, {"LARGE", 325, 2}, {"SMALL", 326, 2}, {"QUARTILE", 327, 2}, {"PERCENTILE", 328, 2},
    {"PERCENTRANK", 329, kVariableArgs}, {"MODE", 330, kVariableArgs}, {"TRIMMEAN", 331, 2}, {"TINV", 332, 2},
    {"MOVIE.COMMAND", 334, kVariableArgs}, {"GET.MOVIE", 335, kVariableArgs}, {"CONCATENATE", 336, kVariableArgs},
    {"POWER", 337, 2}, {"PIVOT.ADD.DATA", 338, kVariableArgs}, {"GET.PIVOT.TABLE", 339, kVariableArgs},
    {"GET.PIVOT.FIELD", 340, kVariableArgs}, {"GET.PIVOT.ITEM", 341, kVariableArgs}, {"RADIANS", 342, 1},
    {"DEGREES", 343, 1}, {"SUBTOTAL", 344, kVariableArgs}, {"SUMIF", 345, kVariableArgs}, {"COUNTIF", 346, 2},
    {"COUNTBLANK", 347, 1}, {"SCENARIO.GET", 348, kVariableArgs}, {"OPTIONS.LISTS.GET", 349, 1}, {"ISPMT", 350, 4},
    {"DATEDIF", 351, 3}, {"DATESTRING", 352, 1}, {"NUMBERSTRING", 353, 2}, {"ROMAN", 354, kVariableArgs},
    {"OPEN.DIALOG", 355, kVariableArgs}, {"SAVE.DIALOG", 356, kVariableArgs}, {"VIEW.GET", 357, kVariableArgs},
    {"GETPIVOTDATA", 358, kVariableArgs}, {"HYPERLINK", 359, kVariableArgs}, {"PHONETIC", 360, 1},
    {"AVERAGEA", 361, kVariableArgs}, {"MAXA", 362, kVariableArgs}, {"MINA", 363, kVariableArgs},
    {"STDEVPA", 364, kVariableArgs}, {"VARPA", 365, kVariableArgs}, {"STDEVA", 366, kVariableArgs},
    {"VARA", 367, kVariableArgs}, {"BAHTTEXT", 368, 1}, {"THAIDAYOFWEEK", 369, 1}, {"THAIDIGIT", 370, 1},
    {"THAIMONTHOFYEAR", 371, 1}, {"THAINUMSOUND", 372, 1}, {"THAINUMSTRING", 373, 1}, {"THAISTRINGLENGTH", 374, 1},
    {"ISTHAIDIGIT", 375, 1}, {"ROUNDBAHTDOWN", 376, 1}, {"ROUNDBAHTUP", 377, 1}, {"THAIYEAR", 378, 1},
    {"RTD", 379, kVariableArgs},
};

// The size of the index array is derived from this value, so it must be at least the largest
// number in kFunctions, which is currently RTD at 379; a larger number in the table would index
// past the array.
constexpr uint16_t kLastNumber = 379;

// Number to row, for the decoder's look-up of every call token.
constexpr std::array<int16_t, kLastNumber + 1> make_index() {
  // Value-initialisation zeroes every slot, so the following loop must overwrite them with -1;
  // otherwise each gap would map to row 0 and look up COUNT.
  std::array<int16_t, kLastNumber + 1> index{};
  for (auto& i : index) i = -1;
  // Stores each row's position at its function number, so COUNT (number 0) maps to row 0 and RTD
  // (379) to the last row. int16_t is wide enough because the table has fewer than 380 rows.
  for (size_t r = 0; r < std::size(kFunctions); ++r) index[kFunctions[r].number] = int16_t(r);
  return index;
}
// Built during compilation, so a lookup costs two array reads and needs no start-up work or
// locking.
constexpr auto kIndex = make_index();

}  // namespace

// Exposes the whole table in ascending number order, including the rows with variable argument
// counts that function_by_number callers must treat separately.
std::span<const FunctionEntry> functions() { return kFunctions; }

const FunctionEntry* function_by_number(uint16_t number) {
  // Numbers above kLastNumber and numbers in a gap return nullptr: 380 fails the range test, and
  // 202 or 255 find -1. The range test comes first so kIndex is never read past its end.
  if (number > kLastNumber || kIndex[number] < 0) return nullptr;
  return &kFunctions[size_t(kIndex[number])];
}

}  // namespace tabryn::xls
