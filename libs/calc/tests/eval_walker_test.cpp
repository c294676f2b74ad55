// The expression walker: literals, array constants, operator chains, precedence, broadcasting, the nesting
// limit and calling the result of an expression.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "eval_test_host.h"
#include "tabryn/calc/eval_context.h"

namespace tabryn::calc::testing {
namespace {

struct Case {
  const char* formula;
  const char* expected;
};

void run_cases(TestHost& host, std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(show(eval_text(host, c.formula)), c.expected);
  }
}

TEST(EvalWalker, LiteralsOperatorsAndPrecedence) {
  TestHost host;
  host.set("A1", 3);
  host.set("A2", Value::text("abc"));
  const Case cases[] = {
      {"=1+2*3", "7"},
      {"=(1+2)*3", "9"},
      {"=2^3^2", "64"},
      {"=1+2*3^2-4/2", "17"},
      {"=10-2-3", "5"},
      {"=2*3&\"x\"", "\"6x\""},
      {"=1+2=3", "TRUE"},
      {"=-0", "0"},
      {"=5%", "0.05"},
      {"=200%%", "0.02"},
      {"=-A1", "-3"},
      {"=+A2", "\"abc\""},
      {"=-A2", "#VALUE!"},
      {"=A1*2+1", "7"},
      {"=\"a\"&TRUE", "\"aTRUE\""},
      {"=#N/A", "#N/A"},
      {"=1E308*10", "#NUM!"},
      {"={1,2;3,4}", "{1,2;3,4}"},
      {"={1,2,3}+{10;20}", "{11,12,13;21,22,23}"},
      {"=-{1,\"x\"}", "{-1,#VALUE!}"},
      {"=LAMBDA(x,x*2)(3)", "6"},
      {"=LAMBDA(x,x+1)", "#CALC!"},
  };
  run_cases(host, cases);
}

TEST(EvalWalker, ArrayConstantElementsMayBeReferences) {
  TestHost host;
  host.set("B1", 1);
  host.set("C1", 2);
  // Array constants only hold literals in formula text, so the tree is built directly.
  Expr::Rows rows(1);
  rows[0].push_back(parse_or_fail("B1:C1"));
  rows[0].push_back(Expr::number(7));
  EXPECT_EQ(show(eval_at(host, Expr::array(std::move(rows)))), "{{1,2},7}");

  Expr::Rows bad(1);
  bad[0].push_back(parse_or_fail("(B1,C1)"));
  bad[0].push_back(parse_or_fail("LAMBDA(x,x)"));
  EXPECT_EQ(show(eval_at(host, Expr::array(std::move(bad)))), "{#VALUE!,#CALC!}");
}

// Shapes that formula text cannot spell are built directly.
TEST(EvalWalker, BuiltTrees) {
  TestHost host;
  auto args = [] {
    std::vector<Expr> a;
    a.push_back(Expr::number(1));
    return a;
  };
  EXPECT_EQ(show(eval_at(host, Expr::call_expr(Expr::error(CellError::NA), args()))), "#N/A");
  EXPECT_EQ(show(eval_at(host, Expr::call_expr(parse_or_fail("A1"), args()))), "#VALUE!");
  EXPECT_EQ(show(eval_at(host, Expr::call_expr(Expr::number(3), args()))), "#VALUE!");

  Expr::Rows ragged(2);
  ragged[0].push_back(Expr::number(1));
  ragged[0].push_back(Expr::number(2));
  ragged[1].push_back(Expr::number(3));
  EXPECT_EQ(show(eval_at(host, Expr::array(std::move(ragged)))), "#VALUE!");
  EXPECT_EQ(show(eval_at(host, Expr::number(-0.0))), "0");
  EXPECT_EQ(show(eval_at(host, Expr::number(INFINITY))), "#NUM!");
}

// 399 parentheses around a number are within the limit at top-level depth 1; 400 are one too many.
TEST(EvalWalker, NestingLimit) {
  TestHost host;
  auto nest = [](size_t n) {
    Expr e = Expr::number(5);
    for (size_t i = 0; i < n; ++i) e = Expr::paren(std::move(e));
    return e;
  };
  EXPECT_EQ(show(eval_at(host, nest(399))), "5");
  EXPECT_EQ(show(eval_at(host, nest(400))), "#CALC!");
  EXPECT_EQ(show(eval_at(host, nest(5000))), "#CALC!");

  // Each nested call's argument is one level deeper.
  auto calls = [](size_t n) {
    Expr e = Expr::number(1);
    for (size_t i = 0; i < n; ++i) e = Expr::call("SUM", [&] {
        std::vector<Expr> a;
        a.push_back(std::move(e));
        return a;
      }());
    return e;
  };
  EXPECT_EQ(show(eval_at(host, calls(399))), "1");
  EXPECT_EQ(show(eval_at(host, calls(400))), "#CALC!");

  // A lambda that calls itself through its argument stops at the limit instead of exhausting the stack.
  EXPECT_EQ(show(eval_text(host, "=LET(f,LAMBDA(g,n,g(g,n+1)),f(f,0))")), "#CALC!");
}

TEST(EvalWalker, LongChainsNeedNoDepth) {
  TestHost host;
  std::string ones = "=1";
  for (int i = 1; i < 1000; ++i) ones += "+1";
  EXPECT_EQ(show(eval_text(host, ones)), "1000");

  // A1+A2+...+A100000 as one left-deep tree of the parser.
  std::string refs = "=A1";
  for (uint32_t r = 0; r < 100000; ++r) {
    host.sheet().set_cell(r, 0, Cell(Value::number(1)));
    if (r > 0) refs += "+A" + std::to_string(r + 1);
  }
  const Expr chain = parse_or_fail(refs);
  EXPECT_EQ(show(eval_at(host, chain, "C1")), "1e+05");
}

// Unary operators each take one level: a long run of minus signs hits the limit rather than the stack.
TEST(EvalWalker, UnaryRunsHitTheLimit) {
  TestHost host;
  Expr e = Expr::number(2);
  for (int i = 0; i < 399; ++i) e = Expr::unary(UnaryOp::Neg, std::move(e));
  EXPECT_EQ(show(eval_at(host, e)), "-2");
  e = Expr::unary(UnaryOp::Neg, std::move(e));
  EXPECT_EQ(show(eval_at(host, e)), "#CALC!");
}

}  // namespace
}  // namespace tabryn::calc::testing

namespace tabryn::calc::testing {
namespace {

// The test host evaluates formula cells when they are first read, so precedents need no ordering.
TEST(EvalWalker, FormulaCellsReadThroughTheHost) {
  TestHost host;
  host.set("A1", 2);
  host.set_formula(0, "B1", "=A1*10");
  host.set_formula(0, "C1", "=B1+B1+SUM(A1:B1)");
  host.set_formula(0, "D1", "=E1");
  host.set_formula(0, "E1", "=D1");
  host.set_formula(1, "A1", "=Sheet1!C1/2");
  EXPECT_EQ(show(eval_text(host, "=C1")), "62");
  EXPECT_EQ(show(eval_text(host, "=Sheet2!A1&\"!\"")), "\"31!\"");
  EXPECT_EQ(show(eval_text(host, "=D1")), "#CIRC!");
}

}  // namespace
}  // namespace tabryn::calc::testing
