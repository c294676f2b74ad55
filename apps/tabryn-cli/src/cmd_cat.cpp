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
#include "tabryn/engine/read_range.h"
#include "progress.h"

namespace tabryn::cli {

namespace {

// Widest a column is padded to, in characters; longer texts are printed whole.
constexpr size_t kMaxColumnWidth = 60;
// Output is handed to standard output in pieces of about this many bytes.
constexpr size_t kFlushBytes = 1 << 16;
// Cells read from the engine at a time: a large sheet is printed in blocks of whole rows, so it
// streams instead of being held (or refused by the engine's read limit).
constexpr uint64_t kBlockCells = 65536;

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
  auto where = inspect::read_range(engine, p);
  if (!where) return std::unexpected(where.error().text());
  if (!where->rect) return {};
  const RangeRef rect = *where->rect;
  const std::string sheet_name = engine.active_document()->book->sheets[where->sheet]->name;
  const uint64_t block_rows = std::max<uint64_t>(1, kBlockCells / rect.cols());

  // Reads rows [first, last] of the rectangle: the shown texts, and the raw values when asked.
  auto read_block = [&](uint32_t first, uint32_t last, bool shown_only, nlohmann::json& raw,
                        nlohmann::json& shown) -> Outcome {
    nlohmann::json q{{"range", RangeRef{{first, rect.start.col}, {last, rect.end.col}}.fmt_a1()}, {"sheet", sheet_name}};
    if (!shown_only) {
      auto r = run_command(engine, "sheet.read", q);
      if (!r) return std::unexpected(r.error());
      raw = std::move(*r);
    }
    q["formatted"] = true;
    q["formulas"] = formulas;
    auto r = run_command(engine, "sheet.read", std::move(q));
    if (!r) return std::unexpected(r.error());
    shown = std::move(*r);
    return {};
  };
  // Calls `each(first row, last row)` for the blocks of the rectangle, top to bottom.
  auto for_blocks = [&](auto&& each) -> Outcome {
    for (uint64_t first = rect.start.row; first <= rect.end.row; first += block_rows) {
      const uint64_t last = std::min<uint64_t>(first + block_rows - 1, rect.end.row);
      if (auto ok = each(static_cast<uint32_t>(first), static_cast<uint32_t>(last)); !ok) return ok;
    }
    return {};
  };

  nlohmann::json raw, shown;
  std::string buf;
  if (csv) {
    auto ok = for_blocks([&](uint32_t first, uint32_t last) -> Outcome {
      if (auto r = read_block(first, last, true, raw, shown); !r) return r;
      for (const auto& json_row : rows_of(shown)) {
        const std::vector<std::string> row = printed_row(json_row);
        for (size_t c = 0; c < row.size(); ++c) {
          if (c) buf.push_back(',');
          buf += csv_field(row[c], ',');
        }
        buf.push_back('\n');
        flush_if_full(buf);
      }
      return {};
    });
    if (!ok) return ok;
    write_stdout(buf);
    return {};
  }

  auto table_text = [](std::string cell) {
    std::replace_if(cell.begin(), cell.end(), [](char ch) { return ch == '\t' || ch == '\n'; }, ' ');
    return cell;
  };
  // The column widths need every row before the first line is printed: one pass for them, then a
  // second that prints, so only one block is held at a time.
  std::vector<size_t> widths;
  auto measured = for_blocks([&](uint32_t first, uint32_t last) -> Outcome {
    if (auto r = read_block(first, last, true, raw, shown); !r) return r;
    for (const auto& json_row : rows_of(shown)) {
      const std::vector<std::string> row = printed_row(json_row);
      if (row.size() > widths.size()) widths.resize(row.size(), 0);
      for (size_t c = 0; c < row.size(); ++c)
        widths[c] = std::max(widths[c], std::min(core::utf8_scalar_count(table_text(row[c])), kMaxColumnWidth));
    }
    return {};
  });
  if (!measured) return measured;
  std::string line;
  auto printed = for_blocks([&](uint32_t first, uint32_t last) -> Outcome {
    if (auto r = read_block(first, last, false, raw, shown); !r) return r;
    const nlohmann::json& raw_rows = rows_of(raw);
    const nlohmann::json& shown_rows = rows_of(shown);
    for (size_t r = 0; r < shown_rows.size(); ++r) {
      const std::vector<std::string> row = printed_row(shown_rows[r]);
      line.clear();
      for (size_t c = 0; c < row.size(); ++c) {
        const std::string text = table_text(row[c]);
        if (c) line += "  ";
        const size_t len = core::utf8_scalar_count(text);
        const size_t width = c < widths.size() ? widths[c] : 0;
        const size_t pad = len < width ? width - len : 0;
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
    return {};
  });
  if (!printed) return printed;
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
  std::expected<std::string, CmdError> bytes;
  {
    Progress progress("Writing " + out);
    bytes = io::save_bytes_by_extension(*doc->book, out);
    if (!bytes) return std::unexpected(bytes.error().text());
    if (auto w = io::write_file_atomic(out, *bytes); !w) return std::unexpected(w.error().text());
  }
  if (auto warning = io::left_out_sheets_warning(*doc->book, *file_format_from_path(out))) {
    const std::string text = "Warning: " + *warning + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
  std::string line = "wrote " + out + " (" + std::to_string(bytes->size()) + " bytes)\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return {};
}

}  // namespace tabryn::cli
