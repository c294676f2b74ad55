// "edit.find" and "edit.replace": searching cell texts with the find wildcards, moving to the next
// match or listing them all, and rewriting matched cells as typed input inside one commit.
#include <algorithm>

#include "cmd/edit_fill_find.h"
#include "cmd/edit_input.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/display.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/wildcard.h"
#include "tabryn/engine/params.h"
#include "tabryn/numfmt/format_value.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn {

namespace find {

struct FormatMemo {
  std::vector<numfmt::NumberFormatPtr> by_style;
};

namespace {

// What a stored cell shows: its value (or the spilled one under a style-only cell) through the number
// format of its own style; a fill element becomes one space. The same text as
// display::cell_display_text, with the compiled formats kept for the whole search.
std::string shown_text(const MatchContext& ctx, uint32_t row, uint32_t col, const Cell& cell) {
  // A style index past the table (which reads as style 0) is left to the general path, so the memo
  // never grows past the table.
  if (!ctx.formats || cell.style >= ctx.book->styles.styles.size()) {
    return display::cell_display_text(*ctx.book, *ctx.sheet, row, col);
  }
  auto& memo = ctx.formats->by_style;
  if (cell.style >= memo.size()) memo.resize(size_t(cell.style) + 1);
  numfmt::NumberFormatPtr& fmt = memo[cell.style];
  if (!fmt) fmt = display::format_cache_get(ctx.book->styles.style(cell.style).num_fmt_text());
  numfmt::Rendered r = cell.is_occupied()
                           ? numfmt::format_value(cell.value, *fmt, ctx.book->date_system)
                           : numfmt::format_value(ctx.sheet->cell_value(row, col), *fmt, ctx.book->date_system);
  if (r.fill && r.fill->pos <= r.text.size() &&
      (r.fill->pos == r.text.size() || (static_cast<unsigned char>(r.text[r.fill->pos]) & 0xC0) != 0x80)) {
    r.text.insert(r.fill->pos, 1, ' ');
  }
  return std::move(r.text);
}

}  // namespace

std::optional<std::string> match_cell(const MatchContext& ctx, uint32_t row, uint32_t col, const Cell& cell) {
  std::string text;
  const bool shows_formula = cell.formula && (!ctx.look_in_values || ctx.sheet->show_formulas);
  if (shows_formula && !display::formula_hidden(*ctx.book, *ctx.sheet, row, col)) {
    text = "=" + cell.formula->text;
  } else {
    text = shown_text(ctx, row, col, cell);
  }
  const bool hit =
      ctx.matcher ? ctx.matcher->test(text) : wildcard::text_matches(text, ctx.what, ctx.match_case, ctx.whole_cell);
  if (!hit) return std::nullopt;
  return text;
}

}  // namespace find

namespace {

struct FindMatch {
  size_t sheet = 0;
  uint32_t row = 0;
  uint32_t col = 0;
  std::string text;
};

bool true_param(const nlohmann::json& p, std::string_view key) { return params::get_bool(p, key).value_or(false); }

bool within_workbook(const nlohmann::json& p) { return params::get_str(p, "within").value_or("") == "workbook"; }

// Every non-overlapping occurrence of `what` in `text` (bytes compared exactly) replaced by `with`.
std::string replace_exact(std::string_view text, std::string_view what, std::string_view with) {
  if (what.empty()) return std::string(text);
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, from)) {
    out.append(text, from, at - from);
    out += with;
    from = at + what.size();
  }
  out.append(text, from);
  return out;
}

}  // namespace

namespace find {

std::expected<nlohmann::json, CmdError> run(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  const auto what = params::get_str(params, "what");
  if (!params.is_object() || params.empty() || !what || what->empty()) {
    return std::unexpected(CmdError::invalid_params("edit.find", "missing `what`"));
  }
  engine.last_find = params;
  Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const bool by_columns = true_param(params, "byColumns");
  const Workbook& book = *doc->book;
  find::MatchContext ctx{.book = &book,
                         .what = *what,
                         .match_case = true_param(params, "matchCase"),
                         .whole_cell = true_param(params, "wholeCell"),
                         .look_in_values = params::get_str(params, "lookIn").value_or("") == "values"};
  const wildcard::Matcher matcher(*what, ctx.match_case, ctx.whole_cell);
  find::FormatMemo formats;
  ctx.matcher = &matcher;
  ctx.formats = &formats;

  std::vector<FindMatch> matches;
  const bool all_sheets = within_workbook(params);
  for (size_t si = all_sheets ? 0 : book.active_sheet; si < book.sheets.size(); ++si) {
    const Sheet& sheet = *book.sheets[si];
    ctx.sheet = &sheet;
    const size_t first = matches.size();
    for (const CellEntry& e : sheet.cells.iter()) {
      if (auto text = find::match_cell(ctx, e.row, e.col, e.cell))
        matches.push_back({si, e.row, e.col, std::move(*text)});
    }
    if (by_columns) {
      std::stable_sort(
          matches.begin() + std::ptrdiff_t(first), matches.end(),
          [](const FindMatch& a, const FindMatch& b) { return a.col != b.col ? a.col < b.col : a.row < b.row; });
    }
    if (!all_sheets) break;
  }
  if (matches.empty()) {
    return std::unexpected(CmdError::message("We couldn't find what you were looking for: " + *what));
  }
  if (true_param(params, "all")) {
    nlohmann::json results = nlohmann::json::array();
    for (const FindMatch& m : matches) {
      results.push_back(
          {{"cell", CellRef{m.row, m.col}.fmt_a1()}, {"sheet", book.sheets[m.sheet]->name}, {"value", m.text}});
    }
    return nlohmann::json{{"count", matches.size()}, {"results", std::move(results)}};
  }
  const size_t s = book.active_sheet;
  const CellRef a = doc->selection.active;
  auto after = [&](const FindMatch& m) {
    if (m.sheet != s) return m.sheet > s;
    if (by_columns) return m.col > a.col || (m.col == a.col && m.row > a.row);
    return m.row > a.row || (m.row == a.row && m.col > a.col);
  };
  auto it = std::find_if(matches.begin(), matches.end(), after);
  const FindMatch& hit = it == matches.end() ? matches.front() : *it;
  doc->activate_sheet(hit.sheet);
  doc->selection = Selection::single_cell(hit.row, hit.col);
  return nlohmann::json{{"cell", CellRef{hit.row, hit.col}.fmt_a1()},
                        {"count", matches.size()},
                        {"sheet", hit.sheet},
                        {"value", hit.text}};
}

}  // namespace find

namespace replace {

// Occurrences found on the lowered text, rewritten in the original one (whose case the parts
// between matches keep); when lowering changes the byte length, positions would not carry over, so
// the search is exact instead.
std::string replace_ignore_case(std::string_view text, std::string_view what, std::string_view with) {
  const std::string lt = core::unicode_lower(text);
  const std::string lw = core::unicode_lower(what);
  if (lt.size() != text.size() || lw.empty()) return replace_exact(text, what, with);
  std::string out;
  size_t from = 0;
  for (size_t at = lt.find(lw); at != std::string::npos; at = lt.find(lw, from)) {
    out.append(text, from, at - from);
    out += with;
    from = at + lw.size();
  }
  out.append(text, from);
  return out;
}

std::expected<nlohmann::json, CmdError> run(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  const auto what = params::get_str(params, "what");
  if (!params.is_object() || !what || what->empty()) {
    return std::unexpected(CmdError::invalid_params("edit.replace", "missing `what`"));
  }
  const std::string with = params::get_str(params, "with").value_or("");
  const bool match_case = true_param(params, "matchCase");
  const bool whole_cell = true_param(params, "wholeCell");
  const nlohmann::json* all_param = params::get(params, "all");
  const bool all = !(all_param && all_param->is_boolean() && !all_param->get<bool>());
  const bool all_sheets = within_workbook(params);
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const CellRef active = doc->selection.active;

  const wildcard::Matcher matcher(*what, match_case, whole_cell);
  auto count = engine.commit([&](EditTx& tx) -> std::expected<uint64_t, CmdError> {
    uint64_t n = 0;
    for (size_t si = all_sheets ? 0 : tx.book.active_sheet; si < tx.book.sheets.size(); ++si) {
      // The texts are taken before the sheet changes, so rewriting never decides what is visited.
      struct Hit {
        uint32_t row, col;
        std::string text;
      };
      std::vector<Hit> hits;
      {
        const Sheet& sheet = *tx.book.sheets[si];
        for (const CellEntry& e : sheet.cells.iter()) {
          if (!all && (e.row != active.row || e.col != active.col)) continue;
          std::string text = sheet.cell_pictures.contains(CellRef{e.row, e.col}) ? std::string() : e.cell.edit_text();
          if (matcher.test(text)) hits.push_back({e.row, e.col, std::move(text)});
        }
      }
      for (Hit& h : hits) {
        ++n;
        std::string next = whole_cell   ? with
                           : match_case ? replace_exact(h.text, *what, with)
                                        : replace_ignore_case(h.text, *what, with);
        // A text matched only through a wildcard keeps its text: entering it again could change it
        // (a text 00123 would become the number 123), so the cell is left as it is.
        if (next == h.text) continue;
        auto cell = cmd::edit::interpret_input(tx.book, si, h.row, h.col, next);
        auto sh = tx.sheet_mut(si);
        if (!sh) return std::unexpected(std::move(sh.error()));
        Sheet& sheet = **sh;
        if (!cell) {
          // Text that typing refuses (a formula that no longer parses) is kept as plain text in the
          // cell's own style.
          const Cell* old = sheet.cells.get(h.row, h.col);
          sheet.set_cell(h.row, h.col, Cell(Value::text(next), old ? old->style : 0));
        } else if (*cell) {
          sheet.set_cell(h.row, h.col, std::move(**cell));
        } else {
          sheet.take_cell(h.row, h.col);
        }
        tx.changed.push_back({si, h.row, h.col});
      }
      if (!all_sheets) break;
    }
    return n;
  });
  if (!count) return std::unexpected(std::move(count.error()));
  return nlohmann::json{{"replaced", *count}};
}

}  // namespace replace
}  // namespace tabryn
