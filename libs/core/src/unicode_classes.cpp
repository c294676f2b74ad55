// The \d, \s and \w classes, built once from ICU's property data on first use.
#include "tabryn/core/unicode_classes.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <vector>

namespace tabryn::core {

namespace {

// Adds to `into` the code points whose property `prop` has `value`.
void add_property(USet* into, UProperty prop, int32_t value) {
  UErrorCode status = U_ZERO_ERROR;
  USet* part = uset_openEmpty();
  uset_applyIntPropertyValue(part, prop, value, &status);
  if (U_SUCCESS(status)) uset_addAll(into, part);
  uset_close(part);
}

std::vector<CodeRange> ranges_of(USet* set) {
  std::vector<CodeRange> out;
  const int32_t n = uset_getItemCount(set);
  for (int32_t i = 0; i < n; ++i) {
    UChar32 start = 0;
    UChar32 end = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Items past the ranges are strings, which a property set does not hold; a zero length marks a range.
    if (uset_getItem(set, i, &start, &end, nullptr, 0, &status) == 0 && U_SUCCESS(status)) {
      out.push_back({static_cast<char32_t>(start), static_cast<char32_t>(end)});
    }
  }
  return out;
}

template <typename Fill>
std::vector<CodeRange> build(Fill fill) {
  USet* set = uset_openEmpty();
  fill(set);
  std::vector<CodeRange> out = ranges_of(set);
  uset_close(set);
  return out;
}

}  // namespace

std::span<const CodeRange> digit_class() {
  static const std::vector<CodeRange> ranges =
      build([](USet* s) { add_property(s, UCHAR_GENERAL_CATEGORY_MASK, U_GC_ND_MASK); });
  return ranges;
}

std::span<const CodeRange> space_class() {
  static const std::vector<CodeRange> ranges = build([](USet* s) { add_property(s, UCHAR_WHITE_SPACE, 1); });
  return ranges;
}

std::span<const CodeRange> word_class() {
  static const std::vector<CodeRange> ranges = build([](USet* s) {
    add_property(s, UCHAR_ALPHABETIC, 1);
    add_property(s, UCHAR_GENERAL_CATEGORY_MASK, U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK);
    add_property(s, UCHAR_JOIN_CONTROL, 1);
  });
  return ranges;
}

}  // namespace tabryn::core
