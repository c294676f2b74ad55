// Text width from per-character widths in ems, so row heights come out the same on every machine.
#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"

namespace tabryn {

namespace {

double char_ems(char32_t c) {
  switch (c) {
    case ' ': case '(': case ')': case '-': case 'I': case 'f': case 'r': case 't': return 0.38;
    case '!': case '\'': case ',': case '.': case ':': case ';': case 'i': case 'j': case 'l': case '|':
      return 0.28;
    case 'M': case 'W': case 'm': case 'w': return 0.85;
    default: break;
  }
  if (c >= 'A' && c <= 'Z') return 0.65;
  if (c >= '0' && c <= '9') return 0.56;
  if (c < 128) return 0.52;
  return 1.0;
}

}  // namespace

double estimate_text_width(std::string_view text, float size, bool bold) {
  double ems = 0;
  size_t i = 0;
  while (i < text.size()) ems += char_ems(core::utf8_next(text, i));
  double w = ems * static_cast<double>(size);
  if (bold) w *= 1.07;
  return w * 96.0 / 72.0;
}

}  // namespace tabryn
