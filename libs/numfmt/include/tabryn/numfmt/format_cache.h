// A small per-thread cache in front of the compiler, for callers that format many values with codes
// that come and go (the TEXT function, chart labels).
#pragma once

#include <string_view>

#include "tabryn/numfmt/number_format.h"

namespace tabryn::numfmt {

// Codes longer than this many bytes bypass the cache.
inline constexpr size_t kMaxCachedCodeBytes = 256;
// The cache is emptied in one step when a new code arrives while it holds this many entries.
inline constexpr size_t kMaxCacheEntries = 64;

// The format `compile(code)` gives. Keys are the exact code bytes (no trimming or case folding); two
// calls with the same code on one thread return the same record. Never fails.
NumberFormatPtr compile_cached(std::string_view code);

}  // namespace tabryn::numfmt
