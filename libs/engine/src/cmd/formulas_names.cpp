// The defined-name commands of the formulas family: define (and edit, renaming the name in the
// formulas that use it), delete, list with values, and names made from the labels of a range.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cmd/formulas_commands.h"
#include "tabryn/calc/one_off.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/params.h"
#include "tabryn/engine/value_json.h"
#include "tabryn/formula/parser.h"
#include "tabryn/formula/printer.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::cmd::formulas {

namespace {

// This is both the scope parameter value that selects the workbook level and the scope label that
// name_manager reports.
constexpr std::string_view kWorkbookScope = "Workbook";

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// R, R12, C, C3, RC, R1C1 in either letter case: the R1C1 form of a reference, never a name.
bool looks_like_r1c1(std::string_view s) {
  // A leading R with optional digits, then a C with optional digits, must use up the whole text.
  // "R1C1", "RC" and "r5" pass. "Rx" stops at index 1 and "C5R" stops at index 2, so both fail; an
  // empty text fails because `any` stays false.
  size_t i = 0;
  bool any = false;
  if (i < s.size() && (s[i] == 'R' || s[i] == 'r')) {
    any = true;
    for (++i; i < s.size() && is_ascii_digit(s[i]);) ++i;
  }
  if (i < s.size() && (s[i] == 'C' || s[i] == 'c')) {
    any = true;
    for (++i; i < s.size() && is_ascii_digit(s[i]);) ++i;
  }
  return any && i == s.size();
}

// ASCII code points are tested with isalnum and all others with the core letter and number
// classes. The four punctuation marks are allowed after the first character.
bool name_char(char32_t c) {
  return c == '.' || c == '?' || c == '\\' || c == '_' || (c < 0x80 && (std::isalnum(static_cast<int>(c)) != 0)) ||
         (c >= 0x80 && (core::is_alphabetic(c) || core::is_numeric(c)));
}

// A label's characters made into characters a name may hold, one for one.
std::string sanitize_name_chars(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  // Works one code point at a time, so a multi-byte letter is copied whole and each rejected code
  // point becomes a single "_". Unlike name_char, "?" and "\" are replaced here, so "Q1 Sales?"
  // becomes "Q1_Sales_".
  for (size_t i = 0; i < label.size();) {
    const char32_t c = core::utf8_next(label, i);
    const bool keep = c == '.' || (c < 0x80 && std::isalnum(static_cast<int>(c)) != 0) ||
                      (c >= 0x80 && (core::is_alphabetic(c) || core::is_numeric(c)));
    if (keep) {
      core::utf8_append(out, c);
    } else {
      out.push_back('_');
    }
  }
  return out;
}

// A scope parameter: "Workbook" (exactly) is the workbook level, any other text a sheet's name.
// Absent or not a text: `absent`.
using Scope = std::optional<size_t>;
std::expected<std::optional<Scope>, CmdError> read_scope(const Workbook& wb, const CommandDef& def,
                                                         const nlohmann::json& p, std::string_view key) {
  auto text = params::get_str(p, key);
  // There are three outcomes: an empty outer optional when the key is absent, an empty Scope for
  // the workbook level, or a sheet index. A sheet name that matches no sheet is an
  // invalid-parameter error.
  if (!text) return std::optional<Scope>();
  if (*text == kWorkbookScope) return std::optional<Scope>(Scope());
  auto found = wb.sheet_index(*text);
  if (!found) return std::unexpected(CmdError::invalid_params(def.id, "no such sheet"));
  return std::optional<Scope>(Scope(*found));
}

bool same_entry(const DefinedName& n, std::string_view name, Scope scope) {
  // The scope must match exactly, so a workbook-level entry and a sheet-level entry with the same
  // name are different entries.
  return n.scope == scope && same_name(n.name, name);
}

size_t remove_entries(std::vector<DefinedName>& names, std::string_view name, Scope scope) {
  const size_t before = names.size();
  std::erase_if(names, [&](const DefinedName& n) { return same_entry(n, name, scope); });
  // Returns how many entries were removed; callers here ignore the count.
  return before - names.size();
}

// The tree with every bare use of `old_name` made `new_name`; `changed` tells whether any was.
Expr renamed(const Expr& e, std::string_view old_name, std::string_view new_name, bool& changed) {
  return e.map_refs([&](Expr node) {
    // Only name nodes are rewritten, so references, functions and text that merely contain the old
    // name stay as they are.
    if (!node.is(ExprKind::Name)) return node;
    const std::string& text = node.as_name();
    // The length test is a quick exit before the case-folded comparison, which also requires equal
    // lengths.
    if (text.size() != old_name.size() || !same_name(text, old_name)) return node;
    changed = true;
    // The replacement is built from `new_name`, so its letter case follows the new name.
    return Expr::name(std::string(new_name));
  });
}

struct FormulaAt {
  uint32_t row;
  uint32_t col;
  FormulaRef formula;
};

// Every formula cell of the sheet in row, then column order; collected first so the caller may
// write into the sheet while going through them.
std::vector<FormulaAt> formula_cells(const Sheet& s) {
  std::vector<FormulaAt> out;
  for (CellEntry e : s.cells.iter()) {
    if (e.cell.formula) out.push_back({e.row, e.col, e.cell.formula});
  }
  return out;
}

}  // namespace

// Only ASCII letters are folded; any byte of a multi-byte character must match exactly.
bool same_name(std::string_view a, std::string_view b) noexcept { return core::ascii_iequals(a, b); }

bool is_valid_name(std::string_view name) {
  // The length limit counts bytes, not characters, and invalid UTF-8 is rejected before any
  // decoding.
  if (name.empty() || name.size() > kMaxNameBytes || !core::utf8_valid(name)) return false;
  size_t i = 0;
  const char32_t first = core::utf8_next(name, i);
  const bool first_ok = first == '_' || first == '\\' || (first < 0x80 && std::isalpha(static_cast<int>(first)) != 0) ||
                        (first >= 0x80 && core::is_alphabetic(first));
  // A digit or "." cannot start a name, so "1st" fails here.
  if (!first_ok) return false;
  while (i < name.size()) {
    if (!name_char(core::utf8_next(name, i))) return false;
  }
  // The reference checks come last: text that passes every character rule, such as "R2C3", is
  // still refused because a formula would read it as a reference.
  if (CellRef::parse(name)) return false;
  return !looks_like_r1c1(name);
}

std::optional<std::string> name_from_label(std::string_view label) {
  // The label is trimmed before sanitising, so a label of only spaces gives an empty text and no
  // name.
  std::string text = sanitize_name_chars(core::trim_white_space(label));
  if (text.empty()) return std::nullopt;
  if (is_valid_name(text)) return text;
  // One retry with "_" in front covers a leading digit or a text that reads as a reference. For
  // example "3 Rows" becomes "3_Rows", fails on its first character, and becomes "_3_Rows".
  text.insert(text.begin(), '_');
  if (is_valid_name(text)) return text;
  return std::nullopt;
}

std::string absolute_cell_text(CellRef c) {
  const std::string a1 = c.fmt_a1();
  // The A1 text is split at its first digit: "B2" splits into "B" and "2", giving "$B$2".
  const auto digit = std::find_if(a1.begin(), a1.end(), [](char ch) { return is_ascii_digit(ch); });
  return "$" + std::string(a1.begin(), digit) + "$" + std::string(digit, a1.end());
}

std::string absolute_range_text(std::string_view sheet, const RangeRef& r) {
  // Both corners are always written, so a single cell gives "Sheet1!$B$2:$B$2".
  return std::string(sheet) + "!" + absolute_cell_text(r.start) + ":" + absolute_cell_text(r.end);
}

bool find_scoped(const std::vector<DefinedName>& names, std::string_view name, Scope scope) {
  return std::any_of(names.begin(), names.end(), [&](const DefinedName& n) { return same_entry(n, name, scope); });
}

std::vector<size_t> shadowing_sheets(const std::vector<DefinedName>& names, std::string_view name) {
  std::vector<size_t> out;
  for (const DefinedName& n : names) {
    if (n.scope && same_name(n.name, name)) out.push_back(*n.scope);
  }
  return out;
}

size_t rename_name_in_formulas(Workbook& wb, std::string_view old_name, Scope old_scope, std::string_view new_name) {
  // A workbook-level name is hidden on each sheet that has its own entry with that name, because a
  // bare use there resolves to the sheet entry.
  const std::vector<size_t> shadowed = shadowing_sheets(wb.names, old_name);
  auto is_shadowed = [&](size_t s) { return std::find(shadowed.begin(), shadowed.end(), s) != shadowed.end(); };
  size_t rewritten = 0;
  for (size_t si = 0; si < wb.sheets.size(); ++si) {
    // Renaming a sheet-level name touches only that sheet's formulas. Renaming a workbook-level
    // name touches every sheet except the shadowing ones; for example, with a sheet-level "Rate"
    // on sheet 2, sheet 2's uses of "Rate" stay as they are.
    if (old_scope ? si != *old_scope : is_shadowed(si)) continue;
    const Sheet* view = wb.sheet(si);
    if (!view) continue;
    const std::vector<FormulaAt> cells = formula_cells(*view);
    // The sheet is fetched for writing only when one of its formulas first changes, so sheets
    // without a changed formula are never requested through sheet_mut.
    Sheet* s = nullptr;
    for (const FormulaAt& at : cells) {
      // The held tree is shared, not copied: most formulas do not use the name and stay as they are.
      const ExprPtr tree = at.formula->expr();
      if (!tree) continue;
      bool changed = false;
      Expr next = renamed(*tree, old_name, new_name, changed);
      if (!changed) continue;
      if (!s) s = wb.sheet_mut(si);
      Formula f = Formula::from_expr(std::move(next));
      // The array setting of the old formula is kept on the rebuilt one.
      f.array = at.formula->array;
      const Cell* old = s->cells.get(at.row, at.col);
      // The cell's value and style are kept; a cell no longer found gets a default value and style
      // 0.
      s->set_cell(at.row, at.col, Cell(old ? old->value : Value(), FormulaRef(std::move(f)), old ? old->style : 0));
      ++rewritten;
    }
  }
  for (DefinedName& n : wb.names) {
    // Workbook-level names are always examined. A sheet-level name is examined when renaming a
    // workbook-level name and its sheet does not shadow it, or when its scope equals the renamed
    // entry's scope.
    const bool examined = !n.scope || (!old_scope && !is_shadowed(*n.scope)) || (old_scope && n.scope == old_scope);
    if (!examined) continue;
    auto tree = formula::parse(n.formula);
    // A defined name whose formula does not parse is left unchanged.
    if (!tree) continue;
    bool changed = false;
    Expr next = renamed(*tree, old_name, new_name, changed);
    if (changed) n.formula = next.to_text();
  }
  return rewritten;
}

Reply define_name(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  const auto name = params::get_str(p, "name");
  if (!name) {
    // With no name given, the command only queues a request to open the define-name dialog and
    // changes nothing.
    engine.ui_requests.push_back(UiRequest{"defineName", nlohmann::json::object()});
    return nlohmann::json(nullptr);
  }
  if (!is_valid_name(*name)) return std::unexpected(CmdError::message("The name that you entered is not valid."));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& wb = *doc->book;
  auto scope_read = read_scope(wb, def, p, "scope");
  if (!scope_read) return std::unexpected(std::move(scope_read.error()));
  // An absent scope means the workbook level.
  const Scope scope = scope_read->value_or(Scope());

  std::string text;
  if (auto refers = params::get_str(p, "refersTo")) {
    std::string_view rest = *refers;
    while (!rest.empty() && rest.front() == '=') rest.remove_prefix(1);
    text = std::string(rest);
    if (auto tree = formula::parse(rest); tree && tree->first_relative_ref()) {
      // A relative reference is kept relative to A1, so it follows the cell the name is used in.
      const CellRef at = doc->selection.active;
      // Each relative reference is shifted up by the active cell's row and left by its column.
      // name_manager evaluates names at row 0, column 0, which matches this shift.
      text = std::move(*tree).offset_refs(-static_cast<int32_t>(at.row), -static_cast<int32_t>(at.col)).to_text();
    }
  } else {
    const Selection& sel = doc->selection;
    // The target is the last selected range, or the active cell when nothing is selected. A single
    // cell is written with one corner, such as "Sheet1!$B$2"; a larger range is written as
    // "Sheet1!$B$2:$C$4".
    const RangeRef r = sel.ranges.empty() ? RangeRef::cell(sel.active) : sel.ranges.back();
    const Sheet* active = wb.sheet(wb.active_sheet);
    text = formula::quote_sheet_name(active ? active->name : std::string()) + "!" + absolute_cell_text(r.start);
    if (r.start != r.end) text += ":" + absolute_cell_text(r.end);
  }
  // The final text is checked again, including text produced by the shift above.
  if (!formula::parse(text)) return std::unexpected(CmdError::message("There's a problem with this formula."));
  const std::string comment = params::get_str(p, "comment").value_or(std::string());

  const auto old_name = params::get_str(p, "oldName");
  Scope old_scope;
  if (old_name) {
    auto old_read = read_scope(wb, def, p, "oldScope");
    if (!old_read) return std::unexpected(std::move(old_read.error()));
    old_scope = old_read->value_or(Scope());
    // The entry being edited must exist with exactly the given old scope.
    if (!find_scoped(wb.names, *old_name, old_scope)) {
      return std::unexpected(CmdError::invalid_params(def.id, "no such name to edit"));
    }
    // Changing only the letter case in the same scope, such as "rate" to "Rate", is not treated as
    // a clash with the entry itself.
    const bool same = same_name(*name, *old_name) && scope == old_scope;
    if (!same && find_scoped(wb.names, *name, scope)) {
      return std::unexpected(CmdError::message("The name entered already exists. Enter a unique name."));
    }
  }

  return engine.commit([&](EditTx& tx) -> Reply {
    if (old_name) {
      // The old entry goes first. Formulas are rewritten only when the name differs beyond ASCII
      // case, so a scope change alone leaves formulas untouched.
      remove_entries(tx.book.names, *old_name, old_scope);
      if (!same_name(*name, *old_name)) rename_name_in_formulas(tx.book, *old_name, old_scope, *name);
    }
    // Any entry already holding the new name and scope is removed. Without `oldName`, defining an
    // existing name therefore replaces it, and the new entry goes to the end of the list.
    remove_entries(tx.book.names, *name, scope);
    tx.book.names.push_back(DefinedName{.name = *name, .scope = scope, .formula = text, .comment = comment});
    tx.structural = true;
    return nlohmann::json{{"name", *name}, {"refersTo", "=" + text}};
  });
}

Reply delete_name(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  const auto name = params::get_str(p, "name");
  if (!name) return std::unexpected(CmdError::invalid_params(def.id, "missing `name`"));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  auto scope = read_scope(*doc->book, def, p, "scope");
  if (!scope) return std::unexpected(std::move(scope.error()));
  return engine.commit([&](EditTx& tx) -> Reply {
    auto& names = tx.book.names;
    const size_t before = names.size();
    std::erase_if(names, [&](const DefinedName& n) {
      // Without a `scope` parameter, entries with this name are removed from every scope; with
      // one, only the entry in that scope is removed.
      return same_name(n.name, *name) && (!*scope || n.scope == **scope);
    });
    // Finding nothing to remove is reported as an error from inside the transaction.
    if (names.size() == before) return std::unexpected(CmdError::invalid_params(def.id, "no such name"));
    tx.structural = true;
    return nlohmann::json(nullptr);
  });
}

Reply name_manager(Engine& engine, const CommandDef&, const nlohmann::json&) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& wb = *doc->book;
  nlohmann::json out = nlohmann::json::array();
  for (const DefinedName& n : wb.names) {
    if (n.hidden) continue;
    // A scope index that matches no sheet is reported as "Workbook" and evaluated on the active
    // sheet.
    const Sheet* owner = n.scope ? wb.sheet(*n.scope) : nullptr;
    const size_t at_sheet = owner ? *n.scope : wb.active_sheet;
    nlohmann::json entry = nlohmann::json::object();
    entry["comment"] = n.comment;
    entry["name"] = n.name;
    entry["refersTo"] = "=" + n.formula;
    entry["scope"] = owner ? owner->name : std::string(kWorkbookScope);
    // Names are evaluated at row 0, column 0, so relative references stored by define_name resolve
    // as the user entered them.
    entry["value"] = value_to_json(calc::eval_formula_text(wb, at_sheet, 0, 0, n.formula));
    out.push_back(std::move(entry));
  }
  return out;
}

Reply create_from_selection(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  auto ranges = params::resolve_range(engine, p);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  // Only the first range is used, and an empty list falls back to the single cell A1.
  const RangeRef area = ranges->empty() ? RangeRef::cell({0, 0}) : ranges->front();
  auto flag = [&](std::string_view key, bool fallback) { return params::get_bool(p, key).value_or(fallback); };
  const bool top = flag("top", true), left = flag("left", false), bottom = flag("bottom", false),
             right = flag("right", false), replace = flag("replace", false);
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& wb = *doc->book;
  const Sheet* s = wb.sheet(wb.active_sheet);
  if (!s) return std::unexpected(CmdError::no_workbook());

  // less_one clamps at 0, so trimming the last row or column of a range that starts at index 0
  // cannot wrap around.
  auto less_one = [](uint32_t v) { return v == 0 ? 0u : v - 1; };
  // Each label edge that is switched on is trimmed from the target block. With only `top` and an
  // area of rows 0 to 3, the labels come from row 0 and each name covers rows 1 to 3 of its
  // column.
  const uint32_t r1 = top ? area.start.row + 1 : area.start.row;
  const uint32_t r2 = bottom ? less_one(area.end.row) : area.end.row;
  const uint32_t c1 = left ? area.start.col + 1 : area.start.col;
  const uint32_t c2 = right ? less_one(area.end.col) : area.end.col;
  const std::string sheet_text = formula::quote_sheet_name(s->name);

  std::vector<std::pair<std::string, std::string>> pairs;
  auto label_at = [&](uint32_t row, uint32_t col, const RangeRef& target) {
    const Value v = s->cell_value(row, col);
    std::string label;
    // An error value uses its error text as the label. A value with no text gives an empty label,
    // which makes no name.
    if (v.is_error()) {
      label = std::string(cell_error_text(v.as_error()));
    } else if (auto t = v.to_text()) {
      label = std::move(*t);
    }
    if (auto n = name_from_label(label)) pairs.emplace_back(std::move(*n), absolute_range_text(sheet_text, target));
  };
  // Trimming can leave nothing. For example, `top` and `bottom` on a two-row area give r1 greater
  // than r2, so no names are made.
  if (c2 >= c1 && r2 >= r1) {
    if (top) {
      for (uint32_t c = c1; c <= c2; ++c) label_at(area.start.row, c, {{r1, c}, {r2, c}});
    }
    if (bottom) {
      for (uint32_t c = c1; c <= c2; ++c) label_at(area.end.row, c, {{r1, c}, {r2, c}});
    }
    if (left) {
      for (uint32_t r = r1; r <= r2; ++r) label_at(r, area.start.col, {{r, c1}, {r, c2}});
    }
    if (right) {
      for (uint32_t r = r1; r <= r2; ++r) label_at(r, area.end.col, {{r, c1}, {r, c2}});
    }
  }

  // Existing workbook-level names are kept unless asked to be replaced.
  std::vector<std::pair<std::string, std::string>> define;
  nlohmann::json skipped = nlohmann::json::array();
  for (auto& pair : pairs) {
    // Only workbook-level entries count as existing, because names are created at the workbook
    // level.
    if (!replace && find_scoped(wb.names, pair.first, Scope())) {
      skipped.push_back(pair.first);
    } else {
      define.push_back(std::move(pair));
    }
  }
  return engine.commit([&](EditTx& tx) -> Reply {
    for (const auto& [name, text] : define) {
      // If the same label produced a name twice, such as from a top label and a left label, the
      // later pair replaces the earlier one, yet both are counted in `created`.
      remove_entries(tx.book.names, name, Scope());
      tx.book.names.push_back(DefinedName{.name = name, .formula = text});
    }
    tx.structural = true;
    return nlohmann::json{{"created", define.size()}, {"skipped", skipped}};
  });
}

}  // namespace tabryn::cmd::formulas
