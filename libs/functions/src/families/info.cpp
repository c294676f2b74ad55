// The information functions: the IS tests, TYPE, ERROR.TYPE, N, NA, INFO, HYPERLINK and ENCODEURL, and the
// web and cube entries that keep formulas of other programs loadable.
#include <cmath>
#include <string>

#include "families/common.h"
#include "families/lookup_rows.h"
#include "tabryn/functions/registry.h"
#include "tabryn/core/text.h"

namespace tabryn::functions::fam {

namespace {

// ISEVEN and ISODD answer #NUM! for any magnitude above this, as well as for NaN and infinities.
constexpr double kMaxExactWhole = 9007199254740992.0;  // 2^53

// One instance per test function: the argument is reduced to a scalar with to_scalar and handed to
// Test, and the answer is always a logical. Every row that uses it declares exactly one argument.
template <bool (*Test)(const Value&)>
Value is_impl(std::span<const Arg> args, FunctionEnv&) {
  return Value::boolean(Test(args[0].value.to_scalar()));
}

bool test_blank(const Value& v) { return v.is_empty(); }
// Every error except #N/A, so ISERR and ISNA split ISERROR's cases between them.
bool test_err(const Value& v) { return v.is_error() && v.as_error() != CellError::NA; }
bool test_error(const Value& v) { return v.is_error(); }
bool test_na(const Value& v) { return v.is_error() && v.as_error() == CellError::NA; }
bool test_number(const Value& v) { return v.is_number(); }
bool test_text(const Value& v) { return v.is_text(); }
// Errors and Empty count as non-text here, so ISNONTEXT of an error is TRUE.
bool test_nontext(const Value& v) { return !v.is_text(); }
bool test_logical(const Value& v) { return v.is_bool(); }

// Logical values are turned away with #VALUE! before the numeric conversion, and a failed
// conversion passes its own error out.
template <bool Even>
Value parity_impl(std::span<const Arg> args, FunctionEnv&) {
  const Value v = args[0].value.to_scalar();
  if (v.is_bool()) return err(CellError::Value);
  auto x = v.to_number_1900();
  if (!x) return err(x.error());
  // NaN, infinities and magnitudes beyond 2^53 give #NUM! rather than a parity.
  if (!std::isfinite(*x) || std::fabs(*x) > kMaxExactWhole) return err(CellError::Num);
  // The fraction is dropped toward zero and the sign removed before the remainder is taken, so
  // negatives work. For example, -3.7 becomes 3 and is odd, and 2.9 becomes 2 and is even.
  const bool odd = std::fmod(std::fabs(std::trunc(*x)), 2.0) == 1.0;
  return Value::boolean(Even ? !odd : odd);
}

// Empty is coded 1, like a number, so a blank cell reads as TYPE 1. The switch covers every kind,
// so the final return is reached only for a value outside the enum.
double type_code(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Empty:
    case ValueKind::Number: return 1;
    case ValueKind::Text: return 2;
    case ValueKind::Bool: return 4;
    case ValueKind::Error: return 16;
    case ValueKind::Array: return 64;
  }
  return 1;
}

// A reference to a single cell arrives as a 1x1 array with from_ref set. It is classified by its
// one element, so a text cell gives 2, while a 1x1 array literal still gives 64. A 1x1 array with
// no data counts as a blank cell and gives 1.
Value type_impl(std::span<const Arg> args, FunctionEnv&) {
  const Value& v = args[0].value;
  if (v.is_array() && args[0].from_ref) {
    const Array& a = v.as_array();
    if (a.rows == 1 && a.cols == 1) return num(a.data.empty() ? 1.0 : type_code(a.data.front()));
  }
  return num(type_code(v));
}

// The error numbers: the kinds in order, with #CALC! and #CIRC! after a gap.
double error_number(CellError e) {
  switch (e) {
    case CellError::Null: return 1;
    case CellError::Div0: return 2;
    case CellError::Value: return 3;
    case CellError::Ref: return 4;
    case CellError::Name: return 5;
    case CellError::Num: return 6;
    case CellError::NA: return 7;
    case CellError::GettingData: return 8;
    case CellError::Spill: return 9;
    case CellError::Calc: return 14;
    case CellError::Circ: return 15;
  }
  // 0 is returned for any kind not listed above.
  return 0;
}

// Any value that is not an error gives #N/A. For example, #DIV/0! gives 2 and #CALC! gives 14.
Value error_type_impl(std::span<const Arg> args, FunctionEnv&) {
  const Value v = args[0].value.to_scalar();
  if (!v.is_error()) return err(CellError::NA);
  return num(error_number(v.as_error()));
}

// Errors are passed through unchanged rather than turned into 0. TRUE gives 1, FALSE gives 0, and
// text, Empty, and anything still an array after to_scalar give 0.
Value n_impl(std::span<const Arg> args, FunctionEnv&) {
  const Value v = args[0].value.to_scalar();
  switch (v.kind()) {
    case ValueKind::Number: return v;
    case ValueKind::Bool: return num(v.as_bool() ? 1.0 : 0.0);
    case ValueKind::Error: return v;
    case ValueKind::Empty:
    case ValueKind::Text:
    case ValueKind::Array: return num(0.0);
  }
  return num(0.0);
}

// na_impl also serves every cube row and ignores their arguments. unavailable_impl serves
// WEBSERVICE and FILTERXML.
Value na_impl(std::span<const Arg>, FunctionEnv&) { return err(CellError::NA); }
Value unavailable_impl(std::span<const Arg>, FunctionEnv&) { return err(CellError::Value); }

// The key is compared after ASCII lowercasing, so "OSVersion" and "osversion" match alike. Each
// known key returns a fixed answer, and any other key gives #VALUE!. A failed text conversion of
// the argument passes its error out.
Value info_impl(std::span<const Arg> args, FunctionEnv&) {
  auto t = args[0].value.to_text();
  if (!t) return err(t.error());
  const std::string key = core::ascii_lower(*t);
  if (key == "origin") return Value::text("$A:$A$1");
  if (key == "recalc") return Value::text("Automatic");
  if (key == "system") return Value::text("pcdos");
  if (key == "numfile") return num(1.0);
  if (key == "release") return Value::text("16.0");
  if (key == "directory") return Value::text("/");
  if (key == "osversion") return Value::text("Tabryn");
  return err(CellError::Value);
}

// When a friendly name is given it is the result, and an empty friendly name, such as a blank
// referenced cell, shows as 0. Otherwise the link location itself is returned as a scalar.
Value hyperlink_impl(std::span<const Arg> args, FunctionEnv&) {
  if (args.size() >= 2 && given(args, 1)) {
    const Value name = args[1].value.to_scalar();
    return name.is_empty() ? num(0.0) : name;
  }
  return args[0].value.to_scalar();
}

// The text is encoded byte by byte. ASCII letters, digits and - . _ ~ are kept, and every other
// byte becomes % followed by two uppercase hex digits. A space gives "%20", and the two UTF-8
// bytes of é give "%C3%A9".
Value encodeurl_impl(std::span<const Arg> args, FunctionEnv&) {
  auto t = args[0].value.to_text();
  if (!t) return err(t.error());
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // This is only a lower bound: each escaped byte adds three characters, and the string grows as
  // needed.
  out.reserve(t->size());
  for (const char ch : *t) {
    // The cast to unsigned keeps bytes of 0x80 and above non-negative, so the shift and mask index
    // kHex within its sixteen digits.
    const auto b = static_cast<unsigned char>(ch);
    const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                      b == '.' || b == '_' || b == '~';
    if (keep) {
      out += ch;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return check_result(Value::text(out));
}

// These are short names for the categories used in the rows below.
constexpr auto I = Category::Information;
constexpr auto W = Category::Web;
constexpr auto C = Category::Cube;

// Each row gives the name, argument kinds, signature, description, minimum and maximum argument
// counts, implementation, category and a flag. The minimum and maximum counts are what let the
// implementations read args[0] and args[1] without checking the size.
constexpr FunctionDef kRows[] = {
    {"ISBLANK", kScalarKinds, "ISBLANK(value)", "TRUE when the value refers to an empty cell.", 1, 1,
     &is_impl<test_blank>, I, false},
    {"ISERR", kScalarKinds, "ISERR(value)", "TRUE when the value is any error other than #N/A.", 1, 1,
     &is_impl<test_err>, I, false},
    {"ISERROR", kScalarKinds, "ISERROR(value)", "TRUE when the value is any error.", 1, 1, &is_impl<test_error>, I,
     false},
    {"ISNA", kScalarKinds, "ISNA(value)", "TRUE when the value is the #N/A error.", 1, 1, &is_impl<test_na>, I,
     false},
    {"ISNUMBER", kScalarKinds, "ISNUMBER(value)", "TRUE when the value is a number.", 1, 1, &is_impl<test_number>, I,
     false},
    {"ISTEXT", kScalarKinds, "ISTEXT(value)", "TRUE when the value is text.", 1, 1, &is_impl<test_text>, I, false},
    {"ISNONTEXT", kScalarKinds, "ISNONTEXT(value)", "TRUE when the value is anything other than text.", 1, 1,
     &is_impl<test_nontext>, I, false},
    {"ISLOGICAL", kScalarKinds, "ISLOGICAL(value)", "TRUE when the value is TRUE or FALSE.", 1, 1,
     &is_impl<test_logical>, I, false},
    {"ISEVEN", kScalarKinds, "ISEVEN(number)", "TRUE when the integer part of a number is even.", 1, 1,
     &parity_impl<true>, I, false},
    {"ISODD", kScalarKinds, "ISODD(number)", "TRUE when the integer part of a number is odd.", 1, 1,
     &parity_impl<false>, I, false},
    {"TYPE", kWholeKinds, "TYPE(value)",
     "Returns a code for the kind of value: 1 number, 2 text, 4 logical, 16 error, 64 array.", 1, 1, &type_impl, I,
     false},
    {"ERROR.TYPE", kScalarKinds, "ERROR.TYPE(error_val)",
     "Returns the number identifying an error value, or #N/A if it is not an error.", 1, 1, &error_type_impl, I,
     false},
    {"NA", kScalarKinds, "NA()", "Returns the #N/A error value.", 0, 0, &na_impl, I, false},
    {"N", kWholeKinds, "N(value)", "Converts a value to a number: numbers stay, TRUE is 1, everything else is 0.", 1,
     1, &n_impl, I, false},
    {"INFO", kScalarKinds, "INFO(type_text)", "Returns information about the operating environment.", 1, 1,
     &info_impl, I, true},
    {"HYPERLINK", kScalarKinds, "HYPERLINK(link_location, [friendly_name])",
     "Creates a link; the cell shows the friendly name, or the link itself.", 1, 2, &hyperlink_impl, I, false},
    {"ENCODEURL", kScalarKinds, "ENCODEURL(text)", "Percent-encodes text for use in a URL.", 1, 1, &encodeurl_impl,
     W, false},
    {"WEBSERVICE", kScalarKinds, "WEBSERVICE(url)",
     "Fetches data from a web service (not available; returns #VALUE!).", 1, 1, &unavailable_impl, W, false},
    {"FILTERXML", kScalarKinds, "FILTERXML(xml, xpath)",
     "Extracts data from XML with an XPath (not available; returns #VALUE!).", 2, 2, &unavailable_impl, W, false},
    {"CUBEKPIMEMBER", kWholeKinds, "CUBEKPIMEMBER(connection, kpi_name, kpi_property, [caption])",
     "Returns a key performance indicator property from a cube (no cube connections; #N/A).", 3, 4, &na_impl, C,
     false},
    {"CUBEMEMBER", kWholeKinds, "CUBEMEMBER(connection, member_expression, [caption])",
     "Returns a member or tuple from a cube (no cube connections; #N/A).", 2, 3, &na_impl, C, false},
    {"CUBEMEMBERPROPERTY", kWholeKinds, "CUBEMEMBERPROPERTY(connection, member_expression, property)",
     "Returns a property of a cube member (no cube connections; #N/A).", 3, 3, &na_impl, C, false},
    {"CUBERANKEDMEMBER", kWholeKinds, "CUBERANKEDMEMBER(connection, set_expression, rank, [caption])",
     "Returns the nth member of a cube set (no cube connections; #N/A).", 3, 4, &na_impl, C, false},
    {"CUBESET", kWholeKinds, "CUBESET(connection, set_expression, [caption], [sort_order], [sort_by])",
     "Defines a set of cube members (no cube connections; #N/A).", 2, 5, &na_impl, C, false},
    {"CUBESETCOUNT", kWholeKinds, "CUBESETCOUNT(set)", "Counts the items in a cube set (no cube connections; #N/A).",
     1, 1, &na_impl, C, false},
    {"CUBEVALUE", kWholeKinds, "CUBEVALUE(connection, [member_expression1], ...)",
     "Returns an aggregated value from a cube (no cube connections; #N/A).", 1, kUnboundedArgs, &na_impl, C, false},
};

}  // namespace

// This returns a view of the static table itself, which lives for the whole program.
std::span<const FunctionDef> information_rows() { return kRows; }

}  // namespace tabryn::functions::fam
