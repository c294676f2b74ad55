// Custom views: named records of the active sheet, the selection, the zoom and the frozen panes, kept
// in the workbook's "_tb_custom_views" store and shown again through the ordinary view commands.
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "cmd/extra.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/hidden_names.h"
#include "tabryn/engine/ops/hidden_store.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::extra {

namespace {

using Freeze = std::optional<std::pair<uint32_t, uint32_t>>;

constexpr std::string_view kId = "view.customViews";

// A missing or non-object store reads as an empty object, so lookups and inserts below always work
// on an object.
nlohmann::json views_of(const Workbook& book) {
  nlohmann::json v = store::read_hidden_store(book.names, kCustomViewsStoreName);
  return v.is_object() ? v : nlohmann::json::object();
}

// A JSON number written without fraction or exponent and not negative.
std::optional<uint64_t> whole_number(const nlohmann::json& j) {
  // For example, 3 gives 3, while -1 and 2.0 give none, since a float is never accepted.
  if (j.is_number_unsigned()) return j.get<uint64_t>();
  if (j.is_number_integer() && j.get<int64_t>() >= 0) return static_cast<uint64_t>(j.get<int64_t>());
  return std::nullopt;
}

// The selection as "A1,B2:C3,D:D,4:6".
std::string selection_text(const Selection& s) {
  // Ranges are joined in selection order, and an empty selection gives an empty string.
  std::string out;
  for (const RangeRef& r : s.ranges) {
    if (!out.empty()) out.push_back(',');
    out += r.fmt_a1();
  }
  return out;
}

// The whole views object replaces the stored one in a single commit.
std::expected<void, CmdError> write_views(Engine& engine, const nlohmann::json& views) {
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    store::write_hidden_store(tx.book, kCustomViewsStoreName, views);
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

// The frozen panes a record asks for: a pair of whole numbers that fit 32 bits, else none.
Freeze freeze_of(const nlohmann::json& f) {
  // Elements past the second are ignored. For example, [2, 1] gives (2, 1), while [2] and [-1, 0]
  // give none.
  if (!f.is_array() || f.size() < 2) return std::nullopt;
  const auto rows = whole_number(f[0]);
  const auto cols = whole_number(f[1]);
  if (!rows || !cols || *rows > UINT32_MAX || *cols > UINT32_MAX) return std::nullopt;
  return std::pair{static_cast<uint32_t>(*rows), static_cast<uint32_t>(*cols)};
}

// The sheet is activated first, so the selection, zoom and freeze that follow land on the view's
// sheet. A field is applied only when its value has the right type. The first failing step returns
// its error, and the steps before it stay applied. A non-object view does nothing.
std::expected<void, CmdError> show_view(Engine& engine, const nlohmann::json& view) {
  if (!view.is_object()) return {};
  if (const nlohmann::json* s = params::get(view, "sheet"); s && whole_number(*s)) {
    if (auto r = engine.run_command("sheet.activate", nlohmann::json{{"sheet", *whole_number(*s)}}); !r) {
      return std::unexpected(std::move(r.error()));
    }
  }
  if (const nlohmann::json* sel = params::get(view, "selection"); sel && sel->is_string()) {
    if (auto r = engine.run_command("selection.set", nlohmann::json{{"range", *sel}}); !r) {
      return std::unexpected(std::move(r.error()));
    }
  }
  if (const nlohmann::json* z = params::get(view, "zoom"); z && whole_number(*z)) {
    if (auto r = engine.run_command("view.zoom", nlohmann::json{{"percent", *whole_number(*z)}}); !r) {
      return std::unexpected(std::move(r.error()));
    }
  }
  // A `freeze` key that is present but null or malformed clears the frozen panes, because
  // freeze_of then yields none. Only an absent key leaves them as they are.
  if (const nlohmann::json* f = params::get(view, "freeze")) {
    const Freeze freeze = freeze_of(*f);
    auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
      Sheet* sheet = tx.book.sheet_mut(tx.book.active_sheet);
      if (!sheet) return std::unexpected(CmdError::message("no such sheet"));
      sheet->freeze = freeze;
      return {};
    });
    if (!done) return std::unexpected(std::move(done.error()));
  }
  return {};
}

}  // namespace

// At most one action runs: `save`, then `show`, then `delete`, checked in that order. With none of
// them, the command only returns the stored views.
RunResult custom_views(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  nlohmann::json views = views_of(*doc->book);
  if (auto name = params::get_str(p, "save")) {
    const Workbook& book = *doc->book;
    const Sheet* sheet = book.sheet(book.active_sheet);
    if (!sheet) return std::unexpected(CmdError::no_workbook());
    nlohmann::json freeze = nullptr;
    if (sheet->freeze) freeze = {sheet->freeze->first, sheet->freeze->second};
    // Saving under an existing name, matched exactly, replaces that record.
    views[*name] = {{"freeze", std::move(freeze)},
                    {"selection", selection_text(doc->selection)},
                    {"sheet", book.active_sheet},
                    {"zoom", sheet->zoom}};
    if (auto w = write_views(engine, views); !w) return std::unexpected(std::move(w.error()));
  } else if (auto shown = params::get_str(p, "show")) {
    auto found = views.find(*shown);
    if (found == views.end()) return std::unexpected(CmdError::invalid_params(kId, "no such view"));
    const nlohmann::json view = *found;
    if (auto s = show_view(engine, view); !s) return std::unexpected(std::move(s.error()));
  } else if (auto gone = params::get_str(p, "delete")) {
    // Deleting a name that is not stored still rewrites the store.
    views.erase(*gone);
    if (auto w = write_views(engine, views); !w) return std::unexpected(std::move(w.error()));
  }
  // The active document is fetched again, because the commands and commits above may have changed
  // it.
  doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  // The raw store is returned as read, not the object normalised by views_of.
  return store::read_hidden_store(doc->book->names, kCustomViewsStoreName);
}

}  // namespace tabryn::cmd::extra
