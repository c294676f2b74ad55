// Parsing formula texts once per shape when a store is read.
#include "tabryn/model/formula_text_sharing.h"

#include <optional>
#include <string>
#include <unordered_map>

#include "tabryn/formula/parser.h"
#include "tabryn/model/cell_store.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn {

namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_run_char(char c) {
  return is_upper(c) || is_lower(c) || is_digit(c) || c == '$' || c == '.' || c == '?' || c == '\\' || c == '_';
}

// A cell address as the tokenizer reads one: "$"?, one to three letters, "$"?, digits.
struct CellLike {
  bool col_abs = false;
  bool row_abs = false;
  uint32_t col = 0;  // 0-based
  uint32_t row = 0;  // 0-based
  bool strict = false;  // upper-case letters, no leading zero, inside the sheet
};

std::optional<CellLike> cell_like(std::string_view run) {
  CellLike c;
  size_t i = 0;
  if (i < run.size() && run[i] == '$') {
    c.col_abs = true;
    ++i;
  }
  const size_t letters_at = i;
  bool upper = true;
  uint64_t col = 0;
  while (i < run.size() && (is_upper(run[i]) || is_lower(run[i]))) {
    upper = upper && is_upper(run[i]);
    col = col * 26 + static_cast<uint64_t>((run[i] | 0x20) - 'a' + 1);
    ++i;
  }
  const size_t letters = i - letters_at;
  if (letters == 0 || letters > 3) return std::nullopt;
  if (i < run.size() && run[i] == '$') {
    c.row_abs = true;
    ++i;
  }
  const size_t digits_at = i;
  uint64_t row = 0;
  while (i < run.size() && is_digit(run[i])) {
    row = row * 10 + static_cast<uint64_t>(run[i] - '0');
    if (row > kMaxRows) row = kMaxRows + 1;
    ++i;
  }
  if (i == digits_at || i != run.size()) return std::nullopt;
  c.strict = upper && run[digits_at] != '0' && col >= 1 && col <= kMaxCols && row >= 1 && row <= kMaxRows;
  c.col = static_cast<uint32_t>(col - 1);
  c.row = static_cast<uint32_t>(row - 1);
  return c;
}

// A number as the tokenizer reads one starting with a digit or ".": digits, one ".", an exponent letter.
bool number_like(std::string_view run) {
  bool dot = false;
  for (size_t i = 0; i < run.size(); ++i) {
    const char c = run[i];
    if (is_digit(c)) continue;
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    if ((c == 'E' || c == 'e') && i + 1 == run.size()) continue;  // "1E" before "+5"
    if ((c == 'E' || c == 'e') && i > 0) {
      for (size_t k = i + 1; k < run.size(); ++k) {
        if (!is_digit(run[k])) return false;
      }
      return true;
    }
    return false;
  }
  return true;
}

// Copies a quoted stretch (doubled quotes inside) starting at t[i]; answers the index past it, or npos.
size_t copy_quoted(std::string_view t, size_t i, std::string& key) {
  const char q = t[i];
  size_t j = i + 1;
  for (;;) {
    if (j >= t.size()) return std::string_view::npos;
    if (t[j] == q) {
      if (j + 1 < t.size() && t[j + 1] == q) {
        j += 2;
        continue;
      }
      ++j;
      break;
    }
    ++j;
  }
  key.append(t.substr(i, j - i));
  return j;
}

void append_index(std::string& key, char tag, bool absolute, uint32_t index, uint32_t own) {
  key += tag;
  key += absolute ? std::to_string(index) : std::to_string(int64_t(index) - int64_t(own)) + 'r';
}

}  // namespace

bool relative_formula_key(std::string_view t, uint32_t row, uint32_t col, std::string& key) {
  key.clear();
  if (t.size() > kMaxShapeKeyText) return false;
  for (size_t i = 0; i < t.size();) {
    const char c = t[i];
    if (static_cast<unsigned char>(c) >= 0x80 || c == '[' || c == '\x01') return false;
    if (c == '"' || c == '\'') {
      i = copy_quoted(t, i, key);
      if (i == std::string_view::npos) return false;
      continue;
    }
    if (!is_run_char(c)) {
      key += c;
      ++i;
      continue;
    }
    size_t j = i;
    while (j < t.size() && is_run_char(t[j])) ++j;
    const std::string_view run = t.substr(i, j - i);
    const char next = j < t.size() ? t[j] : '\0';
    const char prev = i > 0 ? t[i - 1] : '\0';
    i = j;
    if (next == '(' || next == '!') {
      // A function name or a sheet name: never moved.
      key.append(run);
      continue;
    }
    if (is_digit(run[0]) || run[0] == '.') {
      // A number; digits next to ":" are a whole-row reference.
      if (!number_like(run) || next == ':' || prev == ':') return false;
      key.append(run);
      continue;
    }
    if (const std::optional<CellLike> cell = cell_like(run)) {
      if (!cell->strict) return false;
      if (next == ':') {
        // "A1:Sheet2!B2" names the second corner on another sheet: left to the parser.
        size_t k = j + 1;
        while (k < t.size() && is_run_char(t[k])) ++k;
        if (k < t.size() && t[k] == '!') return false;
      }
      key += '\x01';
      append_index(key, 'c', cell->col_abs, cell->col, col);
      append_index(key, 'r', cell->row_abs, cell->row, row);
      continue;
    }
    // A name, a boolean or an error's letters: never moved. Anything next to ":" may be a column
    // reference or a span of sheets, and "$", ".", "?" and "\" make unusual words.
    if (next == ':' || prev == ':') return false;
    for (char ch : run) {
      if (ch == '$' || ch == '.' || ch == '?' || ch == '\\') return false;
    }
    key.append(run);
  }
  return true;
}

size_t share_formula_texts(CellStore& cells) {
  struct Shape {
    CellSlot* first = nullptr;  // the first cell of the shape; holds the tree once a copy is found
    uint32_t row = 0;
    bool parses = true;
  };
  std::unordered_map<std::string, Shape> shapes;
  std::string key;
  size_t shared = 0;
  for (size_t bi = 0; bi < cells.bands().size(); ++bi) {
    const std::shared_ptr<const Band>& view = cells.bands()[bi].band;
    // Only bands holding a formula without a tree are made the store's own.
    bool any = false;
    for (const BandRow& r : view->rows) {
      for (const CellSlot& s : r.cells) any = any || (s.formula && !s.formula->has_tree() && !s.formula->array);
    }
    if (!any) continue;
    Band* band = cells.band_mut(cells.bands()[bi].number);
    for (BandRow& r : band->rows) {
      for (CellSlot& slot : r.cells) {
        if (!slot.formula || slot.formula->has_tree() || slot.formula->array) continue;
        if (!relative_formula_key(slot.formula->text, r.row, slot.col, key)) continue;
        auto it = shapes.find(key);
        if (it == shapes.end()) {
          if (shapes.size() >= kMaxFormulaShapes) shapes.clear();
          shapes.emplace(key, Shape{&slot, r.row, true});
          continue;
        }
        Shape& shape = it->second;
        if (!shape.parses) continue;
        const Formula& first = *shape.first->formula;
        if (!first.has_tree()) {
          auto tree = formula::parse(first.text);
          if (!tree) {
            shape.parses = false;
            continue;
          }
          shape.first->formula = FormulaRef(Formula(first.text, std::make_shared<const Expr>(std::move(*tree))));
        }
        const int32_t rows = static_cast<int32_t>(r.row - shape.row);
        const int32_t cols = static_cast<int32_t>(slot.col) - static_cast<int32_t>(shape.first->col);
        slot.formula = FormulaRef(Formula::shared_copy(slot.formula->text, *shape.first->formula, rows, cols));
        ++shared;
      }
    }
  }
  return shared;
}

}  // namespace tabryn
