// Behaviour of the families beyond single calls: the random stream, the clock in the local time zone, text
// size limits, SUBTOTAL and AGGREGATE, and the sparse whole-column kernels against the dense functions.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

#include "families_support.h"
#include "tabryn/functions/families/date.h"
#include "tabryn/functions/families/math.h"
#include "tabryn/functions/families/random.h"
#include "tabryn/functions/families/stats.h"

namespace tabryn::functions::testing {
namespace {

// EXPECT_EQ on doubles requires the exact bits. The first three draws of a default-built generator
// and the first draw from the one-off seed are fixed here.
TEST(RandomStream, ReproducesTheGeneratorBitForBit) {
  math::Xorshift64Star g;
  EXPECT_EQ(g.next(), 0.052790873358508184);
  EXPECT_EQ(g.next(), 0.33112028100185353);
  EXPECT_EQ(g.next(), 0.6573173557412489);
  math::Xorshift64Star one_off{math::kOneOffRandomSeed};
  EXPECT_EQ(one_off.next(), 0.7186738571089615);
}

// random_calls counts the draws taken from the environment. RANDBETWEEN with bottom above top, or
// with an error argument, draws nothing. An array argument draws once per element, so {1,2} draws
// twice.
TEST(RandomStream, CallsConsumeOneNumberOnlyWhenTheyRun) {
  struct Case {
    std::string_view call;
    size_t calls;
  };
  const Case cases[] = {
      {"RAND()", 1},
      {"RANDBETWEEN(1, 6)", 1},
      {"RANDBETWEEN(3, 1)", 0},
      {"RANDBETWEEN(#N/A, 1)", 0},
      {"RANDBETWEEN({1,2}, 6)", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call));
    TestEnv env;
    // Two numbers are supplied so that the two-element array case has one for each draw.
    env.randoms = {0.5, 0.5};
    (void)call(c.call, env);
    EXPECT_EQ(env.random_calls, c.calls);
  }
}

// Changes the process TZ variable per test. TearDown restores the saved value, or unsets TZ if it
// was unset, and calls tzset so that later tests see the original zone.
class LocalZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // nullopt tells "TZ unset" apart from "TZ set to an empty string", so TearDown can restore the
    // right state.
    saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static void use_zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  std::optional<std::string> saved_;
};

// The moment is noon UTC, serial 45366.5. POSIX zone strings give the offset west of UTC, so EST5
// subtracts 5/24 and JST-9 adds 9/24.
TEST_F(LocalZone, ClockSerialFollowsTheMachineZone) {
  // 2024-03-15 12:00:00 UTC.
  const auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1710504000));
  use_zone("UTC0");
  EXPECT_DOUBLE_EQ(date::local_serial(t), 45366.5);
  use_zone("EST5");  // five hours behind, no summer time
  EXPECT_DOUBLE_EQ(date::local_serial(t), 45366.5 - 5.0 / 24);
  use_zone("JST-9");
  EXPECT_DOUBLE_EQ(date::local_serial(t), 45366.5 + 9.0 / 24);
  // The zone is still JST-9 here. A moment five seconds before the epoch gets its own pinned
  // serial.
  EXPECT_EQ(date::local_serial(std::chrono::system_clock::time_point(std::chrono::seconds(-5))), 46302.5);
}

// A text of exactly 32,767 characters is accepted, as LEN and CONCAT with an empty text show.
// CONCATENATE and TEXTJOIN return #VALUE! once one more character would pass the limit.
TEST(TextLimits, ResultsStopAt32767Characters) {
  const std::string big(32767, 'x');
  EXPECT_EQ(show(call("LEN(\"" + big + "\")")), "32767");
  EXPECT_EQ(show(call("CONCATENATE(\"" + big + "\", \"y\")")), "#VALUE!");
  EXPECT_EQ(show(call("CONCAT(\"" + big + "\", \"\")")), "\"" + big + "\"");
  EXPECT_EQ(show(call("TEXTJOIN(\",\", TRUE, \"" + big + "\", \"a\")")), "#VALUE!");
  TestEnv env;
  // REPT may build a text of exactly the limit.
  const Value rept = call("REPT(\"x\", 32767)", env);
  ASSERT_TRUE(rept.is_text());
  EXPECT_EQ(rept.as_text().size(), 32767u);
  // Joins give up once the bytes pass four times the limit, before reading later arguments.
  const std::string quarter(33000, 'y');
  std::string many = "CONCATENATE(";
  // Four texts of 33,000 bytes make 132,000 bytes, which is above four times 32,767 (131,068). The
  // join therefore gives #VALUE! before it reaches the trailing #N/A.
  for (int i = 0; i < 4; ++i) many += "\"" + quarter + "\", ";
  many += "#N/A)";
  EXPECT_EQ(show(call(many)), "#VALUE!");
}

// A 300-character criterion gives #VALUE! in the one-pair forms. With a second pair, COUNTIFS and
// SUMIFS return 0: the long criterion is accepted and selects no row.
TEST(TextLimits, OverLongCriteriaRefusedOnlyWithOnePair) {
  const std::string crit = "\"" + std::string(300, 'a') + "\"";
  struct Case {
    std::string call;
    std::string expected;
  };
  const Case cases[] = {
      {"COUNTIF(@{\"a\";\"b\"}, " + crit + ")", "#VALUE!"},
      {"SUMIF(@{\"a\";\"b\"}, " + crit + ")", "#VALUE!"},
      {"COUNTIFS(@{\"a\";\"b\"}, " + crit + ")", "#VALUE!"},
      {"COUNTIFS(@{\"a\";\"b\"}, " + crit + ", @{1;2}, \">0\")", "0"},
      {"SUMIFS(@{1;2}, @{\"a\";\"b\"}, " + crit + ", @{1;2}, \">0\")", "0"},
  };
  for (const Case& c : cases) {
    // Only the first 12 characters go into the trace, so the 300-character criterion does not
    // flood the output.
    SCOPED_TRACE(c.call.substr(0, 12));
    EXPECT_EQ(show(call(c.call)), c.expected);
  }
}

// In mixed, only the number 1 counts for sums and number counts (fn 9, 109, 2). fn 3 counts three
// values, leaving the empty cell out. Function numbers 0 and 112 give #VALUE!. 1e308 + 1e308
// overflows to #NUM!.
TEST(SubtotalAggregate, ComputesEveryFunctionNumber) {
  const Value mixed[] = {Value::number(1), Value::text("2"), Value::boolean(true), Value()};
  const Value nums[] = {Value::number(3), Value::number(1), Value::number(1), Value::number(3)};
  const Value one[] = {Value::number(5)};
  const Value with_error[] = {Value::number(1), Value::error(CellError::NA)};
  const Value huge[] = {Value::number(1e308), Value::number(1e308)};
  const Value quartet[] = {Value::from_array(*Array::from_vec(
      2, 2, {Value::number(1), Value::number(2), Value::number(3), Value::number(4)}))};
  struct Case {
    uint32_t fn;
    std::span<const Value> values;
    std::optional<Value> k;
    std::string expected;
  };
  const Case cases[] = {
      {9, mixed, {}, "1"},
      {109, mixed, {}, "1"},
      {2, mixed, {}, "1"},
      {3, mixed, {}, "3"},
      {112, mixed, {}, "#VALUE!"},
      {0, mixed, {}, "#VALUE!"},
      {2, with_error, {}, "#N/A"},
      {3, with_error, {}, "#N/A"},
      {0, with_error, {}, "#N/A"},
      {9, {}, {}, "0"},
      {2, {}, {}, "0"},
      {3, {}, {}, "0"},
      {4, {}, {}, "0"},
      {5, {}, {}, "0"},
      {6, {}, {}, "0"},
      {1, {}, {}, "#DIV/0!"},
      {12, {}, {}, "#NUM!"},
      {13, {}, {}, "#N/A"},
      {7, one, {}, "#DIV/0!"},
      {10, one, {}, "#DIV/0!"},
      {8, one, {}, "0"},
      {11, one, {}, "0"},
      {13, nums, {}, "3"},
      {1, nums, {}, "2"},
      {4, nums, {}, "3"},
      {5, nums, {}, "1"},
      {6, nums, {}, "9"},
      {12, nums, {}, "2"},
      {9, huge, {}, "#NUM!"},
      {14, nums, {}, "#VALUE!"},
      {14, nums, Value::text("2"), "3"},
      {14, nums, Value::boolean(true), "3"},
      {14, nums, Value::number(0), "#NUM!"},
      {14, nums, Value::text("x"), "#VALUE!"},
      {15, nums, Value(), "#NUM!"},
      {15, nums, Value::number(2), "1"},
      {16, quartet, Value::number(0.5), "2.5"},
      {17, quartet, Value::number(4), "4"},
      {18, quartet, Value::number(0.5), "2.5"},
      {19, quartet, Value::number(4), "#NUM!"},
      {19, quartet, Value::error(CellError::Ref), "#REF!"},
      {14, with_error, Value::error(CellError::Ref), "#N/A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fn) + " -> " + c.expected);
    // Cases with a k argument go through aggregate_with_k, and the others through subtotal_value.
    const Value got = c.k ? stats::aggregate_with_k(c.fn, c.values, *c.k) : stats::subtotal_value(c.fn, c.values);
    EXPECT_EQ(show(got), c.expected);
  }
  // Function number 7 must agree with STDEV.S called through a formula on the same numbers.
  EXPECT_EQ(show(stats::subtotal_value(7, nums)), show(call("STDEV.S(3, 1, 1, 3)")));
}

// Random sparse columns of numbers, texts, errors and gaps; the sparse kernels must agree with the dense
// functions over the same cells.
TEST(SparseKernels, AgreeWithTheDenseFunctions) {
  // A fixed seed makes every round reproducible, and the trace below names the failing round.
  std::mt19937 rng(7);
  const Value pool[] = {Value::number(1), Value::number(2),   Value::number(-3), Value::text("a"),
                        Value::text(""),  Value::text("abc"), Value::boolean(true)};
  const Value criteria_pool[] = {Value::text(">1"), Value::text("a*"), Value::text(""), Value::text("<>"),
                                 Value::text("<>1"), Value::number(2), Value()};
  for (int round = 0; round < 300; ++round) {
    // Each round has 1 to 40 rows and 1 to 3 criteria pairs. Column 0 holds the values, and
    // columns 1 to pairs hold the criteria ranges.
    const uint64_t rows = 1 + rng() % 40;
    const size_t pairs = 1 + rng() % 3;
    std::vector<std::vector<math::SparseCell>> cells(pairs + 1);
    // Four dense columns are enough because pairs is at most 3.
    std::vector<Value> dense_data[4];
    for (size_t g = 0; g <= pairs; ++g) {
      dense_data[g].assign(rows, Value());
      for (uint64_t r = 0; r < rows; ++r) {
        // Only one cell in three is filled; the rest stay as gaps in both the sparse and the dense
        // form.
        if (rng() % 3 != 0) continue;
        Value v = pool[rng() % std::size(pool)];
        // Only the values column gets an occasional #N/A, about one filled cell in fifty.
        if (g == 0 && rng() % 50 == 0) v = Value::error(CellError::NA);
        cells[g].push_back({r, v});
        dense_data[g][r] = v;
      }
    }
    std::vector<math::SparseGrid> ranges;
    std::vector<Value> crits;
    std::vector<Arg> count_args;
    std::vector<Arg> sum_args;
    sum_args.push_back({Value::from_array(*Array::from_vec(rows, 1, dense_data[0])), true});
    for (size_t p = 1; p <= pairs; ++p) {
      ranges.push_back({rows, 1, cells[p]});
      crits.push_back(criteria_pool[rng() % std::size(criteria_pool)]);
      const Value dense = Value::from_array(*Array::from_vec(rows, 1, dense_data[p]));
      count_args.push_back({dense, true});
      count_args.push_back({crits.back(), false});
      sum_args.push_back({dense, true});
      sum_args.push_back({crits.back(), false});
    }
    TestEnv env;
    const Value dense_count = check_result(call_function(*families_registry().find("COUNTIFS"), count_args, env));
    const Value dense_sum = check_result(call_function(*families_registry().find("SUMIFS"), sum_args, env));
    // AVERAGEIFS takes the same argument layout as SUMIFS, so sum_args is reused.
    const Value dense_avg = check_result(call_function(*families_registry().find("AVERAGEIFS"), sum_args, env));
    const math::SparseGrid values{rows, 1, cells[0]};
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(show(check_result(math::countifs_sparse(ranges, crits))), show(dense_count));
    EXPECT_EQ(show(check_result(math::sumifs_sparse(values, ranges, crits, false))), show(dense_sum));
    // The last argument set to true makes the sparse kernel give the average instead of the sum.
    EXPECT_EQ(show(check_result(math::sumifs_sparse(values, ranges, crits, true))), show(dense_avg));
  }
  // Ranges of different heights (3 and 4) make countifs_sparse return no value.
  const math::SparseGrid a{3, 1, {}};
  const math::SparseGrid b{4, 1, {}};
  const math::SparseGrid both[] = {a, b};
  const Value two[] = {Value::text("x"), Value::text("x")};
  EXPECT_FALSE(math::countifs_sparse(both, two).has_value());
}

// Only numbers add to sum and count, so the text and the boolean are skipped: 2 + 4 = 6 over two
// numbers. Once set, the error stays the first one seen, so #REF! outlives the later #N/A.
TEST(SparseKernels, ReferenceNumbersMatchSumCountAverage) {
  math::ReferenceNumbers acc;
  for (const Value& v : {Value::number(2), Value::text("x"), Value::boolean(true), Value::number(4)}) acc.add(v);
  EXPECT_EQ(acc.sum, 6);
  EXPECT_EQ(acc.count, 2u);
  EXPECT_FALSE(acc.has_error);
  acc.add(Value::error(CellError::Ref));
  acc.add(Value::error(CellError::NA));
  EXPECT_TRUE(acc.has_error);
  EXPECT_EQ(acc.error, CellError::Ref);
}

}  // namespace
}  // namespace tabryn::functions::testing
