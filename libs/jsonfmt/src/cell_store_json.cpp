// The cell store: {"bands": {band: {"rows": {row: {col: Cell}}}}, "len": n}.
//
// Writing streams straight from the store's bands. Reading collects each band's cells in file order
// and places them in the store: a band or row key given twice keeps only its later entry, as the
// format says, and the store files every row under the band that covers it, keeps no empty cell and
// counts its own cells, whatever "len" and the band keys of the file say. Bands whose keys ascend (as
// the writer gives them) go into the store as soon as each is read, so a read holds one band's cells
// besides the store; a key out of order reads the bands again, all collected first and sorted.
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "cell_json.h"
#include "tabryn/jsonfmt/records.h"
#include "tabryn/model/cell_store.h"
#include "tabryn/model/formula_text_sharing.h"

namespace tabryn::json {
namespace detail {
namespace {

struct RawCell {
  uint32_t row;
  uint32_t col;
  Cell cell;
};

// The cells of one band entry of the file, with the rows as they came.
struct BandCells {
  struct RowSpan {
    uint32_t row;
    size_t begin;
    size_t end;
  };
  std::vector<RawCell> cells;
  std::vector<RowSpan> rows;
  bool ordered = true;  // rows ascending, each row's columns ascending: nothing to sort or drop
};

// The Band record: its one key "rows".
struct BandRead {
  BandCells rows;
};

// The bands as read: placed in `store` while their keys ascend, else every band collected in `bands`.
struct StoreBands {
  CellStore store;
  std::vector<std::pair<uint32_t, BandRead>> bands;
  bool collected = false;
};

struct StoreRead {
  StoreBands bands;
  uint64_t len = 0;
};

// Puts a band's cells in row and column order, keeping the later of two entries for one row (the
// whole row) and for one cell.
void normalise(BandCells& b) {
  if (b.ordered) return;
  std::stable_sort(b.rows.begin(), b.rows.end(),
                   [](const BandCells::RowSpan& x, const BandCells::RowSpan& y) { return x.row < y.row; });
  std::vector<RawCell> out;
  out.reserve(b.cells.size());
  for (size_t i = 0; i < b.rows.size(); ++i) {
    if (i + 1 < b.rows.size() && b.rows[i + 1].row == b.rows[i].row) continue;
    const auto& span = b.rows[i];
    size_t start = out.size();
    for (size_t k = span.begin; k < span.end; ++k) out.push_back(std::move(b.cells[k]));
    std::stable_sort(out.begin() + static_cast<ptrdiff_t>(start), out.end(),
                     [](const RawCell& x, const RawCell& y) { return x.col < y.col; });
    // Of equal columns the last one stands.
    size_t w = start;
    for (size_t k = start; k < out.size(); ++k) {
      if (k + 1 < out.size() && out[k + 1].col == out[k].col) continue;
      if (w != k) out[w] = std::move(out[k]);
      ++w;
    }
    out.resize(w);
  }
  b.cells = std::move(out);
  b.ordered = true;
}

struct RowsCodec {
  static bool read(JsonReader& rd, BandCells& b) {
    b = BandCells{};
    bool have_row = false;
    uint32_t last_row = 0;
    return read_number_map(rd, [&](uint32_t row) {
      if (auto m = row_key_fault(row)) return rd.fail_here(std::move(*m));
      if (have_row && row <= last_row) b.ordered = false;
      have_row = true;
      last_row = row;
      size_t begin = b.cells.size();
      bool have_col = false;
      uint32_t last_col = 0;
      bool ok = read_number_map(rd, [&](uint32_t col) {
        if (auto m = col_key_fault(col)) return rd.fail_here(std::move(*m));
        if (have_col && col <= last_col) b.ordered = false;
        have_col = true;
        last_col = col;
        RawCell rc{row, col, Cell()};
        if (!read_record(rd, record_def<Cell>(), rc.cell)) return false;
        b.cells.push_back(std::move(rc));
        return true;
      });
      b.rows.push_back({row, begin, b.cells.size()});
      return ok;
    });
  }
  // The store is written by write_json<CellStore>, straight from its bands.
  static void write(PrettyJsonWriter&, const BandCells&) {}
};

struct BandsCodec {
  static bool read(JsonReader& rd, StoreBands& bands);
  static void write(PrettyJsonWriter&, const StoreBands&) {}
};

// Places one band's cells (normalised) in the store, as set() on each cell in order would. A row new
// to the store whose cells are all non-empty goes in whole, with one allocation of its exact size.
void place_band(BandCells& b, CellStore& store, std::vector<CellSlot>& row_buf) {
  normalise(b);
  auto& cells = b.cells;
  for (size_t i = 0; i < cells.size();) {
    const uint32_t row = cells[i].row;
    size_t end = i;
    bool any_empty = false;
    while (end < cells.size() && cells[end].row == row) any_empty |= cells[end++].cell.is_empty();
    const bool fresh = store.row_range(row, 0, kLastCol).empty();
    if (fresh && !any_empty) {
      row_buf.clear();
      for (size_t k = i; k < end; ++k) row_buf.emplace_back(cells[k].col, std::move(cells[k].cell));
      store.set_row(row, row_buf);
    } else {
      for (size_t k = i; k < end; ++k) store.set(row, cells[k].col, std::move(cells[k].cell));
    }
    i = end;
  }
}

const RecordDef<BandRead>& band_def() {
  static const FieldDef<BandRead> fields[] = {
      field<RowsCodec, &BandRead::rows>("rows"),
  };
  static const RecordDef<BandRead> def{"Band", fields};
  return def;
}

bool BandsCodec::read(JsonReader& rd, StoreBands& out) {
  out = StoreBands{};
  const JsonReader::Mark start = rd.mark();
  bool have_key = false;
  bool out_of_order = false;
  uint32_t last_key = 0;
  std::vector<CellSlot> row_buf;
  auto band_key_ok = [&](uint32_t key) {
    // The store files each row under its own band, but a band number no row can have is a fault.
    if (key > kLastRow >> kBandShift) {
      return rd.fail_here(fmt::format("invalid value: integer `{}`, expected a band number below {}", key,
                                      (kLastRow >> kBandShift) + 1));
    }
    return true;
  };
  const bool ok = read_number_map(rd, [&](uint32_t key) {
    if (!band_key_ok(key)) return false;
    if (have_key && key <= last_key) {
      // Not a fault of the file: gives this reading up; it starts again, collecting every band.
      out_of_order = true;
      return rd.fail_here("band keys out of order");
    }
    have_key = true;
    last_key = key;
    BandRead b;
    if (!read_record(rd, band_def(), b)) return false;
    place_band(b.rows, out.store, row_buf);
    return true;
  });
  if (!out_of_order) return ok;

  rd.rewind(start);
  out = StoreBands{};
  out.collected = true;
  return read_number_map(rd, [&](uint32_t key) {
    if (!band_key_ok(key)) return false;
    BandRead b;
    if (!read_record(rd, band_def(), b)) return false;
    out.bands.emplace_back(key, std::move(b));
    return true;
  });
}

const RecordDef<StoreRead>& store_def() {
  static const FieldDef<StoreRead> fields[] = {
      field<BandsCodec, &StoreRead::bands>("bands"),
      field<U64Codec, &StoreRead::len>("len"),
  };
  static const RecordDef<StoreRead> def{"CellStore", fields};
  return def;
}

std::string_view number_key(char (&buf)[16], uint32_t v) {
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return {buf, static_cast<size_t>(r.ptr - buf)};
}

}  // namespace

}  // namespace detail

using namespace detail;

template <>
bool read_json<CellStore>(JsonReader& rd, CellStore& out) {
  StoreRead sr;
  if (!read_record(rd, store_def(), sr)) return false;
  if (!sr.bands.collected) {
    out = std::move(sr.bands.store);
    // Formulas filled down are stored as texts: each shape is parsed once and shared.
    share_formula_texts(out);
    return true;
  }
  auto& bands = sr.bands.bands;
  // A band number given twice keeps the later band.
  bool ascending = std::is_sorted(bands.begin(), bands.end(),
                                  [](const auto& a, const auto& b) { return a.first <= b.first; }) &&
                   std::adjacent_find(bands.begin(), bands.end(), [](const auto& a, const auto& b) {
                     return a.first == b.first;
                   }) == bands.end();
  if (!ascending) {
    std::stable_sort(bands.begin(), bands.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  CellStore store;
  std::vector<CellSlot> row_buf;
  for (size_t i = 0; i < bands.size(); ++i) {
    if (i + 1 < bands.size() && bands[i + 1].first == bands[i].first) continue;
    place_band(bands[i].second.rows, store, row_buf);
  }
  out = std::move(store);
  share_formula_texts(out);
  return true;
}

template <>
void write_json<CellStore>(PrettyJsonWriter& w, const CellStore& store) {
  char buf[16];
  const auto& cell_def = record_def<Cell>();
  w.begin_object();
  w.write_key("bands");
  w.begin_object();
  for (const auto& entry : store.bands()) {
    w.write_key(number_key(buf, entry.number));
    w.begin_object();
    w.write_key("rows");
    w.begin_object();
    for (const auto& row : entry.band->rows) {
      w.write_key(number_key(buf, row.row));
      w.begin_object();
      for (const auto& slot : row.cells) {
        w.write_key(number_key(buf, slot.col));
        write_record<Cell>(w, cell_def, slot);
      }
      w.end_object();
    }
    w.end_object();
    w.end_object();
  }
  w.end_object();
  w.write_key("len");
  w.write_unsigned(store.len());
  w.end_object();
}

}  // namespace tabryn::json
