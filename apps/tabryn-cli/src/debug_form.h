// The one-line structural form in which the round-trip check shows model values in its difference
// lines: records as `Name { field: value, ... }`, variants by name, texts quoted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/model/cond_format.h"
#include "tabryn/model/drawing.h"
#include "tabryn/model/style.h"

namespace tabryn::cli::debug {

// "Calibri" with \" \\ \t \r \n \0 escaped and other unprintable characters as \u{hex}.
std::string text(std::string_view s);
// 64-bit and 32-bit floats: shortest digits at their own width, at least one decimal (11.0), exponent
// form (1e16, 1e-5, 1.5e-7) at magnitudes of 1e16 and above or below 1e-4.
std::string number(double x);
std::string number(float x);

std::string form(const Color& c);              // Auto, Rgb(16711680), Theme(4, -2500)
std::string form(const Font& f);
std::string form(const Fill& f);
std::string form(const BorderLine& b);
std::string form(const Borders& b);
std::string form(const Alignment& a);
std::string form(const Protection& p);
std::string form(const Style& s);              // num_fmt as NumFmt("0.00")
std::string form(const CellRef& c);            // CellRef { row: 0, col: 1 }
std::string form(const RangeRef& r);
std::string form(const CfValueKind& k);        // Min, Number(50.0), Formula("A1")
std::string form(const CfRule& r);             // CellIs { op: Greater, a: "5", b: None, style: ... }
// Lists: "[", the elements' forms joined by ", ", "]".
std::string form(const std::vector<RangeRef>& list);
std::string form(const std::vector<std::string>& texts);

std::string_view name(Underline v);
std::string_view name(VertAlign v);
std::string_view name(PatternType v);
std::string_view name(BorderStyle v);
std::string_view name(HAlign v);
std::string_view name(VAlign v);
std::string_view name(CfOperator v);
std::string_view name(ChartKind v);

// None, or Some(form of the value).
template <class T>
std::string optional_form(const std::optional<T>& v) {
  return v ? "Some(" + form(*v) + ")" : std::string("None");
}

}  // namespace tabryn::cli::debug
