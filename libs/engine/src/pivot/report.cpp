// Building a pivot report: resolving fields, reading the source rows into items and accumulators,
// the item trees, the row and column entries and the grid with its headers, totals and value cells.
#include <algorithm>
#include <bit>
#include <map>
#include <unordered_set>

#include <fmt/format.h>

#include "pivot/report_build.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "tabryn/model/workbook.h"

namespace tabryn::pivot {

using detail::ItemTable;
using detail::KeyTrie;

// Builds a pivot report from its source. Builder::run resolves the source, or reuses the one the
// caller resolved, maps the row, column and value fields to source columns, and has read_rows scan
// each kept source row. That scan interns every row's values into one ItemTable per axis level,
// follows them through the row and column tries to node ids, and adds the row's values to a block
// of accumulators for each pair of row and column node prefixes. tree sorts the tries into
// ItemNode trees. walk or walk_tab turn the row tree into RowEntry records and column_walk turns
// the column tree into ColumnEntry records. run then fills a PivotReport, whose push_row enforces
// the size limits, with filter rows, headers, value cells shaped by show_as, and chart series
// labels.
uint32_t ItemTable::add(DateSystem ds, const Value& v, DateGroup group, uint32_t row) {
  auto [key, item] = item_label_with(ds, v, group, *format, row);
  // Items are deduplicated by their label key: the first value with a given key appends its item,
  // and every later value with that key gets the same index.
  auto [pos, fresh] = by_key.try_emplace(std::move(key), uint32_t(items.size()));
  if (fresh) items.push_back(std::move(item));
  return pos->second;
}

uint32_t ItemTable::intern_new(DateSystem ds, const PivotSource& src, const SourceCell& c, DateGroup group,
                               uint32_t row) {
  switch (c.kind) {
    case SourceKind::Number: {
      // Numbers are cached by exact bit pattern, so a repeated number never reaches the label
      // formatter again.
      uint64_t bits = std::bit_cast<uint64_t>(c.number);
      if (auto p = by_bits.find(bits); p != by_bits.end()) return p->second;
      const Value v = Value::number(c.number);
      uint32_t n = uint32_t(items.size());
      // Without date grouping, each new bit pattern appends its own item directly, bypassing
      // by_key.
      if (group == DateGroup::None) {
        items.push_back(item_label_with(ds, v, group, *format, row).second);
      } else {
        n = add(ds, v, group, row);  // several numbers can fall into one date group
      }
      by_bits.try_emplace(bits, n);
      return n;
    }
    case SourceKind::Text: {
      // A text index outside the text table is treated as a blank value.
      if (c.index >= src.texts.size()) return add(ds, Value(), group, row);
      // Sized once for the whole text table, so that later texts take the inline path.
      if (by_text_index.size() < src.texts.size()) by_text_index.resize(src.texts.size(), kNone);
      // A reference into by_text_index, so the assignment below stores the item for later rows
      // that hold the same text.
      uint32_t& known = by_text_index[c.index];
      if (known == kNone) known = add(ds, src.texts[c.index], group, row);
      return known;
    }
    case SourceKind::Empty:
      // All empty cells share one blank item, created on first use.
      if (blank == kNone) blank = add(ds, Value(), group, row);
      return blank;
    case SourceKind::Bool: {
      // bools holds one slot each for false and true, filled on first use.
      uint32_t& known = bools[c.index != 0];
      if (known == kNone) known = add(ds, Value::boolean(c.index != 0), group, row);
      return known;
    }
    case SourceKind::Error: {
      // An error index beyond the known kinds becomes a value error.
      if (c.index >= uint32_t(kCellErrorCount)) return add(ds, Value::error(CellError::Value), group, row);
      // Stored one above the kind so that zero means not met yet.
      uint32_t& known = errors[c.index];
      if (known == 0) known = add(ds, Value::error(CellError(c.index)), group, row) + 1;
      return known - 1;
    }
  }
  // Any kind not handled above falls back to the blank item.
  return add(ds, Value(), group, row);
}

std::expected<uint32_t, std::string> PivotReport::push_row(ReportRowKind kind) {
  // Width 0 is treated as 1 for the cell cap, although the row itself is still created with width
  // cells.
  uint64_t w = std::max<uint64_t>(width, 1);
  // Both the row count and the total number of cells are capped; passing either ends the build
  // with kTooLarge.
  if (rows.size() >= kMaxReportRows || (uint64_t(rows.size()) + 1) * w > kMaxReportCells)
    return std::unexpected(std::string(kTooLarge));
  rows.emplace_back(width);
  row_kinds.push_back(kind);
  return uint32_t(rows.size() - 1);
}

void PivotReport::set_cell(uint32_t row, uint32_t col, Value value, ReportCellKind kind, uint8_t indent,
                           std::optional<std::string> number_format) {
  // Writes outside the grid are ignored, so callers do not need their own bound checks.
  if (row >= rows.size() || col >= rows[row].size()) return;
  rows[row][col] = ReportCell{std::move(value), std::move(number_format), kind, indent};
}

namespace {

// A source the caller resolved already serves only when the text still names the same rectangle on
// the same sheet; reading a million rows twice per command is what this saves.
bool usable(const Workbook& wb, std::string_view text, size_t sheet, const PivotSource* resolved) {
  if (!resolved) return false;
  auto located = locate_source(wb, text, sheet);
  // Reuse needs both the same sheet and an identical rectangle.
  return located && located->first == resolved->sheet && located->second == resolved->range;
}

struct AxisField {
  // col is the source column index and format is that column's number format text; field points
  // into the PivotTable.
  size_t col = 0;
  const PivotField* field = nullptr;
  std::string format;
};

struct LabelCell {
  Value value;
  // column is counted from the left edge of the label area; indent is used only by the compact
  // layout.
  uint32_t column = 0;
  uint8_t indent = 0;
  std::optional<std::string> number_format;
};

enum class EntryType : uint8_t { Item, ParentItem, Subtotal, GrandTotal };

struct RowEntry {
  // slot is the value field shown on this row when values are on rows; nullopt lets each data
  // column supply its own slot. key is the row item path, and leaf rows are listed in the report's
  // value_rows.
  std::optional<uint32_t> slot;
  AxisKey key;
  std::vector<LabelCell> labels;
  bool leaf = false;
  bool shows_values = false;
  EntryType type = EntryType::Item;
};

struct ColumnEntry {
  AxisKey key;
  EntryType type = EntryType::Item;  // Item, Subtotal or GrandTotal
};

struct DataColumn {
  // entry indexes col_entries_; slot is the value field of this column, or nullopt when the row
  // entry decides it.
  size_t entry = 0;
  std::optional<uint32_t> slot;
};

// Entries of the table from pairs of full keys to the report cells they count in (4 bytes each).
constexpr size_t kMaxPairCells = size_t(1) << 24;

bool matches_label(const std::vector<std::string>& list, std::string_view label) {
  for (const auto& s : list)
    if (core::ascii_iequals(s, label)) return true;
  return false;
}

class Builder {
 public:
  Builder(const Workbook& wb, const PivotTable& p) : wb_(wb), p_(p) {}

  std::expected<PivotReport, std::string> run(size_t sheet, const PivotSource* resolved_source);

 private:
  const Workbook& wb_;
  const PivotTable& p_;
  // src_ points either at owned_ or at the caller's source. A copied Builder would keep pointing
  // at the original's owned_.
  PivotSource owned_;
  const PivotSource* src_ = &owned_;
  std::vector<AxisField> rows_, cols_;
  std::vector<ValueFieldRef> slots_;
  std::vector<std::string> calc_names_;
  CompiledCalcFields calc_;
  // Each calculated-field input column appears once, and its accumulators follow the V value
  // accumulators in every block.
  std::vector<size_t> inputs_;  // calculated-field input columns
  std::vector<ItemTable> row_items_, col_items_;
  KeyTrie row_trie_, col_trie_;
  // Maps a (row node << 32 | column node) key to a block number. Block n occupies accs_[n *
  // per_cell_] onward.
  detail::WordMap cells_;
  std::vector<PivotAccumulator> accs_;
  size_t per_cell_ = 0;
  // Per level and item: -1 not yet checked, 0 expanded, 1 collapsed.
  std::vector<std::vector<int8_t>> row_collapsed_, col_collapsed_;
  std::vector<ItemNode> row_tree_, col_tree_;
  std::vector<std::optional<std::string>> formats_;
  // show-as caches
  std::map<std::tuple<AxisKey, uint32_t, uint32_t>, std::vector<double>> running_;
  // Maps each top-level row item to its position in row_tree_, filled on first use.
  std::unordered_map<uint32_t, size_t> top_pos_;
  // Sorted sibling values keyed by parent row node, column node and slot, used by ranks.
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::vector<double>> rank_;
  // layout
  bool vor_ = false;
  size_t vpos_ = 0;
  size_t levels_ = 0;
  std::vector<RowEntry> entries_;
  std::vector<ColumnEntry> col_entries_;
  std::vector<DataColumn> data_cols_;

  size_t N() const { return rows_.size(); }
  size_t C() const { return cols_.size(); }
  size_t V() const { return slots_.size(); }

  std::expected<void, std::string> read_rows();
  bool collapsed(bool row_axis, size_t level, uint32_t item);
  std::vector<ItemNode> tree(const KeyTrie& trie, uint32_t node, const std::vector<AxisField>& fields,
                             const std::vector<ItemTable>& tables);
  std::optional<Value> finished(uint32_t rnode, uint32_t cnode, uint32_t slot);
  std::optional<Value> cell_value(const AxisKey& rkey, const AxisKey& ckey, uint32_t slot);
  Value show_as(Value v, const AxisKey& rkey, const AxisKey& ckey, uint32_t slot);
  const std::string& caption(uint32_t slot) const { return slots_[slot].value->name; }
  std::pair<LabelCell, std::string> label_cell(size_t level, uint32_t item) const;
  LabelCell place(LabelCell c, size_t d) const;
  void walk(const std::vector<ItemNode>& nodes, size_t b, const AxisKey& key, std::optional<uint32_t> exp);
  void value_rows(size_t d, const std::vector<ItemNode>* nodes, size_t b, const AxisKey& key);
  void walk_tab(const std::vector<ItemNode>& nodes, size_t b, const AxisKey& key, std::optional<uint32_t> exp,
                const std::vector<LabelCell>& pending);
  void tab_value_rows(size_t d, const std::vector<ItemNode>* nodes, size_t b, const AxisKey& key,
                      const std::vector<LabelCell>& pending);
  void subtotal_entries(const AxisKey& key, const LabelCell& at, const std::string& label);
  void column_walk(const std::vector<ItemNode>& nodes, size_t k, const AxisKey& key);
};

std::expected<void, std::string> Builder::read_rows() {
  // Filters label their cells once per distinct value; the verdict is kept per item.
  struct Filter {
    FilterFieldRef ref;
    std::string format;
    ItemTable items;
    std::vector<int8_t> pass;
  };
  std::vector<Filter> filters;
  for (const PivotFilter& f : p_.filters) {
    auto ref = filter_field_by_name(src_->names, p_, f);
    // Filters without a selection, or whose field cannot be resolved, keep every row and are not
    // checked at all.
    if (!ref || !f.selected) continue;
    filters.push_back(Filter{*ref, src_->formats[ref->column], {}, {}});
    filters.back().items.format = display::format_cache_get(filters.back().format);
  }
  row_items_.resize(N());
  col_items_.resize(C());
  for (size_t k = 0; k < N(); ++k) row_items_[k].format = display::format_cache_get(rows_[k].format);
  for (size_t k = 0; k < C(); ++k) col_items_[k].format = display::format_cache_get(cols_[k].format);
  row_collapsed_.resize(N());
  col_collapsed_.resize(C());
  // One accumulator per value field plus one per calculated-field input column in each report
  // cell.
  per_cell_ = V() + inputs_.size();
  const DateSystem ds = wb_.date_system;
  const size_t nrows = src_->row_count();
  const PivotSource& src = *src_;
  // The columns the accumulators read, one per accumulator of a report cell.
  std::vector<const SourceColumn*> read(per_cell_, nullptr);
  std::vector<bool> deviations(per_cell_, false);
  for (size_t s = 0; s < V(); ++s) {
    PivotFunc f = slots_[s].value->func;
    // Only these four functions ask add_number to track deviations.
    deviations[s] = f == PivotFunc::StdDev || f == PivotFunc::StdDevP || f == PivotFunc::Var || f == PivotFunc::VarP;
  }
  auto column = [&](size_t c) -> const SourceColumn* {
    // A column whose length differs from the row count is treated as absent, and at() then yields
    // an empty SourceCell for every row.
    return c < src.columns.size() && src.columns[c].size() == nrows ? &src.columns[c] : nullptr;
  };
  for (size_t s = 0; s < V(); ++s)
    if (!slots_[s].calculated) read[s] = column(slots_[s].index);
  for (size_t i = 0; i < inputs_.size(); ++i) read[V() + i] = column(inputs_[i]);
  std::vector<const SourceColumn*> row_cols(N()), col_cols(C()), filter_cols(filters.size());
  for (size_t k = 0; k < N(); ++k) row_cols[k] = column(rows_[k].col);
  for (size_t k = 0; k < C(); ++k) col_cols[k] = column(cols_[k].col);
  for (size_t i = 0; i < filters.size(); ++i) filter_cols[i] = column(filters[i].ref.column);
  auto at = [](const SourceColumn* col, size_t r) { return col ? col->at(r) : SourceCell{}; };

  // Every report cell a row counts in is a pair of a row-key prefix and a column-key prefix; both
  // prefixes follow from the two full keys, so the accumulators of all pairs are found once per
  // distinct pair of full keys.
  const size_t pairs = (N() + 1) * (C() + 1);
  detail::WordMap by_leaves;
  std::vector<uint32_t> pair_cells, scratch;
  // Index 0 of both vectors stays 0, the root of each trie, and entry k + 1 is the node reached
  // after k + 1 levels.
  std::vector<uint32_t> rnodes(N() + 1), cnodes(C() + 1);
  std::unordered_set<uint32_t> visible;
  const uint64_t vmul = std::max<uint64_t>(V(), 1);
  std::optional<size_t> pending_row;
  std::vector<uint32_t> pending;
  // Adds source row r to accumulator i of each listed cell, at offset cell * per_cell_ + i. Empty
  // source cells are skipped, and numbers take the bit-cast fast path.
  auto count_row = [&](size_t r, const std::vector<uint32_t>& cells) {
    for (size_t i = 0; i < per_cell_; ++i) {
      if (!read[i]) continue;  // calculated value fields count nothing themselves
      const SourceKind kind = read[i]->kinds[r];
      if (kind == SourceKind::Empty) continue;
      PivotAccumulator* base = accs_.data() + i;
      if (kind == SourceKind::Number) {
        const double x = std::bit_cast<double>(read[i]->payloads[r]);
        const bool dev = deviations[i];
        for (uint32_t cell : cells) base[size_t(cell) * per_cell_].add_number(x, dev);
      } else {
        const SourceCell cell = read[i]->at(r);
        for (uint32_t at : cells) base[size_t(at) * per_cell_].add(cell, false);
      }
    }
  };
  for (size_t r = 0; r < nrows; ++r) {
    bool keep = true;
    for (size_t i = 0; i < filters.size(); ++i) {
      Filter& f = filters[i];
      uint32_t it = f.items.intern(ds, src, at(filter_cols[i], r), f.ref.group, 0);
      if (it >= f.pass.size()) {
        f.pass.resize(it + 1, -1);
      }
      // The verdict is computed once per filter item, and -1 marks an item not judged yet.
      if (f.pass[it] < 0) f.pass[it] = matches_label(*f.ref.filter->selected, f.items.items[it].label) ? 1 : 0;
      if (!f.pass[it]) {
        keep = false;
        break;
      }
    }
    if (!keep) continue;
    for (size_t k = 0; k < N(); ++k) {
      uint32_t it = row_items_[k].intern(ds, src, at(row_cols[k], r), rows_[k].field->date_group, uint32_t(r));
      rnodes[k + 1] = row_trie_.get(rnodes[k], it);
    }
    std::optional<uint32_t> visible_node;
    for (size_t k = 0; k < C(); ++k) {
      uint32_t it = col_items_[k].intern(ds, src, at(col_cols[k], r), cols_[k].field->date_group, uint32_t(r));
      cnodes[k + 1] = col_trie_.get(cnodes[k], it);
      // Keeps the node at the first collapsed column level, so every deeper key below it counts as
      // one visible column.
      if (!visible_node && collapsed(false, k, it)) visible_node = cnodes[k + 1];
    }
    // The full row and column leaf nodes form one 64-bit key, row node in the high half.
    const uint64_t leaves = (uint64_t(rnodes[N()]) << 32) | cnodes[C()];
    const uint32_t* cells = nullptr;
    const auto known = by_leaves.find(leaves);
    const bool fresh_pair = known == by_leaves.end();
    if (!fresh_pair) {
      cells = pair_cells.data() + known->second;
    } else {
      scratch.clear();
      for (size_t a = 0; a <= N(); ++a) {
        for (size_t b = 0; b <= C(); ++b) {
          uint64_t key = (uint64_t(rnodes[a]) << 32) | cnodes[b];
          // New blocks are numbered by the current accumulator count divided by per_cell_, which
          // holds block n at accs_[n * per_cell_].
          auto [pos, fresh] = cells_.try_emplace(key, uint32_t(accs_.size() / std::max<size_t>(per_cell_, 1)));
          if (fresh) accs_.resize(accs_.size() + per_cell_);
          scratch.push_back(pos->second);
        }
      }
      // Past the cap a pair is looked up again each time it comes, which costs time, not memory.
      if (pair_cells.size() + pairs <= kMaxPairCells) {
        by_leaves.try_emplace(leaves, uint32_t(pair_cells.size()));
        pair_cells.insert(pair_cells.end(), scratch.begin(), scratch.end());
      }
      // scratch stays valid only until the next fresh pair; pending copies it before that.
      cells = scratch.data();
    }
    // A row is counted once the next kept row has found its cells: the accumulators of that row are
    // fetched from memory meanwhile. Each accumulator still sees its rows in sheet order.
    for (size_t pc = 0; pc < pairs; ++pc) __builtin_prefetch(accs_.data() + size_t(cells[pc]) * per_cell_, 1);
    // The row before this one is counted only now, after accs_ has grown for this row's cells.
    if (pending_row) count_row(*pending_row, pending);
    pending.assign(cells, cells + pairs);
    pending_row = r;
    // Both limits can only be passed by a row that brings a new pair of keys.
    if (!fresh_pair) continue;
    if (C() > 0) {
      visible.insert(visible_node.value_or(cnodes[C()]));
      // The grand-total column counts as one more visible column when it is shown.
      uint64_t k = visible.size() + (p_.grand_totals_rows ? 1 : 0);
      if (k * vmul > kMaxDataColumns) return std::unexpected(std::string(kWillNotFit));
    }
    if (cells_.size() > kMaxAccumulatorKeys) return std::unexpected(std::string(kTooLarge));
  }
  // The last kept row is still pending when the loop ends.
  if (pending_row) count_row(*pending_row, pending);
  return {};
}

bool Builder::collapsed(bool row_axis, size_t level, uint32_t item) {
  const auto& fields = row_axis ? rows_ : cols_;
  // The deepest level of an axis is never collapsed, since it has nothing below it to hide.
  if (level + 1 >= fields.size()) return false;
  auto& cache = row_axis ? row_collapsed_[level] : col_collapsed_[level];
  if (item >= cache.size()) cache.resize(item + 1, -1);
  if (cache[item] < 0) {
    const auto& tables = row_axis ? row_items_ : col_items_;
    cache[item] = matches_label(fields[level].field->collapsed_items, tables[level].items[item].label) ? 1 : 0;
  }
  return cache[item] == 1;
}

std::vector<ItemNode> Builder::tree(const KeyTrie& trie, uint32_t node, const std::vector<AxisField>& fields,
                                    const std::vector<ItemTable>& tables) {
  std::vector<ItemNode> out;
  const auto& kids = trie.children[node];
  if (kids.empty()) return out;
  // The trie depth of the parent is the level of its children, so the root's children read level
  // 0's items.
  size_t level = trie.depth[node];
  out.reserve(kids.size());
  for (uint32_t k : kids) out.push_back(ItemNode{trie.item[k], tree(trie, k, fields, tables)});
  const auto& items = tables[level].items;
  PivotSort sort = fields[level].field->sort;
  // A stable sort, so items that compare equal keep the trie's first-met order.
  std::stable_sort(out.begin(), out.end(), [&](const ItemNode& a, const ItemNode& b) {
    return compare_items(items[a.item], items[b.item], sort) < 0;
  });
  return out;
}

std::optional<Value> Builder::finished(uint32_t rnode, uint32_t cnode, uint32_t slot) {
  auto pos = cells_.find((uint64_t(rnode) << 32) | cnode);
  // A pair that no kept row reached has no block, and the cell stays blank.
  if (pos == cells_.end() || slot >= per_cell_) return std::nullopt;
  const PivotAccumulator* acc = accs_.data() + size_t(pos->second) * per_cell_;
  const ValueFieldRef& s = slots_[slot];
  if (!s.calculated) return acc[slot].finish(s.value->func);
  // Each input is the sum of the named column over the cell's rows. Unknown names give 0, the
  // first error met is passed on, and non-finite sums give #NUM.
  auto input = [&](std::string_view name) -> Value {
    auto col = field_position(src_->names, name);
    if (!col) return Value::number(0);
    auto at = std::find(inputs_.begin(), inputs_.end(), *col);
    if (at == inputs_.end()) return Value::number(0);
    const PivotAccumulator& a = acc[V() + size_t(at - inputs_.begin())];
    if (a.first_error) return Value::error(*a.first_error);
    if (!std::isfinite(a.sum)) return Value::error(CellError::Num);
    // Turns a negative zero sum into plain 0.
    return Value::number(a.sum == 0 ? 0.0 : a.sum);
  };
  return eval_calc_field(calc_, wb_, s.index, input);
}

std::optional<Value> Builder::cell_value(const AxisKey& rkey, const AxisKey& ckey, uint32_t slot) {
  auto r = row_trie_.find(rkey);
  auto c = col_trie_.find(ckey);
  // A key combination that no row produced yields nullopt.
  if (!r || !c) return std::nullopt;
  return finished(*r, *c, slot);
}

Value Builder::show_as(Value v, const AxisKey& rkey, const AxisKey& ckey, uint32_t slot) {
  auto number = [](double x) {
    // Non-finite results become #NUM and negative zero becomes 0.
    if (!std::isfinite(x)) return Value::error(CellError::Num);
    return Value::number(x == 0 ? 0.0 : x);
  };
  switch (slots_[slot].value->show_as) {
    case ShowAs::Normal:
      return v;
    case ShowAs::PercentOfGrandTotal:
      // The percent cases divide by the same cell with one or both keys emptied, which are the
      // total cells read_rows built.
      return percent_of(v, cell_value({}, {}, slot));
    case ShowAs::PercentOfColumnTotal:
      return percent_of(v, cell_value({}, ckey, slot));
    case ShowAs::PercentOfRowTotal:
      return percent_of(v, cell_value(rkey, {}, slot));
    case ShowAs::RunningTotal: {
      // Grand-total rows and non-numeric values are left unchanged.
      if (rkey.empty() || !v.is_number()) return v;
      if (top_pos_.empty())
        for (size_t i = 0; i < row_tree_.size(); ++i) top_pos_.emplace(row_tree_[i].item, i);
      auto own = top_pos_.find(rkey[0]);
      if (own == top_pos_.end()) return v;
      // Rows that share everything below the top item, in the same column and slot, share one list
      // of prefix sums.
      AxisKey tail(rkey.begin() + 1, rkey.end());
      auto c = col_trie_.find(ckey);
      uint32_t cnode = c.value_or(UINT32_MAX);
      auto [it, fresh] = running_.try_emplace({tail, cnode, slot});
      if (fresh) {
        // Prefix sums over the top items in report order: the same additions, in the same order, as
        // summing up to each item on its own.
        double sum = 0;
        AxisKey k = rkey;
        for (const ItemNode& top : row_tree_) {
          k[0] = top.item;
          if (c) {
            auto r = row_trie_.find(k);
            if (r) {
              auto fv = finished(*r, cnode, slot);
              if (fv && fv->is_number()) sum += fv->as_number();
            }
          }
          it->second.push_back(sum);
        }
      }
      return number(it->second[own->second]);
    }
    case ShowAs::Rank: {
      if (rkey.empty()) return Value();
      if (!v.is_number()) return v;
      // The rank is taken among this row's siblings under the same parent, in the same column.
      AxisKey parent_key(rkey.begin(), rkey.end() - 1);
      auto parent = row_trie_.find(parent_key);
      auto c = col_trie_.find(ckey);
      // A parent or column with no node gives rank 1.
      if (!parent || !c) return Value::number(1);
      auto [it, fresh] = rank_.try_emplace({*parent, *c, slot});
      if (fresh) {
        for (uint32_t sib : row_trie_.children[*parent]) {
          auto fv = finished(sib, *c, slot);
          if (fv && fv->is_number()) it->second.push_back(fv->as_number());
        }
        std::sort(it->second.begin(), it->second.end());
      }
      const auto& sorted = it->second;
      double x = v.as_number();
      // The rank is one more than the count of strictly greater siblings, so ties share a rank:
      // siblings 5, 8, 8 and 3 give 5 the rank 3.
      size_t greater = size_t(sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), x));
      return Value::number(double(1 + greater));
    }
  }
  return v;
}

std::pair<LabelCell, std::string> Builder::label_cell(size_t level, uint32_t item) const {
  const PivotItem& it = row_items_[level].items[item];
  LabelCell c;
  c.value = it.value;
  // Only items marked as formatted carry the row field's number format. The plain label is
  // returned as well, for building subtotal text.
  if (it.formatted) c.number_format = rows_[level].format;
  return {std::move(c), it.label};
}

LabelCell Builder::place(LabelCell c, size_t d) const {
  if (p_.layout == PivotLayout::Compact) {
    c.column = 0;
    // Compact puts every label in column 0, indented by its depth up to 250; the other layouts
    // give each depth its own column.
    c.indent = uint8_t(std::min<size_t>(d, 250));
  } else {
    c.column = uint32_t(d);
    c.indent = 0;
  }
  return c;
}

void Builder::subtotal_entries(const AxisKey& key, const LabelCell& at, const std::string& label) {
  // With values on rows, one subtotal row is written for each value field, labelled "<item>
  // <caption>" and carrying that field's slot.
  for (uint32_t j = 0; j < V(); ++j) {
    LabelCell c = at;
    c.value = Value::text(fmt::format("{} {}", label, caption(j)));
    c.number_format.reset();
    entries_.push_back(RowEntry{j, key, {std::move(c)}, false, true, EntryType::Subtotal});
  }
}

void Builder::walk(const std::vector<ItemNode>& nodes, size_t b, const AxisKey& key, std::optional<uint32_t> exp) {
  // Below a value-caption row, labels sit one level deeper.
  const size_t d = b + (exp ? 1 : 0);
  // pending means values are on rows but this branch has not yet passed the values level.
  const bool pending = vor_ && !exp;
  // At the values depth, caption rows come first and the remaining levels repeat under each of
  // them.
  if (pending && b == vpos_) {
    value_rows(d, &nodes, b, key);
    return;
  }
  for (const ItemNode& node : nodes) {
    AxisKey k = key;
    k.push_back(node.item);
    auto [cell, label] = label_cell(b, node.item);
    LabelCell lc = place(std::move(cell), d);
    bool is_collapsed = b + 1 < N() && collapsed(true, b, node.item);
    bool leaf = b + 1 >= N() || is_collapsed;
    if (!leaf && pending) {
      entries_.push_back(RowEntry{std::nullopt, k, {lc}, false, false, EntryType::ParentItem});
      walk(node.children, b + 1, k, exp);
      if (p_.subtotals) subtotal_entries(k, lc, label);
    } else if (!leaf) {
      // A parent row shows values only when subtotals go on top; otherwise a separate "<item>
      // Total" row follows its children.
      entries_.push_back(RowEntry{exp, k, {lc}, false, p_.subtotals && p_.subtotals_top, EntryType::ParentItem});
      walk(node.children, b + 1, k, exp);
      if (p_.subtotals && !p_.subtotals_top) {
        LabelCell t = lc;
        t.value = Value::text(fmt::format("{} Total", label));
        t.number_format.reset();
        entries_.push_back(RowEntry{exp, k, {std::move(t)}, false, true, EntryType::Subtotal});
      }
    } else if (pending) {
      entries_.push_back(RowEntry{std::nullopt, k, {lc}, false, false, EntryType::ParentItem});
      // The values level lies below this leaf, so each value field gets its own leaf row under it.
      // Outline places them at depth vpos_, the other layouts at b + 1.
      value_rows(p_.layout == PivotLayout::Outline ? vpos_ : b + 1, nullptr, b + 1, k);
    } else {
      // A collapsed item is a leaf row but keeps the parent-item look.
      EntryType t = is_collapsed ? EntryType::ParentItem : EntryType::Item;
      entries_.push_back(RowEntry{exp, k, {lc}, true, true, t});
    }
  }
}

void Builder::value_rows(size_t d, const std::vector<ItemNode>* nodes, size_t b, const AxisKey& key) {
  for (uint32_t j = 0; j < V(); ++j) {
    LabelCell c = place(LabelCell{Value::text(caption(j)), 0, 0, std::nullopt}, d);
    // With no deeper items, each caption row is itself a leaf row showing its value. Otherwise it
    // is a parent row, and the subtree below it shows only value j.
    if (!nodes || nodes->empty()) {
      entries_.push_back(RowEntry{j, key, {std::move(c)}, true, true, EntryType::Item});
    } else {
      entries_.push_back(RowEntry{j, key, {std::move(c)}, false, false, EntryType::ParentItem});
      walk(*nodes, b, key, j);
    }
  }
}

void Builder::walk_tab(const std::vector<ItemNode>& nodes, size_t b, const AxisKey& key,
                       std::optional<uint32_t> exp, const std::vector<LabelCell>& pending_in) {
  const size_t d = b + (exp ? 1 : 0);
  const bool pending = vor_ && !exp;
  if (pending && b == vpos_) {
    tab_value_rows(d, &nodes, b, key, pending_in);
    return;
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    const ItemNode& node = nodes[i];
    AxisKey k = key;
    k.push_back(node.item);
    auto [cell, label] = label_cell(b, node.item);
    cell.column = uint32_t(d);
    // Only the first child inherits the ancestors' pending labels, so each ancestor label appears
    // once on the first row of its group. For example East with cities A and B gives a row "East,
    // A" and then a row "B".
    std::vector<LabelCell> pend = i == 0 ? pending_in : std::vector<LabelCell>{};
    pend.push_back(cell);
    bool leaf = b + 1 >= N() || collapsed(true, b, node.item);
    if (!leaf) {
      walk_tab(node.children, b + 1, k, exp, pend);
      if (p_.subtotals) {
        LabelCell at = cell;
        if (pending) {
          subtotal_entries(k, at, label);
        } else {
          at.value = Value::text(fmt::format("{} Total", label));
          at.number_format.reset();
          entries_.push_back(RowEntry{exp, k, {std::move(at)}, false, true, EntryType::Subtotal});
        }
      }
    } else if (pending) {
      // The caption rows for each value start at column vpos_ and take the pending labels along.
      tab_value_rows(vpos_, nullptr, b + 1, k, pend);
    } else {
      entries_.push_back(RowEntry{exp, k, std::move(pend), true, true, EntryType::Item});
    }
  }
}

void Builder::tab_value_rows(size_t d, const std::vector<ItemNode>* nodes, size_t b, const AxisKey& key,
                             const std::vector<LabelCell>& pending_in) {
  for (uint32_t j = 0; j < V(); ++j) {
    // As in walk_tab, only the first caption row carries the inherited labels.
    std::vector<LabelCell> pend = j == 0 ? pending_in : std::vector<LabelCell>{};
    pend.push_back(LabelCell{Value::text(caption(j)), uint32_t(d), 0, std::nullopt});
    if (!nodes || nodes->empty())
      entries_.push_back(RowEntry{j, key, std::move(pend), true, true, EntryType::Item});
    else
      walk_tab(*nodes, b, key, j, pend);
  }
}

void Builder::column_walk(const std::vector<ItemNode>& nodes, size_t k, const AxisKey& key) {
  for (const ItemNode& node : nodes) {
    AxisKey next = key;
    next.push_back(node.item);
    // Leaves and collapsed items become columns; an expanded item's subtotal column comes after
    // its children.
    if (k + 1 >= C() || collapsed(false, k, node.item)) {
      col_entries_.push_back(ColumnEntry{next, EntryType::Item});
    } else {
      column_walk(node.children, k + 1, next);
      if (p_.subtotals) col_entries_.push_back(ColumnEntry{next, EntryType::Subtotal});
    }
  }
}

std::expected<PivotReport, std::string> Builder::run(size_t sheet, const PivotSource* resolved_source) {
  if (usable(wb_, p_.source, sheet, resolved_source)) {
    // The caller's source is used only when usable confirms it, so src_ never points at a source
    // that no longer matches.
    src_ = resolved_source;
  } else {
    auto resolved = resolve_source(wb_, p_.source, sheet);
    if (!resolved) return std::unexpected(resolved.error());
    owned_ = std::move(*resolved);
  }
  // Columns without a recorded format fall back to "General".
  auto fmt_of = [&](size_t col) { return col < src_->formats.size() ? src_->formats[col] : std::string("General"); };
  for (const PivotField& f : p_.rows)
    if (auto c = field_position(src_->names, f.source_col)) rows_.push_back(AxisField{*c, &f, fmt_of(*c)});
  for (const PivotField& f : p_.columns)
    if (auto c = field_position(src_->names, f.source_col)) cols_.push_back(AxisField{*c, &f, fmt_of(*c)});
  // At most kMaxCalcFields calculated fields are recognised by name.
  for (size_t i = 0; i < p_.calculated_fields.size() && i < kMaxCalcFields; ++i)
    calc_names_.push_back(p_.calculated_fields[i].name);
  for (const PivotValue& v : p_.values)
    if (auto ref = field_index_by_name(src_->names, calc_names_, v)) slots_.push_back(*ref);
  bool any_calc = std::any_of(slots_.begin(), slots_.end(), [](const ValueFieldRef& s) { return s.calculated; });
  if (any_calc) {
    calc_ = compile_calc_fields(p_, src_->names);
    for (const ValueFieldRef& s : slots_) {
      if (!s.calculated) continue;
      for (const std::string& name : calc_field_sources(calc_, s.index)) {
        auto c = field_position(src_->names, name);
        // Input columns are collected without duplicates across all calculated value fields.
        if (c && std::find(inputs_.begin(), inputs_.end(), *c) == inputs_.end()) inputs_.push_back(*c);
      }
    }
  }
  // The axis and value limits are checked after unresolved fields have been dropped.
  if (N() + C() > kMaxAxisFields)
    return std::unexpected(fmt::format("A PivotTable can have at most {} row and column fields.", kMaxAxisFields));
  if (V() > kMaxValueFields)
    return std::unexpected(fmt::format("A PivotTable can have at most {} value fields.", kMaxValueFields));
  std::vector<FilterFieldRef> area_filters;
  for (const PivotFilter& f : p_.filters)
    if (auto ref = filter_field_by_name(src_->names, p_, f); ref && ref->filter_only) area_filters.push_back(*ref);

  if (auto ok = read_rows(); !ok) return std::unexpected(ok.error());
  row_tree_ = tree(row_trie_, 0, rows_, row_items_);
  col_tree_ = tree(col_trie_, 0, cols_, col_items_);
  formats_ = value_number_formats(slots_, src_->formats);

  // Values go on rows only when the option is set and there are at least two value fields.
  vor_ = p_.values_on_rows && V() >= 2;
  if (vor_) {
    size_t cap = std::min(p_.values_position.value_or(p_.rows.size()), p_.rows.size());
    vpos_ = 0;
    // Only row fields that resolve are counted, so vpos_ indexes rows_. For example rows Region, a
    // missing field and City with values_position 2 give vpos_ = 1.
    for (size_t i = 0; i < cap; ++i)
      if (field_position(src_->names, p_.rows[i].source_col)) ++vpos_;
  }
  levels_ = N() + (vor_ ? 1 : 0);
  const bool outline_like = p_.layout != PivotLayout::Compact;
  // Label columns: one per level in outline and tabular, one in compact, and one for the caption
  // when there are only column fields.
  const size_t L = levels_ > 0 ? (outline_like ? levels_ : 1) : (C() > 0 ? 1 : 0);

  // Row entries.
  if (levels_ == 0) {
    // With no row levels, a single entry with an empty key shows the totals for each column.
    entries_.push_back(RowEntry{std::nullopt, {}, {}, true, true, EntryType::Item});
  } else {
    if (p_.layout == PivotLayout::Tabular) walk_tab(row_tree_, 0, {}, std::nullopt, {});
    else walk(row_tree_, 0, {}, std::nullopt);
    if (p_.grand_totals_cols && N() >= 1) {
      // With values on rows, the grand total is split into one "Total <caption>" row per value
      // field.
      if (vor_) {
        for (uint32_t j = 0; j < V(); ++j)
          entries_.push_back(RowEntry{j, {}, {LabelCell{Value::text(fmt::format("Total {}", caption(j))), 0, 0, {}}},
                                      false, true, EntryType::GrandTotal});
      } else {
        entries_.push_back(RowEntry{std::nullopt, {}, {LabelCell{Value::text("Grand Total"), 0, 0, {}}}, false, true,
                                    EntryType::GrandTotal});
      }
    }
  }
  // Column entries and data columns.
  if (C() > 0) {
    column_walk(col_tree_, 0, {});
    if (p_.grand_totals_rows) col_entries_.push_back(ColumnEntry{{}, EntryType::GrandTotal});
  } else {
    // Without column fields, one column entry with an empty key stands for the whole column axis.
    col_entries_.push_back(ColumnEntry{{}, EntryType::Item});
  }
  for (size_t e = 0; e < col_entries_.size(); ++e) {
    if (!vor_) {
      // Each column entry gets one data column per value field. Without values but with column
      // fields it gets a single empty column, and with values on rows a single column whose slot
      // comes from each row.
      if (V() > 0)
        for (uint32_t j = 0; j < V(); ++j) data_cols_.push_back(DataColumn{e, j});
      else if (C() > 0)
        data_cols_.push_back(DataColumn{e, std::nullopt});
    } else {
      data_cols_.push_back(DataColumn{e, std::nullopt});
    }
    if (data_cols_.size() > kMaxDataColumns) return std::unexpected(std::string(kWillNotFit));
  }

  PivotReport rep;
  // Filter rows need two columns, one for the name and one for the selection.
  rep.width = uint32_t(std::max<size_t>(L + data_cols_.size(), area_filters.empty() ? 1 : 2));
  if (levels_ > 0) rep.label_column = uint32_t(outline_like ? levels_ - 1 : 0);
  for (const FilterFieldRef& f : area_filters) {
    auto r = rep.push_row(ReportRowKind::Filter);
    if (!r) return std::unexpected(r.error());
    const auto& sel = f.filter->selected;
    // The selection shows "(All)" when there is none, the one item when there is exactly one, and
    // "(Multiple Items)" otherwise.
    std::string shown = !sel ? "(All)" : sel->size() == 1 ? (*sel)[0] : "(Multiple Items)";
    rep.set_cell(*r, 0, Value::text(src_->names[f.column]), ReportCellKind::Filter);
    rep.set_cell(*r, 1, Value::text(shown), ReportCellKind::Filter);
  }
  if (!area_filters.empty()) {
    if (auto r = rep.push_row(ReportRowKind::Spacer); !r) return std::unexpected(r.error());
  }
  // The rows above this index are filter and spacer rows; place_report puts this row on the
  // anchor.
  rep.first_header_row = uint32_t(rep.rows.size());
  // With no fields at all, the report is a single placeholder row with no label column.
  if (N() == 0 && C() == 0 && V() == 0) {
    auto r = rep.push_row(ReportRowKind::Placeholder);
    if (!r) return std::unexpected(r.error());
    rep.set_cell(*r, 0, Value::text(fmt::format("{} — choose fields", p_.name)), ReportCellKind::Placeholder);
    rep.label_column.reset();
    return rep;
  }

  // Header block.
  auto r0 = rep.push_row(ReportRowKind::Header);
  if (!r0) return std::unexpected(r0.error());
  auto row_headers = [&](uint32_t row) {
    if (levels_ == 0 || !p_.show_headers) return;
    if (!outline_like) {
      rep.set_cell(row, 0, Value::text("Row Labels"), ReportCellKind::Caption);
      return;
    }
    uint32_t col = 0;
    for (size_t i = 0; i <= N(); ++i) {
      if (vor_ && i == vpos_) rep.set_cell(row, col++, Value::text("Values"), ReportCellKind::Caption);
      if (i < N()) rep.set_cell(row, col++, Value::text(rows_[i].field->source_col), ReportCellKind::Caption);
    }
  };
  // Data column d sits at grid column Lc + d.
  const uint32_t Lc = uint32_t(L);
  if (C() > 0) {
    // A single value field's caption goes in the top-left header cell.
    if (L > 0 && V() == 1) rep.set_cell(*r0, 0, Value::text(caption(0)), ReportCellKind::Caption);
    if (p_.show_headers)
      rep.set_cell(*r0, Lc, Value::text(outline_like ? cols_[0].field->source_col : std::string("Column Labels")),
                   ReportCellKind::Caption);
    // hr[0] holds the captions, hr[k + 1] the labels of column level k, and rv, when present, the
    // value captions.
    std::vector<uint32_t> hr{*r0};
    for (size_t k = 0; k < C(); ++k) {
      auto r = rep.push_row(ReportRowKind::Header);
      if (!r) return std::unexpected(r.error());
      hr.push_back(*r);
    }
    std::optional<uint32_t> rv;
    if (V() >= 2 && !vor_) {
      auto r = rep.push_row(ReportRowKind::Header);
      if (!r) return std::unexpected(r.error());
      rv = *r;
    }
    for (size_t d = 0; d < data_cols_.size(); ++d) {
      const DataColumn& dc = data_cols_[d];
      const ColumnEntry& ce = col_entries_[dc.entry];
      const uint32_t gc = Lc + uint32_t(d);
      const bool per_value = V() >= 2 && dc.slot;
      if (ce.type == EntryType::GrandTotal) {
        // Grand-total labels sit on the first level's row.
        rep.set_cell(hr[1], gc, Value::text(per_value ? fmt::format("Total {}", caption(*dc.slot)) : "Grand Total"),
                     ReportCellKind::ColumnLabel);
      } else if (ce.type == EntryType::Subtotal) {
        size_t n = ce.key.size();
        // A subtotal label goes on the row of its own level, n being its key length.
        const std::string& label = col_items_[n - 1].items[ce.key.back()].label;
        rep.set_cell(hr[n], gc,
                     Value::text(per_value ? fmt::format("{} {}", label, caption(*dc.slot))
                                           : fmt::format("{} Total", label)),
                     ReportCellKind::ColumnLabel);
      } else {
        for (size_t k = 0; k < ce.key.size(); ++k) {
          if (d > 0) {
            const ColumnEntry& prev = col_entries_[data_cols_[d - 1].entry];
            // A level's label is left out when the previous data column shares the key up to that
            // level, so "2020" above (2020, Q1) and (2020, Q2) is written only once.
            if (prev.type != EntryType::GrandTotal && prev.key.size() >= k + 1 &&
                std::equal(prev.key.begin(), prev.key.begin() + long(k) + 1, ce.key.begin()))
              continue;
          }
          const PivotItem& it = col_items_[k].items[ce.key[k]];
          std::optional<std::string> nf;
          if (it.formatted) nf = cols_[k].format;
          rep.set_cell(hr[k + 1], gc, it.value, ReportCellKind::ColumnLabel, 0, std::move(nf));
        }
        if (per_value && rv) rep.set_cell(*rv, gc, Value::text(caption(*dc.slot)), ReportCellKind::ColumnLabel);
      }
    }
    // The row field captions share the last header row, directly above the data rows.
    row_headers(uint32_t(rep.rows.size() - 1));
  } else {
    row_headers(*r0);
    for (size_t d = 0; d < data_cols_.size(); ++d) {
      const DataColumn& dc = data_cols_[d];
      if (dc.slot) rep.set_cell(*r0, Lc + uint32_t(d), Value::text(caption(*dc.slot)), ReportCellKind::Caption);
      else if (vor_) rep.set_cell(*r0, Lc + uint32_t(d), Value::text("Total"), ReportCellKind::Caption);
    }
  }

  // Data rows.
  for (const RowEntry& e : entries_) {
    ReportRowKind kind = e.type == EntryType::Item         ? ReportRowKind::Item
                         : e.type == EntryType::ParentItem ? ReportRowKind::ParentItem
                         : e.type == EntryType::Subtotal   ? ReportRowKind::Subtotal
                                                           : ReportRowKind::GrandTotal;
    ReportCellKind label_kind = e.type == EntryType::Subtotal     ? ReportCellKind::Subtotal
                                : e.type == EntryType::GrandTotal ? ReportCellKind::GrandTotal
                                                                  : ReportCellKind::RowLabel;
    ReportCellKind value_kind = label_kind == ReportCellKind::RowLabel ? ReportCellKind::Value : label_kind;
    auto r = rep.push_row(kind);
    if (!r) return std::unexpected(r.error());
    // Leaf rows are recorded whenever values exist; subtotal and grand-total rows are not.
    if (e.leaf && V() > 0) rep.value_rows.push_back(*r);
    for (const LabelCell& lc : e.labels) rep.set_cell(*r, lc.column, lc.value, label_kind, lc.indent, lc.number_format);
    // Rows that do not show values get only their labels.
    if (!e.shows_values) continue;
    for (size_t d = 0; d < data_cols_.size(); ++d) {
      // A column's own slot wins; otherwise the row entry's slot applies, and with neither the
      // cell stays blank.
      std::optional<uint32_t> slot = data_cols_[d].slot ? data_cols_[d].slot : e.slot;
      if (!slot || *slot >= V()) continue;
      const ColumnEntry& ce = col_entries_[data_cols_[d].entry];
      auto v = cell_value(e.key, ce.key, *slot);
      if (!v) continue;
      rep.set_cell(*r, Lc + uint32_t(d), show_as(std::move(*v), e.key, ce.key, *slot), value_kind, 0, formats_[*slot]);
    }
  }

  // Series labels.
  if (V() > 0) {
    for (size_t d = 0; d < data_cols_.size(); ++d) {
      const DataColumn& dc = data_cols_[d];
      const ColumnEntry& ce = col_entries_[dc.entry];
      // Only plain item columns become chart series; subtotal and grand-total columns are skipped.
      if (ce.type != EntryType::Item) continue;
      std::vector<std::string> parts;
      for (size_t k = 0; k < ce.key.size(); ++k) {
        const auto& items = col_items_[k].items;
        parts.push_back(ce.key[k] < items.size() ? items[ce.key[k]].label : std::string());
      }
      // The caption is added when there are several value fields or no column labels. Example:
      // "2020 - Q1 - Sum of Sales".
      if (dc.slot && (V() > 1 || parts.empty())) parts.push_back(caption(*dc.slot));
      else if (!dc.slot && parts.empty()) parts.emplace_back("Total");
      std::string label;
      for (size_t i = 0; i < parts.size(); ++i) label += (i ? " - " : "") + parts[i];
      // Each series is stored with its grid column, counted from the report's left edge.
      rep.series.emplace_back(Lc + uint32_t(d), std::move(label));
    }
  }
  return rep;
}

}  // namespace

std::expected<PivotReport, std::string> build_report(const Workbook& wb, const PivotTable& p, size_t sheet,
                                                     const PivotSource* resolved_source) {
  // A fresh Builder is made for each call, so none of its caches outlive one build.
  Builder b(wb, p);
  return b.run(sheet, resolved_source);
}

}  // namespace tabryn::pivot
