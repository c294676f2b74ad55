// Saturating conversions from doubles, where a plain cast would be undefined.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace tabryn::core {

// NaN gives 0; values beyond the target's range clamp to its ends; the fraction is truncated.
template <std::integral T>
constexpr T sat_cast(double x) noexcept {
  if (std::isnan(x)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
  if (x <= lo) return std::numeric_limits<T>::min();
  if (x >= hi) return std::numeric_limits<T>::max();
  return static_cast<T>(x);
}

}  // namespace tabryn::core
