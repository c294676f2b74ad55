/*
 * Checks how check_file compares recalculated results with a package's saved values. It covers how
 * cells are sorted into volatile, without a saved result, matched and mismatched, and how
 * mismatches are split into primary and downstream. Other tests cover detection of a full
 * recalculation on load, function naming and volatile detection through names and spills. Fixtures
 * are workbooks saved by the project's writer, some edited part by part, plus one package written
 * by hand in another producer's layout.
 */
#include <gtest/gtest.h>

#include "check/check.h"
#include "check/package_check.h"
#include "check/report.h"
#include "check/volatile.h"
#include "check_fixtures.h"
#include "tabryn/calc/calc_state.h"
#include "tabryn/calc/recalc.h"

using namespace tabryn;
using namespace tabryn::check;
using namespace tabryn::check::testing;

namespace {

// A number value, to keep the fixture rows short.
Value num(double x) { return Value::number(x); }

// A1 = 2; B1 = A1*3 saved as 7 (we compute 6); C1 = B1+1 saved as 8 (downstream of B1); D1 = SUM(A1)
// agrees; E1 = A1=2 saved as the number 1; F1 = NOW() and G1 = F1+1 are volatile; H1 = A1 agrees
// until its saved value is taken out of the package (oracle_bytes).
Workbook oracle_book() {
  Workbook book = Workbook::make();
  Sheet* s = book.sheet_mut(0);
  s->set_cell(0, 0, Cell(num(2)));
  s->set_cell(0, 1, formula_cell("=A1*3", num(7)));
  s->set_cell(0, 2, formula_cell("=B1+1", num(8)));
  s->set_cell(0, 3, formula_cell("=SUM(A1)", num(2)));
  s->set_cell(0, 4, formula_cell("=A1=2", num(1)));
  s->set_cell(0, 5, formula_cell("=NOW()", num(1)));
  s->set_cell(0, 6, formula_cell("=F1+1", num(2)));
  s->set_cell(0, 7, formula_cell("=A1", num(2)));
  return book;
}

// The package of oracle_book with H1 saved without a value, as producers that skip results write it.
std::string oracle_bytes() {
  // replace_once fails the test if the writer saved H1 in any other form, so a change in the
  // writer's output shows up here.
  return rewrite_part(xlsx_of(oracle_book()), "xl/worksheets/sheet1.xml", [](std::string s) {
    return replace_once(std::move(s), "<f>A1</f><v>2</v>", "<f>A1</f>");
  });
}

// max_report caps how many mismatches are listed, while every count is still kept.
CheckOptions options(size_t max_report = 20) {
  CheckOptions o;
  o.max_report = max_report;
  return o;
}

}  // namespace

// Of the 7 formula cells, F1 and G1 are volatile and H1 has no saved value, which leaves 4
// checked. D1 and E1 match, and E1 also counts as a boolean saved as 1. B1 and C1 mismatch, and C1
// is downstream because its precedent B1 mismatches. "(no function)" covers B1, C1 and E1, and SUM
// covers D1 alone.
TEST(CheckOracle, CountsClassifiesAndLists) {
  const FileReport r = check_file("book.xlsx", oracle_bytes(), options());
  ASSERT_FALSE(r.open_error) << *r.open_error;
  EXPECT_EQ(r.formula_cells, 7u);
  EXPECT_EQ(r.volatile_cells, 2u);
  EXPECT_EQ(r.no_oracle, 1u);
  EXPECT_EQ(r.checked, 4u);
  EXPECT_EQ(r.matched, 2u);
  EXPECT_EQ(r.mismatched, 2u);
  EXPECT_EQ(r.bool_as_number, 1u);
  EXPECT_FALSE(r.stale_cache);
  ASSERT_EQ(r.mismatches.size(), 2u);
  EXPECT_EQ(r.mismatches[0].cell, "Sheet1!B1");
  EXPECT_EQ(r.mismatches[0].formula, "=A1*3");
  EXPECT_TRUE(r.mismatches[0].primary);
  EXPECT_EQ(r.mismatches[0].kind, "numeric");
  EXPECT_EQ(show_value(r.mismatches[0].expected), "7");
  EXPECT_EQ(show_value(r.mismatches[0].actual), "6");
  EXPECT_EQ(r.mismatches[1].cell, "Sheet1!C1");
  EXPECT_FALSE(r.mismatches[1].primary);
  EXPECT_EQ(r.signatures, (std::map<std::string, uint64_t>{{"number \u2192 number", 2}}));
  EXPECT_EQ(r.functions.at("(no function)"), (FunctionStats{3, 2, 1}));
  EXPECT_EQ(r.functions.at("SUM"), (FunctionStats{1, 0, 0}));
  EXPECT_FALSE(r.differs_in_round_trip());
  ASSERT_EQ(r.categories.size(), 14u);

  const std::string text = text_report({r}, totals({r}), 20);
  // C1 is expected to be 8 but comes out as 7, because it uses B1's recalculated 6.
  EXPECT_NE(text.find("\n  mismatch Sheet1!B1  =A1*3  expected 7  got 6  [(no function)]\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\n    (downstream) Sheet1!C1  =B1+1  expected 8  got 7  [(no function)]\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("calcChain"), std::string::npos) << text;
}

// With a cap of 0 the list is empty, but the primary, mismatched and checked counts are unchanged.
// The text report says how many mismatches were not listed.
TEST(CheckOracle, MaxReportZeroKeepsEveryCount) {
  const FileReport r = check_file("book.xlsx", oracle_bytes(), options(0));
  EXPECT_TRUE(r.mismatches.empty());
  EXPECT_EQ(r.mismatched, 2u);
  EXPECT_EQ(r.functions.at("(no function)").primary, 1u);
  const std::string text = text_report({r}, totals({r}), 0);
  EXPECT_NE(text.find("\n  \u2026 2 more mismatches\n"), std::string::npos) << text;
  // Function table row for "(no function)": 1 primary, 2 mismatched, 3 checked, padded to the
  // table's columns.
  const std::string row =
      "  (no function)" + std::string(16, ' ') + "1" + std::string(11, ' ') + "2" + std::string(9, ' ') + "3\n";
  EXPECT_NE(text.find(row), std::string::npos) << text;
}

TEST(CheckOracle, FullCalculationOnLoadMeansNoOracle) {
  // This uses the unedited package, so H1 keeps its saved value. The full recalculation flag alone
  // turns every non-volatile formula cell (5 of the 7) into a cell without a saved result, leaving
  // none checked.
  const std::string bytes = rewrite_part(xlsx_of(oracle_book()), "xl/workbook.xml", [](std::string s) {
    return replace_once(std::move(s), "<calcPr ", "<calcPr fullCalcOnLoad=\"1\" ");
  });
  const FileReport r = check_file("stale.xlsx", bytes, options());
  ASSERT_FALSE(r.open_error);
  EXPECT_TRUE(r.stale_cache);
  EXPECT_EQ(r.no_oracle, 5u);
  EXPECT_EQ(r.volatile_cells, 2u);
  EXPECT_EQ(r.checked, 0u);
  const std::string text = text_report({r}, totals({r}), 20);
  EXPECT_NE(text.find("\n  (the producer asked for a full recalculation on load: its cached values aren't results)\n"),
            std::string::npos);
}

// The workbook part is found through the officeDocument relationship in _rels/.rels, ignoring case
// and a leading slash. Relationships of other types are skipped, and without that file
// xl/workbook.xml is read. "TRUE" and "1" count as set and "0" does not. A later calcPr overrides
// an earlier one. Unterminated XML, or bytes that are not a zip, give false.
TEST(CheckOracle, WantsFullCalcReadsTheWorkbookPartTheRelationshipsName) {
  const std::string office =
      "<Relationships><Relationship Type=\"http://x/officeDocument\" Target=\"/xl/Workbook.xml\"/></Relationships>";
  struct Case {
    const char* what;
    Parts parts;
    bool stale;
  } cases[] = {
      {"case and slash ignored",
       {{"_rels/.rels", office}, {"xl/workbook.xml", "<workbook><calcPr fullCalcOnLoad=\"TRUE\"/></workbook>"}},
       true},
      {"zero", {{"xl/workbook.xml", "<workbook><calcPr fullCalcOnLoad=\"0\"/></workbook>"}}, false},
      {"a later calcPr decides",
       {{"xl/workbook.xml", "<workbook><calcPr fullCalcOnLoad=\"no\"/><calcPr fullCalcOnLoad=\"1\"/></workbook>"}},
       true},
      {"moved workbook part",
       {{"_rels/.rels",
         "<Relationships><Relationship Type=\"short\" Target=\"x.xml\"/>"
         "<Relationship Type=\"http://x/officeDocument\" Target=\"main/book.xml\"/></Relationships>"},
        {"main/book.xml", "<workbook><calcPr fullCalcOnLoad=\"1\"/></workbook>"}},
       true},
      {"bad XML", {{"xl/workbook.xml", "<workbook><calcPr fullCalcOnLoad=\"1\"/>"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(wants_full_calc(zip_of(c.parts)), c.stale);
  }
  EXPECT_FALSE(wants_full_calc("not a zip"));
}

// On Sheet1, A1 (saved 3, computed 2) and the self-referring C1 are primary, and B1 is downstream
// of A1. 'Q1 Data'!A1 (saved 5, computed 4) is primary. Primaries come first in sheet order, then
// downstream cells. A sheet name containing a space is quoted.
TEST(CheckOracle, PrimaryMismatchesComeFirstAcrossSheets) {
  Workbook book = Workbook::make();
  book.push_sheet(Sheet::make("Q1 Data"));
  book.sheet_mut(0)->set_cell(0, 0, formula_cell("=1+1", num(3)));
  book.sheet_mut(0)->set_cell(0, 1, formula_cell("=A1+1", num(4)));
  book.sheet_mut(0)->set_cell(0, 2, formula_cell("=C1+1", num(5)));  // circular, refers only to itself
  book.sheet_mut(1)->set_cell(0, 0, formula_cell("=2*2", num(5)));
  const FileReport r = check_file("b.xlsx", xlsx_of(book), options());
  ASSERT_FALSE(r.open_error);
  std::vector<std::string> cells;
  for (const auto& m : r.mismatches) cells.push_back(m.cell + (m.primary ? "" : " (downstream)"));
  EXPECT_EQ(cells, (std::vector<std::string>{"Sheet1!A1", "Sheet1!C1", "'Q1 Data'!A1", "Sheet1!B1 (downstream)"}));
}

// Names are listed once each, in upper case and sorted. A formula without a function gives "(no
// function)", and one that fails to parse gives "(unparsed)".
TEST(CheckOracle, FunctionNames) {
  struct Case {
    const char* formula;
    std::vector<std::string> names;
  } cases[] = {
      {"=SUM(A1:A3)+SUM(B1)", {"SUM"}},
      {"=A1+1", {"(no function)"}},
      {"=IF(A1,MAX(B1),ABS(C1))", {"ABS", "IF", "MAX"}},
      {"=1+", {"(unparsed)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(function_names(Formula::parse(c.formula)), c.names);
  }
}

TEST(CheckOracle, UnopenableBytesAndInternalFailures) {
  // The bytes begin with a zip signature but break off, so opening fails with a non-empty message,
  // no counts and no round trip categories.
  const FileReport r = check_file("bad.xlsx", "PK\x03\x04 broken", options());
  ASSERT_TRUE(r.open_error);
  EXPECT_FALSE(r.open_error->empty());
  EXPECT_EQ(r.formula_cells, 0u);
  EXPECT_TRUE(r.categories.empty());
}

TEST(CheckOracle, ArrayFormulaComparesItsTopLeftElement) {
  Workbook book = Workbook::make();
  // SEQUENCE(3) spills the values 1, 2 and 3. Only the top-left 1 is compared with the saved 1, so
  // the cell matches.
  book.sheet_mut(0)->set_cell(0, 0, formula_cell("=SEQUENCE(3)", num(1)));
  const FileReport r = check_file("a.xlsx", xlsx_of(book), options());
  ASSERT_FALSE(r.open_error);
  EXPECT_EQ(r.checked, 1u);
  EXPECT_EQ(r.matched, 1u);
}

namespace {

// The volatile cells of `book` after recalculating a copy, as A1 texts of the first sheet.
std::set<std::string> volatile_a1(const Workbook& book) {
  // volatile_cells reads the original book alongside the recalculated copy and its state. The copy
  // keeps the fixture itself unchanged.
  Workbook copy = book;
  calc::CalcState state;
  calc::recalc_all(state, copy);
  const auto v = volatile_cells(book, volatile_names(name_formulas(book.names)), copy, state);
  std::set<std::string> out;
  for (const auto& k : v.cells) out.insert(CellRef{k.row, k.col}.fmt_a1());
  return out;
}

}  // namespace

// LATER is volatile through STAMP even though it is defined first. Broken doesn't parse and Plain
// is constant, so neither is volatile, and K1, which uses both, isn't either. Name lookup ignores
// case ("=later"). CELL is volatile only for "filename", in any case, so F1 is not. OFFSET and
// INDIRECT don't count here. RANDARRAY(3) spills over A10:A12, so C10 = A12 is volatile, while D10
// = A9 lies outside the spill.
TEST(CheckVolatile, CellsNamesAndSpills) {
  Workbook book = Workbook::make();
  book.names.push_back(DefinedName{"Later", std::nullopt, "Stamp+7", "", false});
  book.names.push_back(DefinedName{"Stamp", std::nullopt, "TODAY()", "", false});
  book.names.push_back(DefinedName{"Broken", std::nullopt, "1+", "", false});
  book.names.push_back(DefinedName{"Plain", std::nullopt, "1", "", false});
  Sheet* s = book.sheet_mut(0);
  const std::pair<const char*, const char*> formulas[] = {
      {"A1", "=NOW()+1"},          {"B1", "=A1*2"},         {"C1", "=B1"},
      {"D1", "=CELL(\"filename\",A5)"}, {"E1", "=CELL(\"FileName\")"}, {"F1", "=CELL(\"address\",A5)"},
      {"G1", "=Stamp+1"},          {"H1", "=later"},        {"I1", "=OFFSET(A5,0,0)"},
      {"J1", "=INDIRECT(\"A5\")"}, {"K1", "=Plain+Broken"}, {"A10", "=RANDARRAY(3)"},
      {"C10", "=A12"},             {"D10", "=A9"},          {"E10", "=RAND()"},
  };
  for (const auto& [at, f] : formulas) {
    const CellRef c = *CellRef::parse(at);
    s->set_cell(c.row, c.col, formula_cell(f, Value()));
  }
  EXPECT_EQ(volatile_a1(book),
            (std::set<std::string>{"A1", "B1", "C1", "D1", "E1", "G1", "H1", "A10", "C10", "E10"}));
  EXPECT_EQ(volatile_names(name_formulas(book.names)), (NameSet{"LATER", "STAMP"}));
}

// The count of formula cells covers all seven in oracle_book, even with an empty set of volatile
// names.
TEST(CheckVolatile, CountsEveryFormulaCell) {
  Workbook book = oracle_book();
  Workbook copy = book;
  calc::CalcState state;
  calc::recalc_all(state, copy);
  EXPECT_EQ(volatile_cells(book, {}, copy, state).formula_cells, 7u);
}

namespace {

// A small package laid out the way other producers write them, by hand: shared strings, a calculation
// chain, printer settings and a comments part without comments; booleans saved as plain 1/0.
Parts foreign_package() {
  // C1 saves a TRUE result as a plain 1, D1 builds text from a shared string, and F1 saves an
  // error.
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  return {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings\"/>"
       "<Override PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
       "<Override PartName=\"/xl/sharedStrings.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
       "</Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/>"
       "</Relationships>"},
      {"xl/workbook.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
       "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets><calcPr calcId=\"0\"/></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
       "<Relationship Id=\"rId2\" Type=\"" + rel + "sharedStrings\" Target=\"sharedStrings.xml\"/>"
       "<Relationship Id=\"rId3\" Type=\"" + rel + "calcChain\" Target=\"calcChain.xml\"/>"
       "</Relationships>"},
      {"xl/worksheets/sheet1.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
       "<row r=\"1\"><c r=\"A1\"><v>2</v></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
       "<c r=\"C1\"><f>A1=2</f><v>1</v></c><c r=\"D1\" t=\"str\"><f>B1&amp;\"!\"</f><v>hi!</v></c>"
       "<c r=\"E1\"><f>A1/4</f><v>0.5</v></c><c r=\"F1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>"
       "</sheetData></worksheet>"},
      {"xl/worksheets/_rels/sheet1.xml.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + rel + "printerSettings\" Target=\"../printerSettings/printerSettings1.bin\"/>"
       "<Relationship Id=\"rId2\" Type=\"" + rel + "comments\" Target=\"../comments1.xml\"/>"
       "</Relationships>"},
      // Binary settings read as XML fail early, which counts the relationship as used.
      {"xl/printerSettings/printerSettings1.bin", std::string("\0\0<\0\x01\x02", 6)},
      {"xl/comments1.xml", "<comments><authors><author>a</author></authors><commentList/></comments>"},
      {"xl/sharedStrings.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
       "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"1\" uniqueCount=\"1\">"
       "<si><t>hi</t></si></sst>"},
      {"xl/calcChain.xml", "<calcChain><c r=\"C1\" i=\"1\"/></calcChain>"},
  };
}

}  // namespace

TEST(CheckOracle, PackageOfAnotherProducer) {
  // All four formula cells are checked and all four match, including the error in F1. C1 counts as
  // a boolean saved as 1.
  const FileReport r = check_file("foreign.xlsx", zip_of(foreign_package()), options());
  ASSERT_FALSE(r.open_error) << *r.open_error;
  EXPECT_EQ(r.formula_cells, 4u);
  EXPECT_EQ(r.checked, 4u);
  EXPECT_EQ(r.matched, 4u);
  EXPECT_EQ(r.bool_as_number, 1u);
  EXPECT_FALSE(r.round_trip_error);
  // The calculation chain is written anew or not at all and the comments part holds no comment, so
  // neither counts as lost; the printer settings count until the writer keeps them.
  auto kinds = relationship_kinds(zip_of(foreign_package()));
  ASSERT_TRUE(kinds);
  EXPECT_TRUE(kinds->contains("calcchain"));
  EXPECT_TRUE(kinds->contains("printersettings"));
  EXPECT_FALSE(kinds->contains("comments"));
  // The package category is the last of the categories, and its only lost relationship is the
  // printer settings.
  const CategoryDiff& package = r.categories.back();
  EXPECT_EQ(package.name, "package");
  for (const auto& line : package.examples) EXPECT_EQ(line, "lost relationship printerSettings");
  const std::string text = text_report({r}, totals({r}), 20);
  EXPECT_NE(text.find("\n  (1 matched TRUE/FALSE results were saved by the producer as 1/0, without t=\"b\")\n"),
            std::string::npos)
      << text;
  // The calculation chain is never reported as lost in the text.
  EXPECT_EQ(text.find("calcChain"), std::string::npos) << text;
  EXPECT_NE(text.find("\nbooleans saved as 1/0 by the producer: 1 (counted as matched)\n"), std::string::npos);
}
