// MAP, REDUCE, SCAN, BYROW, BYCOL and MAKEARRAY, with lambdas and bare function names, and the function-name
// argument of GROUPBY and PIVOTBY.
#include <gtest/gtest.h>

#include <span>

#include "eval_test_host.h"
#include "formula_cases.h"

namespace tabryn::calc::testing {
namespace {

TEST(FormsLambdaArrays, MapReduceScan) {
  TestHost host;
  host.set("A1", -1);
  host.set("B1", 2);
  host.set("A2", -3);
  host.set("B2", 4);
  // A1:B2 holds {-1,2;-3,4}, so MAP with the bare name ABS gives {1,2;3,4} and REDUCE over the
  // range adds -1+2-3+4 = 2. Mapping {1,2,3} with {1,2} fills the missing third element with #N/A.
  // A lambda that returns an array contributes only its first element.
  const Case cases[] = {
      {"=MAP({1,2,3},LAMBDA(x,x*2))", "{2,4,6}"},
      {"=MAP({1,2},{10;20},LAMBDA(a,b,a+b))", "{11,12;21,22}"},
      {"=MAP({1,2,3},{1,2},LAMBDA(a,b,a+b))", "{2,4,#N/A}"},
      {"=MAP(A1:B2,ABS)", "{1,2;3,4}"},
      {"=MAP(5,LAMBDA(x,x+1))", "{6}"},
      {"=MAP({1,2},LAMBDA(x,{9,8}))", "{9,9}"},
      {"=MAP({1,0},LAMBDA(x,1/x))", "{1,#DIV/0!}"},
      {"=MAP({1,2},5)", "#VALUE!"},
      {"=MAP({1,2})", "#VALUE!"},
      {"=LET(k,10,MAP({1,2},LAMBDA(x,x+k)))", "{11,12}"},
      {"=REDUCE(0,{1,2,3},LAMBDA(a,b,a+b))", "6"},
      {"=REDUCE(0,{1,2},LAMBDA(a,a))", "#VALUE!"},
      {"=REDUCE(0,{1,2,3},SUM)", "6"},
      {"=REDUCE(1,{1,#DIV/0!,3},LAMBDA(a,b,IFERROR(a+b,a)))", "5"},
      {"=REDUCE({1,2},{1,2},LAMBDA(a,b,a+b))", "{4,5}"},
      {"=REDUCE(0,A1:B2,LAMBDA(a,b,a+b))", "2"},
      {"=SCAN(0,{1,2,3},LAMBDA(a,b,a+b))", "{1,3,6}"},
      {"=SCAN(0,{1,2;3,4},LAMBDA(a,b,a+b))", "{1,3;6,10}"},
      {"=SCAN(\"\",{\"a\",\"b\"},LAMBDA(a,b,a&b))", "{\"a\",\"ab\"}"},
      {"=SCAN(0,{1,2},LAMBDA(a,b,{7,8}))", "{7,7}"},
      {"=SCAN(0,{1,2})", "#VALUE!"},
  };
  run_cases(host, cases);
}

TEST(FormsLambdaArrays, ByRowByColMakeArray) {
  TestHost host;
  // MAKEARRAY truncates its sizes, so 1.9 by 2.5 gives 1 row by 2 columns. It rejects zero rows
  // and a 5000 by 5000 request with #VALUE!. An error in the first size is reported ahead of a bad
  // second size.
  const Case cases[] = {
      {"=BYROW({1,2;3,4},LAMBDA(r,SUM(r)))", "{3;7}"},
      {"=BYCOL({1,2;3,4},SUM)", "{4,6}"},
      {"=BYROW({1,2},LAMBDA(r,r))", "{1}"},
      {"=BYCOL({1,2;3,4},LAMBDA(c,ROWS(c)))", "{2,2}"},
      {"=BYROW({1,2},LAMBDA(,1))", "#VALUE!"},
      {"=BYROW({1,2},1)", "#VALUE!"},
      {"=MAKEARRAY(2,3,LAMBDA(r,c,r*10+c))", "{11,12,13;21,22,23}"},
      {"=MAKEARRAY(0,3,LAMBDA(r,c,1))", "#VALUE!"},
      {"=MAKEARRAY(5000,5000,LAMBDA(r,c,1))", "#VALUE!"},
      {"=MAKEARRAY(1/0,\"x\",LAMBDA(r,c,1))", "#DIV/0!"},
      {"=MAKEARRAY(1,\"x\",LAMBDA(r,c,1))", "#VALUE!"},
      {"=MAKEARRAY(1.9,2.5,LAMBDA(r,c,c))", "{1,2}"},
      {"=MAKEARRAY(1,2,LAMBDA(r,r))", "#VALUE!"},
      {"=MAKEARRAY(2,1,LAMBDA(r,c,IF(r=1,1/0,r)))", "{#DIV/0!;2}"},
  };
  run_cases(host, cases);
}

// The function argument accepts a bare name in any case, or the name as text. A lambda gives
// #CALC!, and a LET binding named SUM does not hide the function.
TEST(FormsLambdaArrays, FunctionNamesForGroupByAndPivotBy) {
  TestHost host;
  host.set("A1", Value::text("Region"));
  host.set("B1", Value::text("Sales"));
  host.set("A2", Value::text("East"));
  host.set("B2", 1);
  host.set("A3", Value::text("West"));
  host.set("B3", 2);
  host.set("A4", Value::text("East"));
  host.set("B4", 4);
  host.set("C2", Value::text("x"));
  host.set("C3", Value::text("x"));
  host.set("C4", Value::text("y"));
  // East sums 1+4 = 5 and West 2, with a Total row of 7. When the header row is included, the
  // first output row carries the headers and MAX gives East 4. PIVOTBY splits by column C: East
  // has x 1 and y 4, and West has x 2 and an empty y.
  const Case cases[] = {
      {"=GROUPBY(A2:A4,B2:B4,SUM)", "{\"East\",5;\"West\",2;\"Total\",7}"},
      {"=GROUPBY(A2:A4,B2:B4,sum)", "{\"East\",5;\"West\",2;\"Total\",7}"},
      {"=GROUPBY(A2:A4,B2:B4,\"sum\")", "{\"East\",5;\"West\",2;\"Total\",7}"},
      {"=GROUPBY(A1:A4,B1:B4,MAX)", "{\"Region\",\"Sales\";\"East\",4;\"West\",2;\"Total\",4}"},
      {"=GROUPBY(A2:A4,B2:B4,LAMBDA(x,SUM(x)))", "#CALC!"},
      {"=LET(SUM,9,GROUPBY(A2:A4,B2:B4,SUM))", "{\"East\",5;\"West\",2;\"Total\",7}"},
      {"=PIVOTBY(A2:A4,C2:C4,B2:B4,SUM,0,0,,0)", "{<empty>,\"x\",\"y\";\"East\",1,4;\"West\",2,<empty>}"},
  };
  run_cases(host, cases);
}

}  // namespace
}  // namespace tabryn::calc::testing
