// The import report: a short list, so a linear search for repeats is enough.
#include "tabryn/xlsx/import_warnings.h"

#include <algorithm>

namespace tabryn::xlsx {

void warnings_push(ImportWarnings& warnings, std::string sentence) {
  auto& s = warnings.sentences;
  if (s.size() >= kMaxImportWarnings) return;
  if (std::find(s.begin(), s.end(), sentence) != s.end()) return;
  s.push_back(std::move(sentence));
}

}  // namespace tabryn::xlsx
