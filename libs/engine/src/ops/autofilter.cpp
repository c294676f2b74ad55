// Re-applying an AutoFilter's criteria to its data rows, and the value list of a filter menu.
#include "tabryn/engine/ops/autofilter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "tabryn/core/cast.h"
#include "tabryn/core/input.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/ops/wildcard.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"
#include "tabryn/numfmt/format_value.h"
#include "tabryn/numfmt/number_format.h"

namespace tabryn {

namespace {

bool is_char_boundary(std::string_view s, size_t pos) {
  return pos >= s.size() || (static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80;
}

// Each character lowered on its own (full Unicode lower case), so the texts compare by code point
// as the filter menus order them.
std::string lower_each(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const char32_t cp = core::utf8_next(s, i);
    if (cp < 0x80) {
      out += (cp >= 'A' && cp <= 'Z') ? char(cp - 'A' + 'a') : char(cp);
      continue;
    }
    char32_t lowered[3];
    const int n = core::lower_full(cp, lowered);
    for (int k = 0; k < n; ++k) core::utf8_append(out, lowered[k]);
  }
  return out;
}

// The text of a value without its number format: an error's literal, else Value::to_text (empty
// when that fails).
std::string plain_text(const Value& v) {
  if (v.is_error()) return std::string(cell_error_text(v.as_error()));
  auto t = v.to_text();
  return t ? std::move(*t) : std::string();
}

// The text the grid shows for a cell, with each style's compiled format kept for the whole pass
// (the process-wide cache takes a lock per lookup, too slow for a million rows).
class ShownText {
 public:
  ShownText(const Workbook& book, const Sheet& sheet) : book_(book), sheet_(sheet) {}

  std::string operator()(uint32_t row, uint32_t col, const Value& v) {
    if (sheet_.show_formulas) {
      const Cell* c = sheet_.cells.get(row, col);
      if (c && c->formula && !display::formula_hidden(book_, sheet_, row, col)) return "=" + c->formula->text;
    }
    const numfmt::NumberFormat& fmt = format_for(sheet_.effective_style(row, col));
    if (v.is_text() && fmt.is_general) return std::string(v.as_text());
    numfmt::Rendered r = numfmt::format_value(v, fmt, book_.date_system);
    if (r.fill && r.fill->pos <= r.text.size() && is_char_boundary(r.text, r.fill->pos)) {
      r.text.insert(r.fill->pos, 1, ' ');
    }
    return std::move(r.text);
  }

 private:
  const numfmt::NumberFormat& format_for(uint32_t style) {
    if (last_ && last_style_ == style) return *last_;
    auto it = formats_.find(style);
    if (it == formats_.end()) {
      it = formats_.emplace(style, display::format_cache_get(book_.styles.style(style).num_fmt_text())).first;
    }
    last_style_ = style;
    last_ = it->second;
    return *last_;
  }

  const Workbook& book_;
  const Sheet& sheet_;
  std::unordered_map<uint32_t, numfmt::NumberFormatPtr> formats_;
  numfmt::NumberFormatPtr last_;
  uint32_t last_style_ = 0;
};

enum class Op : uint8_t { Eq, Ne, Gt, Ge, Lt, Le, BeginsWith, EndsWith, Contains, NotContains, Always };

Op op_of(std::string_view o) {
  static constexpr std::pair<std::string_view, Op> kOps[] = {
      {"=", Op::Eq},
      {"<>", Op::Ne},
      {">", Op::Gt},
      {">=", Op::Ge},
      {"<", Op::Lt},
      {"<=", Op::Le},
      {"beginsWith", Op::BeginsWith},
      {"endsWith", Op::EndsWith},
      {"contains", Op::Contains},
      {"notContains", Op::NotContains},
  };
  for (const auto& [text, op] : kOps) {
    if (text == o) return op;
  }
  return Op::Always;
}

// A condition read once for a whole pass.
struct Condition {
  Op op = Op::Always;
  std::string lowered;           // the value text, each character lowered
  std::optional<double> number;  // the value text read as a number
  bool wildcard = false;         // "=" and "<>" match patterns

  Condition(const FilterComparison& c, DateSystem ds) : op(op_of(c.first)), lowered(lower_each(c.second)) {
    if (auto n = core::parse_number_input(core::trim_white_space(c.second), ds)) number = n->value;
    wildcard = c.second.find_first_of("*?") != std::string::npos;
  }

  // `shown` renders the cell's text on demand: most numeric tests never need it.
  template <class Shown>
  bool passes(const Value& v, Shown&& shown) const {
    auto ordering = [&]() -> int {
      if (v.is_number() && number) {
        const double a = v.as_number(), b = *number;
        return a < b ? -1 : a > b ? 1 : 0;
      }
      const int c = lower_each(shown()).compare(lowered);
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    };
    switch (op) {
      case Op::Eq: return wildcard ? wildcard::matches(lower_each(shown()), lowered) : ordering() == 0;
      case Op::Ne: return wildcard ? !wildcard::matches(lower_each(shown()), lowered) : ordering() != 0;
      case Op::Gt: return ordering() > 0;
      case Op::Ge: return ordering() >= 0;
      case Op::Lt: return ordering() < 0;
      case Op::Le: return ordering() <= 0;
      case Op::BeginsWith: return lower_each(shown()).starts_with(lowered);
      case Op::EndsWith: return lower_each(shown()).ends_with(lowered);
      case Op::Contains: return lower_each(shown()).find(lowered) != std::string::npos;
      case Op::NotContains: return lower_each(shown()).find(lowered) == std::string::npos;
      case Op::Always: return true;
    }
    return true;
  }
};

// Numbers of one column's data rows, summarised for a Top10 or AboveAverage criterion.
struct ColumnStats {
  std::optional<double> threshold;
  double average = 0;
};

ColumnStats column_stats(const Sheet& sheet, uint32_t col, uint32_t first, uint32_t last, const FilterCriterion& fc) {
  std::vector<double> numbers;
  for (uint64_t r = uint64_t(first) + 1; r <= last; ++r) {
    const Value v = sheet.cell_value(static_cast<uint32_t>(r), col);
    if (v.is_number()) numbers.push_back(v.as_number());
  }
  ColumnStats s;
  const size_t n = numbers.size();
  if (n > 0) {
    double sum = -0.0;
    for (double x : numbers) sum += x;
    s.average = sum / double(n);
  }
  if (fc.kind != FilterCriterion::Kind::Top10) return s;
  const double k = fc.percent ? std::ceil(double(fc.count) * double(n) / 100.0) : double(fc.count);
  const size_t index = k == 0 ? 0 : size_t(std::min(k, double(std::max<size_t>(n, 1)))) - 1;
  if (index >= n) return s;
  auto nth = numbers.begin() + static_cast<std::ptrdiff_t>(index);
  if (fc.bottom) {
    std::nth_element(numbers.begin(), nth, numbers.end());
  } else {
    std::nth_element(numbers.begin(), nth, numbers.end(), std::greater<>());
  }
  s.threshold = *nth;
  return s;
}

// One criterion with everything a row test needs prepared.
struct Prepared {
  uint32_t col = 0;
  const FilterCriterion* fc = nullptr;
  std::unordered_set<std::string> values;  // Values: the texts in ASCII lower case
  std::vector<Condition> conditions;       // Custom: a, then b when present
  ColumnStats stats;                       // Top10 and AboveAverage
  mutable std::string scratch;             // reused for each row's texts, so rows allocate nothing

  // Whether `text`, in ASCII lower case, is one of `values`.
  bool has_lowered(std::string_view text) const {
    scratch.assign(text);
    for (char& ch : scratch) {
      if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    }
    return values.contains(scratch);
  }
};

bool color_passes(const Workbook& book, const Sheet& sheet, uint32_t row, const Prepared& p) {
  const Style& st = book.styles.style(sheet.effective_style(row, p.col));
  const Color& have = p.fc->kind == FilterCriterion::Kind::FillColor ? st.fill.fg : st.font.color;
  return have == p.fc->color;
}

bool row_passes(const Workbook& book, const Sheet& sheet, ShownText& shown_text, uint32_t row, const Prepared& p) {
  const Value v = sheet.cell_value(row, p.col);
  std::optional<std::string> shown;
  auto shown_of = [&]() -> const std::string& {
    if (!shown) shown = shown_text(row, p.col, v);
    return *shown;
  };
  using K = FilterCriterion::Kind;
  switch (p.fc->kind) {
    case K::Values:
      if (v.is_empty()) return p.fc->blanks;
      if (p.values.empty()) return false;
      if (v.is_text() ? p.has_lowered(v.as_text()) : p.has_lowered(plain_text(v))) return true;
      return p.has_lowered(shown_of());
    case K::Custom: {
      const bool a = p.conditions[0].passes(v, shown_of);
      if (p.conditions.size() < 2) return a;
      if (p.fc->and_ && !a) return false;
      if (!p.fc->and_ && a) return true;
      return p.conditions[1].passes(v, shown_of);
    }
    case K::Top10:
      if (!v.is_number()) return false;
      if (!p.stats.threshold) return true;
      return p.fc->bottom ? v.as_number() <= *p.stats.threshold : v.as_number() >= *p.stats.threshold;
    case K::AboveAverage:
      if (!v.is_number()) return false;
      return p.fc->above ? v.as_number() > p.stats.average : v.as_number() < p.stats.average;
    case K::FillColor:
    case K::FontColor: return color_passes(book, sheet, row, p);
    case K::Icon: return !sheet.row_hidden(row);
  }
  return true;
}

}  // namespace

namespace autofilter {

bool condition_passes(const FilterComparison& condition, const Value& v, std::string_view shown, DateSystem ds) {
  const Condition c(condition, ds);
  return c.passes(v, [&]() { return std::string(shown); });
}

}  // namespace autofilter

void apply_autofilter(Workbook& book, size_t sheet_index) {
  const Sheet* sheet = book.sheet(sheet_index);
  if (!sheet || !sheet->autofilter) return;
  const AutoFilter filter = *sheet->autofilter;
  const uint32_t first = filter.range.start.row, last = filter.range.end.row, c0 = filter.range.start.col;
  if (last <= first) return;

  std::vector<Prepared> prepared;
  prepared.reserve(filter.criteria.size());
  for (const auto& [offset, fc] : filter.criteria) {
    Prepared p;
    // An offset from a file may point past the sheet's last column: such a column reads as empty.
    p.col = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(c0) + offset, UINT32_MAX));
    p.fc = &fc;
    using K = FilterCriterion::Kind;
    if (fc.kind == K::Values) {
      for (const std::string& t : fc.values) p.values.insert(core::ascii_lower(t));
    } else if (fc.kind == K::Custom) {
      p.conditions.emplace_back(fc.a, book.date_system);
      if (fc.b) p.conditions.emplace_back(*fc.b, book.date_system);
    } else if (fc.kind == K::Top10 || fc.kind == K::AboveAverage) {
      p.stats = column_stats(*sheet, p.col, first, last, fc);
    }
    prepared.push_back(std::move(p));
  }

  // Decide every row on the sheet as it is before writing anything: taking the sheet for writing
  // may copy it, and Icon criteria read the present hidden flags.
  std::vector<uint8_t> hidden(size_t(last - first), 0);
  ShownText shown_text(book, *sheet);
  for (uint32_t r = first + 1;; ++r) {
    for (const Prepared& p : prepared) {
      if (!row_passes(book, *sheet, shown_text, r, p)) {
        hidden[r - first - 1] = 1;
        break;
      }
    }
    if (r == last) break;
  }

  LineMap& rows = book.sheet_mut(sheet_index)->rows;
  auto it = rows.lower_bound(first + 1);
  for (uint32_t r = first + 1;; ++r) {
    while (it != rows.end() && it->first < r) ++it;
    const bool hide = hidden[r - first - 1] != 0;
    if (it != rows.end() && it->first == r) {
      it->second.hidden = hide;
    } else if (hide) {
      it = rows.emplace_hint(it, r, LineInfo{});
      it->second.hidden = true;
    }
    if (r == last) break;
  }
}

namespace {

// The order of the filter menu's entries: kind, number, sort text, shown text.
struct ItemKey {
  int kind = 0;  // 0 number, 1 text, 2 boolean, 3 error or other, 9 empty
  int64_t number = 0;
  std::string sort_text;
  std::string text;
  auto operator<=>(const ItemKey&) const = default;
};

ItemKey item_key(const Value& v, std::string text) {
  ItemKey k;
  k.text = std::move(text);
  switch (v.kind()) {
    case ValueKind::Empty: k.kind = 9; break;
    case ValueKind::Number:
      k.kind = 0;
      k.number = core::sat_cast<int64_t>(v.as_number() * 1000000.0);
      break;
    case ValueKind::Text:
      k.kind = 1;
      k.sort_text = core::unicode_lower(v.as_text());
      break;
    case ValueKind::Bool:
      k.kind = 2;
      k.number = v.as_bool() ? 1 : 0;
      break;
    case ValueKind::Error:
      k.kind = 3;
      k.sort_text = std::string(cell_error_text(v.as_error()));
      break;
    case ValueKind::Array: k.kind = 3; k.sort_text = plain_text(v); break;
  }
  return k;
}

}  // namespace

std::vector<FilterListItem> autofilter_column_items(const Workbook& book, size_t sheet_index, uint32_t col) {
  const Sheet* sheet = book.sheet(sheet_index);
  if (!sheet || !sheet->autofilter) return {};
  const AutoFilter& filter = *sheet->autofilter;
  const uint32_t first = filter.range.start.row;
  const uint32_t last =
      static_cast<uint32_t>(std::min<uint64_t>(filter.range.end.row, uint64_t(first) + kMaxFilterListRows));
  const uint32_t offset = col < filter.range.start.col ? 0 : col - filter.range.start.col;
  const FilterCriterion* criterion = nullptr;
  for (const auto& [o, fc] : filter.criteria) {
    if (o == offset) {
      criterion = &fc;
      break;
    }
  }
  const bool by_values = criterion && criterion->kind == FilterCriterion::Kind::Values;
  std::unordered_set<std::string> lowered;
  if (by_values) {
    for (const std::string& t : criterion->values) lowered.insert(core::ascii_lower(t));
  }

  std::map<ItemKey, bool> entries;
  ShownText shown_text(book, *sheet);
  for (uint64_t r = uint64_t(first) + 1; r <= last; ++r) {
    const uint32_t row = static_cast<uint32_t>(r);
    const Value v = sheet->cell_value(row, col);
    std::string text = v.is_empty() ? std::string("(Blanks)") : shown_text(row, col, v);
    bool checked = true;
    if (by_values) checked = v.is_empty() ? criterion->blanks : lowered.contains(core::ascii_lower(text));
    entries.try_emplace(item_key(v, std::move(text)), checked);
  }
  std::vector<FilterListItem> out;
  out.reserve(entries.size());
  for (auto& [key, checked] : entries) out.push_back({key.text, checked});
  return out;
}

}  // namespace tabryn
