// The printing library's per-frame and per-discovery work: the picker's poll with a pending
// discovery, settling the choice over a delivered list, and reading discovery and lpoptions output.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tabryn/print/printer_picker.h"
#include "tabryn/print/printers.h"

using namespace tabryn;

namespace {

std::vector<print::PrinterInfo> make_printers(size_t n) {
  std::vector<print::PrinterInfo> list;
  for (size_t i = 0; i < n; ++i) list.push_back({"Printer " + std::to_string(i), i == n / 2, uint8_t(i % 3)});
  return list;
}

// Every frame while a discovery runs: one empty poll and a repaint request.
void BM_PollPending(benchmark::State& state) {
  print::PrinterPicker picker;
  auto [tx, rx] = core::make_oneshot<std::vector<print::PrinterInfo>>();
  picker.discovery.emplace(std::move(rx));
  size_t repaints = 0;
  print::RepaintAfter repaint = [&](std::chrono::milliseconds) { ++repaints; };
  for (auto _ : state) picker.poll(repaint);
  if (repaints != static_cast<size_t>(state.iterations())) state.SkipWithError("a pending poll did not ask for a repaint");
}
BENCHMARK(BM_PollPending);

// A list arrives and the choice (not listed) falls to the default in the middle of the list.
void BM_SettleChoice(benchmark::State& state) {
  const auto list = make_printers(size_t(state.range(0)));
  print::PrinterPicker picker;
  for (auto _ : state) {
    picker.chosen = "gone";
    auto [tx, rx] = core::make_oneshot<std::vector<print::PrinterInfo>>();
    picker.discovery.emplace(std::move(rx));
    tx.send(list);
    picker.poll({});
    if (picker.chosen != list[list.size() / 2].name) state.SkipWithError("wrong choice");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SettleChoice)->Arg(16)->Arg(256);

void BM_ParseDiscoveryLines(benchmark::State& state) {
  std::string text;
  for (const auto& p : make_printers(size_t(state.range(0))))
    text += (p.is_default ? "*" : "") + p.name + "\t" + (p.duplex == 1 ? "2" : "1") + "\r\n";
  for (auto _ : state) {
    auto list = print::parse_printer_lines(text);
    if (list.size() != size_t(state.range(0))) state.SkipWithError("lost lines");
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_ParseDiscoveryLines)->Arg(256);

// A large PPD's option list with the duplex option last.
void BM_ParseLpoptions(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "Option" + std::to_string(i) + "/Option " + std::to_string(i) + ": *A B C D E F\n";
  text += "Duplex/2-Sided Printing: *None DuplexNoTumble DuplexTumble\n";
  for (auto _ : state) {
    if (print::parse_lpoptions_duplex(text) != 1) state.SkipWithError("duplex not found");
  }
  state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_ParseLpoptions);

}  // namespace

BENCHMARK_MAIN();
