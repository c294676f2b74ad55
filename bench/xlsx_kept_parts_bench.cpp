// Opening and saving a workbook that keeps 4,096 custom XML parts of 64 KiB each (256 MiB, the whole
// keep budget): the parts are read once and their bytes shared by the model's records and the
// writer's archive, never copied. Each run checks that every part was kept and that a saved part
// reads back byte for byte; peak resident memory is reported as a counter (run one benchmark per
// process to read it for that benchmark alone).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/kept_content.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/workbook_read.h"
#include "tabryn/xlsx/workbook_writer.h"

namespace {

using namespace tabryn;

constexpr size_t kParts = 4096;
constexpr size_t kPartBytes = 65536;

double peak_rss_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_maxrss) / 1024.0;
}

// Part i: "<d>", pseudo-random hexadecimal digits (about half compressible) and "</d>".
std::string part_text(size_t i) {
  std::mt19937_64 random(i + 1);
  std::string out = "<d>";
  out.reserve(kPartBytes);
  while (out.size() < kPartBytes - 4) out += "0123456789abcdef"[random() & 15];
  return out + "</d>";
}

std::string package_with_kept_parts() {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string rels_open =
      decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  std::string book_rels = rels_open + "<Relationship Id=\"rId1\" Type=\"" + rns +
                          "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
  std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml", decl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                     "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
      {"_rels/.rels", rels_open + "<Relationship Id=\"rId1\" Type=\"" + rns +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", decl + "<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rns +
                              "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/worksheets/sheet1.xml", decl + "<worksheet xmlns=\"" + ns + "\"><sheetData/></worksheet>"},
  };
  for (size_t i = 1; i <= kParts; ++i) {
    book_rels += "<Relationship Id=\"rId" + std::to_string(i + 1) + "\" Type=\"" + rns +
                 "/customXml\" Target=\"../customXml/item" + std::to_string(i) + ".xml\"/>";
    parts.emplace_back("customXml/item" + std::to_string(i) + ".xml", part_text(i));
  }
  parts.emplace_back("xl/_rels/workbook.xml.rels", book_rels + "</Relationships>");
  auto zip = package::write_zip(parts);
  if (!zip) {
    std::fprintf(stderr, "package writer failed\n");
    std::abort();
  }
  return std::move(*zip);
}

const std::string& source_package() {
  static const std::string bytes = package_with_kept_parts();
  return bytes;
}

bool kept_everything(const Workbook& wb) {
  const KeptContent* kept = passthrough::kept_of(wb.passthrough);
  return kept != nullptr && kept->parts.size() == kParts && kept->parts.back().data->size() == kPartBytes;
}

bool saved_part_reads_back(const std::string& saved) {
  auto pkg = package::open_zip(saved);
  if (!pkg || pkg->part_index.size() < kParts + 4) return false;
  auto last = package::read_part(*pkg, "customXml/item4096.xml", kPartBytes);
  return last && *last && **last == part_text(kParts);
}

void BM_OpenKeptParts(benchmark::State& state) {
  const std::string& bytes = source_package();
  for (auto _ : state) {
    auto read = xlsx::read_workbook(bytes);
    if (!read || !kept_everything(read->workbook)) {
      state.SkipWithError("the parts were not all kept");
      return;
    }
    benchmark::DoNotOptimize(read);
  }
  state.counters["package_MB"] = double(bytes.size()) / 1e6;
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_OpenKeptParts)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

void BM_SaveKeptParts(benchmark::State& state) {
  auto read = xlsx::read_workbook(source_package());
  if (!read || !kept_everything(read->workbook)) {
    state.SkipWithError("the parts were not all kept");
    return;
  }
  const double before = peak_rss_mb();
  std::string saved;
  for (auto _ : state) {
    std::string().swap(saved);  // one saved package alive at a time
    auto bytes = xlsx::write_workbook(read->workbook, xlsx::PackageKind::Xlsx);
    if (!bytes) {
      state.SkipWithError("save failed");
      return;
    }
    saved = std::move(*bytes);
    benchmark::DoNotOptimize(saved);
  }
  state.counters["saved_MB"] = double(saved.size()) / 1e6;
  state.counters["peak_rss_MB"] = peak_rss_mb();
  state.counters["peak_before_save_MB"] = before;
  if (!saved_part_reads_back(saved)) state.SkipWithError("a saved part does not read back");
}
// The archive is deflated on several threads: CPU time counts them all.
BENCHMARK(BM_SaveKeptParts)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
