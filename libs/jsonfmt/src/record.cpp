/*
 * Out-of-line helpers for the record tables: the writers use them to turn non-finite floats into
 * finite ones, name variant kinds in messages, and look up a name's position in a list.
 */
#include <cmath>
#include <limits>

#include "enums.h"
#include "record.h"

namespace tabryn::json::detail {

// NaN becomes 0 and an infinity becomes the finite extreme of its sign, so -inf gives lowest().
double finite_or_nearest(double v) {
  if (std::isnan(v)) return 0.0;
  if (std::isinf(v)) return v < 0 ? std::numeric_limits<double>::lowest() : std::numeric_limits<double>::max();
  return v;
}

float finite_or_nearest(float v) {
  if (std::isnan(v)) return 0.0f;
  if (std::isinf(v)) return v < 0 ? std::numeric_limits<float>::lowest() : std::numeric_limits<float>::max();
  return v;
}

std::string_view variant_kind_text(VariantKind k) noexcept {
  switch (k) {
    case VariantKind::Unit: return "unit variant";
    case VariantKind::Newtype: return "newtype variant";
    case VariantKind::Tuple: return "tuple variant";
    case VariantKind::Struct: return "struct variant";
  }
  // Reached for any value not matched above; callers then get an empty view.
  return {};
}

size_t find_name(std::span<const std::string_view> names, std::string_view name) noexcept {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  // A miss returns names.size(), so callers compare against the size; with duplicate names the
  // first match wins.
  return names.size();
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  return unknown_variant_message(name, names.data(), names.size());
}

}  // namespace tabryn::json::detail
