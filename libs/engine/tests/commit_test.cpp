// The commit: install, checks (protected sheets, arrays), row autofit, header propagation, profiling.
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "tabryn/engine/commit_checks.h"

namespace tabryn {
namespace {

using namespace testing_rows;

// Replaces the active workbook by `f(copy)` outside any command.
template <class F>
void edit_book(Engine& e, F f) {
  Workbook wb = *e.documents[e.active].book;
  f(wb);
  e.documents[e.active].book = std::make_shared<const Workbook>(std::move(wb));
}

// An edit that changes nothing still installs a fresh workbook object, and an edit that fails
// leaves the document exactly as it was, including the selection the edit had already changed.
TEST(Commit, EmptyEditInstallsANewObjectAndFailureKeepsSelection) {
  Engine e;
  e.new_workbook();
  // Holding the old pointer keeps the old object alive, so the inequality below compares two live
  // objects rather than a freed address.
  const WorkbookRef before = doc(e).book;
  // The edit's own result passes through the commit, here 7, so commands can return values from
  // inside the transaction.
  auto r = e.commit([](EditTx&) -> std::expected<int, CmdError> { return 7; });
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 7);
  EXPECT_NE(doc(e).book, before);

  auto f = e.commit([](EditTx& tx) -> std::expected<void, CmdError> {
    // The selection is changed before the failing lookup; the check further down shows that this
    // change is dropped along with the rest of the edit.
    tx.selection = Selection::at(CellRef{5, 5});
    // A fresh workbook has no sheet at index 3, so this lookup fails and the edit returns its
    // error.
    auto s = tx.sheet_mut(3);
    if (!s) return std::unexpected(s.error());
    return {};
  });
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().text(), "no such sheet");
  EXPECT_EQ(doc(e).selection.active, (CellRef{0, 0}));
  // This engine never had new_workbook called on it, so it has no document, and the commit reports
  // NoWorkbook before running the edit.
  Engine none;
  EXPECT_EQ(none.commit([](EditTx&) -> std::expected<void, CmdError> { return {}; }).error().kind(),
            CmdError::NoWorkbook);
}

// The protected sheet gets an unlocked row style on row 10 and four edit ranges, and each case
// writes one cell through the write command to see whether it is refused.
TEST(Commit, ProtectedSheetChecks) {
  Engine e;
  e.new_workbook();
  // The setup goes through edit_book because it replaces the book pointer directly, so no commit
  // checks run on this protected setup.
  edit_book(e, [](Workbook& wb) {
    Sheet* s = wb.sheet_mut(0);
    s->protection = SheetProtection{};
    Style unlocked;
    unlocked.protection.locked = false;
    // Index 9 is row 10 in A1 terms, so A10 takes the unlocked style while A1 stays locked.
    s->rows[9].style = wb.styles.intern(unlocked);
    EditRange open{"Open", {*RangeRef::parse("C1:C5")}, std::nullopt, std::nullopt};
    EditRange secret{"Secret", {*RangeRef::parse("D1:D5")}, PasswordHash{PasswordHash::Legacy{1}}, std::nullopt};
    // "Both" and "Later" cover the same cell E1; one has a password and the other has none, so E1
    // opens through "Later".
    EditRange both{"Both", {*RangeRef::parse("E1")}, PasswordHash{PasswordHash::Legacy{1}}, std::nullopt};
    EditRange later{"Later", {*RangeRef::parse("E1")}, std::nullopt, std::nullopt};
    s->edit_ranges = {open, secret, both, later};
  });
  struct Case {
    const char* cell;
    const char* error;  // null: allowed
  } cases[] = {
      {"A1", "The cell or chart you're trying to change is on a protected sheet."},
      {"A10", nullptr},  // row style unlocked
      {"C2", nullptr},   // range without password
      {"D2", "The range \"Secret\" needs its password before it can be changed (Review \xE2\x80\xBA Allow Edit Ranges)."},
      {"E1", nullptr},   // a later range without password
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    auto r = e.run_row(kWrite, {{"cell", c.cell}, {"value", 1}});
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), c.error);
    } else {
      EXPECT_TRUE(r);
    }
  }
  // An unlock kept for another password of the same title does not open the range.
  e.documents[0].unlocked_ranges.push_back({"Sheet1", "Secret", PasswordHash{PasswordHash::Legacy{2}}});
  EXPECT_FALSE(e.run_row(kWrite, {{"cell", "D2"}, {"value", 1}}));
  e.documents[0].unlocked_ranges.push_back({"Sheet1", "Secret", PasswordHash{PasswordHash::Legacy{1}}});
  EXPECT_TRUE(e.run_row(kWrite, {{"cell", "D2"}, {"value", 1}}));
  // Writing the value a cell already holds is no change.
  EXPECT_TRUE(e.run_row(kWrite, {{"cell", "D2"}, {"value", 1}}));

  // Renaming the protected sheet in the same edit does not hide the write.
  auto renamed = e.commit([](EditTx& tx) -> std::expected<void, CmdError> {
    // Both the rename and the write happen in one edit; the check must still refuse A1 here, so it
    // cannot be looking the sheet up by its new name.
    Sheet* s = *tx.sheet_mut(0);
    s->name = "Other";
    s->set_cell(0, 0, Cell(Value::number(3)));
    return {};
  });
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().text(), commit::kProtectedMessage);
  auto skipped = e.commit([](EditTx& tx) -> std::expected<void, CmdError> {
    // With skip_protection set, the same write to the protected A1 is accepted.
    tx.skip_protection = true;
    (*tx.sheet_mut(0))->set_cell(0, 0, Cell(Value::number(3)));
    return {};
  });
  EXPECT_TRUE(skipped);
}

// Sheets are followed by identity: renaming and moving sheets in the edit that writes them, even
// through the working copy's own sheet_mut, neither hides a write to the protected sheet nor
// charges the protected sheet with a write to another sheet that took its name.
TEST(Commit, ProtectedSheetFollowedThroughRenameAndMove) {
  // Each case swaps the two sheets, swaps their names and writes A1 on one of them. Only a write
  // to the sheet that carries the protection may be refused.
  struct Case {
    const char* what;
    bool write_protected;
    bool refused;
  } cases[] = {
      {"the protected sheet, renamed and moved, is written", true, true},
      {"the other sheet, given the protected sheet's name and place, is written", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine e;
    e.new_workbook();
    edit_book(e, [](Workbook& wb) {
      wb.sheet_mut(0)->protection = SheetProtection{};
      wb.sheets.push_back(std::make_shared<const Sheet>(Sheet::make("Sheet2")));
    });
    const bool write_protected = c.write_protected;
    auto r = e.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
      // Swapping the shared pointers moves the protected sheet to index 1 and the unprotected one
      // to index 0, where the protected sheet used to be.
      std::swap(tx.book.sheets[0], tx.book.sheets[1]);
      // These lookups use the working book's own sheet_mut rather than tx.sheet_mut, so the commit
      // cannot depend on tx.sheet_mut to learn which sheets were touched.
      Sheet* other = tx.book.sheet_mut(0);
      Sheet* prot = tx.book.sheet_mut(1);
      prot->name = "Locked";
      other->name = "Sheet1";
      (write_protected ? prot : other)->set_cell(0, 0, Cell(Value::number(3)));
      return {};
    });
    if (c.refused) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), commit::kProtectedMessage);
    } else {
      EXPECT_TRUE(r) << r.error().text();
    }
  }
}

// A1 anchors an array over A1:C3, with its spill range and all nine spilled values stored. Writing
// inside the array is refused, while the anchor and structural edits are accepted.
TEST(Commit, PartOfAnArrayIsRefused) {
  Engine e;
  e.new_workbook();
  edit_book(e, [](Workbook& wb) {
    Sheet* s = wb.sheet_mut(0);
    const RangeRef area = *RangeRef::parse("A1:C3");
    s->set_cell(0, 0, Cell(Value::number(1), FormulaRef(Formula("{1,2,3}", nullptr, area)), 0));
    s->spill_ranges[CellRef{0, 0}] = area;
    for (uint32_t r = 0; r < 3; ++r)
      for (uint32_t c = 0; c < 3; ++c) s->spill_values[CellRef{r, c}] = Value::number(1);
  });
  auto r = e.run_row(kWrite, {{"cell", "B2"}, {"value", 5}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "You can't change part of an array.");
  // Only the anchor holds the array's formula, so writing A1 replaces the whole array instead of
  // changing part of it.
  EXPECT_TRUE(e.run_row(kWrite, {{"cell", "A1"}, {"value", 5}}));  // the anchor itself
  auto structural = e.commit([](EditTx& tx) -> std::expected<void, CmdError> {
    // A structural edit skips the array check, so the same kind of write to B2 that the write
    // command was refused is accepted here.
    tx.structural = true;
    (*tx.sheet_mut(0))->set_cell(1, 1, Cell(Value::number(5)));
    return {};
  });
  EXPECT_TRUE(structural);
}

// Row heights are recomputed for the rows a write touches. A row keeps a height only when its
// content needs more than the default, and a custom height is never overwritten.
TEST(Commit, RowAutofit) {
  Engine e;
  e.new_workbook();
  uint32_t big = 0, wrap = 0;
  edit_book(e, [&](Workbook& wb) {
    Style s72;
    s72.font.size = 72;
    big = wb.styles.intern(s72);
    Style w;
    w.align.wrap = true;
    wrap = wb.styles.intern(w);
    Sheet* s = wb.sheet_mut(0);
    s->set_cell(0, 0, Cell(Value::text("x"), big));
    s->set_cell(1, 0, Cell(Value::text("x"), wrap));
    // Row index 4 is row 5, so the multi-line write to A5 below hits a row with a custom height.
    s->rows[4].custom = true;
    s->rows[4].size = 33;
  });
  // The lambda returns nullopt both when the row has no entry and when the entry carries no size,
  // so either case reads as the default height.
  auto height = [&](uint32_t row) { return sheet0(e).rows.contains(row) ? sheet0(e).rows.at(row).size : std::nullopt; };
  ASSERT_TRUE(e.run_row(kWrite, {{"cell", "A1"}, {"value", "big"}}));
  ASSERT_TRUE(height(0));
  EXPECT_NEAR(*height(0), 130.909, 0.01);
  ASSERT_TRUE(e.run_row(kWrite, {{"cell", "A2"}, {"value", "a\nb\n"}}));  // two lines, wrapped
  // The trailing newline adds no third line. Traced: 14.667 × 1.22 = 17.89 per line, × 2 lines =
  // 35.78, + 5 = 40.78, and ceil gives 41.
  EXPECT_EQ(height(1), 41.0f);  // ceil(14.667 * 1.22 * 2 + 5)
  ASSERT_TRUE(e.run_row(kWrite, {{"cell", "A3"}, {"value", "a\n"}}));    // one line, default style
  // A3 has no wrap style, so its newline does not make the row taller and no row entry is created.
  EXPECT_FALSE(sheet0(e).rows.contains(2));
  ASSERT_TRUE(e.run_row(kWrite, {{"cell", "A5"}, {"value", "a\n\nb"}}));
  EXPECT_EQ(height(4), 33.0f);  // custom height kept
  ASSERT_TRUE(e.run_row(kWrite, {{"cell", "A2"}, {"value", "one"}}));
  // With one line left, the size recorded for row 2 is cleared again, not just shrunk.
  EXPECT_FALSE(height(1));  // back to the default height
}

// While the profiling variable is set, a commit writes timing lines to stderr. The recalculation's
// line must come before the row line, and once the variable is removed nothing is written.
TEST(Commit, ProfilingLines) {
  Engine e;
  e.new_workbook();
  ::setenv("TABRYN_PROFILE", "", 1);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(e.run_row(kWrite, {{"cell", "A1"}, {"value", 1}}));
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::unsetenv("TABRYN_PROFILE");
  // The recalculation writes its own line between the commit's lines.
  const size_t edit = err.find("commit: edit ");
  const size_t recalc = err.find("\ncommit: + recalc ");
  const size_t rows = err.find("\ncommit: + rows ");
  EXPECT_EQ(edit, 0u) << err;
  // The edit line reports how many cells changed, here the single write to A1.
  EXPECT_NE(err.find(", 1 changed\n"), std::string::npos) << err;
  EXPECT_TRUE(recalc != std::string::npos && rows != std::string::npos && recalc < rows) << err;
  EXPECT_EQ(err.back(), '\n');
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(e.run_row(kWrite, {{"cell", "A1"}, {"value", 2}}));
  // The variable was removed before this second write, so the capture must be empty.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Writing into a table's header row renames the matching column and rewrites the structured
// references that name it, so SUM(Sales[Amount]) follows the rename.
TEST(Commit, HeaderPropagation) {
  Engine e;
  e.new_workbook();
  edit_book(e, [](Workbook& wb) {
    Sheet* s = wb.sheet_mut(0);
    Table t;
    t.name = "Sales";
    t.range = *RangeRef::parse("A1:C4");
    for (const char* name : {"Item", "Amount", "Tax"}) t.columns.emplace_back().name = name;
    s->tables.push_back(t);
    s->set_cell(0, 0, Cell(Value::text("Item")));
    s->set_cell(0, 1, Cell(Value::text("Amount")));
    s->set_cell(0, 2, Cell(Value::text("Tax")));
    // This formula sits outside the table, at row 6, and reads the Amount column by name.
    s->set_cell(5, 0, Cell(Value(), FormulaRef(Formula::parse("=SUM(Sales[Amount])")), 0));
  });
  auto columns = [&] {
    std::string out;
    for (const auto& c : sheet0(e).tables[0].columns) out += c.name + ",";
    return out;
  };
  ASSERT_TRUE(e.run_row(kWrite, {{"cell", "B1"}, {"value", "Price"}}));
  EXPECT_EQ(columns(), "Item,Price,Tax,");
  EXPECT_EQ(sheet0(e).cells.get(5, 0)->formula->text, "SUM(Sales[Price])");
  ASSERT_TRUE(e.run_row(kWrite, {{"cell", "C1"}, {"value", "item"}}));
  // "item" clashes with "Item" ignoring case, so the name gets the suffix 2, and the header cell
  // itself is rewritten to match.
  EXPECT_EQ(columns(), "Item,Price,item2,");
  EXPECT_EQ(sheet0(e).cell_value(0, 2).as_text(), "item2");
  ASSERT_TRUE(e.run_row(kWrite, {{"cell", "B1"}, {"value", ""}}));
  // An empty header falls back to a name built from the column's position, here the second column.
  EXPECT_EQ(columns(), "Item,Column2,item2,");
  ASSERT_TRUE(e.run_row(kWrite, {{"cell", "B1"}, {"value", 12}}));
  // A numeric header is stored as its text, so the cell then reads "12" as text.
  EXPECT_EQ(sheet0(e).cell_value(0, 1).as_text(), "12");
}

// An edit that records a rewritten rectangle as one block must leave the workbook as the same edit
// recording each cell: same values after recalculation, same table header names.
TEST(Commit, ChangedBlockAnswersAsItsCells) {
  using Inputs = std::vector<std::pair<const char*, const char*>>;
  // A Case sets cells up through cell.set, then rewrites them directly inside one edit, and
  // reports the change either as one rectangle or as each of its cells.
  struct Case {
    const char* name;
    Inputs setup;       // cell, typed input
    const char* block;  // the rectangle the edit rewrites
    Inputs writes;      // cell, "=formula", number, text, or "" to clear
    const char* probe;  // cells compared afterwards
    bool manual = false;
  } cases[] = {
      {"formula reading the block", {{"A1", "1"}, {"A2", "2"}, {"C1", "=SUM(A1:A3)"}, {"C2", "=C1*2"}},
       "A1:A3", {{"A1", "10"}, {"A2", ""}, {"A3", "5"}}, "A1:C3"},
      {"whole-column reader and a growing used range", {{"A1", "1"}, {"C1", "=SUM(A:A)"}, {"C2", "=ROWS(A:A)"}},
       "A1:A6", {{"A5", "4"}, {"A6", "6"}}, "A1:C6"},
      {"formula written inside the block", {{"A1", "1"}, {"A2", "2"}, {"C1", "=SUM(B1:B3)"}},
       "A1:B3", {{"B2", "=A2*10"}, {"A2", "7"}}, "A1:C3"},
      {"formula removed from the block", {{"A1", "1"}, {"B1", "=A1+1"}, {"C1", "=B1*2"}},
       "A1:B1", {{"B1", "3"}}, "A1:C1"},
      {"blocked spill freed", {{"E1", "=SEQUENCE(3)"}, {"E2", "x"}}, "E2:F3", {{"E2", ""}}, "E1:E3"},
      {"spill blocked by a write", {{"E1", "=SEQUENCE(3)"}}, "E3:F3", {{"E3", "9"}}, "E1:E3"},
      {"manual mode", {{"A1", "1"}, {"C1", "=SUM(A1:A3)"}}, "A1:A3", {{"A1", "5"}}, "A1:C3", true},
      {"table header renamed", {{"A1", "Item"}, {"B1", "Amount"}, {"A3", "=SUM(Sales[Amount])"}},
       "A1:B1", {{"B1", "Price"}}, "A1:B3"},
  };
  // The lambda renders the probe area row by row as the display text, any formula text in braces
  // and a bar, and then appends every table's column names, so one string comparison covers
  // values, formulas and headers.
  auto shown = [](const Engine& e, const RangeRef& area) {
    std::string out;
    const Sheet& s = sheet0(e);
    for (uint32_t r = area.start.row; r <= area.end.row; ++r) {
      for (uint32_t c = area.start.col; c <= area.end.col; ++c) {
        const Cell* cell = s.cells.get(r, c);
        out += s.cell_value(r, c).display_text();
        if (cell && cell->formula) out += "{" + cell->formula->text + "}";
        out += "|";
      }
    }
    for (const Table& t : s.tables) {
      for (const auto& col : t.columns) out += col.name + ",";
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RangeRef block = *RangeRef::parse(c.block);
    // Index 0 holds the per-cell answer and index 1 the block answer.
    std::string answers[2];
    for (int as_block = 0; as_block < 2; ++as_block) {
      Engine e;
      e.new_workbook();
      edit_book(e, [&](Workbook& wb) {
        Table t;
        t.name = "Sales";
        t.range = *RangeRef::parse("A1:B2");
        for (const char* name : {"Item", "Amount"}) t.columns.emplace_back().name = name;
        // Only the header-rename case gets the table, since in the other cases a table over A1:B2
        // would change what the writes do.
        if (std::string_view(c.name) == "table header renamed") wb.sheet_mut(0)->tables.push_back(t);
      });
      for (const auto& [cell, input] : c.setup) ASSERT_TRUE(e.run_command("cell.set", {{"cell", cell}, {"input", input}}));
      // Manual mode is switched on only after setup, so the setup formulas are already computed
      // and only the edit's recalculation is held back.
      if (c.manual) edit_book(e, [](Workbook& wb) { wb.calc.mode = CalcMode::Manual; });
      auto done = e.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
        Sheet& s = **tx.sheet_mut(0);
        for (const auto& [a1, input] : c.writes) {
          const CellRef at = *CellRef::parse(a1);
          const std::string text = input;
          // An empty input removes the cell rather than storing an empty value, which is how the
          // "" writes clear a cell.
          if (text.empty()) {
            s.cells.remove(at.row, at.col);
          } else if (text[0] == '=') {
            s.set_cell(at.row, at.col, Cell(Value(), FormulaRef(Formula::parse(text)), 0));
          } else if (std::isdigit(static_cast<unsigned char>(text[0]))) {
            s.set_cell(at.row, at.col, Cell(Value::number(std::stod(text))));
          } else {
            s.set_cell(at.row, at.col, Cell(Value::text(text)));
          }
        }
        if (as_block) {
          // The block entry is the sheet index and the whole rectangle, whether or not every cell
          // in it was written.
          tx.changed_blocks.push_back({0, block});
        } else {
          // The per-cell form lists every cell of the rectangle, including untouched ones. For
          // A1:B3 that is 6 entries, though only B2 and A2 change.
          for (uint32_t r = block.start.row; r <= block.end.row; ++r) {
            for (uint32_t col = block.start.col; col <= block.end.col; ++col) tx.changed.push_back({0, r, col});
          }
        }
        return {};
      });
      ASSERT_TRUE(done);
      answers[as_block] = shown(e, *RangeRef::parse(c.probe));
    }
    EXPECT_EQ(answers[1], answers[0]);
  }
}

}  // namespace
}  // namespace tabryn
