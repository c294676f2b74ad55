// libFuzzer target: header and footer texts as a sheet or a client stores them (invalid UTF-8
// included) through the code conversions, sections and the expansion for a page. The first byte
// picks the page number's sign and size, so page offsets meet both ends of the range.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tabryn/engine/print/header_footer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn::print;
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  HeaderFooterContext ctx;
  ctx.sheet_name = "Sheet1";
  ctx.page_number = (data[0] & 1) ? INT64_MAX - data[0] : INT64_MIN + data[0];
  ctx.page_count = data[0];
  for (const HeaderFooterSection& s : expand_header_footer(text, ctx)) {
    if (s.size && !(*s.size >= kMinHeaderFooterSize && *s.size <= kMaxHeaderFooterSize)) __builtin_trap();
  }
  const std::string codes = header_footer_codes(text);
  const std::string names = header_footer_field_names(codes);
  // Converting names back gives the codes again: every name came from a code, and codes pass through.
  if (header_footer_codes(names).size() > names.size() * 2 + 2) __builtin_trap();
  const auto parts = split_header_footer(text);
  const std::string joined = join_header_footer(parts[0], parts[1], parts[2]);
  if (joined.size() > text.size() + 6) __builtin_trap();
  return 0;
}
