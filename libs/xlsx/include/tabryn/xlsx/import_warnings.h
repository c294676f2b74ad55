// The sentences of an import report: repeats dropped, at most 1,000 kept.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tabryn {

struct ImportWarnings {
  std::vector<std::string> sentences;
};

namespace xlsx {

inline constexpr size_t kMaxImportWarnings = 1000;

// Appends the sentence unless an equal one is held or 1,000 are held already.
void warnings_push(ImportWarnings& warnings, std::string sentence);

}  // namespace xlsx
}  // namespace tabryn
