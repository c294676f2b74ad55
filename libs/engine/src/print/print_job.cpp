// The print family's run functions over the job of the active document.
#include "print/print_job.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "print/compose.h"
#include "print/layout.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/files/base64.h"
#include "tabryn/engine/files/io.h"
#include "tabryn/engine/params.h"

namespace tabryn::print {

namespace {

// The ids given to parse_print_options, so that its errors name the command that was run; the
// preview id also names the error of preview_page_error.
constexpr std::string_view kPreviewId = "file.printPreview";
constexpr std::string_view kPrintId = "file.print";
constexpr std::string_view kExportId = "file.exportPdf";

// A number for a reply: whole values as integers, so 612 reads 612 and not 612.0; a 32-bit value by
// its shortest digits, so 841.89 reads 841.89; null when not finite.
nlohmann::json reply_number(double v) {
  // A non-finite value has no JSON number, so it is answered as null.
  if (!std::isfinite(v)) return nullptr;
  // Only magnitudes below 9.0e15 become integers: that stays under 2^53, where every whole double
  // is exact and fits int64_t. Larger whole values stay doubles.
  if (v == std::trunc(v) && std::fabs(v) < 9.0e15) return int64_t(v);
  return v;
}

// to_chars without a precision writes the shortest digits that read back as the same float, so
// 841.89f prints as "841.89". strtod then reads them as the double 841.89 rather than the float's
// exact value 841.8900146484375.
nlohmann::json reply_f32(float v) {
  if (!std::isfinite(v)) return nullptr;
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  *res.ptr = '\0';
  return reply_number(std::strtod(buf, nullptr));
}

std::string band_text(const Band& b, bool rows) {
  // Row indexes are 0-based, so a band of rows 0 to 2 reads "1:3". The widening to uint64_t keeps
  // the last row index from wrapping when 1 is added.
  if (rows) return fmt::format("{}:{}", uint64_t(b.first) + 1, uint64_t(b.second) + 1);
  return core::column_letters(b.first) + ":" + core::column_letters(b.second);
}

nlohmann::json page_object(const Workbook& wb, const PrintLayout& l, size_t number, const Band& rows,
                           const Band& cols) {
  nlohmann::json o = nlohmann::json::object();
  o["page"] = number;
  // An out-of-range or null sheet gives an empty name instead of failing the whole reply.
  o["sheet"] = l.sheet < wb.sheets.size() && wb.sheets[l.sheet] ? wb.sheets[l.sheet]->name : std::string();
  o["range"] = RangeRef{{rows.first, cols.first}, {rows.second, cols.second}}.fmt_a1();
  o["rows"] = band_text(rows, true);
  o["columns"] = band_text(cols, false);
  const double scale = double(l.scale);
  // The scale is a fraction shown as a percent with one decimal: 0.8567 gives round(856.7) / 10 =
  // 85.7.
  o["scale"] = std::isfinite(scale) ? reply_number(std::round(scale * 1000.0) / 10.0) : nlohmann::json(nullptr);
  o["paper"] = l.settings.paper;
  o["orientation"] = l.settings.orientation == Orientation::Landscape ? "landscape" : "portrait";
  o["width"] = reply_f32(l.page_width);
  o["height"] = reply_f32(l.page_height);
  return o;
}

// The path to write: a non-empty text "path" of an object.
std::optional<std::string> target_path(const nlohmann::json& p) {
  std::optional<std::string> path = params::get_str(p, "path");
  // A present but empty "path" counts as no path, so the PDF is answered rather than written.
  if (path && path->empty()) return std::nullopt;
  return path;
}

}  // namespace

CmdError preview_page_error(size_t count) {
  return CmdError::invalid_params_with(kPreviewId, fmt::format("there are only {} pages", count));
}

std::expected<RenderedJob, CmdError> render_job(Engine& engine, const nlohmann::json& params,
                                                std::string_view command_id) {
  // Options are checked before the document, so a bad option is reported even when no workbook is
  // open.
  auto options = parse_print_options(params, command_id);
  if (!options) return std::unexpected(std::move(options.error()));
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  const std::vector<PrintLayout> layouts = collect_layouts(*doc->book, *options);
  // A document with no path passes an empty string.
  const std::string path = doc->path ? doc->path->string() : std::string();
  auto [pdf, pages] = render_pdf(*doc->book, layouts, doc->display_name(), path);
  return RenderedJob{std::move(pdf), pages};
}

std::expected<nlohmann::json, CmdError> preview_command(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  auto options = parse_print_options(p, kPreviewId);
  if (!options) return std::unexpected(std::move(options.error()));
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  const Workbook& wb = *doc->book;
  const std::vector<PrintLayout> layouts = collect_layouts(wb, *options);

  std::optional<uint64_t> wanted;
  // Only a non-negative integer "page" selects one page. Any other value (negative, fractional,
  // text) is ignored and the whole list is answered.
  if (const nlohmann::json* page = params::get(p, "page")) {
    if (page->is_number_unsigned()) {
      wanted = page->get<uint64_t>();
    } else if (page->is_number_integer() && page->get<int64_t>() >= 0) {
      wanted = uint64_t(page->get<int64_t>());
    }
  }
  // Only the page asked for is built into an object; the others are counted.
  const uint64_t index = wanted ? std::max<uint64_t>(std::min<uint64_t>(*wanted, 4294967295u), 1) - 1 : 0;
  nlohmann::json list = nlohmann::json::array();
  nlohmann::json found;
  size_t count = 0;
  for (const PrintLayout& l : layouts) {
    for (const auto& [rb, cb] : l.pages) {
      // The count, and each page's number, run across every layout. Entries whose band indexes are
      // out of range are still counted but build no object.
      ++count;
      if (rb >= l.row_bands.size() || cb >= l.col_bands.size()) continue;
      if (!wanted) {
        list.push_back(page_object(wb, l, count, l.row_bands[rb], l.col_bands[cb]));
      } else if (count - 1 == index) {
        found = page_object(wb, l, count, l.row_bands[rb], l.col_bands[cb]);
      }
    }
  }
  nlohmann::json out = nlohmann::json::object();
  out["pages"] = count;
  if (!wanted) {
    out["pageList"] = std::move(list);
    return out;
  }
  // A wanted page past the last one, or one that was skipped, answers the error with the total
  // count.
  if (found.is_null()) return std::unexpected(preview_page_error(count));
  out["page"] = std::move(found);
  return out;
}

std::expected<nlohmann::json, CmdError> print_command(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  // "file.print" always answers the base64 bytes. When a path is given it also writes them, and a
  // failed write replaces the whole answer with the write error.
  auto job = render_job(engine, p, kPrintId);
  if (!job) return std::unexpected(std::move(job.error()));
  nlohmann::json out = nlohmann::json::object();
  out["pages"] = job->pages;
  out["bytes"] = job->pdf.size();
  out["base64"] = engine::base64_encode(job->pdf);
  if (std::optional<std::string> path = target_path(p)) {
    if (auto written = io::write_file_atomic(*path, job->pdf); !written) {
      return std::unexpected(std::move(written.error()));
    }
    out["path"] = *path;
  }
  return out;
}

std::expected<nlohmann::json, CmdError> export_pdf_command(Engine& engine, const CommandDef&,
                                                           const nlohmann::json& p) {
  // Unlike print_command, the base64 bytes are answered only when there is no path to write to.
  auto job = render_job(engine, p, kExportId);
  if (!job) return std::unexpected(std::move(job.error()));
  nlohmann::json out = nlohmann::json::object();
  out["pages"] = job->pages;
  out["bytes"] = job->pdf.size();
  if (std::optional<std::string> path = target_path(p)) {
    if (auto written = io::write_file_atomic(*path, job->pdf); !written) {
      return std::unexpected(std::move(written.error()));
    }
    out["path"] = *path;
  } else {
    out["base64"] = engine::base64_encode(job->pdf);
  }
  return out;
}

}  // namespace tabryn::print
