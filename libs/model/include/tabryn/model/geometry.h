// Rows and columns that differ from the sheet defaults, and the geometry built on them: line sizes,
// offsets and the line found at an offset. Sizes are in points of the user interface.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tabryn {

// A row or column that differs from the defaults.
struct LineInfo {
  std::optional<float> size;     // custom height or width; absent means the sheet default
  bool hidden = false;           // a hidden line has size 0 everywhere
  uint8_t outline = 0;           // outline level, 0 for none
  bool collapsed = false;
  std::optional<uint32_t> style; // style of the line's positions without a stored cell
  bool custom = false;           // the size is a custom size (file formats' flag)

  // 0 when hidden, else the custom size, else `default_size`.
  float effective_size(float default_size) const noexcept {
    return hidden ? 0.0f : size.value_or(default_size);
  }
  bool operator==(const LineInfo&) const = default;
};

// Index → LineInfo, only the lines that differ from the defaults.
using LineMap = std::map<uint32_t, LineInfo>;

struct LineSpan {
  double start = 0;   // offset of the line's leading edge
  uint32_t index = 0;
  double size = 0;    // effective size
};

// Every entry of a line map with its offset, for layouts that need many offsets.
struct LineSizes {
  std::vector<LineSpan> spans;
  double default_size = 0;
  uint32_t count = 0;  // 1,048,576 rows or 16,384 columns

  // The offset of line i's leading edge (a binary search over the spans).
  double offset_of(uint32_t i) const noexcept;
  // The effective size of line i.
  double size_of(uint32_t i) const noexcept;
  // The line containing offset x (same rule as lines::index_at_offset).
  uint32_t index_at(double x) const noexcept;
};

namespace lines {
// Offsets of every entry of `map` in index order.
LineSizes sizes(const LineMap& map, float default_size, uint32_t count);
// The index of the line containing offset x: x <= 0 gives 0; a hidden line never contains an
// offset (its start falls to the next visible line); the result is at most count - 1.
uint32_t index_at_offset(double x, double default_size, const LineMap& map, uint32_t count);
// Distance from the origin to line i's leading edge: i x default plus, over the entries below i, the
// effective size minus the default (64-bit sums in index order).
double offset(const LineMap& map, float default_size, uint32_t i);
}  // namespace lines

}  // namespace tabryn
