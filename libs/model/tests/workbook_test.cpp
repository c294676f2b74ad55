/*
 * Tests that copying a Workbook shares sheet records and their row bands until sheet_mut writes.
 * Only the written sheet and band are copied, and sheet identities survive that copy. It also
 * checks new workbook and sheet defaults, choosing the next free SheetN name, and the sheet-name
 * rules with their messages. Lookups of defined names and tables ignore case.
 */
#include "tabryn/model/workbook.h"

#include <gtest/gtest.h>

namespace tabryn {
namespace {

// Sheet1 from make plus "Data", each holding numbers in column 1 at rows 0, 7, ..., 294. With 64
// rows per band that fills bands 0 to 4.
Workbook two_sheets() {
  Workbook wb = Workbook::make();
  wb.push_sheet(Sheet::make("Data"));
  for (uint32_t s = 0; s < 2; ++s) {
    Sheet* sh = wb.sheet_mut(s);
    for (uint32_t r = 0; r < 300; r += 7) sh->set_cell(r, 1, Cell(Value::number(r)));
  }
  return wb;
}

TEST(Workbook, CopySharesSheetsAndBandsUntilWritten) {
  Workbook a = two_sheets();
  Workbook b = a;  // a copy costs the record and one reference per sheet
  ASSERT_EQ(a.sheets[0].get(), b.sheets[0].get());

  // Row 70 falls in band 1. Because b's sheet 0 is still shared with a, sheet_mut must copy the
  // sheet before this write.
  b.sheet_mut(0)->set_cell(70, 2, Cell(Value::number(1)));

  // The untouched sheet is still one record; the written one is two.
  EXPECT_EQ(a.sheets[1].get(), b.sheets[1].get());
  EXPECT_NE(a.sheets[0].get(), b.sheets[0].get());
  // Of the written sheet's bands only band 1 (rows 64-127) was copied.
  const auto& ba = a.sheets[0]->cells.bands();
  const auto& bb = b.sheets[0]->cells.bands();
  ASSERT_EQ(ba.size(), bb.size());
  for (size_t i = 0; i < ba.size(); ++i) {
    SCOPED_TRACE(ba[i].number);
    if (ba[i].number == 1) {
      EXPECT_NE(ba[i].band.get(), bb[i].band.get());
    } else {
      EXPECT_EQ(ba[i].band.get(), bb[i].band.get());
    }
  }
  EXPECT_EQ(a.sheets[0]->cells.get(70, 2), nullptr);
  // diff reports only the one cell that differs between the two stores.
  EXPECT_EQ(CellStore::diff(a.sheets[0]->cells, b.sheets[0]->cells), (std::vector<CellRef>{{70, 2}}));

  // An unshared sheet is written in place.
  const Sheet* before = b.sheets[0].get();
  b.sheet_mut(0)->set_cell(0, 0, Cell(Value::number(2)));
  EXPECT_EQ(b.sheets[0].get(), before);
  // Sheet index 2 is past the two sheets and gives nullptr.
  EXPECT_EQ(b.sheet_mut(2), nullptr);

  // The written copy keeps the identity of the sheet it copies; each sheet has its own.
  EXPECT_EQ(a.sheets[0]->uid, b.sheets[0]->uid);
  EXPECT_NE(a.sheets[0]->uid, a.sheets[1]->uid);
  EXPECT_NE(Sheet::make("x").uid, Sheet::make("x").uid);
  const Sheet& original = *a.sheets[1];
  EXPECT_EQ(original.clone().uid, original.uid);
  EXPECT_NE(original.duplicate().uid, original.uid);
  EXPECT_NE(original.uid, 0u);
}

TEST(Workbook, NewWorkbookAndSheetDefaults) {
  Workbook wb = Workbook::make();
  ASSERT_EQ(wb.sheets.size(), 1u);
  const Sheet& s = *wb.sheets[0];
  EXPECT_EQ(s.name, "Sheet1");
  EXPECT_EQ(wb.active_sheet, 0u);
  EXPECT_EQ(wb.date_system, DateSystem::D1900);
  EXPECT_EQ(wb.styles.styles.size(), 1u);
  EXPECT_EQ(wb.theme.name, "Weft");
  EXPECT_EQ(s.default_col_width, 64.0f);
  EXPECT_EQ(s.default_row_height, 20.0f);
  EXPECT_EQ(s.zoom, 100);
  EXPECT_TRUE(s.show_gridlines && s.show_headings && s.show_zeros);
  EXPECT_FALSE(s.show_formulas);
  EXPECT_EQ(s.view, ViewMode::normal);
  EXPECT_FALSE(wb.passthrough);
}

// Returns the lowest SheetN not taken, comparing names without case. After the rename the names
// are SHEET2 and Sheet1, so both 1 and 2 are taken and Sheet3 is next.
TEST(Workbook, NextSheetName) {
  Workbook wb;
  EXPECT_EQ(wb.next_sheet_name(), "Sheet1");
  wb.push_sheet(Sheet::make("Sheet2"));
  EXPECT_EQ(wb.next_sheet_name(), "Sheet1");
  wb.push_sheet(Sheet::make("Sheet1"));
  wb.sheet_mut(0)->name = "SHEET2";
  EXPECT_EQ(wb.next_sheet_name(), "Sheet3");
}

// The length limit counts characters, not bytes: 31 two-byte é (62 bytes) pass and a 32nd
// character fails. Whitespace-only names are accepted. "a:'" reports the character error, so that
// check runs before the apostrophe check. keep names the sheet index left out of the taken check:
// "Three" may keep its name at index 2, but "sheet1" is still taken by index 0.
TEST(Workbook, ValidateSheetName) {
  Workbook wb = Workbook::make();
  wb.push_sheet(Sheet::make("Two"));
  wb.push_sheet(Sheet::make("Three"));
  const std::string blank = "A sheet name can't be blank.";
  const std::string too_long = "A sheet name can't be longer than 31 characters.";
  const std::string chars = "A sheet name can't contain any of these characters: : \\ / ? * [ ]";
  const std::string apos = "A sheet name can't begin or end with an apostrophe.";
  const std::string reserved = "\"History\" is a reserved name.";
  const std::string taken = "That name is already taken. Try a different one.";
  std::string nonascii31;
  for (int i = 0; i < 31; ++i) nonascii31 += "\xC3\xA9";  // é
  struct Case {
    std::string name;
    std::optional<size_t> keep;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"", std::nullopt, blank},
      {"   ", std::nullopt, ""},
      {std::string(31, 'x'), std::nullopt, ""},
      {std::string(32, 'x'), std::nullopt, too_long},
      {nonascii31, std::nullopt, ""},
      {nonascii31 + "e", std::nullopt, too_long},
      {"a:b", std::nullopt, chars},
      {"a[1]", std::nullopt, chars},
      {"'x", std::nullopt, apos},
      {"x'", std::nullopt, apos},
      {"a:'", std::nullopt, chars},
      {"history", std::nullopt, reserved},
      {"HISTORY", std::nullopt, reserved},
      {"Three", size_t{2}, ""},
      {"sheet1", size_t{2}, taken},
      {"sheet1", std::nullopt, taken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = wb.validate_sheet_name(c.name, c.keep);
    if (c.error.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error();
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

// A name scoped to the asked sheet beats a global one, with case ignored. A prefix such as "Rat"
// matches nothing.
TEST(Workbook, FindDefinedNameScopedFirst) {
  Workbook wb = Workbook::make();
  wb.push_sheet(Sheet::make("Two"));
  wb.names.push_back({"rate", std::nullopt, "0.05", "", false});
  wb.names.push_back({"RATE", size_t{1}, "Two!$A$1", "", false});
  const DefinedName* on1 = wb.find_defined_name("Rate", 1);
  ASSERT_NE(on1, nullptr);
  EXPECT_EQ(on1->name, "RATE");
  const DefinedName* on0 = wb.find_defined_name("Rate", 0);
  ASSERT_NE(on0, nullptr);
  EXPECT_EQ(on0->name, "rate");
  EXPECT_EQ(wb.find_defined_name("Rat", 0), nullptr);
}

// Returns the sheet and table indices of the first case-insensitive match in sheet order, so
// "Sales" at (1, 0) wins over "sales". A prefix gives no result.
TEST(Workbook, FindTableInSheetOrder) {
  Workbook wb = Workbook::make();
  wb.push_sheet(Sheet::make("Two"));
  Table t;
  t.name = "Sales";
  t.range = {{0, 0}, {5, 2}};
  wb.sheet_mut(1)->tables.push_back(t);
  t.name = "sales";
  wb.sheet_mut(1)->tables.push_back(t);
  EXPECT_EQ(wb.find_table("SALES"), (std::pair<size_t, size_t>{1, 0}));
  EXPECT_FALSE(wb.find_table("Sale"));
}

}  // namespace
}  // namespace tabryn
