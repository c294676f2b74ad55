// The spelling and thesaurus commands: checking a sheet's text cells against the system word list
// and the user's dictionary, correcting whole words, adding to the dictionary and related words.
#include <array>

#include <nlohmann/json.hpp>

#include "cmd/families.h"
#include "cmd/spelling_words.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"

namespace tabryn::cmd::spelling {

namespace {

namespace words = tabryn::spelling;
using K = ParamKind;
using RunResult = std::expected<nlohmann::json, CmdError>;

// Command id used in change_spelling's error messages, because that function ignores the
// CommandDef it is given.
constexpr std::string_view kChangeId = "review.changeSpelling";
// The walk stops after the cell that brings the issues to this many.
constexpr size_t kIssueStop = 500;
// Returned when the shared list is empty, which happens when no path gave a readable UTF-8 file or
// the file it gave held no words.
constexpr std::string_view kNoDictionary =
    "No dictionary is available on this system (Tabryn uses the system word list).";

// The check area is the first range from `range` if one is given, otherwise the sheet's used
// range, otherwise just the active cell when the sheet has no used range. Each literal text cell
// in that area is split into checked words, and each unknown word yields one issue with its A1
// cell, the word and its suggestions. `done` is true only when nothing was flagged.
RunResult spelling(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const auto list = words::word_list();
  // Fails outright rather than flagging every word when there is no list to check against.
  if (list->empty()) return std::unexpected(CmdError::message(std::string(kNoDictionary)));
  auto index = params::resolve_sheet(engine, p);
  if (!index) return std::unexpected(std::move(index.error()));
  const Document* doc = engine.active_document();
  // Either a missing document, a document without a workbook, or a null sheet from the resolved
  // index ends in the no-workbook error.
  const Sheet* sheet = doc && doc->book ? doc->book->sheet(*index) : nullptr;
  if (!sheet) return std::unexpected(CmdError::no_workbook());

  RangeRef area = RangeRef::cell(doc->selection.active);
  if (params::get_str(p, "range")) {
    auto ranges = params::resolve_range(engine, p);
    if (!ranges) return std::unexpected(std::move(ranges.error()));
    // When several ranges are given, only the first is checked; an empty result keeps the earlier
    // default area.
    if (!ranges->empty()) area = ranges->front();
  } else if (auto used = sheet->used_range()) {
    area = *used;
  }

  nlohmann::json issues = nlohmann::json::array();
  const std::span<const std::string> user = engine.prefs.user_dictionary;
  for (const CellEntry& e : sheet->cells.iter_range(area)) {
    // Formula cells are skipped even when their value is text, so only typed-in text is checked.
    if (e.cell.formula || !e.cell.value.is_text()) continue;
    for (std::string_view word : words::split_words(e.cell.value.as_text())) {
      if (words::is_known(word, *list, user)) continue;
      // One issue per occurrence, so a word misspelled twice in a cell gives two identical
      // entries.
      issues.push_back({{"cell", CellRef{e.row, e.col}.fmt_a1()},
                        {"suggestions", words::suggestions(word, *list)},
                        {"word", word}});
    }
    // The limit is tested only after a whole cell, so the total can pass it: 499 issues followed
    // by a cell with 5 unknown words gives 504.
    if (issues.size() >= kIssueStop) break;
  }
  const bool done = issues.empty();
  return nlohmann::json{{"done", done}, {"issues", std::move(issues)}};
}

// Adds `word` once, with ASCII case ignored: if "teh" is stored, adding "Teh" changes nothing.
// Both outcomes return JSON null.
RunResult add_to_dictionary(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  auto word = params::get_str(p, "word");
  if (!word) return std::unexpected(CmdError::invalid_params(def.id, "missing `word`"));
  std::vector<std::string>& dict = engine.prefs.user_dictionary;
  for (const std::string& entry : dict) {
    if (core::ascii_iequals(entry, *word)) return nlohmann::json();
  }
  // Stored as given, not lowercased; is_known matches user entries with ASCII case ignored, so the
  // case kept here does not matter to the check.
  dict.push_back(std::move(*word));
  return nlohmann::json();
}

// `text` with whole words equal to `word` replaced by `to`: only the first, or every one. A word
// inside a longer one ("teh" in "tehran") is never touched.
std::string replace_words(std::string_view text, std::string_view word, std::string_view to, bool every,
                          size_t& count) {
  // Builds the result by copying the text between matches and then the tail. Matching is exact and
  // case-sensitive, so "Teh" is not matched by "teh". `count` is only incremented, never reset, so
  // callers start it at zero. Example: "teh cat teh", word "teh", to "the", every false: the slice
  // at offset 0 matches, giving out "the" with copied 3, then the loop breaks and " cat teh" is
  // appended, giving "the cat teh" with count 1.
  std::string out;
  size_t copied = 0;
  for (const words::WordSlice& w : words::cut_words(text)) {
    if (text.substr(w.offset, w.length) != word) continue;
    out.append(text.substr(copied, w.offset - copied));
    out.append(to);
    copied = w.offset + w.length;
    ++count;
    if (!every) break;
  }
  // With no match, copied stays 0 and the whole text is returned unchanged.
  out.append(text.substr(copied));
  return out;
}

RunResult change_spelling(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  auto word = params::get_str(p, "word");
  // An empty `word` is rejected, but an empty `to` is allowed and deletes the matched word.
  if (!word || word->empty()) return std::unexpected(CmdError::invalid_params(kChangeId, "missing `word`"));
  auto to = params::get_str(p, "to");
  if (!to) return std::unexpected(CmdError::invalid_params(kChangeId, "missing `to`"));
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());

  // Only an explicit true chooses the sheet-wide path; a missing or false `all` falls through to
  // the single-cell change below.
  if (params::get_bool(p, "all") == true) {
    // Every whole-word occurrence in the text cells of the active sheet, as one edit.
    size_t count = 0;
    auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
      // Zeroed again inside the callback so the reported total counts only this pass over the
      // cells.
      count = 0;
      const size_t si = tx.book.active_sheet;
      struct Hit {
        uint32_t row, col;
        std::string text;
      };
      // The replacements are collected first and written afterwards, so no cell is changed while
      // iter() is still walking the cells.
      std::vector<Hit> hits;
      for (const CellEntry& e : tx.book.sheets[si]->cells.iter()) {
        if (e.cell.formula || !e.cell.value.is_text()) continue;
        size_t n = 0;
        std::string next = replace_words(e.cell.value.as_text(), *word, *to, true, n);
        if (n == 0) continue;
        count += n;
        hits.push_back({e.row, e.col, std::move(next)});
      }
      // With nothing to replace, the edit is left empty, sheet_mut is not called and the command
      // reports 0.
      if (hits.empty()) return {};
      auto sheet = tx.sheet_mut(si);
      if (!sheet) return std::unexpected(std::move(sheet.error()));
      for (Hit& h : hits) {
        // The new cell keeps the old cell's style, or style 0 when there was no stored cell.
        const Cell* old = (*sheet)->cells.get(h.row, h.col);
        (*sheet)->set_cell(h.row, h.col, Cell(Value::text(h.text), old ? old->style : 0));
        tx.changed.push_back({si, h.row, h.col});
      }
      return {};
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return nlohmann::json{{"replaced", count}};
  }

  auto cell = params::resolve_cell_on_active_sheet(engine, p, "cell");
  if (!cell) return std::unexpected(std::move(cell.error()));
  // The parameter resolved but named no cell, and without `all` a cell is required.
  if (!*cell) return std::unexpected(CmdError::invalid_params(kChangeId, "missing `cell`"));
  // Reads from the document's current book, outside any transaction; an empty cell gives empty
  // text, and that empty text is passed on unchanged.
  const Cell* stored = doc->book->sheet(doc->book->active_sheet)->cells.get((*cell)->row, (*cell)->col);
  const std::string text = stored ? stored->edit_text() : std::string();
  size_t n = 0;
  // Only the first whole-word match in the cell is replaced; the count is not used on this path.
  const std::string next = replace_words(text, *word, *to, false, n);
  // The single-cell change is handed to the cell.set command with the rewritten text as its input,
  // and that command's result is returned.
  return engine.run_command("cell.set", {{"cell", (*cell)->fmt_a1()}, {"input", next}});
}

RunResult thesaurus(Engine&, const CommandDef&, const nlohmann::json& p) {
  // A missing `word` becomes empty, and related_words returns no words for anything shorter than 3
  // bytes.
  const std::string word = params::get_str(p, "word").value_or("");
  return nlohmann::json(words::related_words(word, *words::word_list()));
}

constexpr ParamSpec kSpelling[] = {
    {.name = "range", .kind = K::Range, .default_text = "the sheet's used range"},
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
};
constexpr ParamSpec kAddWord[] = {{.name = "word", .kind = K::Text, .required = true}};
constexpr ParamSpec kChange[] = {
    {.name = "cell", .kind = K::Cell, .default_text = "none", .note = "needed unless `all` is true"},
    {.name = "word", .kind = K::Text, .required = true},
    {.name = "to", .kind = K::Text, .required = true},
    {.name = "all", .kind = K::Bool, .default_text = "false", .note = "every whole word of the active sheet"},
};
constexpr ParamSpec kThesaurus[] = {{.name = "word", .kind = K::Text, .default_text = "empty"}};
constexpr MenuPath kProofingMenu{"Review", "Proofing"};

// Only Spelling and Thesaurus carry a menu path; the two commands that change state are journaled,
// and only Change is undoable.
constexpr std::array<CommandDef, 4> kCommands{{
    {.shortcut = "F7",
     .id = "review.spelling",
     .label = "Spelling",
     .menu = kProofingMenu,
     .params = "{range?, sheet?} \xE2\x86\x92 misspelled words with cells and suggestions",
     .parameters = kSpelling,
     .enabled = command::enabled_needs_workbook,
     .run = spelling},
    {.id = "review.addToDictionary",
     .label = "Add to Dictionary",
     .params = "{word}",
     .parameters = kAddWord,
     .enabled = command::enabled_needs_workbook,
     .run = add_to_dictionary,
     .journal = true},
    {.id = "review.changeSpelling",
     .label = "Change",
     .params = "{cell, word, to, all?: bool}",
     .parameters = kChange,
     .enabled = command::enabled_needs_workbook,
     .run = change_spelling,
     .journal = true,
     .undoable = true},
    {.id = "review.thesaurus",
     .label = "Thesaurus",
     .menu = kProofingMenu,
     .params = "{word} \xE2\x86\x92 related words (words sharing the stem in the dictionary)",
     .parameters = kThesaurus,
     .enabled = command::enabled_needs_workbook,
     .run = thesaurus},
}};

}  // namespace

std::span<const CommandDef> commands() { return kCommands; }

}  // namespace tabryn::cmd::spelling
