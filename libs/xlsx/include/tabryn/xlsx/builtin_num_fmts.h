// The built-in number formats of SpreadsheetML: the codes that ids 0 to 22 and 37 to 49 stand for
// without a numFmt record. The styles writer, the styles reader and the pivot writers share them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tabryn::xlsx {

struct BuiltinNumFmt {
  uint32_t id;
  std::string_view code;
};

// The 36 built-in formats in id order.
extern const std::array<BuiltinNumFmt, 36> builtin_num_fmts;

}  // namespace tabryn::xlsx
