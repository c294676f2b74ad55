// Managing the sheets of a workbook: insert, delete, rename, move or copy, tab colour, hide and
// unhide, and switching the active sheet. Deleting and renaming carry every reference to the sheet
// along; sheet-scoped defined names follow their sheet.
#include <algorithm>
#include <string>

#include "cmd/sheet_commands.h"
#include "cmd/formula_rewrite.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/format.h"
#include "tabryn/engine/ops/sheet_shift.h"
#include "tabryn/engine/params.h"
#include "tabryn/engine/pivot.h"
#include "tabryn/formula/parser.h"
#include "tabryn/formula/printer.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::cmd::sheet {

namespace {

// A sheet name may have at most this many characters.
constexpr size_t kMaxSheetNameChars = 31;

// Refusal for changes to a workbook whose structure is protected.
CmdError structure_protected() { return CmdError::message("The workbook is protected and cannot be changed."); }
// Refusal when the change would leave no visible worksheet.
CmdError one_visible_sheet() { return CmdError::message("A workbook must contain at least one visible worksheet."); }

// Sheets of any visibility other than Visible are not counted.
size_t visible_sheets(const Workbook& book) {
  return size_t(std::count_if(book.sheets.begin(), book.sheets.end(),
                              [](const SheetRef& s) { return s->visibility == SheetVisibility::Visible; }));
}

// The first `n` characters (Unicode scalar values) of a UTF-8 text.
std::string first_chars(std::string_view text, size_t n) {
  // Steps over one byte, then skips continuation bytes (10xxxxxx); for "añb" with n 2 it stops
  // after the two bytes of "ñ" and returns "añ".
  size_t i = 0, seen = 0;
  while (i < text.size() && seen < n) {
    ++i;
    while (i < text.size() && (uint8_t(text[i]) & 0xC0) == 0x80) ++i;
    ++seen;
  }
  return std::string(text.substr(0, i));
}

size_t char_count(std::string_view text) {
  // Counts bytes that are not continuation bytes, i.e. one per lead byte.
  return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

// "Data (2)", "Data (3)" ...: the source name cut to leave room for the suffix, without trailing
// white space before it.
std::string copy_name(const Workbook& book, std::string_view source) {
  // Tries k = 2, 3, … until the name is free; for "Budget" the suffix " (2)" has 4 characters,
  // leaving room for 27, so "Budget (2)" is tried first, then "Budget (3)".
  for (uint64_t k = 2;; ++k) {
    const std::string suffix = " (" + std::to_string(k) + ")";
    // Makes the room 0 rather than underflowing when the suffix alone would reach 32 characters.
    const size_t room = char_count(suffix) >= kMaxSheetNameChars + 1 ? 0 : kMaxSheetNameChars - char_count(suffix);
    // Trailing white space left by the cut is trimmed so no doubled space comes before the suffix.
    std::string candidate = std::string(core::trim_white_space_end(first_chars(source, room))) + suffix;
    if (!book.sheet_index(candidate)) return candidate;
  }
}

// A formula text (leading "=" kept) through `rewrite`, kept byte for byte when its tree does not change.
template <class F>
std::string rewrite_kept(const std::string& text, F&& rewrite) {
  // The number of leading '=' signs; the min turns npos for an all-'=' text into its length.
  const size_t eqs = std::min(text.find_first_not_of('='), text.size());
  auto parsed = formula::parse(std::string_view(text).substr(eqs));
  // A text that does not parse is kept as it is.
  if (!parsed) return text;
  Expr after = rewrite(*parsed);
  // An unchanged tree keeps the original spelling and spacing.
  if (after == *parsed) return text;
  std::string out = text.substr(0, eqs);
  after.write_text(out);
  return out;
}

// "Sheet!rest" whose sheet is `old_name` gets `new_name`; any other text stays.
std::string rename_prefixed(const std::string& text, std::string_view old_name, std::string_view new_name) {
  // Matches the sheet name ASCII case-insensitively, quotes the new name where quote_sheet_name
  // requires it and keeps the rest after "!".
  auto parts = split_sheet_reference(text);
  if (!parts || !core::ascii_iequals(parts->first, old_name)) return text;
  return formula::quote_sheet_name(new_name) + "!" + parts->second;
}

// The sheet gets its new name first; then every sheet's formulas and objects, and every defined
// name, have references to the old name rewritten.
std::expected<void, CmdError> rename_edit(EditTx& tx, size_t index, const std::string& new_name) {
  auto sm = tx.sheet_mut(index);
  if (!sm) return std::unexpected(std::move(sm.error()));
  const std::string old_name = (*sm)->name;
  (*sm)->name = new_name;
  auto rename = [&](const Expr& e) { return e.rename_sheet_refs(old_name, new_name); };
  for (size_t s = 0; s < tx.book.sheets.size(); ++s) {
    rewrite_cell_formulas(tx.book, s, rename);
    const Sheet& now = *tx.book.sheets[s];
    // Objects are edited as copies and compared with the sheet afterwards, so sheet_mut is called
    // only for a sheet whose objects changed.
    std::vector<Chart> charts = now.charts;
    for (Chart& c : charts) {
      auto canonical = [&](std::string& t) {
        // A leading '=' is stripped before parsing, and the text is replaced with to_text whenever
        // it parses, changed or not, unlike the rewrite_kept texts.
        std::string_view body = std::string_view(t).starts_with('=') ? std::string_view(t).substr(1) : std::string_view(t);
        if (auto parsed = formula::parse(body)) t = parsed->rename_sheet_refs(old_name, new_name).to_text();
      };
      for (Series& series : c.series) {
        canonical(series.values);
        if (series.categories) canonical(*series.categories);
        if (series.name) canonical(*series.name);
        if (series.bubble_sizes) canonical(*series.bubble_sizes);
      }
      // Pivot and source are plain "Sheet!rest" texts, not formulas.
      if (c.pivot) *c.pivot = rename_prefixed(*c.pivot, old_name, new_name);
      if (c.source) *c.source = rename_prefixed(*c.source, old_name, new_name);
    }
    std::vector<Sparkline> sparklines = now.sparklines;
    for (Sparkline& sp : sparklines) sp.source = rewrite_kept(sp.source, rename);
    std::vector<PivotTable> pivots = now.pivots;
    for (PivotTable& p : pivots) p.source = rewrite_kept(p.source, rename);
    std::vector<CondFormat> formats = now.cond_formats;
    for (CondFormat& cf : formats) for_each_rule_formula(cf.rule, [&](std::string& t) { t = rewrite_kept(t, rename); });
    std::vector<Validation> validations = now.validations;
    for (Validation& v : validations) {
      v.f1 = rewrite_kept(v.f1, rename);
      if (v.f2) *v.f2 = rewrite_kept(*v.f2, rename);
    }
    std::map<CellRef, Hyperlink> links = now.hyperlinks;
    for (auto& [at, link] : links) {
      // Only internal links are renamed; external targets stay.
      if (!link.external) link.target = rename_prefixed(link.target, old_name, new_name);
    }
    if (charts == now.charts && sparklines == now.sparklines && pivots == now.pivots && formats == now.cond_formats &&
        validations == now.validations && links == now.hyperlinks) {
      continue;
    }
    Sheet* w = tx.book.sheet_mut(s);
    w->charts = std::move(charts);
    w->sparklines = std::move(sparklines);
    w->pivots = std::move(pivots);
    w->cond_formats = std::move(formats);
    w->validations = std::move(validations);
    w->hyperlinks = std::move(links);
  }
  for (DefinedName& n : tx.book.names) {
    // Every name that parses is rewritten through to_text, changed or not.
    if (auto parsed = formula::parse(n.formula)) n.formula = parsed->rename_sheet_refs(old_name, new_name).to_text();
  }
  tx.structural = true;
  return {};
}

std::expected<void, CmdError> delete_sheet_edit(EditTx& tx, size_t index) {
  if (index >= tx.book.sheets.size()) return std::unexpected(CmdError::message("no such sheet"));
  std::vector<std::string> names;
  // The names are collected before the erase so delete_sheet_refs sees the full list, the deleted
  // name included.
  for (const SheetRef& s : tx.book.sheets) names.push_back(s->name);
  const std::string deleted = names[index];
  tx.book.sheets.erase(tx.book.sheets.begin() + ptrdiff_t(index));
  auto adjust = [&](const Expr& e) { return e.delete_sheet_refs(deleted, names); };
  for (size_t s = 0; s < tx.book.sheets.size(); ++s) rewrite_cell_formulas(tx.book, s, adjust);
  // Names scoped to the deleted sheet go; a workbook-scoped name (no scope) never matches.
  std::erase_if(tx.book.names, [&](const DefinedName& n) { return n.scope == index; });
  for (DefinedName& n : tx.book.names) {
    // Scopes above the deleted sheet move down one to keep pointing at the same sheet.
    if (n.scope && *n.scope > index) --*n.scope;
    if (auto parsed = formula::parse(n.formula)) {
      Expr after = adjust(*parsed);
      if (!(after == *parsed)) n.formula = after.to_text();
    }
  }
  const size_t count = tx.book.sheets.size();
  size_t& active = tx.book.active_sheet;
  // With sheets 0..4 and active 3: deleting 1 makes active 2, the same sheet; deleting 3 keeps 3,
  // now the next sheet; deleting 4 while 4 is active makes it 3.
  if (active > index || active >= count) active = std::min(active == 0 ? 0 : active - 1, count == 0 ? 0 : count - 1);
  tx.selection = Selection::at(CellRef{0, 0});
  tx.structural = true;
  return {};
}

}  // namespace

Reply insert_sheet(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  if (doc->book->protected_structure) return std::unexpected(structure_protected());
  // The name defaults to next_sheet_name and, unlike a rename, is not trimmed before validation.
  const std::string name = params::get_str(params, "name").value_or(doc->book->next_sheet_name());
  if (auto ok = doc->book->validate_sheet_name(name, std::nullopt); !ok) {
    return std::unexpected(CmdError::message(ok.error()));
  }
  const std::optional<uint32_t> before = params::get_u32(params, "before");
  size_t position = 0;
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    const size_t n = tx.book.sheets.size();
    // Without `before` the sheet goes right after the active one; either way the position is
    // clamped to the end.
    position = std::min<size_t>(before ? size_t(*before) : tx.book.active_sheet + 1, n);
    tx.book.sheets.insert(tx.book.sheets.begin() + ptrdiff_t(position), std::make_shared<const Sheet>(Sheet::make(name)));
    for (DefinedName& d : tx.book.names) {
      // Scopes at or after the new position shift up so they keep pointing at the same sheets.
      if (d.scope && *d.scope >= position) ++*d.scope;
    }
    tx.book.active_sheet = position;
    tx.selection = Selection::at(CellRef{0, 0});
    tx.structural = true;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  Document* d = engine.active_document();
  auto& remembered = d->sheet_selections;
  // Keeps the remembered per-sheet selections aligned with the sheets, clamped in case the list is
  // shorter.
  remembered.insert(remembered.begin() + ptrdiff_t(std::min(position, remembered.size())), Selection::at(CellRef{0, 0}));
  return nlohmann::json{{"index", position}, {"name", name}};
}

Reply delete_sheet(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto index = params::resolve_sheet(engine, params);
  if (!index) return std::unexpected(std::move(index.error()));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  if (doc->book->protected_structure) return std::unexpected(structure_protected());
  // Counted across all sheets, whether or not the one being deleted is visible.
  if (visible_sheets(*doc->book) < 2) return std::unexpected(one_visible_sheet());
  auto done = engine.commit([&](EditTx& tx) { return delete_sheet_edit(tx, *index); });
  if (!done) return std::unexpected(std::move(done.error()));
  auto& remembered = engine.active_document()->sheet_selections;
  // Drops the deleted sheet's remembered selection so later entries stay aligned.
  if (*index < remembered.size()) remembered.erase(remembered.begin() + ptrdiff_t(*index));
  return nlohmann::json(nullptr);
}

Reply rename_sheet(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  auto index = params::resolve_sheet(engine, params);
  if (!index) return std::unexpected(std::move(index.error()));
  auto given = params::get_str(params, "name");
  if (!given) return std::unexpected(CmdError::invalid_params(def.id, "missing `name`"));
  // Trimmed before validation, so the stored name carries no leading or trailing white space.
  const std::string name(core::trim_white_space(*given));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  if (doc->book->protected_structure) return std::unexpected(structure_protected());
  if (auto ok = doc->book->validate_sheet_name(name, *index); !ok) return std::unexpected(CmdError::message(ok.error()));
  auto done = engine.commit([&](EditTx& tx) { return rename_edit(tx, *index, name); });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

Reply move_sheet(Engine& engine, const CommandDef& def, const nlohmann::json& params) {
  auto index = params::resolve_sheet(engine, params);
  if (!index) return std::unexpected(std::move(index.error()));
  const std::optional<uint32_t> to = params::get_u32(params, "to");
  if (!to) return std::unexpected(CmdError::invalid_params(def.id, "missing `to`"));
  const bool copy = params::get_bool(params, "copy").value_or(false);
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  if (doc->book->protected_structure) return std::unexpected(structure_protected());
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    const size_t n = tx.book.sheets.size();
    const size_t i = *index;
    if (i >= n) return std::unexpected(CmdError::invalid_params(def.id, "no such sheet"));
    if (!copy) {
      // A move clamps the target to the last index.
      const size_t p = std::min<size_t>(*to, n - 1);
      SheetRef moved = tx.book.sheets[i];
      tx.book.sheets.erase(tx.book.sheets.begin() + ptrdiff_t(i));
      tx.book.sheets.insert(tx.book.sheets.begin() + ptrdiff_t(p), std::move(moved));
      for (DefinedName& d : tx.book.names) {
        if (!d.scope) continue;
        size_t& s = *d.scope;
        // Scopes follow the move: for i 1 and p 3, scope 1 becomes 3, 2 becomes 1, 3 becomes 2,
        // and 0 and 4 stay.
        if (s == i) {
          s = p;
        } else if (i < p && s > i && s <= p) {
          --s;
        } else if (p < i && s >= p && s < i) {
          ++s;
        }
      }
      tx.book.active_sheet = p;
      tx.structural = true;
      return {};
    }
    const Sheet& source = *tx.book.sheets[i];
    const std::string source_name = source.name;
    // The copy keeps no tables and gets an empty passthrough, and a copy target may be one past
    // the end.
    Sheet dup = source.duplicate();
    dup.name = copy_name(tx.book, source_name);
    dup.tables.clear();
    dup.passthrough = {};
    const std::string copy_of = dup.name;
    const size_t p = std::min<size_t>(*to, n);
    std::vector<DefinedName> copies;
    // Names scoped to the source are copied with scope p, and their formulas point at the copy.
    for (const DefinedName& d : tx.book.names) {
      if (d.scope != i) continue;
      DefinedName c = d;
      c.scope = p;
      if (auto parsed = formula::parse(d.formula)) c.formula = parsed->rename_sheet_refs(source_name, copy_of).to_text();
      copies.push_back(std::move(c));
    }
    // Existing scopes shift before the copies are appended, so the copies' scope p is not shifted;
    // a source at or after p moves to i+1 along with its names.
    for (DefinedName& d : tx.book.names) {
      if (d.scope && *d.scope >= p) ++*d.scope;
    }
    for (DefinedName& c : copies) tx.book.names.push_back(std::move(c));
    tx.book.sheets.insert(tx.book.sheets.begin() + ptrdiff_t(p), std::make_shared<const Sheet>(std::move(dup)));
    tx.book.active_sheet = p;
    tx.structural = true;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

Reply set_tab_color(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto index = params::resolve_sheet(engine, params);
  if (!index) return std::unexpected(std::move(index.error()));
  // A missing or unparseable colour, or an automatic one, removes the tab colour; no protection
  // check is made and the edit is not marked structural.
  const std::optional<Color> color = format::parse_color_arg(params::get(params, "color"));
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    auto s = tx.sheet_mut(*index);
    if (!s) return std::unexpected(std::move(s.error()));
    if (color && !color->is_auto()) {
      (*s)->tab_color = *color;
    } else {
      (*s)->tab_color.reset();
    }
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

Reply hide_sheet(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto index = params::resolve_sheet(engine, params);
  if (!index) return std::unexpected(std::move(index.error()));
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  if (doc->book->protected_structure) return std::unexpected(structure_protected());
  // Needs at least two visible sheets before the change, so at least one stays visible.
  if (visible_sheets(*doc->book) < 2) return std::unexpected(one_visible_sheet());
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    auto s = tx.sheet_mut(*index);
    if (!s) return std::unexpected(std::move(s.error()));
    (*s)->visibility = SheetVisibility::Hidden;
    // When the hidden sheet was active, the lowest-index visible sheet becomes active.
    if (tx.book.active_sheet == *index) {
      size_t next = 0;
      for (size_t k = 0; k < tx.book.sheets.size(); ++k) {
        if (tx.book.sheets[k]->visibility == SheetVisibility::Visible) {
          next = k;
          break;
        }
      }
      tx.book.active_sheet = next;
    }
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

Reply unhide_sheet(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  const nlohmann::json* given = params::get(params, "sheet");
  // With a `sheet`, it becomes visible and active straight away.
  if (given && !given->is_null()) {
    auto index = params::resolve_sheet(engine, params);
    if (!index) return std::unexpected(std::move(index.error()));
    const Document* doc = engine.active_document();
    if (!doc) return std::unexpected(CmdError::no_workbook());
    if (doc->book->protected_structure) return std::unexpected(structure_protected());
    auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
      auto s = tx.sheet_mut(*index);
      if (!s) return std::unexpected(std::move(s.error()));
      (*s)->visibility = SheetVisibility::Visible;
      tx.book.active_sheet = *index;
      return {};
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return nlohmann::json(nullptr);
  }
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  if (doc->book->protected_structure) return std::unexpected(structure_protected());
  // Without one, nothing changes: the names of all non-visible sheets go to the UI as a request,
  // and when there are none the command fails.
  nlohmann::json hidden = nlohmann::json::array();
  for (const SheetRef& s : doc->book->sheets) {
    if (s->visibility != SheetVisibility::Visible) hidden.push_back(s->name);
  }
  if (hidden.empty()) return std::unexpected(CmdError::message("No sheets are hidden."));
  engine.ui_requests.push_back(UiRequest{"unhideSheet", nlohmann::json{{"sheets", std::move(hidden)}}});
  return nlohmann::json(nullptr);
}

Reply activate_sheet(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto index = params::resolve_sheet(engine, params);
  if (!index) return std::unexpected(std::move(index.error()));
  Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  // The reply's name is read from what activate_sheet left active, while `sheet` echoes the
  // requested index.
  doc->activate_sheet(*index);
  const Sheet* active = doc->book->sheet(doc->book->active_sheet);
  return nlohmann::json{{"name", active ? nlohmann::json(active->name) : nlohmann::json(nullptr)}, {"sheet", *index}};
}

namespace {

Reply step_sheet(Engine& engine, int direction) {
  Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const auto& sheets = doc->book->sheets;
  // Walks from the active sheet in the given direction, skipping sheets that are not visible, and
  // stops at either end without wrapping; with no visible sheet there, nothing changes and the
  // reply is still null.
  for (int64_t k = int64_t(doc->book->active_sheet) + direction; k >= 0 && k < int64_t(sheets.size()); k += direction) {
    if (sheets[size_t(k)]->visibility == SheetVisibility::Visible) {
      doc->activate_sheet(size_t(k));
      break;
    }
  }
  return nlohmann::json(nullptr);
}

}  // namespace

// Next moves toward higher indices, previous toward lower.
Reply next_sheet(Engine& engine, const CommandDef&, const nlohmann::json&) { return step_sheet(engine, 1); }
Reply previous_sheet(Engine& engine, const CommandDef&, const nlohmann::json&) { return step_sheet(engine, -1); }

}  // namespace tabryn::cmd::sheet
