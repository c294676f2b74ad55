// Putting a workbook into a fresh engine and choosing its sheet for the subcommands.
#include "cli.h"
#include "runner.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"

namespace tabryn::cli {

// Makes a new engine and opens `path` in it through the "file.open" command, labelled "Opening
// <path>" for its messages. On failure only the error text comes back and the new engine is
// destroyed, so a caller never holds a half-opened one.
std::expected<std::unique_ptr<Engine>, std::string> open_file(std::string_view path) {
  auto engine = std::make_unique<Engine>();
  auto r = run_file_command(*engine, "file.open", nlohmann::json{{"path", std::string(path)}},
                            "Opening " + std::string(path));
  if (!r) return std::unexpected(std::move(r.error()));
  return engine;
}

// A fresh engine holding one new workbook, for subcommands that need no input file.
std::unique_ptr<Engine> new_engine_with_workbook() {
  auto engine = std::make_unique<Engine>();
  engine->new_workbook();
  return engine;
}

// With no option nothing happens. A value that parse_count accepts is sent as a number unless some
// sheet of the active document has that name, compared by ASCII case alone. For example, "--sheet
// 2" stays the name "2" when a sheet is called "2", and otherwise becomes the number 2. With no
// active document, such a value is always sent as a number.
Outcome activate_sheet(Engine& engine, const std::optional<std::string>& option) {
  if (!option) return {};
  nlohmann::json sheet = *option;
  if (auto index = parse_count(*option)) {
    bool is_a_name = false;
    if (const Document* doc = engine.active_document()) {
      for (const auto& s : doc->book->sheets)
        if (core::ascii_iequals(s->name, *option)) is_a_name = true;
    }
    if (!is_a_name) sheet = static_cast<uint64_t>(*index);
  }
  auto r = run_command(engine, "sheet.activate", nlohmann::json{{"sheet", std::move(sheet)}});
  if (!r) return std::unexpected(std::move(r.error()));
  return {};
}

}  // namespace tabryn::cli
