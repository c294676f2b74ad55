// Conversion of formula text to and from the form stored in files.
#include "tabryn/xlsx/formula_text.h"

#include <vector>

#include "tabryn/formula/expr.h"
#include "tabryn/formula/parser.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/xlsx/future_functions.h"

namespace tabryn::xlsx {

namespace {

// Marks LET and LAMBDA parameter names in the file form, for example `x` becomes `_xlpm.x`.
constexpr std::string_view kParamPrefix = "_xlpm.";

// Only ASCII letters are folded, so "x" matches "X", but other bytes, including UTF-8 sequences,
// must be equal.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Parameter scopes as a tree of nodes: each scope is a node whose chain of parents lists the names
// in force. Scopes only grow within one call, so snapshots are just node indices.
struct Scopes {
  // `parent` is the index of the enclosing node, or -1 at the outermost end of the chain.
  struct Node {
    std::string name;
    int parent;
  };
  std::vector<Node> nodes;
  // Nodes are only appended, so indices returned earlier stay valid as scopes that other work
  // entries still hold.
  int push(std::string name, int parent) {
    nodes.push_back({std::move(name), parent});
    return int(nodes.size()) - 1;
  }
  // Walks from `scope` up through the parents to -1. A scope of -1 holds nothing, so it returns
  // false.
  bool holds(int scope, std::string_view name) const {
    for (int s = scope; s >= 0; s = nodes[size_t(s)].parent) {
      if (ascii_iequal(nodes[size_t(s)].name, name)) return true;
    }
    return false;
  }
};

// TrimLeading gives 1, TrimTrailing gives 2, and anything else gives 3. The same code is passed as
// both trailing TRIMRANGE arguments.
double trim_code(UnaryOp op) {
  switch (op) {
    case UnaryOp::TrimLeading:
      return 1;
    case UnaryOp::TrimTrailing:
      return 2;
    default:
      return 3;
  }
}

// The file form of one node whose children are already in file form.
Expr file_form_node(Expr e) {
  switch (e.kind()) {
    case ExprKind::Call:
      // A future function gets its prefixed file name, so XLOOKUP becomes `_xlfn.XLOOKUP`. Names
      // not in the table keep their text.
      if (auto file_name = future_function_file_name(e.call_name())) e.call_name_mut() = std::move(*file_name);
      return e;
    case ExprKind::Unary:
      switch (e.unary_op()) {
        case UnaryOp::At: {
          std::vector<Expr> args;
          args.push_back(std::move(e.operand_mut()));
          return Expr::call("_xlfn.SINGLE", std::move(args));
        }
        case UnaryOp::Spill: {
          // A spill applied to an error literal drops the operator and keeps only the error.
          if (e.operand().is(ExprKind::Error)) return std::move(e.operand_mut());
          std::vector<Expr> args;
          args.push_back(std::move(e.operand_mut()));
          return Expr::call("_xlfn.ANCHORARRAY", std::move(args));
        }
        case UnaryOp::TrimLeading:
        case UnaryOp::TrimTrailing:
        // A trim-all on A1:B5 becomes `_xlfn.TRIMRANGE(A1:B5,3,3)`.
        case UnaryOp::TrimAll: {
          double n = trim_code(e.unary_op());
          std::vector<Expr> args;
          args.push_back(std::move(e.operand_mut()));
          args.push_back(Expr::number(n));
          args.push_back(Expr::number(n));
          return Expr::call("_xlfn.TRIMRANGE", std::move(args));
        }
        case UnaryOp::Neg:
        case UnaryOp::Plus:
        case UnaryOp::Percent:
          return e;
      }
      return e;
    case ExprKind::StructRef:
      // A structured reference is replaced by a plain name node holding its written text.
      return Expr::name(e.as_struct_ref().write_text(false));
    default:
      return e;
  }
}

// Removes at most one leading '='.
std::string_view drop_equals(std::string_view text) {
  if (!text.empty() && text[0] == '=') text.remove_prefix(1);
  return text;
}

}  // namespace

// Walks the tree with an explicit work stack. Each entry pairs a node with the scope node in force
// there. The names in `scope` are chained as the outer scope, so a formula inside an enclosing
// LAMBDA body sees those names too.
Expr prefix_lambda_parameters(Expr tree, std::span<const std::string> scope) {
  // Most formulas have no LET or LAMBDA and no scope: nothing to rename.
  if (scope.empty()) {
    // Fast path: with no outer names and no LET or LAMBDA anywhere, nothing can need the prefix.
    bool any = false;
    for (auto n : tree.function_names()) any = any || n == "LET" || n == "LAMBDA";
    if (!any) return tree;
  }
  Scopes scopes;
  int root = -1;
  for (const auto& s : scope) root = scopes.push(s, root);
  std::vector<std::pair<Expr*, int>> work;
  work.emplace_back(&tree, root);
  while (!work.empty()) {
    auto [e, sc] = work.back();
    work.pop_back();
    switch (e->kind()) {
      case ExprKind::Name:
        if (scopes.holds(sc, e->as_name())) e->name_mut() = std::string(kParamPrefix) + e->as_name();
        break;
      case ExprKind::Call: {
        const std::string& fn = e->call_name();
        bool lambda = fn == "LAMBDA";
        if (lambda || fn == "LET") {
          auto& args = e->args_mut();
          // The last argument is the body and is never taken as a parameter, even when it is a
          // bare name.
          size_t last = args.empty() ? 0 : args.size() - 1;
          int cur = sc;
          std::optional<std::string> pending;
          for (size_t i = 0; i < args.size(); ++i) {
            Expr& a = args[i];
            // Every name but the last is a parameter in LAMBDA. In LET only even positions
            // qualify, because odd positions hold values. A non-name in a parameter position is
            // walked as an ordinary expression.
            bool param = i < last && a.is(ExprKind::Name) && (lambda || i % 2 == 0);
            if (param) {
              std::string own = a.as_name();
              a.name_mut() = std::string(kParamPrefix) + own;
              // A LAMBDA parameter enters scope at once, so later parameters and the body see it.
              // A LET name waits until its value has been queued. For LET(x,1,x+1), the value 1 is
              // walked in the outer scope and `x+1` becomes `_xlpm.x+1`.
              if (lambda) {
                cur = scopes.push(std::move(own), cur);
              } else {
                pending = std::move(own);
              }
            } else {
              work.emplace_back(&a, cur);
              if (pending) {
                cur = scopes.push(std::move(*pending), cur);
                pending.reset();
              }
            }
          }
        } else {
          // Calling a name that is a parameter in scope, such as `f(2)` inside LAMBDA(f,…),
          // prefixes the called name too.
          if (scopes.holds(sc, fn)) e->call_name_mut() = std::string(kParamPrefix) + fn;
          for (auto& a : e->args_mut()) work.emplace_back(&a, sc);
        }
        break;
      }
      case ExprKind::CallExpr:
        work.emplace_back(&e->callee_mut(), sc);
        for (auto& a : e->args_mut()) work.emplace_back(&a, sc);
        break;
      case ExprKind::Unary:
        work.emplace_back(&e->operand_mut(), sc);
        break;
      case ExprKind::Binary:
        work.emplace_back(&e->left_mut(), sc);
        work.emplace_back(&e->right_mut(), sc);
        break;
      case ExprKind::Paren:
        work.emplace_back(&e->inner_mut(), sc);
        break;
      default:
        break;
    }
  }
  return tree;
}

std::string expr_to_file_text(Expr tree) {
  // `map_refs` with `file_form_node` rewrites each node. The helper relies on the children already
  // being in file form.
  Expr out = std::move(tree).map_refs([](Expr e) { return file_form_node(std::move(e)); });
  return out.to_text();
}

std::string formula_to_file(std::string_view text) {
  std::string_view body = drop_equals(text);
  auto tree = formula::parse(body);
  // Text that does not parse is kept as written, minus the leading '='.
  if (!tree) return std::string(body);
  return expr_to_file_text(prefix_lambda_parameters(std::move(*tree)));
}

std::string cell_formula_to_file(const Formula& formula) {
  std::optional<Expr> tree = formula.to_expr();
  // A formula that yields no tree is written as its stored text, unchanged.
  if (!tree) return formula.text;
  return expr_to_file_text(prefix_lambda_parameters(std::move(*tree)));
}

std::string strip_parameter_prefix(std::string_view text) {
  // Byte 6 must start a character (or be the end), and the prefix matches ignoring ASCII case.
  if (text.size() < kParamPrefix.size()) return std::string(text);
  // When byte 6 is a UTF-8 continuation byte, the split would fall inside a character, so the text
  // is kept whole. Otherwise "_xlpm.x" and "_XLPM.x" both give "x", and text shorter than the
  // prefix is unchanged.
  if (text.size() > kParamPrefix.size() && (static_cast<unsigned char>(text[6]) & 0xC0) == 0x80) {
    return std::string(text);
  }
  if (!ascii_iequal(text.substr(0, kParamPrefix.size()), kParamPrefix)) return std::string(text);
  return std::string(text.substr(kParamPrefix.size()));
}

// Strips the prefix from every name and call name, whatever its scope, so any file name starting
// with `_xlpm.` loses it on reading.
std::string formula_from_file(std::string_view text) {
  std::string_view body = drop_equals(text);
  auto tree = formula::parse(body);
  if (!tree) return std::string(body);
  Expr out = std::move(*tree).map_refs([](Expr e) {
    if (e.is(ExprKind::Name)) {
      e.name_mut() = strip_parameter_prefix(e.as_name());
    } else if (e.is(ExprKind::Call)) {
      e.call_name_mut() = strip_parameter_prefix(e.call_name());
    }
    return e;
  });
  return out.to_text();
}

}  // namespace tabryn::xlsx
