// Things attached to one cell: symbols typed at the end of its text, notes and threaded comments,
// and hyperlinks with the check that decides whether a link may be opened.
#include <algorithm>

#include "cmd/insert_commands.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"

namespace tabryn {

namespace cmd::insert {

namespace {

// These are error texts returned to the caller: kNoComment comes from reply_comment, kNoHyperlink
// from open_link, and the other two from validate_link_target.
constexpr std::string_view kNoComment = "There's no comment in this cell.";
constexpr std::string_view kNoHyperlink = "There's no hyperlink in this cell.";
constexpr std::string_view kControlCharacters = "The link contains control characters.";
constexpr std::string_view kNetworkLink = "Links to network locations aren't opened.";
// The theme colour of followed-or-not links in the default theme.
constexpr uint8_t kHyperlinkTheme = 10;

// CellRef rows are zero-based, hence the +1: row index 4 gives the digits "5" after the column
// letters.
std::string a1(CellRef c) { return core::column_letters(c.col) + std::to_string(c.row + 1); }

// An absent key gives an empty string rather than an error.
std::string text_or_empty(const nlohmann::json& p, std::string_view key) {
  return params::get_str(p, key).value_or(std::string());
}

// The sheet and cell of an annotation or link command: `sheet`, then `cell`, else the active cell.
std::expected<std::pair<size_t, CellRef>, CmdError> target_cell(const Engine& engine, const nlohmann::json& p) {
  // The sheet is resolved first because resolve_cell reads `cell` relative to it. The fallback is
  // the selection's active cell even when `sheet` names a different sheet.
  auto sheet = params::resolve_sheet(engine, p);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  auto cell = params::resolve_cell(engine, p, "cell", *sheet);
  if (!cell) return std::unexpected(std::move(cell.error()));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  return std::pair{*sheet, cell->value_or(doc->selection.active)};
}

// The cell's own style, else its row's or column's, recoloured and underlined as a link.
uint32_t hyperlink_style(Workbook& book, size_t sheet, CellRef c) {
  const Sheet* s = book.sheet(sheet);
  // A missing sheet falls back to style id 0. The style is read from the book before the edit, so
  // only colour and underline change from the cell's current look.
  Style style = book.styles.style(s ? s->effective_style(c.row, c.col) : 0);
  style.font.color = Color::from_theme(kHyperlinkTheme, 0);
  style.font.underline = Underline::Single;
  return book.styles.intern(std::move(style));
}

bool is_range_text(std::string_view t) { return RangeRef::parse(t).has_value(); }

// True for the C0 controls below 0x20, for DEL (0x7F) and for the C1 range 0x80 to 0x9F.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Decodes UTF-8 leniently: a malformed byte counts as itself, so a stray C1 byte is still caught.
bool has_control_character(std::string_view t) {
  // Only ASCII bytes and two-byte sequences are tested. A two-byte lead with a byte after it is
  // decoded and both bytes are skipped; every other byte, including three- and four-byte leads,
  // continuation bytes and a lead in the last position, advances by one byte untested. For
  // example, the pair C2 85 decodes to 0x85 and is refused.
  for (size_t i = 0; i < t.size();) {
    const auto b = static_cast<unsigned char>(t[i]);
    if (b < 0x80) {
      if (is_control(b)) return true;
      ++i;
      continue;
    }
    if ((b & 0xE0) == 0xC0 && i + 1 < t.size()) {
      const char32_t c = (char32_t(b & 0x1F) << 6) | (static_cast<unsigned char>(t[i + 1]) & 0x3F);
      if (is_control(c)) return true;
      i += 2;
      continue;
    }
    ++i;
  }
  return false;
}

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

}  // namespace

LinkTarget validate_link_target(std::string_view text) {
  const std::string_view t = core::trim_white_space(text);
  if (has_control_character(t)) return {LinkTarget::Refused, std::string(kControlCharacters)};
  // A leading `\\` or `//` marks a network path and is refused before any range or scheme test.
  if (t.size() >= 2 && ((t[0] == '\\' && t[1] == '\\') || (t[0] == '/' && t[1] == '/'))) {
    return {LinkTarget::Refused, std::string(kNetworkLink)};
  }
  // Cell and range text such as "Sheet2!A1" is Internal before any colon is examined, so "A1:B2"
  // is never read as a scheme.
  if (is_range_text(t)) return {LinkTarget::Internal, std::string(t)};
  const size_t colon = t.find(':');
  if (colon != std::string_view::npos && colon > 0) {
    const std::string_view head = t.substr(0, colon);
    // A scheme is a letter followed only by letters, digits, `+`, `-` or `.`. So "C:\data.xlsx"
    // reads as scheme "c" and is refused, while a head containing `!` or `#` falls through to
    // Internal.
    const bool letter_first = (head[0] >= 'a' && head[0] <= 'z') || (head[0] >= 'A' && head[0] <= 'Z');
    if (letter_first && std::all_of(head.begin(), head.end(), is_scheme_char)) {
      const std::string scheme = core::ascii_lower(head);
      // A bare "mailto:" with nothing after the colon is refused even though its scheme is
      // allowed.
      const bool has_rest = !core::trim_white_space(t.substr(colon + 1)).empty();
      if (has_rest && (scheme == "http" || scheme == "https" || scheme == "mailto")) {
        return {LinkTarget::External, std::string(t)};
      }
      return {LinkTarget::Refused,
              "Links of type \"" + scheme + ":\" aren't opened. Only http, https and mailto links are allowed."};
    }
  }
  // Text with no colon, such as "Book.xlsx", ends up Internal.
  return {LinkTarget::Internal, std::string(t)};
}

bool link_is_external(const Workbook& book, size_t sheet, std::string_view target) {
  const std::string_view t = core::trim_white_space(target);
  // This decides the `external` flag stored with a link when it is inserted, separately from the
  // check made at open time. A leading `#` always means a place inside the workbook.
  if (t.starts_with('#')) return false;
  // Defined names (looked up for this sheet) and table names count as internal.
  if (book.find_defined_name(t, sheet) || book.find_table(t)) return false;
  const auto [prefix, rest] = refs::split_sheet_prefix(t);
  // With no sheet prefix, anything that does not parse as a range is external; for example,
  // "Book.xlsx" gives true.
  if (!prefix) return !is_range_text(t);
  for (const auto& s : book.sheets) {
    // Sheet names are matched case-insensitively; a known sheet makes the link internal only when
    // the rest parses as a range.
    if (core::ascii_iequals(s->name, *prefix)) return !is_range_text(rest);
  }
  // A prefix holding a character that sheet names cannot contain, such as the `/` of a URL, is
  // external whatever follows.
  if (prefix->find_first_of("/?#*:[\\]") != std::string::npos) return true;
  return !is_range_text(rest);
}

Reply insert_symbol(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  const std::string ch = text_or_empty(params, "char");
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const CellRef at = doc->selection.active;
  std::string content;
  // The text is read only from the active sheet; a missing sheet or empty cell starts from an
  // empty string.
  if (const Sheet* s = doc->book->sheet(doc->book->active_sheet)) {
    if (const Cell* cell = s->cells.get(at.row, at.col)) content = cell->edit_text();
  }
  // Nested, so the entry is typed exactly as if by hand and the outer command is the one undo step.
  return engine.run_command("cell.set", {{"cell", a1(at)}, {"input", content + ch}});
}

Reply new_annotation(Engine& engine, const nlohmann::json& params, bool threaded) {
  auto target = target_cell(engine, params);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto [sheet, cell] = *target;
  // The new entry replaces any comment already on the cell, together with its replies and its
  // resolved and visible state.
  Comment entry;
  entry.text = text_or_empty(params, "text");
  entry.author = params::get_str(params, "author").value_or(engine.prefs.user_name);
  entry.threaded = threaded;
  return engine.commit([&](EditTx& tx) -> Reply {
    auto s = tx.sheet_mut(sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    (*s)->comments[cell] = std::move(entry);
    // The reply carries the cell's address, for example {"cell": "B3"}.
    return nlohmann::json{{"cell", a1(cell)}};
  });
}

Reply new_note(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return new_annotation(engine, params, false);
}

Reply new_comment(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  return new_annotation(engine, params, true);
}

Reply reply_comment(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto target = target_cell(engine, params);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto [sheet, cell] = *target;
  std::string text = text_or_empty(params, "text");
  std::string author = params::get_str(params, "author").value_or(engine.prefs.user_name);
  return engine.commit([&](EditTx& tx) -> Reply {
    auto s = tx.sheet_mut(sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    auto it = (*s)->comments.find(cell);
    // A cell with no comment is an error here, whereas resolve_comment and show_note just do
    // nothing.
    if (it == (*s)->comments.end()) return std::unexpected(CmdError::message(std::string(kNoComment)));
    // Replies are appended in arrival order, and a note accepts them too, since `threaded` is not
    // checked.
    it->second.replies.emplace_back(std::move(author), std::move(text));
    return nullptr;
  });
}

Reply resolve_comment(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto target = target_cell(engine, params);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto [sheet, cell] = *target;
  const bool resolved = params::get_bool(params, "resolved").value_or(true);
  return engine.commit([&](EditTx& tx) -> Reply {
    auto s = tx.sheet_mut(sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    // A cell with no comment is skipped silently, and the commit still runs with no change.
    if (auto it = (*s)->comments.find(cell); it != (*s)->comments.end()) it->second.resolved = resolved;
    return nullptr;
  });
}

Reply delete_comment(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto sheet = params::resolve_sheet(engine, params);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  // resolve_range can return several ranges, all of which are taken to be on `sheet`.
  auto ranges = params::resolve_range(engine, params);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  return engine.commit([&](EditTx& tx) -> Reply {
    auto s = tx.sheet_mut(*sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    // A comment is erased when its cell lies in any of the ranges; finding nothing to erase is not
    // an error.
    std::erase_if((*s)->comments, [&](const auto& entry) {
      return std::any_of(ranges->begin(), ranges->end(),
                         [&](const RangeRef& r) { return r.contains(entry.first); });
    });
    return nullptr;
  });
}

Reply show_note(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto target = target_cell(engine, params);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto [sheet, cell] = *target;
  return engine.commit([&](EditTx& tx) -> Reply {
    auto s = tx.sheet_mut(sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    // This toggles the flag, so two calls leave the note as it was.
    if (auto it = (*s)->comments.find(cell); it != (*s)->comments.end()) it->second.visible = !it->second.visible;
    return nullptr;
  });
}

Reply insert_link(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto where = target_cell(engine, params);
  if (!where) return std::unexpected(std::move(where.error()));
  const auto [sheet, cell] = *where;
  // `remove` takes priority over `target` and erases only the link, leaving the cell's value and
  // style in place.
  if (params::get_bool(params, "remove").value_or(false)) {
    return engine.commit([&](EditTx& tx) -> Reply {
      auto s = tx.sheet_mut(sheet);
      if (!s) return std::unexpected(std::move(s.error()));
      (*s)->hyperlinks.erase(cell);
      return nullptr;
    });
  }
  const auto target = params::get_str(params, "target");
  // Without a target, the front end is asked for one and nothing is committed.
  if (!target) {
    engine.ui_requests.push_back({"insertLink", nlohmann::json::object()});
    return nullptr;
  }
  const auto text = params::get_str(params, "text");
  const auto tooltip = params::get_str(params, "tooltip");
  // The active document is known to exist here because target_cell has already checked it.
  const bool external = link_is_external(*engine.active_document()->book, sheet, *target);
  return engine.commit([&](EditTx& tx) -> Reply {
    // The style is computed before sheet_mut, from the book's current state of the cell.
    const uint32_t style = hyperlink_style(tx.book, sheet, cell);
    auto s = tx.sheet_mut(sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    Sheet& sh = **s;
    // There are three cases: given `text` replaces the value, an empty cell shows the target
    // itself, and otherwise the value is kept and only restyled.
    if (text) {
      sh.set_cell(cell.row, cell.col, Cell(Value::text(*text), style));
    } else if (sh.cell_value(cell.row, cell.col).is_empty()) {
      sh.set_cell(cell.row, cell.col, Cell(Value::text(*target), style));
    } else {
      sh.set_style(cell.row, cell.col, style);
    }
    // This replaces any link the cell already had.
    sh.hyperlinks[cell] = Hyperlink{*target, tooltip, external};
    // Marks the cell as changed, since its value or style was rewritten.
    tx.changed.push_back({sheet, cell.row, cell.col});
    return nullptr;
  });
}

Reply open_link(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  // The text comes from `url` first, then `target`, and only then from the link stored on the
  // cell.
  std::optional<std::string> text = params::get_str(params, "url");
  if (!text) text = params::get_str(params, "target");
  if (!text) {
    auto where = target_cell(engine, params);
    if (!where) return std::unexpected(std::move(where.error()));
    // active_document() is non-null here because target_cell has already checked it.
    const Sheet* s = engine.active_document()->book->sheet(where->first);
    if (!s || !s->hyperlinks.contains(where->second)) {
      return std::unexpected(CmdError::message(std::string(kNoHyperlink)));
    }
    text = s->hyperlinks.at(where->second).target;
  }
  // The same check covers an explicit `url` and a stored link, so a stored link with a disallowed
  // scheme still fails here.
  LinkTarget link = validate_link_target(*text);
  switch (link.kind) {
    case LinkTarget::Refused:
      return std::unexpected(CmdError::message(std::move(link.text)));
    case LinkTarget::External:
      // The front end confirms and launches it itself; the engine never opens anything.
      engine.ui_requests.push_back({std::string(kOpenUrlRequest), {{"url", link.text}}});
      return nlohmann::json{{"opened", link.text}};
    case LinkTarget::Internal:
      break;
  }
  std::string_view place = link.text;
  while (place.starts_with('#')) place.remove_prefix(1);
  return engine.run_command("edit.goTo", {{"reference", std::string(place)}});
}

}  // namespace cmd::insert
}  // namespace tabryn
