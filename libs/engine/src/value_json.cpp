// Cell values in replies.
#include "tabryn/engine/value_json.h"

#include <cmath>

namespace tabryn::cmd {

namespace {

// Non-finite numbers become JSON null, because JSON cannot hold NaN or infinity. Errors become an
// object with an "error" text. Arrays should reach value_to_json first; if one reaches here, it
// gives null.
nlohmann::json scalar_to_json(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Empty: return nullptr;
    case ValueKind::Number: return std::isfinite(v.as_number()) ? nlohmann::json(v.as_number()) : nlohmann::json();
    case ValueKind::Text: return std::string(v.as_text());
    case ValueKind::Bool: return v.as_bool();
    case ValueKind::Error: return nlohmann::json{{"error", std::string(cell_error_text(v.as_error()))}};
    case ValueKind::Array: return nullptr;
  }
  return nullptr;
}

}  // namespace

// A scalar gives its plain JSON value. An array gives a list of rows, and each element holding its
// own array becomes a nested list of rows. Any array below that second level comes out as null.
nlohmann::json value_to_json(const Value& v) {
  if (!v.is_array()) return scalar_to_json(v);
  const Array& a = v.as_array();
  nlohmann::json rows = nlohmann::json::array();
  for (size_t r = 0; r < a.rows; ++r) {
    nlohmann::json row = nlohmann::json::array();
    for (size_t c = 0; c < a.cols; ++c) {
      const Value& e = a.at(r, c);
      if (!e.is_array()) {
        row.push_back(scalar_to_json(e));
        continue;
      }
      // An array held inside an array: one more level, its own elements as scalars.
      const Array& inner = e.as_array();
      nlohmann::json irows = nlohmann::json::array();
      for (size_t ir = 0; ir < inner.rows; ++ir) {
        nlohmann::json irow = nlohmann::json::array();
        for (size_t ic = 0; ic < inner.cols; ++ic) irow.push_back(scalar_to_json(inner.at(ir, ic)));
        irows.push_back(std::move(irow));
      }
      row.push_back(std::move(irows));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tabryn::cmd
