/*
 * Exercises the formula parser: tree shapes, error messages with their positions, argument and
 * nesting limits, the localized convention, and the helpers for function names and row numbers.
 * dump renders each Expr kind as compact text, so a whole tree compares as one string. Trees come
 * from test::parsed, which reports a failure and gives a Missing node.
 */
#include <gtest/gtest.h>

#include <string>

#include "tabryn/core/number_text.h"
#include "tabryn/formula/parser.h"
#include "test_util.h"

namespace tabryn {
namespace {

// Both tables are indexed by the integer value of UnaryOp and BinaryOp, so their entries must
// follow the order of those enums.
constexpr const char* kUnary[] = {"TrimLeading", "TrimTrailing", "TrimAll", "Neg", "Plus", "Percent", "At", "Spill"};
constexpr const char* kBinary[] = {"Add", "Sub", "Mul", "Div", "Pow", "Concat", "Eq", "Ne",
                                   "Lt",  "Gt",  "Le",  "Ge",  "Range", "Union", "Intersect"};

// A compact structural dump for checking tree shapes (recursive: test trees are small).
std::string dump(const Expr& e) {
  // Joins the dumped elements with commas and no spaces, recursing through dump so that nested
  // cells and call arguments render the same way.
  auto list = [](const std::vector<Expr>& xs) {
    std::string s;
    for (size_t i = 0; i < xs.size(); ++i) s += (i ? "," : "") + dump(xs[i]);
    return s;
  };
  switch (e.kind()) {
    case ExprKind::Number:
      // Numbers go through the general number formatter, so whole numbers print without a decimal
      // point, as in "Array[-1]".
      return core::format_general_number(e.as_number());
    case ExprKind::Text:
      return "T'" + std::string(e.as_text()) + "'";
    case ExprKind::Bool:
      return e.as_bool() ? "true" : "false";
    case ExprKind::Error:
      return std::string(cell_error_text(e.as_error()));
    case ExprKind::Array: {
      std::string s = "Array[";
      // Rows are separated by ";" and cells within a row by ",", mirroring array-constant syntax:
      // {1,-2;+3,"x"} dumps as Array[1,-2;3,T'x'].
      for (size_t r = 0; r < e.as_array().size(); ++r) s += (r ? ";" : "") + list(e.as_array()[r]);
      return s + "]";
    }
    case ExprKind::Ref: {
      const Reference& r = e.as_ref();
      // Indexed by the integer value of the reference kind, so the names must follow that enum's
      // order.
      const char* k[] = {"Cell", "Area", "Rows", "Cols"};
      return std::string(k[int(r.kind)]) + "(" + r.write_a1() + ")";
    }
    case ExprKind::Name:
      return "Name(" + e.as_name() + ")";
    case ExprKind::StructRef:
      return "Struct(" + e.as_struct_ref().write_text(true) + ")";
    case ExprKind::Unary:
      return std::string(kUnary[int(e.unary_op())]) + "(" + dump(e.operand()) + ")";
    case ExprKind::Binary:
      return std::string(kBinary[int(e.binary_op())]) + "(" + dump(e.left()) + "," + dump(e.right()) + ")";
    case ExprKind::Call:
      return "Call " + e.call_name() + "(" + list(e.args()) + ")";
    case ExprKind::CallExpr:
      return "CallExpr " + dump(e.callee()) + "(" + list(e.args()) + ")";
    case ExprKind::Missing:
      return "_";
    case ExprKind::Paren:
      return "Paren(" + dump(e.inner()) + ")";
  }
  // Reached only if kind() returns a value that the switch does not handle.
  return "?";
}

TEST(Parser, BuildsTreeShapes) {
  struct Case {
    const char* text;
    const char* tree;
  };
  // These cases pin down precedence: unary minus binds tighter than ^, so -2^2 is Pow(Neg(2),2),
  // and ^ groups to the left. A space between references means intersection, and a comma inside
  // parentheses means union. _xlfn.SINGLE with one argument, ANCHORARRAY of one cell and
  // _xlfn._TRO_ALL become unary operators rather than calls. Corners keep their written order, as
  // in B5:A1.
  const Case cases[] = {
      {"=A1", "Cell(A1)"},
      {"=$B$3", "Cell($B$3)"},
      {"=B5:A1", "Area(B5:A1)"},
      {"=5:3", "Rows(5:3)"},
      {"=A:C", "Cols(A:C)"},
      {"=$A:C", "Cols($A:C)"},
      {"=$1:$3", "Rows($1:$3)"},
      {"=Sheet1!A:A", "Cols(Sheet1!A:A)"},
      {"=Sheet1!A1:B2", "Area(Sheet1!A1:B2)"},
      {"=A1:Sheet1!B2", "Range(Cell(A1),Cell(Sheet1!B2))"},
      {"='It''s'!A1", "Cell('It''s'!A1)"},
      {"=Sheet1:Sheet3!A1", "Cell(Sheet1:Sheet3!A1)"},
      {"=Sheet1!Rate", "Name(Sheet1!Rate)"},
      {"=Sheet1!#REF!", "#REF!"},
      {"=A:1", "Range(Name(A),1)"},
      {"=-1", "Neg(1)"},
      {"={-1}", "Array[-1]"},
      {"={1,-2;+3,\"x\"}", "Array[1,-2;3,T'x']"},
      {"=-2^2", "Pow(Neg(2),2)"},
      {"=2^3^2", "Pow(Pow(2,3),2)"},
      {"=A1&B1=C1", "Eq(Concat(Cell(A1),Cell(B1)),Cell(C1))"},
      {"=-A1%", "Neg(Percent(Cell(A1)))"},
      {"=1+2*3-4", "Sub(Add(1,Mul(2,3)),4)"},
      {"=SUM(1,)", "Call SUM(1,_)"},
      {"=SUM()", "Call SUM()"},
      {"=IF(,)", "Call IF(_,_)"},
      {"=(A1,B1)", "Paren(Union(Cell(A1),Cell(B1)))"},
      {"=SUM(A1,B1)", "Call SUM(Cell(A1),Cell(B1))"},
      {"=A1:B5 B2:C3", "Intersect(Area(A1:B5),Area(B2:C3))"},
      {"=SUM(x) C1", "Intersect(Call SUM(Name(x)),Cell(C1))"},
      {"= A1 + B1", "Add(Cell(A1),Cell(B1))"},
      {"=_xlfn.SINGLE(A1)", "At(Cell(A1))"},
      {"=@A1", "At(Cell(A1))"},
      {"=@A1:A3", "At(Area(A1:A3))"},
      {"=_xlfn.SINGLE(A1,B1)", "Call SINGLE(Cell(A1),Cell(B1))"},
      {"=ANCHORARRAY(A1)", "Spill(Cell(A1))"},
      {"=A1#", "Spill(Cell(A1))"},
      {"=ANCHORARRAY(A1:B2)", "Call ANCHORARRAY(Area(A1:B2))"},
      {"=_xleta.sum", "Name(SUM)"},
      {"=_xlfn.XLOOKUP(1,A:A,B:B)", "Call XLOOKUP(1,Cols(A:A),Cols(B:B))"},
      {"=_xlfn._xlws.sort(A1:A3)", "Call SORT(Area(A1:A3))"},
      {"=_xludf.myfn(1)", "Call _xludf.MYFN(1)"},
      {"=LAMBDA(x,x*2)(3)", "CallExpr Call LAMBDA(Name(x),Mul(Name(x),2))(3)"},
      {"=(f)(2)", "CallExpr Paren(Name(f))(2)"},
      {"=F(1)(2)", "CallExpr Call F(1)(2)"},
      {"=A1.:B10", "TrimLeading(Area(A1:B10))"},
      {"=A1:.INDEX(B:B,9)", "TrimTrailing(Range(Cell(A1),Call INDEX(Cols(B:B),9)))"},
      {"=_xlfn._TRO_ALL(A1)", "TrimAll(Cell(A1))"},
      {"=A.:.C", "TrimAll(Cols(A:C))"},
      {"=Sales[Amount]", "Struct(Sales[Amount])"},
      {"=Sales [Amount]", "Struct(Sales[Amount])"},
      {"=[@Qty]", "Struct([@Qty])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A failed parse gives a Missing node, which dumps as "_", so it also shows up as a tree
    // mismatch.
    EXPECT_EQ(dump(test::parsed(c.text)), c.tree);
  }
}

TEST(Parser, ErrorsCarryMessageAndPosition) {
  struct Case {
    const char* text;
    const char* message;
    size_t position;
  };
  // Positions are zero-based offsets after the leading "=". "=1+" fails at 2, the end of "1+", and
  // "=SUM(1 2)" fails at 6, where the second number starts. An empty input and a bare "=" both
  // report 0.
  const Case cases[] = {
      {"", "unexpected end of formula", 0},
      {"=", "unexpected end of formula", 0},
      {"=1+", "unexpected end of formula", 2},
      {"=)", "unexpected `)`", 0},
      {"=1 2", "unexpected Number(2.0)", 2},
      {"=SUM(1 2)", "expected `,` or `)`, found Number(2.0)", 6},
      {"=SUM(1", "expected `,` or `)`, found end of formula", 5},
      {"=(1", "expected `)`, found end of formula", 2},
      {"=A1,B1", "unexpected `,`", 2},
      {"={1,2;3}", "array rows must have the same length", 6},
      {"={1,A1}", "array constants may only contain constants, found Word(\"A1\")", 3},
      {"={}", "array constants may only contain constants, found RBrace", 1},
      {"={1,-x}", "expected a number in array, found Word(\"x\")", 4},
      {"={1 2}", "expected `,`, `;` or `}`, found Number(2.0)", 3},
      {"=1:0", "unexpected `1`", 0},
      {"=Sheet1:Sheet3!Rate", "invalid 3-D reference", 14},
      {"=Sheet1!1", "expected a reference after the sheet name, found Number(1.0)", 7},
      {"==1", "unexpected Op(\"=\")", 0},
      {"=#CIRC!", "unknown error literal", 0},
      {"=Sheet1!Sales[Amount]", "unexpected Struct(\"Amount\")", 12},
      {"=[1]Sheet1!A1", "unexpected Sheet(\"Sheet1\", None)", 3},
      {"=Sales[[A],[B],[C]]", "a structured reference names at most two columns", 5},
      {"=x+Sales[Price[USD]]", "unexpected `Price[USD]` in structured reference", 7},
      {"=A1:B2#", "unexpected Op(\"#\")", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = formula::parse(c.text);
    // If the parse succeeds when it should fail, the reprinted tree goes into the failure message.
    ASSERT_FALSE(r) << r->to_text();
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(r.error().position, c.position);
  }
}

// Builds a SUM call with n arguments; for example, n=3 gives "=SUM(1,1,1)".
std::string call_with_args(int n) {
  std::string s = "=SUM(";
  for (int i = 0; i < n; ++i) s += i ? ",1" : "1";
  return s + ")";
}

// Wraps the literal 1 in n pairs of parentheses; for example, n=2 gives "=((1))".
std::string nested_parens(int n) { return "=" + std::string(n, '(') + "1" + std::string(n, ')'); }

TEST(Parser, ArgumentAndNestingLimits) {
  // 255 arguments are accepted and the 256th is rejected.
  EXPECT_TRUE(formula::parse(call_with_args(255)));
  auto too_many = formula::parse(call_with_args(256));
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().message, "too many arguments");
  // For a full text of length L, the closing ")" sits at index L-1 of the text, which is offset
  // L-2 once the leading "=" is dropped.
  EXPECT_EQ(too_many.error().position, call_with_args(256).size() - 2);

  EXPECT_TRUE(formula::parse(nested_parens(255)));
  auto deep = formula::parse(nested_parens(256));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message, "formula is nested too deeply");
  // 256 "(" fill offsets 0 to 255, so the error is reported at the "1" that follows them.
  EXPECT_EQ(deep.error().position, 256u);

  // Long prefix chains and right-nested operators hit the same limit instead of the stack.
  auto minus = formula::parse("=" + std::string(100000, '-') + "1");
  ASSERT_FALSE(minus);
  EXPECT_EQ(minus.error().message, "formula is nested too deeply");
}

TEST(Parser, LocalizedConvention) {
  // In the localized convention, ";" separates arguments and "," is the decimal mark. Inside an
  // array, "\" separates columns and ";" separates rows. The Spanish boolean words are read
  // whatever their case, and the name SUMA is kept as written.
  auto r = formula::parse("=SUMA(1,5;{VERDADERO\\falso;1\\2})", true);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(dump(*r), "Call SUMA(1.5,Array[true,false;1,2])");
}

TEST(Parser, NormalizeFunctionName) {
  EXPECT_EQ(formula::normalize_function_name("_xlfn.xlookup"), "XLOOKUP");
  EXPECT_EQ(formula::normalize_function_name("_xlfn._xlws.sort"), "SORT");
  EXPECT_EQ(formula::normalize_function_name("_xlws.filter"), "FILTER");
  EXPECT_EQ(formula::normalize_function_name("_xludf.myfn"), "_xludf.MYFN");
  EXPECT_EQ(formula::normalize_function_name("sum"), "SUM");
}

TEST(Parser, ParseRowNumber) {
  // Row numbers are one-based in the text and zero-based in the result, with the flag set when the
  // text has "$". A leading "+" is accepted. Only 1 through 1048576 are valid; zero, an overflow,
  // a missing number and trailing characters all fail.
  EXPECT_EQ(formula::parse_row_number("$3"), (std::pair<uint32_t, bool>{2, true}));
  EXPECT_EQ(formula::parse_row_number("+1048576"), (std::pair<uint32_t, bool>{1048575, false}));
  for (const char* bad : {"0", "1048577", "+", "", "$", "1a", "99999999999999999999"}) {
    EXPECT_FALSE(formula::parse_row_number(bad)) << bad;
  }
}

}  // namespace
}  // namespace tabryn
