// Defined names of legacy (BIFF8) workbooks whose own formula cannot be decoded. The formula decoder
// refuses every formula that refers to a marked name.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tabryn::xls {

// A defined name as the globals hold it: its formula tokens (absent for a name without a formula)
// and the bytes that follow them (array constants).
struct LegacyNameBytes {
  std::optional<std::vector<uint8_t>> tokens;
  std::vector<uint8_t> extra;
};

// Decodes one name's formula in defined-name mode with the origin at A1: nothing on success, the
// decoder's reason otherwise.
using NameFormulaDecoder =
    std::function<std::expected<void, std::string>(std::span<const uint8_t> tokens, std::span<const uint8_t> extra)>;

// One mark per name, in order: true when the name has formula tokens that do not decode.
std::vector<bool> mark_undecodable_names(std::span<const LegacyNameBytes> names, const NameFormulaDecoder& decode);

}  // namespace tabryn::xls
