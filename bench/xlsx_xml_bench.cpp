// XML tokenizing and package reading at sheet scale: a 100 MB worksheet part tokenized and parsed
// with streamed rows, and a package of 1,000,000 cells opened, inflated and parsed. Each run checks
// its count of cells; peak resident memory is reported as a counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/xml_tokenizer.h"
#include "tabryn/xlsx/xml_tree.h"

namespace {

using namespace tabryn;

double peak_rss_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_maxrss) / 1024.0;
}

// A worksheet of `rows` rows and `cols` cells each: numbers, shared-string indices and formulas.
std::string worksheet_xml(size_t rows, size_t cols, size_t& cells) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetData>";
  cells = 0;
  for (size_t r = 1; r <= rows; ++r) {
    s += "<row r=\"" + std::to_string(r) + "\" spans=\"1:" + std::to_string(cols) + "\">";
    for (size_t c = 0; c < cols; ++c) {
      // The column letter wraps with c % 26, so references repeat beyond 26 columns. The
      // benchmarks use 12 and 10.
      std::string ref = std::string(1, char('A' + c % 26)) + std::to_string(r);
      // Cells cycle through a number, a shared-string index and a formula. The index equals the
      // column number; with 10 columns that is 1, 4 or 7, inside the 10-string table below.
      switch (c % 3) {
        case 0:
          s += "<c r=\"" + ref + "\"><v>" + std::to_string(r * 7 + c) + ".25</v></c>";
          break;
        case 1:
          s += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(c) + "</v></c>";
          break;
        default:
          // The formula text carries an escaped ampersand and quotes, so the tokenizer decodes an
          // entity in every third cell.
          s += "<c r=\"" + ref + "\" s=\"1\"><f>SUM(A" + std::to_string(r) + ":B" + std::to_string(r) +
               ")&amp;\"x\"</f><v>1</v></c>";
          break;
      }
      ++cells;
    }
    s += "</row>";
  }
  s += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\"/></worksheet>";
  return s;
}

size_t parse_rows(std::string_view xml) {
  size_t cells = 0;
  // Each row element is handed to the handler, which counts its children, the row's cells.
  std::string_view streamed[] = {"row"};
  xml::ElementHandler handler = [&](XmlElement row) -> std::expected<void, XlsxError> {
    cells += row.children.size();
    return {};
  };
  auto root = xml::parse_document(xml, streamed, handler);
  if (!root) {
    std::fprintf(stderr, "parse failed: %s\n", root.error().fmt().c_str());
    std::abort();
  }
  return cells;
}

void BM_TokenizeWorksheet100MB(benchmark::State& state) {
  size_t cells = 0;
  // About 100 MB: 200,000 rows of 12 cells.
  static const std::string xml = worksheet_xml(200000, 12, cells);
  for (auto _ : state) {
    xml::Tokenizer tok(xml);
    xml::Event ev;
    size_t starts = 0;
    // next returns false on failure; error() then tells a failure apart from the end of input.
    while (tok.next(ev) && ev.kind != xml::EventKind::Eof) {
      starts += ev.kind == xml::EventKind::StartTag || ev.kind == xml::EventKind::EmptyTag;
    }
    // Each row has at least its own tag and 12 cell tags, so 13 start tags per row is a lower
    // bound.
    if (!tok.error().empty() || starts < 200000 * 13) std::abort();
    benchmark::DoNotOptimize(starts);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
  state.counters["MB"] = double(xml.size()) / 1e6;
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_TokenizeWorksheet100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ParseWorksheet100MBStreamedRows(benchmark::State& state) {
  size_t cells = 0;
  // A second 100 MB string of its own, built on the first run of this benchmark.
  static const std::string xml = worksheet_xml(200000, 12, cells);
  for (auto _ : state) {
    if (parse_rows(xml) != 200000 * 12) std::abort();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_ParseWorksheet100MBStreamedRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadPackageMillionCells(benchmark::State& state) {
  size_t cells = 0;
  static const std::string zip = [&] {
    size_t n = 0;
    std::string sheet = worksheet_xml(100000, 10, n);
    // Ten shared strings cover the indices 1, 4 and 7 used by a 10-column sheet.
    std::string sst = "<sst count=\"10\" uniqueCount=\"10\">";
    for (int i = 0; i < 10; ++i) sst += "<si><t>text " + std::to_string(i) + "</t></si>";
    sst += "</sst>";
    auto z = package::write_zip({{"[Content_Types].xml", "<Types/>"},
                                 {"xl/sharedStrings.xml", sst},
                                 {"xl/worksheets/sheet1.xml", sheet}});
    if (!z) std::abort();
    return *z;
  }();
  uint64_t inflated = 0;
  for (auto _ : state) {
    auto pkg = package::open_zip(zip);
    if (!pkg) std::abort();
    // The first test fails on a read error, the second when the part is absent.
    auto bytes = package::read_part(*pkg, "xl/worksheets/sheet1.xml", package::kMaxXmlPartBytes);
    if (!bytes || !*bytes) std::abort();
    inflated = (*bytes)->size();
    cells = parse_rows(**bytes);
    // 100,000 rows of 10 cells give 1,000,000.
    if (cells != 1000000) std::abort();
  }
  // The throughput counts the inflated XML, not the compressed archive.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(inflated));
  state.counters["zip_MB"] = double(zip.size()) / 1e6;
  state.counters["xml_MB"] = double(inflated) / 1e6;
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_ReadPackageMillionCells)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
