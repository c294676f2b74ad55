// Pairing the elements of arrays of different shapes: a side of one row or column repeats along
// the other side, and positions past a side's edge read as the given filler (#N/A for operators).
#pragma once

#include <algorithm>
#include <cstddef>

#include "tabryn/core/value.h"

namespace tabryn::functions::broadcast {

// The broadcast size of two sizes: a side of 1 takes the other, otherwise the larger.
inline size_t combine(size_t a, size_t b) { return a == 1 ? b : b == 1 ? a : std::max(a, b); }

// The element at (i, j) of `a` broadcast to a larger shape, or `filler` past its edge.
inline const Value& element_at(const Array& a, size_t i, size_t j, const Value& filler) {
  const size_t r = a.rows == 1 ? 0 : i;
  const size_t c = a.cols == 1 ? 0 : j;
  if (r >= a.rows || c >= a.cols || r * a.cols + c >= a.data.size()) return filler;
  return a.data[r * a.cols + c];
}

// A value seen as an array: an array as itself, a scalar as a 1 x 1 array.
struct Side {
  Array one;
  const Array* a = nullptr;
  explicit Side(const Value& v) {
    if (v.is_array()) {
      a = &v.as_array();
    } else {
      one.rows = 1;
      one.cols = 1;
      one.data.push_back(v);
      a = &one;
    }
  }
  Side(const Side&) = delete;
};

}  // namespace tabryn::functions::broadcast
