// The formula tokenizer: a formula body (the text after its "=") split into positioned tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/core/value.h"
#include "tabryn/formula/parse_error.h"

namespace tabryn {

enum class TokenKind : uint8_t {
  Number,     // number
  Text,       // text (doubled quotes undoubled)
  Bool,       // boolean
  Error,      // error
  Word,       // text: a cell or range corner, a name, a row number before ":"
  Sheet,      // text = first sheet, text2 = last sheet when has_last ("Sheet1!", "'Jan:Mar'!")
  Func,       // text = function name as written (the "(" belongs to the token)
  Struct,     // text = content between "[" and its matching "]"
  Op,         // text = "+" "-" "*" "/" "^" "&" "=" "<>" "<" ">" "<=" ">=" "%" "@" "#"
  LParen,
  RParen,
  LBrace,
  RBrace,
  Comma,
  Semicolon,
  Colon,
  Trim,       // trim
  Space,
  Eof
};

enum class TrimKind : uint8_t { Leading, Trailing, All };

struct Token {
  TokenKind kind = TokenKind::Eof;
  size_t start = 0;  // byte offset of the first byte in the body
  size_t end = 0;    // byte offset just past the last byte
  double number = 0;
  bool boolean = false;
  bool has_last = false;  // Sheet: a last sheet was given
  CellError error = CellError::Null;
  TrimKind trim = TrimKind::Leading;
  std::string text;
  std::string text2;

  // The text naming the token in parse messages: "`)`", "`,`", "end of formula", "LParen",
  // "Number(2.0)", "Word(\"A1\")", "Sheet(\"Jan\", Some(\"Mar\"))", "Error(Div0)", "Trim(All)".
  std::string describe() const;
};

namespace formula {

// Tokenizes a formula body. `localized` selects the localised convention (decimal ",", argument
// separator ";", array column separator "\"). On success the list ends with one Eof token; the first
// error ends tokenizing.
std::expected<std::vector<Token>, ParseError> tokenize(std::string_view body, bool localized);

// Letters and digits in the Unicode sense, and "$", ".", "?", "\", "_".
bool is_ident_char(char32_t c) noexcept;
// After one optional "$": one to three ASCII letters, an optional "$" and digits; or digits only.
bool looks_like_cell(std::string_view text) noexcept;

}  // namespace formula
}  // namespace tabryn
