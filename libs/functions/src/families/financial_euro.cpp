// EUROCONVERT: amounts between the euro and the former national currencies of the euro area at their fixed
// rates, or between two of them through the euro, rounded to the target's customary decimals.
#include <algorithm>
#include <cmath>
#include <string>

#include "families/finance_rows.h"
#include "families/financial_common.h"
#include "tabryn/core/text.h"
#include "tabryn/functions/args.h"

namespace tabryn::financial {

namespace {

using functions::FunctionEnv;

// One row per currency: its code, matched ASCII case-insensitively, the units of that currency
// worth one euro, and the decimals the converted result is rounded to.
struct EuroCurrency {
  std::string_view code;
  double units_per_euro;
  int decimals;
};

constexpr EuroCurrency EURO_CURRENCIES[] = {
    {"BEF", 40.3399, 0},  {"LUF", 40.3399, 0},  {"DEM", 1.95583, 2}, {"ESP", 166.386, 0}, {"FRF", 6.55957, 2},
    {"IEP", 0.787564, 2}, {"ITL", 1936.27, 0},  {"NLG", 2.20371, 2}, {"ATS", 13.7603, 2}, {"PTE", 200.482, 0},
    {"FIM", 5.94573, 2},  {"GRD", 340.75, 0},   {"SIT", 239.64, 2},  {"EUR", 1, 2},
};
// Refers to the EUR row by its position in the table, so moving rows would silently repoint it.
constexpr const EuroCurrency& kEuro = EURO_CURRENCIES[13];

// The least and greatest significant digits of the euro amount between two national currencies.
constexpr int64_t kMinTriangulationDigits = 3;
constexpr int64_t kMaxTriangulationDigits = 17;

// Reads argument i as text and trims surrounding white space, so " dem " finds the DEM row; a
// missing argument or an unknown code gives #VALUE!, and a failed text conversion passes its own
// error through.
std::expected<const EuroCurrency*, CellError> euro_currency(std::span<const Arg> args, size_t i) {
  if (i >= args.size()) return std::unexpected(CellError::Value);
  auto text = args[i].value.to_scalar().to_text();
  if (!text) return std::unexpected(text.error());
  const std::string_view code = core::trim_white_space(*text);
  for (const EuroCurrency& c : EURO_CURRENCIES) {
    if (core::ascii_iequals(code, c.code)) return &c;
  }
  return std::unexpected(CellError::Value);
}

Value euroconvert_impl(std::span<const Arg> args, FunctionEnv&) {
  auto number = args::number_arg(args, 0);
  if (!number) return result(number);
  auto source = euro_currency(args, 1);
  if (!source) return Value::error(source.error());
  auto target = euro_currency(args, 2);
  if (!target) return Value::error(target.error());
  bool full_precision = false;
  if (args.size() >= 4) {
    auto b = args[3].value.to_scalar().to_bool();
    if (!b) return Value::error(b.error());
    full_precision = *b;
  }
  int64_t digits = 0;
  // An empty fifth argument taken from a reference still switches triangulation on and is then
  // read as a number; only an empty literal leaves it off.
  const bool triangulate = args.size() >= 5 && (!args[4].value.is_empty() || args[4].from_ref);
  if (triangulate) {
    auto p = args::number_arg(args, 4);
    if (!p) return result(p);
    const double t = std::trunc(*p);
    // The test is written negated so that NaN also fails: a truncated value below 3, such as 2.9
    // becoming 2, gives #VALUE!, while 25 is clamped to 17.
    if (!(t >= kMinTriangulationDigits)) return Value::error(CellError::Value);
    digits = static_cast<int64_t>(std::min(t, static_cast<double>(kMaxTriangulationDigits)));
  }
  // Same-currency conversions return the number untouched, skipping even the rounding to decimals;
  // comparing pointers works because both point into the one table.
  if (*source == *target) return result(*number);
  double euros = *number / (*source)->units_per_euro;
  // Rounds the intermediate euro amount whenever the source is a national currency, conversions to
  // the euro included; from EUR the number is already in euros.
  if (triangulate && *source != &kEuro) euros = functions::round_significant(euros, static_cast<size_t>(digits));
  double amount = euros * (*target)->units_per_euro;
  // Example: 100 DEM is about 51.129 euros, which at 6.55957 is about 335.386 FRF, rounded to
  // 335.39 at FRF's 2 decimals.
  if (!full_precision) amount = functions::round_to_digits(amount, (*target)->decimals);
  return result(amount);
}

using namespace rows;

constexpr FunctionDef kRows[] = {
    {"EUROCONVERT", kS, "EUROCONVERT(number, source, target, [full_precision], [triangulation_precision])",
     "Converts between the euro and the former euro member currencies at the fixed rates.", 3, 5,
     &euroconvert_impl, Category::AddIn, false},
};

}  // namespace

}  // namespace tabryn::financial

namespace tabryn::functions::fam {
std::span<const FunctionDef> financial_euro_rows() { return financial::kRows; }
}  // namespace tabryn::functions::fam
