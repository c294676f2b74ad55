// Calls: the generic path through the registry, SUM/COUNT/AVERAGE streaming, SUMIF's sum range, unions as
// arguments, unknown names, lambdas bound to names, LET and LAMBDA, defined names and the random stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval_test_host.h"
#include "formula_cases.h"
#include "tabryn/calc/call.h"
#include "tabryn/calc/function_env.h"
#include "tabryn/calc/lambda.h"
#include "tabryn/functions/registry.h"

namespace tabryn::calc::testing {
namespace {

// A scope of nullopt makes the name workbook-wide, and a sheet index limits it to that sheet.
DefinedName defined(std::string name, std::string formula, std::optional<size_t> scope = std::nullopt) {
  DefinedName d;
  d.name = std::move(name);
  d.formula = std::move(formula);
  d.scope = scope;
  return d;
}

// Every case runs twice, once with the host folding areas and once with areas read as arrays, and
// the two paths must give the same results.
TEST(EvalCalls, GenericPathAndStreaming) {
  for (bool fold : {false, true}) {
    SCOPED_TRACE(fold ? "host folds areas" : "areas read as arrays");
    TestHost host;
    host.fold_enabled = fold;
    host.set("A1", 1);
    host.set("A2", 2);
    host.set("A4", Value::text("x"));
    host.set("A5", 5);
    host.set("B1", 10);
    host.set("B2", 20);
    host.set("B3", 30);
    host.set("C1", 100);
    host.set("C2", 200);
    host.set("D5", 7);
    host.set("E1", Value::error(CellError::NA));
    // In A1:A5, SUM skips the text in A4 and the empty A3, giving 1+2+5 = 8. A direct TRUE counts
    // as 1, giving 8+10+1 = 19. COUNT ignores the literal "x" and the error cell. An error inside
    // a range propagates. The union gives 1+2+100+200 = 303. SUMIF on A1:A3 widens B1 to B1:B3,
    // and the empty A3 fails ">0", so the sum is 10+20 = 30. SUMIF on A1:C1 widens B5 to B5:D5,
    // where only D5 is set, giving 7.
    const Case cases[] = {
        {"=SUM(A1:A5)", "8"},
        {"=SUM(A1:A5,10,TRUE)", "19"},
        {"=COUNT(A1:A5,\"x\")", "3"},
        {"=COUNT(A1:A5,E1)", "3"},
        {"=AVERAGE(A1:A2)", "1.5"},
        {"=AVERAGE(F1:F3)", "#DIV/0!"},
        {"=SUM(1E308,1E308)", "#NUM!"},
        {"=SUM(1/0,2)", "#DIV/0!"},
        {"=SUM(\"abc\")", "#VALUE!"},
        {"=SUM(A1:E1)", "#N/A"},
        {"=SUM((A1:A2,C1:C2))", "303"},
        {"=SUM(A:A)", "8"},
        {"=CONCAT((A1:A2,C1:C2))", "\"12100200\""},
        {"=SUMIF(A1:A3,\">0\",B1)", "30"},
        {"=SUMIF(A1:C1,\">0\",B5)", "7"},
        {"=ABS(-3)", "3"},
        {"=ABS()", "#VALUE!"},
        {"=ABS({-1,2})", "{1,2}"},
        {"=FOO(1)", "#NAME?"},
        {"=foo", "#NAME?"},
    };
    run_cases(host, cases);
  }
}

// The sum range of SUMIF takes the tested range's shape from its own top-left cell.
TEST(EvalCalls, SumIfSumRangeShape) {
  TestHost host;
  host.set("A1", 1);
  host.set("B1", 1);
  host.set("C1", 1);
  host.set("B5", 2);
  host.set("C5", 3);
  host.set("D5", 4);
  host.set("E5", 100);
  // B5 takes A1:C1's 1x3 shape as B5:D5, so the sum is 2+3+4 = 9 and E5's 100 stays out.
  EXPECT_EQ(show(eval_text(host, "=SUMIF(A1:C1,1,B5)", "Z1")), "9");
  host.set("A1048574", 1);
  host.set("A1048575", 1);
  host.set("B1048576", 6);
  // The sum range B1048576 would need three rows past the sheet's last row. Only the in-sheet
  // cell, paired with the matching A1048574, contributes its 6.
  EXPECT_EQ(show(eval_text(host, "=SUMIF(A1048574:A1048576,1,B1048576)", "Z1")), "6");
}

// Past 255 arguments, CONCAT gives #VALUE! while SUM and COUNT still take all 256. At 255
// arguments, CONCAT joins 255 copies of "1".
TEST(EvalCalls, ArgumentCountsAndTheRegistryBound) {
  TestHost host;
  // Formula text allows at most 255 arguments, so the longer calls are built directly.
  std::vector<Expr> many;
  for (int i = 0; i < 256; ++i) many.push_back(Expr::number(1));
  EXPECT_EQ(show(eval_at(host, Expr::call("CONCAT", many))), "#VALUE!");
  EXPECT_EQ(show(eval_at(host, Expr::call("SUM", many))), "256");
  EXPECT_EQ(show(eval_at(host, Expr::call("COUNT", many))), "256");
  many.pop_back();
  EXPECT_EQ(show(eval_at(host, Expr::call("CONCAT", many))), "\"" + std::string(255, '1') + "\"");
}

// These cases pin how LET and LAMBDA behave. Later LET names see earlier ones, and rebinding a
// name keeps the last value. An unused 1/0 binding raises no error. Names match without regard to
// case. A call named SUM reaches the built-in function, in any case, even when LET binds that name
// to a lambda. A lambda captures `a` where it is defined, giving 11. A name bound after the lambda
// that uses it gives #NAME?. A lambda can also be passed as an argument.
TEST(EvalCalls, LetLambdaAndNames) {
  TestHost host;
  host.set("A1", 4);
  const Case cases[] = {
      {"=LET(x,1,y,x+1,y*2)", "4"},
      {"=LET(x,1,x,2,x)", "2"},
      {"=LET(x,1/0,5)", "5"},
      {"=LET(x,1,LET(X,2,x))", "2"},
      {"=LET(1,2,3)", "#VALUE!"},
      {"=LET(x,1)", "#VALUE!"},
      {"=LET(f,LAMBDA(x,x+1),f(2))", "3"},
      {"=LET(SUM,LAMBDA(x,x*2),SUM(3))", "3"},
      {"=LET(sum,LAMBDA(x,x*2),sum(3,4))", "7"},
      {"=LET(x,A1:A3,SUM(x))", "4"},
      {"=LAMBDA(x,x+1)()", "1"},
      {"=LAMBDA(x,y,x+y)(1)", "#VALUE!"},
      {"=LAMBDA(x,y,x)(1,)", "1"},
      {"=LAMBDA(x,y,ISOMITTED(y))(1,)", "TRUE"},
      {"=LAMBDA(x,y,ISOMITTED(y))(1,2)", "FALSE"},
      {"=ISOMITTED(A1)", "FALSE"},
      {"=ISOMITTED()", "FALSE"},
      {"=LET(z,B9,ISOMITTED(z))", "FALSE"},
      {"=LET(a,10,f,LAMBDA(x,x+a),LET(a,99,f(1)))", "11"},
      {"=LET(x,1,LAMBDA(x,x)(2))", "2"},
      {"=LET(f,LAMBDA(x,x*k),k,2,f(3))", "#NAME?"},
      {"=LAMBDA(1,2)", "#VALUE!"},
      {"=LAMBDA()", "#VALUE!"},
      {"=LET(g,LAMBDA(f,f(5)),g(LAMBDA(v,v*v)))", "25"},
  };
  run_cases(host, cases);
}

TEST(EvalCalls, DefinedNames) {
  TestHost host;
  host.sheet(1).name = "My Sheet";
  host.wb.names.push_back(defined("Rate", "0.5", std::nullopt));
  host.wb.names.push_back(defined("Rate", "0.25", size_t{1}));
  host.wb.names.push_back(defined("Here", "A1", std::nullopt));
  host.wb.names.push_back(defined("Below", "A2", std::nullopt));
  host.wb.names.push_back(defined("Ping", "Pong+1", std::nullopt));
  host.wb.names.push_back(defined("Pong", "Ping+1", std::nullopt));
  host.wb.names.push_back(defined("Broken", "1+", std::nullopt));
  host.wb.names.push_back(defined("Twice", "LAMBDA(x,x*2)", std::nullopt));
  host.wb.names.push_back(defined("Local", "B1", size_t{1}));
  host.wb.names.push_back(defined("Rec", "LAMBDA(n,IF(n<=0,0,n+Rec(n-1)))", std::nullopt));
  host.set("C5", 55);
  host.set("C2", 22);
  host.set("A1048576", 9);
  host.set(1, "B1", Value::number(11));
  struct At {
    const char* formula;
    const char* at;
    const char* expected;
  };
  // These cases pin how defined names resolve. A sheet-qualified name finds that sheet's Rate, and
  // an unknown sheet gives #NAME?. Here and Below resolve relative to the evaluating cell, so
  // Below at C1 reads C2. A mutual cycle gives #CALC!, and text that fails to parse gives #NAME?.
  // A LET binding shadows a defined name.
  const At cases[] = {
      {"=Rate", "A1", "0.5"},
      {"=rate*2", "A1", "1"},
      {"='My Sheet'!Rate", "A1", "0.25"},
      {"=Nope!Rate", "A1", "#NAME?"},
      {"=Here", "C5", "55"},
      {"=Below", "C1", "22"},
      {"=Below", "A1048576", "<empty>"},
      {"=Here", "A1048576", "9"},
      {"=Ping", "A1", "#CALC!"},
      {"=Broken", "A1", "#NAME?"},
      {"=Twice(4)", "A1", "8"},
      {"=LET(Rate,3,Rate)", "A1", "3"},
      {"='My Sheet'!Local", "A1", "11"},
      // A recursion through a defined name runs until the nesting guard, which then shows #CALC!.
      {"=Rec(100)", "A1", "5050"},
      {"=Rec(200)", "A1", "#CALC!"},
      {"=Rec(5000)", "A1", "#CALC!"},
  };
  for (const At& c : cases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(show(eval_text(host, c.formula, c.at)), c.expected);
  }
}

// A bare function name resolves, without regard to case, to its registry name. lambda_from_arg
// wraps it in a one-parameter lambda that calls the function, and returns null for a non-function,
// non-lambda argument.
TEST(EvalCalls, FunctionNamesAsLambdas) {
  TestHost host;
  EvalContext ctx{{}, &host, 0, 0, 0, 1};
  const Expr sum = Expr::name("sum");
  EXPECT_EQ(function_name_value(ctx, sum), std::optional<std::string>("SUM"));
  LambdaPtr eta = lambda_from_arg(ctx, sum, 1);
  ASSERT_NE(eta, nullptr);
  EXPECT_EQ(eta->params, std::vector<std::string>{"_xleta.0"});
  EXPECT_EQ(eta->body.to_text(), "SUM(_xleta.0)");
  EXPECT_EQ(function_name_value(ctx, Expr::name("NOTAFUNCTION")), std::nullopt);
  EXPECT_EQ(lambda_from_arg(ctx, Expr::number(3), 1), nullptr);
  EXPECT_NE(lambda_from_arg(ctx, parse_or_fail("LAMBDA(x,x)"), 1), nullptr);

  // A binding or a defined name of that name claims it first.
  ctx.bindings.push_back({"Sum", Operand(Value::number(1))});
  EXPECT_EQ(function_name_value(ctx, sum), std::nullopt);
  ctx.bindings.clear();
  host.wb.names.push_back(defined("SUM", "LAMBDA(a,a+100)"));
  EXPECT_EQ(function_name_value(ctx, sum), std::nullopt);
  LambdaPtr named = lambda_from_arg(ctx, sum, 1);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->params, std::vector<std::string>{"a"});
  // The lookups leave the context's depth as it was set at construction.
  EXPECT_EQ(ctx.depth, 1u);
}

// Forms match only exact uppercase names. SUM and NOW are ordinary registry functions, and
// prefixes, longer spellings and the empty name match nothing.
TEST(EvalCalls, FormTable) {
  for (std::string_view name : {"IF", "LET", "LAMBDA", "ISOMITTED", "OFFSET", "TEXT", "PIVOTBY"}) {
    EXPECT_NE(find_form(name), nullptr) << name;
  }
  for (std::string_view name : {"if", "LETS", "LE", "SUM", "NOW", ""}) EXPECT_EQ(find_form(name), nullptr) << name;
}

// The registry's lazy-form flag and the form table agree: a flagged row has its form, and a form sharing its
// name with a row is reached only through that row's flag. Volatility of a call comes from its row or form.
TEST(EvalCalls, FormsAndRegistryFlagsAgree) {
  const auto& reg = functions::registry();
  for (const functions::FunctionDef* def : reg.flagged(functions::kFlagLazyForm)) {
    EXPECT_NE(find_form(def->name), nullptr) << def->name;
  }
  for (const FormEntry& form : form_entries()) {
    SCOPED_TRACE(std::string(form.name));
    EXPECT_NE(form.handler, nullptr);
    if (const functions::FunctionDef* def = reg.find(form.name)) {
      EXPECT_TRUE(def->has(functions::kFlagLazyForm));
      // A form may be volatile only when its registry row is volatile too.
      EXPECT_FALSE(form.is_volatile && !def->is_volatile);
    }
  }
  std::vector<std::string_view> volatile_rows;
  for (const functions::FunctionDef* def : reg.volatile_entries()) volatile_rows.push_back(def->name);
  // The volatile rows must be exactly these six, in this order.
  EXPECT_EQ(volatile_rows, (std::vector<std::string_view>{"RAND", "RANDBETWEEN", "NOW", "TODAY", "RANDARRAY", "INFO"}));
}

// RAND draws from the host's xorshift64* stream in argument order; the volatile names are reported.
TEST(EvalCalls, RandomStreamAndVolatileNames) {
  TestHost host;
  const Value v = eval_text(host, "={1,2}*0+RAND()");
  // volatile_notes counts each volatile call evaluated: the array formula notes one RAND, and
  // CONCAT then adds two more.
  EXPECT_EQ(host.volatile_notes, 1);
  ASSERT_TRUE(v.is_array());
  // Each expected draw is an integer scaled by 2^-53, so it is exactly representable as a double
  // in [0, 1).
  EXPECT_EQ(v.as_array().at(0, 0).as_number(), 475497915171881 * 0x1p-53);
  const Value pair = eval_text(host, "=CONCAT(RAND(),\"|\",RAND())");
  EXPECT_EQ(host.volatile_notes, 3);
  EXPECT_EQ(show(pair), "\"" + core::format_general_number(2982466348269523 * 0x1p-53) + "|" +
                            core::format_general_number(5920588396760897 * 0x1p-53) + "\"");

  TestHost one_off;
  // The one-off seed gives its own fixed sequence, and NOW returns the host's fixed time.
  one_off.rng.state = math::kOneOffRandomSeed;
  EXPECT_EQ(eval_text(one_off, "=RAND()").as_number(), 6473238630153672 * 0x1p-53);
  EXPECT_EQ(eval_text(one_off, "=RAND()").as_number(), 2357210761716676 * 0x1p-53);
  EXPECT_EQ(show(eval_text(one_off, "=NOW()")), "45000.25");
}

// Formula criteria of the database functions: evaluated per record with the headers bound.
TEST(EvalCalls, CriteriaFormula) {
  // F2 names the database headers; the header " Price " still binds as Price. G2 refers to A2
  // relative to the record, so record 1 reads A2 and record 2 reads A3.
  TestHost host;
  host.set_formula(0, "F2", "=Price*Qty>100");
  host.set_formula(0, "G2", "=A2>10");
  host.set("H2", 1);
  auto database = *Array::from_vec(4, 3, {Value::text(" Price "), Value::text("Qty"), Value::number(3),
                                          Value::number(10), Value::number(5), Value(),
                                          Value::number(30), Value::number(5), Value(),
                                          Value::number(50), Value::number(1), Value()});
  host.set("A2", 10);
  host.set("A3", 30);
  EvalContext ctx{{}, &host, 0, 0, 0, 1};
  CallEnv none(ctx);
  // With no criteria area set, there is no formula to evaluate.
  EXPECT_EQ(none.criteria_formula(1, 0, database, 1), std::nullopt);
  CallEnv env(ctx);
  // Area fields are row1, col1, row2, col2 and sheet, so this is rows 0..1 and columns 5..7.
  env.set_criteria_area(Area{0, 5, 1, 7, 0});  // F1:H2
  // For F2, record 1 gives 10*5 = 50 (false), record 2 gives 30*5 = 150 (true) and record 3 gives
  // 50*1 = 50 (false).
  EXPECT_EQ(env.criteria_formula(1, 0, database, 1), std::optional<bool>(false));
  EXPECT_EQ(env.criteria_formula(1, 0, database, 2), std::optional<bool>(true));
  EXPECT_EQ(env.criteria_formula(1, 0, database, 3), std::optional<bool>(false));
  EXPECT_EQ(env.criteria_formula(1, 1, database, 1), std::optional<bool>(false));  // A2 = 10
  EXPECT_EQ(env.criteria_formula(1, 1, database, 2), std::optional<bool>(true));   // A3 = 30
  EXPECT_EQ(env.criteria_formula(1, 2, database, 1), std::nullopt);  // a constant
  // Row 2 lies below the area's last row, 1, so there is no criterion there.
  EXPECT_EQ(env.criteria_formula(2, 0, database, 1), std::nullopt);  // outside the area
  // The environment's date system and current time come from the host.
  EXPECT_FALSE(env.date_1904());
  EXPECT_EQ(env.now(), 45000.25);
}

}  // namespace
}  // namespace tabryn::calc::testing
