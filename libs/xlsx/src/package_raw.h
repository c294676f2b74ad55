// Reading one archive entry by its name exactly as stored, past the part index (which folds case
// and slashes): for format checks that must not confuse "mimetype" with "MimeType".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tabryn/xlsx/package.h"

namespace tabryn::package {

struct RawEntry {
  uint64_t declared_size = 0;  // the uncompressed size the archive states (0 when it states none)
  std::string bytes;           // at most the bytes asked for
};

// The first `max_bytes` bytes of the entry whose stored name is exactly `name`; nothing when there
// is no such entry or it cannot be opened or read (an unsupported method, encryption, damage).
// Reads outside the package's budget: callers ask for a few bytes only.
std::optional<RawEntry> read_entry_exact(const Package& pkg, std::string_view name, size_t max_bytes);

}  // namespace tabryn::package
