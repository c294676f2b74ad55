// The measuring scene builder and the two text helpers every layout uses.
#include "tabryn/chart/scene_builder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "tabryn/core/text.h"

namespace tabryn::chart {

namespace {
// Shortened texts keep at most this many characters before the ellipsis.
constexpr size_t kMaxFittedChars = 399;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

float sane_width(float w) { return std::isfinite(w) && w > 0 ? w : 0.0f; }
}  // namespace

// Widths are cached under a key made of the text bytes, then the four bytes of the size's float
// bit pattern, then one bold flag byte, so the same text at another size or weight gets its own
// entry.
float SceneBuilder::measure(std::string_view text, float size, bool bold) {
  if (!measurer_) return 0;
  key_.assign(text);
  char tail[5];
  const uint32_t bits = std::bit_cast<uint32_t>(size);
  std::memcpy(tail, &bits, 4);
  tail[4] = bold ? '\1' : '\0';
  key_.append(tail, 5);
  if (auto it = widths_.find(key_); it != widths_.end()) return it->second;
  // A non-finite, zero or negative width from the measurer is stored and returned as 0, so a bad
  // measurement is not asked for again.
  const float w = sane_width(measurer_(text, size, bold));
  widths_.emplace(key_, w);
  return w;
}

// Returns the text whole if it fits; otherwise tries prefixes from longest down, each with the
// ellipsis appended, and returns the first that fits. A 7-scalar text first tries a 6-scalar
// prefix. If only the bare ellipsis fits, or nothing does, the result is empty.
std::string fit_text(SceneBuilder& b, std::string_view text, float size, float max_width) {
  const float w = b.measure(text, size, false);
  if (max_width >= w) return std::string(text);
  const size_t count = core::utf8_scalar_count(text);
  if (count == 0) return {};
  const size_t k = std::min(count - 1, kMaxFittedChars);
  std::string candidate;
  for (size_t n = k + 1; n-- > 0;) {
    candidate.assign(text.substr(0, core::utf8_offset_of_scalar(text, n)));
    candidate.append(kEllipsis);
    if (b.measure(candidate, size, false) <= max_width) return n > 0 ? candidate : std::string();
  }
  return {};
}

std::string fit_text(const TextMeasurer& measurer, std::string_view text, float size, float max_width) {
  // The builder is local, so its width cache lasts only for this one call.
  SceneBuilder b(measurer);
  return fit_text(b, text, size, max_width);
}

void push_text(SceneBuilder& b, float x, float y, std::string_view text, float size, Rgba color, HorizAnchor h,
               VertAnchor v) {
  if (text.empty()) return;
  b.push(Text{std::string(text), x, y, size, color, 0.0f, false, h, v});
}

}  // namespace tabryn::chart
