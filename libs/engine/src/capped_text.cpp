// The capped text buffer that bounds generated markup.
#include "tabryn/engine/capped_text.h"

#include "tabryn/core/text.h"

namespace tabryn {

bool CappedText::write_str(std::string_view s) {
  // Testing buf_.size() first keeps the subtraction from wrapping. A piece that would pass kCap is
  // refused whole, and the buffer is left unchanged.
  if (buf_.size() > kCap || s.size() > kCap - buf_.size()) return false;
  buf_.append(s);
  return true;
}

bool CappedText::write_char(char32_t c) {
  std::string bytes;
  core::utf8_append(bytes, c);
  return write_str(bytes);
}

// "{{" and "}}" write single braces, and "{}" takes the next argument. A lone brace is copied as
// is. Placeholders beyond count write nothing. On failure, the pieces already written stay in the
// buffer.
bool CappedText::write_pieces(std::string_view templ, const std::string* args, size_t count) {
  std::string literal;
  size_t arg = 0;
  size_t i = 0;
  while (i < templ.size()) {
    const char c = templ[i];
    const char next = i + 1 < templ.size() ? templ[i + 1] : '\0';
    if ((c == '{' && next == '{') || (c == '}' && next == '}')) {
      literal += c;
      i += 2;
    } else if (c == '{' && next == '}') {
      // Literal text is flushed before each argument so that output keeps the template's order.
      if (!literal.empty() && !write_str(literal)) return false;
      literal.clear();
      if (arg < count && !write_str(args[arg])) return false;
      ++arg;
      i += 2;
    } else {
      literal += c;
      ++i;
    }
  }
  return literal.empty() || write_str(literal);
}

}  // namespace tabryn
