// The scene under construction together with the caller's text measurer, whose widths it remembers for
// the length of one layout (shortening a text may measure it hundreds of times).
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tabryn/chart/scene.h"

namespace tabryn::chart {

class SceneBuilder {
 public:
  explicit SceneBuilder(const TextMeasurer& measurer) : measurer_(measurer) {}

  // The width of `text`; a width that is not finite or negative, or a missing measurer, gives 0.
  float measure(std::string_view text, float size, bool bold = false);

  // Builds the item in place (no temporary variant is moved).
  template <class T>
  void push(T&& item) {
    items.emplace_back(std::in_place_type<std::decay_t<T>>, std::forward<T>(item));
  }

  std::vector<SceneItem> items;

 private:
  const TextMeasurer& measurer_;
  std::unordered_map<std::string, float> widths_;
  std::string key_;
};

// The text itself when its width at `size` (regular weight) is at most max_width; else the longest
// prefix of at most 399 characters followed by U+2026 that fits; else the empty text. Never the ellipsis
// alone; a NaN max_width never fits.
std::string fit_text(SceneBuilder& b, std::string_view text, float size, float max_width);
std::string fit_text(const TextMeasurer& measurer, std::string_view text, float size, float max_width);

// Appends a Text with angle 0 and regular weight; an empty text appends nothing.
void push_text(SceneBuilder& b, float x, float y, std::string_view text, float size, Rgba color, HorizAnchor h,
               VertAnchor v);

}  // namespace tabryn::chart
