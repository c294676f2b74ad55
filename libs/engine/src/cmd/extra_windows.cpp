// Windows and view modes: a second window on a copy of the workbook, hiding and showing windows, the
// window list, the split shown as frozen panes, and the per-sheet view modes.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "cmd/extra.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::extra {

namespace {

// The name of a new window: the first window's title and ":2".
constexpr std::string_view kNewWindowSuffix = ":2";

bool is_hidden(const Engine& engine, size_t index) {
  return std::find(engine.hidden_windows.begin(), engine.hidden_windows.end(), uint64_t{index}) !=
         engine.hidden_windows.end();
}

std::string_view mode_name(ViewMode mode) {
  switch (mode) {
    case ViewMode::normal: return "normal";
    case ViewMode::pageLayout: return "pageLayout";
    case ViewMode::pageBreakPreview: return "pageBreakPreview";
  }
  return "normal";
}

// Sets the view mode of a sheet in the current workbook, outside a commit: a view setting, saved
// with the sheet, that never makes a saved document count as changed.
RunResult set_view_mode(Engine& engine, const nlohmann::json& p, ViewMode mode) {
  auto sheet = params::resolve_sheet(engine, p);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  if (doc->book->sheet(*sheet) && doc->book->sheet(*sheet)->view != mode) {
    const bool was_clean = !doc->dirty();
    auto book = std::make_shared<Workbook>(*doc->book);
    book->sheet_mut(*sheet)->view = mode;
    doc->book = std::move(book);
    if (was_clean) doc->saved = doc->book;
  }
  return nlohmann::json{{"view", mode_name(mode)}};
}

}  // namespace

RunResult new_window(Engine& engine, const CommandDef&, const nlohmann::json&) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  // The copy has no path of its own, so saving it asks for a file instead of overwriting the file
  // the first window came from.
  Workbook copy = *doc->book;
  Selection selection = doc->selection;
  std::string name = doc->display_name() + std::string(kNewWindowSuffix);
  Document window = Document::make(std::move(copy), std::nullopt, std::move(name));
  window.selection = std::move(selection);
  engine.documents.push_back(std::move(window));
  engine.active = engine.documents.size() - 1;
  return nlohmann::json{{"index", engine.active}};
}

RunResult hide_window(Engine& engine, const CommandDef&, const nlohmann::json&) {
  if (!engine.has_active()) return nlohmann::json(nullptr);
  engine.hidden_windows.push_back(engine.active);
  if (engine.documents.size() > 1) {
    size_t next = 0;
    for (size_t i = 0; i < engine.documents.size(); ++i) {
      if (!is_hidden(engine, i)) {
        next = i;
        break;
      }
    }
    engine.active = next;
  }
  return nlohmann::json(nullptr);
}

RunResult unhide_window(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  uint64_t index = 0;
  if (auto given = params::get_u32(p, "index")) {
    index = *given;
  } else if (!engine.hidden_windows.empty()) {
    index = engine.hidden_windows.back();
  } else {
    return nlohmann::json(nullptr);
  }
  std::erase(engine.hidden_windows, index);
  if (index < engine.documents.size()) engine.active = static_cast<size_t>(index);
  return nlohmann::json(nullptr);
}

RunResult switch_windows(Engine& engine, const CommandDef&, const nlohmann::json&) {
  nlohmann::json out = nlohmann::json::array();
  for (size_t i = 0; i < engine.documents.size(); ++i) {
    out.push_back({{"active", i == engine.active},
                   {"hidden", is_hidden(engine, i)},
                   {"index", i},
                   {"title", engine.documents[i].display_name()}});
  }
  return out;
}

RunResult split_view(Engine& engine, const CommandDef&, const nlohmann::json&) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Sheet* sheet = doc->book->sheet(doc->book->active_sheet);
  const bool frozen = sheet && sheet->freeze;
  return engine.run_command(frozen ? "view.unfreezePanes" : "view.freezePanes", nlohmann::json::object());
}

RunResult view_normal(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  return set_view_mode(engine, p, ViewMode::normal);
}
RunResult view_page_layout(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  return set_view_mode(engine, p, ViewMode::pageLayout);
}
RunResult view_page_break_preview(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  return set_view_mode(engine, p, ViewMode::pageBreakPreview);
}

}  // namespace tabryn::cmd::extra
