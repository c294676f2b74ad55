// The two settings commands of the File page: document properties (the family's one undoable
// command) and the calculation options reply.
#include <cmath>

#include "cmd/file_commands.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"
#include "tabryn/jsonfmt/workbook_json.h"

namespace tabryn::cmd::file {

// The whole edit runs inside one commit, so it becomes a single undo step. The reply holds every
// property after the change, not only those that were passed.
Reply properties(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return engine.commit([&](EditTx& tx) -> Reply {
    DocProps& p = tx.book.props;
    const std::pair<std::string_view, std::string*> fields[] = {
        {"title", &p.title},     {"subject", &p.subject},   {"author", &p.author},
        {"company", &p.company}, {"keywords", &p.keywords}, {"description", &p.description},
    };
    for (const auto& [key, field] : fields) {
      if (auto text = params::get_str(params, key)) *field = std::move(*text);
    }
    return json::to_json_value<DocProps>(p);
  });
}

// The request is queued before the document check, so the front end is asked to open Options even
// with no workbook.
Reply options(Engine& engine, const CommandDef&, const nlohmann::json&) {
  queue_request(engine, "options", nlohmann::json::object());
  const Document* d = engine.active_document();
  if (!d) return nlohmann::json{{"calculation", nullptr}};
  const CalcSettings& c = d->book->calc;
  std::string_view mode;
  // The switch has no default, so a mode not listed here leaves `mode` empty.
  switch (c.mode) {
    case CalcMode::Automatic: mode = "automatic"; break;
    case CalcMode::AutomaticExceptTables: mode = "automaticExceptTables"; break;
    case CalcMode::Manual: mode = "manual"; break;
  }
  nlohmann::json calc = nlohmann::json::object();
  calc["iterative"] = c.iterative;
  // JSON numbers cannot hold infinity or NaN, so a non-finite limit is reported as null.
  calc["maxChange"] = std::isfinite(c.max_change) ? nlohmann::json(c.max_change) : nlohmann::json(nullptr);
  calc["maxIterations"] = uint64_t{c.max_iterations};
  calc["mode"] = mode;
  return nlohmann::json{{"calculation", std::move(calc)}};
}

}  // namespace tabryn::cmd::file
