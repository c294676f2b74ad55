// The formula parser: precedence climbing over the token list. Left-associative chains are built in a
// loop, so a formula of many operands joined by one operator costs no stack per operator; nesting
// (parentheses, arguments, prefix operators, right operands) is limited to kMaxParseDepth.
#include "tabryn/formula/parser.h"

#include <charconv>
#include <cmath>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/text.h"
#include "tabryn/formula/localise.h"
#include "tabryn/formula/token.h"

namespace tabryn::formula {

namespace {

using Result = std::expected<Expr, ParseError>;

// Wraps a message and a byte offset into the body as the error side of a result, so every failure
// path can return it directly.
std::unexpected<ParseError> fail(std::string message, size_t pos) {
  return std::unexpected(ParseError{std::move(message), pos});
}

// A word counts as a cell only when the cell-prefix parser consumes all of it: "A1" qualifies, a
// word with text left after the address does not.
bool is_exact_cell(std::string_view w) {
  auto p = core::parse_cell_prefix(w);
  return p && p->rest.empty();
}

// Expects a word that is_exact_cell accepts; the prefix result is read without a check.
CellAddr cell_addr(std::string_view w) {
  auto p = core::parse_cell_prefix(w);
  return CellAddr{p->row, p->col, p->row_abs, p->col_abs};
}

// After any leading "$"s, one to three letters naming a column A..XFD.
std::optional<std::pair<uint32_t, bool>> parse_col_text(std::string_view t) {
  // Only the first character sets the absolute flag, and every leading "$" is skipped, so "$$B"
  // gives column B, absolute.
  bool abs = !t.empty() && t[0] == '$';
  while (!t.empty() && t[0] == '$') t.remove_prefix(1);
  auto c = core::parse_column_letters(t);
  if (!c) return std::nullopt;
  return std::pair{*c, abs};
}

UnaryOp trim_op(TrimKind k) {
  switch (k) {
    case TrimKind::Leading:
      return UnaryOp::TrimLeading;
    case TrimKind::Trailing:
      return UnaryOp::TrimTrailing;
    case TrimKind::All:
      return UnaryOp::TrimAll;
  }
  return UnaryOp::TrimAll;
}

struct BinInfo {
  BinaryOp op;
  int power;
};

// Binding powers: comparisons 10, concatenation 20, addition and subtraction 30, multiplication
// and division 40, power 50, union 80, intersection (a kept space) 85, range 90. Percent (70) and
// the prefix operators (60, 95) are handled in parse_expr and parse_primary. A comma is an
// operator only when comma_union is set, as inside parentheses; in argument lists it separates
// arguments.
std::optional<BinInfo> binary_of(const Token& t, bool comma_union) {
  switch (t.kind) {
    case TokenKind::Op: {
      const std::string& s = t.text;
      if (s == "=") return BinInfo{BinaryOp::Eq, 10};
      if (s == "<>") return BinInfo{BinaryOp::Ne, 10};
      if (s == "<") return BinInfo{BinaryOp::Lt, 10};
      if (s == ">") return BinInfo{BinaryOp::Gt, 10};
      if (s == "<=") return BinInfo{BinaryOp::Le, 10};
      if (s == ">=") return BinInfo{BinaryOp::Ge, 10};
      if (s == "&") return BinInfo{BinaryOp::Concat, 20};
      if (s == "+") return BinInfo{BinaryOp::Add, 30};
      if (s == "-") return BinInfo{BinaryOp::Sub, 30};
      if (s == "*") return BinInfo{BinaryOp::Mul, 40};
      if (s == "/") return BinInfo{BinaryOp::Div, 40};
      if (s == "^") return BinInfo{BinaryOp::Pow, 50};
      return std::nullopt;
    }
    case TokenKind::Comma:
      if (comma_union) return BinInfo{BinaryOp::Union, 80};
      return std::nullopt;
    case TokenKind::Space:
      return BinInfo{BinaryOp::Intersect, 85};
    case TokenKind::Colon:
      return BinInfo{BinaryOp::Range, 90};
    default:
      return std::nullopt;
  }
}

// Only these kinds take a following "(" as a call on the expression itself.
bool callable(const Expr& e) {
  return e.is(ExprKind::Name) || e.is(ExprKind::Call) || e.is(ExprKind::CallExpr) || e.is(ExprKind::Paren);
}

struct Parser {
  std::vector<Token> tokens;  // ends with Eof
  size_t pos = 0;
  uint32_t depth = 0;
  bool localized = false;

  // Reading past the end returns the last token, which is always Eof after tokenizing and space
  // filtering, so lookahead never leaves the list.
  const Token& cur() const { return pos < tokens.size() ? tokens[pos] : tokens.back(); }
  const Token& peek(size_t k) const { return pos + k < tokens.size() ? tokens[pos + k] : tokens.back(); }

  static std::unexpected<ParseError> unexpected_token(const Token& t) {
    return fail("unexpected " + t.describe(), t.start);
  }

  // Decrements on every exit, error returns included, so depth counts only the parse_expr calls
  // still open.
  struct DepthGuard {
    uint32_t& d;
    ~DepthGuard() { --d; }
  };

  // Precedence climbing: one primary, then a loop over postfix and infix operators whose power is
  // at least min. Each right operand is parsed with power + 1, which makes every binary operator
  // left-associative: in 1-2-3 the right side of the first "-" is parsed with min 31, stops at the
  // second "-" (30), and the loop builds (1-2)-3.
  Result parse_expr(int min, bool comma_union) {
    ++depth;
    DepthGuard guard{depth};
    if (depth > kMaxParseDepth) return fail("formula is nested too deeply", cur().start);
    Result left = parse_primary(comma_union);
    if (!left) return left;
    for (;;) {
      const Token& t = cur();
      if (t.kind == TokenKind::Op && t.text == "%") {
        // Percent binds at 70 and applies to the whole left side built so far; only right operands
        // of union, intersection and range and the "@" operand ask for more, so in A1:B1% the
        // range's right side stops and "%" applies to the range.
        if (min > 70) break;
        ++pos;
        *left = Expr::unary(UnaryOp::Percent, std::move(*left));
        continue;
      }
      // A call on an expression is taken at any min, so it binds tighter than every operator.
      if (t.kind == TokenKind::LParen && callable(*left)) {
        ++pos;
        auto args = parse_args();
        if (!args) return std::unexpected(std::move(args.error()));
        *left = Expr::call_expr(std::move(*left), std::move(*args));
        continue;
      }
      // A trim token binds like the range operator (90) and wraps the range in its trim node;
      // make_binary folds two plain cells into one area reference inside that node.
      if (t.kind == TokenKind::Trim) {
        if (min > 90) break;
        UnaryOp op = trim_op(t.trim);
        ++pos;
        Result right = parse_expr(91, comma_union);
        if (!right) return right;
        *left = Expr::unary(op, make_binary(BinaryOp::Range, std::move(*left), std::move(*right)));
        continue;
      }
      // Any token that is not an operator here, or binds less tightly than min, ends this level
      // and is left for the caller.
      auto bin = binary_of(t, comma_union);
      if (!bin || bin->power < min) break;
      ++pos;
      Result right = parse_expr(bin->power + 1, comma_union);
      if (!right) return right;
      *left = make_binary(bin->op, std::move(*left), std::move(*right));
    }
    return left;
  }

  // The token is consumed first; the reference stays valid because the token list is never resized
  // while parsing.
  Result parse_primary(bool comma_union) {
    const Token& t = cur();
    ++pos;
    switch (t.kind) {
      case TokenKind::Number:
        return Expr::number(t.number);
      case TokenKind::Text:
        return Expr::text(t.text);
      case TokenKind::Bool:
        return Expr::boolean(t.boolean);
      case TokenKind::Error:
        return Expr::error(t.error);
      case TokenKind::Word:
        // A word followed directly by a bracket is a table name with its structured reference,
        // unless the word is itself a cell address.
        if (cur().kind == TokenKind::Struct && !is_exact_cell(t.text)) {
          const Token& br = cur();
          ++pos;
          return struct_ref(t.text, br);
        }
        return parse_reference(SheetQualifier(), t);
      case TokenKind::Sheet: {
        SheetQualifier q = t.has_last ? SheetQualifier::span(t.text, t.text2) : SheetQualifier::single(t.text);
        const Token& n = cur();
        if (n.kind == TokenKind::Word) {
          ++pos;
          return parse_reference(std::move(q), n);
        }
        // A sheet followed by #REF! yields a plain #REF! error; the sheet is dropped.
        if (n.kind == TokenKind::Error && n.error == CellError::Ref) {
          ++pos;
          return Expr::error(CellError::Ref);
        }
        return fail("expected a reference after the sheet name, found " + n.describe(), n.start);
      }
      case TokenKind::Func:
        return call(t);
      case TokenKind::Struct:
        return struct_ref("", t);
      case TokenKind::Op: {
        // Prefix + and - parse their operand at 60, so they bind tighter than "^" but looser than
        // "%": -2^2 is (-2)^2 and -5% is -(5%). "@" parses at 95, taking little more than a
        // primary: @A1:B2 is (@A1):B2.
        if (t.text == "+" || t.text == "-" || t.text == "@") {
          bool at = t.text == "@";
          UnaryOp op = at ? UnaryOp::At : t.text == "+" ? UnaryOp::Plus : UnaryOp::Neg;
          Result x = parse_expr(at ? 95 : 60, comma_union);
          if (!x) return x;
          return Expr::unary(op, std::move(*x));
        }
        return unexpected_token(t);
      }
      case TokenKind::LParen: {
        // Inside parentheses the comma becomes the union operator and the precedence starts again
        // from 0.
        Result inner = parse_expr(0, true);
        if (!inner) return inner;
        const Token& close = cur();
        if (close.kind != TokenKind::RParen) {
          // A throwaway token supplies the same wording describe() gives for a closing
          // parenthesis.
          Token rp;
          rp.kind = TokenKind::RParen;
          return fail("expected " + rp.describe() + ", found " + close.describe(), close.start);
        }
        ++pos;
        return Expr::paren(std::move(*inner));
      }
      case TokenKind::LBrace:
        return array();
      case TokenKind::RParen:
      case TokenKind::RBrace:
      case TokenKind::Comma:
      case TokenKind::Semicolon:
      case TokenKind::Colon:
      case TokenKind::Trim:
      case TokenKind::Space:
      case TokenKind::Eof:
        return unexpected_token(t);
    }
    return unexpected_token(t);
  }

  Result struct_ref(std::string_view table, const Token& bracket) {
    auto r = parse_struct_ref(table, bracket.text);
    if (!r) return fail(std::move(r.error()), bracket.start);
    return Expr::struct_ref(std::move(*r));
  }

  // The name is normalised first, so prefixed spellings give the same node. With exactly one
  // argument, SINGLE becomes "@", the _TRO_ names become trim nodes, and ANCHORARRAY of a
  // single-cell reference becomes the same spill node as A1#; everything else stays an ordinary
  // call.
  Result call(const Token& func) {
    std::string name = normalize_function_name(func.text);
    auto args = parse_args();
    if (!args) return std::unexpected(std::move(args.error()));
    if (args->size() == 1) {
      Expr& a = (*args)[0];
      if (name == "SINGLE") return Expr::unary(UnaryOp::At, std::move(a));
      if (name == "_TRO_LEADING") return Expr::unary(UnaryOp::TrimLeading, std::move(a));
      if (name == "_TRO_TRAILING") return Expr::unary(UnaryOp::TrimTrailing, std::move(a));
      if (name == "_TRO_ALL") return Expr::unary(UnaryOp::TrimAll, std::move(a));
      if (name == "ANCHORARRAY" && a.is(ExprKind::Ref) && a.as_ref().kind == RefKind::Cell) {
        return Expr::unary(UnaryOp::Spill, std::move(a));
      }
    }
    return Expr::call(std::move(name), std::move(*args));
  }

  // Called just after the opening parenthesis. An empty slot before a comma or the closing
  // parenthesis becomes a Missing argument, so f(1,) has two arguments and f() none. Arguments are
  // parsed without comma union so that commas separate them; the count limit is checked when the
  // list closes.
  std::expected<std::vector<Expr>, ParseError> parse_args() {
    std::vector<Expr> args;
    if (cur().kind == TokenKind::RParen) {
      ++pos;
      return args;
    }
    for (;;) {
      TokenKind k = cur().kind;
      if (k == TokenKind::RParen || k == TokenKind::Comma) {
        args.emplace_back();
      } else {
        Result a = parse_expr(0, false);
        if (!a) return std::unexpected(std::move(a.error()));
        args.push_back(std::move(*a));
      }
      const Token& sep = cur();
      ++pos;
      if (sep.kind == TokenKind::Comma) continue;
      if (sep.kind == TokenKind::RParen) {
        if (args.size() > kMaxCallArgs) return fail("too many arguments", sep.start);
        return args;
      }
      return fail("expected `,` or `)`, found " + sep.describe(), sep.start);
    }
  }

  // Tries in turn: a cell, or an area of two cells joined by ":" or a trim token; a whole-column
  // or whole-row range; otherwise a name. The range forms consume the operator and the second
  // word, and a trim token wraps the result in its trim node.
  Result parse_reference(SheetQualifier q, const Token& word) {
    const std::string& w = word.text;
    const Token& t = cur();
    bool range_op = t.kind == TokenKind::Colon || t.kind == TokenKind::Trim;
    auto wrap = [&](Expr ref) {
      if (t.kind == TokenKind::Trim) return Expr::unary(trim_op(t.trim), std::move(ref));
      return ref;
    };
    if (is_exact_cell(w)) {
      const Token& other = peek(1);
      if (range_op && other.kind == TokenKind::Word && is_exact_cell(other.text)) {
        pos += 2;
        return wrap(Expr::ref(Reference::area(cell_addr(w), cell_addr(other.text), std::move(q))));
      }
      Expr ref = Expr::ref(Reference::cell(cell_addr(w), std::move(q)));
      // A cell followed directly by "#" is the spill form.
      if (t.kind == TokenKind::Op && t.text == "#") {
        ++pos;
        return Expr::unary(UnaryOp::Spill, std::move(ref));
      }
      return ref;
    }
    if (range_op) {
      const Token& other = peek(1);
      std::optional<std::string> other_text;
      // A bare row such as the 3 in 1:3 arrives as a Number token, so a whole number of at least 1
      // is printed back to digits (3.0 gives "3") and tried as row text.
      if (other.kind == TokenKind::Word) {
        other_text = other.text;
      } else if (other.kind == TokenKind::Number && other.number >= 1 && std::floor(other.number) == other.number &&
                 std::isfinite(other.number)) {
        char buf[400];
        auto r = std::to_chars(buf, buf + sizeof buf, other.number, std::chars_format::fixed);
        other_text = std::string(buf, r.ptr);
      }
      if (other_text) {
        // Columns are tried before rows, so A:C is a column range and 1:3 a row range; a mix such
        // as A:3 matches neither and falls through to the name handling.
        auto c1 = parse_col_text(w);
        auto c2 = parse_col_text(*other_text);
        if (c1 && c2) {
          pos += 2;
          return wrap(Expr::ref(Reference::cols(c1->first, c2->first, c1->second, c2->second, std::move(q))));
        }
        auto r1 = parse_row_number(w);
        auto r2 = parse_row_number(*other_text);
        if (r1 && r2) {
          pos += 2;
          return wrap(Expr::ref(Reference::rows(r1->first, r2->first, r1->second, r2->second, std::move(q))));
        }
      }
    }
    // Any other word with one sheet becomes a name carrying its sheet, so Data!Total gives the
    // name "Data!Total"; with a span of sheets it is an error.
    switch (q.kind()) {
      case SheetQualifier::Kind::Span:
        return fail("invalid 3-D reference", word.start);
      case SheetQualifier::Kind::Single: {
        std::string n(q.first());
        n += '!';
        n += w;
        return Expr::name(std::move(n));
      }
      case SheetQualifier::Kind::None:
        break;
    }
    // An unqualified word that starts with a digit cannot be a name.
    if (!w.empty() && w[0] >= '0' && w[0] <= '9') return fail("unexpected `" + w + "`", word.start);
    // A name carrying this prefix, in any case, keeps only what follows it, upper-cased.
    if (core::ascii_istarts_with(w, "_xleta.")) return Expr::name(core::ascii_upper(std::string_view(w).substr(7)));
    return Expr::name(w);
  }

  // Starts with one empty row; a comma adds to the current row and a semicolon starts a new one.
  // Only constants are allowed, a sign applies to the number after it, and in localised mode the
  // Spanish truth words count as booleans. When the brace closes every row must match the first
  // one's length, so {1,2;3} fails, and {} fails at its first element.
  Result array() {
    Expr::Rows rows(1);
    for (;;) {
      const Token& t = cur();
      ++pos;
      Expr element;
      switch (t.kind) {
        case TokenKind::Number:
          element = Expr::number(t.number);
          break;
        case TokenKind::Text:
          element = Expr::text(t.text);
          break;
        case TokenKind::Bool:
          element = Expr::boolean(t.boolean);
          break;
        case TokenKind::Error:
          element = Expr::error(t.error);
          break;
        default: {
          if (t.kind == TokenKind::Op && (t.text == "+" || t.text == "-")) {
            const Token& n = cur();
            if (n.kind != TokenKind::Number) return fail("expected a number in array, found " + n.describe(), n.start);
            ++pos;
            element = Expr::number(t.text == "-" ? -n.number : n.number);
            break;
          }
          if (localized && t.kind == TokenKind::Word) {
            if (auto b = spanish_bool(t.text)) {
              element = Expr::boolean(*b);
              break;
            }
          }
          return fail("array constants may only contain constants, found " + t.describe(), t.start);
        }
      }
      rows.back().push_back(std::move(element));
      const Token& sep = cur();
      ++pos;
      switch (sep.kind) {
        case TokenKind::Comma:
          continue;
        case TokenKind::Semicolon:
          rows.emplace_back();
          continue;
        case TokenKind::RBrace:
          for (const auto& r : rows) {
            if (r.size() != rows[0].size()) return fail("array rows must have the same length", sep.start);
          }
          return Expr::array(std::move(rows));
        default:
          return fail("expected `,`, `;` or `}`, found " + sep.describe(), sep.start);
      }
    }
  }
};

// A space is kept as the intersection operator only between a token that can end an operand
// (these) and one that can start one (the next list); other spaces are dropped, so A1:B5 C3 keeps
// its space and 1 + 2 loses both.
bool kept_before_space(TokenKind k) {
  return k == TokenKind::Error || k == TokenKind::Word || k == TokenKind::Struct || k == TokenKind::RParen;
}

bool kept_after_space(TokenKind k) {
  return k == TokenKind::Error || k == TokenKind::Word || k == TokenKind::Sheet || k == TokenKind::Func ||
         k == TokenKind::LParen;
}

}  // namespace

// Upper-cases the name, then strips the prefixes checked here, the combined prefix first so both
// parts go: "_xlfn.concat" gives "CONCAT". The "_xludf." prefix is kept, in lower case, before the
// upper-cased rest.
std::string normalize_function_name(std::string_view name) {
  std::string up = core::ascii_upper(name);
  std::string_view v = up;
  if (v.starts_with("_XLFN._XLWS.")) return std::string(v.substr(12));
  if (v.starts_with("_XLFN.") || v.starts_with("_XLWS.")) return std::string(v.substr(6));
  if (v.starts_with("_XLUDF.")) return "_xludf." + std::string(v.substr(7));
  return up;
}

// Accepts leading "$"s and one "+", then decimal digits for rows 1..kMaxRows, and returns the
// 0-based row with its absolute flag: "$10" gives (9, true), "0" gives none. It gives up as soon
// as the value passes kMaxRows, so long digit runs cannot overflow.
std::optional<std::pair<uint32_t, bool>> parse_row_number(std::string_view text) {
  bool abs = !text.empty() && text[0] == '$';
  while (!text.empty() && text[0] == '$') text.remove_prefix(1);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
    if (v > kMaxRows) return std::nullopt;
  }
  if (v < 1) return std::nullopt;
  return std::pair{uint32_t(v - 1), abs};
}

// Folds a range of two plain cell references into one area reference that keeps the left sheet; a
// right side with its own sheet keeps the binary Range node.
Expr make_binary(BinaryOp op, Expr left, Expr right) {
  if (op == BinaryOp::Range && left.is(ExprKind::Ref) && right.is(ExprKind::Ref) &&
      left.as_ref().kind == RefKind::Cell && right.as_ref().kind == RefKind::Cell && right.as_ref().sheet.is_none()) {
    const Reference& l = left.as_ref();
    return Expr::ref(Reference::area(l.first, right.as_ref().first, l.sheet));
  }
  return Expr::binary(op, std::move(left), std::move(right));
}

// Strips one leading "=", tokenizes, drops the spaces that are not intersections, parses at min 0
// without comma union and requires the parse to end at Eof, so "=1 2" fails at the 2.
std::expected<Expr, ParseError> parse(std::string_view text, bool localized) {
  if (!text.empty() && text[0] == '=') text.remove_prefix(1);
  auto toks = tokenize(text, localized);
  if (!toks) return std::unexpected(std::move(toks.error()));
  Parser p;
  p.localized = localized;
  p.tokens.reserve(toks->size());
  for (size_t i = 0; i < toks->size(); ++i) {
    Token& t = (*toks)[i];
    if (t.kind == TokenKind::Space) {
      bool keep = !p.tokens.empty() && kept_before_space(p.tokens.back().kind) && i + 1 < toks->size() &&
                  kept_after_space((*toks)[i + 1].kind);
      if (!keep) continue;
    }
    p.tokens.push_back(std::move(t));
  }
  auto result = p.parse_expr(0, false);
  if (!result) return result;
  if (p.cur().kind != TokenKind::Eof) return Parser::unexpected_token(p.cur());
  return result;
}

}  // namespace tabryn::formula
