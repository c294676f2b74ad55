// Output texts. The JSON forms come from the workbook format's own writers, which already follow the
// byte rules scripts depend on; the plain number text lays the shortest digits out positionally.
#include "output.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "tabryn/jsonfmt/value_text.h"

namespace tabryn::cli {

std::string compact_json(const nlohmann::json& value) { return json::to_compact_text(value); }

std::string pretty_json(const nlohmann::json& value) { return json::to_pretty_text(value); }

std::string plain_number_text(double x) {
  if (x == 0.0) return "0";
  if (!std::isfinite(x)) return std::isnan(x) ? "NaN" : (x > 0 ? "inf" : "-inf");
  // Shortest round-trip digits in scientific form: "-d.ddde±x".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits.push_back(c);
  const int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  // The position of the decimal point after the first `point` digits.
  const long point = static_cast<long>(exponent) + 1;
  const long n = static_cast<long>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (point >= n) {
    out += digits;
    out.append(static_cast<size_t>(point - n), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<size_t>(point));
  }
  return out;
}

namespace {

// The text of one element that is not a list.
std::string scalar_text(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return {};
    case nlohmann::json::value_t::boolean:
      return v.get<bool>() ? "TRUE" : "FALSE";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return plain_number_text(v.get<double>());
    case nlohmann::json::value_t::string:
      return v.get<std::string>();
    case nlohmann::json::value_t::object: {
      auto e = v.find("error");
      if (e != v.end() && e->is_string()) return e->get<std::string>();
      return compact_json(v);
    }
    case nlohmann::json::value_t::array:
      return json_value_text(v);
    case nlohmann::json::value_t::binary:
      return {};
  }
  return {};
}

}  // namespace

std::string json_value_text(const nlohmann::json& value) {
  if (!value.is_array()) return scalar_text(value);
  // Rows of cells. Values reach here from the engine or the JSON reader, whose nesting is bounded,
  // so the descent into lists held inside a row is bounded too.
  std::string out;
  bool first_row = true;
  for (const auto& row : value) {
    if (!first_row) out.push_back('\n');
    first_row = false;
    if (!row.is_array()) {
      out += scalar_text(row);
      continue;
    }
    bool first_cell = true;
    for (const auto& cell : row) {
      if (!first_cell) out.push_back('\t');
      first_cell = false;
      out += json_value_text(cell);
    }
  }
  return out;
}

std::string csv_field(std::string_view text, char delimiter) {
  if (text.find_first_of(std::string{delimiter, '"', '\n', '\r'}) == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace tabryn::cli
