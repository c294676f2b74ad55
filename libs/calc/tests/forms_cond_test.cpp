// The conditional and choice forms and LET, LAMBDA and ISOMITTED: only the chosen branch is evaluated, a chosen
// reference or lambda is handed on unchanged, and names bound by LET or LAMBDA hide functions of the same name.
#include <gtest/gtest.h>

#include <span>

#include "eval_test_host.h"
#include "formula_cases.h"

namespace tabryn::calc::testing {
namespace {

TEST(FormsCond, IfAndIfs) {
  TestHost host;
  host.set("A1", Value::text("yes"));
  host.set("A2", Value::text("TRUE"));
  const Case cases[] = {
      {"=IF(TRUE,1/0)", "#DIV/0!"},
      {"=IF(FALSE,1/0)", "FALSE"},
      {"=IF(FALSE,1/0,)", "0"},
      {"=IF(TRUE,)", "0"},
      {"=IF(TRUE)", "TRUE"},
      {"=IF(0,1)", "FALSE"},
      {"=IF(A1,1,2)", "#VALUE!"},
      {"=IF(A2,1,2)", "1"},
      {"=IF(1/0,1,2)", "#DIV/0!"},
      {"=IF()", "#VALUE!"},
      {"=IF(1,2,3,4)", "#VALUE!"},
      {"=IF({1,0},10,20)", "{10,20}"},
      {"=IF({1,0},10)", "{10,FALSE}"},
      {"=IF({1,0},,20)", "{<empty>,20}"},
      {"=IF({1;0},{1,2},{3,4})", "{1,2;3,4}"},
      {"=IF({1,\"x\"},1,2)", "{1,#VALUE!}"},
      {"=IFS(FALSE,1)", "#N/A"},
      {"=IFS(1/0,1,TRUE,2)", "#DIV/0!"},
      {"=IFS(TRUE,1,FALSE)", "#VALUE!"},
      {"=IFS({FALSE,TRUE},1,TRUE,2)", "2"},
      {"=SWITCH(1,#DIV/0!,\"a\",1,\"b\")", "\"b\""},
      {"=IFS(FALSE,1/0,{1,0},2)", "2"},
      {"=IFS(TRUE,1,1/0,2)", "1"},
  };
  run_cases(host, cases);
}

TEST(FormsCond, IfErrorAndIfNa) {
  TestHost host;
  host.set("A1", 1);
  host.set("A2", 2);
  host.set("A3", 3);
  host.set("B1", 1);
  host.set("B2", Value::error(CellError::Div0));
  host.set("B3", 3);
  const Case cases[] = {
      {"=IFERROR({1,#N/A,#DIV/0!},0)", "{1,0,0}"},
      {"=IFNA({1,#N/A,#DIV/0!},0)", "{1,0,#DIV/0!}"},
      {"=IFNA(1/0,0)", "#DIV/0!"},
      {"=IFERROR(1/0,\"x\")", "\"x\""},
      {"=IFERROR(5,1/0)", "5"},
      {"=IFERROR({1,#N/A},{7,8})", "{1,7}"},
      {"=SUM(IFERROR(A1:A3,0))", "6"},
      {"=SUM(IFERROR(B1:B3,10))", "14"},
      {"=IFERROR((A1,B1),0)", "0"},
      {"=AREAS(IFNA((A1,B1),0))", "2"},
      {"=ROWS(IFERROR(A1:A3,0))", "3"},
      {"=IFERROR(1)", "#VALUE!"},
  };
  run_cases(host, cases);
}

TEST(FormsCond, ChooseAndSwitch) {
  TestHost host;
  host.set("A1", Value::text("1"));
  host.set("B1", 42);
  const Case cases[] = {
      {"=CHOOSE(2,A1,B1)", "42"},
      {"=ISREF(CHOOSE(2,A1,B1))", "TRUE"},
      {"=CHOOSE(3,1,2)", "#VALUE!"},
      {"=CHOOSE(0,1,2)", "#VALUE!"},
      {"=CHOOSE(2.9,1,2)", "2"},
      {"=CHOOSE(\"2\",1,2)", "2"},
      {"=CHOOSE(1,5,1/0)", "5"},
      {"=CHOOSE({1,2},10,20)", "{10,20}"},
      {"=CHOOSE(1/0,1,2)", "#DIV/0!"},
      {"=CHOOSE(1)", "#VALUE!"},
      {"=SWITCH(2,1,10,2,20)", "20"},
      {"=SWITCH(3,1,10,2,20)", "#N/A"},
      {"=SWITCH(3,1,10,99)", "99"},
      {"=SWITCH(1,A1,10,1,20)", "20"},
      {"=SWITCH(\"a\",\"A\",1,2)", "1"},
      {"=SWITCH(1/0,1,10,2)", "#DIV/0!"},
      {"=SWITCH(2,1/0,10,2,20)", "20"},
      {"=SWITCH(1,1,5,1/0)", "5"},
      {"=SWITCH({2,1},2,\"two\")", "\"two\""},
      {"=SWITCH(1,2)", "#VALUE!"},
  };
  run_cases(host, cases);
}

TEST(FormsCond, LetLambdaAndIsOmitted) {
  TestHost host;
  host.set("A1", 1);
  host.set("A2", 2);
  host.set("A3", 3);
  const Case cases[] = {
      {"=LET(x,1,y,x+1,y*2)", "4"},
      {"=LET(x,1,x,2,x)", "2"},
      {"=LET(x,1/0,5)", "5"},
      {"=LET(x,A1:A3,ROWS(x))", "3"},
      {"=LET(1,2,3)", "#VALUE!"},
      {"=LET(x,1)", "#VALUE!"},
      {"=LAMBDA(x,x+1)(2)", "3"},
      {"=LAMBDA(x,x+1)", "#CALC!"},
      {"=LET(f,LAMBDA(x,x*k),k,2,f(3))", "#NAME?"},
      {"=LAMBDA(x,y,IF(ISOMITTED(y),x,x+y))(1,)", "1"},
      {"=LAMBDA(x,y,IF(ISOMITTED(y),x,x+y))(1,2)", "3"},
      {"=LAMBDA(x,y,IF(ISOMITTED(y),x,x+y))(1)", "#VALUE!"},
      {"=LAMBDA(x,[y],IF(ISOMITTED(y),x,x+y))(1,)", "1"},
      {"=LAMBDA(x,[y],IF(ISOMITTED(y),x,x+y))(4,5)", "9"},
      // Trailing optional parameters may be left out of the call; required ones and extra arguments may not.
      {"=LAMBDA(x,[y],IF(ISOMITTED(y),x,x+y))(1)", "1"},
      {"=LAMBDA(x,[y],[z],IF(ISOMITTED(z),x+y,0))(1,2)", "3"},
      {"=LAMBDA(x,[y],[z],ISOMITTED(y))(1)", "TRUE"},
      {"=LAMBDA([a],b,a)(1)", "#VALUE!"},
      {"=LAMBDA(x,[y],x)()", "#VALUE!"},
      {"=LAMBDA(x,[y],x)(1,2,3)", "#VALUE!"},
      {"=ISOMITTED(A1)", "FALSE"},
      {"=ISOMITTED()", "FALSE"},
      {"=LET(z,B9,ISOMITTED(z))", "FALSE"},
      // A call by the name of a function or form reaches the function; the binding does not hide it.
      {"=LET(SUM,LAMBDA(x,x*2),SUM(3))", "3"},
      {"=LET(IF,LAMBDA(x,x),IF(1,2))", "2"},
      {"=LET(f,LAMBDA(x,IF(x>1,x,-x)),f(-4))", "4"},
  };
  run_cases(host, cases);
}

// The chosen branch runs under the nesting limit like every other sub-expression: a lambda recursing through
// IF ends in #CALC! instead of exhausting the stack; a shallow recursion finishes.
TEST(FormsCond, RecursionThroughBranchesEndsInCalc) {
  TestHost host;
  const Case cases[] = {
      {"=LET(f,LAMBDA(g,n,IF(n=0,0,1+g(g,n-1))),f(f,10))", "10"},
      {"=LET(f,LAMBDA(g,n,IF(n=0,0,1+g(g,n-1))),f(f,100000))", "#CALC!"},
      {"=LET(f,LAMBDA(g,n,CHOOSE(1,g(g,n))),f(f,1))", "#CALC!"},
  };
  run_cases(host, cases);
}

}  // namespace
}  // namespace tabryn::calc::testing
