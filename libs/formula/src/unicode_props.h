// Unicode character properties used by the formula rules (identifier characters, sheet-name quoting).
#pragma once

namespace tabryn::formula::detail {

// General category Nd, Nl or No.
bool is_numeric(char32_t c) noexcept;
// Alphabetic or numeric.
bool is_alphanumeric(char32_t c) noexcept;

}  // namespace tabryn::formula::detail
