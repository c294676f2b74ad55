// Cleaning a text into a sheet name.
#include "tabryn/model/sheet_name.h"

#include "tabryn/core/text.h"

namespace tabryn {

// Copies whole UTF-8 scalars and drops the seven characters a sheet name can't hold. Only kept
// scalars count toward max_chars. A byte that utf8_next does not advance past is stepped over and
// copied alone.
std::string sanitize_sheet_name(std::string_view text, size_t max_chars) {
  std::string out;
  size_t chars = 0;
  size_t i = 0;
  while (i < text.size() && chars < max_chars) {
    const size_t start = i;
    const char32_t c = core::utf8_next(text, i);
    if (i == start) ++i;
    if (c == U'*' || c == U'/' || c == U':' || c == U'?' || c == U'[' || c == U'\\' || c == U']') continue;
    out.append(text, start, i - start);
    ++chars;
  }
  return out;
}

}  // namespace tabryn
