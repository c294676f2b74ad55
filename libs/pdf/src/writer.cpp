// The PDF writer. Drawing calls append finished content-stream lines at once, so finishing only
// numbers the objects and concatenates. Arithmetic on coordinates stays in single precision: the
// file's numbers are part of its expected bytes.
#include "tabryn/pdf/writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "tabryn/core/text.h"

namespace tabryn {

namespace {

// Bounds every written number so append_number's integer cast and 32-byte buffer always suffice.
constexpr float kNumberLimit = 10'000'000.0f;
// Control-point distance of a cubic quarter circle, as a fraction of the radius.
constexpr float kCircleKappa = 0.5522848f;
// dash_array writes at most this many lengths and drops the rest.
constexpr size_t kMaxDashLengths = 8;

bool finite(float v) noexcept { return std::isfinite(v); }

// The line width written: the given one when finite and above 0, else 0.
float safe_width(float w) noexcept { return finite(w) && w > 0 ? w : 0.0f; }

// Non-finite sides take the fallback; finite ones are held between kMinPageSide and kMaxPageSide.
float clamp_side(float v, float fallback) noexcept {
  if (!finite(v)) return fallback;
  return std::clamp(v, pdf::kMinPageSide, pdf::kMaxPageSide);
}

// Appends numbers separated by single blanks, each followed by one blank.
void nums(std::string& out, std::initializer_list<float> values) {
  // Produces '1 0.5 ' for {1, 0.5}, so callers append the operator straight after the trailing
  // blank.
  for (float v : values) {
    pdf::append_number(out, v);
    out += ' ';
  }
}

void append_color(std::string& out, PdfColor c, bool stroke) {
  // Channels 0-255 scale to 0-1, so 128 writes as 0.502 after append_number's rounding.
  nums(out, {float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f});
  out += stroke ? "RG" : "rg";
}

void append_uint(std::string& out, uint64_t v) {
  // 24 bytes hold the 20 digits of the largest uint64_t.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Shared routines

namespace pdf {

// Writes at most three decimals with trailing zeros dropped. 1.25 stays '1.25', 2.0004 rounds to 2
// and prints '2', and NaN or infinity print '0'.
void append_number(std::string& out, float v) {
  if (!finite(v)) {
    out += '0';
    return;
  }
  // Clamping first keeps v * 1000 and the int64_t cast below in range.
  v = std::clamp(v, -kNumberLimit, kNumberLimit);
  const float r = std::round(v * 1000.0f) / 1000.0f;
  char buf[32];
  if (r == std::trunc(r)) {
    // Whole values (negative zero included) print as integers.
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(r));
    out.append(buf, res.ptr);
    return;
  }
  // Fixed notation with exactly three decimals, such as '0.500', before the trimming below turns
  // it into '0.5'.
  auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 3);
  char* end = res.ptr;
  while (end > buf && end[-1] == '0') --end;
  // Drops the point left behind once all three decimals were zeros.
  if (end > buf && end[-1] == '.') --end;
  out.append(buf, end);
}

std::string fmt_number(float v) {
  std::string s;
  append_number(s, v);
  return s;
}

// The same operator text the page methods write inline, for callers outside this file.
std::string color_op(PdfColor color, bool stroke) {
  std::string s;
  append_color(s, color, stroke);
  return s;
}

namespace {

// Builds a PDF literal string in WinAnsi bytes. Each scalar goes through to_winansi, so the output
// holds one byte per character.
void append_literal(std::string& out, std::string_view text) {
  out += '(';
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = to_winansi(core::utf8_next(text, i));
    // Parentheses and backslash are escaped so the string's delimiters stay balanced.
    if (b == '(' || b == ')' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b > 126) {
      out += '\\';
      out += static_cast<char>('0' + (b >> 6));
      out += static_cast<char>('0' + ((b >> 3) & 7));
      out += static_cast<char>('0' + (b & 7));
    } else {
      out += static_cast<char>(b);
    }
  }
  out += ')';
}

}  // namespace

std::string literal_string(std::string_view text) {
  std::string s;
  append_literal(s, text);
  return s;
}

std::string text_string(std::string_view text) {
  // Keeps at most kMaxInfoChars scalars, cutting at the byte offset utf8_offset_of_scalar reports.
  text = text.substr(0, core::utf8_offset_of_scalar(text, kMaxInfoChars));
  // Printable ASCII stays a readable literal. Anything else, control characters included, switches
  // to UTF-16BE hex.
  const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  if (printable) return literal_string(text);
  static constexpr char kHex[] = "0123456789ABCDEF";
  // FEFF is the byte-order mark that marks a PDF text string as UTF-16BE.
  std::string s = "<FEFF";
  // Each UTF-16 unit is four hex digits, high nibble first.
  const auto unit = [&](uint32_t u) {
    for (int shift = 12; shift >= 0; shift -= 4) s += kHex[(u >> shift) & 0xF];
  };
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = core::utf8_next(text, i);
    // Supplementary characters become a surrogate pair. For U+1F600, v = 0xF600, giving D83D then
    // DE00.
    if (cp >= 0x10000) {
      const uint32_t v = cp - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(cp);
    }
  }
  s += '>';
  return s;
}

// Returns the inside of a dash array's brackets, or an empty string for a solid line.
std::string dash_array(std::span<const float> lengths) {
  lengths = lengths.first(std::min(lengths.size(), kMaxDashLengths));
  bool any_positive = false;
  for (float v : lengths) {
    // A single non-finite length voids the whole pattern, leaving a solid line.
    if (!finite(v)) return {};
    // Negatives count as 0, and a length must round to at least a thousandth, so {0, 0.0004} is
    // solid too.
    if (std::round(std::max(v, 0.0f) * 1000.0f) > 0) any_positive = true;
  }
  if (!any_positive) return {};
  std::string s;
  for (size_t i = 0; i < lengths.size(); ++i) {
    if (i) s += ' ';
    // Negative lengths are written as 0.
    append_number(s, std::max(lengths[i], 0.0f));
  }
  return s;
}

// Encodes for PDF's RunLengthDecode filter. A length byte 0-127 copies the next length + 1 bytes,
// 129-255 repeats the next byte 257 - length times, and 128 ends the data.
std::vector<uint8_t> run_length_encode(std::span<const uint8_t> bytes) {
  constexpr size_t kMaxRun = 128;
  std::vector<uint8_t> out;
  // The worst case is all literals: one length byte per 128 data bytes, plus the end marker.
  out.reserve(bytes.size() + bytes.size() / kMaxRun + 2);
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // Two or more equal bytes start a run, capped at 128 so that 257 - run stays at 129 or above.
    if (i + 1 < n && bytes[i + 1] == bytes[i]) {
      size_t run = 2;
      while (run < kMaxRun && i + run < n && bytes[i + run] == bytes[i]) ++run;
      // Five equal bytes give 257 - 5 = 252, followed by the byte.
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(bytes[i]);
      i += run;
      continue;
    }
    // A literal stretch ends before a run of three, which encodes shorter as a run; a pair stays
    // inside the stretch, where it costs no more than as a run of its own.
    size_t j = i + 1;
    while (j < n && j - i < kMaxRun && !(j + 2 < n && bytes[j + 1] == bytes[j] && bytes[j + 2] == bytes[j])) ++j;
    // For A B C C C, the stretch stops before the first C, writing length byte 1 then A B. The
    // next pass writes the C's as 254 C.
    out.push_back(static_cast<uint8_t>(j - i - 1));
    out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(i), bytes.begin() + static_cast<ptrdiff_t>(j));
    i = j;
  }
  // 128 is the end-of-data marker.
  out.push_back(128);
  return out;
}

// Appends the points at steps hi down to lo, in descending order, of an arc from a0 to a1 split
// into n equal steps.
void arc_points(std::vector<PdfPoint>& out, float cx, float cy, float r, float a0, float a1, uint32_t n, uint32_t lo,
                uint32_t hi) {
  // A step count of 0 has no points to divide the arc at.
  if (n == 0 || lo > hi) return;
  // A 64-bit counter keeps hi + 1 from wrapping, and the post-decrement test still visits lo,
  // including lo = 0.
  for (uint64_t i = uint64_t(hi) + 1; i-- > lo;) {
    // Step i lies at a0 + (a1 - a0) * i / n. With a0 = 0, a1 = pi and n = 4, step 2 is at pi / 2.
    const float t = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n);
    // Angle 0 gives (cx, cy - r) and pi / 2 gives (cx + r, cy).
    out.push_back({cx + r * std::sin(t), cy - r * std::cos(t)});
  }
}

}  // namespace pdf

// ---------------------------------------------------------------------------------------------------
// Pages

PdfPage::PdfPage(float width, float height)
    : width_(clamp_side(width, pdf::kDefaultPageWidth)), height_(clamp_side(height, pdf::kDefaultPageHeight)) {}

// The depth counts open q operators so restore_state can refuse an unmatched Q and finish can
// close the rest.
void PdfPage::save_state() {
  content_ += "q\n";
  if (save_depth_ < UINT32_MAX) ++save_depth_;
}

void PdfPage::restore_state() {
  // A restore with nothing saved writes nothing, so the stream never pops below its start.
  if (save_depth_ == 0) return;
  content_ += "Q\n";
  --save_depth_;
}

void PdfPage::fill_rect(float x, float y, float w, float h, PdfColor fill) {
  // Degenerate or non-finite rectangles, and a page where has_room() is false, write nothing.
  if (!finite(x) || !finite(y) || !finite(w) || !finite(h) || w <= 0 || h <= 0 || !has_room()) return;
  std::string& o = content_;
  append_color(o, fill, false);
  o += '\n';
  // Callers measure y from the top while PDF's origin is bottom left, so the bottom edge is height
  // - (y + h). On a 792-high page, y 10 and h 20 give 762.
  nums(o, {x, height_ - (y + h), w, h});
  o += "re f\n";
}

void PdfPage::stroke_rect(float x, float y, float w, float h, float line_width, PdfColor color) {
  if (!finite(x) || !finite(y) || !finite(w) || !finite(h) || !has_room()) return;
  std::string& o = content_;
  append_color(o, color, true);
  o += '\n';
  nums(o, {safe_width(line_width)});
  // Resets the dash to solid because an earlier line call may have left a pattern in the graphics
  // state.
  o += "w [] 0 d\n";
  nums(o, {x, height_ - (y + h), w, h});
  o += "re S\n";
}

void PdfPage::clip_rect(float x, float y, float w, float h) {
  if (!has_room()) return;
  // Negative sizes become 0, giving an empty clip. The clip lasts until an enclosing
  // restore_state.
  nums(content_, {x, height_ - (y + h), std::max(w, 0.0f), std::max(h, 0.0f)});
  content_ += "re W n\n";
}

void PdfPage::line(float x1, float y1, float x2, float y2, float line_width, PdfColor color,
                   std::span<const float> dash) {
  if (!finite(x1) || !finite(y1) || !finite(x2) || !finite(y2) || !has_room()) return;
  std::string& o = content_;
  append_color(o, color, true);
  o += '\n';
  nums(o, {safe_width(line_width)});
  o += "w [";
  // An empty dash_array result yields '[] 0 d', a solid line.
  o += pdf::dash_array(dash);
  o += "] 0 d\n";
  nums(o, {x1, height_ - y1});
  o += "m ";
  nums(o, {x2, height_ - y2});
  o += "l S\n";
}

namespace {

// A single non-finite coordinate drops the whole path.
bool all_finite(std::span<const PdfPoint> points) {
  return std::all_of(points.begin(), points.end(), [](const PdfPoint& p) { return finite(p.x) && finite(p.y); });
}

// The first point opens the subpath with m and each further one adds a segment with l. y is
// flipped like every other coordinate.
void append_path(std::string& o, std::span<const PdfPoint> points, float page_height) {
  bool first = true;
  for (const PdfPoint& p : points) {
    nums(o, {p.x, page_height - p.y});
    o += first ? "m " : "l ";
    first = false;
  }
}

// B fills and strokes, f fills, S strokes. Callers reject the case with neither.
const char* paint_op(bool fill, bool stroke) { return fill && stroke ? " B\n" : fill ? " f\n" : " S\n"; }

}  // namespace

void PdfPage::polyline(std::span<const PdfPoint> points, float line_width, PdfColor color,
                       std::span<const float> dash) {
  if (points.size() < 2 || !all_finite(points) || !has_room()) return;
  std::string& o = content_;
  append_color(o, color, true);
  o += '\n';
  nums(o, {safe_width(line_width)});
  o += "w [";
  o += pdf::dash_array(dash);
  // 1 j asks for round joins at the polyline's corners.
  o += "] 0 d 1 j\n";
  append_path(o, points, height_);
  o += " S\n";
}

void PdfPage::polygon(std::span<const PdfPoint> points, std::optional<PdfColor> fill,
                      std::optional<PdfStroke> stroke) {
  // Two points suffice; h closes the path back to the first point.
  if (points.size() < 2 || (!fill && !stroke) || !all_finite(points) || !has_room()) return;
  std::string& o = content_;
  if (fill) {
    append_color(o, *fill, false);
    o += '\n';
  }
  if (stroke) {
    append_color(o, stroke->color, true);
    o += '\n';
    nums(o, {safe_width(stroke->width)});
    o += "w [] 0 d 1 j\n";
  }
  append_path(o, points, height_);
  o += 'h';
  // h comes right before the paint operator so the closing edge is part of both the fill and the
  // stroke.
  o += paint_op(fill.has_value(), stroke.has_value());
}

void PdfPage::circle(float cx, float cy, float r, std::optional<PdfColor> fill, std::optional<PdfStroke> stroke) {
  if (!finite(cx) || !finite(cy) || !finite(r) || r <= 0 || (!fill && !stroke) || !has_room()) return;
  std::string& o = content_;
  if (fill) {
    append_color(o, *fill, false);
    o += '\n';
  }
  if (stroke) {
    append_color(o, stroke->color, true);
    o += '\n';
    nums(o, {safe_width(stroke->width)});
    o += "w [] 0 d\n";
  }
  // The circle is four cubic curves from the rightmost point through top, left and bottom, with y
  // pointing up. For r 10, each control point lies k = 5.523 from its end.
  const float y = height_ - cy;
  const float k = kCircleKappa * r;
  nums(o, {cx + r, y});
  o += "m ";
  nums(o, {cx + r, y + k, cx + k, y + r, cx, y + r});
  o += "c ";
  nums(o, {cx - k, y + r, cx - r, y + k, cx - r, y});
  o += "c ";
  nums(o, {cx - r, y - k, cx - k, y - r, cx, y - r});
  o += "c ";
  nums(o, {cx + k, y - r, cx + r, y - k, cx + r, y});
  o += "c h";
  o += paint_op(fill.has_value(), stroke.has_value());
}

void PdfPage::text(float x, float y, float size, PdfFont font, PdfColor color, std::string_view text, float angle) {
  if (text.empty() || !finite(x) || !finite(y) || !finite(size) || size <= 0) return;
  const auto variant = static_cast<size_t>(font);
  if (variant >= pdf::kFontCount) return;
  // Marked before the room check, so the font object is still emitted when the drawing itself is
  // dropped.
  fonts_used_[variant] = true;
  if (!has_room()) return;
  // A non-finite angle draws unrotated text.
  const float c = finite(angle) ? std::cos(angle) : 1.0f;
  const float s = finite(angle) ? std::sin(angle) : 0.0f;
  std::string& o = content_;
  o += "BT\n";
  append_color(o, color, false);
  o += "\n/F";
  // The resource name is /F followed by variant + 1, matching the names finish puts in every
  // page's font dictionary.
  append_uint(o, variant + 1);
  o += ' ';
  nums(o, {std::min(size, pdf::kMaxFontSize)});
  o += "Tf\n";
  // The matrix [cos -sin sin cos x y'] rotates by -angle in PDF's upward space, so a positive
  // angle turns text clockwise on a top-down page.
  nums(o, {c, -s, s, c, x, height_ - y});
  o += "Tm\n";
  pdf::append_literal(o, text);
  o += " Tj\nET\n";
}

void PdfPage::image(float x, float y, float w, float h, std::span<const uint8_t> rgba, uint32_t pixel_width,
                    uint32_t pixel_height) {
  // Widened to 64 bits so width times height cannot wrap before the limit check.
  const uint64_t pixels = uint64_t(pixel_width) * pixel_height;
  // Rejects zero-sized images, ones over kMaxImagePixels, and rgba with fewer than four bytes per
  // pixel.
  if (pixel_width == 0 || pixel_height == 0 || pixels > pdf::kMaxImagePixels || rgba.size() / 4 < pixels) return;
  if (!finite(x) || !finite(y) || !finite(w) || !finite(h) || w <= 0 || h <= 0) return;
  PdfImage img;
  img.width = pixel_width;
  img.height = pixel_height;
  img.rgb.resize(pixels * 3);
  std::vector<uint8_t> alpha(pixels);
  bool opaque = true;
  for (uint64_t i = 0; i < pixels; ++i) {
    img.rgb[3 * i] = rgba[4 * i];
    img.rgb[3 * i + 1] = rgba[4 * i + 1];
    img.rgb[3 * i + 2] = rgba[4 * i + 2];
    alpha[i] = rgba[4 * i + 3];
    opaque = opaque && alpha[i] == 255;
  }
  // A fully opaque image gets no alpha plane, so finish writes no soft mask for it.
  if (!opaque) img.alpha = std::move(alpha);
  // Stored even when the page has no room. Its /Im number below is its 1-based position in
  // images_, the same number finish assigns.
  images_.push_back(std::move(img));
  if (!has_room()) return;
  std::string& o = content_;
  // cm maps the unit square to w by h at the flipped bottom-left corner. q and Q keep that matrix
  // from affecting later drawing.
  o += "q ";
  nums(o, {w});
  o += "0 0 ";
  nums(o, {h, x, height_ - (y + h)});
  o += "cm /Im";
  append_uint(o, images_.size());
  o += " Do Q\n";
}

// ---------------------------------------------------------------------------------------------------
// The document

PdfPage& PdfWriter::add_page(float width, float height) { return pages_.emplace_back(width, height); }

namespace {

// Writes numbered objects and remembers where each starts, for the cross-reference table.
struct ObjectSink {
  // The whole file is built here; offsets are byte positions for the cross-reference table.
  std::string out;
  std::vector<size_t> offsets{0};  // by object number; 0 is the free entry

  // Grows offsets to fit n, so objects may begin in any order. Numbers never begun keep offset 0.
  void begin(size_t n) {
    offsets.resize(std::max(offsets.size(), n + 1));
    offsets[n] = out.size();
    append_uint(out, n);
    out += " 0 obj\n";
  }
  void end() { out += "\nendobj\n"; }
  void object(size_t n, std::string_view body) {
    begin(n);
    out += body;
    end();
  }
  void stream_image(size_t n, const PdfImage& img, std::span<const uint8_t> plane, std::string_view color_space,
                    std::string_view mask) {
    // Each plane is encoded first so /Length can give the encoded size.
    const std::vector<uint8_t> data = pdf::run_length_encode(plane);
    begin(n);
    out += "<< /Type /XObject /Subtype /Image /Width ";
    append_uint(out, img.width);
    out += " /Height ";
    append_uint(out, img.height);
    out += " /ColorSpace ";
    out += color_space;
    out += " /BitsPerComponent 8";
    // mask is either empty or ' /SMask n 0 R', pointing at the image's gray alpha object.
    out += mask;
    out += " /Filter /RunLengthDecode /Length ";
    append_uint(out, data.size());
    out += " >>\nstream\n";
    out.append(reinterpret_cast<const char*>(data.data()), data.size());
    out += "\nendstream";
    end();
  }
};

}  // namespace

// Consumes the writer: page contents and image planes are released as they are written.
std::string PdfWriter::finish() && {
  // A PDF needs at least one page, so an empty writer yields a blank default page.
  if (pages_.empty()) add_page(pdf::kDefaultPageWidth, pdf::kDefaultPageHeight);

  // Numbering: 1 catalog, 2 page tree, 3 information, then the fonts used anywhere, then for each page
  // its pictures (an image and, with an alpha plane, its mask just above it), content and page.
  size_t next = 4;
  // 0 marks an unused font, since object 0 is never a font.
  std::array<size_t, pdf::kFontCount> font_obj{};
  std::string font_resources;
  for (size_t f = 0; f < pdf::kFontCount; ++f) {
    // A font is written once if any page drew with it.
    const bool used = std::any_of(pages_.begin(), pages_.end(), [&](const PdfPage& p) { return p.fonts_used_[f]; });
    if (!used) continue;
    font_obj[f] = next++;
    font_resources += "/F";
    append_uint(font_resources, f + 1);
    font_resources += ' ';
    append_uint(font_resources, font_obj[f]);
    font_resources += " 0 R ";
  }
  struct PageNumbers {
    size_t first_image = 0;
    size_t content = 0;
  };
  // Worked numbering: Helvetica alone takes 4. A single page with one masked image then takes 5
  // and 6, content 7 and page 8, giving size 9.
  std::vector<PageNumbers> numbers(pages_.size());
  for (size_t p = 0; p < pages_.size(); ++p) {
    numbers[p].first_image = next;
    for (const PdfImage& img : pages_[p].images_) next += img.alpha ? 2 : 1;
    numbers[p].content = next;
    // Two numbers per page: the content stream at c and the page object at c + 1.
    next += 2;
  }
  const size_t size = next;

  ObjectSink sink;
  sink.out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  sink.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  {
    std::string kids;
    for (size_t p = 0; p < pages_.size(); ++p) {
      if (p) kids += ' ';
      // Kids lists the page objects, each one above its content stream.
      append_uint(kids, numbers[p].content + 1);
      kids += " 0 R";
    }
    std::string body = "<< /Type /Pages /Kids [" + kids + "] /Count ";
    append_uint(body, pages_.size());
    body += " >>";
    sink.object(2, body);
  }
  {
    // Info strings go through text_string, so a non-ASCII title becomes UTF-16 hex. An empty
    // creator defaults to Tabryn.
    std::string body = "<< /Producer " + pdf::text_string("Tabryn PDF") + " /Creator " +
                       pdf::text_string(creator.empty() ? std::string_view("Tabryn") : std::string_view(creator));
    if (!title.empty()) body += " /Title " + pdf::text_string(title);
    if (!author.empty()) body += " /Author " + pdf::text_string(author);
    body += " >>";
    sink.object(3, body);
  }
  for (size_t f = 0; f < pdf::kFontCount; ++f) {
    if (!font_obj[f]) continue;
    std::string body = "<< /Type /Font /Subtype /Type1 /BaseFont /";
    body += pdf::postscript_name(static_cast<PdfFont>(f));
    // WinAnsiEncoding matches the bytes append_literal produces through to_winansi.
    body += " /Encoding /WinAnsiEncoding >>";
    sink.object(font_obj[f], body);
  }
  for (size_t p = 0; p < pages_.size(); ++p) {
    PdfPage& page = pages_[p];
    // Closes every q still open so the content stream ends balanced.
    for (uint32_t i = 0; i < page.save_depth_; ++i) page.content_ += "Q\n";
    page.save_depth_ = 0;
    std::string pictures;
    size_t n = numbers[p].first_image;
    for (size_t k = 0; k < page.images_.size(); ++k) {
      const PdfImage& img = page.images_[k];
      std::string mask;
      if (img.alpha) {
        mask = " /SMask ";
        append_uint(mask, n + 1);
        mask += " 0 R";
      }
      sink.stream_image(n, img, img.rgb, "/DeviceRGB", mask);
      // The mask object takes n + 1, the number the SMask reference above points at.
      if (img.alpha) sink.stream_image(n + 1, img, *img.alpha, "/DeviceGray", "");
      pictures += "/Im";
      append_uint(pictures, k + 1);
      pictures += ' ';
      append_uint(pictures, n);
      pictures += " 0 R ";
      n += img.alpha ? 2 : 1;
      // The planes are written; release them before the next picture's encoding.
      page.images_[k] = PdfImage{};
    }
    const size_t c = numbers[p].content;
    sink.begin(c);
    sink.out += "<< /Length ";
    append_uint(sink.out, page.content_.size());
    sink.out += " >>\nstream\n";
    sink.out += page.content_;
    sink.out += "endstream";
    sink.end();
    // Swapping with an empty string frees the content's memory, which clear would keep.
    std::string().swap(page.content_);

    std::string body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    pdf::append_number(body, page.width_);
    body += ' ';
    pdf::append_number(body, page.height_);
    // Every written font goes into each page's resources, whether or not that page uses it.
    body += "] /Resources << /ProcSet [/PDF /Text /ImageB /ImageC] /Font << " + font_resources + ">>";
    if (!pictures.empty()) body += " /XObject << " + pictures + ">>";
    body += " >> /Contents ";
    append_uint(body, c);
    body += " 0 R >>";
    sink.object(c + 1, body);
  }

  // Recorded before the xref section so startxref can point at it.
  const size_t xref_at = sink.out.size();
  std::string& o = sink.out;
  o += "xref\n0 ";
  append_uint(o, size);
  // Object 0 heads the free list with generation 65535.
  o += "\n0000000000 65535 f \n";
  char entry[32];
  for (size_t i = 1; i < size; ++i) {
    const size_t off = i < sink.offsets.size() ? sink.offsets[i] : 0;
    // Each entry is exactly 20 bytes: ten-digit offset, space, five-digit generation, space, n,
    // space, newline.
    const int len = std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
    o.append(entry, static_cast<size_t>(len));
  }
  o += "trailer\n<< /Size ";
  append_uint(o, size);
  // Root is the catalog (object 1) and Info the information dictionary (object 3).
  o += " /Root 1 0 R /Info 3 0 R >>\nstartxref\n";
  append_uint(o, xref_at);
  o += "\n%%EOF\n";
  return std::move(sink.out);
}

}  // namespace tabryn
