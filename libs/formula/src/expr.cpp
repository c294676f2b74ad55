// Expression tree nodes: construction, access, and the copy, comparison and destruction that must not
// recurse along deep spines.
#include "tabryn/formula/expr.h"

#include <utility>

#include "expr_access.h"

namespace tabryn {

using A = ExprAccess;

// Every node is as wide as its widest payload; keep that a Reference so small trees stay small.
static_assert(sizeof(Expr) <= 48);

// Children come out in visit order: array elements row by row, left to right; the one child of a
// unary or paren node; left then right of a binary node; the arguments of a call; the callee then
// the arguments of a call-on-expression. An absent child block (a null pointer) yields no child
// rather than a placeholder. A cursor must start at zero and be used with only one node.
Expr* ExprAccess::next_child(Expr& e, Cursor& c) noexcept {
  Node& n = e.node_;
  switch (static_cast<ExprKind>(n.index())) {
    case ExprKind::Array: {
      auto& rows = std::get<Expr::Rows>(n);
      // Here c.i is the row and c.j the column; an exhausted or empty row moves on to the next row
      // with j reset, so rows {{}, {x}} give x at (1, 0) and then null.
      while (c.i < rows.size()) {
        if (c.j < rows[c.i].size()) return &rows[c.i][c.j++];
        ++c.i;
        c.j = 0;
      }
      return nullptr;
    }
    case ExprKind::Unary: {
      auto& u = std::get<UnaryNode>(n);
      // The loop body runs at most once: c.i moves to 1 whether or not the operand exists, so a
      // second call returns null instead of revisiting the child.
      while (c.i == 0) {
        ++c.i;
        if (u.operand) return u.operand.get();
      }
      return nullptr;
    }
    case ExprKind::Binary: {
      auto& b = std::get<BinaryNode>(n);
      // Both sides live in one block, so either both children exist or neither does; c.i counts 0
      // for left and 1 for right.
      if (b.sides && c.i < 2) return &(*b.sides)[c.i++];
      return nullptr;
    }
    case ExprKind::Call: {
      auto& call = std::get<std::unique_ptr<CallNode>>(n);
      if (call && c.i < call->args.size()) return &call->args[c.i++];
      return nullptr;
    }
    case ExprKind::CallExpr: {
      auto& ce = std::get<CallExprNode>(n);
      // Cursor position 0 stands for the callee and argument k sits at position k + 1, hence the
      // subtraction below; when the callee is absent the cursor still moves past 0 and the
      // arguments follow directly.
      if (c.i == 0) {
        ++c.i;
        if (ce.callee) return ce.callee.get();
      }
      if (c.i - 1 < ce.args.size()) return &ce.args[c.i++ - 1];
      return nullptr;
    }
    case ExprKind::Paren: {
      auto& p = std::get<ParenNode>(n);
      while (c.i == 0) {
        ++c.i;
        if (p.inner) return p.inner.get();
      }
      return nullptr;
    }
    case ExprKind::Number:
    case ExprKind::Text:
    case ExprKind::Bool:
    case ExprKind::Error:
    case ExprKind::Ref:
    case ExprKind::Name:
    case ExprKind::StructRef:
    case ExprKind::Missing:
      return nullptr;
  }
  return nullptr;
}

// Asks for the first child with a fresh local cursor; only that cursor advances, so the node is
// left as it was.
bool ExprAccess::has_children(const Expr& e) noexcept {
  Cursor c;
  return next_child(e, c) != nullptr;
}

namespace {

// Moves the children that have children of their own out of `e` onto `stack`; leaf children stay and
// die with their parent without recursion.
void take_deep_children(Expr& e, std::vector<Expr>& stack) {
  // Moving a child out leaves a Missing node in its slot, so the parent later destroys only leaves
  // and placeholders.
  A::Cursor c;
  while (Expr* child = A::next_child(e, c)) {
    if (A::has_children(*child)) stack.push_back(std::move(*child));
  }
}

// A node with the same kind and payload as `src` whose children are Missing placeholders.
Expr shallow_copy(const Expr& src) {
  // The child slots keep the source's shape (row lengths, argument count, presence of each owned
  // block), which lets the copy constructor walk source and destination with two cursors in
  // lockstep and fill every slot.
  Expr out;
  const A::Node& n = A::node(src);
  A::Node& d = A::node(out);
  switch (src.kind()) {
    case ExprKind::Array: {
      const auto& rows = std::get<Expr::Rows>(n);
      Expr::Rows copy;
      copy.reserve(rows.size());
      // Each row gets as many default-constructed (Missing) elements as the source row has.
      for (const auto& r : rows) copy.emplace_back(r.size());
      d = std::move(copy);
      break;
    }
    case ExprKind::Unary: {
      const auto& u = std::get<A::UnaryNode>(n);
      d = A::UnaryNode{u.op, u.operand ? std::make_unique<Expr>() : nullptr};
      break;
    }
    case ExprKind::Binary: {
      const auto& b = std::get<A::BinaryNode>(n);
      d = A::BinaryNode{b.op, b.sides ? std::make_unique<std::array<Expr, 2>>() : nullptr};
      break;
    }
    case ExprKind::Call: {
      const auto& c = std::get<std::unique_ptr<A::CallNode>>(n);
      d = c ? std::make_unique<A::CallNode>(A::CallNode{c->name, std::vector<Expr>(c->args.size())})
            : std::unique_ptr<A::CallNode>();
      break;
    }
    case ExprKind::CallExpr: {
      const auto& c = std::get<A::CallExprNode>(n);
      d = A::CallExprNode{c.callee ? std::make_unique<Expr>() : nullptr, std::vector<Expr>(c.args.size())};
      break;
    }
    case ExprKind::Paren: {
      const auto& p = std::get<A::ParenNode>(n);
      d = A::ParenNode{p.inner ? std::make_unique<Expr>() : nullptr};
      break;
    }
    case ExprKind::Number:
      d.emplace<double>(std::get<double>(n));
      break;
    case ExprKind::Text:
      d.emplace<Value>(std::get<Value>(n));
      break;
    case ExprKind::Bool:
      d.emplace<bool>(std::get<bool>(n));
      break;
    case ExprKind::Error:
      d.emplace<CellError>(std::get<CellError>(n));
      break;
    case ExprKind::Ref:
      d.emplace<Reference>(std::get<Reference>(n));
      break;
    case ExprKind::Name:
      d.emplace<A::NameNode>(std::get<A::NameNode>(n));
      break;
    case ExprKind::StructRef:
      // The payload is a pointer to a const table reference, so the copy shares the same object
      // instead of duplicating it.
      d.emplace<A::StructPtr>(std::get<A::StructPtr>(n));
      break;
    case ExprKind::Missing:
      break;
  }
  return out;
}

// Same kind and payload, ignoring children (child counts included).
bool shallow_equal(const Expr& a, const Expr& b) {
  // Child counts and the presence of child blocks are part of the comparison, so operator== can
  // pair the children of two equal nodes one by one.
  if (a.kind() != b.kind()) return false;
  const A::Node& x = A::node(a);
  const A::Node& y = A::node(b);
  switch (a.kind()) {
    case ExprKind::Number:
      return std::get<double>(x) == std::get<double>(y);
    case ExprKind::Text:
      // Text nodes compare their text only, not the rest of the stored Value.
      return a.as_text() == b.as_text();
    case ExprKind::Bool:
      return std::get<bool>(x) == std::get<bool>(y);
    case ExprKind::Error:
      return std::get<CellError>(x) == std::get<CellError>(y);
    case ExprKind::Array: {
      const auto& r1 = std::get<Expr::Rows>(x);
      const auto& r2 = std::get<Expr::Rows>(y);
      if (r1.size() != r2.size()) return false;
      for (size_t i = 0; i < r1.size(); ++i) {
        if (r1[i].size() != r2[i].size()) return false;
      }
      return true;
    }
    case ExprKind::Ref:
      return std::get<Reference>(x) == std::get<Reference>(y);
    case ExprKind::Name:
      return std::get<A::NameNode>(x).text == std::get<A::NameNode>(y).text;
    case ExprKind::StructRef: {
      const auto& p = std::get<A::StructPtr>(x);
      const auto& q = std::get<A::StructPtr>(y);
      // The same pointer, both null included, is equal without looking inside; one null and one
      // set differ.
      if (p == q) return true;
      if (!p || !q) return false;
      return *p == *q;
    }
    case ExprKind::Unary: {
      const auto& u = std::get<A::UnaryNode>(x);
      const auto& v = std::get<A::UnaryNode>(y);
      // Negating both pointers checks that the operands are both present or both absent.
      return u.op == v.op && !u.operand == !v.operand;
    }
    case ExprKind::Binary: {
      const auto& u = std::get<A::BinaryNode>(x);
      const auto& v = std::get<A::BinaryNode>(y);
      return u.op == v.op && !u.sides == !v.sides;
    }
    case ExprKind::Call: {
      return a.call_name() == b.call_name() && a.args().size() == b.args().size();
    }
    case ExprKind::CallExpr: {
      const auto& u = std::get<A::CallExprNode>(x);
      const auto& v = std::get<A::CallExprNode>(y);
      return !u.callee == !v.callee && u.args.size() == v.args.size();
    }
    case ExprKind::Paren:
      return !std::get<A::ParenNode>(x).inner == !std::get<A::ParenNode>(y).inner;
    case ExprKind::Missing:
      return true;
  }
  return false;
}

}  // namespace

Expr::Expr() noexcept : node_(std::in_place_type<MissingNode>) {}

// Copies the root shallowly, then walks (source, destination) pairs on an explicit heap stack, so
// deep trees cost no call stack. Because shallow_copy gave each destination the same child slots,
// the destination cursor yields a slot for every source child.
Expr::Expr(const Expr& o) : Expr() {
  *this = shallow_copy(o);
  if (!A::has_children(o)) return;
  struct Pair {
    const Expr* src;
    Expr* dst;
  };
  std::vector<Pair> stack{{&o, this}};
  while (!stack.empty()) {
    Pair p = stack.back();
    stack.pop_back();
    A::Cursor cs, cd;
    while (const Expr* s = A::next_child(*p.src, cs)) {
      Expr* d = A::next_child(*p.dst, cd);
      *d = shallow_copy(*s);
      // Only sources that have children of their own need a later pass to fill their copies'
      // slots.
      if (A::has_children(*s)) stack.push_back({s, d});
    }
  }
}

// A moved-from node is Missing, never a node whose payload blocks were taken.
Expr::Expr(Expr&& o) noexcept : node_(std::move(o.node_)) { o.node_.emplace<MissingNode>(); }

Expr& Expr::operator=(const Expr& o) {
  // The copy is built in full before the move assignment replaces the old content, so assigning a
  // node one of its own descendants copies that descendant before it is destroyed.
  if (this != &o) *this = Expr(o);
  return *this;
}

Expr& Expr::operator=(Expr&& o) noexcept {
  if (this != &o) {
    // The old content may own `o` (assigning a child to its ancestor): move it aside first and let it
    // die after the new content is in place.
    Expr old(std::move(*this));
    node_ = std::move(o.node_);
    // When o was a descendant of the old content it is reset here first; old then dies at the end
    // of the scope, freeing only the emptied slot.
    o.node_.emplace<MissingNode>();
  }
  return *this;
}

// Tears the tree down without recursion: each node popped from the stack hands its deep children
// over before it dies at the end of the loop body. When that popped node's own destructor runs it
// moves nothing further, because its remaining children are leaves or Missing, so nesting stays at
// two levels whatever the tree depth.
Expr::~Expr() {
  if (!A::has_children(*this)) return;
  std::vector<Expr> stack;
  take_deep_children(*this, stack);
  while (!stack.empty()) {
    Expr e = std::move(stack.back());
    stack.pop_back();
    take_deep_children(e, stack);
  }
}

// Compares the two trees in lockstep on an explicit stack, depth first from the last pair pushed.
// The same address is equal at once, and a second tree with more or fewer children at any node is
// unequal.
bool Expr::operator==(const Expr& o) const {
  struct Pair {
    const Expr* a;
    const Expr* b;
  };
  std::vector<Pair> stack{{this, &o}};
  while (!stack.empty()) {
    Pair p = stack.back();
    stack.pop_back();
    if (p.a == p.b) continue;
    if (!shallow_equal(*p.a, *p.b)) return false;
    A::Cursor ca, cb;
    while (const Expr* x = A::next_child(*p.a, ca)) {
      const Expr* y = A::next_child(*p.b, cb);
      if (!y) return false;
      stack.push_back({x, y});
    }
    // After every child of the first node is paired, one more child on the second side means it
    // has more children.
    if (A::next_child(*p.b, cb)) return false;
  }
  return true;
}

// ---- Building ----

Expr Expr::number(double x) { return Expr(std::in_place_type<double>, std::move(x)); }
Expr Expr::text(std::string_view t) { return Expr(std::in_place_type<Value>, Value::text(t)); }
// A value that is not text becomes empty text, so a Text node always holds text for as_text to
// read.
Expr Expr::text_value(Value t) {
  if (!t.is_text()) t = Value::text("");
  return Expr(std::in_place_type<Value>, std::move(t));
}
Expr Expr::boolean(bool b) { return Expr(std::in_place_type<bool>, std::move(b)); }
Expr Expr::error(CellError e) { return Expr(std::in_place_type<CellError>, std::move(e)); }
Expr Expr::array(Rows rows) { return Expr(std::in_place_type<Rows>, std::move(rows)); }
Expr Expr::ref(Reference r) { return Expr(std::in_place_type<Reference>, std::move(r)); }
Expr Expr::name(std::string n) { return Expr(std::in_place_type<NameNode>, NameNode{std::move(n)}); }
Expr Expr::struct_ref(StructRef s) {
  // The table reference sits behind a shared pointer, which keeps the node within the size limit
  // checked above and lets copies share it.
  return Expr(std::in_place_type<std::shared_ptr<const StructRef>>,
              std::make_shared<const StructRef>(std::move(s)));
}
Expr Expr::unary(UnaryOp op, Expr operand) {
  // Nodes made by these builders always own their child blocks; the readers below still cope with
  // absent ones.
  return Expr(std::in_place_type<UnaryNode>, UnaryNode{op, std::make_unique<Expr>(std::move(operand))});
}
Expr Expr::binary(BinaryOp op, Expr left, Expr right) {
  // Both operands go into one heap array, so a binary node costs one allocation and one pointer.
  return Expr(std::in_place_type<BinaryNode>,
              BinaryNode{op, std::make_unique<std::array<Expr, 2>>(
                                 std::array<Expr, 2>{std::move(left), std::move(right)})});
}
Expr Expr::call(std::string name, std::vector<Expr> args) {
  return Expr(std::in_place_type<std::unique_ptr<CallNode>>,
              std::make_unique<CallNode>(CallNode{std::move(name), std::move(args)}));
}
Expr Expr::call_expr(Expr callee, std::vector<Expr> args) {
  return Expr(std::in_place_type<CallExprNode>,
              CallExprNode{std::make_unique<Expr>(std::move(callee)), std::move(args)});
}
Expr Expr::paren(Expr inner) {
  return Expr(std::in_place_type<ParenNode>, ParenNode{std::make_unique<Expr>(std::move(inner))});
}

// ---- Reading ----

namespace {
// A shared Missing node that readers return when a child block is absent, so they can always hand
// back a reference.
const Expr& missing_node() {
  static const Expr m;
  return m;
}
const Expr& deref(const std::unique_ptr<Expr>& p) { return p ? *p : missing_node(); }
Expr& deref_mut(std::unique_ptr<Expr>& p) {
  // Writers instead create the absent block on demand, so the returned reference can be assigned
  // to.
  if (!p) p = std::make_unique<Expr>();
  return *p;
}
using Sides = std::unique_ptr<std::array<Expr, 2>>;
const Expr& side(const Sides& p, size_t i) { return p ? (*p)[i] : missing_node(); }
Expr& side_mut(Sides& p, size_t i) {
  if (!p) p = std::make_unique<std::array<Expr, 2>>();
  return (*p)[i];
}
const std::string& empty_string() {
  static const std::string s;
  return s;
}
const std::vector<Expr>& empty_args() {
  static const std::vector<Expr> v;
  return v;
}
A::CallNode& call_block(std::unique_ptr<A::CallNode>& p) {
  if (!p) p = std::make_unique<A::CallNode>();
  return *p;
}
}  // namespace

// Each reader expects the node to be of its own kind: as_number on a Number node, as_ref on a Ref
// node, and so on.
double Expr::as_number() const noexcept { return *std::get_if<double>(&node_); }
std::string_view Expr::as_text() const noexcept { return std::get_if<Value>(&node_)->as_text(); }
const Value& Expr::text_value() const noexcept { return *std::get_if<Value>(&node_); }
bool Expr::as_bool() const noexcept { return *std::get_if<bool>(&node_); }
CellError Expr::as_error() const noexcept { return *std::get_if<CellError>(&node_); }
const Expr::Rows& Expr::as_array() const noexcept { return *std::get_if<Rows>(&node_); }
const Reference& Expr::as_ref() const noexcept { return *std::get_if<Reference>(&node_); }
const std::string& Expr::as_name() const noexcept { return std::get_if<NameNode>(&node_)->text; }
const StructRef& Expr::as_struct_ref() const noexcept {
  return **std::get_if<std::shared_ptr<const StructRef>>(&node_);
}
UnaryOp Expr::unary_op() const noexcept { return std::get_if<UnaryNode>(&node_)->op; }
const Expr& Expr::operand() const noexcept { return deref(std::get_if<UnaryNode>(&node_)->operand); }
BinaryOp Expr::binary_op() const noexcept { return std::get_if<BinaryNode>(&node_)->op; }
const Expr& Expr::left() const noexcept { return side(std::get_if<BinaryNode>(&node_)->sides, 0); }
const Expr& Expr::right() const noexcept { return side(std::get_if<BinaryNode>(&node_)->sides, 1); }
const std::string& Expr::call_name() const noexcept {
  const auto& c = *std::get_if<std::unique_ptr<CallNode>>(&node_);
  return c ? c->name : empty_string();
}
const std::vector<Expr>& Expr::args() const noexcept {
  // Serves both call kinds: a Call whose block is absent reads as no arguments; any other node is
  // taken to be a call-on-expression.
  if (auto* c = std::get_if<std::unique_ptr<CallNode>>(&node_)) return *c ? (*c)->args : empty_args();
  return std::get_if<CallExprNode>(&node_)->args;
}
const Expr& Expr::callee() const noexcept { return deref(std::get_if<CallExprNode>(&node_)->callee); }
const Expr& Expr::inner() const noexcept { return deref(std::get_if<ParenNode>(&node_)->inner); }
const Reference* Expr::ref_if() const noexcept { return std::get_if<Reference>(&node_); }

Reference& Expr::ref_mut() noexcept { return *std::get_if<Reference>(&node_); }
std::string& Expr::name_mut() noexcept { return std::get_if<NameNode>(&node_)->text; }
// Like the other writers, this creates the call block first when it is absent.
std::string& Expr::call_name_mut() noexcept { return call_block(*std::get_if<std::unique_ptr<CallNode>>(&node_)).name; }
std::vector<Expr>& Expr::args_mut() noexcept {
  if (auto* c = std::get_if<std::unique_ptr<CallNode>>(&node_)) return call_block(*c).args;
  return std::get_if<CallExprNode>(&node_)->args;
}
Expr& Expr::operand_mut() noexcept { return deref_mut(std::get_if<UnaryNode>(&node_)->operand); }
Expr& Expr::left_mut() noexcept { return side_mut(std::get_if<BinaryNode>(&node_)->sides, 0); }
Expr& Expr::right_mut() noexcept { return side_mut(std::get_if<BinaryNode>(&node_)->sides, 1); }
Expr& Expr::callee_mut() noexcept { return deref_mut(std::get_if<CallExprNode>(&node_)->callee); }
Expr& Expr::inner_mut() noexcept { return deref_mut(std::get_if<ParenNode>(&node_)->inner); }

}  // namespace tabryn
