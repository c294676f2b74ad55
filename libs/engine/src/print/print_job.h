// The print family's run functions: a job's layouts turned into PDF bytes, the preview of its pages,
// and "file.print" and "file.exportPdf" answering with the bytes or writing them.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/command.h"

namespace tabryn {
class Engine;
}

namespace tabryn::print {

struct RenderedJob {
  std::string pdf;
  size_t pages = 0;
};

// Reads the print options of `params` (errors name `command_id`), collects the active workbook's job
// and renders it.
std::expected<RenderedJob, CmdError> render_job(Engine& engine, const nlohmann::json& params,
                                                std::string_view command_id);

// "file.printPreview": {"pages", "pageList"} or, with "page", {"pages", "page"}.
std::expected<nlohmann::json, CmdError> preview_command(Engine& engine, const CommandDef&, const nlohmann::json& p);
// "file.print": {"base64", "bytes", "pages"}, and "path" when the PDF was written there too.
std::expected<nlohmann::json, CmdError> print_command(Engine& engine, const CommandDef&, const nlohmann::json& p);
// "file.exportPdf": {"bytes", "pages", "path"} when written, else {"base64", "bytes", "pages"}.
std::expected<nlohmann::json, CmdError> export_pdf_command(Engine& engine, const CommandDef&,
                                                           const nlohmann::json& p);

// InvalidParams of "file.printPreview": "there are only {count} pages".
CmdError preview_page_error(size_t count);

}  // namespace tabryn::print
