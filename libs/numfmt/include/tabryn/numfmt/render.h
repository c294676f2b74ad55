// Rendering a number through a compiled format: choosing the section and the sign, and the
// renderers of each section kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tabryn/core/date.h"
#include "tabryn/numfmt/number_format.h"

namespace tabryn::numfmt {

// Where a fill character goes: the caller repeats `ch` at byte `pos` of the text to fill the width.
struct FillMark {
  char32_t ch = 0;
  size_t pos = 0;
  bool operator==(const FillMark&) const = default;
};

// A value rendered through a format.
struct Rendered {
  std::string text;  // without the fill character
  std::optional<FillMark> fill;
  std::optional<SectionColor> color;  // absent for the General style
  bool numeric = false;               // the text came from a number

  // Puts `prefix` before the text, moving the fill position along.
  static void insert_front(Rendered& r, std::string_view prefix);
};

struct NumberRendering {
  Rendered rendered;
  bool overflowed = false;  // a date or time section could not show the number ("########")
};

struct SectionRendering {
  Rendered rendered;
  bool all_zero = false;  // every integer and decimal digit produced was 0
};

// Number signs shown when a number does not fit.
inline constexpr std::string_view kOverflowText = "########";
// Characters of the General style of a displayed number.
inline constexpr uint32_t kGeneralWidth = 11;

// x must be finite (callers handle infinities and NaN). Never fails.
NumberRendering format_number(const NumberFormat& format, double x, DateSystem date_system);

// The renderers of the section kinds; each sets only `text` and `fill`.
SectionRendering render_number_section(const FormatSection& section, double x);
Rendered render_text_section(const FormatSection& section, std::string_view text);
Rendered render_general_section(const FormatSection& section, double x, uint32_t width);
// None when x is out of the date system's range or its day cannot be converted.
std::optional<Rendered> render_datetime_section(const FormatSection& section, double x, DateSystem date_system);

// The decimal text of value, padded on the left with zeros to min(count, 20) digits when count >= 2.
std::string format_padded(int64_t value, uint8_t count);

}  // namespace tabryn::numfmt
