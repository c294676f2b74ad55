// The lookup, dynamic-array, information and database families beyond single literal calls: their tables,
// the search cores over long lists, formula criteria answered by the environment, row keys, the shared list
// helpers and the size limits of the array builders.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "families_support.h"
#include "tabryn/functions/families/database.h"
#include "tabryn/functions/families/dynamic.h"
#include "tabryn/functions/families/list_helpers.h"
#include "tabryn/functions/families/lookup.h"
#include "tabryn/functions/families/lookup_families.h"

namespace tabryn::functions::testing {
namespace {

// Short builders for number and text values, used throughout this file.
Value num(double x) { return Value::number(x); }
Value txt(std::string_view s) { return Value::text(s); }

// Dereferences from_vec's result directly, so every shape passed here must match its data.
Value array(size_t rows, size_t cols, std::vector<Value> data) {
  return Value::from_array(*Array::from_vec(rows, cols, std::move(data)));
}

// An unknown name returns the text "missing" instead of failing, so a misspelt name shows up as a
// wrong result in the expectation.
Value call_by_name(std::string_view name, std::vector<Arg> args, FunctionEnv& env) {
  const FunctionDef* def = registry().find(name);
  if (def == nullptr) return Value::text("missing");
  return check_result(call_function(*def, args, env));
}

// Runs the call against a fresh TestEnv, for tests that never inspect the environment.
Value call_by_name(std::string_view name, std::vector<Arg> args) {
  TestEnv env;
  return call_by_name(name, std::move(args), env);
}

// The registry must report no problems. Each family table must start and end with the named rows,
// return the same storage on each call, and map every row to the registry entry with the same
// implementation.
TEST(LookupTables, FamiliesAreCompleteAndWellFormed) {
  EXPECT_EQ(registry_problems(registry()), std::vector<std::string>{});
  struct Case {
    std::span<const FunctionDef> (*table)();
    std::string_view first;
    std::string_view last;
  };
  const Case cases[] = {
      {&definitions_lookup, "VLOOKUP", "ADDRESS"},
      {&definitions_dynamic, "FILTER", "PIVOTBY"},
      {&definitions_information, "ISBLANK", "CUBEVALUE"},
      {&definitions_database, "DSUM", "DVARP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first));
    const auto rows = c.table();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().name, c.first);
    EXPECT_EQ(rows.back().name, c.last);
    EXPECT_EQ(c.table().data(), rows.data());
    for (const FunctionDef& def : rows) {
      const FunctionDef* found = registry().find(def.name);
      ASSERT_NE(found, nullptr) << def.name;
      EXPECT_EQ(found->implementation, def.implementation) << def.name;
    }
  }
  // Only RANDARRAY of the dynamic-array family is volatile; every dynamic-array entry takes its arguments whole.
  for (const FunctionDef& def : definitions_dynamic()) {
    // The first four argument positions of every dynamic-array entry take whole values.
    EXPECT_EQ(def.is_volatile, def.name == "RANDARRAY") << def.name;
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(def.kind_at(i), ArgKind::Whole) << def.name;
  }
  // INFO reports the state of the environment, which changes without any cell changing.
  for (auto table : {&definitions_lookup, &definitions_information, &definitions_database}) {
    // In the other three families, INFO is the only volatile row.
    for (const FunctionDef& def : table()) EXPECT_EQ(def.is_volatile, def.name == "INFO") << def.name;
  }
}

// Checks each published row for its argument bounds, category and the kind at each position, with
// kUnboundedArgs marking no upper bound. The XLOOKUP signature and the DGET description are
// compared word for word.
TEST(LookupTables, PublishedRows) {
  struct Case {
    std::string_view name;
    size_t min_args;
    size_t max_args;
    Category category;
    std::vector<ArgKind> kinds;
  };
  constexpr auto W = ArgKind::Whole;
  constexpr auto S = ArgKind::Scalar;
  const Case cases[] = {
      {"VLOOKUP", 3, 4, Category::Lookup, {S, W, S, S}},
      {"XLOOKUP", 3, 6, Category::Lookup, {S, W, W, W, W, W}},
      {"INDEX", 2, 4, Category::Lookup, {W, S, S, S}},
      {"ADDRESS", 2, 5, Category::Lookup, {S, S, S, S, S}},
      {"TYPE", 1, 1, Category::Information, {W}},
      {"AND", 1, kUnboundedArgs, Category::Logical, {W, W}},
      {"CHOOSE", 2, kUnboundedArgs, Category::Lookup, {W, W}},
      {"ENCODEURL", 1, 1, Category::Web, {S}},
      {"CUBESET", 2, 5, Category::Cube, {W}},
      {"DCOUNT", 3, 3, Category::Database, {W, W, W}},
      {"SEQUENCE", 1, 4, Category::MathTrig, {W}},
      {"SORTBY", 2, kUnboundedArgs, Category::Lookup, {W}},
      {"PIVOTBY", 4, 11, Category::Lookup, {W}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const FunctionDef* def = registry().find(c.name);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->min_args, c.min_args);
    EXPECT_EQ(def->max_args, c.max_args);
    EXPECT_EQ(def->category, c.category);
    for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(def->kind_at(i), c.kinds[i]) << i;
  }
  EXPECT_EQ(registry().find("XLOOKUP")->signature,
            "XLOOKUP(lookup_value, lookup_array, return_array, [if_not_found], [match_mode], [search_mode])");
  EXPECT_EQ(registry().find("DGET")->description,
            "Returns the field value of the single record that meets the criteria.");
}

// A sorted column of 100,001 numbers with runs of equal keys and interleaved texts.
std::vector<Value> sorted_numbers_with_texts() {
  std::vector<Value> list;
  // Rows with i % 7 == 3 hold the text "x". The others hold i / 2 in integer division, so each
  // number appears up to twice, from 0 to 50,000 at i = 100,000.
  for (int i = 0; i <= 100'000; ++i) list.push_back(i % 7 == 3 ? txt("x") : num(static_cast<double>(i / 2)));
  return list;
}

// The probes cover a value below every number (-1), one between keys (0.5), the largest key
// (50,000) and one past it (60,000).
TEST(LookupSearch, SortedSearchesAgreeWithALinearScan) {
  const std::vector<Value> list = sorted_numbers_with_texts();
  for (double v : {-1.0, 0.0, 0.5, 17.0, 1234.5, 24999.0, 49999.0, 50000.0, 60000.0}) {
    SCOPED_TRACE(v);
    // The last number not above v, by a linear scan.
    std::optional<size_t> last;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].is_number() && list[i].as_number() <= v) last = i;
    }
    const lookup::SearchResult r = lookup::find_sorted(num(v), list, false);
    ASSERT_EQ(r.found, last.has_value());
    if (last) {
      EXPECT_EQ(r.position, *last);
    }
  }
}

// up holds 0, 2, …, 199,998, and down holds the same numbers in reverse. The cases show match mode
// 0 as an exact match, -1 as the next smaller value and 1 as the next larger. In down, value 10
// sits at 99,994, so 11 with mode 1 finds 12 at 99,993.
TEST(LookupSearch, BinaryModesOverLongLists) {
  std::vector<Value> up;
  std::vector<Value> down;
  for (int i = 0; i < 100'000; ++i) {
    up.push_back(num(2.0 * i));
    down.push_back(num(2.0 * (100'000 - 1 - i)));
  }
  struct Case {
    double v;
    int64_t match_mode;
    bool descending;
    std::optional<size_t> want;
  };
  const Case cases[] = {
      {10, 0, false, 5},         {11, 0, false, {}},     {11, -1, false, 5},     {11, 1, false, 6},
      {-1, -1, false, {}},       {300000, 1, false, {}}, {10, 0, true, 99'994},  {11, -1, true, 99'994},
      {11, 1, true, 99'993},     {199998, 0, true, 0},   {-5, 1, true, 99'999},  {-5, -1, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    auto r = lookup::find_with_modes(num(c.v), c.descending ? down : up, c.match_mode, c.descending ? -2 : 2);
    // find_with_modes can fail outright, which these inputs must not do.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->found, c.want.has_value());
    if (c.want) {
      EXPECT_EQ(r->position, *c.want);
    }
  }
}

// Numbers compare with a tolerance, and a number never equals its text. Texts ignore case,
// accented capitals included. Wildcards apply only when the third argument is true. Empty equals
// empty but not 0, arrays never compare equal, and equal errors do.
TEST(LookupEquality, KindsCaseAndTolerance) {
  EXPECT_TRUE(lookup::lookup_equals(num(0.3), num(0.1 + 0.2), false));
  EXPECT_FALSE(lookup::lookup_equals(num(1), txt("1"), false));
  EXPECT_TRUE(lookup::lookup_equals(txt("STRASSE"), txt("strasse"), false));
  EXPECT_TRUE(lookup::lookup_equals(txt("\u00c9T\u00c9"), txt("\u00e9t\u00e9"), false));
  EXPECT_TRUE(lookup::lookup_equals(txt("a?c"), txt("ABC"), true));
  EXPECT_FALSE(lookup::lookup_equals(txt("a?c"), txt("ABC"), false));
  EXPECT_TRUE(lookup::lookup_equals(Value(), Value(), false));
  EXPECT_FALSE(lookup::lookup_equals(Value(), num(0), false));
  EXPECT_FALSE(lookup::lookup_equals(array(1, 1, {num(1)}), array(1, 1, {num(1)}), false));
  EXPECT_TRUE(lookup::lookup_equals(Value::error(CellError::NA), Value::error(CellError::NA), false));
}

// Answers formula criteria from a table: record r matches when `matching` holds it.
class FormulaEnv final : public FunctionEnv {
 public:
  // The record numbers whose formula criterion passes. Record 0 is the header row of the database.
  std::set<size_t> matching;
  // Each (row, col) of a criteria cell, in the order the formula was asked.
  std::vector<std::pair<uint32_t, uint32_t>> asked;
  bool date_1904() const override { return false; }
  double now() override { return 0; }
  double random() override { return 0; }
  // Logs which criteria cell was asked about, then answers from `matching` alone, without reading
  // the array.
  std::optional<bool> criteria_formula(uint32_t row, uint32_t col, const Array&, size_t record) override {
    asked.emplace_back(row, col);
    return matching.contains(record);
  }
};

// The records are a = 1, b = 2 and c = 4. "*" passes every name, so the formula is asked once per
// record, three times. Only records 1 and 3 pass, and the sum is 1 + 4 = 5.
TEST(Database, FormulaCriteriaAskTheEnvironmentPerRecord) {
  const Value db = array(4, 2, {txt("Name"), txt("Price"), txt("a"), num(1), txt("b"), num(2), txt("c"), num(4)});
  // "Check" names no field: its cell is a formula criterion at criteria row 1, column 1.
  const Value crit = array(2, 2, {txt("Name"), txt("Check"), txt("*"), txt("=x")});
  FormulaEnv env;
  env.matching = {1, 3};
  EXPECT_EQ(show(call_by_name("DSUM", {{db}, {txt("Price")}, {crit}}, env)), "5");
  ASSERT_EQ(env.asked.size(), 3u);
  EXPECT_EQ(env.asked.front(), (std::pair<uint32_t, uint32_t>{1, 1}));

  // The value item comes first on its row, so a failing value condition spares the formula.
  const Value crit2 = array(2, 2, {txt("Name"), txt(""), txt("b"), txt("=x")});
  // Only record 2 ("b") passes the name item, so the formula is asked just once. Record 2 is not
  // in `matching`, and the count is 0.
  env.asked.clear();
  EXPECT_EQ(show(call_by_name("DCOUNT", {{db}, {Value()}, {crit2}}, env)), "0");
  EXPECT_EQ(env.asked.size(), 1u);
}

// A criteria row with no items accepts both records. With no criteria rows at all, the fifth
// argument decides the result: false selects none and true selects every record.
TEST(Database, SelectionAndFieldNumbers) {
  const Array db{3, 2, {txt("K"), txt("V"), txt("a"), num(1), txt("b"), txt("x")}};
  database::CriteriaRow any_row;  // no items: accepts every record
  TestEnv env;
  EXPECT_EQ(database::select_records(db, 1, 3, std::span(&any_row, 1), false, env), (std::vector<size_t>{1, 2}));
  EXPECT_EQ(database::select_records(db, 1, 3, {}, false, env), std::vector<size_t>{});
  EXPECT_EQ(database::select_records(db, 1, 3, {}, true, env), (std::vector<size_t>{1, 2}));
  const size_t records[] = {1, 2, 7};
  // Only record 1 holds a number in field 1. Record 2's text "x" is skipped, and record 7, beyond
  // the array, adds nothing.
  EXPECT_EQ(database::field_numbers(db, 1, records), std::vector<double>{1});
  database::CriteriaRow beyond;
  // An item on column 5, past the two columns, does not exclude any record.
  beyond.items.emplace_back(database::ValueItem{5, criteria::Criteria::parse_text("")});
  EXPECT_EQ(database::select_records(db, 1, 3, std::span(&beyond, 1), false, env), (std::vector<size_t>{1, 2}));
  // Field names match after trimming spaces and ignoring case, so " v " finds "V" at column 1. An
  // empty array has no fields.
  EXPECT_EQ(database::field_index(db, " v "), std::optional<size_t>(1));
  EXPECT_EQ(database::field_index(Array{}, "v"), std::nullopt);
}

// A number and its text get different keys, and so do the empty cell and the empty text. Letter
// case is folded, and negative zero shares the key of zero. An error's key is pinned to an exact
// string.
TEST(DynamicRoutines, RowKeysSeparateKindsAndFoldCase) {
  using dynamic::row_key;
  const Value a[] = {num(1)};
  const Value b[] = {txt("1")};
  const Value c[] = {txt("ABC")};
  const Value d[] = {txt("abc")};
  const Value e[] = {Value()};
  const Value f[] = {txt("")};
  const Value g[] = {num(-0.0)};
  const Value h[] = {num(0.0)};
  const Value i[] = {Value::error(CellError::Calc)};
  EXPECT_NE(row_key(a), row_key(b));
  EXPECT_EQ(row_key(c), row_key(d));
  EXPECT_NE(row_key(e), row_key(f));
  EXPECT_EQ(row_key(g), row_key(h));
  EXPECT_EQ(row_key(i), "x10\x01");
  // A separator byte inside a text cannot make two different rows share a key.
  const Value r1[] = {txt("a\x01tb"), txt("c")};
  const Value r2[] = {txt("a"), txt("b\x01tc")};
  EXPECT_NE(row_key(r1), row_key(r2));
}

// Short rows are padded with the filler value, so {1} becomes 1,#N/A. No rows, or rows with no
// cells, give #CALC!.
TEST(DynamicRoutines, RowsToArrayPadsAndLimits) {
  auto r = dynamic::rows_to_array({{num(1)}, {num(2), num(3)}}, Value::error(CellError::NA));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(show(*r), "{1,#N/A;2,3}");
  EXPECT_EQ(dynamic::rows_to_array({}, Value()).error(), CellError::Calc);
  EXPECT_EQ(dynamic::rows_to_array({{}, {}}, Value()).error(), CellError::Calc);
}

// "b",2 and "B",2 fold into one key, while "a",9 and "a",1 stay distinct. Orders 0 and 3 give the
// same ascending result, with the empty cell last. Order -2 sorts the second column in descending
// order: 9, 2, 1, 0.
TEST(DynamicRoutines, DistinctSortedKeys) {
  const std::vector<std::vector<Value>> keys = {{txt("b"), num(2)}, {txt("a"), num(9)}, {txt("B"), num(2)},
                                                {txt("a"), num(1)}, {Value(), num(0)}};
  auto show_rows = [](const std::vector<std::vector<Value>>& rows) {
    std::string out;
    for (const auto& r : rows) out += show(r[0]) + show(r[1]) + " ";
    return out;
  };
  EXPECT_EQ(show_rows(dynamic::distinct_sorted_keys(keys, 0)), "\"a\"1 \"a\"9 \"b\"2 <empty>0 ");
  EXPECT_EQ(show_rows(dynamic::distinct_sorted_keys(keys, -2)), "\"a\"9 \"b\"2 \"a\"1 <empty>0 ");
  EXPECT_EQ(show_rows(dynamic::distinct_sorted_keys(keys, 3)), "\"a\"1 \"a\"9 \"b\"2 <empty>0 ");
}

TEST(DynamicArrays, SortIsStableUnderTheNumberTolerance) {
  // 1 and 1 + 1e-16 compare equal: their rows keep input order.
  std::vector<Value> data;
  for (int i = 0; i < 2000; ++i) {
    // Column 0 alternates between the two keys, and column 1 holds the row index. Any reordering
    // of equal keys would break the index check below.
    data.push_back(num(i % 2 == 0 ? 1.0 : 1.0 + 1e-16));
    data.push_back(num(i));
  }
  const Value a = array(2000, 2, data);
  const Value sorted = call_by_name("SORT", {{a}});
  ASSERT_TRUE(sorted.is_array());
  for (size_t r = 0; r < 2000; ++r) ASSERT_EQ(sorted.as_array().at(r, 1).as_number(), static_cast<double>(r));
}

TEST(DynamicArrays, OversizedResultsAreNumErrors) {
  // 4,000 row keys across 2,600 column keys: 4,002 x 2,602 cells.
  std::vector<Value> rows;
  std::vector<Value> cols;
  std::vector<Value> vals;
  for (int i = 0; i < 4000; ++i) {
    rows.push_back(num(i));
    cols.push_back(num(i % 2600));
    vals.push_back(num(1));
  }
  // Each call would build a result over the size limit: PIVOTBY about 4,002 × 2,602 cells,
  // CHOOSEROWS 2,600 × 4,000, VSTACK 2,601 × 4,000 and HSTACK 4,000 × 2,601.
  EXPECT_EQ(show(call_by_name("PIVOTBY", {{array(4000, 1, rows)}, {array(4000, 1, cols)}, {array(4000, 1, vals)},
                                          {txt("SUM")}})),
            "#NUM!");
  std::vector<Value> wide(4000, num(1));
  EXPECT_EQ(show(call_by_name("CHOOSEROWS", {{array(1, 4000, wide)}, {array(1, 2600, std::vector<Value>(2600, num(1)))}})),
            "#NUM!");
  EXPECT_EQ(show(call_by_name("VSTACK", {{array(1, 4000, wide)}, {array(2600, 1, std::vector<Value>(2600, num(1)))}})),
            "#NUM!");
  EXPECT_EQ(show(call_by_name("HSTACK", {{array(4000, 1, wide)}, {array(1, 2600, std::vector<Value>(2600, num(1)))}})),
            "#NUM!");
}

// Numbers, booleans and the empty cell become "1.5", "TRUE" and "". An error stops the conversion
// and is returned as it is. A four-byte character stays a single char32_t.
TEST(ListHelpers, TextsAndCharacters) {
  const Value values[] = {num(1.5), Value::boolean(true), Value()};
  auto texts = args::values_to_texts(values);
  ASSERT_TRUE(texts.has_value());
  EXPECT_EQ(*texts, (std::vector<std::string>{"1.5", "TRUE", ""}));
  const Value with_error[] = {num(1), Value::error(CellError::NA)};
  EXPECT_EQ(args::values_to_texts(with_error).error(), CellError::NA);
  const Value astral[] = {txt("a\U0001F600")};
  auto chars = args::values_to_char_lists(astral);
  ASSERT_TRUE(chars.has_value());
  EXPECT_EQ((*chars)[0], (std::vector<char32_t>{U'a', U'\U0001F600'}));
}

// A text x gives #VALUE!, and an error x passes on its own error. default_x_rows(n) numbers the
// rows 1 to n. With the last flag true, x = 1 gives e and x = 1000 gives #NUM!, since its
// exponential overflows.
TEST(ListHelpers, RegressionInputsAndPredictions) {
  const Value xs[] = {num(1), txt("2")};
  EXPECT_EQ(stats::x_rows_from_values(xs).error(), CellError::Value);
  const Value xe[] = {num(1), Value::error(CellError::Div0)};
  EXPECT_EQ(stats::x_rows_from_values(xe).error(), CellError::Div0);
  EXPECT_EQ(stats::default_x_rows(3), (std::vector<std::vector<double>>{{1}, {2}, {3}}));
  const Value nx[] = {num(1), num(1000)};
  auto p = stats::predict_values(nx, 0, 1, true);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(show((*p)[1]), "#NUM!");
  EXPECT_NEAR((*p)[0].as_number(), 2.718281828459045, 1e-15);
  const Value nt[] = {num(1), txt("a")};
  EXPECT_EQ(stats::predict_values(nt, 0, 1, false).error(), CellError::Value);
  const double series[] = {1, 2, 3};
  // For the series 1, 2, 3, the expected values are the sums of products at lags 0 to 3 halved:
  // 14/2, 8/2, 3/2 and 0.
  EXPECT_EQ(stats::lagged_products(series, 0, 3, 2), (std::vector<double>{7, 4, 1.5, 0}));
}

TEST(ListHelpers, WhiteSpaceAndComplexSteps) {
  // Tab, no-break space, ideographic space, space and newline are all removed.
  EXPECT_EQ(text::strip_whitespace("\t1\u00a02\u3000 3\n"), "123");
  EXPECT_EQ(text::strip_whitespace("a\u200bb"), "a\u200bb");  // zero-width space is not white space
  // (1+2i)(3+4i) = 3 + 4i + 6i + 8i² = -5 + 10i.
  EXPECT_EQ(engineering::complex_mul({1, 2}, {3, 4}), (engineering::Complex{-5, 10}));
  EXPECT_EQ(engineering::complex_add({1, 2}, {3, 4}), (engineering::Complex{4, 6}));
  EXPECT_EQ(engineering::complex_mul({1, 0}, {3, 4}), (engineering::Complex{3, 4}));
}

// Every entry of the four families with argument lists drawn from awkward values, arrays with no cells and
// arrays whose data is shorter than their shape included: each call returns a value and never reads outside
// its arguments (the sanitizer build checks the latter).
TEST(LookupRobustness, AwkwardArgumentsGiveValues) {
  // The pool mixes scalars, errors, an array with no cells and a 2×3 array holding a single
  // element.
  const Value pool[] = {
      Value(),
      num(0),
      num(-1),
      num(2.5),
      num(1e300),
      txt(""),
      txt("a*"),
      Value::boolean(true),
      Value::error(CellError::NA),
      array(2, 2, {num(1), txt("b"), Value(), Value::error(CellError::Div0)}),
      array(1, 3, {num(3), num(1), num(2)}),
      array(3, 1, {Value::boolean(false), num(1), txt("x")}),
      Value::from_array(Array{}),
      Value::from_array(Array{2, 3, {num(1)}}),
  };
  constexpr size_t kPool = std::size(pool);
  TestEnv env;
  size_t calls = 0;
  for (auto table : {&definitions_lookup, &definitions_dynamic, &definitions_information, &definitions_database}) {
    for (const FunctionDef& def : table()) {
      // Tries every argument count from min_args up to two more, capped at max_args.
      const size_t top = std::min(def.max_args, def.min_args + 2);
      for (size_t n = def.min_args; n <= top; ++n) {
        for (size_t seed = 0; seed < 3 * kPool; ++seed) {
          std::vector<Arg> args;
          // The index formula spreads the pool across positions so that rounds vary. Odd positions
          // set the second Arg field.
          for (size_t i = 0; i < n; ++i) args.push_back({pool[(seed * 7 + i * 5 + seed / kPool) % kPool], i % 2 == 1});
          const Value r = check_result(call_function(def, args, env));
          // A built array fills its shape; a malformed one can only be an argument handed back unchanged.
          if (r.is_array() && r.as_array().data.size() != r.as_array().rows * r.as_array().cols) {
            // same_as checks identity, so the malformed array must be one of the arguments
            // themselves, not a copy.
            EXPECT_TRUE(std::any_of(args.begin(), args.end(), [&](const Arg& a) { return a.value.same_as(r); }))
                << def.name;
          }
          ++calls;
        }
      }
    }
  }
  // Guards against the sweep silently running only a few calls.
  EXPECT_GT(calls, 1000u);
}

}  // namespace
}  // namespace tabryn::functions::testing
