// The text and table import: delimited text or a JSON array of objects onto a new sheet as a table,
// a range copied to a new sheet the same way, and the list of the workbook's tables. The import runs
// the ordinary commands for a new sheet, values, a table and column widths, nested, so the whole
// import is one journal entry and one undo step and a failing step takes the import back.
#include "cmd/extra_import.h"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "cmd/extra.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/files/io.h"
#include "tabryn/engine/ops/sheet_region.h"
#include "tabryn/engine/params.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/delimited.h"

namespace tabryn::cmd::extra {

namespace {

// JSON parse and type errors are reported as invalid parameters of this id, even when the import
// runs as data.fromTextCsv or comes from data.fromTableRange.
constexpr std::string_view kJsonErrorName = "data.getData";
constexpr std::string_view kEmpty = "The file is empty.";
constexpr std::string_view kNothing = "Nothing to import.";
constexpr size_t kMaxSheetNameChars = 31;

// The bytes as UTF-8, every invalid byte replaced by U+FFFD.
std::string decode_lossy(std::string_view bytes) {
  // Valid input is copied unchanged. Otherwise utf8_next moves i forward past each scalar or bad
  // byte, which is why the loop header has no increment.
  if (core::utf8_valid(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  for (size_t i = 0; i < bytes.size();) core::utf8_append(out, core::utf8_next(bytes, i));
  return out;
}

// The first `n` characters of a valid UTF-8 text.
std::string first_chars(std::string_view s, size_t n) {
  // utf8_offset_of_scalar gives the byte offset where scalar n starts, so a cut never splits a
  // multibyte character. When that offset lies past the end, substr keeps the whole text.
  return std::string(s.substr(0, core::utf8_offset_of_scalar(s, n)));
}

// Header names are gathered over all object elements, each once, in the order items() first yields
// them. Every element then becomes one row aligned to those names. Example: [{"a":1},{"b":2}]
// gives [["a","b"],[1,null],[null,2]] and cols 2, and a non-object element gives a row of nulls.
std::expected<ImportRows, CmdError> json_rows(const std::string& text) {
  auto parsed = json::parse_json(text);
  if (!parsed) return std::unexpected(CmdError::invalid_params_with(kJsonErrorName, parsed.error().text()));
  if (!parsed->is_array()) {
    return std::unexpected(CmdError::invalid_params_with(kJsonErrorName, "invalid type: expected a sequence"));
  }
  const nlohmann::json& elements = *parsed;
  // The header row makes one row more than the elements.
  if (elements.size() >= kMaxImportRows) return std::unexpected(CmdError::message(std::string(kNothing)));
  std::vector<std::string> names;
  {
    std::unordered_set<std::string_view> seen;
    for (const nlohmann::json& e : elements) {
      if (!e.is_object()) continue;
      for (const auto& [key, value] : e.items()) {
        if (seen.insert(key).second) names.push_back(key);
      }
    }
  }
  ImportRows out;
  out.rows = nlohmann::json::array();
  out.rows.get_ref<nlohmann::json::array_t&>().reserve(elements.size() + 1);
  out.rows.push_back(header_values(names));
  for (const nlohmann::json& e : elements) out.rows.push_back(object_row(names, e));
  // The result has at least one column, so [] or an array of empty objects still gives a
  // one-column block. import_text subtracts 1 from cols to find the table's last column.
  out.cols = std::max<size_t>(names.size(), 1);
  return out;
}

// The delimiter byte: the first character of `delimiter` (its low eight bits; 0 leaves it to the
// reader), else a tab when the first line holds one, else a comma.
uint8_t choose_delimiter(std::string_view text, const nlohmann::json& params) {
  // Only the first character of a given delimiter counts, so ";|" splits on ';' alone.
  if (auto given = params::get_str(params, "delimiter"); given && !given->empty()) {
    size_t i = 0;
    return static_cast<uint8_t>(core::utf8_next(*given, i) & 0xFF);
  }
  // With no delimiter given, only the first line is sniffed (the whole text when it has no
  // newline). Any tab in that line picks tab, even when commas are also present.
  std::string_view line = text.substr(0, text.find('\n'));
  return line.find('\t') != std::string_view::npos ? '\t' : ',';
}

// The reader gets the original bytes, and `text`, the decoded copy, serves only the delimiter
// sniff. The rows are the used range of the reader's first sheet, so leading blank rows and
// columns are dropped and every row has exactly cols entries.
std::expected<ImportRows, CmdError> delimited_rows(std::string_view bytes, std::string_view text,
                                                   const nlohmann::json& params) {
  csv::CsvOptions options{.date_system = 0, .convert_values = true, .delimiter = choose_delimiter(text, params),
                          .quote = '"'};
  auto book = csv::read_delimited(bytes, options);
  if (!book) return std::unexpected(CmdError::message(book.error().fmt()));
  const Sheet* sheet = book->sheet(0);
  const std::optional<RangeRef> used = sheet ? sheet->used_range() : std::nullopt;
  if (!used) return std::unexpected(CmdError::message(std::string(kEmpty)));
  ImportRows out;
  out.rows = json_rows_of_range(*sheet, *used);
  out.cols = static_cast<size_t>(used->cols());
  // The header is already among these rows, so a block of exactly kMaxImportRows rows passes. The
  // JSON path refuses as soon as the elements alone reach that count.
  if (out.rows.empty() || out.rows.size() > kMaxImportRows) {
    return std::unexpected(CmdError::message(std::string(kNothing)));
  }
  return out;
}

// Where the data comes from: `text`, else the file `path` (a regular file only, so a device or a
// pipe is never read), else nothing.
std::expected<std::optional<std::string>, CmdError> source_bytes(const nlohmann::json& params) {
  if (auto text = params::get_str(params, "text")) return std::optional<std::string>(std::move(*text));
  auto path = params::get_str(params, "path");
  if (!path) return std::optional<std::string>();
  std::error_code ec;
  // The error_code form does not throw. A missing path or a failed status skips this check and
  // leaves the error to read_file_limited.
  const auto status = std::filesystem::status(*path, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    return std::unexpected(CmdError::message(fmt::format("{}: not a regular file", *path)));
  }
  auto bytes = io::read_file_limited(*path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return std::optional<std::string>(std::move(*bytes));
}

}  // namespace

nlohmann::json header_values(const std::vector<std::string>& names) {
  nlohmann::json row = nlohmann::json::array();
  for (const std::string& n : names) row.push_back(n);
  return row;
}

nlohmann::json object_row(const std::vector<std::string>& names, const nlohmann::json& element) {
  nlohmann::json row = nlohmann::json::array();
  row.get_ref<nlohmann::json::array_t&>().reserve(names.size());
  for (const std::string& n : names) {
    const nlohmann::json* v = element.is_object() ? params::get(element, n) : nullptr;
    row.push_back(v ? *v : nlohmann::json(nullptr));
  }
  return row;
}

// Precondition: start is not after end on either axis. Both loops test for the last index at the
// end of the body rather than in the header, so a range ending at the largest uint32 index cannot
// overflow its counter.
nlohmann::json json_rows_of_range(const Sheet& sheet, const RangeRef& range) {
  nlohmann::json rows = nlohmann::json::array();
  rows.get_ref<nlohmann::json::array_t&>().reserve(static_cast<size_t>(range.rows()));
  for (uint32_t r = range.start.row;; ++r) {
    nlohmann::json row = nlohmann::json::array();
    row.get_ref<nlohmann::json::array_t&>().reserve(static_cast<size_t>(range.cols()));
    for (uint32_t c = range.start.col;; ++c) {
      const Value v = sheet.cell_value(r, c);
      switch (v.kind()) {
        case ValueKind::Empty: row.push_back(nullptr); break;
        case ValueKind::Number:
          // JSON has no number for NaN or the infinities, so those cells become null like empty
          // ones.
          row.push_back(std::isfinite(v.as_number()) ? nlohmann::json(v.as_number()) : nlohmann::json(nullptr));
          break;
        case ValueKind::Bool: row.push_back(v.as_bool()); break;
        case ValueKind::Error: row.push_back(std::string(cell_error_text(v.as_error()))); break;
        case ValueKind::Text:
        case ValueKind::Array: row.push_back(v.to_text().value_or(std::string())); break;
      }
      if (c == range.end.col) break;
    }
    rows.push_back(std::move(row));
    if (r == range.end.row) break;
  }
  return rows;
}

// Example: "/tmp/report.q1.csv" gives "report.q1". ".profile" stays whole because a leading dot
// starts no extension, and ".." is exempt so it is not cut to ".". A path ending in a separator
// gives the empty name.
std::optional<std::string> sheet_name_of_path(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  std::string_view stem = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (stem != "..") {
    const size_t dot = stem.rfind('.');
    if (dot != std::string_view::npos && dot != 0) stem = stem.substr(0, dot);
  }
  // Validity is checked on the stem before cutting. An invalid stem gives no name, and import_text
  // then sends home.insertSheet a null name.
  if (!core::utf8_valid(stem)) return std::nullopt;
  return first_chars(stem, kMaxSheetNameChars);
}

std::expected<ImportRows, CmdError> import_rows(std::string_view bytes, const nlohmann::json& params) {
  const std::string text = decode_lossy(bytes);
  if (core::trim_white_space_start(text).starts_with('[')) return json_rows(text);
  return delimited_rows(bytes, text, params);
}

// All reading and parsing happens before the first command runs, so a bad source or bad JSON
// returns its error without creating a sheet. After that, the sheet, the values, the table and the
// widths follow in that order.
RunResult import_text(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto source = source_bytes(params);
  if (!source) return std::unexpected(std::move(source.error()));
  // With neither text nor path, an "open" request is queued for the front end, and the command
  // succeeds with null having changed nothing.
  if (!*source) {
    engine.ui_requests.push_back(UiRequest{"open", nlohmann::json::object()});
    return nlohmann::json(nullptr);
  }
  auto rows = import_rows(**source, params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  // The raw source is freed once parsed, so it is not held alongside the rows while the commands
  // run.
  source->reset();
  const size_t count = rows->rows.size();
  const size_t cols = rows->cols;

  std::optional<std::string> wanted = params::get_str(params, "sheet");
  if (!wanted) {
    if (auto path = params::get_str(params, "path")) wanted = sheet_name_of_path(*path);
  }
  auto sheet = engine.run_command("home.insertSheet",
                                  nlohmann::json{{"name", wanted ? nlohmann::json(*wanted) : nlohmann::json(nullptr)}});
  // A name in use or refused by the naming rules falls back to the next default name.
  if (!sheet) sheet = engine.run_command("home.insertSheet", nlohmann::json::object());
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  // This is the name as home.insertSheet reports it; after the fallback it differs from the one
  // asked for. It is null when the result has no name.
  const nlohmann::json* name = params::get(*sheet, "name");

  // count and cols are both at least 1 here, so the subtractions cannot wrap. Example: a header
  // and 3 data rows over 4 columns give last = A1:D4 and columns = A:D, and the result then
  // reports rows 4.
  const std::string last = RangeRef{{0, 0}, {static_cast<uint32_t>(count - 1), static_cast<uint32_t>(cols - 1)}}.fmt_a1();
  const std::string columns = "A:" + core::column_letters(static_cast<uint32_t>(cols - 1));
  auto written = engine.run_command("range.setValues",
                                    nlohmann::json{{"range", "A1"}, {"values", std::move(rows->rows)}});
  if (!written) return std::unexpected(std::move(written.error()));
  if (auto t = engine.run_command("insert.table", nlohmann::json{{"range", last}, {"header", true}}); !t) {
    return std::unexpected(std::move(t.error()));
  }
  if (auto w = engine.run_command("home.autofitColumnWidth", nlohmann::json{{"cols", columns}}); !w) {
    return std::unexpected(std::move(w.error()));
  }
  return nlohmann::json{{"cols", cols}, {"rows", count}, {"sheet", name ? *name : nlohmann::json(nullptr)}};
}

// Copies through text: range_as_tsv renders the range as tab-separated text, which goes to
// import_text. The copy therefore passes through the same reader, sheet creation and table steps
// as a text import.
RunResult import_range(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  auto ranges = params::resolve_range(engine, params);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  RangeRef range = ranges->empty() ? RangeRef::cell({0, 0}) : ranges->front();
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  const Sheet* sheet = book.sheet(book.active_sheet);
  if (!sheet) return std::unexpected(CmdError::no_workbook());
  // A single cell stands for the region current_region computes around it.
  if (range.start == range.end) range = current_region(*sheet, range.start.row, range.start.col);
  std::string text = display::range_as_tsv(book, book.active_sheet, range);
  // Example: "Sales" gives "Sales (2)", while a name of 28 characters or more loses part or all of
  // the suffix. When the name is taken, import_text falls back to a default name.
  std::string name = first_chars(sheet->name + " (2)", kMaxSheetNameChars);
  return import_text(engine, def, nlohmann::json{{"text", std::move(text)}, {"delimiter", "\t"}, {"sheet", std::move(name)}});
}

// Every table of every sheet is listed in sheet order, not only imported ones. rows is the range
// height less one for the header; for example, a table on A1:C11 reports rows 10.
RunResult list_tables(Engine& engine, const CommandDef&, const nlohmann::json&) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  nlohmann::json out = nlohmann::json::array();
  for (const auto& sheet : doc->book->sheets) {
    for (const Table& t : sheet->tables) {
      out.push_back({{"name", t.name}, {"range", t.range.fmt_a1()}, {"rows", t.range.rows() - 1}, {"sheet", sheet->name}});
    }
  }
  return out;
}

}  // namespace tabryn::cmd::extra
