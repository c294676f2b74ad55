// Conditional formats for display: rule matching, style merging, colour scales, data bars and icon
// sets, with the per-pass statistics of each format's ranges.
#include "tabryn/engine/ops/cond_display.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "tabryn/calc/one_off.h"
#include "tabryn/core/input.h"
#include "tabryn/core/text.h"
#include "tabryn/formula/parser.h"
#include "tabryn/functions/families/date.h"
#include "tabryn/model/workbook.h"

namespace tabryn::cf {

// Everything gathered once per format and pass: the statistics and the rule's formulas parsed once,
// so that each painted cell only moves and evaluates them.
struct ParsedRuleFormula {
  std::optional<Expr> at_origin;  // the text with one leading "=" dropped, as evaluated at the anchor
  std::optional<Expr> movable;    // every leading "=" dropped, as moved to other cells
};

// Answers per sheet and cell for the bound book. An empty optional is stored too, remembering that
// no format applies.
struct CfAnswerMemo {
  struct Key {
    size_t sheet;
    uint32_t row;
    uint32_t col;
    bool operator==(const Key&) const = default;
  };
  struct Hash {
    // Only a spread of keys: collisions cost speed, not correctness, since equality compares all
    // three fields.
    size_t operator()(const Key& k) const noexcept {
      return std::hash<uint64_t>()((uint64_t(k.row) << 20 | k.col) ^ (uint64_t(k.sheet) << 52));
    }
  };
  std::unordered_map<Key, std::optional<CfDisplay>, Hash> answers;
};

// Built once per format position by CfStatsCache::entry and reused for every cell painted on the
// same sheet object.
struct FormatCacheEntry {
  // Shared by the formats of a pass with the same ranges and the same needs.
  std::shared_ptr<const RuleStats> stats;
  // The CellIs first bound or the Expression formula; b is the CellIs second bound, set only when
  // has_b is true.
  ParsedRuleFormula a;
  ParsedRuleFormula b;
  bool has_b = false;
  bool reads_clock = false;  // a time-period rule, or a formula calling NOW or TODAY
  // The top-left of the format's first range, where rule formulas apply unshifted; it is 0,0 when
  // there are no ranges.
  uint32_t origin_row = 0;
  uint32_t origin_col = 0;
};

namespace {

// The 1904 date system counts days from 1904-01-01: 1,462 days fewer than the 1900 system.
constexpr double k1904Offset = 1462;

// With all false one '=' is dropped, and with all true every leading one is: "==A1" gives "=A1" or
// "A1".
std::string_view strip_equals(std::string_view t, bool all) {
  while (!t.empty() && t.front() == '=') {
    t.remove_prefix(1);
    if (!all) break;
  }
  return t;
}

// The two parses can fail on their own; eval_rule falls back on whichever one exists.
ParsedRuleFormula parse_rule_formula(std::string_view text) {
  ParsedRuleFormula p;
  if (auto e = formula::parse(strip_equals(text, false))) p.at_origin = std::move(*e);
  if (auto e = formula::parse(strip_equals(text, true))) p.movable = std::move(*e);
  return p;
}

// The value of a rule formula at the cell, the same as evaluating the text of rule_formula_at there.
Value eval_rule(const Workbook& wb, size_t sheet_index, const FormatCacheEntry& e, const ParsedRuleFormula& f,
                uint32_t row, uint32_t col) {
  // At the origin the formula is evaluated as written; text that did not parse gives #NAME?.
  if (row == e.origin_row && col == e.origin_col) {
    return f.at_origin ? calc::eval_ast_at(wb, sheet_index, row, col, *f.at_origin) : Value::error(CellError::Name);
  }
  if (!f.movable) {
    // The unparsable text comes back unchanged and is evaluated as it stands.
    return f.at_origin ? calc::eval_ast_at(wb, sheet_index, row, col, *f.at_origin) : Value::error(CellError::Name);
  }
  // Elsewhere references shift by the cell's offset from the origin. Example: origin 0,0 and cell
  // 2,1 shift by two rows and one column.
  const Expr moved =
      f.movable->shift_refs(int64_t(row) - int64_t(e.origin_row), int64_t(col) - int64_t(e.origin_col));
  return calc::eval_ast_at(wb, sheet_index, row, col, moved);
}

// Errors give their error text; any other value gives its text, or an empty string when it has
// none.
std::string value_text(const Value& v) {
  if (v.is_error()) return std::string(cell_error_text(v.as_error()));
  auto t = v.to_text();
  return t ? std::move(*t) : std::string();
}

// Function names are matched without ASCII case.
bool calls_clock(const std::optional<Expr>& e) {
  if (!e) return false;
  for (std::string_view n : e->function_names()) {
    const std::string u = core::ascii_lower(n);
    if (u == "now" || u == "today") return true;
  }
  return false;
}

bool formula_reads_clock(std::string_view text) {
  if (auto e = formula::parse(strip_equals(text, false))) return calls_clock(*e);
  return false;
}

bool kind_reads_clock(const CfValueKind& k) {
  const auto* f = k.get_if<CfValueKind::Formula>();
  return f && formula_reads_clock(f->text);
}

// Only duplicate and unique rules read the text counts.
bool needs_counts(const CfRule& r) {
  return r.get_if<CfRule::Duplicate>() || r.get_if<CfRule::Unique>();
}
// Only these rules read the sorted numbers, mean and deviation.
bool needs_numbers(const CfRule& r) {
  return r.get_if<CfRule::Top10>() || r.get_if<CfRule::AboveAverage>() || r.get_if<CfRule::ColorScale>() ||
         r.get_if<CfRule::DataBar>() || r.get_if<CfRule::IconSet>();
}

// Statistics of the format's ranges inside the used range. The numbers and the text counts are only
// gathered for the rules that read them: the answers are those of a full gathering, at a fraction of
// the cost over a whole column.
// Lists shorter than this sort with std::sort; longer ones with a radix sort on the bit patterns,
// which a whole column of numbers needs to stay inside a frame's budget.
constexpr size_t kRadixSortFrom = 4096;

// Sorts numbers (no NaN) ascending: least significant byte first over keys that order like the
// numbers (sign bit flipped for positives, every bit for negatives). Byte positions where every key
// agrees are skipped.
void sort_numbers(std::vector<double>& v) {
  // Short lists use std::sort.
  if (v.size() < kRadixSortFrom) {
    std::sort(v.begin(), v.end());
    return;
  }
  std::vector<uint64_t> keys(v.size()), tmp(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    const uint64_t b = std::bit_cast<uint64_t>(v[i]);
    // The key mapping makes unsigned order match numeric order. Example: 1.0 is 0x3FF0... and keys
    // to 0xBFF0...; -1.0 is 0xBFF0... and keys to 0x400F..., which is below it.
    keys[i] = (b >> 63) ? ~b : (b | (uint64_t(1) << 63));
  }
  for (int shift = 0; shift < 64; shift += 8) {
    std::array<size_t, 257> count{};
    // Counts are shifted one slot, so the prefix sums below give each byte value's first output
    // index.
    for (uint64_t k : keys) ++count[((k >> shift) & 0xFF) + 1];
    // When every key has the same byte here, this pass would not change the order.
    if (std::any_of(count.begin() + 1, count.end(), [&](size_t c) { return c == keys.size(); })) continue;
    for (size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
    // The scatter keeps the relative order of equal bytes, which the earlier, lower-byte passes
    // rely on.
    for (uint64_t k : keys) tmp[count[(k >> shift) & 0xFF]++] = k;
    keys.swap(tmp);
  }
  for (size_t i = 0; i < v.size(); ++i) {
    const uint64_t k = keys[i];
    // The inverse of the mapping: a set top bit marks a former positive, whose top bit is cleared;
    // any other key is inverted back.
    v[i] = std::bit_cast<double>((k >> 63) ? (k & ~(uint64_t(1) << 63)) : ~k);
  }
}

// Adds one non-empty value to the statistics.
void add_value(RuleStats& st, const Value& v, bool numbers, bool counts) {
  // Empty values are skipped. Counts are keyed by lowercased text, so "Apple" and "apple" count
  // together, and numbers are counted by their text as well.
  if (v.is_empty()) return;
  if (numbers && v.is_number()) st.numbers.push_back(v.as_number());
  if (counts) ++st.counts[core::unicode_lower(value_text(v))];
}

// The values of one rectangle as Sheet::cell_value reads them, visiting only stored cells and spilled
// values. Neither the numbers nor the counts depend on the visiting order.
void add_stored(RuleStats& st, const Sheet& sheet, const RangeRef& area, bool numbers, bool counts) {
  // Stored cells with a value are counted as they are. A stored cell with neither value nor
  // formula reads the spill under it. The second loop adds spilled positions that have no stored
  // cell, so each position is counted once.
  for (const CellEntry e : sheet.cells.iter_range(area)) {
    if (!e.cell.value.is_empty()) {
      add_value(st, e.cell.value, numbers, counts);
    } else if (!e.cell.formula && !sheet.spill_values.empty()) {
      add_value(st, sheet.cell_value(e.row, e.col), numbers, counts);  // a style-only cell under a spill
    }
  }
  for (const auto& [at, v] : sheet.spill_values) {
    if (!area.contains(at)) continue;
    const Cell* c = sheet.cells.get(at.row, at.col);
    if (!c) add_value(st, v, numbers, counts);
  }
}

// Statistics of the format's ranges inside the used range. The numbers and the text counts are only
// gathered for the rules that read them: the answers are those of a full gathering, at a fraction of
// the cost over a whole column.
RuleStats gather_stats(const Sheet& sheet, const CondFormat& f) {
  RuleStats st;
  const bool numbers = needs_numbers(f.rule);
  const bool counts = needs_counts(f.rule);
  // Rules that read neither part keep empty stats, with mean and sigma left as RuleStats defaults.
  if (!numbers && !counts) return st;
  const std::optional<RangeRef> used = sheet.used_range();
  if (!used) return st;
  for (const RangeRef& r : f.ranges) {
    // The range is cut to the used range; a range outside it adds nothing.
    const uint32_t r0 = std::max(r.start.row, used->start.row), r1 = std::min(r.end.row, used->end.row);
    const uint32_t c0 = std::max(r.start.col, used->start.col), c1 = std::min(r.end.col, used->end.col);
    if (r0 > r1 || c0 > c1) continue;
    const RangeRef area{{r0, c0}, {r1, c1}};
    if (area.rows() * area.cols() <= kMaxStatsCellsPerRange) {
      add_stored(st, sheet, area, numbers, counts);
      continue;
    }
    // Past the limit only the first positions in row order count: the whole rows that fit, then the
    // start of the next row.
    const uint64_t full_rows = kMaxStatsCellsPerRange / area.cols();
    const uint64_t rest = kMaxStatsCellsPerRange % area.cols();
    if (full_rows > 0) add_stored(st, sheet, {{r0, c0}, {uint32_t(r0 + full_rows - 1), c1}}, numbers, counts);
    if (rest > 0) {
      const uint32_t row = uint32_t(r0 + full_rows);
      add_stored(st, sheet, {{row, c0}, {row, uint32_t(c0 + rest - 1)}}, numbers, counts);
    }
  }
  // NaNs (never stored by the program, but a file may hold anything) go last, as in IEEE total
  // order; the rest sorts with the plain comparison.
  const auto nan_start = std::partition(st.numbers.begin(), st.numbers.end(), [](double x) { return !std::isnan(x); });
  std::vector<double> nans(nan_start, st.numbers.end());
  st.numbers.erase(nan_start, st.numbers.end());
  sort_numbers(st.numbers);
  st.numbers.insert(st.numbers.end(), nans.begin(), nans.end());
  // Dividing by at least 1 gives an empty list mean 0 and sigma 0. The sigma is the population
  // deviation, dividing by n.
  const double n = double(std::max<size_t>(st.numbers.size(), 1));
  double sum = 0;
  for (double x : st.numbers) sum += x;
  st.mean = sum / n;
  double sq = 0;
  for (double x : st.numbers) sq += (x - st.mean) * (x - st.mean);
  st.sigma = std::sqrt(sq / n);
  return st;
}

// Splits 0xRRGGBB into bytes: 0x336699 gives 0x33, 0x66 and 0x99.
Rgb8 split_rgb(uint32_t v) { return Rgb8{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

Rgb8 resolve_or(const Color& c, const Theme& theme, Rgb8 automatic) {
  // An automatic colour takes the caller's default; a colour the theme cannot resolve gives
  // Rgb8{}.
  if (c.is_auto()) return automatic;
  return c.resolve(theme).value_or(Rgb8{});
}

// Merges a later match into the answer's style: each part only where the answer has none yet.
void merge_style(Style& into, const Style& s) {
  // Formats are merged in priority order, so each part keeps the earliest match that set it. Bold,
  // italic and strike are or-ed, so a later rule can add them but never clear them.
  if (into.fill.pattern == PatternType::None) into.fill = s.fill;
  if (into.font.color.is_auto()) into.font.color = s.font.color;
  into.font.bold = into.font.bold || s.font.bold;
  into.font.italic = into.font.italic || s.font.italic;
  into.font.strike = into.font.strike || s.font.strike;
  if (into.font.underline == Underline::None) into.font.underline = s.font.underline;
  auto line = [](BorderLine& a, const BorderLine& b) {
    if (a.style == BorderStyle::None) a = b;
  };
  line(into.borders.left, s.borders.left);
  line(into.borders.right, s.borders.right);
  line(into.borders.top, s.borders.top);
  line(into.borders.bottom, s.borders.bottom);
  line(into.borders.diag_down, s.borders.diag_down);
  line(into.borders.diag_up, s.borders.diag_up);
  // The number format is taken only while the answer's is still General.
  if (into.num_fmt_text() == "General") into.num_fmt = s.num_fmt;
}

bool is_blank_text(std::string_view t) { return core::trim_white_space(t).empty(); }

// Whether a style rule matches. `lower_t` is computed once per cell, on demand.
struct CellFacts {
  // v and t refer to eval_cell's locals and must outlive this object; lower caches the lowercased
  // text the first time a text rule asks.
  const Value& v;
  const std::string& t;
  std::optional<std::string> lower;
  const std::string& lower_t() {
    if (!lower) lower = core::unicode_lower(t);
    return *lower;
  }
};

bool cell_is_matches(CfOperator op, const Value& v, const Value& a, const std::optional<Value>& b) {
  // Errors never match. In Between the bounds are swapped when out of order, and the test is
  // inclusive. Example: between 10 and 5 with a value of 7 tests 5 to 10 and matches. A missing b
  // is an empty value.
  if (v.is_error()) return false;
  const Ordering ca = Value::compare(v, a);
  switch (op) {
    case CfOperator::Between:
    case CfOperator::NotBetween: {
      Value lo = a, hi = b.value_or(Value());
      if (Value::compare(lo, hi) == Ordering::Greater) std::swap(lo, hi);
      const bool inside =
          Value::compare(v, lo) != Ordering::Less && Value::compare(v, hi) != Ordering::Greater;
      return op == CfOperator::Between ? inside : !inside;
    }
    case CfOperator::Equal: return ca == Ordering::Equal;
    case CfOperator::NotEqual: return ca != Ordering::Equal;
    case CfOperator::Greater: return ca == Ordering::Greater;
    case CfOperator::Less: return ca == Ordering::Less;
    case CfOperator::GreaterOrEqual: return ca != Ordering::Less;
    case CfOperator::LessOrEqual: return ca != Ordering::Greater;
  }
  return false;
}

double today_serial(DateSystem ds) {
  // The clock gives a 1900-system serial, which is shifted down for a 1904-system book.
  double now = date::local_now_serial();
  if (ds == DateSystem::D1904) now -= k1904Offset;
  return now;
}

bool top10_matches(const CfRule::Top10& r, const RuleStats& st, double v) {
  const size_t n = st.numbers.size();
  if (n == 0) return false;
  // Percent ranks take floor(rank * n / 100), at least 1; plain ranks are capped at n. numbers is
  // sorted ascending, and ties with the threshold match. Example: 20 numbers at top 10% gives k =
  // 2, matching values at or above numbers[18].
  double k = r.percent ? std::max(std::floor(double(r.rank) * double(n) / 100.0), 1.0) : double(r.rank);
  size_t kk = k == 0 ? 1 : size_t(std::min(k, double(n)));
  if (kk == 0) kk = 1;
  return r.bottom ? v <= st.numbers[kk - 1] : v >= st.numbers[n - kk];
}

bool above_average_matches(const CfRule::AboveAverage& r, const RuleStats& st, double v) {
  // The limit is mean + std_dev * sigma for above and mean - std_dev * sigma for below. Example:
  // mean 50, sigma 10 and std_dev 1 below gives a limit of 40, so only values under 40 match, or
  // equal to it when r.equal is set.
  const double sigma = r.below ? -st.sigma : st.sigma;
  const double limit = st.mean + double(r.std_dev) * sigma;
  if (r.below) return v < limit || (r.equal && v == limit);
  return v > limit || (r.equal && v == limit);
}

// The answer of a style rule, or nothing for the scale rules.
std::optional<bool> style_rule_matches(const Workbook& wb, size_t sheet_index, const CondFormat& f,
                                       const FormatCacheEntry& e, CellFacts& c, uint32_t row, uint32_t col) {
  const Value& v = c.v;
  // Formula rules evaluate at this cell. The text rules compare lowercased texts. Rules that read
  // statistics use e.stats gathered over the format's ranges.
  return std::visit(
      [&](const auto& r) -> std::optional<bool> {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, CfRule::CellIs>) {
          const Value a = eval_rule(wb, sheet_index, e, e.a, row, col);
          std::optional<Value> b;
          if (r.op == CfOperator::Between || r.op == CfOperator::NotBetween) {
            // A Between without a second formula compares against an empty value.
            b = e.has_b ? eval_rule(wb, sheet_index, e, e.b, row, col) : Value();
          }
          return cell_is_matches(r.op, v, a, b);
        } else if constexpr (std::is_same_v<R, CfRule::Expression>) {
          const Value x = eval_rule(wb, sheet_index, e, e.a, row, col);
          // Errors and values with no boolean reading do not match.
          if (x.is_error()) return false;
          auto bv = x.to_bool();
          return bv && *bv;
        } else if constexpr (std::is_same_v<R, CfRule::ContainsText>) {
          return c.lower_t().find(core::unicode_lower(r.text)) != std::string::npos;
        } else if constexpr (std::is_same_v<R, CfRule::NotContainsText>) {
          return c.lower_t().find(core::unicode_lower(r.text)) == std::string::npos;
        } else if constexpr (std::is_same_v<R, CfRule::BeginsWith>) {
          return c.lower_t().starts_with(core::unicode_lower(r.text));
        } else if constexpr (std::is_same_v<R, CfRule::EndsWith>) {
          return c.lower_t().ends_with(core::unicode_lower(r.text));
        } else if constexpr (std::is_same_v<R, CfRule::Blanks>) {
          // A cell counts as blank when it is empty or its text is only white space.
          return v.is_empty() || is_blank_text(c.t);
        } else if constexpr (std::is_same_v<R, CfRule::NoBlanks>) {
          return !v.is_empty() && !is_blank_text(c.t);
        } else if constexpr (std::is_same_v<R, CfRule::Errors>) {
          return v.is_error();
        } else if constexpr (std::is_same_v<R, CfRule::NoErrors>) {
          return !v.is_error();
        } else if constexpr (std::is_same_v<R, CfRule::Duplicate> || std::is_same_v<R, CfRule::Unique>) {
          // Empty cells are never duplicate or unique. Counts are looked up by the same lowercased
          // text they were gathered under.
          if (v.is_empty()) return false;
          const auto it = e.stats->counts.find(c.lower_t());
          if (it == e.stats->counts.end()) return false;
          return std::is_same_v<R, CfRule::Duplicate> ? it->second >= 2 : it->second == 1;
        } else if constexpr (std::is_same_v<R, CfRule::Top10>) {
          // Only number cells can match ranked, average and date rules.
          return v.is_number() && top10_matches(r, *e.stats, v.as_number());
        } else if constexpr (std::is_same_v<R, CfRule::AboveAverage>) {
          return v.is_number() && above_average_matches(r, *e.stats, v.as_number());
        } else if constexpr (std::is_same_v<R, CfRule::TimePeriod>) {
          return v.is_number() && time_period_matches(r.period, today_serial(wb.date_system), wb.date_system,
                                                      v.as_number());
        } else {
          (void)f;
          // Scale rules give no answer here, and eval_cell treats that like no match.
          return std::nullopt;
        }
      },
      f.rule.v);
}

Rgb8 between(Rgb8 a, Rgb8 b, double f) {
  // NaN counts as 0, and the fraction is clamped to 0..1. Each channel is rounded: black to white
  // at 0.5 gives 127.5, which rounds to 128.
  f = std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0);
  auto ch = [f](uint8_t x, uint8_t y) {
    const double c = std::round(double(x) + (double(y) - double(x)) * f);
    return uint8_t(std::clamp(c, 0.0, 255.0));
  };
  return Rgb8{ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b)};
}

Rgb8 color_scale(const std::vector<std::pair<double, Rgb8>>& s, double v) {
  if (s.size() == 2) {
    // Thresholds that are equal or reversed give the first colour.
    const double f = s[1].first > s[0].first ? (v - s[0].first) / (s[1].first - s[0].first) : 0;
    return between(s[0].second, s[1].second, f);
  }
  if (s.size() == 3) {
    // A value at or below the middle threshold uses the lower half, and any other value uses the
    // upper half. Equal thresholds give the middle colour from either side.
    if (v <= s[1].first) {
      const double f = s[1].first > s[0].first ? (v - s[0].first) / (s[1].first - s[0].first) : 0;
      return between(s[0].second, s[1].second, f);
    }
    const double f = s[2].first > s[1].first ? (v - s[1].first) / (s[2].first - s[1].first) : 1;
    return between(s[1].second, s[2].second, f);
  }
  // Any stop count other than two or three gives white.
  return Rgb8{255, 255, 255};
}

uint32_t icon_count(std::string_view set) {
  // Only the set name's first character is read: '4' gives 4, '5' to '9' give 5, and anything else
  // gives 3.
  if (set.empty()) return 3;
  const char c = set.front();
  if (c == '4') return 4;
  if (c >= '5' && c <= '9') return 5;
  return 3;
}

// A threshold formula's number: numbers as they are, texts read as typed numbers, booleans 1 or 0,
// arrays by their first element; anything else 0.
double formula_threshold(const Workbook& wb, Value v) {
  // An array's first element may itself be an array; a few steps are plenty for any real formula.
  for (int depth = 0; depth < 8; ++depth) {
    // Each array is replaced by its first element. More than eight nested arrays fall through to
    // 0.
    switch (v.kind()) {
      case ValueKind::Number: return v.as_number();
      case ValueKind::Bool: return v.as_bool() ? 1 : 0;
      case ValueKind::Text: {
        // Text goes through the typed-number reader in the book's date system; unreadable text
        // gives 0.
        auto n = core::parse_number_input(core::trim_white_space(v.as_text()), wb.date_system);
        return n ? n->value : 0;
      }
      case ValueKind::Array: v = v.to_scalar(); continue;
      case ValueKind::Empty:
      case ValueKind::Error: return 0;
    }
  }
  return 0;
}

}  // namespace

// Defaulted here, after CfAnswerMemo and FormatCacheEntry are complete types.
CfStatsCache::CfStatsCache() = default;
CfStatsCache::~CfStatsCache() = default;
CfStatsCache::CfStatsCache(CfStatsCache&&) noexcept = default;
CfStatsCache& CfStatsCache::operator=(CfStatsCache&&) noexcept = default;

void CfStatsCache::clear() {
  // With memo_ reset, kept and keep do nothing until the next bind to a non-null book.
  sheet_.reset();
  entries_.clear();
  book_.reset();
  memo_.reset();
}

void CfStatsCache::bind(std::shared_ptr<const Workbook> wb) {
  // Binding the same book again keeps every cache. A different book, or none, drops them; a memo
  // is created only for a real book.
  if (wb == book_) return;
  clear();
  book_ = std::move(wb);
  if (book_) memo_ = std::make_unique<CfAnswerMemo>();
}

const std::optional<CfDisplay>* CfStatsCache::kept(const Workbook& wb, size_t sheet_index, uint32_t row,
                                                   uint32_t col) const {
  // Answers are given only for the bound book object. The pointer refers into the memo and is
  // valid only until the next keep, which may clear or rehash the map. A null result means nothing
  // is remembered, while a pointer to an empty optional means "no format applies".
  if (!memo_ || book_.get() != &wb) return nullptr;
  const auto it = memo_->answers.find({sheet_index, row, col});
  return it == memo_->answers.end() ? nullptr : &it->second;
}

void CfStatsCache::keep(const Workbook& wb, size_t sheet_index, uint32_t row, uint32_t col,
                        const std::optional<CfDisplay>& d) {
  if (!memo_ || book_.get() != &wb) return;
  // When full, the memo is emptied whole rather than trimmed. emplace leaves an existing answer in
  // place.
  if (memo_->answers.size() >= kMaxKeptAnswers) memo_->answers.clear();
  memo_->answers.emplace(CfAnswerMemo::Key{sheet_index, row, col}, d);
}

const FormatCacheEntry& CfStatsCache::entry(const Workbook& wb, size_t sheet_index, size_t position) {
  const std::shared_ptr<const Sheet>& s = wb.sheets[sheet_index];
  // Entries are keyed by format position and are reset whenever the sheet pointer changes. sheet_
  // keeps the old sheet alive, so a new sheet cannot share its address.
  if (s != sheet_) {
    entries_.clear();
    sheet_ = s;
  }
  // The new slot is empty while the sharing loop below runs, and `other &&` skips it.
  auto& slot = entries_[position];
  if (!slot) {
    const CondFormat& f = s->cond_formats[position];
    auto e = std::make_unique<FormatCacheEntry>();
    // Formats over the same ranges that read the same statistics share one gathering.
    for (const auto& [pos, other] : entries_) {
      const CondFormat& g = s->cond_formats[pos];
      // Stats are shared only when both the ranges and the parts gathered match, so a shared
      // gathering holds everything each rule reads.
      if (other && g.ranges == f.ranges && needs_numbers(g.rule) == needs_numbers(f.rule) &&
          needs_counts(g.rule) == needs_counts(f.rule)) {
        e->stats = other->stats;
        break;
      }
    }
    if (!e->stats) e->stats = std::make_shared<const RuleStats>(gather_stats(*s, f));
    if (!f.ranges.empty()) {
      e->origin_row = f.ranges.front().start.row;
      e->origin_col = f.ranges.front().start.col;
    }
    if (const auto* r = f.rule.get_if<CfRule::CellIs>()) {
      e->a = parse_rule_formula(r->a);
      if (r->b) {
        e->b = parse_rule_formula(*r->b);
        e->has_b = true;
      }
    } else if (const auto* x = f.rule.get_if<CfRule::Expression>()) {
      e->a = parse_rule_formula(x->formula);
    }
    // Answers of a format that reads the clock are never memoized by eval_cell.
    e->reads_clock = calls_clock(e->a.at_origin) || calls_clock(e->a.movable) || calls_clock(e->b.at_origin) ||
                     calls_clock(e->b.movable) || f.rule.get_if<CfRule::TimePeriod>();
    if (const auto* cs = f.rule.get_if<CfRule::ColorScale>()) {
      for (const auto& st : cs->stops) e->reads_clock = e->reads_clock || kind_reads_clock(st.first);
    } else if (const auto* db = f.rule.get_if<CfRule::DataBar>()) {
      // For a data bar, a and b stay unparsed and the rule is not a time period, so plain
      // assignment loses nothing.
      e->reads_clock = kind_reads_clock(db->min) || kind_reads_clock(db->max);
    } else if (const auto* ic = f.rule.get_if<CfRule::IconSet>()) {
      for (const auto& k : ic->thresholds) e->reads_clock = e->reads_clock || kind_reads_clock(k);
    }
    slot = std::move(e);
  }
  return *slot;
}

std::vector<std::pair<size_t, const CondFormat*>> covering_formats(const Sheet& sheet, uint32_t row, uint32_t col) {
  // Positions in cond_formats, in sheet order, for each format with any range holding the cell.
  std::vector<std::pair<size_t, const CondFormat*>> out;
  const CellRef at{row, col};
  for (size_t i = 0; i < sheet.cond_formats.size(); ++i) {
    const CondFormat& f = sheet.cond_formats[i];
    if (std::any_of(f.ranges.begin(), f.ranges.end(), [&](const RangeRef& r) { return r.contains(at); })) {
      out.emplace_back(i, &f);
    }
  }
  return out;
}

std::string rule_formula_at(std::string_view text, uint32_t origin_row, uint32_t origin_col, uint32_t target_row,
                            uint32_t target_col) {
  // At the origin the text returns unchanged. Elsewhere every leading '=' is dropped and the text
  // is parsed, shifted by the offset and written back. Text that does not parse returns unchanged.
  if (origin_row == target_row && origin_col == target_col) return std::string(text);
  auto parsed = formula::parse(strip_equals(text, true));
  if (!parsed) return std::string(text);
  const Expr moved = std::move(*parsed).shift_refs(int64_t(target_row) - int64_t(origin_row),
                                                   int64_t(target_col) - int64_t(origin_col));
  std::string out;
  moved.write_text(out);
  return out;
}

double scale_threshold(const Workbook& wb, size_t sheet_index, uint32_t row, uint32_t col,
                       std::span<const double> numbers, const CfValueKind& kind) {
  // numbers is sorted ascending, so front and back are min and max; with no numbers both are 0.
  const double lo = numbers.empty() ? 0 : numbers.front();
  const double hi = numbers.empty() ? 0 : numbers.back();
  return std::visit(
      [&](const auto& k) -> double {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, CfValueKind::Min>) {
          return lo;
        } else if constexpr (std::is_same_v<K, CfValueKind::Max>) {
          return hi;
        } else if constexpr (std::is_same_v<K, CfValueKind::Number>) {
          return k.value;
        } else if constexpr (std::is_same_v<K, CfValueKind::Percent>) {
          // Interpolates between min and max: min 10, max 30 and 50 give 20.
          return lo + (hi - lo) * k.value / 100.0;
        } else if constexpr (std::is_same_v<K, CfValueKind::Percentile>) {
          if (numbers.empty()) return 0;
          const double p = std::isnan(k.value) ? 0 : std::clamp(k.value / 100.0, 0.0, 1.0);
          // Linear interpolation between the closest ranks. Example: with five numbers, 25 gives h
          // = 1, so numbers[1]; 30 gives h = 1.2, so numbers[1] plus 0.2 of the step to
          // numbers[2].
          const double h = double(numbers.size() - 1) * p;
          const size_t f = size_t(std::floor(h)), c = size_t(std::ceil(h));
          return numbers[f] + (h - std::floor(h)) * (numbers[c] - numbers[f]);
        } else {
          // Any other kind is a formula, evaluated at this cell and read as a number by
          // formula_threshold.
          return formula_threshold(wb, calc::eval_formula_text(wb, sheet_index, row, col, k.text));
        }
      },
      kind.v);
}

bool same_month_offset(int32_t month, int32_t year, const std::optional<DateTimeParts>& cell, int32_t offset) {
  if (!cell) return false;
  const int64_t m = int64_t(month) + offset - 1;
  // Floor division, so months before the first wrap into earlier years. Example: month 1 with
  // offset -1 gives m = -1, q = -1, so month 12 of the previous year.
  const int64_t q = m >= 0 ? m / 12 : -((-m + 11) / 12);
  const int64_t target_year = int64_t(year) + q;
  const int64_t target_month = m - q * 12 + 1;
  return cell->year == target_year && cell->month == target_month;
}

bool time_period_matches(std::string_view period, double today, DateSystem ds, double v) {
  if (std::isnan(v) || std::isnan(today)) return false;
  // Only whole days are compared. The week runs from w, today minus its weekday number, for seven
  // days.
  const double t = std::floor(today);
  const double d = std::floor(v);
  const std::optional<DateTimeParts> now_parts = core::serial_to_datetime(ds, t);
  // When today has no date parts, fallback parts keep the week and month tests running.
  const int32_t weekday = now_parts ? now_parts->weekday : 0;
  const int32_t year = now_parts ? now_parts->year : 2026;
  const int32_t month = now_parts ? now_parts->month : 1;
  const double w = t - weekday;
  if (period == "today") return d == t;
  if (period == "yesterday") return d == t - 1;
  if (period == "tomorrow") return d == t + 1;
  // The seven days ending today, today included.
  if (period == "last7Days") return t - 7 < d && d <= t;
  if (period == "thisWeek") return w <= d && d < w + 7;
  if (period == "lastWeek") return w - 7 <= d && d < w;
  if (period == "nextWeek") return w + 7 <= d && d < w + 14;
  int32_t offset = 0;
  if (period == "thisMonth") {
    offset = 0;
  } else if (period == "lastMonth") {
    offset = -1;
  } else if (period == "nextMonth") {
    offset = 1;
  } else {
    // Unknown period names never match.
    return false;
  }
  return same_month_offset(month, year, core::serial_to_datetime(ds, d), offset);
}

std::vector<std::pair<double, Rgb8>> scale_stops(const std::vector<std::pair<CfValueKind, Color>>& stops,
                                                 const Workbook& wb, size_t sheet_index, uint32_t row, uint32_t col,
                                                 const RuleStats& stats) {
  std::vector<std::pair<double, Rgb8>> out;
  out.reserve(stops.size());
  // Thresholds are evaluated at this cell, with an automatic colour taken as white.
  for (const auto& [kind, color] : stops) {
    out.emplace_back(scale_threshold(wb, sheet_index, row, col, stats.numbers, kind),
                     resolve_or(color, wb.theme, Rgb8{255, 255, 255}));
  }
  return out;
}

std::vector<double> icon_thresholds(const std::vector<CfValueKind>& thresholds, const Workbook& wb,
                                    size_t sheet_index, uint32_t row, uint32_t col, const RuleStats& stats) {
  std::vector<double> out;
  out.reserve(thresholds.size());
  // One limit per threshold kind, each evaluated at this cell.
  for (const CfValueKind& k : thresholds) out.push_back(scale_threshold(wb, sheet_index, row, col, stats.numbers, k));
  return out;
}

std::optional<CfDisplay> eval_cell(CfStatsCache& cache, const Workbook& wb, size_t sheet_index, uint32_t row,
                                   uint32_t col) {
  if (sheet_index >= wb.sheets.size() || !wb.sheets[sheet_index]) return std::nullopt;
  const Sheet& sheet = *wb.sheets[sheet_index];
  // Order of work: the memo, then the covering formats sorted by priority, then the style rules
  // merged and the scale results taken.
  if (sheet.cond_formats.empty()) return std::nullopt;
  // A remembered answer, including a remembered "none", returns before any format is looked at.
  if (const std::optional<CfDisplay>* k = cache.kept(wb, sheet_index, row, col)) return *k;
  auto formats = covering_formats(sheet, row, col);
  if (formats.empty()) return std::nullopt;
  bool reads_clock = false;
  // A lower priority value comes first. Equal priorities keep sheet order because the sort is
  // stable.
  std::stable_sort(formats.begin(), formats.end(),
                   [](const auto& x, const auto& y) { return x.second->priority < y.second->priority; });

  const Value v = sheet.cell_value(row, col);
  const std::string t = value_text(v);
  CellFacts facts{v, t, std::nullopt};
  CfDisplay out;
  bool applied = false;
  for (const auto& [position, fp] : formats) {
    const CondFormat& f = *fp;
    const FormatCacheEntry& e = cache.entry(wb, sheet_index, position);
    // Only formats actually visited can have shaped the answer, so only they decide whether it may
    // be memoized.
    reads_clock = reads_clock || e.reads_clock;
    if (const Style* style = f.rule.style()) {
      const std::optional<bool> hit = style_rule_matches(wb, sheet_index, f, e, facts, row, col);
      if (!hit || !*hit) continue;
      if (!out.style) {
        out.style = *style;
      } else {
        merge_style(*out.style, *style);
      }
      applied = true;
      // stop_if_true ends the loop only when its own rule matched.
      if (f.stop_if_true) break;
      continue;
    }
    // Scale rules: numbers only; the first result of each kind stays, and they never stop the loop.
    if (!v.is_number()) continue;
    const double x = v.as_number();
    if (const auto* s = f.rule.get_if<CfRule::ColorScale>()) {
      // The first colour scale sets the colour; later ones are ignored, though they still mark the
      // answer as applied.
      if (!out.color_scale) out.color_scale = color_scale(scale_stops(s->stops, wb, sheet_index, row, col, *e.stats), x);
      applied = true;
    } else if (const auto* b = f.rule.get_if<CfRule::DataBar>()) {
      if (!out.data_bar) {
        const double lo = scale_threshold(wb, sheet_index, row, col, e.stats->numbers, b->min);
        const double hi = scale_threshold(wb, sheet_index, row, col, e.stats->numbers, b->max);
        // The base is at most 0, so positive data measures from zero. Example: lo 10, hi 50 and x
        // 30 give base 0, frac 0.6 and length 0.1 + 0.54 = 0.64. A zero fraction gives no bar, and
        // any positive one at least 0.1. hi at or below the base gives a full bar.
        const double base = std::min(lo, 0.0);
        double frac = 1;
        if (hi > base) {
          frac = (x - base) / (hi - base);
          frac = std::isnan(frac) ? 0 : std::clamp(frac, 0.0, 1.0);
        }
        const double length = frac > 0 ? 0.1 + 0.9 * frac : 0;
        out.data_bar = DataBarPaint{float(length), resolve_or(b->color, wb.theme, split_rgb(kAutoDataBarRgb)),
                                    b->gradient};
        if (!b->show_value) out.hide_value = true;
      }
      applied = true;
    } else if (const auto* ic = f.rule.get_if<CfRule::IconSet>()) {
      if (!out.icon) {
        const uint32_t m = icon_count(ic->set);
        std::vector<CfValueKind> kinds;
        // Given m thresholds, the first, lowest one is dropped; given m - 1, all are used.
        // Otherwise the set's defaults are used without their first entry.
        if (ic->thresholds.size() == m) {
          kinds.assign(ic->thresholds.begin() + 1, ic->thresholds.end());
        } else if (ic->thresholds.size() + 1 == m) {
          kinds = ic->thresholds;
        } else {
          kinds = default_icon_thresholds(ic->set);
          if (!kinds.empty()) kinds.erase(kinds.begin());
        }
        const std::vector<double> limits = icon_thresholds(kinds, wb, sheet_index, row, col, *e.stats);
        // The index is the count of limits at or below x: limits 33 and 67 with x = 50 give 1.
        // reverse mirrors it to m - 1 - index, and the result is clamped to m - 1.
        int64_t index = std::count_if(limits.begin(), limits.end(), [x](double l) { return l <= x; });
        if (ic->reverse) index = std::max<int64_t>(int64_t(m) - 1 - index, 0);
        index = std::min<int64_t>(index, int64_t(m) - 1);
        out.icon = std::pair{ic->set, uint32_t(index)};
        if (!ic->show_value) out.hide_value = true;
      }
      applied = true;
    }
  }
  std::optional<CfDisplay> answer;
  if (applied) answer = std::move(out);
  // An empty answer is memoized too, so a cell no format matches is not evaluated again.
  if (!reads_clock) cache.keep(wb, sheet_index, row, col, answer);
  return answer;
}

CellResult to_cell_result(const CfDisplay& d) {
  // Copies only the parts a style sets: fill, font colour, bold, italic, strike, underline and the
  // four side borders, plus the scale colour.
  CellResult r;
  if (d.style) {
    const Style& s = *d.style;
    if (s.fill.pattern != PatternType::None) r.fill = s.fill;
    if (!s.font.color.is_auto()) r.font_color = s.font.color;
    r.bold = s.font.bold;
    r.italic = s.font.italic;
    r.strike = s.font.strike;
    if (s.font.underline != Underline::None) r.underline = s.font.underline;
    auto side = [](const BorderLine& l) { return l.style != BorderStyle::None ? std::optional(l) : std::nullopt; };
    r.left = side(s.borders.left);
    r.right = side(s.borders.right);
    r.top = side(s.borders.top);
    r.bottom = side(s.borders.bottom);
  }
  r.scale_color = d.color_scale;
  return r;
}

std::function<std::optional<CellResult>(const Workbook&, size_t, uint32_t, uint32_t)> paint_service() {
  // Shared by every copy of the returned function and kept alive as long as any copy exists.
  auto cache = std::make_shared<CfStatsCache>();
  return [cache](const Workbook& wb, size_t sheet_index, uint32_t row, uint32_t col) -> std::optional<CellResult> {
    auto d = eval_cell(*cache, wb, sheet_index, row, col);
    if (!d) return std::nullopt;
    return to_cell_result(*d);
  };
}

}  // namespace tabryn::cf
