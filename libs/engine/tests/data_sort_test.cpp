// The sort commands: order of values, formulas re-pointed, headers, refusals, row records and the
// consistency of the line comparison.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/data_sort.h"
#include "edit_test_fixture.h"
#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

using json = nlohmann::json;
using cmd::data::SortKey;
using cmd::data::SortTable;

class DataSort : public edit_testing::EditTest {
 protected:
  void set(const char* a1, const char* input) { ok("cell.set", {{"cell", a1}, {"input", input}}); }
  // Column `col` from row 1 down, one entry per row ("" for an empty cell).
  void column(char col, std::initializer_list<const char*> inputs) {
    int row = 1;
    for (const char* in : inputs) {
      if (*in) set((std::string(1, col) + std::to_string(row)).c_str(), in);
      ++row;
    }
  }
  std::vector<std::string> shown(char col, int first, int last) {
    std::vector<std::string> out;
    for (int r = first; r <= last; ++r) out.push_back(value((std::string(1, col) + std::to_string(r)).c_str()));
    return out;
  }
};

using Texts = std::vector<std::string>;

TEST_F(DataSort, KindsOrderAndBlanksStayLast) {
  column('A', {"3", "b", "TRUE", "#N/A", "", "A", "1"});
  EXPECT_EQ(ok("data.sort", {{"range", "A1:A7"}, {"header", false}, {"keys", {{{"column", "A"}}}}}),
            R"({"sorted":"A1:A7"})");
  EXPECT_EQ(shown('A', 1, 7), (Texts{"1", "3", "A", "b", "TRUE", "#N/A", ""}));
  ok("data.sort", {{"range", "A1:A7"}, {"header", false}, {"keys", {{{"column", "A"}, {"order", "desc"}}}}});
  EXPECT_EQ(shown('A', 1, 7), (Texts{"#N/A", "TRUE", "b", "A", "3", "1", ""}));
  // Sorting again succeeds without touching the workbook (no undo step); undo takes back one sort.
  const auto book_before = doc().book;
  const size_t steps = doc().undo.size();
  ok("data.sort", {{"range", "A1:A7"}, {"header", false}, {"keys", {{{"column", "A"}, {"order", "desc"}}}}});
  EXPECT_EQ(doc().book, book_before);
  EXPECT_EQ(doc().undo.size(), steps);
  ok("edit.undo");
  EXPECT_EQ(shown('A', 1, 7), (Texts{"1", "3", "A", "b", "TRUE", "#N/A", ""}));
}

TEST_F(DataSort, FormulasFollowTheirRowsAndHeaderIsKept) {
  column('A', {"Key", "4", "3", "2", "1"});
  column('B', {"Amount", "40", "30", "20", "10"});
  set("C5", "=B5*2");
  set("D5", "=$B$5*2");
  set("C4", "=B1");  // pushed above row 1 when its row moves up by two
  EXPECT_EQ(ok("data.sort", {{"range", "A1:D5"}, {"keys", {{{"column", "A"}}}}}), R"({"sorted":"A2:D5"})");
  EXPECT_EQ(shown('A', 1, 5), (Texts{"Key", "1", "2", "3", "4"}));
  EXPECT_EQ(formula("C2"), "B2*2");
  EXPECT_EQ(formula("D2"), "$B$5*2");
  EXPECT_EQ(formula("C3"), "#REF!");
  EXPECT_EQ(value("C2"), "20");
}

TEST_F(DataSort, QuickSortsGuessTheHeader) {
  // A text over a number marks a header; two texts without bold do not.
  column('A', {"Name", "3", "1", "2", "7", "5", "4", "6"});
  column('C', {"b", "c", "a"});
  doc().selection = Selection::single_cell(2, 0);
  EXPECT_EQ(ok("data.sortAscending"), R"({"sorted":"A2:A8"})");
  EXPECT_EQ(shown('A', 1, 8), (Texts{"Name", "1", "2", "3", "4", "5", "6", "7"}));
  EXPECT_EQ(ok("data.sortDescending", {{"range", "A1:A8"}, {"column", 0}}), R"({"sorted":"A2:A8"})");
  EXPECT_EQ(shown('A', 2, 4), (Texts{"7", "6", "5"}));
  doc().selection = Selection::single_cell(0, 2);
  EXPECT_EQ(ok("data.sortAscending"), R"({"sorted":"C1:C3"})");
  EXPECT_EQ(shown('C', 1, 3), (Texts{"a", "b", "c"}));
}

TEST_F(DataSort, Refusals) {
  column('A', {"2", "1"});
  json keys = json::array();
  for (int i = 0; i < 65; ++i) keys.push_back({{"column", "A"}});
  EXPECT_EQ(fails("data.sort", {{"range", "A1:A2"}, {"keys", keys}}),
            "invalid parameters for `data.sort`: too many sort levels (64 max)");
  keys.erase(keys.end() - 1);
  ok("data.sort", {{"range", "A1:A2"}, {"header", false}, {"keys", keys}});
  EXPECT_EQ(shown('A', 1, 2), (Texts{"1", "2"}));
  EXPECT_EQ(fails("data.sort", {{"range", "A1:A2"}, {"orientation", "columns"}, {"keys", {{{"row", 0}}}}}),
            "invalid parameters for `data.sort`: sort key row must be 1 or greater");
  ok("home.mergeCells", {{"range", "B1:B2"}});
  EXPECT_EQ(fails("data.sort", {{"range", "A1:B2"}, {"keys", {{{"column", "A"}}}}}),
            "To do this, all the merged cells need to be the same size.");
  EXPECT_EQ(fails("data.sort", {{"range", "C1:V1048576"}, {"header", false}, {"keys", {{{"column", "C"}}}}}),
            "invalid parameters for `data.sort`: range too large");
}

TEST_F(DataSort, NoUsableKeyAsksForTheDialog) {
  column('A', {"2", "1"});
  EXPECT_EQ(ok("data.sort", {{"range", "A1:A2"}, {"keys", {{{"column", "nonsense"}}, 3}}}), "null");
  ASSERT_FALSE(e.ui_requests.empty());
  EXPECT_EQ(e.ui_requests.back().name, "sort");
  EXPECT_EQ(tabryn::json::to_compact_text(e.ui_requests.back().params), R"({"header":false,"range":"A1:A2"})");
  EXPECT_EQ(shown('A', 1, 2), (Texts{"2", "1"}));
}

TEST_F(DataSort, CaseCustomListsAndColumns) {
  column('A', {"Apple", "apple", "x", "low", "High", "medium"});
  ok("data.sort", {{"range", "A1:A2"}, {"header", false}, {"matchCase", true}, {"keys", {{{"column", "A"}}}}});
  EXPECT_EQ(shown('A', 1, 2), (Texts{"apple", "Apple"}));
  ok("data.sort", {{"range", "A3:A6"},
                   {"header", false},
                   {"keys", {{{"column", "A"}, {"customList", {"High", "Medium", "Low"}}}}}});
  EXPECT_EQ(shown('A', 3, 6), (Texts{"High", "medium", "low", "x"}));
  // Columns: the second row orders the columns left to right.
  set("C1", "a");
  set("D1", "b");
  set("C2", "2");
  set("D2", "1");
  ok("data.sort", {{"range", "C1:D2"}, {"orientation", "columns"}, {"header", false}, {"keys", {{{"row", 2}}}}});
  EXPECT_EQ(value("C1"), "b");
  EXPECT_EQ(value("D1"), "a");
}

TEST_F(DataSort, RowRecordsMoveButHiddenRowsStay) {
  column('A', {"3", "1", "2"});
  auto wb = std::make_shared<Workbook>(book());
  Sheet* s = wb->sheet_mut(0);
  s->rows[0].size = 30.0f;  // row 1, key 3: moves to row 3 with its custom height
  s->rows[0].custom = true;
  s->rows[1].hidden = true;  // row 2 stays hidden whatever moves in
  doc().book = wb;
  ok("data.sort", {{"range", "A1:A3"}, {"header", false}, {"keys", {{{"column", "A"}}}}});
  EXPECT_EQ(shown('A', 1, 3), (Texts{"1", "2", "3"}));
  EXPECT_TRUE(sheet().row_hidden(1));
  EXPECT_FALSE(sheet().row_hidden(0));
  EXPECT_EQ(sheet().rows.at(2).size, 30.0f);
}

TEST_F(DataSort, ColourKeysAndProtection) {
  column('A', {"x", "y", "z", ""});
  auto wb = std::make_shared<Workbook>(book());
  Style black = wb->styles.style(0);
  black.fill.pattern = PatternType::Solid;
  black.fill.fg = Color::from_rgb(0x000000);
  Style red = black;
  red.fill.fg = Color::from_rgb(0xFF0000);
  const uint32_t b = wb->styles.intern(black), r = wb->styles.intern(red);
  Sheet* s = wb->sheet_mut(0);
  s->set_style(1, 0, r);  // y red
  s->set_style(2, 0, b);  // z black
  s->set_style(3, 0, b);  // an empty cell filled black
  doc().book = wb;
  ok("data.sort", {{"range", "A1:A4"}, {"header", false}, {"keys", {{{"column", "A"}, {"by", "cellColor"}}}}});
  EXPECT_EQ(shown('A', 1, 4), (Texts{"z", "", "y", "x"}));  // black first, no fill last
  // Descending: cells with a value by falling colour (no fill counts as the highest), and the empty
  // key cell after all of them whatever its fill.
  ok("data.sort",
     {{"range", "A1:A4"}, {"header", false}, {"keys", {{{"column", "A"}, {"by", "cellColor"}, {"order", "desc"}}}}});
  EXPECT_EQ(shown('A', 1, 4), (Texts{"x", "y", "z", ""}));
  // A protected sheet refuses the sort unless its protection allows sorting.
  auto locked = std::make_shared<Workbook>(book());
  locked->sheet_mut(0)->protection = SheetProtection{};
  doc().book = locked;
  EXPECT_EQ(fails("data.sort", {{"range", "A1:A4"}, {"header", false}, {"keys", {{{"column", "A"}}}}}),
            "The cell or chart you're trying to change is on a protected sheet.");
}

// A sort of constants recalculates what reads the range; under manual calculation it still
// recalculates the whole workbook, as a sort always does.
TEST_F(DataSort, RecalculatesAfterMovingConstants) {
  struct Case {
    const char* mode;
    const char* reader;  // C1 = A1*10 after the sort
    const char* other;   // D1 = E1*2, with E1 changed from 1 to 5 before the sort
  } cases[] = {{"automatic", "10", "10"}, {"manual", "10", "10"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    e.new_workbook();
    column('A', {"3", "1", "2"});
    set("C1", "=A1*10");
    set("E1", "1");
    set("D1", "=E1*2");
    ok("formulas.calculationOptions", {{"mode", c.mode}});
    set("E1", "5");
    ok("data.sort", {{"range", "A1:A3"}, {"header", false}, {"keys", {{{"column", "A"}}}}});
    EXPECT_EQ(value("C1"), c.reader);
    EXPECT_EQ(value("D1"), c.other);
  }
}

// The comparison must be a strict weak order on any mix of keys, or the stable sort is undefined:
// check irreflexivity, transitivity and transitive ties over every triple of a random table.
TEST(DataSortCompare, ConsistentOrderingForEveryKeyKind) {
  std::mt19937 rng(7);
  const std::vector<Value> pool = {Value(),
                                   Value::number(1.0),
                                   Value::number(1.0 + 1e-14),
                                   Value::number(1.0 + 3e-14),
                                   Value::number(-2),
                                   Value::text("a"),
                                   Value::text("A"),
                                   Value::text("High"),
                                   Value::text("low"),
                                   Value::text(""),
                                   Value::boolean(true),
                                   Value::error(CellError::NA),
                                   Value::error(CellError::Div0)};
  std::vector<std::vector<SortKey>> keysets;
  for (const char* by : {"values", "cellColor"}) {
    for (bool desc : {false, true}) {
      SortKey k;
      k.by = by;
      k.descending = desc;
      keysets.push_back({k});
      k.custom_list = std::vector<std::string>{"High", "Low"};
      if (std::string_view(by) == "values") keysets.push_back({k});
    }
  }
  constexpr uint32_t kLines = 24;
  for (const auto& keys : keysets) {
    for (bool match_case : {false, true}) {
      std::vector<Value> values;
      std::vector<uint32_t> colours;
      for (uint32_t i = 0; i < kLines; ++i) {
        values.push_back(pool[rng() % pool.size()]);
        colours.push_back(rng() % 3 == 0 ? 0xFFFFFFFFu : rng() % 4);
      }
      std::vector<const Value*> cells;
      for (const Value& v : values) cells.push_back(&v);
      const SortTable t = SortTable::build(keys, cells, colours, match_case);
      auto lt = [&](uint32_t a, uint32_t b) { return cmd::data::compare_sort_rows(t, a, b); };
      auto eq = [&](uint32_t a, uint32_t b) { return !lt(a, b) && !lt(b, a); };
      for (uint32_t a = 0; a < kLines; ++a) {
        ASSERT_FALSE(lt(a, a));
        for (uint32_t b = 0; b < kLines; ++b) {
          for (uint32_t c = 0; c < kLines; ++c) {
            SCOPED_TRACE(keys[0].by + (keys[0].descending ? " desc" : " asc") +
                         (keys[0].custom_list ? " list" : ""));
            if (lt(a, b) && lt(b, c)) {
              ASSERT_TRUE(lt(a, c)) << a << " " << b << " " << c;
            }
            if (eq(a, b) && eq(b, c)) {
              ASSERT_TRUE(eq(a, c)) << a << " " << b << " " << c;
            }
          }
        }
      }
    }
  }
}

// The order the sort uses must be what a stable sort by the line comparison gives, over several keys
// of every kind and numbers that differ in every byte of their rank.
TEST(DataSortCompare, OrderIsTheStableSortByTheComparison) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> wide(-1e12, 1e12);
  auto random_value = [&]() -> Value {
    switch (rng() % 7) {
      case 0: return Value();
      case 1: return Value::number(wide(rng));
      case 2: return Value::number(double(rng() % 5) - 2.5);
      case 3: return Value::text(std::string(1, char('a' + rng() % 3)) + (rng() % 2 ? "B" : "b"));
      case 4: return Value::boolean(rng() % 2 != 0);
      case 5: return Value::error(rng() % 2 ? CellError::NA : CellError::Value);
      default: return Value::text(rng() % 2 ? "High" : "low");
    }
  };
  struct Case {
    const char* name;
    std::vector<SortKey> keys;
  };
  auto key = [](const char* by, bool desc, bool list = false) {
    SortKey k;
    k.by = by;
    k.descending = desc;
    if (list) k.custom_list = std::vector<std::string>{"High", "Low"};
    return k;
  };
  const Case cases[] = {
      {"one key descending", {key("values", true)}},
      {"two keys", {key("values", false), key("values", true)}},
      {"three keys with colour and list",
       {key("cellColor", true), key("values", false, true), key("values", true)}},
  };
  constexpr uint32_t kLines = 600;
  for (const Case& c : cases) {
    for (bool match_case : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (match_case ? ", match case" : ""));
      const size_t n = c.keys.size();
      std::vector<Value> values;
      std::vector<uint32_t> colours;
      for (uint32_t i = 0; i < kLines * n; ++i) {
        values.push_back(random_value());
        colours.push_back(rng() % 3 == 0 ? 0xFFFFFFFFu : rng() % 4);
      }
      std::vector<const Value*> cells;
      for (const Value& v : values) cells.push_back(&v);
      const SortTable t = SortTable::build(c.keys, cells, colours, match_case);
      std::vector<uint32_t> expected(kLines);
      for (uint32_t i = 0; i < kLines; ++i) expected[i] = i;
      std::stable_sort(expected.begin(), expected.end(),
                       [&](uint32_t a, uint32_t b) { return cmd::data::compare_sort_rows(t, a, b); });
      EXPECT_EQ(t.order(kLines), expected);
    }
  }
}

}  // namespace
}  // namespace tabryn
