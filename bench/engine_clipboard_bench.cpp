// The clipboard commands over large blocks, each through Engine::run_command with its commit and
// recalculation: copy and paste "all" of 100,000 cells with formulas and styles, the move of a cut
// that 100,000 formulas refer to, a text paste of 100,000 fields with HTML, reading 16 MiB of HTML,
// and painting formats over 2,000,000 cells.
#include <string>

#include <benchmark/benchmark.h>

#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/clipboard_reader.h"
#include "tabryn/model/formula_cell.h"

namespace {

using namespace tabryn;

// This only flags the benchmark as failed; the calling loop keeps running.
void must(bool ok, benchmark::State& state, const char* what) {
  if (!ok) state.SkipWithError(what);
}

// Rows 1..n of column A hold numbers under a percent style, column B formulas =A{r}*2.
void fill_block(Engine& e, uint32_t n) {
  // Edits a copy of the document's workbook and then swaps that copy in for the whole book.
  auto wb = std::make_shared<Workbook>(*e.active_document()->book);
  Style pct = wb->styles.style(0);
  pct.num_fmt = std::make_shared<const std::string>("0%");
  const uint32_t style = wb->styles.intern(pct);
  Sheet& s = *wb->sheet_mut(0);
  for (uint32_t r = 0; r < n; ++r) {
    s.set_cell(r, 0, Cell(Value::number(r), style));
    // The formula cell starts with an empty value and style 0; for r=0 its text is "=A1*2".
    s.set_cell(r, 1, Cell(Value(), FormulaRef(Formula::parse("=A" + std::to_string(r + 1) + "*2")), 0));
  }
  e.active_document()->book = wb;
}

void BM_CopyPasteAll(benchmark::State& state) {
  // The argument counts cells, so 100,000 cells become 50,000 rows over columns A and B.
  const auto n = static_cast<uint32_t>(state.range(0)) / 2;  // two columns
  for (auto _ : state) {
    // Building and filling the engine are untimed; only the copy and the paste are measured.
    state.PauseTiming();
    Engine e;
    e.new_workbook();
    fill_block(e, n);
    state.ResumeTiming();
    auto c = e.run_command("edit.copy", {{"range", "A1:B" + std::to_string(n)}});
    auto p = e.run_command("edit.pasteSpecial", {{"what", "all"}, {"at", "D1"}});
    state.PauseTiming();
    const Sheet& s = *e.active_document()->book->sheets[0];
    // B's last formula, pasted three columns right into E, must read "D{n}*2" (stored without
    // '='), and the percent style must travel into D.
    must(c && p && s.cells.get(n - 1, 4)->formula->text == "D" + std::to_string(n) + "*2" &&
             s.cells.get(n - 1, 3)->style != 0,
         state, "copy and paste");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(BM_CopyPasteAll)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MoveCut(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Engine e;
    e.new_workbook();
    fill_block(e, n);
    state.ResumeTiming();
    // Cutting A and pasting it at D moves the cells, so the formulas in B that refer to them must
    // now point at D, and A1 must be empty.
    auto c = e.run_command("edit.cut", {{"range", "A1:A" + std::to_string(n)}});
    auto p = e.run_command("edit.paste", {{"at", "D1"}});
    state.PauseTiming();
    const Sheet& s = *e.active_document()->book->sheets[0];
    must(c && p && s.cells.get(n - 1, 1)->formula->text == "D" + std::to_string(n) + "*2" &&
             s.cells.get(0, 0) == nullptr,
         state, "move");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MoveCut)->Arg(100000)->Unit(benchmark::kMillisecond);

// 10 fields per row; every third field a thousands-separated number that the HTML records.
void BM_TextPasteWithHtml(benchmark::State& state) {
  const auto fields = static_cast<size_t>(state.range(0));
  // Ten fields per row, so 100,000 fields make 10,000 rows.
  const size_t rows = fields / 10;
  std::string text, html = "<html><body><table>";
  for (size_t r = 0; r < rows; ++r) {
    html += "<tr>";
    for (size_t c = 0; c < 10; ++c) {
      const std::string v = c % 3 == 0 ? "1,234 kg" : "item " + std::to_string(r * 10 + c);
      text += v;
      text += c == 9 ? '\n' : '\t';
      // Fields 0, 3, 6 and 9 carry x:num="1234" beside the text "1,234 kg"; the check below
      // expects column A of the last row to read as the number 1234.
      html += c % 3 == 0 ? "<td x:num=\"1234\">" + v + "</td>" : "<td>" + v + "</td>";
    }
    html += "</tr>";
  }
  html += "</table></body></html>";
  for (auto _ : state) {
    state.PauseTiming();
    Engine e;
    e.new_workbook();
    state.ResumeTiming();
    auto p = e.run_command("edit.paste", {{"text", text}, {"html", html}, {"at", "A1"}});
    state.PauseTiming();
    const Sheet& s = *e.active_document()->book->sheets[0];
    must(p && s.cell_value(uint32_t(rows - 1), 0).as_number() == 1234.0, state, "text paste");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * fields);
}
BENCHMARK(BM_TextPasteWithHtml)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadHtml(benchmark::State& state) {
  std::string html = "<table>";
  size_t cells = 0;
  // The HTML grows until it comes within 64 bytes of kMaxHtmlBytes; a "<tr>" opens before every
  // eighth cell, and no "</tr>" is written.
  while (html.size() < clipboard::kMaxHtmlBytes - 64) {
    html += cells % 8 == 0 ? "<tr>" : "";
    html += "<td x:num=\"1234.5\" style=\"mso-number-format:0.00\">1&nbsp;234,50 &euro;</td>";
    ++cells;
  }
  html += "</table>";
  size_t read = 0;
  for (auto _ : state) {
    const auto grid = clipboard::parse_html_table(html);
    read = 0;
    for (const auto& row : grid) read += row.size();
    benchmark::DoNotOptimize(read);
  }
  // The cells summed over all the parsed rows must equal the number of cells written.
  must(read == cells, state, "html cells");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(html.size()));
}
BENCHMARK(BM_ReadHtml)->Unit(benchmark::kMillisecond);

void BM_PaintColumns(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Engine e;
    e.new_workbook();
    // A1 gets a percent input, giving it a format to pick up.
    e.run_command("cell.set", {{"cell", "A1"}, {"input", "1.5%"}});
    e.active_document()->selection = Selection::at(CellRef{0, 0});
    // Run with no arguments, formatPainter takes its format from the selection set just above,
    // which is A1.
    e.run_command("edit.formatPainter", {});
    state.ResumeTiming();
    auto p = e.run_command("edit.formatPainter", {{"apply", "A:B"}});
    state.PauseTiming();
    const Sheet& s = *e.active_document()->book->sheets[0];
    // The check expects painting columns A and B to leave 2,000,000 cells, 1,000,000 per column.
    must(p && s.cells.len() == 2000000, state, "paint");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 2000000);
}
BENCHMARK(BM_PaintColumns)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
