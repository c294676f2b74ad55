// CONVERT: a measurement from one unit to another of the same kind. Units are case-sensitive names,
// optionally with a metric prefix ("km") or, for bits and bytes, a binary prefix ("kibyte"). The table
// of units and the two prefix tables are behaviour: their order decides how an ambiguous name reads.
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>

#include "families/common.h"
#include "families/conversion_rows.h"

namespace tabryn::engineering {

namespace {

// How a unit takes prefixes: none, metric (the factor raised to the unit's power), or metric and binary
// (the factor used as it is).
enum class PrefixRule : int32_t { None = 0, Metric = 1, MetricAndBinary = 2 };

// Convert only accepts two units whose rows share one of these categories, and it sends
// kTemperature through the kelvin formulas instead of the factors.
enum UnitCategory : uint8_t {
  kMass,
  kDistance,
  kTime,
  kPressure,
  kForce,
  kEnergy,
  kPower,
  kMagnetism,
  kTemperature,
  kVolume,
  kArea,
  kInformation,
  kSpeed,
};

// One kUnits row. The factor is the unit's size measured in the category's row of factor 1 (ft is
// 0.3048 against m), while temperature rows keep 1 and are converted by formula.
struct UnitDef {
  PrefixRule prefix_rule;
  // Exponent applied to a metric prefix factor, so with power 2 the name "km2" scales by 1e3
  // squared, which is 1e6; rows that take no metric power keep 0.
  int32_t power;
  std::array<std::string_view, 3> names;  // the first is the canonical name; unused slots are empty
  double factor;
  uint8_t category;
};

// A prefix as it is written before a unit name, with the factor it multiplies by.
struct UnitPrefix {
  std::string_view text;
  double factor;
};

// Aliases that keep the kUnits rows short.
constexpr auto N = PrefixRule::None;
constexpr auto M = PrefixRule::Metric;
constexpr auto B = PrefixRule::MetricAndBinary;

// Row order matters: row_named keeps the first row holding a name, and find_unit tries an exact
// name before any prefix reading, so "m" is the metre row and never a lone milli prefix.
constexpr UnitDef kUnits[] = {
    {M, 1, {"g"}, 1, kMass},
    {N, 0, {"sg"}, 14593.9029372064, kMass},
    {N, 0, {"lbm"}, 453.59237, kMass},
    {M, 1, {"u"}, 1.6605390666e-24, kMass},
    {N, 0, {"ozm"}, 28.349523125, kMass},
    {N, 0, {"grain"}, 0.06479891, kMass},
    {N, 0, {"cwt", "shweight"}, 45359.237, kMass},
    {N, 0, {"uk_cwt", "lcwt", "hweight"}, 50802.34544, kMass},
    {N, 0, {"stone"}, 6350.29318, kMass},
    {N, 0, {"ton"}, 907184.74, kMass},
    {N, 0, {"uk_ton", "LTON", "brton"}, 1016046.9088, kMass},

    {M, 1, {"m"}, 1, kDistance},
    {N, 0, {"mi"}, 1609.344, kDistance},
    {N, 0, {"Nmi"}, 1852, kDistance},
    {N, 0, {"in"}, 0.0254, kDistance},
    {N, 0, {"ft"}, 0.3048, kDistance},
    {N, 0, {"yd"}, 0.9144, kDistance},
    {M, 1, {"ang"}, 1e-10, kDistance},
    {N, 0, {"ell"}, 1.143, kDistance},
    {M, 1, {"ly"}, 9460730472580800, kDistance},
    {M, 1, {"parsec", "pc"}, 3.085677581491367e16, kDistance},
    {N, 0, {"Picapt", "Pica"}, 0.00035277777777777776, kDistance},
    {N, 0, {"pica"}, 0.004233333333333333, kDistance},
    {N, 0, {"survey_mi"}, 1609.347218694437, kDistance},

    {N, 0, {"yr"}, 31557600, kTime},
    {N, 0, {"day", "d"}, 86400, kTime},
    {N, 0, {"hr"}, 3600, kTime},
    {N, 0, {"mn", "min"}, 60, kTime},
    {M, 1, {"sec", "s"}, 1, kTime},

    {M, 1, {"Pa", "p"}, 1, kPressure},
    {M, 1, {"atm", "at"}, 101325, kPressure},
    {M, 1, {"mmHg"}, 133.322387415, kPressure},
    {N, 0, {"psi"}, 6894.75729316836, kPressure},
    {N, 0, {"Torr"}, 133.32236842105263, kPressure},

    {M, 1, {"N"}, 1, kForce},
    {M, 1, {"dyn", "dy"}, 1e-5, kForce},
    {N, 0, {"lbf"}, 4.4482216152605, kForce},
    {M, 1, {"pond"}, 0.00980665, kForce},

    {M, 1, {"J"}, 1, kEnergy},
    {M, 1, {"e"}, 1e-7, kEnergy},
    {M, 1, {"c"}, 4.184, kEnergy},
    {M, 1, {"cal"}, 4.1868, kEnergy},
    {M, 1, {"eV", "ev"}, 1.602176634e-19, kEnergy},
    {N, 0, {"HPh", "hh"}, 2684519.53769617, kEnergy},
    {M, 1, {"Wh", "wh"}, 3600, kEnergy},
    {N, 0, {"flb"}, 1.3558179483314, kEnergy},
    {N, 0, {"BTU", "btu"}, 1055.05585262, kEnergy},

    {M, 1, {"W", "w"}, 1, kPower},
    {N, 0, {"HP", "h"}, 745.6998715822702, kPower},
    {N, 0, {"PS"}, 735.49875, kPower},

    {M, 1, {"T"}, 1, kMagnetism},
    {M, 1, {"ga"}, 0.0001, kMagnetism},

    {N, 0, {"C", "cel"}, 1, kTemperature},
    {N, 0, {"F", "fah"}, 1, kTemperature},
    {M, 1, {"K", "kel"}, 1, kTemperature},
    {N, 0, {"Rank"}, 1, kTemperature},
    {N, 0, {"Reau"}, 1, kTemperature},

    {M, 1, {"l", "L", "lt"}, 0.001, kVolume},
    {N, 0, {"tsp"}, 4.9289215937500005e-6, kVolume},
    {N, 0, {"tspm"}, 5e-6, kVolume},
    {N, 0, {"tbs"}, 1.478676478125e-5, kVolume},
    {N, 0, {"oz"}, 2.95735295625e-5, kVolume},
    {N, 0, {"cup"}, 0.0002365882365, kVolume},
    {N, 0, {"pt", "us_pt"}, 0.000473176473, kVolume},
    {N, 0, {"uk_pt"}, 0.00056826125, kVolume},
    {N, 0, {"qt"}, 0.000946352946, kVolume},
    {N, 0, {"uk_qt"}, 0.0011365225, kVolume},
    {N, 0, {"gal"}, 0.003785411784, kVolume},
    {N, 0, {"uk_gal"}, 0.00454609, kVolume},
    {M, 3, {"m3"}, 1, kVolume},
    {N, 0, {"mi3"}, 4168181825.44058, kVolume},
    {N, 0, {"Nmi3"}, 6352182208, kVolume},
    {N, 0, {"yd3"}, 0.764554857984, kVolume},
    {N, 0, {"ft3"}, 0.028316846592000004, kVolume},
    {N, 0, {"in3"}, 1.6387064e-5, kVolume},
    {M, 3, {"ang3"}, 1e-30, kVolume},
    {N, 0, {"ly3"}, 8.467866646237152e47, kVolume},
    {N, 0, {"Picapt3", "Pica3"}, 4.3903956618655683e-11, kVolume},
    {N, 0, {"barrel"}, 0.158987294928, kVolume},
    {N, 0, {"bushel"}, 0.03523907016688, kVolume},
    {N, 0, {"MTON"}, 1.13267386368, kVolume},
    {N, 0, {"GRT", "regton"}, 2.8316846592, kVolume},

    {M, 2, {"m2"}, 1, kArea},
    {N, 0, {"ha"}, 10000, kArea},
    {M, 1, {"ar"}, 100, kArea},
    {N, 0, {"ft2"}, 0.09290304, kArea},
    {N, 0, {"in2"}, 0.00064516, kArea},
    {N, 0, {"yd2"}, 0.83612736, kArea},
    {N, 0, {"mi2"}, 2589988.110336, kArea},
    {N, 0, {"Nmi2"}, 3429904, kArea},
    {M, 2, {"ang2"}, 1e-20, kArea},
    {N, 0, {"ly2"}, 8.950542107481893e31, kArea},
    {N, 0, {"Picapt2", "Pica2"}, 1.2445216049382715e-7, kArea},
    {N, 0, {"uk_acre"}, 4046.8564224, kArea},
    {N, 0, {"us_acre"}, 4046.872609874252, kArea},
    {N, 0, {"Morgen"}, 2500, kArea},

    {B, 0, {"bit"}, 1, kInformation},
    {B, 0, {"byte"}, 8, kInformation},

    {M, 1, {"m/s", "m/sec"}, 1, kSpeed},
    {M, 1, {"m/h", "m/hr"}, 0.0002777777777777778, kSpeed},
    {N, 0, {"mph"}, 0.44704, kSpeed},
    {N, 0, {"kn"}, 0.5144444444444445, kSpeed},
    {N, 0, {"admkn"}, 0.5147733333333334, kSpeed},
};
// Pins the row count, so adding or dropping a row fails to compile until this number is updated to
// match.
static_assert(std::size(kUnits) == 103);

// Tried in this order by find_unit, and the first prefix whose remainder names a prefixable row
// wins. "da" comes before "d", so "dam" reads as deca plus "m" (factor 10), while "dar" fails on
// "r" and then reads as deci plus "ar".
constexpr UnitPrefix kMetricPrefixes[] = {
    {"da", 10},    {"Y", 1e24},   {"Z", 1e21},   {"E", 1e18},   {"P", 1e15},   {"T", 1e12},   {"G", 1e9},
    {"M", 1e6},    {"k", 1e3},    {"h", 100},    {"e", 10},     {"d", 0.1},    {"c", 0.01},   {"m", 0.001},
    {"u", 1e-6},   {"n", 1e-9},   {"p", 1e-12},  {"f", 1e-15},  {"a", 1e-18},  {"z", 1e-21},  {"y", 1e-24},
};

// Tried before the metric prefixes and accepted only on MetricAndBinary rows. "kibyte" is "ki"
// plus "byte" (factor 1024), and "Mibit" scales by 0x1p20, which is 1048576.
constexpr UnitPrefix kBinaryPrefixes[] = {
    {"ki", 0x1p10}, {"Mi", 0x1p20}, {"Gi", 0x1p30}, {"Ti", 0x1p40},
    {"Pi", 0x1p50}, {"Ei", 0x1p60}, {"Zi", 0x1p70}, {"Yi", 0x1p80},
};

// The first row that has `name` among its names, in table order; looked up through an index built once.
const UnitDef* row_named(std::string_view name) {
  // Built on the first call as a function-local static. Its keys view the constexpr literals in
  // kUnits, which live for the whole program.
  static const std::unordered_map<std::string_view, const UnitDef*> index = [] {
    std::unordered_map<std::string_view, const UnitDef*> m;
    for (const UnitDef& u : kUnits) {
      for (std::string_view n : u.names) {
        if (!n.empty()) m.emplace(n, &u);  // emplace keeps the first row that has the name
      }
    }
    return m;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

// Each search resumes just past the inserted text, so the replacement itself is never searched
// again. For example, "ft^3" with from "^3" and to "3" becomes "ft3".
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

}  // namespace

// prefix_factor is 1 when the name matched a row exactly with no prefix.
struct FoundUnit {
  const UnitDef* unit;
  double prefix_factor;
};

// Reads a unit name in three stages: an exact row name, then a binary prefix, then a metric
// prefix. For example "km^2" becomes "km2", has no exact row and no binary prefix, then reads as
// "k" plus "m2" with power 2, giving a prefix factor of 1e6.
std::optional<FoundUnit> find_unit(std::string_view text) {
  std::string name(text);
  // Carets are dropped before any lookup, so "ft^3" and "ft3" find the same row.
  if (name.find('^') != std::string::npos) {
    replace_all(name, "^2", "2");
    replace_all(name, "^3", "3");
  }
  // An exact name wins over any prefix reading, so "Pa" is the pascal row and not peta plus "a".
  if (const UnitDef* u = row_named(name)) return FoundUnit{u, 1};
  const std::string_view s = name;
  for (const UnitPrefix& p : kBinaryPrefixes) {
    if (!s.starts_with(p.text)) continue;
    const UnitDef* u = row_named(s.substr(p.text.size()));
    // A binary prefix on a row that only takes metric prefixes is rejected here, and the name may
    // still read as metric below.
    if (u != nullptr && u->prefix_rule == PrefixRule::MetricAndBinary) return FoundUnit{u, p.factor};
  }
  for (const UnitPrefix& p : kMetricPrefixes) {
    if (!s.starts_with(p.text)) continue;
    const UnitDef* u = row_named(s.substr(p.text.size()));
    // None rows take no prefix at all, so the loop moves on to the next prefix.
    if (u == nullptr || u->prefix_rule == PrefixRule::None) continue;
    // Bits and bytes have power 0, so raising the factor to that power would always give 1; their
    // metric factor is therefore used as it is.
    if (u->prefix_rule == PrefixRule::MetricAndBinary) return FoundUnit{u, p.factor};
    // For "cm3", the "c" prefix and the "m3" row with power 3 give 0.01 cubed, which is 1e-6.
    return FoundUnit{u, std::pow(p.factor, u->power)};
  }
  return std::nullopt;
}

// Takes a row's canonical name. Any name not listed here, such as "K", is taken to be kelvin
// already. For example, 212 "F" gives 180 * 5 / 9 + 273.15, which is 373.15.
double to_kelvin(std::string_view unit, double x) {
  if (unit == "C") return x + 273.15;
  if (unit == "F") return (x + (-32)) * 5 / 9 + 273.15;
  if (unit == "Rank") return x * 5 / 9;
  if (unit == "Reau") return x * 1.25 + 273.15;
  return x;
}

// Inverse of to_kelvin: 373.15 becomes 100 for "C" and (373.15 - 273.15) / 1.25, which is 80, for
// "Reau".
double from_kelvin(std::string_view unit, double x) {
  if (unit == "C") return x + (-273.15);
  if (unit == "F") return (x + (-273.15)) * 9 / 5 + 32;
  if (unit == "Rank") return x * 9 / 5;
  if (unit == "Reau") return (x + (-273.15)) / 1.25;
  return x;
}

// Argument 0 must be a number and arguments 1 and 2 text, and their errors are returned as they
// are. An unknown unit or a category mismatch gives #N/A. Otherwise, 1 "mi" to "km" is 1 *
// 1609.344 / (1000 * 1), which is 1.609344.
Value convert(std::span<const functions::Arg> args) {
  auto x = args::number_arg(args, 0);
  if (!x) return Value::error(x.error());
  auto from = args[1].value.to_scalar().to_text();
  if (!from) return Value::error(from.error());
  auto to = args[2].value.to_scalar().to_text();
  if (!to) return Value::error(to.error());
  const auto u = find_unit(*from);
  if (!u) return Value::error(CellError::NA);
  const auto v = find_unit(*to);
  if (!v) return Value::error(CellError::NA);
  if (u->unit->category != v->unit->category) return Value::error(CellError::NA);
  double r = 0;
  // Scales into the category's base unit and back out, prefixes included.
  if (u->unit->category != kTemperature) {
    r = (u->prefix_factor * (*x * u->unit->factor)) / (v->prefix_factor * v->unit->factor);
  } else {
    const std::string_view un = u->unit->names[0];
    const std::string_view vn = v->unit->names[0];
    // The same unit with the same prefix returns x exactly, instead of after a kelvin round trip.
    if (un == vn && u->prefix_factor == v->prefix_factor) return functions::fam::num(*x);
    // Only the "K" row takes prefixes, so for example 1 "mK" becomes 0.001 before to_kelvin, which
    // leaves it unchanged.
    r = from_kelvin(vn, to_kelvin(un, *x * u->prefix_factor)) / v->prefix_factor;
  }
  return functions::fam::num(r);
}

}  // namespace tabryn::engineering

namespace tabryn::functions::fam {

namespace {

// Adapts the catalogue's call shape to convert; the environment is not used.
Value convert_impl(std::span<const Arg> args, FunctionEnv&) { return engineering::convert(args); }

constexpr FunctionDef kRows[] = {
    {"CONVERT", kScalarKinds, "CONVERT(number, from_unit, to_unit)", "Converts a measurement from one unit to another.",
     3, 3, &convert_impl, Category::Engineering, false},
};

}  // namespace

// The table that holds the CONVERT entry.
std::span<const FunctionDef> unit_rows() { return kRows; }

}  // namespace tabryn::functions::fam
