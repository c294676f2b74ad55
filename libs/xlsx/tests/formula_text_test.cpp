/*
 * Tests conversion between the engine's formula text and file text. formula_to_file adds the
 * function prefixes a file needs and rewrites engine-only syntax as function calls, and
 * formula_from_file undoes this. future_function_file_name looks names up in the
 * future_function_names table. Both directions drop a leading '=' and pass unparsable text
 * through.
 */
#include "tabryn/xlsx/formula_text.h"

#include <gtest/gtest.h>

#include <set>

#include "tabryn/formula/expr.h"
#include "tabryn/formula/parser.h"
#include "tabryn/xlsx/future_functions.h"

namespace tabryn {
namespace {

TEST(FutureFunctions, Table) {
  // The table holds 164 distinct names and ends with its two _xlws entries.
  std::set<std::string_view> unique(xlsx::future_function_names.begin(), xlsx::future_function_names.end());
  EXPECT_EQ(unique.size(), 164u);
  EXPECT_EQ(xlsx::future_function_names[162], "_xlws.FILTER");
  EXPECT_EQ(xlsx::future_function_names[163], "_xlws.SORT");
  struct Case {
    const char* name;
    const char* file;  // nullptr: unchanged
  } cases[] = {
      {"xlookup", "_xlfn.XLOOKUP"},
      {"XLOOKUP", "_xlfn.XLOOKUP"},
      {"FILTER", "_xlfn._xlws.FILTER"},
      {"sort", "_xlfn._xlws.SORT"},
      {"SORTBY", "_xlfn.SORTBY"},
      {"FORECAST.ETS.CONFINT", "_xlfn.FORECAST.ETS.CONFINT"},
      {"Z.TEST", "_xlfn.Z.TEST"},
      {"FORECAST", nullptr},
      {"SUM", nullptr},
      {"VLOOKUP", nullptr},
      {"IF", nullptr},
      {"_xlfn.XLOOKUP", nullptr},
      {"_xlpm.f", nullptr},
      {"_xlws.FILTER", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = xlsx::future_function_file_name(c.name);
    if (c.file) {
      EXPECT_EQ(r, std::optional<std::string>(c.file));
    } else {
      EXPECT_FALSE(r.has_value()) << *r;
    }
  }
}

TEST(FormulaText, ToFile) {
  // LET and LAMBDA parameters gain _xlpm., and so do their uses inside the scope, but not
  // same-named text outside it. That covers the outer X in X+LET, B in B+a, and the bound value x
  // in LET(x,x,x), which comes before x is bound. @ becomes SINGLE and # becomes ANCHORARRAY.
  // Trim-range dots give TRIMRANGE with flag 1 for a dot before the colon, 2 for one after, and 3
  // for both.
  struct Case {
    const char* engine;
    const char* file;
  } cases[] = {
      {"=XLOOKUP(A1,B:B,C:C)", "_xlfn.XLOOKUP(A1,B:B,C:C)"},
      {"SUM(A1:A3)", "SUM(A1:A3)"},
      {"xlookup(1,A:A,B:B)", "_xlfn.XLOOKUP(1,A:A,B:B)"},
      {"FILTER(A1:A9,B1:B9>0)", "_xlfn._xlws.FILTER(A1:A9,B1:B9>0)"},
      {"LET(x,1,x+1)", "_xlfn.LET(_xlpm.x,1,_xlpm.x+1)"},
      {"LET(x,x,x)", "_xlfn.LET(_xlpm.x,x,_xlpm.x)"},
      {"LET(x,1,y,x+1,x*y)", "_xlfn.LET(_xlpm.x,1,_xlpm.y,_xlpm.x+1,_xlpm.x*_xlpm.y)"},
      {"LAMBDA(a,b,a*b)(2,3)", "_xlfn.LAMBDA(_xlpm.a,_xlpm.b,_xlpm.a*_xlpm.b)(2,3)"},
      {"LAMBDA(f,f(2))", "_xlfn.LAMBDA(_xlpm.f,_xlpm.F(2))"},  // call names are upper case
      {"X+LET(X,1,X)", "X+_xlfn.LET(_xlpm.X,1,_xlpm.X)"},
      {"LET(x,1,LAMBDA(y,x+y))", "_xlfn.LET(_xlpm.x,1,_xlfn.LAMBDA(_xlpm.y,_xlpm.x+_xlpm.y))"},
      {"LET(a,1,B+a)", "_xlfn.LET(_xlpm.a,1,B+_xlpm.a)"},
      {"@A1:A10", "_xlfn.SINGLE(A1:A10)"},
      {"A1#", "_xlfn.ANCHORARRAY(A1)"},
      {"SUM(A1#)", "SUM(_xlfn.ANCHORARRAY(A1))"},
      {"A1:.B10", "_xlfn.TRIMRANGE(A1:B10,2,2)"},
      {"A1.:B10", "_xlfn.TRIMRANGE(A1:B10,1,1)"},
      {"A1.:.B10", "_xlfn.TRIMRANGE(A1:B10,3,3)"},
      {"Table1[@Amount]", "Table1[[#This Row],[Amount]]"},
      {"SUM(", "SUM("},
      {"=SUM(", "SUM("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine);
    EXPECT_EQ(xlsx::formula_to_file(c.engine), c.file);
  }
}

TEST(FormulaText, FromFile) {
  // A bare _xlws. is stripped too, and _XLPM matches without case. ANCHORARRAY turns back into #
  // only around a single cell, and called parameters come back upper case.
  struct Case {
    const char* file;
    const char* engine;
  } cases[] = {
      {"_xlfn._xlws.FILTER(A1:A9,B1:B9>0)", "FILTER(A1:A9,B1:B9>0)"},
      {"_xlws.FILTER(A1:A9,B1:B9>0)", "FILTER(A1:A9,B1:B9>0)"},
      {"_xlfn.LET(_xlpm.x,1,_xlpm.x+1)", "LET(x,1,x+1)"},
      {"=_XLPM.Y+1", "Y+1"},
      {"Table1[[#This Row],[Amount]]", "Table1[@Amount]"},
      {"_xlfn.TRIMRANGE(A1:B10,2,2)", "TRIMRANGE(A1:B10,2,2)"},
      {"_xlfn.ANCHORARRAY(A1:A3)", "ANCHORARRAY(A1:A3)"},
      {"_xlfn.ANCHORARRAY(A1)", "A1#"},
      {"_xlfn.SINGLE(A1:A10)", "@A1:A10"},
      {"_xlfn.LAMBDA(_xlpm.f,_xlpm.f(2))", "LAMBDA(f,F(2))"},
      {"SUM(", "SUM("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(xlsx::formula_from_file(c.file), c.engine);
  }
  // The prefix is matched without case and needs its dot, and the bare prefix leaves an empty
  // name. The last two checks pin what happens to non-ASCII bytes after it.
  EXPECT_EQ(xlsx::strip_parameter_prefix("_xlpm."), "");
  EXPECT_EQ(xlsx::strip_parameter_prefix("_XlPm.abc"), "abc");
  EXPECT_EQ(xlsx::strip_parameter_prefix("_xlpm"), "_xlpm");
  EXPECT_EQ(xlsx::strip_parameter_prefix("_xlpm.\x80x"), "_xlpm.\x80x");
  EXPECT_EQ(xlsx::strip_parameter_prefix("_xlpm.\xC3\xA9"), "\xC3\xA9");
}

TEST(FormulaText, SpillOfAnErrorIsTheErrorAlone) {
  // A reference deleted under a spill operator leaves "#" applied to #REF!.
  std::vector<Expr> args;
  args.push_back(Expr::unary(UnaryOp::Spill, Expr::error(CellError::Ref)));
  EXPECT_EQ(xlsx::expr_to_file_text(Expr::call("SUM", std::move(args))), "SUM(#REF!)");
}

TEST(FormulaText, RoundTrip) {
  for (const char* f : {"XLOOKUP(A1,B:B,C:C)", "LET(x,A1:A3,SUM(x))", "@A1:A10", "A1#", "Table1[@Amount]",
                        "SORT(UNIQUE(A1:A9))", "LAMBDA(a,b,a*b)(2,3)"}) {
    SCOPED_TRACE(f);
    // Engine text sent to file text and back must come back unchanged.
    EXPECT_EQ(xlsx::formula_from_file(xlsx::formula_to_file(f)), f);
  }
}

TEST(FormulaText, DeepFormulaDoesNotRecurse) {
  // A LET with 100,000 chained terms must convert both ways without exhausting the stack and come
  // back unchanged.
  std::string f = "LET(x,1,x";
  for (int i = 0; i < 100000; ++i) f += "+x";
  f += ")";
  std::string file = xlsx::formula_to_file(f);
  EXPECT_TRUE(file.starts_with("_xlfn.LET(_xlpm.x,1,_xlpm.x+_xlpm.x+")) << file.substr(0, 60);
  EXPECT_EQ(xlsx::formula_from_file(file), f);
}

}  // namespace
}  // namespace tabryn
