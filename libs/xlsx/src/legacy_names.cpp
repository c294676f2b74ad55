// Marking the legacy defined names that cannot be decoded. The decoder does not consult the marks
// in defined-name mode, so one name's mark never depends on another's.
#include "tabryn/xlsx/legacy_names.h"

namespace tabryn::xls {

std::vector<bool> mark_undecodable_names(std::span<const LegacyNameBytes> names, const NameFormulaDecoder& decode) {
  std::vector<bool> marks;
  marks.reserve(names.size());
  for (const LegacyNameBytes& n : names) {
    marks.push_back(n.tokens.has_value() && !decode(*n.tokens, n.extra).has_value());
  }
  return marks;
}

}  // namespace tabryn::xls
