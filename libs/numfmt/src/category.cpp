// The Format Cells category of a compiled format.
#include "tabryn/numfmt/number_format.h"

namespace tabryn::numfmt {

std::string_view category_name(FormatCategory c) noexcept {
  switch (c) {
    case FormatCategory::General:
      return "General";
    case FormatCategory::Number:
      return "Number";
    case FormatCategory::Currency:
      return "Currency";
    case FormatCategory::Accounting:
      return "Accounting";
    case FormatCategory::Date:
      return "Date";
    case FormatCategory::Time:
      return "Time";
    case FormatCategory::Percentage:
      return "Percentage";
    case FormatCategory::Fraction:
      return "Fraction";
    case FormatCategory::Scientific:
      return "Scientific";
    case FormatCategory::Text:
      return "Text";
    case FormatCategory::Special:
      return "Special";
    case FormatCategory::Custom:
      return "Custom";
  }
  // Reached only for a value outside the listed enumerators.
  return "Custom";
}

// Checks run in a fixed order: a General record, a lone text section, the four exact Special
// codes, and then the first section alone.
FormatCategory NumberFormat::category() const {
  if (is_general) return FormatCategory::General;
  // Only a single Text section gives zero numeric sections together with a text section, as "@"
  // does.
  if (numeric_sections == 0 && has_text_section) return FormatCategory::Text;
  if (code == "00000" || code == "00000-0000" || code == "000-00-0000" ||
      code == "[<=9999999]###-####;(###) ###-####") {
    return FormatCategory::Special;
  }
  if (sections.empty()) return FormatCategory::Custom;
  const FormatSection& s = sections.front();
  switch (s.kind) {
    case SectionKind::General:
      return FormatCategory::General;
    case SectionKind::Text:
      return FormatCategory::Text;
    case SectionKind::DateTime:
      // Any year, month or day part makes the section a Date. "h:mm" is a Time because its mm was
      // turned into a minute when the section was built.
      for (const FormatToken& t : s.tokens) {
        if (t.tag != TokenTag::DateTime) continue;
        const DatePartKind k = t.part.kind;
        if (k == DatePartKind::Year || k == DatePartKind::Month || k == DatePartKind::Day) {
          return FormatCategory::Date;
        }
      }
      return FormatCategory::Time;
    case SectionKind::Number:
      // Order matters. A fraction or scientific section is classed so even when it has a percent
      // sign, and a digit section with a fill character is Accounting before its currency flag is
      // looked at.
      if (s.fraction) return FormatCategory::Fraction;
      if (s.scientific) return FormatCategory::Scientific;
      if (s.percent_count > 0) return FormatCategory::Percentage;
      if (s.has_digits && s.has_fill) return FormatCategory::Accounting;
      if (s.has_digits && s.currency) return FormatCategory::Currency;
      if (s.has_digits) return FormatCategory::Number;
      // Number sections without digit placeholders, such as pure literal text, are Custom.
      return FormatCategory::Custom;
  }
  return FormatCategory::Custom;
}

}  // namespace tabryn::numfmt
