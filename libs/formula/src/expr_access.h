// Private access to the node representation for the walks, the printer and the parser.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tabryn/formula/expr.h"

namespace tabryn {

struct ExprAccess {
  using Node = Expr::Node;
  using UnaryNode = Expr::UnaryNode;
  using BinaryNode = Expr::BinaryNode;
  using CallNode = Expr::CallNode;
  using CallExprNode = Expr::CallExprNode;
  using ParenNode = Expr::ParenNode;
  using NameNode = Expr::NameNode;
  using MissingNode = Expr::MissingNode;
  using StructPtr = std::shared_ptr<const StructRef>;

  static Node& node(Expr& e) noexcept { return e.node_; }
  static const Node& node(const Expr& e) noexcept { return e.node_; }

  // Position among the children of one node: arrays use (row, column), the others `i` alone.
  struct Cursor {
    uint32_t i = 0;
    uint32_t j = 0;
  };
  // The next child in visit order, advancing the cursor; null when there is none left.
  static Expr* next_child(Expr& e, Cursor& c) noexcept;
  static const Expr* next_child(const Expr& e, Cursor& c) noexcept {
    return next_child(const_cast<Expr&>(e), c);
  }
  // True when the node holds at least one child.
  static bool has_children(const Expr& e) noexcept;
};

}  // namespace tabryn
