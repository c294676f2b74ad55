// Values as the check shows them to people: no number format, every digit needed to read a number
// back, texts quoted so that spaces and empty texts stay visible.
#include <cmath>
#include <cstdio>

#include "check/check.h"
#include "output.h"

namespace tabryn::check {

namespace {

// Below this magnitude a whole number is exact as a 64-bit integer and prints without a point.
constexpr double kWholeLimit = 1e15;

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string number_text(double x) {
  if (std::fabs(x) < kWholeLimit && x - std::trunc(x) == 0.0) {
    // The magnitude test comes first, so the conversion is always in range.
    return std::to_string(static_cast<int64_t>(x));
  }
  return cli::plain_number_text(x);
}

}  // namespace

std::string show_value(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Empty:
      return "(blank)";
    case ValueKind::Number:
      return number_text(v.as_number());
    case ValueKind::Text:
      return json_string(v.as_text());
    case ValueKind::Bool:
      return v.as_bool() ? "TRUE" : "FALSE";
    case ValueKind::Error:
      return std::string(cell_error_text(v.as_error()));
    case ValueKind::Array: {
      const Array& a = v.as_array();
      if (a.data.empty()) return {};
      const Value& first = a.data.front();
      if (first.is_error()) return std::string(cell_error_text(first.as_error()));
      auto text = first.to_text();
      return text ? std::move(*text) : std::string();
    }
  }
  return {};
}

}  // namespace tabryn::check
