// The two generic walks over a tree (read-only visit, rebuilding map) and the collectors built on
// them. Both keep their own stack, so tree depth never reaches the call stack.
#include <vector>

#include "expr_access.h"
#include "tabryn/formula/expr.h"

namespace tabryn {

using A = ExprAccess;

void Expr::visit(formula::FunctionRef<void(const Expr&)> f) const {
  std::vector<const Expr*> stack{this};
  std::vector<const Expr*> children;
  while (!stack.empty()) {
    const Expr* e = stack.back();
    stack.pop_back();
    f(*e);
    children.clear();
    A::Cursor c;
    while (const Expr* child = A::next_child(*e, c)) children.push_back(child);
    for (size_t k = children.size(); k-- > 0;) stack.push_back(children[k]);
  }
}

Expr Expr::map_refs(formula::FunctionRef<Expr(Expr)> f) && {
  Expr root = std::move(*this);
  struct Frame {
    Expr* node;
    A::Cursor cursor;
  };
  // Post-order: a frame stays until its children are rebuilt in place, then the callback replaces the
  // node in its own slot. Slots do not move while below a frame: lists are never resized here.
  std::vector<Frame> stack{{&root, {}}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (Expr* child = A::next_child(*top.node, top.cursor)) {
      stack.push_back({child, {}});
      continue;
    }
    Expr* node = top.node;
    stack.pop_back();
    *node = f(std::move(*node));
  }
  return root;
}

Expr Expr::map_refs(formula::FunctionRef<Expr(Expr)> f) const& { return Expr(*this).map_refs(f); }

std::vector<const Reference*> Expr::collect_refs() const {
  std::vector<const Reference*> out;
  visit([&](const Expr& e) {
    if (const Reference* r = e.ref_if()) out.push_back(r);
  });
  return out;
}

std::vector<std::string_view> Expr::function_names() const {
  std::vector<std::string_view> out;
  visit([&](const Expr& e) {
    if (e.is(ExprKind::Call)) out.push_back(e.call_name());
  });
  return out;
}

bool Expr::first_relative_ref() const {
  for (const Reference* r : collect_refs()) {
    if (!r->fully_absolute()) return true;
  }
  return false;
}

}  // namespace tabryn
