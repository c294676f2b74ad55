// The Home commands on whole rows and columns of the active sheet: heights, widths, the default
// width, fitting to the contents, hiding and unhiding.
#include <cmath>
#include <string>
#include <vector>

#include "cmd/format_commands.h"
#include "tabryn/engine/commit_checks.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::format {

namespace {

using format_edit::Span;

constexpr double kMaxRowHeight = 546.0;
// Taken from format_edit, so this check and the edit use the same column-width limit.
constexpr double kMaxColumnWidth = format_edit::kMaxColumnWidth;
constexpr std::string_view kRowHeightMessage = "Row height must be between 0 and 409 points.";
constexpr std::string_view kColumnWidthMessage = "Column width must be between 0 and 255 characters.";

// Splits the text on commas, parses each piece as a RangeRef and keeps only its row bounds (or
// column bounds). Pieces are not trimmed, spans keep the order of the text, and overlaps are
// neither sorted nor merged. The first piece that fails to parse aborts the whole list, and its
// text goes into the error.
std::expected<std::vector<Span>, CmdError> parse_line_spans(std::string_view key, std::string_view text, bool rows) {
  std::vector<Span> out;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    // On the last piece, comma is npos, so comma - start wraps to a huge count and substr takes
    // the rest of the text.
    const std::string_view piece = text.substr(start, comma - start);
    auto r = RangeRef::parse(piece);
    if (!r) return std::unexpected(CmdError::invalid_params_with(key, "not a range: " + std::string(piece)));
    out.emplace_back(rows ? r->start.row : r->start.col, rows ? r->end.row : r->end.col);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// An explicit `rows`/`cols` string takes precedence and needs no open document. Otherwise each
// selected range contributes its row or column bounds, in selection order.
std::expected<std::vector<Span>, CmdError> resolve_line_spans(const Engine& engine, const nlohmann::json& p,
                                                               bool rows) {
  const std::string_view key = rows ? "rows" : "cols";
  if (auto text = params::get_str(p, key)) return parse_line_spans(key, *text, rows);
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  std::vector<Span> out;
  for (const RangeRef& r : doc->selection.ranges) {
    out.emplace_back(rows ? r.start.row : r.start.col, rows ? r.end.row : r.end.col);
  }
  return out;
}

// The commit checks cells only, so line sizes and visibility on a protected sheet are refused here
// unless its protection allows formatting rows (or columns).
std::expected<void, CmdError> ensure_lines_formattable(const Engine& engine, bool rows) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Sheet* s = doc->book->sheet(doc->book->active_sheet);
  if (s && s->protection && !(rows ? s->protection->format_rows : s->protection->format_columns)) {
    return std::unexpected(CmdError::message(std::string(commit::kProtectedMessage)));
  }
  return {};
}

// The spans are resolved before the protection check, so a malformed range is reported first. The
// edit then runs inside a single commit and receives the spans by const reference.
template <class Edit>
RunResult run_lines(Engine& engine, const nlohmann::json& p, bool rows, Edit&& edit) {
  auto spans = resolve_line_spans(engine, p, rows);
  if (!spans) return std::unexpected(std::move(spans.error()));
  if (auto ok = ensure_lines_formattable(engine, rows); !ok) return std::unexpected(std::move(ok.error()));
  auto done = engine.commit([&](EditTx& tx) { return edit(tx, *spans); });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

// `hide` chooses hiding or unhiding, and `rows` chooses rows or columns; both are passed straight
// to the edit.
RunResult hide_lines(Engine& engine, const nlohmann::json& p, bool hide, bool rows) {
  return run_lines(engine, p, rows, [&](EditTx& tx, const std::vector<Span>& spans) {
    return format_edit::hide_lines(tx, spans, hide, rows);
  });
}

}  // namespace

// Zero is accepted, and the negated test rejects NaN.
RunResult row_height(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  auto height = params::get_number(p, "height");
  if (!height) return std::unexpected(CmdError::invalid_params(def.id, "missing `height`"));
  if (!(*height >= 0 && *height <= kMaxRowHeight)) {
    return std::unexpected(CmdError::message(std::string(kRowHeightMessage)));
  }
  const double h = *height;
  return run_lines(engine, p, true, [h](EditTx& tx, const std::vector<Span>& spans) {
    return format_edit::set_row_heights(tx, spans, h);
  });
}

// `width` wins over `chars`. A character count is converted to width units: below one character at
// 12 per character, otherwise at 7 per character plus 5, rounded. So 0.5 → 6, 8.43 → 64, and 0 or
// less → 0. A NaN count fails both comparisons, stays NaN and is then rejected by the range check.
RunResult column_width(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  double width;
  if (auto w = params::get_number(p, "width")) {
    width = *w;
  } else if (auto c = params::get_number(p, "chars")) {
    width = *c <= 0 ? 0.0 : *c < 1 ? std::round(12.0 * *c) : std::round(7.0 * *c + 5.0);
  } else {
    return std::unexpected(CmdError::invalid_params(def.id, "missing `width`"));
  }
  if (!(width >= 0 && width <= kMaxColumnWidth)) {
    return std::unexpected(CmdError::message(std::string(kColumnWidthMessage)));
  }
  return run_lines(engine, p, false, [width](EditTx& tx, const std::vector<Span>& spans) {
    return format_edit::set_column_widths(tx, spans, width);
  });
}

RunResult autofit_rows(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  return run_lines(engine, p, true,
                   [](EditTx& tx, const std::vector<Span>& spans) { return format_edit::autofit_rows(tx, spans); });
}

RunResult autofit_columns(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  return run_lines(engine, p, false,
                   [](EditTx& tx, const std::vector<Span>& spans) { return format_edit::autofit_columns(tx, spans); });
}

// No spans are needed and no range check is made. NaN becomes 0, and every other value, negatives
// included, goes to set_default_width unchanged. Permission is checked as for columns.
RunResult default_width(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  auto width = params::get_number(p, "width");
  if (!width) return std::unexpected(CmdError::invalid_params(def.id, "missing `width`"));
  if (auto ok = ensure_lines_formattable(engine, false); !ok) return std::unexpected(std::move(ok.error()));
  const double w = std::isnan(*width) ? 0.0 : *width;
  auto done = engine.commit([w](EditTx& tx) { return format_edit::set_default_width(tx, w); });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

RunResult hide_rows(Engine& e, const CommandDef&, const nlohmann::json& p) { return hide_lines(e, p, true, true); }
RunResult hide_columns(Engine& e, const CommandDef&, const nlohmann::json& p) { return hide_lines(e, p, true, false); }
RunResult unhide_rows(Engine& e, const CommandDef&, const nlohmann::json& p) { return hide_lines(e, p, false, true); }
RunResult unhide_columns(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return hide_lines(e, p, false, false);
}

}  // namespace tabryn::cmd::format
