// "edit.undo" and "edit.redo": whole shared workbooks move between the document and its two stacks;
// nothing is recalculated, only the dependency graph is rebuilt once per command.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "cmd/edit_commands.h"
#include "recalc_bridge.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::edit {

namespace {

constexpr std::string_view kWatchName = "_tb_watch";

// `steps` when it is a whole non-negative JSON number written without point or exponent, capped at
// 4,294,967,295; anything else, 0 included, means one step.
uint64_t read_steps(const nlohmann::json& params) {
  const nlohmann::json* v = params::get(params, "steps");
  uint64_t n = 1;
  if (v && v->is_number_unsigned()) {
    n = std::min<uint64_t>(v->get<uint64_t>(), std::numeric_limits<uint32_t>::max());
  } else if (v && v->is_number_integer() && v->get<int64_t>() >= 0) {
    n = std::min<uint64_t>(static_cast<uint64_t>(v->get<int64_t>()), std::numeric_limits<uint32_t>::max());
  }
  return std::max<uint64_t>(n, 1);
}

const DefinedName* find_watch(const Workbook& book) {
  for (const DefinedName& n : book.names) {
    if (n.name == kWatchName) return &n;
  }
  return nullptr;
}

// Moves up to `steps` entries from `from` to `to`, swapping each entry's snapshot with the document's.
RunResult step(Engine& engine, const nlohmann::json& params, bool backwards) {
  Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  auto& from = backwards ? doc->undo : doc->redo;
  auto& to = backwards ? doc->redo : doc->undo;
  const uint64_t steps = read_steps(params);

  const WorkbookRef before = doc->book;
  std::string label;
  for (uint64_t taken = 0; taken < steps && !from.empty(); ++taken) {
    UndoEntry e = std::move(from.back());
    from.pop_back();
    to.push_back(UndoEntry{e.label, doc->selection, doc->book});
    doc->book = std::move(e.book);
    doc->selection = std::move(e.selection);
    label = std::move(e.label);
  }
  keep_watch_list(*before, doc->book);
  if (doc->calc) recalc::rebuild_graph(*doc->calc, *doc->book);
  ++doc->generation;
  return nlohmann::json{{backwards ? "undone" : "redone", label}};
}

}  // namespace

void keep_watch_list(const Workbook& before, std::shared_ptr<const Workbook>& restored) {
  const DefinedName* a = find_watch(before);
  const DefinedName* b = find_watch(*restored);
  if (!a && !b) return;
  if (a && b && *a == *b) return;
  std::optional<DefinedName> keep;
  if (a) keep = *a;
  auto copy = std::make_shared<Workbook>(*restored);
  std::erase_if(copy->names, [](const DefinedName& n) { return n.name == kWatchName; });
  if (keep) copy->names.push_back(std::move(*keep));
  restored = std::move(copy);
}

RunResult undo(Engine& engine, const CommandDef&, const nlohmann::json& params) { return step(engine, params, true); }
RunResult redo(Engine& engine, const CommandDef&, const nlohmann::json& params) { return step(engine, params, false); }

}  // namespace tabryn::cmd::edit
