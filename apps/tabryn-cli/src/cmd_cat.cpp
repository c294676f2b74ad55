// cat: a range as an aligned text table or as CSV; convert: a workbook rewritten in the format of the
// output's extension, straight through the file layer (no "file.save", nothing journalled).
#include <algorithm>
#include <string>
#include <vector>

#include "cli.h"
#include "output.h"
#include "runner.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/files/file_format.h"
#include "tabryn/engine/files/io.h"

namespace tabryn::cli {

namespace {

// Widest a column is padded to, in characters; longer texts are printed whole.
constexpr size_t kMaxColumnWidth = 60;
// Output is handed to standard output in pieces of about this many bytes.
constexpr size_t kFlushBytes = 1 << 16;

const nlohmann::json& rows_of(const nlohmann::json& read) {
  static const nlohmann::json kNone = nlohmann::json::array();
  if (!read.is_object()) return kNone;
  auto it = read.find("values");
  return it != read.end() && it->is_array() ? *it : kNone;
}

std::vector<std::string> printed_row(const nlohmann::json& row) {
  std::vector<std::string> out;
  if (!row.is_array()) return out;
  out.reserve(row.size());
  for (const auto& v : row) out.push_back(v.is_string() ? v.get<std::string>() : json_value_text(v));
  return out;
}

bool raw_is_number(const nlohmann::json& raw_rows, size_t r, size_t c) {
  if (r >= raw_rows.size() || !raw_rows[r].is_array() || c >= raw_rows[r].size()) return false;
  return raw_rows[r][c].is_number();
}

void flush_if_full(std::string& buf) {
  if (buf.size() < kFlushBytes) return;
  write_stdout(buf);
  buf.clear();
}

}  // namespace

Outcome cmd_cat(Engine& engine, const std::optional<std::string>& range, const std::optional<std::string>& sheet,
                bool formulas, bool csv) {
  nlohmann::json p = nlohmann::json::object();
  if (range) p["range"] = *range;
  if (sheet) p["sheet"] = *sheet;
  auto raw = run_command(engine, "sheet.read", p);
  if (!raw) return std::unexpected(raw.error());
  p["formatted"] = true;
  p["formulas"] = formulas;
  auto shown = run_command(engine, "sheet.read", std::move(p));
  if (!shown) return std::unexpected(shown.error());

  std::vector<std::vector<std::string>> rows;
  for (const auto& row : rows_of(*shown)) rows.push_back(printed_row(row));

  std::string buf;
  if (csv) {
    for (const auto& row : rows) {
      for (size_t c = 0; c < row.size(); ++c) {
        if (c) buf.push_back(',');
        buf += csv_field(row[c], ',');
      }
      buf.push_back('\n');
      flush_if_full(buf);
    }
    write_stdout(buf);
    return {};
  }

  for (auto& row : rows)
    for (auto& cell : row) std::replace_if(cell.begin(), cell.end(), [](char ch) { return ch == '\t' || ch == '\n'; }, ' ');
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    if (row.size() > widths.size()) widths.resize(row.size(), 0);
    for (size_t c = 0; c < row.size(); ++c)
      widths[c] = std::max(widths[c], std::min(core::utf8_scalar_count(row[c]), kMaxColumnWidth));
  }
  const nlohmann::json& raw_rows = rows_of(*raw);
  std::string line;
  for (size_t r = 0; r < rows.size(); ++r) {
    line.clear();
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& text = rows[r][c];
      if (c) line += "  ";
      const size_t len = core::utf8_scalar_count(text);
      const size_t pad = len < widths[c] ? widths[c] - len : 0;
      if (!formulas && raw_is_number(raw_rows, r, c)) {
        line.append(pad, ' ');
        line += text;
      } else {
        line += text;
        line.append(pad, ' ');
      }
    }
    buf += core::trim_white_space_end(line);
    buf.push_back('\n');
    flush_if_full(buf);
  }
  write_stdout(buf);
  return {};
}

Outcome cmd_cat_main(Args args) {
  static constexpr std::string_view kValues[] = {"range", "sheet"};
  static constexpr std::string_view kFlags[] = {"formulas", "csv"};
  static constexpr std::string_view kLabels[] = {"<file>"};
  auto parsed = parse_args(args, kValues, kFlags);
  if (!parsed) return std::unexpected(parsed.error());
  if (auto ok = check_positionals(*parsed, kLabels); !ok) return ok;
  auto engine = open_file(parsed->positionals[0]);
  if (!engine) return std::unexpected(engine.error());
  return cmd_cat(**engine, parsed->value("range"), parsed->value("sheet"), parsed->has_flag("formulas"),
                 parsed->has_flag("csv"));
}

Outcome cmd_convert(Args args) {
  static constexpr std::string_view kValues[] = {"sheet"};
  static constexpr std::string_view kLabels[] = {"<in>", "<out>"};
  auto parsed = parse_args(args, kValues, {});
  if (!parsed) return std::unexpected(parsed.error());
  if (auto ok = check_positionals(*parsed, kLabels); !ok) return ok;
  const std::string& in = parsed->positionals[0];
  const std::string& out = parsed->positionals[1];
  if (!file_format_from_path(out)) {
    return std::unexpected(out + ": unknown output format (use .xlsx, .csv, .tsv, .json or .html)");
  }
  auto engine = open_file(in);
  if (!engine) return std::unexpected(engine.error());
  if (auto ok = activate_sheet(**engine, parsed->value("sheet")); !ok) return ok;
  const Document* doc = (*engine)->active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook().text());
  auto bytes = io::save_bytes_by_extension(*doc->book, out);
  if (!bytes) return std::unexpected(bytes.error().text());
  if (auto w = io::write_file_atomic(out, *bytes); !w) return std::unexpected(w.error().text());
  std::string line = "wrote " + out + " (" + std::to_string(bytes->size()) + " bytes)\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return {};
}

}  // namespace tabryn::cli
