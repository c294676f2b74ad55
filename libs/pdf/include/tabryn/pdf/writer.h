// The PDF writer: a document of pages, each a content stream built line by line from drawing calls,
// finished into a complete PDF file in memory. It knows nothing about sheets. Coordinates are points
// from the page's top-left corner with y downwards; the writer turns them into PDF's bottom-up system.
// Every number is formatted once, at the call, in single precision. No call reports an error: a call
// whose arguments fail its checks (not finite, zero or negative sizes, too few points, empty text)
// leaves the page untouched.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/pdf/fonts.h"

namespace tabryn {

// An 8-bit colour; the writer ignores alpha (transparency exists only in pictures' alpha planes).
struct PdfColor {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;
  bool operator==(const PdfColor&) const = default;

  // Red in the lowest byte, alpha in the highest.
  static constexpr PdfColor from_packed(uint32_t v) noexcept {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  }
  constexpr uint32_t packed() const noexcept {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
  }
};

// The outline of a closed shape: colour and line width.
struct PdfStroke {
  PdfColor color;
  float width = 1;
  bool operator==(const PdfStroke&) const = default;
};

struct PdfPoint {
  float x = 0;
  float y = 0;
  bool operator==(const PdfPoint&) const = default;
};

// One placed picture: an RGB plane and, unless every pixel is opaque, an alpha plane.
struct PdfImage {
  std::vector<uint8_t> rgb;                   // 3 bytes a pixel, rows top to bottom
  std::optional<std::vector<uint8_t>> alpha;  // 1 byte a pixel
  uint32_t width = 0;
  uint32_t height = 0;
};

namespace pdf {
// A page's content grows only while it is at most this long before an append.
inline constexpr size_t kMaxContentBytes = 67'108'864;
// Pixels one picture may have.
inline constexpr uint64_t kMaxImagePixels = 40'000'000;
// Page sides in points.
inline constexpr float kMinPageSide = 3;
inline constexpr float kMaxPageSide = 14400;
inline constexpr float kDefaultPageWidth = 612;
inline constexpr float kDefaultPageHeight = 792;
// Font sizes above this are written as this.
inline constexpr float kMaxFontSize = 10000;
// Characters of document information kept.
inline constexpr size_t kMaxInfoChars = 1024;
}  // namespace pdf

// One page: its content stream and the pictures placed on it.
class PdfPage {
 public:
  PdfPage(float width, float height);

  float width() const noexcept { return width_; }
  float height() const noexcept { return height_; }
  const std::string& content() const noexcept { return content_; }
  const std::vector<PdfImage>& images() const noexcept { return images_; }
  const std::array<bool, pdf::kFontCount>& fonts_used() const noexcept { return fonts_used_; }
  uint32_t save_depth() const noexcept { return save_depth_; }

  // q / Q. A restore without an open save writes nothing. Neither is held back by the content cap.
  void save_state();
  void restore_state();

  void fill_rect(float x, float y, float w, float h, PdfColor fill);
  // A line width that is not finite or not above 0 strokes at width 0 (the thinnest line).
  void stroke_rect(float x, float y, float w, float h, float line_width, PdfColor color);
  // Intersects the clip with the rectangle until the enclosing save is restored.
  void clip_rect(float x, float y, float w, float h);
  // `dash` holds on/off lengths in points; empty is solid (see pdf::dash_array).
  void line(float x1, float y1, float x2, float y2, float line_width, PdfColor color, std::span<const float> dash = {});
  // Open path with round joins (which stay in force on the page until a restore).
  void polyline(std::span<const PdfPoint> points, float line_width, PdfColor color, std::span<const float> dash = {});
  // Closed path, filled, stroked (round joins) or both; needs at least 2 points and a fill or a stroke.
  void polygon(std::span<const PdfPoint> points, std::optional<PdfColor> fill, std::optional<PdfStroke> stroke);
  void circle(float cx, float cy, float r, std::optional<PdfColor> fill, std::optional<PdfStroke> stroke);
  // UTF-8 `text` with its baseline at y, turned clockwise by `angle` radians; characters without a
  // WinAnsi code print as '?'. Sizes above 10000 are written as 10000.
  void text(float x, float y, float size, PdfFont font, PdfColor color, std::string_view text, float angle = 0);
  // Places `rgba` (4 bytes a pixel, rows top to bottom) stretched over the rectangle. Dropped when a
  // side is 0, the pixels pass 40,000,000, the data is short or the rectangle is not finite and positive.
  void image(float x, float y, float w, float h, std::span<const uint8_t> rgba, uint32_t pixel_width,
             uint32_t pixel_height);

 private:
  friend class PdfWriter;
  bool has_room() const noexcept { return content_.size() <= pdf::kMaxContentBytes; }

  std::string content_;
  std::vector<PdfImage> images_;
  std::array<bool, pdf::kFontCount> fonts_used_{};
  float width_;
  float height_;
  uint32_t save_depth_ = 0;
};

// One document. Create it, set the metadata, add pages and draw on them in any order, then finish.
class PdfWriter {
 public:
  std::string title;    // empty: none
  std::string author;   // empty: none
  std::string creator;  // empty: "Tabryn"

  // A new page; a width that is not finite becomes 612, a height 792, else each is clamped to
  // 3..14400 points. The reference stays valid while the writer lives (later pages do not move it).
  PdfPage& add_page(float width, float height);

  size_t page_count() const noexcept { return pages_.size(); }
  PdfPage& page(size_t index) { return pages_.at(index); }
  const PdfPage& page(size_t index) const { return pages_.at(index); }

  // The complete file: open saves closed, objects numbered (catalog, pages, information, fonts, then
  // each page's pictures, content and page object), cross-reference table and trailer. A writer
  // without pages gets one Letter page. Cannot fail.
  std::string finish() &&;

 private:
  std::deque<PdfPage> pages_;
};

namespace pdf {

// A coordinate's text: 0 for a value that is not finite, else clamped to ±10,000,000, rounded to
// thousandths (halves away from zero) and written without exponent, sign of zero or trailing zeros
// ("612", "-0.25", "0.502").
std::string fmt_number(float v);
// Appends fmt_number(v) to `out` (the hot path of every drawing call).
void append_number(std::string& out, float v);

// "{r} {g} {b} RG" (stroke) or "... rg" (fill), each channel / 255 through fmt_number.
std::string color_op(PdfColor color, bool stroke);

// A literal string "( ... )" of UTF-8 text in WinAnsi bytes: parentheses and backslash escaped,
// bytes above 126 as three octal digits, tab as a blank, characters without a code as '?'.
std::string literal_string(std::string_view text);

// A string for the document information: the first 1024 characters as a literal string when all are
// printable ASCII, else "<FEFF" and the UTF-16 code units in upper-case hex and ">".
std::string text_string(std::string_view text);

// The inside of a dash array: at most 8 lengths, negatives as 0, joined by blanks; empty (solid) when
// a length is not finite or none rounds to a positive thousandth.
std::string dash_array(std::span<const float> lengths);

// PDF RunLengthDecode data of `bytes`, ending with the end-of-data byte 128.
std::vector<uint8_t> run_length_encode(std::span<const uint8_t> bytes);

// Appends the arc points (cx + r sin t, cy − r cos t), t = a0 + (a1 − a0) · i / n, for i from hi down
// to lo (nothing when lo > hi). Angle 0 points up the page; angles grow clockwise.
void arc_points(std::vector<PdfPoint>& out, float cx, float cy, float r, float a0, float a1, uint32_t n, uint32_t lo,
                uint32_t hi);

}  // namespace pdf
}  // namespace tabryn
