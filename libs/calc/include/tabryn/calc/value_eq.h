// The structural equality that decides whether a computed value is written back and whether an iterative
// calculation has settled.
#pragma once

#include <span>

#include "tabryn/core/value.h"

namespace tabryn::calc {

// Equal when the kinds are equal and: numbers compare equal under IEEE (NaN equals nothing, +0 equals -0);
// texts have the same bytes (case counts); booleans and error kinds are the same; arrays have the same rows,
// columns and element count and pairwise equal elements (nested arrays included). Different kinds are never
// equal: Empty differs from 0 and from the empty text.
bool value_eq(const Value& a, const Value& b);

// Two sequences of equal length whose elements are pairwise equal by value_eq.
bool values_eq(std::span<const Value> a, std::span<const Value> b);

}  // namespace tabryn::calc
