// The registry: lookup, argument counts, lifting over arrays, result checks and the walk of the whole table.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>

#include "families_support.h"
#include "tabryn/functions/args.h"
#include "tabryn/core/text.h"
#include "tabryn/functions/registry.h"

namespace tabryn::functions {
namespace {

// Reads the number at position 0 and the whole number at position 1; the first failure comes back
// as an error through check_result, and so does the rounded result. ROUND lists it with
// kScalarKinds, so dispatch_call lifts arrays given at either position.
Value round_impl(std::span<const Arg> args, FunctionEnv&) {
  auto x = args::number_arg(args, 0);
  if (!x) return check_result(x.error());
  auto d = args::int_arg(args, 1);
  if (!d) return check_result(d.error());
  return check_result(round_to_digits(*x, static_cast<int32_t>(*d)));
}

// Adds every number collect_numbers yields. In CallChecksArgumentCounts, 255 arguments of 1 give
// 255.
Value sum_impl(std::span<const Arg> args, FunctionEnv&) {
  auto nums = args::collect_numbers(args);
  if (!nums) return check_result(nums.error());
  double s = 0;
  for (double x : *nums) s += x;
  return check_result(s);
}

// Reports how its first argument arrived: the value itself, or TRUE/FALSE for from_ref in "FROMREF".
Value first_impl(std::span<const Arg> args, FunctionEnv&) { return args[0].value; }
// Gives the from_ref flag of the first argument, so a lifted call shows the flag each element
// received.
Value from_ref_impl(std::span<const Arg> args, FunctionEnv&) { return Value::boolean(args[0].from_ref); }
// Ignores its arguments and always gives the 1x2 array {7,8}. When ARRAYOUT is lifted, each
// element's call yields this array, and the lifted result keeps only its first element, 7.
Value array_impl(std::span<const Arg>, FunctionEnv&) {
  return Value::from_array(*Array::from_vec(1, 2, {Value::number(7), Value::number(8)}));
}

// ARRAYOUT's kinds: the first position is lifted over arrays and the second is taken whole.
constexpr ArgKind kScalarWhole[] = {ArgKind::Scalar, ArgKind::Whole};

// Each entry gives name, kinds, syntax, description, least and most argument counts,
// implementation and category. ROUND takes exactly 2 arguments; SUM takes 1 up to kUnboundedArgs.
constexpr FunctionDef kTestMath[] = {
    {"ROUND", kScalarKinds, "ROUND(number, num_digits)", "Rounds a number.", 2, 2, &round_impl,
     Category::MathTrig, false},
    {"SUM", kWholeKinds, "SUM(number1, [number2], ...)", "Adds all the numbers in the arguments.", 1,
     kUnboundedArgs, &sum_impl, Category::MathTrig, false},
};

// F.DOT has a dot in its own name, so prefix stripping must keep "f.dot" after removing "_xlfn.";
// it takes 0 arguments.
constexpr FunctionDef kTestOther[] = {
    {"FIRST", kScalarKinds, "FIRST(a, [b], ...)", "Gives its first argument.", 1, kUnboundedArgs, &first_impl,
     Category::Information, false},
    {"FROMREF", kScalarKinds, "FROMREF(a)", "Tells whether its argument came from a reference.", 1, 1,
     &from_ref_impl, Category::Information, false},
    {"ARRAYOUT", kScalarWhole, "ARRAYOUT(a, [b])", "Gives an array.", 1, 2, &array_impl, Category::Information,
     false},
    {"F.DOT", kWholeKinds, "F.DOT()", "A name with a dot.", 0, 0, &array_impl, Category::Statistical, true},
};

std::span<const FunctionDef> test_math() { return kTestMath; }
std::span<const FunctionDef> test_other() { return kTestOther; }

// A function-local static built once from the two families. It holds 2 + 4 = 6 entries, which
// WholeTableIsConsistent checks.
const FunctionRegistry& test_registry() {
  static constexpr FamilyTable kFamilies[] = {&test_math, &test_other};
  static const FunctionRegistry reg{kFamilies};
  return reg;
}

// Elements are in row order: arr(2, 3, {1..6}) shows as {1,2,3;4,5,6}.
Value arr(size_t rows, size_t cols, std::vector<Value> v) {
  return Value::from_array(*Array::from_vec(rows, cols, std::move(v)));
}
Value num(double x) { return Value::number(x); }

// Values printed as in the case files: numbers shortest, texts quoted, arrays as {a,b;c,d}.
using testing::show;

// Lookup ignores letter case and trims surrounding whitespace, including U+3000. It also strips
// any run of "_xlfn." and "_xlws." prefixes in either case. A bare prefix, a space after a prefix,
// or a longer name finds nothing.
TEST(Registry, LookupNormalisesNames) {
  const FunctionRegistry& reg = test_registry();
  struct Case {
    std::string_view name;
    std::string_view expected;  // empty: not found
  };
  const Case cases[] = {
      {"sum", "SUM"},
      {"Sum", "SUM"},
      {" \t Sum\u3000 ", "SUM"},
      {"_xlfn._xlws.SUM", "SUM"},
      {"_XLWS._xlfn._xlfn.sum", "SUM"},
      {"_xlfn.f.dot", "F.DOT"},
      {"_XLFN.", ""},
      {"_xlfn. SUM", ""},
      {"SUMX", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const FunctionDef* def = reg.find(c.name);
    if (c.expected.empty()) {
      EXPECT_EQ(def, nullptr);
    } else {
      ASSERT_NE(def, nullptr);
      EXPECT_EQ(def->name, c.expected);
    }
  }
}

// call_function checks the entry's counts before running it. The limit for SUM is 255 arguments,
// so one more gives #VALUE!. Too few arguments also fail: ROUND with 1 and SUM with 0. A function
// whose counts are 0 to 0, like F.DOT, is called with none.
TEST(Registry, CallChecksArgumentCounts) {
  const FunctionRegistry& reg = test_registry();
  NullFunctionEnv env;
  std::vector<Arg> args(255, Arg{num(1), false});
  EXPECT_EQ(show(call_function(*reg.find("SUM"), args, env)), "255");
  args.push_back(Arg{num(1), false});
  EXPECT_EQ(show(call_function(*reg.find("SUM"), args, env)), "#VALUE!");
  // Without the count test the same call goes through.
  EXPECT_EQ(show(dispatch_call(*reg.find("SUM"), args, env)), "256");
  const Arg one[] = {{num(1.5), false}};
  EXPECT_EQ(show(call_function(*reg.find("ROUND"), one, env)), "#VALUE!");
  EXPECT_EQ(show(call_function(*reg.find("SUM"), {}, env)), "#VALUE!");
  EXPECT_EQ(show(call_function(*reg.find("F.DOT"), {}, env)), "{7,8}");
}

// Shapes broadcast against each other. A 1x2 row with a 2x1 column gives 2x2; row 0 rounds to 0
// digits (1, 2) and row 1 to 1 digit (1.3, 2.3). For 2x3 with 3x1 the result is 3x3, and row 2
// lies past the first array's two rows, so it holds #N/A.
TEST(Registry, DispatchLiftsScalarPositions) {
  const FunctionRegistry& reg = test_registry();
  NullFunctionEnv env;
  struct Case {
    const char* what;
    std::string_view fn;
    std::vector<Arg> args;
    std::string expected;
  };
  const Case cases[] = {
      {"row over first argument", "ROUND", {{arr(1, 2, {num(1.25), num(2.5)}), false}, {num(1), false}},
       "{1.3,2.5}"},
      {"1x1 array gives a scalar", "ROUND", {{arr(1, 1, {num(1.25)}), false}, {num(1), false}}, "1.3"},
      {"whole kind is not lifted", "SUM", {{arr(1, 3, {num(1), num(2), num(3)}), false}}, "6"},
      {"row and column broadcast", "ROUND",
       {{arr(1, 2, {num(1.25), num(2.25)}), false}, {arr(2, 1, {num(0), num(1)}), false}}, "{1,2;1.3,2.3}"},
      {"2x3 with 3x1: third row gets #N/A", "FIRST",
       {{arr(2, 3, {num(1), num(2), num(3), num(4), num(5), num(6)}), false},
        {arr(3, 1, {num(7), num(8), num(9)}), false}},
       "{1,2,3;4,5,6;#N/A,#N/A,#N/A}"},
      {"nested array element stands for its first", "FIRST",
       {{arr(1, 2, {arr(1, 2, {num(5), num(6)}), num(2)}), false}}, "{5,2}"},
      {"array result keeps its first element", "ARRAYOUT", {{arr(1, 2, {num(0), num(0)}), false}}, "{7,7}"},
      {"lifted error elements pass through", "ROUND",
       {{arr(1, 2, {Value::error(CellError::Div0), Value::text("x")}), false}, {num(0), false}},
       "{#DIV/0!,#VALUE!}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(show(dispatch_call(*reg.find(c.fn), c.args, env)), c.expected);
  }
}

// A range argument passes its from_ref flag to each lifted element, so FROMREF sees TRUE per
// element; a constant array gives FALSE.
TEST(Registry, LiftedElementsKeepFromRef) {
  const FunctionRegistry& reg = test_registry();
  NullFunctionEnv env;
  const Value range = arr(2, 1, {num(1), num(2)});
  const Arg from_range[] = {{range, true}};
  const Arg from_constant[] = {{range, false}};
  EXPECT_EQ(show(dispatch_call(*reg.find("FROMREF"), from_range, env)), "{TRUE;TRUE}");
  EXPECT_EQ(show(dispatch_call(*reg.find("FROMREF"), from_constant, env)), "{FALSE;FALSE}");
}

// 5000 x 2001 = 10,005,000 cells is refused with #NUM!, while 5000 x 2000 = 10,000,000 cells is
// built in full.
TEST(Registry, LiftingCapsTheResultSize) {
  const FunctionRegistry& reg = test_registry();
  NullFunctionEnv env;
  // 5,000 x 2,001 is refused before any call: the two arrays broadcast to that size.
  const Value tall = arr(5000, 1, std::vector<Value>(5000, num(1)));
  const Value wide = arr(1, 2001, std::vector<Value>(2001, num(1)));
  const Arg too_big[] = {{tall, false}, {wide, false}};
  EXPECT_EQ(show(dispatch_call(*reg.find("FIRST"), too_big, env)), "#NUM!");
  const Value wide_ok = arr(1, 2000, std::vector<Value>(2000, num(1)));
  const Arg at_limit[] = {{tall, false}, {wide_ok, false}};
  const Value r = dispatch_call(*reg.find("FIRST"), at_limit, env);
  ASSERT_TRUE(r.is_array());
  EXPECT_EQ(r.as_array().rows, 5000u);
  EXPECT_EQ(r.as_array().cols, 2000u);
}

TEST(Registry, CheckResult) {
  std::string limit;
  // Each two-byte sequence is one character, so this shows the text limit counts characters rather
  // than bytes: 65534 bytes is still within it.
  for (int i = 0; i < 32767; ++i) limit += "\xC3\xA9";  // 32767 characters, 65534 bytes
  struct Case {
    const char* what;
    Value in;
    std::string expected;
  };
  const Case cases[] = {
      {"finite", num(2.5), "2.5"},
      {"infinite", num(INFINITY), "#NUM!"},
      {"nan", num(NAN), "#NUM!"},
      {"text at the limit", Value::text(limit), "keep"},
      {"text over the limit", Value::text(limit + "a"), "#VALUE!"},
      {"error", Value::error(CellError::NA), "#N/A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Value out = check_result(c.in);
    if (c.expected == "keep") {
      EXPECT_TRUE(out.same_as(c.in));
    } else {
      EXPECT_EQ(show(out), c.expected);
    }
  }
  // Negative zero comes out as positive zero.
  const Value z = check_result(-0.0);
  ASSERT_TRUE(z.is_number());
  EXPECT_FALSE(std::signbit(z.as_number()));
  // An expected that holds an error passes that error through unchanged.
  EXPECT_EQ(show(check_result(std::expected<double, CellError>(std::unexpected(CellError::Ref)))), "#REF!");
  // 1/sqrt(0) is +infinity, so the result is #NUM!.
  EXPECT_EQ(show(check_result(1.0 / std::sqrt(0.0))), "#NUM!");
}

// The walk of the whole table: every registry the program builds must pass it.
TEST(Registry, WholeTableIsConsistent) {
  // Both the process registry and the test registry must report no problems. Every entry must also
  // be found, as the same pointer, by its lower-case name and with an "_xlws." prefix, and must
  // have a category name that is not empty.
  for (const FunctionRegistry* reg : {&registry(), &test_registry()}) {
    const auto problems = registry_problems(*reg);
    for (const std::string& p : problems) ADD_FAILURE() << p;
    for (const FunctionDef& def : reg->entries()) {
      SCOPED_TRACE(std::string(def.name));
      EXPECT_EQ(reg->find(core::ascii_lower(def.name)), &def);
      EXPECT_EQ(reg->find("_xlws." + std::string(def.name)), &def);
      EXPECT_FALSE(category_name(def.category).empty());
    }
  }
  EXPECT_EQ(test_registry().entries().size(), 6u);
  // The process registry is reachable through lookup_function and holds exactly what its families list.
  for (const FunctionDef& def : registry().entries()) EXPECT_EQ(lookup_function(def.name), &def);
}

TEST(Registry, ProblemsAreFound) {
  static constexpr FunctionDef kBad[] = {
      {"dup", kWholeKinds, "dup()", "Lower case name.", 0, 0, &sum_impl, Category::MathTrig, false},
      {"TWICE", kWholeKinds, "TWICE()", "First.", 0, 0, &sum_impl, Category::MathTrig, false},
      {"TWICE", kWholeKinds, "TWICE()", "Second.", 0, 0, &sum_impl, Category::MathTrig, false},
      {"MINMAX", kWholeKinds, "MINMAX()", "Bounds reversed.", 3, 2, nullptr, Category::MathTrig, false},
  };
  // A lambda with no captures serves as a family table, like the named functions test_math and
  // test_other.
  static constexpr FamilyTable kFamilies[] = {[] { return std::span<const FunctionDef>(kBad); }};
  const FunctionRegistry reg{kFamilies};
  const auto problems = registry_problems(reg);
  // dup: not upper case, and its own name does not find it; TWICE: twice; MINMAX: bounds, no implementation.
  EXPECT_EQ(problems.size(), 5u);
  // A name registered twice keeps its first entry.
  ASSERT_NE(reg.find("TWICE"), nullptr);
  // find gives the first "TWICE", the one whose description is "First.", so the duplicate entry
  // never shadows the original.
  EXPECT_EQ(reg.find("TWICE")->description, "First.");
}

// With true, position 0 is whole and the pairs start at 1: odd positions are whole ranges and even
// positions scalar criteria, so 254 is Scalar and 255 Whole. With false, the pairs start at 0:
// even positions are whole and odd positions scalar, so 255 is Scalar.
TEST(Registry, PairKinds) {
  constexpr auto sumifs = range_criteria_pair_kinds(true);
  constexpr auto countifs = range_criteria_pair_kinds(false);
  EXPECT_EQ(sumifs[0], ArgKind::Whole);
  EXPECT_EQ(sumifs[1], ArgKind::Whole);
  EXPECT_EQ(sumifs[2], ArgKind::Scalar);
  EXPECT_EQ(sumifs[254], ArgKind::Scalar);
  EXPECT_EQ(sumifs[255], ArgKind::Whole);
  EXPECT_EQ(countifs[0], ArgKind::Whole);
  EXPECT_EQ(countifs[1], ArgKind::Scalar);
  EXPECT_EQ(countifs[255], ArgKind::Scalar);
}

}  // namespace
}  // namespace tabryn::functions
