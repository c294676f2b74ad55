// The searching lookup functions: VLOOKUP, HLOOKUP, LOOKUP, MATCH, XLOOKUP and XMATCH, over the three search
// cores they share. Ranges arrive as arrays; a searched row or column is read in place through a strided view.
#include "tabryn/functions/families/lookup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "families/common.h"
#include "families/lookup_rows.h"
#include "tabryn/functions/args.h"
#include "tabryn/functions/registry.h"
#include "tabryn/functions/criteria.h"
#include "tabryn/core/number_text.h"

namespace tabryn::lookup {

namespace {

// Only these kinds take part in sorted and approximate searches. A lookup value of any other kind
// is never found by them.
bool searchable_kind(ValueKind k) noexcept {
  return k == ValueKind::Number || k == ValueKind::Text || k == ValueKind::Bool;
}

// This is the one shared Empty that operator[] returns by reference for positions past the data.
const Value kEmptyElement;

// A row or column of an array searched in place: element k sits `stride` values after element k - 1 in the
// array's row-major data, and positions outside the data read Empty (as ArrayView::at does).
class Strided {
 public:
  // A row uses stride 1 and length cols, and a column uses stride cols and length rows. For a 3x4
  // array with only 7 values, column 2 starts at 2 with stride 4, and (7 − 2 + 3) / 4 = 2
  // positions are available: data 2 and 6.
  Strided(const args::ArrayView& a, bool row, size_t index) noexcept {
    len_ = row ? a.cols : a.rows;
    if (index >= (row ? a.rows : a.cols)) return;  // a line outside the array reads all Empty
    const size_t start = row ? index * a.cols : index;
    stride_ = row ? 1 : a.cols;
    // When start lies past the data, base_ points at the front, but available_ stays 0, so base_
    // is never read.
    base_ = a.data.data() + (start < a.data.size() ? start : 0);
    if (start < a.data.size()) available_ = std::min(len_, (a.data.size() - start + stride_ - 1) / stride_);
  }
  // A contiguous list has stride 1 and every position available.
  explicit Strided(std::span<const Value> list) noexcept
      : base_(list.data()), len_(list.size()), available_(list.size()) {}
  size_t size() const noexcept { return len_; }
  // Any position at or beyond available_ reads the shared Empty, even one beyond size().
  const Value& operator[](size_t k) const noexcept { return k < available_ ? base_[k * stride_] : kEmptyElement; }
  // The leading positions backed by data; the rest read Empty.
  size_t available() const noexcept { return available_; }
  const Value* base() const noexcept { return base_; }
  size_t stride() const noexcept { return stride_; }

 private:
  const Value* base_ = nullptr;
  size_t stride_ = 1;
  size_t len_ = 0;
  size_t available_ = 0;
};

// Whether two numbers match exactly as lookup_equals has them: the common cases (identical, or clearly
// apart) are settled here without a call.
inline bool numbers_match(double v, double candidate) noexcept {
  if (candidate == v) return true;
  // The tolerance is 1e-13 of the larger magnitude. For example, 1 and 1 + 1e-10 differ by 1e-10,
  // far above 1e-13, so false is returned without calling compare_numbers.
  const double tolerance = 1e-13 * std::max(std::fabs(v), std::fabs(candidate));
  if (!(std::fabs(candidate - v) <= tolerance)) return false;  // also NaN
  return criteria::compare_numbers(candidate, v) == Ordering::Equal;
}

// Exact equality with the pattern of a wildcard lookup compiled once.
class ExactMatcher {
 public:
  // The mode is chosen once: a compiled pattern for wildcard text when allowed, a direct number
  // test for a numeric value, and otherwise lookup_equals. v_ is held by reference, so the
  // looked-up value must outlive the matcher.
  ExactMatcher(const Value& v, bool wildcards_allowed) : v_(v) {
    if (wildcards_allowed && wants_wildcards(v)) {
      wildcards_ = true;
      pattern_ = criteria::compile_pattern(v.as_text());
    } else if (v.is_number()) {
      number_ = true;
      x_ = v.as_number();
    }
  }

  // In number mode only number candidates can match. In pattern mode only text candidates can
  // match, and each is lowercased into code points before matching.
  bool operator()(const Value& candidate) const {
    if (number_) return candidate.is_number() && numbers_match(x_, candidate.as_number());
    if (!wildcards_) return lookup_equals(v_, candidate, false);
    if (!candidate.is_text()) return false;
    const std::vector<char32_t> chars = text::lowercase_chars(candidate.as_text());
    return criteria::wildcard_match(pattern_, chars, true);
  }

 private:
  const Value& v_;
  bool number_ = false;
  double x_ = 0.0;
  bool wildcards_ = false;
  criteria::Pattern pattern_;
};

// Value::compare, but an Empty element never satisfies an ordering test of the binary searches.
bool before(const Value& element, const Value& v, bool descending, bool or_equal) {
  if (element.is_empty()) return false;
  const Ordering o = Value::compare(element, v);
  if (o == Ordering::Equal) return or_equal;
  return descending ? o == Ordering::Greater : o == Ordering::Less;
}

// The number of leading elements for which `before` holds (a partition point by bisection).
size_t bound(const Strided& list, const Value& v, bool descending, bool or_equal) {
  // For example, with the ascending list [1,3,3,5] and v = 3, or_equal false gives 1 and or_equal
  // true gives 3, so the run of equal values is [1, 3).
  size_t lo = 0;
  size_t hi = list.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (before(list[mid], v, descending, or_equal)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// A position counts only when it lies in range and its element is not Empty.
SearchResult at_if_usable(const Strided& list, size_t i) {
  if (i < list.size() && !list[i].is_empty()) return {true, i};
  return {};
}

// The first position from the front matching `eq`: a pointer walk over the data, then the Empty tail.
size_t first_match(const ExactMatcher& eq, const Strided& list) {
  const Value* p = list.base();
  const size_t stride = list.stride();
  const size_t available = list.available();
  // The walk steps a raw pointer by stride, which skips operator[]'s availability test for each
  // element.
  for (size_t i = 0; i < available; ++i, p += stride) {
    if (eq(*p)) return i;
  }
  // Every position past the data reads the same Empty, so one test decides the whole tail. If it
  // matches, the first tail position is returned.
  if (available < list.size() && eq(kEmptyElement)) return available;
  // size() means no position matched.
  return list.size();
}

SearchResult find_exact_in(const Value& v, const Strided& list) {
  // Wildcards are allowed here, so VLOOKUP, HLOOKUP and MATCH exact searches honour patterns when
  // the value contains wildcard characters.
  const ExactMatcher eq(v, true);
  const size_t i = first_match(eq, list);
  if (i < list.size()) return {true, i};
  return {};
}

// ---- exact-match indexes ----

// The hash of a value the index answers for; nothing for Empty, arrays and wildcard patterns, which the walk
// handles. Equal values (by lookup_equals without wildcards) hash alike: a number by its 15-digit rounding,
// which two matching numbers always share, a text by its lowercase code points.
std::optional<uint64_t> index_hash(const Value& v) {
  auto mix = [](uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return x;
  };
  switch (v.kind()) {
    case ValueKind::Number: {
      double r = core::round_sig15(v.as_number());
      if (std::isnan(r)) return std::nullopt;
      if (r == 0) r = 0.0;  // -0 and 0 match
      return mix(std::bit_cast<uint64_t>(r));
    }
    // Values that hash alike but differ are told apart by lookup_equals when the index is probed.
    case ValueKind::Text: return mix(core::hash_text_ci(v.as_text()) + 1);
    case ValueKind::Bool: return mix(v.as_bool() ? 2 : 3);
    case ValueKind::Error: return mix(0x100 + static_cast<uint64_t>(v.as_error()));
    case ValueKind::Empty:
    case ValueKind::Array: return std::nullopt;
  }
  return std::nullopt;
}

// Open addressing over the line's positions: each slot holds a position + 1 and its hash; of equal values only
// the first position is entered, so a probe answers what the front-to-back walk would.
class ExactIndex {
 public:
  // The capacity is a power of two, at least 16 and at least twice the available length. For 100
  // available values it grows 16→32→64→128→256. This keeps the table at most half full and lets a
  // mask stand in for the modulo.
  explicit ExactIndex(const Strided& list) {
    size_t capacity = 16;
    while (capacity < list.available() * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    for (size_t i = 0; i < list.available(); ++i) {
      const Value& e = list[i];
      const auto h = index_hash(e);
      // Empty, array and NaN elements have no hash and are left to the walk.
      if (!h) continue;
      size_t k = *h & (slots_.size() - 1);
      while (true) {
        Slot& s = slots_[k];
        if (s.position == 0) {
          // The position is stored plus one so that 0 can mark a free slot. The high 32 bits of
          // the hash are kept as a tag, and the low bits choose the slot.
          s = Slot{static_cast<uint32_t>(i + 1), static_cast<uint32_t>(*h >> 32)};
          break;
        }
        // An equal value is already entered at an earlier position, so that first position is
        // kept.
        if (s.hash == static_cast<uint32_t>(*h >> 32) && lookup_equals(list[s.position - 1], e, false)) break;
        k = (k + 1) & (slots_.size() - 1);
      }
    }
  }

  // Probing is linear from the hashed slot. A tag match is confirmed with lookup_equals. At least
  // half the slots stay free, so a free slot always ends the loop when nothing matches.
  SearchResult find(const Value& v, uint64_t h, const Strided& list) const {
    size_t k = h & (slots_.size() - 1);
    while (slots_[k].position != 0) {
      const Slot& s = slots_[k];
      if (s.hash == static_cast<uint32_t>(h >> 32) && lookup_equals(v, list[s.position - 1], false)) {
        return {true, s.position - 1};
      }
      k = (k + 1) & (slots_.size() - 1);
    }
    return {};
  }

 private:
  struct Slot {
    uint32_t position = 0;
    uint32_t hash = 0;
  };
  std::vector<Slot> slots_;
};

}  // namespace

// The cache is keyed by the table's array address, the line and the orientation. Each entry counts
// searches and builds its index on the second search of the same line.
struct ExactIndexCache::Impl {
  struct Key {
    const Array* table;
    size_t line;
    bool row;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const noexcept {
      return std::hash<const void*>()(k.table) ^ (k.line * 0x9e3779b97f4a7c15ull) ^ (k.row ? 1 : 0);
    }
  };
  struct Entry {
    uint32_t searches = 0;
    Value pin;  // holds the indexed table, so its address names it for the run
    std::unique_ptr<ExactIndex> index;
  };
  // Sightings of tables not indexed yet are forgotten past this many.
  static constexpr size_t kMaxSightings = 100'000;

  std::unordered_map<Key, Entry, KeyHash> entries;
  size_t indexed_cells = 0;
  size_t sightings = 0;

  // The first sighting of a key only records it and returns null, so the caller walks. Once
  // sightings reach kMaxSightings, the entries without an index are dropped and the count
  // restarts, but built indexes stay.
  const ExactIndex* index_for(const Value& table, size_t line, bool row, const Strided& list) {
    const Key key{&table.as_array(), line, row};
    auto it = entries.find(key);
    if (it == entries.end()) {
      if (sightings >= kMaxSightings) {
        std::erase_if(entries, [](const auto& e) { return !e.second.index; });
        sightings = 0;
      }
      ++sightings;
      entries.emplace(key, Entry{.searches = 1});
      return nullptr;
    }
    Entry& e = it->second;
    if (!e.index) {
      // The index is built on the second search, unless the run's total of indexed cells would
      // pass kMaxIndexedCells. In that case each later call also returns null.
      if (++e.searches < 2 || indexed_cells + list.available() > kMaxIndexedCells) return nullptr;
      e.pin = table;
      e.index = std::make_unique<ExactIndex>(list);
      indexed_cells += list.available();
    }
    return e.index.get();
  }
};

ExactIndexCache::ExactIndexCache() : impl_(std::make_unique<Impl>()) {}
ExactIndexCache::~ExactIndexCache() = default;

namespace {

// find_exact_in over a line of `table`, through the run's index when the call repeats over that table.
SearchResult find_exact_in_table(const Value& v, const Value& table, bool row, size_t line, const Strided& list,
                                 functions::FunctionEnv& env) {
  ExactIndexCache* cache = env.exact_indexes();
  // The index is used only with a cache, an array table, a line of at least kMinIndexedLine
  // available values, a non-wildcard value, and a value index_hash accepts. Anything else falls
  // back to the walk.
  if (cache && table.is_array() && list.available() >= kMinIndexedLine && !wants_wildcards(v)) {
    if (const auto h = index_hash(v)) {
      if (const ExactIndex* index = cache->impl().index_for(table, line, row, list)) return index->find(v, *h, list);
    }
  }
  return find_exact_in(v, list);
}


// This is a bisection that tolerates mixed kinds. On an equal hit it returns the last of the run
// of equal values. Otherwise it returns the last element on the near side of v. For example,
// [1,2,2,4] with v = 2 gives 2, and with v = 3 the candidates go 1, then 2, and then 4 is too far,
// so the result is 2.
SearchResult find_sorted_in(const Value& v, const Strided& list, bool descending) {
  const ValueKind kind = v.kind();
  if (!searchable_kind(kind) || list.size() == 0) return {};
  // Signed bounds: `high` may drop below zero, which ends the search.
  int64_t low = 0;
  int64_t high = static_cast<int64_t>(list.size()) - 1;
  std::optional<size_t> candidate;
  while (low <= high) {
    const int64_t probe = low + (high - low) / 2;
    int64_t p = probe;
    while (p > low && list[static_cast<size_t>(p)].kind() != kind) --p;
    if (list[static_cast<size_t>(p)].kind() != kind) {
      low = probe + 1;
      continue;
    }
    const Ordering o = Value::compare(list[static_cast<size_t>(p)], v);
    if (o == Ordering::Equal) {
      size_t last = static_cast<size_t>(p);
      while (last + 1 < list.size() && list[last + 1].kind() == kind &&
             Value::compare(list[last + 1], v) == Ordering::Equal) {
        ++last;
      }
      return {true, last};
    }
    // The near side is below v for an ascending list and above v for a descending one.
    const bool on_the_near_side = descending ? o == Ordering::Greater : o == Ordering::Less;
    if (on_the_near_side) {
      candidate = static_cast<size_t>(p);
      low = probe + 1;
    } else {
      high = p - 1;
    }
  }
  if (candidate) return {true, *candidate};
  return {};
}

// Match modes run from -1 to 2, and search modes are ±1 for a linear scan and ±2 for bisection.
// Any other mode gives #VALUE!. Wildcards apply only in match mode 2, and only in the linear scan.
std::expected<SearchResult, CellError> find_with_modes_in(const Value& v, const Strided& list, int64_t match_mode,
                                                          int64_t search_mode) {
  if (match_mode < -1 || match_mode > 2) return std::unexpected(CellError::Value);
  if (search_mode != 1 && search_mode != -1 && search_mode != 2 && search_mode != -2) {
    return std::unexpected(CellError::Value);
  }
  const size_t n = list.size();
  if (search_mode == 1 || search_mode == -1) {
    const bool forward = search_mode == 1;
    const ExactMatcher eq(v, match_mode == 2);
    if (forward) {
      const size_t i = first_match(eq, list);
      if (i < n) return SearchResult{true, i};
    } else {
      for (size_t k = 0; k < n; ++k) {
        const size_t i = n - 1 - k;
        if (eq(list[i])) return SearchResult{true, i};
      }
    }
    // After the exact pass fails, modes -1 and 1 look for the closest value of v's kind on the
    // requested side. For example, [5,8,3] with v = 4 gives position 2 for mode -1 and position 0
    // for mode 1. A tie keeps the first value met in search order.
    if (match_mode != -1 && match_mode != 1) return SearchResult{};
    if (!searchable_kind(v.kind())) return SearchResult{};
    std::optional<size_t> best;
    for (size_t k = 0; k < n; ++k) {
      const size_t i = forward ? k : n - 1 - k;
      const Value& e = list[i];
      if (e.kind() != v.kind()) continue;
      const Ordering to_v = Value::compare(e, v);
      if (match_mode == -1 ? to_v != Ordering::Less : to_v != Ordering::Greater) continue;
      if (best) {
        const Ordering to_best = Value::compare(e, list[*best]);
        if (match_mode == -1 ? to_best != Ordering::Greater : to_best != Ordering::Less) continue;
      }
      best = i;
    }
    if (best) return SearchResult{true, *best};
    return SearchResult{};
  }
  // The two bounds bracket the run equal to v. In the exact modes only the element at the lower
  // bound can match.
  const bool descending = search_mode == -2;
  const size_t lower = bound(list, v, descending, false);
  const size_t upper = bound(list, v, descending, true);
  if (match_mode == 0 || match_mode == 2) {
    if (lower < n && !list[lower].is_empty() && Value::compare(list[lower], v) == Ordering::Equal) {
      return SearchResult{true, lower};
    }
    return SearchResult{};
  }
  // The element before the upper bound is wanted for mode -1 over an ascending list or mode 1 over
  // a descending one. For example, ascending [1,3,5] with v = 4 gives 3 for mode -1 and 5 for mode
  // 1, and descending [5,3,1] gives 3 for mode -1 and 5 for mode 1.
  const bool want_just_before_upper = (match_mode == -1) != descending;
  if (want_just_before_upper) return upper == 0 ? SearchResult{} : at_if_usable(list, upper - 1);
  return at_if_usable(list, lower);
}

}  // namespace

bool wants_wildcards(const Value& v) { return v.is_text() && criteria::has_wildcards(v.as_text()); }

// Values of different kinds never match. Empty matches Empty, text is compared case-insensitively
// unless wildcards are asked for, and an array never matches anything.
bool lookup_equals(const Value& a, const Value& b, bool wildcards) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case ValueKind::Empty: return true;
    case ValueKind::Number: return criteria::compare_numbers(b.as_number(), a.as_number()) == Ordering::Equal;
    case ValueKind::Text:
      if (wildcards) return criteria::wildcard_equals(a.as_text(), b.as_text());
      return core::compare_text_ci(a.as_text(), b.as_text()) == Ordering::Equal;
    case ValueKind::Bool: return a.as_bool() == b.as_bool();
    case ValueKind::Error: return a.as_error() == b.as_error();
    case ValueKind::Array: return false;
  }
  return false;
}

// These public entry points view a contiguous list as a stride-1 Strided.
SearchResult find_exact(const Value& v, std::span<const Value> list) { return find_exact_in(v, Strided(list)); }

SearchResult find_sorted(const Value& v, std::span<const Value> list, bool descending) {
  return find_sorted_in(v, Strided(list), descending);
}

std::expected<SearchResult, CellError> find_with_modes(const Value& v, std::span<const Value> list,
                                                       int64_t match_mode, int64_t search_mode) {
  return find_with_modes_in(v, Strided(list), match_mode, search_mode);
}

}  // namespace tabryn::lookup

namespace tabryn::functions::fam {

namespace {

using lookup::SearchResult;

// A 1x1 array counts as a vector.
bool is_vector(const args::ArrayView& a) noexcept { return a.rows == 1 || a.cols == 1; }

// Empty found cells read as 0 in the classic lookups.
Value zero_if_empty(const Value& v) { return v.is_empty() ? Value::number(0.0) : v; }

// Checks run in this order: errors in the value, then the table, then the index (below 1 gives
// #VALUE!, and fractions are truncated), then the range flag, which defaults to TRUE. The keys are
// the first column for VLOOKUP and the first row for HLOOKUP. For example, an index of 2.9 on a
// three-column table reads column 2.
Value table_lookup(std::span<const Arg> args, bool vertical, FunctionEnv& env) {
  const Value v = args[0].value.to_scalar();
  if (v.is_error()) return v;
  if (args[1].value.is_error()) return args[1].value;
  const args::ArrayView table = args::as_array(args[1].value);
  auto index = args::number_arg(args, 2);
  if (!index) return err(index.error());
  if (*index < 1) return err(CellError::Value);
  const double whole = std::trunc(*index);
  auto approximate = args::bool_arg_or(args, 3, true);
  if (!approximate) return err(approximate.error());
  const lookup::Strided keys(table, !vertical, 0);
  // An index wider than the table gives #REF! before any search. For example, 4 on a three-column
  // table does.
  if (whole > static_cast<double>(vertical ? table.cols : table.rows)) return err(CellError::Ref);
  const size_t offset = static_cast<size_t>(whole) - 1;
  const SearchResult r = *approximate ? lookup::find_sorted_in(v, keys, false)
                                      : lookup::find_exact_in_table(v, args[1].value, !vertical, 0, keys, env);
  if (!r.found) return err(CellError::NA);
  return zero_if_empty(vertical ? table.at(r.position, offset) : table.at(offset, r.position));
}

Value vlookup_impl(std::span<const Arg> args, FunctionEnv& env) { return table_lookup(args, true, env); }
Value hlookup_impl(std::span<const Arg> args, FunctionEnv& env) { return table_lookup(args, false, env); }

// With a result vector, the first row is searched when the array is one row, and otherwise the
// first column. The result vector's error is reported after the search but before not-found. A
// two-dimensional result is read down its first column, and only when it has at least as many rows
// as there are keys.
Value lookup_impl(std::span<const Arg> args, FunctionEnv&) {
  const Value v = args[0].value.to_scalar();
  if (v.is_error()) return v;
  if (args[1].value.is_error()) return args[1].value;
  const args::ArrayView searched = args::as_array(args[1].value);
  if (args.size() >= 3) {
    const bool flat_row = searched.rows == 1;
    const lookup::Strided keys(searched, flat_row, 0);
    const SearchResult r = lookup::find_sorted_in(v, keys, false);
    if (args[2].value.is_error()) return args[2].value;
    const args::ArrayView result = args::as_array(args[2].value);
    if (!r.found) return err(CellError::NA);
    const size_t k = r.position;
    if (is_vector(result)) {
      const size_t len = result.rows == 1 ? result.cols : result.rows;
      if (k >= len) return err(CellError::NA);
      return zero_if_empty(result.rows == 1 ? result.at(0, k) : result.at(k, 0));
    }
    if (result.rows >= keys.size() && result.rows > k) return zero_if_empty(result.at(k, 0));
    return err(CellError::NA);
  }
  // Without a result vector, a square or tall array searches its first column and returns from its
  // last column. A wide one searches its first row and returns from its last row, so a 2x5 array
  // answers from row 2.
  const bool by_column = searched.rows >= searched.cols;
  const lookup::Strided keys(searched, !by_column, 0);
  const SearchResult r = lookup::find_sorted_in(v, keys, false);
  if (!r.found) return err(CellError::NA);
  return zero_if_empty(by_column ? searched.at(r.position, searched.cols - 1)
                                 : searched.at(searched.rows - 1, r.position));
}

// An array that is not a vector gives #N/A. The match type defaults to 1. Exactly 0 gives an exact
// search through the index cache, any negative value searches a descending sorted list, and any
// other value searches an ascending one, so 0.5 counts as ascending. The answer is 1-based.
Value match_impl(std::span<const Arg> args, FunctionEnv& env) {
  const Value v = args[0].value.to_scalar();
  if (v.is_error()) return v;
  if (args[1].value.is_error()) return args[1].value;
  const args::ArrayView searched = args::as_array(args[1].value);
  if (!is_vector(searched)) return err(CellError::NA);
  auto type = args::number_arg_or(args, 2, 1.0);
  if (!type) return err(type.error());
  const lookup::Strided list(searched, searched.rows == 1, 0);
  SearchResult r;
  if (*type == 0) {
    r = lookup::find_exact_in_table(v, args[1].value, searched.rows == 1, 0, list, env);
  } else {
    r = lookup::find_sorted_in(v, list, *type < 0);
  }
  if (!r.found) return err(CellError::NA);
  return num(static_cast<double>(r.position + 1));
}

// A match or search mode: the default when absent or an empty literal, else a whole number.
std::expected<int64_t, CellError> mode_arg(std::span<const Arg> args, size_t i, int64_t fallback) {
  if (!given(args, i)) return fallback;
  return args::int_arg(args, i);
}

// Unlike MATCH, an array that is not a vector gives #VALUE! here. The match mode defaults to 0 and
// the search mode to 1.
Value xmatch_impl(std::span<const Arg> args, FunctionEnv&) {
  const Value v = args[0].value.to_scalar();
  if (v.is_error()) return v;
  if (args[1].value.is_error()) return args[1].value;
  const args::ArrayView searched = args::as_array(args[1].value);
  if (!is_vector(searched)) return err(CellError::Value);
  auto match_mode = mode_arg(args, 2, 0);
  if (!match_mode) return err(match_mode.error());
  auto search_mode = mode_arg(args, 3, 1);
  if (!search_mode) return err(search_mode.error());
  const lookup::Strided list(searched, searched.rows == 1, 0);
  auto r = lookup::find_with_modes_in(v, list, *match_mode, *search_mode);
  if (!r) return err(r.error());
  if (!r->found) return err(CellError::NA);
  return num(static_cast<double>(r->position + 1));
}

// A searched column needs a return array with the same number of rows, and the answer is the
// matching row. A searched row needs the same number of columns, and the answer is the matching
// column. A 1x1 searched array takes a single-row return array as a row, or a single column as a
// column, and anything taller and wider gives #VALUE!.
Value xlookup_impl(std::span<const Arg> args, FunctionEnv&) {
  const Value v = args[0].value.to_scalar();
  if (v.is_error()) return v;
  if (args[1].value.is_error()) return args[1].value;
  const args::ArrayView searched = args::as_array(args[1].value);
  if (!is_vector(searched)) return err(CellError::Value);
  if (args[2].value.is_error()) return args[2].value;
  const args::ArrayView ret = args::as_array(args[2].value);
  bool return_rows = false;
  if (searched.rows > 1) {
    if (ret.rows != searched.rows) return err(CellError::Value);
    return_rows = true;
  } else if (searched.cols > 1) {
    if (ret.cols != searched.cols) return err(CellError::Value);
  } else if (ret.rows == 1 || ret.cols > 1) {
    if (ret.rows != 1) return err(CellError::Value);
    return_rows = true;
  }
  auto match_mode = mode_arg(args, 4, 0);
  if (!match_mode) return err(match_mode.error());
  auto search_mode = mode_arg(args, 5, 1);
  if (!search_mode) return err(search_mode.error());
  const lookup::Strided list(searched, searched.rows == 1, 0);
  auto r = lookup::find_with_modes_in(v, list, *match_mode, *search_mode);
  if (!r) return err(r.error());
  // When nothing is found, if_not_found is returned as is when given, and otherwise #N/A.
  if (!r->found) {
    if (given(args, 3)) return args[3].value;
    return err(CellError::NA);
  }
  const size_t k = r->position;
  const size_t len = return_rows ? ret.cols : ret.rows;
  // A single found value is returned unchanged. Unlike the classic lookups, an Empty result is not
  // turned into 0.
  if (len == 1) return return_rows ? ret.at(k, 0) : ret.at(0, k);
  std::vector<Value> out;
  out.reserve(len);
  for (size_t j = 0; j < len; ++j) out.push_back(return_rows ? ret.at(k, j) : ret.at(j, k));
  return check_result(return_rows ? make_array(1, len, std::move(out)) : make_array(len, 1, std::move(out)));
}

// These lists give each argument's kind in order. XMATCH reuses the VLOOKUP list, which matches
// its four arguments.
constexpr ArgKind kVlookupKinds[] = {ArgKind::Scalar, ArgKind::Whole, ArgKind::Scalar, ArgKind::Scalar};
constexpr ArgKind kLookupKinds[] = {ArgKind::Scalar, ArgKind::Whole, ArgKind::Whole};
constexpr ArgKind kMatchKinds[] = {ArgKind::Scalar, ArgKind::Whole, ArgKind::Scalar};
constexpr ArgKind kXlookupKinds[] = {ArgKind::Scalar, ArgKind::Whole, ArgKind::Whole,
                                     ArgKind::Whole,  ArgKind::Whole, ArgKind::Whole};
constexpr auto L = Category::Lookup;

// Of these rows, only XLOOKUP carries kFlagLazyForm.
constexpr FunctionDef kRows[] = {
    {"VLOOKUP", kVlookupKinds, "VLOOKUP(lookup_value, table_array, col_index_num, [range_lookup])",
     "Finds a value in the first column of a table and returns the value in the same row of another column.", 3, 4,
     &vlookup_impl, L, false},
    {"HLOOKUP", kVlookupKinds, "HLOOKUP(lookup_value, table_array, row_index_num, [range_lookup])",
     "Finds a value in the first row of a table and returns the value in the same column of another row.", 3, 4,
     &hlookup_impl, L, false},
    {"LOOKUP", kLookupKinds, "LOOKUP(lookup_value, lookup_vector, [result_vector])",
     "Approximate lookup in a sorted vector or the first row/column of an array.", 2, 3, &lookup_impl, L, false},
    {"MATCH", kMatchKinds, "MATCH(lookup_value, lookup_array, [match_type])",
     "Returns the 1-based position of a value in a row or column.", 2, 3, &match_impl, L, false},
    {"XLOOKUP", kXlookupKinds,
     "XLOOKUP(lookup_value, lookup_array, return_array, [if_not_found], [match_mode], [search_mode])",
     "Searches a row or column and returns the matching item, row or column from another array.", 3, 6,
     &xlookup_impl, L, false, kFlagLazyForm},
    {"XMATCH", kVlookupKinds, "XMATCH(lookup_value, lookup_array, [match_mode], [search_mode])",
     "Returns the position of a value in a row or column with flexible match and search modes.", 2, 4,
     &xmatch_impl, L, false},
};

}  // namespace

// This returns a view of the static table, which lives for the whole program.
std::span<const FunctionDef> lookup_rows() { return kRows; }

}  // namespace tabryn::functions::fam
