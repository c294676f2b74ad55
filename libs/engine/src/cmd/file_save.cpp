// The file commands that write: save, save as, encode to base64 and the CSV and HTML exports.
#include <fmt/format.h>

#include "cmd/file_commands.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/command.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/files/base64.h"
#include "tabryn/engine/files/front_end.h"
#include "tabryn/engine/files/io.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::file {

namespace {

// A save without a path asks the front end for one; a program without dialogs gets an error
// instead of a reply that looks like success.
Reply ask_for_save_path(Engine& engine, std::string_view id) {
  if (!files::dialogs_available()) {
    return std::unexpected(CmdError::invalid_params(id, "missing `path` (there is no dialog to ask for one)"));
  }
  queue_request(engine, "save", nlohmann::json::object());
  return nlohmann::json(nullptr);
}

// A save that keeps one sheet of several says which sheets it left out, under "warnings".
void add_left_out_warning(nlohmann::json& reply, const Workbook& book, FileFormat f) {
  if (auto w = io::left_out_sheets_warning(book, f)) reply["warnings"] = nlohmann::json::array({std::move(*w)});
}

// Both exports name themselves by this one word when their path is missing.
constexpr std::string_view kExportWord = "file.export";

Reply export_to(Engine& engine, const nlohmann::json& params, std::string_view ext) {
  const auto path = params::get_str(params, "path");
  if (!path) return std::unexpected(CmdError::invalid_params(kExportWord, "missing `path`"));
  const Document* d = engine.active_document();
  if (!d) return std::unexpected(CmdError::no_workbook());
  Workbook copy = *d->book;
  if (params::get(params, "sheet")) {
    auto sheet = params::resolve_sheet(engine, params);
    if (!sheet) return std::unexpected(std::move(sheet.error()));
    copy.active_sheet = *sheet;
  }
  const std::string suffix = fmt::format(".{}", ext);
  const std::string target = path->ends_with(suffix) ? *path : *path + suffix;
  auto bytes = io::save_bytes_by_extension(copy, target);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (auto w = io::write_file_atomic(target, *bytes); !w) return std::unexpected(std::move(w.error()));
  nlohmann::json reply{{"bytes", bytes->size()}, {"path", target}};
  if (const auto f = file_format_from_path(target)) add_left_out_warning(reply, copy, *f);
  return reply;
}

Reply save_to(Engine& engine, const nlohmann::json& params, std::string_view id) {
  Document* d = engine.active_document();
  if (!d) return std::unexpected(CmdError::no_workbook());
  std::string target;
  if (auto p = params::get_str(params, "path")) {
    target = std::move(*p);
  } else if (d->path) {
    target = d->path->string();
  } else {
    return ask_for_save_path(engine, id);
  }

  if (const auto ext = io::path_extension(target); ext && core::ascii_iequals(*ext, "pdf")) {
    if (!command::find_command("file.exportPdf")) {
      return std::unexpected(CmdError::message("Saving as PDF isn't available in this version of Tabryn yet."));
    }
    return engine.run_command("file.exportPdf", nlohmann::json{{"path", target}});
  }

  std::optional<FileFormat> f = file_format_from_path(target);
  if (!f && d->path && d->path->string() == target && d->source_format <= static_cast<uint8_t>(FileFormat::Html)) {
    f = static_cast<FileFormat>(d->source_format);
  }
  // The kept package parts of an XLSX source would be re-pointed for a new folder here; no reader
  // keeps such parts yet, so the document's own workbook is written.
  const WorkbookRef book = d->book;
  auto bytes = f ? io::save_bytes(*book, target, *f) : io::save_bytes_by_extension(*book, target);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (auto w = io::write_file_atomic(target, *bytes); !w) return std::unexpected(std::move(w.error()));

  if (f && (*f == FileFormat::Xlsx || *f == FileFormat::Json)) {
    d->saved = book;
    d->path = std::filesystem::path(target);
  } else if (d->path && d->path->string() == target) {
    // The document's own file now holds a one-sheet text rendering that no workbook in memory
    // matches: an undo back to the state it was opened in must not count as saved.
    d->saved = nullptr;
  }
  nlohmann::json reply{{"bytes", bytes->size()}, {"path", target}};
  if (f) add_left_out_warning(reply, *book, *f);
  return reply;
}

}  // namespace

Reply save(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  return save_to(engine, params, def.id);
}

Reply save_as(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  if (!params::get_str(params, "path")) return ask_for_save_path(engine, def.id);
  return save_to(engine, params, def.id);
}

Reply save_bytes(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  const Document* d = engine.active_document();
  if (!d) return std::unexpected(CmdError::no_workbook());
  const std::string format = params::get_str(params, "format").value_or("xlsx");
  auto bytes = io::save_bytes_by_extension(*d->book, fmt::format("x.{}", format));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  const std::string display = d->display_name();
  const size_t dot = display.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? display : display.substr(0, dot);
  if (stem.empty()) stem = "Book";
  return nlohmann::json{{"base64", engine::base64_encode(*bytes)},
                        {"bytes", bytes->size()},
                        {"name", fmt::format("{}.{}", stem, format)}};
}

Reply export_csv(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return export_to(engine, params, "csv");
}
Reply export_html(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return export_to(engine, params, "html");
}

}  // namespace tabryn::cmd::file
