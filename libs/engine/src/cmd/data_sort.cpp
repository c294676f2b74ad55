// The sort of the data commands: parameters, the key table, the line comparison and the edit that
// moves whole lines of a range into their sorted order.
#include "cmd/data_sort.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/commit_checks.h"
#include "tabryn/engine/edit_tx.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn::cmd::data {

namespace {

constexpr uint32_t kAutoColour = std::numeric_limits<uint32_t>::max();

constexpr std::string_view kMergedMessage = "To do this, all the merged cells need to be the same size.";

bool overlaps(const RangeRef& a, const RangeRef& b) {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col && b.start.col <= a.end.col;
}

constexpr uint64_t kEmptyClass = 5;

// Kind order of the sort: numbers, texts, booleans, errors, arrays (which cells rarely show).
uint64_t kind_class(ValueKind k) {
  switch (k) {
    case ValueKind::Number: return 0;
    case ValueKind::Text: return 1;
    case ValueKind::Bool: return 2;
    case ValueKind::Error: return 3;
    case ValueKind::Array: return 4;
    case ValueKind::Empty: return kEmptyClass;
  }
  return kEmptyClass;
}

// Rounded to 15 significant digits; whole numbers below 10^15 already are, without the text round
// trip.
double sort_number(double x) {
  if (std::fabs(x) < 1e15 && x == std::trunc(x)) return x;
  return core::round_sig15(x);
}

// A double's bits, mapped so that unsigned order is numeric order (-0 taken as 0).
uint64_t ordered_bits(double x) {
  if (x == 0) x = 0;
  uint64_t u = 0;
  std::memcpy(&u, &x, sizeof u);
  return (u >> 63) ? ~u : (u | (uint64_t(1) << 63));
}

// The sort form of a text: its full lowercase scalars, then (with match case) one flag per scalar
// of the original, lowercase before anything else. Comparing two of these compares the texts as
// core::compare_text_ci does, and with match case breaks its ties at the first character where the
// case differs, without decoding and mapping the texts again at every comparison.
struct TextKey {
  std::u32string folded;
  std::vector<bool> not_lower;
  auto operator<=>(const TextKey&) const = default;
};

TextKey text_key(std::string_view t, bool match_case) {
  TextKey k;
  k.folded.reserve(t.size());
  for (size_t i = 0; i < t.size();) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (c < 0x80) {
      k.folded.push_back((c >= 'A' && c <= 'Z') ? char32_t(c + 32) : char32_t(c));
      if (match_case) k.not_lower.push_back(!(c >= 'a' && c <= 'z'));
      ++i;
      continue;
    }
    const char32_t cp = core::utf8_next(t, i);
    char32_t low[3];
    const int m = core::lower_full(cp, low);
    k.folded.append(low, size_t(m));
    if (match_case) k.not_lower.push_back(!core::is_lowercase(cp));
  }
  return k;
}

size_t custom_rank(const std::vector<std::string>& list, const Value* v) {
  if (!v || !v->is_text()) return list.size();
  const std::string_view t = v->as_text();
  for (size_t i = 0; i < list.size(); ++i) {
    if (core::ascii_iequals(list[i], t)) return i;
  }
  return list.size();
}

uint32_t colour_rank(const Workbook& book, const Sheet& sheet, uint32_t row, uint32_t col, bool fill) {
  const Style& style = book.styles.style(sheet.effective_style(row, col));
  const Color& c = fill ? style.fill.fg : style.font.color;
  const auto rgb = c.resolve(book.theme);
  if (!rgb) return kAutoColour;
  return (uint32_t(rgb->r) << 16) | (uint32_t(rgb->g) << 8) | uint32_t(rgb->b);
}

// The value the sheet shows at a position (as Sheet::cell_value), by address: null for empty.
const Value* shown_value(const Sheet& sheet, uint32_t row, uint32_t col) {
  if (const Cell* c = sheet.cells.get(row, col)) {
    if (!c->value.is_empty()) return &c->value;
    if (c->formula) return nullptr;
  }
  if (sheet.spill_values.empty()) return nullptr;
  auto it = sheet.spill_values.find(CellRef{row, col});
  return it != sheet.spill_values.end() && !it->second.is_empty() ? &it->second : nullptr;
}

}  // namespace

SortTable SortTable::build(std::span<const SortKey> keys, std::span<const Value* const> values,
                           std::span<const uint32_t> colours, bool match_case) {
  SortTable t;
  const size_t n = keys.size();
  t.keys = n;
  const size_t lines = n == 0 ? 0 : values.size() / n;
  t.ords.resize(lines * n);
  for (size_t k = 0; k < n; ++k) {
    const SortKey& key = keys[k];
    const bool colour = key.by == "cellColor" || key.by == "fontColor";
    const bool by_values = key.by == "values";
    // Texts of a values key get their place among the key's distinct texts.
    std::unordered_map<std::string_view, uint32_t> distinct;
    std::vector<std::string_view> texts;
    for (size_t i = 0; i < lines; ++i) {
      const size_t at = i * n + k;
      const Value* v = values[at];
      const bool empty = v == nullptr || v->is_empty();
      SortOrd& o = t.ords[at];
      if (colour || (by_values && key.custom_list)) {
        const uint64_t r = colour ? (at < colours.size() ? colours[at] : kAutoColour)
                                  : custom_rank(*key.custom_list, empty ? nullptr : v);
        if (!key.descending) {
          o = {0, r};
        } else {
          // Descending: lines with a value by falling rank, then the empty key cells by rising rank.
          // Ranking an empty cell against the others, as ascending does, would form cycles.
          o = empty ? SortOrd{1, r} : SortOrd{0, ~r};
        }
      } else if (by_values) {
        if (empty) {
          o = {kEmptyClass, 0};
          continue;
        }
        o.cls = kind_class(v->kind());
        if (v->is_number()) o.rank = ordered_bits(sort_number(v->as_number()));
        if (v->is_bool()) o.rank = v->as_bool() ? 1 : 0;
        if (v->is_text()) {
          auto [it, fresh] = distinct.try_emplace(v->as_text(), uint32_t(texts.size()));
          if (fresh) texts.push_back(v->as_text());
          o.rank = it->second;
        }
      }
    }
    if (!texts.empty()) {
      std::vector<std::pair<TextKey, uint32_t>> order;
      order.reserve(texts.size());
      for (uint32_t id = 0; id < texts.size(); ++id) order.emplace_back(text_key(texts[id], match_case), id);
      std::sort(order.begin(), order.end());
      std::vector<uint32_t> place(texts.size());
      uint32_t rank = 0;
      for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && order[i].first != order[i - 1].first) ++rank;
        place[order[i].second] = rank;
      }
      for (size_t i = 0; i < lines; ++i) {
        SortOrd& o = t.ords[i * n + k];
        if (o.cls == 1) o.rank = place[o.rank];
      }
    }
    if (by_values && !key.custom_list && key.descending) {
      for (size_t i = 0; i < lines; ++i) {
        SortOrd& o = t.ords[i * n + k];
        if (o.cls != kEmptyClass) o = {4 - o.cls, ~o.rank};
      }
    }
  }
  return t;
}

std::vector<uint32_t> SortTable::order(uint32_t lines) const {
  std::vector<uint32_t> out(lines);
  std::iota(out.begin(), out.end(), 0u);
  if (keys == 0 || lines < 2 || ords.size() < size_t(lines) * keys) return out;
  // A least-significant-first radix sort: the last key first, each key by the eight bytes of its rank
  // and then its class (always below 8). Every pass is a stable counting sort, so the result is the
  // order of the keys with ties kept in line order, in a few sequential passes over the lines.
  std::vector<uint32_t> out_tmp(lines);
  std::vector<uint64_t> rank(lines), rank_tmp(lines);
  std::vector<uint8_t> cls(lines), cls_tmp(lines);
  constexpr int kDigits = 9;
  std::vector<std::array<uint32_t, 256>> counts(kDigits);
  for (size_t k = keys; k-- > 0;) {
    for (uint32_t i = 0; i < lines; ++i) {
      const SortOrd& o = ords[size_t(out[i]) * keys + k];
      rank[i] = o.rank;
      cls[i] = uint8_t(o.cls);
    }
    for (auto& c : counts) c.fill(0);
    for (uint32_t i = 0; i < lines; ++i) {
      const uint64_t r = rank[i];
      for (int d = 0; d < 8; ++d) ++counts[d][(r >> (8 * d)) & 0xFF];
      ++counts[8][cls[i]];
    }
    for (int d = 0; d < kDigits; ++d) {
      std::array<uint32_t, 256>& c = counts[d];
      // A digit every line shares changes nothing.
      if (std::find(c.begin(), c.end(), lines) != c.end()) continue;
      uint32_t sum = 0;
      for (uint32_t& x : c) sum += std::exchange(x, sum);
      for (uint32_t i = 0; i < lines; ++i) {
        const uint32_t bucket = d < 8 ? uint32_t(rank[i] >> (8 * d)) & 0xFF : cls[i];
        const uint32_t to = c[bucket]++;
        out_tmp[to] = out[i];
        rank_tmp[to] = rank[i];
        cls_tmp[to] = cls[i];
      }
      out.swap(out_tmp);
      rank.swap(rank_tmp);
      cls.swap(cls_tmp);
    }
  }
  return out;
}

SortTable read_sort_table(const Workbook& book, const Sheet& sheet, std::span<const SortKey> keys,
                          SortOrientation orientation, uint32_t first_line, uint32_t lines, bool match_case) {
  const size_t n = keys.size();
  std::vector<const Value*> values(size_t(lines) * n, nullptr);
  std::vector<uint32_t> colours;
  // Keys whose values are read from the stored rows in one walk: in a row sort without spills only
  // stored cells can show a value, so the store's rows are visited once instead of every line
  // being looked up once per key.
  std::vector<size_t> walked;
  for (size_t k = 0; k < n; ++k) {
    const SortKey& key = keys[k];
    const bool colour = key.by == "cellColor" || key.by == "fontColor";
    if (orientation == SortOrientation::Rows && !colour && sheet.spill_values.empty() && key.index <= kLastCol) {
      walked.push_back(k);
    }
  }
  if (!walked.empty() && lines > 0) {
    const uint32_t last_line = first_line + (lines - 1);
    for (const BandEntry& b : sheet.cells.bands()) {
      if (b.number < (first_line >> kBandShift)) continue;
      if (b.number > (last_line >> kBandShift)) break;
      for (const BandRow& r : b.band->rows) {
        if (r.row < first_line || r.row > last_line) continue;
        const Value** line = values.data() + size_t(r.row - first_line) * n;
        for (size_t k : walked) {
          const uint32_t col = keys[k].index;
          auto at = std::lower_bound(r.cells.begin(), r.cells.end(), col,
                                     [](const CellSlot& c, uint32_t x) { return c.col < x; });
          if (at != r.cells.end() && at->col == col && !at->value.is_empty()) line[k] = &at->value;
        }
      }
    }
  }
  for (size_t k = 0; k < n; ++k) {
    const SortKey& key = keys[k];
    const bool fill = key.by == "cellColor";
    const bool colour = fill || key.by == "fontColor";
    if (colour && colours.empty()) colours.assign(size_t(lines) * n, 0);
    if (std::find(walked.begin(), walked.end(), k) != walked.end()) continue;
    for (uint32_t i = 0; i < lines; ++i) {
      const uint32_t line = first_line + i;
      const uint32_t row = orientation == SortOrientation::Rows ? line : key.index;
      const uint32_t col = orientation == SortOrientation::Rows ? key.index : line;
      if (row > kLastRow || col > kLastCol) continue;
      const size_t at = size_t(i) * n + k;
      values[at] = shown_value(sheet, row, col);
      if (colour) colours[at] = colour_rank(book, sheet, row, col, fill);
    }
  }
  return SortTable::build(keys, values, colours, match_case);
}

bool compare_sort_rows(const SortTable& table, uint32_t a, uint32_t b) {
  const size_t n = table.keys;
  const SortOrd* x = table.ords.data() + size_t(a) * n;
  const SortOrd* y = table.ords.data() + size_t(b) * n;
  for (size_t k = 0; k < n; ++k) {
    if (x[k] != y[k]) return x[k] < y[k];
  }
  return false;
}

std::expected<std::optional<std::vector<uint32_t>>, CmdError> sorted_order(const Workbook& book, const Sheet& sheet,
                                                                           const RangeRef& range,
                                                                           SortOrientation orientation,
                                                                           std::span<const SortKey> keys,
                                                                           bool match_case) {
  for (const RangeRef& m : sheet.merges) {
    if (m.start != m.end && overlaps(m, range)) return std::unexpected(CmdError::message(std::string(kMergedMessage)));
  }
  const bool rows = orientation == SortOrientation::Rows;
  const uint32_t lo = rows ? range.start.row : range.start.col;
  const uint32_t n = uint32_t((rows ? range.rows() : range.cols()));
  const SortTable table = read_sort_table(book, sheet, keys, orientation, lo, n, match_case);
  std::vector<uint32_t> order = table.order(n);

  for (uint32_t k = 0; k < n; ++k) {
    if (order[k] != k) return order;
  }
  return std::nullopt;
}

RunResult sort_range(Engine& engine, RangeRef range, bool header, std::span<const SortKey> keys,
                     SortOrientation orientation, bool match_case) {
  const bool rows = orientation == SortOrientation::Rows;
  if (header) {
    if (rows && range.rows() >= 2) ++range.start.row;
    if (!rows && range.cols() >= 2) ++range.start.col;
  }
  if (range.rows() * range.cols() > kMaxSortCells) {
    return std::unexpected(CmdError::invalid_params("data.sort", "range too large"));
  }
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const size_t sheet_index = doc->book->active_sheet;
  // A protected sheet allows sorting only with its sort permission; the commit itself looks at
  // locked cells alone.
  if (const Sheet* sheet = doc->book->sheet(sheet_index); sheet && sheet->protection && !sheet->protection->sort) {
    return std::unexpected(CmdError::message(std::string(commit::kProtectedMessage)));
  }
  const Sheet* sheet = doc->book->sheet(sheet_index);
  if (!sheet) return std::unexpected(CmdError::message("no such sheet"));
  // The order is found on the workbook as it stands (the commit's working copy shares it until
  // written); lines already in order leave the workbook untouched, without an undo step.
  auto order = sorted_order(*doc->book, *sheet, range, orientation, keys, match_case);
  if (!order) return std::unexpected(std::move(order.error()));
  if (*order) {
    auto done = engine.commit([&](EditTx& tx) { return commit::sort_range(tx, sheet_index, range, orientation, **order); });
    if (!done) return std::unexpected(std::move(done.error()));
  }
  return nlohmann::json{{"sorted", range.fmt_a1()}};
}

RunResult quick_sort(Engine& engine, const nlohmann::json& params, bool ascending) {
  auto range = data_range(engine, params);
  if (!range) return std::unexpected(std::move(range.error()));
  const Document* doc = engine.active_document();
  const Sheet* sheet = doc ? doc->book->sheet(doc->book->active_sheet) : nullptr;
  if (!sheet) return std::unexpected(CmdError::no_workbook());
  std::optional<uint32_t> column;
  if (const nlohmann::json* c = params::get(params, "column")) column = parse_column_spec(*c, range->start.col);
  const uint32_t col = std::clamp(column.value_or(doc->selection.active.col), range->start.col, range->end.col);
  SortKey key;
  key.index = col;
  key.descending = !ascending;
  const bool header = detect_header(*doc->book, *sheet, *range);
  return sort_range(engine, *range, header, std::span(&key, 1), SortOrientation::Rows, false);
}

RunResult sort_ascending(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return quick_sort(engine, params, true);
}

RunResult sort_descending(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return quick_sort(engine, params, false);
}

RunResult sort(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto range = data_range(engine, params);
  if (!range) return std::unexpected(std::move(range.error()));
  const Document* doc = engine.active_document();
  const Sheet* sheet = doc ? doc->book->sheet(doc->book->active_sheet) : nullptr;
  if (!sheet) return std::unexpected(CmdError::no_workbook());

  const auto header_param = params::get_bool(params, "header");
  const bool header = header_param ? *header_param : detect_header(*doc->book, *sheet, *range);
  const auto orientation_text = params::get_str(params, "orientation");
  const SortOrientation orientation =
      orientation_text == "columns" ? SortOrientation::Columns : SortOrientation::Rows;
  const bool match_case = params::get_bool(params, "matchCase").value_or(false);

  std::vector<SortKey> keys;
  const nlohmann::json* list = params::get(params, "keys");
  if (list && list->is_array()) {
    for (const nlohmann::json& k : *list) {
      if (!k.is_object()) continue;
      std::optional<uint32_t> index;
      if (orientation == SortOrientation::Rows) {
        if (const nlohmann::json* c = params::get(k, "column")) index = parse_column_spec(*c, range->start.col);
      } else {
        const nlohmann::json* row = params::get(k, "row");
        const bool whole = row && (row->is_number_unsigned() || (row->is_number_integer() && row->get<int64_t>() >= 0));
        if (whole) {
          const uint64_t n = row->is_number_unsigned() ? row->get<uint64_t>() : uint64_t(row->get<int64_t>());
          if (n == 0 || n > std::numeric_limits<uint32_t>::max()) {
            return std::unexpected(CmdError::invalid_params("data.sort", "sort key row must be 1 or greater"));
          }
          index = uint32_t(n - 1);
        } else if (const nlohmann::json* c = params::get(k, "column")) {
          // An offset counts from the range's first row; letters name a sheet row by their number.
          if (c->is_string()) {
            index = parse_column_spec(*c, 0);
          } else {
            index = parse_column_spec(*c, range->start.row);
          }
        }
      }
      if (!index) continue;
      SortKey key;
      key.index = *index;
      key.descending = params::get_str(k, "order") == "desc";
      if (auto by = params::get_str(k, "by")) key.by = *by;
      if (const nlohmann::json* cl = params::get(k, "customList"); cl && cl->is_array()) {
        std::vector<std::string> entries;
        for (const nlohmann::json& e : *cl) {
          if (e.is_string()) entries.push_back(e.get<std::string>());
        }
        key.custom_list = std::move(entries);
      }
      keys.push_back(std::move(key));
    }
  }
  if (keys.empty()) {
    engine.ui_requests.push_back(UiRequest{"sort", nlohmann::json{{"range", range->fmt_a1()}, {"header", header}}});
    return nlohmann::json(nullptr);
  }
  if (keys.size() > kMaxSortKeys) {
    return std::unexpected(CmdError::invalid_params("data.sort", "too many sort levels (64 max)"));
  }
  return sort_range(engine, *range, header, keys, orientation, match_case);
}

}  // namespace tabryn::cmd::data
