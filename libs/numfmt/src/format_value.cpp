// Rendering whole cell values through a format, and the TEXT worksheet function.
#include "tabryn/numfmt/format_value.h"

#include <cmath>

#include "tabryn/core/input.h"
#include "tabryn/core/text.h"
#include "tabryn/numfmt/format_cache.h"

namespace tabryn::numfmt {

namespace {

// Renders cell values for display and implements the TEXT worksheet function. format_value renders
// a scalar, or the first element of an array, through format_scalar. That function sends numbers
// through format_number and text through the format's text section when it has one, and shows
// booleans and errors as plain text. text_function compiles the code through the per-thread cache
// and reduces arrays to their first element. It formats numbers, and text that parses as a number,
// through text_of_number, passes other text and booleans through the text section, and reports
// failures as cell errors instead of overflow text.
const FormatSection* text_section_of(const NumberFormat& f) {
  if (!f.has_text_section || f.text_section >= f.sections.size()) return nullptr;
  return &f.sections[f.text_section];
}

Rendered plain(std::string text) {
  Rendered r;
  r.text = std::move(text);
  return r;
}

Rendered format_scalar(const Value& value, const NumberFormat& format, DateSystem ds) {
  switch (value.kind()) {
    case ValueKind::Number: {
      const double x = value.as_number();
      // Infinity and NaN are not formatted; they show the text of CellError::Num.
      if (!std::isfinite(x)) return plain(std::string(cell_error_text(CellError::Num)));
      Rendered r = format_number(format, x, ds).rendered;
      r.numeric = true;
      return r;
    }
    case ValueKind::Text:
      if (const FormatSection* s = text_section_of(format)) {
        Rendered r = render_text_section(*s, value.as_text());
        r.color = s->color;
        // Text rendered through the text section keeps that section's color but is marked
        // non-numeric.
        r.numeric = false;
        return r;
      }
      return plain(std::string(value.as_text()));
    case ValueKind::Bool:
      return plain(value.as_bool() ? "TRUE" : "FALSE");
    case ValueKind::Error:
      return plain(std::string(cell_error_text(value.as_error())));
    case ValueKind::Empty:
    case ValueKind::Array:
      // Empty values and arrays render as empty text with default attributes.
      return Rendered{};
  }
  return Rendered{};
}

std::expected<std::string, CellError> text_of_number(const NumberFormat& format, double x, DateSystem ds) {
  if (!std::isfinite(x)) return std::unexpected(CellError::Num);
  NumberRendering r = format_number(format, x, ds);
  // Where a cell would show overflow text, TEXT returns CellError::Value instead.
  if (r.overflowed) return std::unexpected(CellError::Value);
  return std::move(r.rendered.text);
}

std::string through_text_section(const NumberFormat& format, std::string_view text) {
  if (const FormatSection* s = text_section_of(format)) return render_text_section(*s, text).text;
  return std::string(text);
}

}  // namespace

Rendered format_value(const Value& value, const NumberFormat& format, DateSystem date_system) {
  if (value.is_array()) {
    const Array& a = value.as_array();
    // Only the first element of an array is shown; an empty array, or one whose first element is
    // itself an array, renders as nothing.
    if (a.data.empty() || a.data.front().is_array()) return Rendered{};
    return format_scalar(a.data.front(), format, date_system);
  }
  return format_scalar(value, format, date_system);
}

std::expected<std::string, CellError> text_function(const Value& value, std::string_view code,
                                                    DateSystem date_system) {
  // An empty format code gives empty text for any value, including errors.
  if (code.empty()) return std::string();
  // A UTF-8 string never has more scalars than bytes, so the scalar count is computed only when
  // the byte length already exceeds the limit.
  if (code.size() > kMaxFormatCodeChars && core::utf8_scalar_count(code) > kMaxFormatCodeChars) {
    return std::unexpected(CellError::Value);
  }
  const NumberFormatPtr format = compile_cached(code);
  const Value* v = &value;
  if (value.is_array()) {
    const Array& a = value.as_array();
    // An empty array is formatted as the number 0, the same as an empty cell.
    if (a.data.empty()) return text_of_number(*format, 0, date_system);
    v = &a.data.front();
    if (v->is_array()) return std::unexpected(CellError::Value);
  }
  switch (v->kind()) {
    case ValueKind::Number:
      return text_of_number(*format, v->as_number(), date_system);
    case ValueKind::Text: {
      const std::string_view t = v->as_text();
      // Text that reads as a number after trimming white space is formatted as that number;
      // otherwise the untrimmed text goes through the text section.
      if (auto n = core::parse_number_input(core::trim_white_space(t), date_system)) {
        return text_of_number(*format, n->value, date_system);
      }
      return through_text_section(*format, t);
    }
    case ValueKind::Bool:
      return through_text_section(*format, v->as_bool() ? "TRUE" : "FALSE");
    case ValueKind::Error:
      return std::unexpected(v->as_error());
    case ValueKind::Empty:
      return text_of_number(*format, 0, date_system);
    case ValueKind::Array:
      return std::unexpected(CellError::Value);
  }
  return std::unexpected(CellError::Value);
}

}  // namespace tabryn::numfmt
