// The sample catalogue, the build on a private engine and the step runner.
#include <fmt/format.h>

#include "tabryn/engine/engine.h"
#include "tabryn/engine/log.h"
#include "tabryn/engine/sample.h"

namespace tabryn::sample {

namespace {

struct Entry {
  std::string_view key;
  std::string_view title;
  std::string_view sheet;
  bool (*builder)(Engine&);
};

constexpr Entry kCatalogue[] = {
    {"sales", "Quarterly Sales Dashboard", "Sales", sales_dashboard},
    {"budget", "Household Budget", "Budget", monthly_budget},
    {"grades", "Gradebook", "Grades", grades},
};

const Entry* find(std::string_view key) noexcept {
  for (const Entry& e : kCatalogue) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

}  // namespace

std::string_view title(std::string_view key) noexcept {
  const Entry* e = find(key);
  return e ? e->title : "Sample";
}

std::optional<Workbook> build(std::string_view key) {
  const Entry* entry = find(key);
  if (!entry) return std::nullopt;
  // Default preferences on purpose: a sample must not carry the user's name or settings.
  Engine engine;
  Workbook book = Workbook::make();
  book.sheet_mut(0)->name = std::string(entry->sheet);
  engine.documents.push_back(Document::make(std::move(book), std::nullopt, std::string(entry->title)));
  engine.active = engine.documents.size() - 1;

  if (!entry->builder(engine)) return std::nullopt;

  const Document* doc = engine.active_document();
  if (!doc) return std::nullopt;
  // A copy that shares the sheets; it opens on the first sheet with A1 active, whatever the steps
  // selected last.
  Workbook finished = *doc->book;
  finished.active_sheet = 0;
  if (Sheet* first = finished.sheet_mut(0)) first->view_active = CellRef{0, 0};
  return finished;
}

bool run_step(Engine& engine, std::string_view id, nlohmann::json params) {
  auto r = engine.run_command(id, std::move(params));
  if (r) return true;
  engine_log::warn(kLogTarget, fmt::format("sample: {} failed: {}", id, r.error().text()));
  return false;
}

}  // namespace tabryn::sample
