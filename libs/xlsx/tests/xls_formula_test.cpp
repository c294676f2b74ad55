// The legacy formula decoder: token streams to printed formulas, and the exact reasons it refuses.
#include <gtest/gtest.h>

#include "biff_writer.h"
#include "tabryn/formula/expr.h"
#include "tabryn/xlsx/xls_formula.h"

namespace tabryn {
namespace {

using namespace test_biff;

// The cases rely on this layout. Link entry 0 is Data, entry 1 spans Data:Notes, entry 2 has no
// sheet, entry 3 points into the external workbook "Far", and entry 4 names a workbook index that
// does not exist. Entry 5 reaches the add-in book, whose name 1 prints as IFERROR. Defined names
// are one-based: 1 is Rate, 2 is marked failing, 3 has empty text.
xls::FormulaContext context() {
  xls::FormulaContext c;
  c.links.sheet_names = {"Data", "Summary", "Notes"};
  c.links.supbook_is_self = {true, false, false};
  c.links.entries = {{0, 0, 0}, {0, 0, 2}, {0, -1, -1}, {1, 0, 0}, {9, 0, 0}, {2, 0, 0}};
  c.supbooks = {{{"Local"}, true, false}, {{"Far"}, false, false}, {{"_xlfn.IFERROR", "MYADDIN"}, false, true}};
  c.name_texts = {"Rate", "Broken", ""};
  c.failing_names = {false, true, false};
  return c;
}

// base_row and base_col are the cell that relative references are resolved against. name_context
// decodes as if inside a defined name. expected holds the printed formula, or the exact error text
// when fails is set.
struct Case {
  const char* what;
  std::string tokens;
  std::string expected;  // printed formula, or the reason
  bool fails = false;
  std::string extra = "";
  uint32_t base_row = 0, base_col = 0;
  bool name_context = false;
};

// The strings are used as raw byte buffers, so embedded zero bytes are part of the token stream.
void run(const Case& c, const xls::FormulaContext& ctx) {
  SCOPED_TRACE(c.what);
  const std::span<const uint8_t> tokens(reinterpret_cast<const uint8_t*>(c.tokens.data()), c.tokens.size());
  const std::span<const uint8_t> extra(reinterpret_cast<const uint8_t*>(c.extra.data()), c.extra.size());
  auto e = xls::decode_formula(tokens, extra, c.base_row, c.base_col, c.name_context, ctx);
  if (c.fails) {
    // On an unexpected success the printed formula is shown, to help diagnose the failure.
    ASSERT_FALSE(e) << e->to_text();
    EXPECT_EQ(e.error(), c.expected);
  } else {
    ASSERT_TRUE(e) << e.error();
    EXPECT_EQ(e->to_text(), c.expected);
  }
}

// One integer token followed by n parenthesis tokens: 255 decodes into 255 nested pairs, while 256
// is refused as too deep.
std::string parens(int n) {
  std::string s = t_int(7);
  for (int i = 0; i < n; ++i) s += u8(0x15);
  return s;
}

// Array constant: 2 columns, 2 rows: 1, "a"; TRUE, #N/A.
const std::string kArrayExtra = u8(1) + u16(1) + u8(0x01) + f64(1) + u8(0x02) + u16(1) + u8(0) + "a" + u8(0x04) + u8(1) +
                                std::string(7, '\0') + u8(0x10) + u8(0x2A) + std::string(7, '\0');

TEST(XlsFormula, Decodes) {
  // With base row 10 and base column 2, the relative area prints as C11:D12. A row offset of
  // 0xFFFF wraps to row 65536. An area spanning every row prints as whole columns, one spanning
  // every column prints as whole rows, and one spanning both prints as whole columns.
  const Case cases[] = {
      {"1 + 2", t_int(1) + t_int(2) + t_add, "1+2"},
      {"value-class reference", t_ref(0, 1, true, true, 0x44), "B1"},
      {"absolute reference", t_ref(4, 2, false, false), "$C$5"},
      {"number", t_num(2.5) + u8(0x13) + u8(0x14), "-2.5%"},
      {"string", u8(0x17) + u8(2) + u8(0) + "hi" + u8(0x17) + u8(1) + u8(1) + u16(0x263A) + u8(0x08), "\"hi\"&\"☺\""},
      {"comparison and paren", t_int(1) + t_int(2) + u8(0x0E) + u8(0x15), "(1<>2)"},
      {"error and bool", u8(0x1C) + u8(0x07) + u8(0x1D) + u8(1) + t_funcvar(2, 4), "SUM(#DIV/0!,TRUE)"},
      {"area relative to the base", t_area(0, 1, 0, 1, true, 0x2D), "C11:D12", false, "", 10, 2},
      {"row offset wraps", t_ref(0xFFFF, 0, true, true, 0x2C), "A65536"},
      {"whole columns", t_area(0, 65535, 1, 2, false), "$B:$C"},
      {"whole rows", t_area(3, 4, 0, 255, false), "$4:$5"},
      {"both whole: columns", t_area(0, 65535, 0, 255, false), "$A:$IV"},
      {"IF by FuncVar", t_int(1) + t_int(2) + t_int(3) + t_funcvar(3, 1), "IF(1,2,3)"},
      {"fixed-count function", t_num(2.5) + t_int(0) + t_func(27), "ROUND(2.5,0)"},
      {"user function by name", t_name(1) + t_int(1) + t_int(2) + t_funcvar(3, 255), "RATE(1,2)"},
      {"add-in function", u8(0x39) + u16(5) + u32(1) + t_ref(0, 0) + t_int(0) + t_funcvar(3, 255), "IFERROR(A1,0)"},
      {"attribute sum", t_area(0, 9, 0, 0) + u8(0x19) + u8(0x10) + u16(0), "SUM(A1:A10)"},
      {"attribute space and if ignored", u8(0x19) + u8(0x40) + u16(1) + t_int(5) + u8(0x19) + u8(0x02) + u16(9), "5"},
      {"choose jump table skipped", t_int(1) + u8(0x19) + u8(0x04) + u16(2) + u16(0) + u16(0) + u16(0), "1"},
      {"array constant", u8(0x20) + std::string(7, '\0'), "{1,\"a\";TRUE,#N/A}", false, kArrayExtra},
      {"memory area skipped", u8(0x26) + u32(0) + u16(5) + t_ref(0, 0), "A1", false, u16(1) + std::string(8, '\0')},
      {"one sheet", t_ref3d(0, 0, 0), "Data!$A$1"},
      {"sheet span", t_area3d(1, 0, 1, 0, 1), "Data:Notes!$A$1:$B$2"},
      {"missing sheet index", t_ref3d(2, 0, 0), "#REF!"},
      {"reference errors", u8(0x2A) + u32(0) + u8(0x3D) + std::string(10, '\0') + u8(0x03), "#REF!+#REF!"},
      {"defined name", t_name(1), "Rate"},
      {"skipped name inside a name", t_name(2), "Broken", false, "", 0, 0, true},
      {"255 nested parentheses", parens(255), std::string(255, '(') + "7" + std::string(255, ')')},
  };
  const auto ctx = context();
  for (const Case& c : cases) run(c, ctx);
}

TEST(XlsFormula, Reasons) {
  // 16385 bytes is one past the accepted length. An empty stream and a stream with leftover
  // operands are both malformed, with different reasons. IF is refused by the fixed-count form
  // because its argument count is variable.
  const Case cases[] = {
      {"too long", std::string(16385, '\x16'), "formula too long", true},
      {"256 nested parentheses", parens(256), "formula nested too deeply", true},
      {"unused operands", t_int(1) + t_int(2), "malformed formula (unused operands)", true},
      {"empty", "", "malformed formula (operand missing)", true},
      {"operator without operands", t_int(1) + t_add, "malformed formula (operand missing)", true},
      {"function argument missing", t_func(27), "malformed formula (argument missing)", true},
      {"IF by PtgFunc", t_int(1) + t_func(1), "unknown function argument count", true},
      {"unknown number", t_func(202), "unknown function", true},
      {"macro command", t_funcvar(0, 0x8001), "macro sheet commands", true},
      {"user call without arguments", t_funcvar(0, 255), "malformed function call", true},
      {"user call through expression", t_int(1) + t_funcvar(1, 255), "function call through an expression", true},
      {"shared reference", exp_token(0, 0), "nested shared or array formula reference", true},
      {"data table", u8(0x02) + u32(0), "what-if data tables", true},
      {"natural language", u8(0x18) + u8(0), "natural-language formulas", true},
      {"infinite number", t_num(1.0 / 0.0), "invalid number constant", true},
      {"unknown error", u8(0x1C) + u8(0x99), "unknown error constant", true},
      {"unknown token", u8(0x30), "unknown formula token", true},
      {"truncated reference", u8(0x24) + u8(1), "truncated formula", true},
      {"truncated string", u8(0x17) + u8(5) + u8(0) + "ab", "truncated formula", true},
      {"array without extra", u8(0x20) + std::string(7, '\0'), "truncated formula", true},
      {"array too large", u8(0x20) + std::string(7, '\0'), "array constant too large", true, u8(255) + u16(300)},
      {"array value kind", u8(0x20) + std::string(7, '\0'), "unknown array constant value", true, u8(0) + u16(0) + u8(7)},
      {"missing name", t_name(9), "reference to a missing defined name", true},
      {"empty name text", t_name(3), "reference to a missing defined name", true},
      {"name index 0", t_name(0), "reference to a missing defined name", true},
      {"skipped name", t_name(2), "defined names Tabryn skipped", true},
      {"name link missing", u8(0x39) + u16(40) + u32(1), "reference to a missing name link", true},
      {"name link workbook missing", u8(0x39) + u16(4) + u32(1), "reference to a missing workbook link", true},
      {"external name", u8(0x39) + u16(3) + u32(1), "names in other workbooks (external links)", true},
      {"name index zero", u8(0x39) + u16(0) + u32(0), "invalid name index", true},
      {"name past the list", u8(0x39) + u16(0) + u32(2), "reference to a missing name", true},
      {"sheet link missing", t_ref3d(40, 0, 0), "reference to a missing sheet link", true},
      {"sheet link workbook missing", t_ref3d(4, 0, 0), "reference to a missing workbook link", true},
      {"external sheet", t_ref3d(3, 0, 0), "references to other workbooks (external links)", true},
  };
  const auto ctx = context();
  for (const Case& c : cases) run(c, ctx);
}

TEST(XlsFormula, FunctionTable) {
  // The table has 372 entries sorted by strictly increasing number. Each argument count is between
  // 0 and 4 or kVariableArgs, and the per-count totals are pinned exactly.
  const auto table = xls::functions();
  ASSERT_EQ(table.size(), 372u);
  size_t counts[5] = {};
  size_t variable = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    if (i > 0) EXPECT_LT(table[i - 1].number, table[i].number);
    if (table[i].arg_count == xls::kVariableArgs) {
      ++variable;
    } else {
      ASSERT_LE(table[i].arg_count, 4);
      ++counts[table[i].arg_count];
    }
  }
  EXPECT_EQ(variable, 162u);
  EXPECT_EQ(counts[0], 17u);
  EXPECT_EQ(counts[1], 101u);
  EXPECT_EQ(counts[2], 46u);
  EXPECT_EQ(counts[3], 36u);
  EXPECT_EQ(counts[4], 10u);
  // Numbers inside the range with no entry return nullptr rather than a neighbouring function.
  for (uint16_t gap : {202, 203, 217, 218, 249, 250, 255, 333}) EXPECT_EQ(xls::function_by_number(gap), nullptr) << gap;
  EXPECT_EQ(table.back().number, 379);
  struct Row {
    uint16_t number;
    const char* name;
    uint8_t args;
  };
  // Spot checks of name and argument count, including both ends of the table: 0 is COUNT and 379
  // is RTD.
  const Row rows[] = {{0, "COUNT", xls::kVariableArgs}, {1, "IF", xls::kVariableArgs}, {4, "SUM", xls::kVariableArgs},
                      {10, "NA", 0}, {65, "DATE", 3}, {119, "REPLACE", 4}, {346, "COUNTIF", 2},
                      {379, "RTD", xls::kVariableArgs}};
  for (const Row& r : rows) {
    const xls::FunctionEntry* f = xls::function_by_number(r.number);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name, r.name);
    EXPECT_EQ(f->arg_count, r.args);
  }
}

}  // namespace
}  // namespace tabryn
