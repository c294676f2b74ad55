/*
 * Checks the formula tokenizer against tables of formula bodies and the token descriptions they
 * must give. kinds() turns each body into one comparable string, either the joined token
 * descriptions or the error message with its byte position, so every case is a single string
 * compare. The tests cover ordinary splitting, localized separators, error messages with their
 * positions, token offsets in bytes, and the identifier and cell-name helpers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabryn/formula/token.h"

namespace tabryn {
namespace {

// Token descriptions joined by " ", with the Eof left out.
std::string kinds(std::string_view body, bool localized = false) {
  auto r = formula::tokenize(body, localized);
  // A failure becomes text such as "error: unexpected character `~` @2" for "1+~", so error cases
  // share the success tables.
  if (!r) return "error: " + r.error().message + " @" + std::to_string(r.error().position);
  std::string out;
  for (const Token& t : *r) {
    // Stops at the first Eof, so nothing after it reaches the output, and an empty body gives "".
    if (t.kind == TokenKind::Eof) break;
    if (!out.empty()) out += ' ';
    out += t.describe();
  }
  return out;
}

TEST(Tokenizer, SplitsFormulaBodies) {
  struct Case {
    const char* body;
    const char* expected;
  };
  const Case cases[] = {
      {"SUM(A1:B2)", "Func(\"SUM\") Word(\"A1\") Colon Word(\"B2\") `)`"},
      {"SUM (1)", "Word(\"SUM\") Space LParen Number(1.0) `)`"},
      {"1:3", "Word(\"1\") Colon Number(3.0)"},
      {"$1:$3", "Word(\"$1\") Colon Word(\"$3\")"},
      {"1.5", "Number(1.5)"},
      {".5+1E-3", "Number(0.5) Op(\"+\") Number(0.001)"},
      {"1e20+1e-5", "Number(1e20) Op(\"+\") Number(1e-5)"},
      {"1:A", "Number(1.0) Colon Word(\"A\")"},
      {"A1.:B5", "Word(\"A1\") Trim(Leading) Word(\"B5\")"},
      {"A1:.B5", "Word(\"A1\") Trim(Trailing) Word(\"B5\")"},
      {"A1.:.B5", "Word(\"A1\") Trim(All) Word(\"B5\")"},
      {"1.:5", "Word(\"1\") Trim(Leading) Number(5.0)"},
      {"A1#", "Word(\"A1\") Op(\"#\")"},
      {"#n/a", "Error(NA)"},
      {"#N/Ax", "Error(NA) Word(\"x\")"},
      {"#getting_data", "Error(GettingData)"},
      {"'Jan:Mar'!A1", "Sheet(\"Jan\", Some(\"Mar\")) Word(\"A1\")"},
      {"'It''s'!A1", "Sheet(\"It's\", None) Word(\"A1\")"},
      {"Sheet1:Sheet3!A1", "Sheet(\"Sheet1\", Some(\"Sheet3\")) Word(\"A1\")"},
      {"A1:Sheet1!B2", "Word(\"A1\") Colon Sheet(\"Sheet1\", None) Word(\"B2\")"},
      {"Table1[[#Headers],[A]]", "Word(\"Table1\") Struct(\"[#Headers],[A]\")"},
      {"T[a']b]", "Word(\"T\") Struct(\"a']b\")"},
      {"TRUE", "Bool(true)"},
      {"true(", "Func(\"true\")"},
      {"TRUE[x]", "Word(\"TRUE\") Struct(\"x\")"},
      {"\"a\"\"b\"", "Text(\"a\\\"b\")"},
      {"{1,2;3}", "LBrace Number(1.0) `,` Number(2.0) Semicolon Number(3.0) RBrace"},
      {"a<=b<>c>=d", "Word(\"a\") Op(\"<=\") Word(\"b\") Op(\"<>\") Word(\"c\") Op(\">=\") Word(\"d\")"},
      {"Données!A1", "Sheet(\"Données\", None) Word(\"A1\")"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // Every case runs through one EXPECT_EQ, so the trace names the body that failed.
    SCOPED_TRACE(c.body);
    EXPECT_EQ(kinds(c.body), c.expected);
  }
}

TEST(Tokenizer, LocalizedSeparators) {
  // In localized mode the comma is the decimal point, giving Number(1.5), and the semicolon
  // separates arguments, shown as `,`.
  EXPECT_EQ(kinds("SUMA(1,5;2)", true), "Func(\"SUMA\") Number(1.5) `,` Number(2.0) `)`");
  // Here the backslash separates array columns (shown as `,`) and the semicolon separates rows.
  EXPECT_EQ(kinds("{1\\2;3\\4}", true),
            "LBrace Number(1.0) `,` Number(2.0) Semicolon Number(3.0) `,` Number(4.0) RBrace");
  // A comma that is not part of a number is rejected at byte 1.
  EXPECT_EQ(kinds("a,b", true), "error: unexpected character `,` @1");
}

TEST(Tokenizer, ErrorsCarryMessageAndPosition) {
  struct Case {
    const char* body;
    const char* expected;
  };
  const Case cases[] = {
      {"A1 #", "error: unknown error literal @3"},
      {"#CIRC!", "error: unknown error literal @0"},
      {"'abc'", "error: expected ! after sheet name @5"},
      {"'abc'x", "error: expected ! after sheet name @5"},
      {"'abc", "error: unterminated sheet name @0"},
      {"1+\"abc", "error: unterminated text @2"},
      {"x[a", "error: unbalanced [ @1"},
      {"1+~", "error: unexpected character `~` @2"},
      {"1+€", "error: unexpected character `€` @2"},
      {"1e999", "error: bad number `1e999` @0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(kinds(c.body), c.expected);
  }
}

TEST(Tokenizer, PositionsAreByteOffsets) {
  auto r = formula::tokenize("\"é\"+A1", false);
  ASSERT_TRUE(r);
  // Text, Op, Word, then Eof.
  ASSERT_EQ(r->size(), 4u);
  EXPECT_EQ((*r)[0].end, 4u);  // the quoted text holds a two-byte character
  EXPECT_EQ((*r)[1].start, 4u);
  // The text takes bytes 0 to 3 and "+" takes byte 4, so A1 starts at 5 and the Eof at 7 is the
  // body's byte length.
  EXPECT_EQ((*r)[2].start, 5u);
  EXPECT_EQ((*r)[3].kind, TokenKind::Eof);
  EXPECT_EQ((*r)[3].start, 7u);
}

TEST(Tokenizer, IdentifierHelpers) {
  EXPECT_TRUE(formula::is_ident_char(U'é'));
  EXPECT_TRUE(formula::is_ident_char(U'٣'));  // Arabic-Indic digit three
  EXPECT_TRUE(formula::is_ident_char('?'));
  EXPECT_FALSE(formula::is_ident_char('-'));
  EXPECT_FALSE(formula::is_ident_char(U' '));
  // A column alone, a row alone or a column with a row counts as a cell, with optional "$" signs.
  for (const char* yes : {"A1", "$A$1", "XFD9", "A", "$C", "12", "$12"}) EXPECT_TRUE(formula::looks_like_cell(yes)) << yes;
  for (const char* no : {"", "$", "ABCD1", "A1B", "A$", "1A"}) EXPECT_FALSE(formula::looks_like_cell(no)) << no;
}

}  // namespace
}  // namespace tabryn
