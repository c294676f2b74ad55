// Sheet reference texts, pivot sources, items and their order, and the aggregate functions.
#include <gtest/gtest.h>

#include <cmath>

#include "tabryn/core/date.h"
#include "tabryn/engine/pivot.h"
#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

using pivot::PivotAccumulator;

// Short builders for number and text cells, so each case row in the tables below fits on one line.
Value num(double x) { return Value::number(x); }
Value txt(std::string_view t) { return Value::text(t); }

// Plain names of letters, digits, underscores and dots, including non-ASCII letters, stay bare.
// All-digit names, spaces, hyphens, apostrophes, the empty name, cell-like names and keywords get
// single quotes, and an inner apostrophe is doubled, as in Bob's giving 'Bob''s'.
TEST(PivotSheetRef, QuoteSplitFormat) {
  struct Case {
    std::string name, quoted;
  } quote_cases[] = {{"Sheet1", "Sheet1"},      {"Data_2024", "Data_2024"}, {"Ventes.été", "Ventes.été"},
                     {"2024", "'2024'"},        {"My Sheet", "'My Sheet'"}, {"Sales-EU", "'Sales-EU'"},
                     {"Bob's", "'Bob''s'"},     {"", "''"},
                     // Names the formula parser would read as a cell or a keyword are quoted too.
                     {"Q1", "'Q1'"},            {"TRUE", "'TRUE'"}};
  for (const auto& c : quote_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quote_sheet_name(c.name), c.quoted);
  }

  // Splitting trims surrounding blanks, drops a bracketed book prefix and undoubles quotes. It
  // cuts at the last '!', so "a!b!C3" gives sheet "a!b". It gives nothing when there is no '!', or
  // when the sheet part or the reference part is empty, including a quoted empty sheet.
  struct Split {
    std::string text;
    std::optional<std::pair<std::string, std::string>> want;
  } split_cases[] = {
      {"  'Bob''s data'!A1:B2 ", std::pair<std::string, std::string>{"Bob's data", "A1:B2"}},
      {"[Book1]Sheet1!$A$1", std::pair<std::string, std::string>{"Sheet1", "$A$1"}},
      {"Sheet1!", std::nullopt},
      {"!A1", std::nullopt},
      {"A1:B2", std::nullopt},
      {"''!A1", std::nullopt},
      {"a!b!C3", std::pair<std::string, std::string>{"a!b", "C3"}},
      {"My Sheet!A1", std::pair<std::string, std::string>{"My Sheet", "A1"}},
  };
  for (const auto& c : split_cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split_sheet_reference(c.text), c.want);
  }

  // Every corner is made absolute and both corners are always written, so the single cell B2 comes
  // out as $B$2:$B$2.
  EXPECT_EQ(format_absolute_range("My Sheet", *RangeRef::parse("A1:E200")), "'My Sheet'!$A$1:$E$200");
  EXPECT_EQ(format_absolute_range("Sheet1", *RangeRef::parse("B2")), "Sheet1!$B$2:$B$2");

  // The column is first_col + offset, and each row index r becomes 1-based sheet row first_row + r
  // + 1. With 3, 0, 2 and rows {0,1,2,5}, that gives C4, C5, C6 and C9. Only ascending consecutive
  // rows merge into a span, so {2,1} stays two cells. A single cell has no parentheses, an empty
  // list gives nothing, and a row that overflows gives nothing.
  struct Ref {
    uint32_t first_row, first_col, offset;
    std::vector<uint32_t> rows;
    std::optional<std::string> want;
  } ref_cases[] = {
      {3, 0, 2, {0, 1, 2, 5}, "(Sheet1!$C$4:$C$6,Sheet1!$C$9)"},
      {3, 0, 2, {0}, "Sheet1!$C$4"},
      {3, 0, 2, {2, 1}, "(Sheet1!$C$6,Sheet1!$C$5)"},
      {3, 0, 2, {}, std::nullopt},
      {4, 1, 1, {0, 1, 2, 4}, "(Sheet1!$C$5:$C$7,Sheet1!$C$9)"},
      {4, 1, 1, {3, 2}, "(Sheet1!$C$8,Sheet1!$C$7)"},
      {1, 0, 1, {UINT32_MAX}, std::nullopt},
  };
  for (const auto& c : ref_cases) {
    // Cases that expect nothing are traced under the label "nothing".
    SCOPED_TRACE(c.want.value_or("nothing"));
    EXPECT_EQ(format_sheet_reference("Sheet1", c.first_row, c.first_col, c.offset, c.rows), c.want);
  }
  // The sheet name passes through the same quoting as above, so "Q1 Data" and "2024" are wrapped.
  EXPECT_EQ(format_sheet_reference("Q1 Data", 4, 1, 1, std::vector<uint32_t>{0}), "'Q1 Data'!$C$5");
  EXPECT_EQ(format_sheet_reference("2024", 4, 1, 1, std::vector<uint32_t>{0}), "'2024'!$C$5");
  std::vector<RangeRef> list{*RangeRef::parse("A1:B2"), *RangeRef::parse("D4")};
  EXPECT_EQ(format_range_list(list), "A1:B2,D4");
  // Each given quote character is replaced by the given text. For "'''", the first pair of
  // apostrophes collapses to one and the lone third is kept.
  EXPECT_EQ(escape_quote_char("a\"b", '"', "\"\""), "a\"\"b");
  EXPECT_EQ(unescape_quotes("'''"), "''");
}

// Builds a one-sheet workbook where rows[r][c] lands at 0-based cell (r, c). Empty values are
// skipped, so those cells stay unoccupied and can show spills or hold styles only.
Workbook book_with(std::vector<std::vector<Value>> rows, std::string sheet = "Sheet1") {
  Workbook wb = Workbook::make();
  Sheet* sh = wb.sheet_mut(0);
  sh->name = std::move(sheet);
  for (uint32_t r = 0; r < rows.size(); ++r)
    for (uint32_t c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].is_empty()) sh->set_value(r, c, rows[r][c]);
  return wb;
}

TEST(PivotSource, NamesRowsAndFlags) {
  // Three spellings of Sales clash ignoring case, and the later two get the suffixes 2 and 3. The
  // last "A" becomes "A3", which does not clash with the existing header "A2".
  Workbook wb = book_with({{txt("Sales"), txt("SALES"), txt("sales"), txt("A"), txt("A2"), txt("A")},
                           {num(1), txt("x"), Value(), num(2), Value(), Value()},
                           {Value(), Value(), Value(), Value(), Value(), Value()},
                           {num(3), num(4), Value(), num(5), Value(), Value()}});
  auto src = pivot::resolve_source(wb, "Sheet1!$A$1:$F$4", 0);
  ASSERT_TRUE(src) << src.error();
  EXPECT_EQ(src->names, (std::vector<std::string>{"Sales", "SALES2", "sales3", "A", "A2", "A3"}));
  EXPECT_EQ(src->row_count(), 2u);  // the empty row is left out
  // A column is numeric here when its values are numbers: columns A and D hold only numbers, B
  // holds "x", and the empty columns count as not numeric.
  EXPECT_EQ(src->numeric, (std::vector<bool>{true, false, false, true, false, false}));
  // Data row 1 is sheet row 4, because the blank sheet row 3 is skipped, so the value read from
  // column B is 4.
  EXPECT_EQ(src->value(1, 1).as_number(), 4);
}

TEST(PivotSource, SpilledValuesAndStyleOnlyCells) {
  Workbook wb = book_with({{txt("Key"), txt("Sales")}, {txt("a"), num(1)}});
  Sheet* sh = wb.sheet_mut(0);
  // Spill positions use 0-based sheet coordinates: (2,0) is A3, the second data row.
  sh->spill_values[CellRef{2, 0}] = txt("b");  // an empty position inside a spill reads the spilled value
  sh->spill_values[CellRef{3, 0}] = txt("c");
  Style bold;
  bold.font.bold = true;
  sh->set_style(3, 0, wb.styles.intern(bold));  // a style-only cell does not hide it
  sh->spill_values[CellRef{1, 0}] = txt("hidden");  // a stored value wins
  auto src = pivot::resolve_source(wb, "Sheet1!A1:B5", 0);
  ASSERT_TRUE(src) << src.error();
  // A1:B5 covers data rows 2 to 5: row 2 is stored, rows 3 and 4 come from spills, and row 5 holds
  // nothing.
  ASSERT_EQ(src->row_count(), 3u);  // row 5 is empty and left out
  EXPECT_EQ(src->value(0, 0).as_text(), "a");
  EXPECT_EQ(src->value(1, 0).as_text(), "b");
  EXPECT_EQ(src->value(2, 0).as_text(), "c");
  EXPECT_TRUE(src->value(2, 1).is_empty());
}

// What the source should hold, read the plain way: every position of the data rows from the stored
// cell (an array as its first element) or else from a spill, rows holding nothing left out.
std::vector<std::vector<Value>> read_plainly(const Sheet& sh, const RangeRef& r) {
  std::vector<std::vector<Value>> rows;
  // Starts one row below the start of the range, because that first row holds the headers.
  for (uint32_t row = r.start.row + 1; row <= r.end.row; ++row) {
    std::vector<Value> cells;
    bool any = false;
    for (uint32_t col = r.start.col; col <= r.end.col; ++col) {
      Value v;
      const Cell* c = sh.cells.get(row, col);
      if (c && c->is_occupied()) {
        v = c->value;
      } else if (auto s = sh.spill_values.find(CellRef{row, col}); s != sh.spill_values.end()) {
        v = s->second;
      }
      // A stored array is reduced to its first element. If the result is still an array, the
      // position counts as empty.
      if (v.is_array()) v = v.to_scalar();
      if (v.is_array()) v = Value();
      any = any || !v.is_empty();
      cells.push_back(std::move(v));
    }
    // A row is kept when any of its positions is non-empty, whether from a stored value or a
    // spill.
    if (any) rows.push_back(std::move(cells));
  }
  return rows;
}

TEST(PivotSource, TypedColumnsHoldWhatTheSheetHolds) {
  // The cases cover shared and case-varied text, -0.0, errors, empty text, a huge number, an array
  // cell, non-ASCII text, and an all-empty row inside the range.
  const Value shared = txt("Pear");  // one text payload in several cells
  const Value nested = Value::from_array(*Array::from_vec(1, 2, {txt("first"), num(2)}));
  Workbook wb = book_with({
      {txt("Key"), txt("Amount"), txt("When"), txt("Ok"), txt("Outside")},
      {shared, num(1.5), num(45000), Value::boolean(true), txt("x")},
      {txt("pear"), num(-0.0), num(45001), Value::boolean(false), txt("x")},
      {txt("PEAR"), Value::error(CellError::NA), Value(), Value(), txt("x")},
      {Value(), Value(), Value(), Value(), txt("only outside")},
      {shared, txt(""), num(45002), Value::error(CellError::Div0), Value()},
      {txt("Pear"), num(1e308), num(45003), nested, Value()},
      {Value(), Value(), Value(), Value(), Value()},
      {txt("\xC3\x89t\xC3\xA9"), num(7), num(45004), Value::boolean(true), Value()},
  });
  Sheet* sh = wb.sheet_mut(0);
  Style date;
  date.num_fmt = std::make_shared<const std::string>("yyyy-mm-dd");
  sh->set_style(1, 2, wb.styles.intern(date));
  Style bold;
  bold.font.bold = true;
  // Sheet row 4 holds only text in column E, which lies outside A1:D10. The spill at A5 is what
  // keeps that row.
  sh->set_style(4, 0, wb.styles.intern(bold));        // style only: the spill below shows through
  sh->spill_values[CellRef{4, 0}] = txt("spilled");
  sh->spill_values[CellRef{7, 1}] = num(3);           // a row holding only a spilled value is kept
  sh->spill_values[CellRef{1, 0}] = txt("hidden");    // a stored value wins over a spill
  // Sheet row 12 lies below A1:D10, so this spill must not appear in the source.
  sh->spill_values[CellRef{12, 0}] = txt("below");    // outside the rectangle
  const RangeRef range = *RangeRef::parse("A1:D10");
  auto src = pivot::resolve_source(wb, "Sheet1!A1:D10", 0);
  ASSERT_TRUE(src) << src.error();

  const auto want = read_plainly(*sh, range);
  ASSERT_EQ(src->row_count(), want.size());
  for (size_t r = 0; r < want.size(); ++r) {
    for (size_t c = 0; c < want[r].size(); ++c) {
      SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
      const Value got = src->value(r, c);
      // same_as compares values exactly, so -0.0 against 0 or an error against another error would
      // fail here.
      EXPECT_TRUE(got.same_as(want[r][c])) << got.display_text() << " vs " << want[r][c].display_text();
    }
  }
  // Reads past the stored columns or rows return an empty value rather than failing.
  EXPECT_TRUE(src->value(0, 9).is_empty());   // past the columns
  EXPECT_TRUE(src->value(99, 0).is_empty());  // past the rows
  // Each spelling is held once, whichever cells share it; spellings differing in case stay apart.
  std::vector<std::string> texts;
  for (const Value& t : src->texts) texts.emplace_back(t.as_text());
  // The pool lists each distinct spelling in row-major order of first appearance. "" comes from
  // row 5's Amount cell before "first", the array's first element. "hidden" is absent because a
  // stored value wins, and "below" is absent because it lies outside the range.
  EXPECT_EQ(texts, (std::vector<std::string>{"Pear", "pear", "PEAR", "spilled", "", "first", "\xC3\x89t\xC3\xA9"}));
  // Only When is numeric; Amount also holds an error and an empty text. When is also the only date
  // column, and a yyyy-mm-dd format sits on one of its cells.
  EXPECT_EQ(src->numeric, (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(src->dates, (std::vector<bool>{false, false, true, false}));
}

// Cell E20 makes row 20 the last used row, so a whole-column range A:C is cut to A1:C20.
TEST(PivotSource, LocateAndRefuse) {
  Workbook wb = book_with({{txt("A"), txt("B"), txt("C"), txt("D"), txt("E")}});
  Sheet* sh = wb.sheet_mut(0);
  sh->set_value(19, 4, num(1));
  struct Case {
    std::string text;
    std::optional<std::string> range;  // nothing: refused
  } cases[] = {
      {"=Sheet1!A:C", "A1:C20"}, {"==A1:B5", "A1:B5"}, {"sheet1!A1:B9", "A1:B9"},
      {"", std::nullopt},        {"Nope!A1:B2", std::nullopt}, {"Foo", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = pivot::locate_source(wb, c.text, 0);
    if (!c.range) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), "The reference isn't valid.");
    } else {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(got->second.fmt_a1(), *c.range);
    }
  }
  wb.push_sheet(Sheet::make("Empty"));
  // A whole-column range on a sheet with no cells has no rows to cut to and is refused.
  EXPECT_FALSE(pivot::locate_source(wb, "Empty!A:C", 0));

  // A chain of defined names resolves after four names and fails at five.
  auto chain = [&](int n) {
    // Each call works on its own copy, so names added by one chain do not leak into the next.
    Workbook b = wb;
    auto name = [](std::string n, std::string formula) {
      DefinedName d;
      d.name = std::move(n);
      d.formula = std::move(formula);
      return d;
    };
    // Chain0 points at the range, and each later ChainI points at the one before it. The lookup
    // starts from the last, so n = 4 walks Chain3, Chain2, Chain1, Chain0.
    b.names.push_back(name("Chain0", "Sheet1!$A$1:$B$2"));
    for (int i = 1; i < n; ++i)
      b.names.push_back(name("Chain" + std::to_string(i), "Chain" + std::to_string(i - 1)));
    return pivot::locate_source(b, "Chain" + std::to_string(n - 1), 0);
  };
  EXPECT_TRUE(chain(4));   // four names lead to the range
  EXPECT_FALSE(chain(5));  // a chain of five names is refused
  EXPECT_EQ(chain(5).error(), "The reference isn't valid.");
}

TEST(PivotSource, HeaderAndSizeErrors) {
  Workbook wb = book_with({{txt("Region"), txt("Sales"), txt("sales"), Value()}, {txt("x"), num(1), num(2), num(3)}});
  // The data row is full, but header D1 is empty, and that is what makes the field names invalid.
  auto bad = pivot::resolve_source(wb, "Sheet1!A1:D2", 0);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(),
            "The PivotTable field name is not valid. To create a PivotTable, you must use data that is organized as "
            "a list with labeled columns.");
  // A1:C1000000 is 3,000,000 cells. A1:K1000000 is 11,000,000 cells and is refused for size.
  // A1:J1000000 is exactly 10,000,000, passes the size check and then fails on the empty header,
  // so only counts above ten million are too large.
  EXPECT_TRUE(pivot::resolve_source(wb, "Sheet1!A1:C1000000", 0)) << "three columns, under the cell limit";
  auto big = pivot::resolve_source(wb, "Sheet1!A1:K1000000", 0);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "The source range is too large for a PivotTable.");
  auto exact = pivot::resolve_source(wb, "Sheet1!A1:J1000000", 0);  // exactly 10,000,000 cells
  ASSERT_FALSE(exact);
  EXPECT_NE(exact.error(), "The source range is too large for a PivotTable.");  // gets to the headers
}

TEST(PivotItems, SortBothWays) {
  std::vector<Value> cells{num(10), num(9), txt("x"), Value::boolean(true), Value(), Value::error(CellError::NA)};
  std::vector<pivot::PivotItem> items;
  for (uint32_t i = 0; i < cells.size(); ++i)
    items.push_back(pivot::item_label(DateSystem::D1900, cells[i], DateGroup::None, "General", i).second);
  auto order = [&](PivotSort s) {
    std::vector<pivot::PivotItem> v = items;
    std::stable_sort(v.begin(), v.end(), [&](const auto& a, const auto& b) { return pivot::compare_items(a, b, s) < 0; });
    std::vector<std::string> out;
    for (const auto& it : v) out.push_back(it.label);
    return out;
  };
  // Ascending places numbers by value, then text, booleans and errors, with blanks last.
  // Descending reverses all of it, putting blanks first. With no sort, the items keep their source
  // positions, so the blank stays before #N/A.
  EXPECT_EQ(order(PivotSort::Asc), (std::vector<std::string>{"9", "10", "x", "TRUE", "#N/A", "(blank)"}));
  EXPECT_EQ(order(PivotSort::Desc), (std::vector<std::string>{"(blank)", "#N/A", "TRUE", "x", "10", "9"}));
  EXPECT_EQ(order(PivotSort::None), (std::vector<std::string>{"10", "9", "x", "TRUE", "(blank)", "#N/A"}));
}

TEST(PivotItems, KeysAndDateGroups) {
  auto key = [](const Value& v, DateGroup g = DateGroup::None) {
    return pivot::item_label(DateSystem::D1900, v, g, "General", 0);
  };
  // Text keys ignore case. A number and the same digits as text stay apart, and so do 0 and -0.0.
  EXPECT_EQ(key(txt("East")).first, key(txt("EAST")).first);
  EXPECT_NE(key(num(1)).first, key(txt("1")).first);
  EXPECT_NE(key(num(0.0)).first, key(num(-0.0)).first);
  // Months over two years: twelve items at most, one per month name.
  std::set<std::string> months;
  for (int y : {2023, 2024})
    for (int m = 1; m <= 12; ++m) {
      double serial = *core::date_to_serial(DateSystem::D1900, y, m, 5);
      auto [k, item] = key(num(serial), DateGroup::Months);
      months.insert(k);
      EXPECT_EQ(item.number, m);
    }
  EXPECT_EQ(months.size(), 12u);
  double jan5 = *core::date_to_serial(DateSystem::D1900, 2024, 1, 5);
  // Jan 5, 2024 is labeled by its day and month, its quarter or its year, depending on the group.
  EXPECT_EQ(key(num(jan5), DateGroup::Days).second.label, "5-Jan");
  EXPECT_EQ(key(num(jan5), DateGroup::Quarters).second.label, "Qtr1");
  EXPECT_EQ(key(num(jan5), DateGroup::Years).second.label, "2024");
  // -3 is no valid date serial, so it is labeled as a plain number and marked formatted.
  auto negative = key(num(-3), DateGroup::Months).second;
  EXPECT_TRUE(negative.formatted);  // outside the serial range: a plain number
  EXPECT_EQ(negative.label, "-3");
}

TEST(PivotAggregate, Functions) {
  auto run = [](std::vector<Value> vals) {
    PivotAccumulator a;
    for (const auto& v : vals) a.add(v);
    return a;
  };
  struct Case {
    std::vector<Value> vals;
    PivotFunc func;
    Value want;
  } cases[] = {
      {{num(1), txt("x"), Value::boolean(true), Value(), num(3)}, PivotFunc::Count, num(4)},
      {{num(1), txt("x"), Value::boolean(true), Value(), num(3)}, PivotFunc::CountNumbers, num(2)},
      {{num(1), txt("x"), Value::boolean(true), Value(), num(3)}, PivotFunc::Sum, num(4)},
      {{num(1), txt("x"), Value::boolean(true), Value(), num(3)}, PivotFunc::Average, num(2)},
      {{num(1), txt("x"), Value::boolean(true), Value(), num(3)}, PivotFunc::Max, num(3)},
      {{num(1), txt("x"), Value::boolean(true), Value(), num(3)}, PivotFunc::Min, num(1)},
      {{num(1), txt("x"), Value::boolean(true), Value(), num(3)}, PivotFunc::Product, num(3)},
      {{txt("a"), Value()}, PivotFunc::Sum, num(0)},
      {{txt("a"), Value()}, PivotFunc::Average, Value::error(CellError::Div0)},
      {{txt("a"), Value()}, PivotFunc::Count, num(1)},
      {{num(5)}, PivotFunc::StdDev, Value::error(CellError::Div0)},
      {{num(5)}, PivotFunc::Var, Value::error(CellError::Div0)},
      {{num(5)}, PivotFunc::StdDevP, num(0)},
      {{num(5)}, PivotFunc::VarP, num(0)},
      {{num(2), num(4), num(4), num(4), num(5), num(5), num(7), num(9)}, PivotFunc::StdDevP, num(2)},
      {{num(2), Value::error(CellError::NA), Value::error(CellError::Ref), num(5)}, PivotFunc::Sum,
       Value::error(CellError::NA)},
      {{num(2), Value::error(CellError::NA), Value::error(CellError::Ref), num(5)}, PivotFunc::Count, num(4)},
      {{num(2), Value::error(CellError::NA), Value::error(CellError::Ref), num(5)}, PivotFunc::CountNumbers, num(2)},
      {{num(1e308), num(1e308)}, PivotFunc::Sum, Value::error(CellError::Num)},
      {{num(1e308), num(1e308)}, PivotFunc::Max, num(1e308)},
      {{num(10), num(1), num(2), num(3)}, PivotFunc::Average, num(4)},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    Value got = run(cases[i].vals).finish(cases[i].func);
    EXPECT_TRUE(got.same_as(cases[i].want)) << got.display_text() << " vs " << cases[i].want.display_text();
  }
  // The minimum of a lone -0.0 comes back as +0.
  Value min0 = run({num(-0.0)}).finish(PivotFunc::Min);
  EXPECT_FALSE(std::signbit(min0.as_number()));
}

TEST(PivotAggregate, PercentOf) {
  // The numerator is divided by the denominator, and a zero denominator gives #DIV/0!. A text
  // numerator is returned unchanged even over zero, an error on either side passes through, and no
  // denominator returns the numerator as it is.
  EXPECT_TRUE(pivot::percent_of(num(1), num(4)).same_as(num(0.25)));
  EXPECT_TRUE(pivot::percent_of(num(1), num(0)).same_as(Value::error(CellError::Div0)));
  EXPECT_TRUE(pivot::percent_of(txt("a"), num(0)).same_as(txt("a")));
  EXPECT_TRUE(pivot::percent_of(num(1), Value::error(CellError::NA)).same_as(Value::error(CellError::NA)));
  EXPECT_TRUE(pivot::percent_of(Value::error(CellError::Ref), num(2)).same_as(Value::error(CellError::Ref)));
  EXPECT_TRUE(pivot::percent_of(num(3), std::nullopt).same_as(num(3)));
}

TEST(PivotLookups, ValueAndFilterFields) {
  std::vector<std::string> names{"Region", "Sales", "Bonus"};
  std::vector<std::string> calcs{"Bonus", "Margin"};
  PivotValue v;
  v.source_col = "SALES";
  // Source names match ignoring case, and a source column wins over a calculated field of the same
  // name. The padded " bonus " matches no source name but does find the calculated Bonus.
  auto r = pivot::field_index_by_name(names, calcs, v);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->calculated);
  EXPECT_EQ(r->index, 1u);
  v.source_col = "Bonus";
  EXPECT_FALSE(pivot::field_index_by_name(names, calcs, v)->calculated);
  v.source_col = " bonus ";
  EXPECT_TRUE(pivot::field_index_by_name(names, calcs, v)->calculated);
  v.source_col = "Nope";
  EXPECT_FALSE(pivot::field_index_by_name(names, calcs, v));
  // Plain lookup by position ignores case but not surrounding blanks.
  EXPECT_EQ(pivot::field_position(names, "region"), 0u);
  EXPECT_FALSE(pivot::field_position(names, " region"));

  PivotTable p;
  p.rows.push_back(PivotField{"Region", PivotSort::Asc, DateGroup::Years, {}});
  p.columns.push_back(PivotField{"Region", PivotSort::Asc, DateGroup::Months, {}});
  PivotFilter f{"region", std::nullopt};
  // The date group comes from the field's placement on the rows, Years, not from its placement on
  // the columns, Months. A field placed on neither is marked filter_only.
  auto ff = pivot::filter_field_by_name(names, p, f);
  ASSERT_TRUE(ff);
  EXPECT_EQ(ff->group, DateGroup::Years);
  EXPECT_FALSE(ff->filter_only);
  PivotFilter g{"Sales", std::nullopt};
  EXPECT_TRUE(pivot::filter_field_by_name(names, p, g)->filter_only);
  PivotFilter h{"Nope", std::nullopt};
  EXPECT_FALSE(pivot::filter_field_by_name(names, p, h));
  // The text is wrapped in double quotes, and inner double quotes are doubled.
  EXPECT_EQ(pivot::quote_text_literal("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(pivot::quote_text_literal(""), "\"\"");
}

}  // namespace
}  // namespace tabryn
