// The search cores of the lookup functions (VLOOKUP, HLOOKUP, LOOKUP, MATCH, XLOOKUP, XMATCH) and the
// equality their exact matches use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "tabryn/core/value.h"

namespace tabryn::lookup {

// Where a search ended: found, and the 0-based position in the searched list.
struct SearchResult {
  bool found = false;
  size_t position = 0;
  bool operator==(const SearchResult&) const = default;
};

// Equality of exact matches. Numbers: identical, or within 1e-13 of the larger magnitude and equal after
// rounding to 15 significant digits. Texts: with `wildcards` the lookup text is a pattern ("*", "?", "~",
// case ignored), otherwise equal after full Unicode lower-casing. Booleans and errors: the same. Empty equals
// only Empty; an array equals nothing; values of different kinds never match.
bool lookup_equals(const Value& lookup_value, const Value& candidate, bool wildcards);

// Whether exact matches of `v` use wildcards: v is a text holding "*", "?" or "~".
bool wants_wildcards(const Value& v);

// The first element equal to `v` by lookup_equals, wildcards on when wants_wildcards(v).
SearchResult find_exact(const Value& v, std::span<const Value> list);

// The typed binary search of the approximate lookups: only elements of v's own kind (Number, Text or Bool;
// any other v finds nothing) take part. Equal elements answer the last of their run; otherwise the
// candidate is the last element below v (above v for descending data). Logarithmic apart from runs of
// other kinds and of equal elements.
SearchResult find_sorted(const Value& v, std::span<const Value> list, bool descending);

// The search of XMATCH and XLOOKUP. match_mode: -1 exact or next smaller, 0 exact, 1 exact or next larger,
// 2 wildcard. search_mode: 1 first to last, -1 last to first, 2 binary over ascending data, -2 binary over
// descending data. Any other mode: #VALUE!.
std::expected<SearchResult, CellError> find_with_modes(const Value& v, std::span<const Value> list,
                                                       int64_t match_mode, int64_t search_mode);

// Hash indexes of the searched lines of exact lookups that an evaluation run repeats over the same table
// (as a column of VLOOKUPs does over one area read once for the run). A line is indexed the second time it
// is searched, when long enough; each indexed table is held by the cache, so its identity stays its own.
// Answers are exactly those of the linear walk: an index keeps each key's first position.
class ExactIndexCache {
 public:
  ExactIndexCache();
  ~ExactIndexCache();
  ExactIndexCache(const ExactIndexCache&) = delete;
  ExactIndexCache& operator=(const ExactIndexCache&) = delete;

  struct Impl;
  Impl& impl() noexcept { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Lines shorter than this are walked; cells of all indexed lines of a run stay below the cap.
inline constexpr size_t kMinIndexedLine = 64;
inline constexpr size_t kMaxIndexedCells = 4'000'000;

}  // namespace tabryn::lookup
