// The formula printer: an expression tree back to canonical formula text. Works from an explicit
// stack of pending pieces, so no depth of tree (left spines, unary chains, nested right operands)
// reaches the call stack.
#include "tabryn/formula/printer.h"

#include <string>
#include <vector>

#include "expr_access.h"
#include "tabryn/core/cell_ref.h"
#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"
#include "tabryn/formula/expr.h"
#include "unicode_props.h"

namespace tabryn {

namespace formula {

// Returns true when the name is empty, starts with an ASCII digit, holds any code point other than
// '.', '_' or one that detail::is_alphanumeric accepts, is consumed entirely by
// core::parse_cell_prefix, or equals TRUE or FALSE in any ASCII case.
bool needs_sheet_quotes(std::string_view name) {
  if (name.empty()) return true;
  if (name[0] >= '0' && name[0] <= '9') return true;
  // utf8_next advances i past each code point, so the loop judges whole code points rather than
  // single bytes.
  for (size_t i = 0; i < name.size();) {
    char32_t c = core::utf8_next(name, i);
    if (c == '.' || c == '_') continue;
    if (!detail::is_alphanumeric(c)) return true;
  }
  // A name that is read in full as a cell address must be quoted, or its text would be taken for a
  // reference.
  if (auto p = core::parse_cell_prefix(name); p && p->rest.empty()) return true;
  return core::ascii_iequals(name, "true") || core::ascii_iequals(name, "false");
}

namespace {
// Wraps the text in apostrophes and doubles each inner one, so Bob's becomes 'Bob''s'; going byte
// by byte is enough because an apostrophe byte never occurs inside a multi-byte UTF-8 sequence.
void append_quoted(std::string& out, std::string_view text) {
  out += '\'';
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
}
}  // namespace

std::string quote_sheet_name(std::string_view name) {
  if (!needs_sheet_quotes(name)) return std::string(name);
  std::string out;
  append_quoted(out, name);
  return out;
}

// None appends nothing, not even '!'. For a span, one pair of quotes wraps the whole first:last
// text, so Jan:My Sheet becomes 'Jan:My Sheet'!.
void append_sheet_prefix(std::string& out, const SheetQualifier& q) {
  switch (q.kind()) {
    case SheetQualifier::Kind::None:
      return;
    case SheetQualifier::Kind::Single:
      if (needs_sheet_quotes(q.first())) {
        append_quoted(out, q.first());
      } else {
        out += q.first();
      }
      out += '!';
      return;
    case SheetQualifier::Kind::Span: {
      std::string both;
      both.reserve(q.first().size() + q.last().size() + 1);
      both += q.first();
      both += ':';
      both += q.last();
      // If either end needs quotes, both ends are quoted together.
      if (needs_sheet_quotes(q.first()) || needs_sheet_quotes(q.last())) {
        append_quoted(out, both);
      } else {
        out += both;
      }
      out += '!';
      return;
    }
  }
}

std::string sheet_prefix(const SheetQualifier& q) {
  std::string out;
  append_sheet_prefix(out, q);
  return out;
}

}  // namespace formula

namespace {

// binary_text indexes this table by the numeric value of BinaryOp, so the entries must stay in the
// same order as that enum.
constexpr std::string_view kBinaryText[] = {"+", "-", "*", "/", "^", "&", "=", "<>",
                                            "<", ">", "<=", ">=", ":", ",", " "};

std::string_view binary_text(BinaryOp op) { return kBinaryText[static_cast<size_t>(op)]; }

// Any operator other than the two named here gets the both-sides form.
std::string_view trim_text(UnaryOp op) {
  switch (op) {
    case UnaryOp::TrimLeading:
      return ".:";
    case UnaryOp::TrimTrailing:
      return ":.";
    default:
      return ".:.";
  }
}

// The closing piece of TRIMRANGE(x,n,n) for each trim operator.
std::string_view trimrange_tail(UnaryOp op) {
  switch (op) {
    case UnaryOp::TrimLeading:
      return ",1,1)";
    case UnaryOp::TrimTrailing:
      return ",2,2)";
    default:
      return ",3,3)";
  }
}

// A pending piece of output: a node to print, or a fixed text when `node` is null.
struct Piece {
  const Expr* node;
  std::string_view text;
};

// Splits at the last '!' and quotes only the part before it when needed, so My Sheet!Total becomes
// 'My Sheet'!Total; a name without '!' is appended unchanged.
void append_name(std::string& out, const std::string& name) {
  size_t bang = name.rfind('!');
  if (bang == std::string::npos) {
    out += name;
    return;
  }
  out += formula::quote_sheet_name(std::string_view(name).substr(0, bang));
  out += std::string_view(name).substr(bang);
}

// Pushes the pieces of a list "a,b,c" followed by `close`, in reverse so that they pop in order.
void push_list(std::vector<Piece>& stack, const std::vector<Expr>& items, std::string_view close) {
  // The close text is pushed first so that it pops last; for items a,b,c the pops give a , b , c
  // close. An empty list leaves only the close text.
  stack.push_back({nullptr, close});
  for (size_t k = items.size(); k-- > 0;) {
    stack.push_back({&items[k], {}});
    if (k > 0) stack.push_back({nullptr, ","});
  }
}

}  // namespace

// Prints without recursion. Pieces pop in LIFO order, so each case pushes its parts in reverse.
// Text written straight into out comes before anything the case pushes. The tree is only read, so
// the child pointers on the stack stay valid.
void Expr::write_text(std::string& out) const {
  std::vector<Piece> stack{{this, {}}};
  while (!stack.empty()) {
    Piece p = stack.back();
    stack.pop_back();
    if (!p.node) {
      out += p.text;
      continue;
    }
    const Expr& e = *p.node;
    switch (e.kind()) {
      case ExprKind::Number:
        // Numbers go through core::format_general_exact.
        out += core::format_general_exact(e.as_number());
        break;
      case ExprKind::Text:
        // Inner double quotes are doubled, so the text say "hi" prints as "say ""hi""".
        out += '"';
        for (char c : e.as_text()) {
          if (c == '"') out += '"';
          out += c;
        }
        out += '"';
        break;
      case ExprKind::Bool:
        out += e.as_bool() ? "TRUE" : "FALSE";
        break;
      case ExprKind::Error:
        out += cell_error_text(e.as_error());
        break;
      // Prints rows separated by ';' and cells by ','; for example {1,2;3,4}.
      case ExprKind::Array: {
        const Rows& rows = e.as_array();
        out += '{';
        stack.push_back({nullptr, "}"});
        // Both loops run backwards so that row 0, column 0 pops first.
        for (size_t r = rows.size(); r-- > 0;) {
          for (size_t c = rows[r].size(); c-- > 0;) {
            stack.push_back({&rows[r][c], {}});
            if (c > 0) stack.push_back({nullptr, ","});
          }
          if (r > 0) stack.push_back({nullptr, ";"});
        }
        break;
      }
      case ExprKind::Ref:
        e.as_ref().append_a1(out, ":");
        break;
      case ExprKind::Name:
        append_name(out, e.as_name());
        break;
      case ExprKind::StructRef:
        e.as_struct_ref().append_text(out, true);
        break;
      case ExprKind::Unary: {
        UnaryOp op = e.unary_op();
        const Expr& x = e.operand();
        switch (op) {
          // The prefix operators write their sign now, before their operand pops.
          case UnaryOp::Neg:
            out += '-';
            stack.push_back({&x, {}});
            break;
          case UnaryOp::Plus:
            out += '+';
            stack.push_back({&x, {}});
            break;
          case UnaryOp::At:
            out += '@';
            stack.push_back({&x, {}});
            break;
          case UnaryOp::Percent:
            // The suffix is pushed beneath the operand, so it prints after it.
            stack.push_back({nullptr, "%"});
            stack.push_back({&x, {}});
            break;
          case UnaryOp::Spill:
            // A deleted reference (#REF!) loses its spill marker.
            if (!x.is(ExprKind::Error)) stack.push_back({nullptr, "#"});
            stack.push_back({&x, {}});
            break;
          case UnaryOp::TrimLeading:
          case UnaryOp::TrimTrailing:
          case UnaryOp::TrimAll:
            // An error operand prints alone with no trim marker. A non-cell reference gets the
            // marker in place of its ':', so A1:B5 with TrimAll prints A1.:.B5. A Range node
            // prints as left, marker, right. Anything else, a single cell among them, prints as a
            // function call: TrimTrailing of A1 gives TRIMRANGE(A1,2,2).
            if (x.is(ExprKind::Error)) {
              stack.push_back({&x, {}});
            } else if (x.is(ExprKind::Ref) && x.as_ref().kind != RefKind::Cell) {
              x.as_ref().append_a1(out, trim_text(op));
            } else if (x.is(ExprKind::Binary) && x.binary_op() == BinaryOp::Range) {
              stack.push_back({&x.right(), {}});
              stack.push_back({nullptr, trim_text(op)});
              stack.push_back({&x.left(), {}});
            } else {
              out += "TRIMRANGE(";
              stack.push_back({nullptr, trimrange_tail(op)});
              stack.push_back({&x, {}});
            }
            break;
        }
        break;
      }
      case ExprKind::Binary:
        // The left operand is pushed last so it prints first. No parentheses are added here;
        // grouping appears only where the tree holds Paren nodes.
        stack.push_back({&e.right(), {}});
        stack.push_back({nullptr, binary_text(e.binary_op())});
        stack.push_back({&e.left(), {}});
        break;
      case ExprKind::Call:
        // The name and '(' are written at once; the arguments and ')' come off the stack.
        out += e.call_name();
        out += '(';
        push_list(stack, e.args(), ")");
        break;
      case ExprKind::CallExpr:
        // The callee may be any expression, so it is printed as a node of its own, followed by '('
        // and the argument list.
        push_list(stack, e.args(), ")");
        stack.push_back({nullptr, "("});
        stack.push_back({&e.callee(), {}});
        break;
      case ExprKind::Missing:
        // Prints nothing, so an empty argument slot shows as adjacent commas, as in f(a,,b).
        break;
      case ExprKind::Paren:
        out += '(';
        stack.push_back({nullptr, ")"});
        stack.push_back({&e.inner(), {}});
        break;
    }
  }
}

std::string Expr::to_text() const {
  std::string out;
  write_text(out);
  return out;
}

}  // namespace tabryn
