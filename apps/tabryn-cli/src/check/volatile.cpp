// Volatility for the check. Only what reads the clock, the random stream or the file's own name is
// volatile here: OFFSET, INDIRECT and the other CELL queries are compared like any other formula.
#include "check/volatile.h"

#include "tabryn/calc/calc_state.h"
#include "tabryn/core/text.h"
#include "tabryn/formula/parser.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn::check {

namespace {

// CELL is not listed here: it is volatile only with a "filename" first argument, which
// has_volatile_call checks itself.
bool volatile_function(std::string_view name) {
  return name == "NOW" || name == "TODAY" || name == "RAND" || name == "RANDARRAY" || name == "RANDBETWEEN" ||
         name == "INFO";
}

}  // namespace

std::vector<NameEntry> name_formulas(const std::vector<DefinedName>& names) {
  std::vector<NameEntry> out;
  out.reserve(names.size());
  // Gives one entry per name, in order. A formula that does not parse leaves tree null, and
  // volatile_names skips that entry.
  for (const auto& n : names) {
    NameEntry e;
    // Upper-cased so it matches the ASCII upper-casing of name references in has_volatile_call.
    e.upper = core::ascii_upper(n.name);
    if (auto tree = formula::parse(n.formula)) e.tree = std::make_shared<const Expr>(std::move(*tree));
    out.push_back(std::move(e));
  }
  return out;
}

bool has_volatile_call(const Expr& tree, const NameSet& volatile_names) {
  bool found = false;
  tree.visit([&](const Expr& node) {
    // visit has no way to stop early, so once found is set the remaining nodes are ignored.
    if (found) return;
    if (node.is(ExprKind::Call)) {
      const std::string& name = node.call_name();
      if (volatile_function(name)) {
        found = true;
      } else if (name == "CELL" && !node.args().empty() && node.args().front().is(ExprKind::Text) &&
                 core::ascii_iequals(node.args().front().as_text(), "filename")) {
        found = true;
      }
    } else if (node.is(ExprKind::Name) && !volatile_names.empty()) {
      if (volatile_names.contains(core::ascii_upper(node.as_name()))) found = true;
    }
  });
  return found;
}

NameSet volatile_names(const std::vector<NameEntry>& entries) {
  NameSet out;
  // Each pass that adds a name may make another volatile; a chain is at most as long as the list.
  for (size_t pass = 0; pass <= entries.size(); ++pass) {
    bool added = false;
    for (const auto& e : entries) {
      // Entries without a tree, or already added, are skipped, so each name is inserted at most
      // once.
      if (!e.tree || out.contains(e.upper)) continue;
      if (has_volatile_call(*e.tree, out)) {
        out.insert(e.upper);
        added = true;
      }
    }
    // Example: with names listed as C=B, B=A+1, A=NOW(), pass 0 adds A, pass 1 adds B, pass 2 adds
    // C, and pass 3 adds nothing and stops.
    if (!added) break;
  }
  return out;
}

// Seeds come from the opened workbook's formula trees, but dependents come from the recalculated
// copy's graph and spill ranges; both are looked up by the same sheet index.
VolatileCells volatile_cells(const Workbook& opened, const NameSet& names, const Workbook& recalculated,
                             const calc::CalcState& state) {
  VolatileCells out;
  std::vector<calc::CellKey> work;
  for (size_t s = 0; s < opened.sheets.size(); ++s) {
    const Sheet* sheet = opened.sheet(s);
    if (!sheet) continue;
    for (const auto& entry : sheet->cells.iter()) {
      if (!entry.cell.formula) continue;
      // Counts every formula cell, including the ones whose expression is unavailable.
      ++out.formula_cells;
      ExprPtr tree = entry.cell.formula->expr();
      if (!tree) continue;
      if (has_volatile_call(*tree, names)) {
        calc::CellKey key{s, entry.row, entry.col};
        // insert(...).second queues a cell only the first time it is seen, so each cell is
        // expanded once and reference cycles still end.
        if (out.cells.insert(key).second) work.push_back(key);
      }
    }
  }
  std::vector<calc::CellKey> found;
  while (!work.empty()) {
    const calc::CellKey key = work.back();
    work.pop_back();
    // Reused as a buffer; cleared so only this key's dependents are queued.
    found.clear();
    state.graph.dependents_of(key.sheet, key.row, key.col, found);
    if (const Sheet* sheet = recalculated.sheet(key.sheet)) {
      // A volatile anchor's spilled cells hold its results too, so cells that read any part of the
      // spill area are added as well.
      if (auto it = sheet->spill_ranges.find(CellRef{key.row, key.col}); it != sheet->spill_ranges.end())
        state.graph.dependents_of_range(key.sheet, it->second, found);
    }
    for (const auto& k : found)
      if (out.cells.insert(k).second) work.push_back(k);
  }
  return out;
}

}  // namespace tabryn::check
