// The cell store: {"bands": {band: {"rows": {row: {col: Cell}}}}, "len": n}.
//
// Writing streams straight from the store's bands. Reading collects each band's cells in file order
// and then places them in a new store: a band or row key given twice keeps only its later entry, as
// the format says, and the store files every row under the band that covers it, keeps no empty cell
// and counts its own cells, whatever "len" and the band keys of the file say.
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "cell_json.h"
#include "tabryn/jsonfmt/records.h"
#include "tabryn/model/cell_store.h"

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

struct StoreRead {
  std::vector<std::pair<uint32_t, BandRead>> bands;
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
  static bool read(JsonReader& rd, std::vector<std::pair<uint32_t, BandRead>>& bands);
  static void write(PrettyJsonWriter&, const std::vector<std::pair<uint32_t, BandRead>>&) {}
};

const RecordDef<BandRead>& band_def() {
  static const FieldDef<BandRead> fields[] = {
      field<RowsCodec, &BandRead::rows>("rows"),
  };
  static const RecordDef<BandRead> def{"Band", fields};
  return def;
}

bool BandsCodec::read(JsonReader& rd, std::vector<std::pair<uint32_t, BandRead>>& bands) {
  bands.clear();
  return read_number_map(rd, [&](uint32_t key) {
    // The store files each row under its own band, but a band number no row can have is a fault.
    if (key > kLastRow >> kBandShift) {
      return rd.fail_here(fmt::format("invalid value: integer `{}`, expected a band number below {}", key,
                                      (kLastRow >> kBandShift) + 1));
    }
    BandRead b;
    if (!read_record(rd, band_def(), b)) return false;
    bands.emplace_back(key, std::move(b));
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
  // A band number given twice keeps the later band.
  bool ascending = std::is_sorted(sr.bands.begin(), sr.bands.end(),
                                  [](const auto& a, const auto& b) { return a.first <= b.first; }) &&
                   std::adjacent_find(sr.bands.begin(), sr.bands.end(), [](const auto& a, const auto& b) {
                     return a.first == b.first;
                   }) == sr.bands.end();
  if (!ascending) {
    std::stable_sort(sr.bands.begin(), sr.bands.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  CellStore store;
  for (size_t i = 0; i < sr.bands.size(); ++i) {
    if (i + 1 < sr.bands.size() && sr.bands[i + 1].first == sr.bands[i].first) continue;
    BandCells& b = sr.bands[i].second.rows;
    normalise(b);
    for (auto& rc : b.cells) store.set(rc.row, rc.col, std::move(rc.cell));
  }
  out = std::move(store);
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
