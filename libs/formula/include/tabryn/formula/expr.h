// The formula expression tree. Every formula is held as one tree of `Expr` nodes: built by
// formula::parse, printed back by Expr::write_text, walked and rebuilt by the reference walks.
//
// A node owns its children exclusively; copying a tree copies every node (a text literal's bytes are
// shared). Once built, whole trees are shared read-only as `ExprPtr`. Trees may be arbitrarily deep
// along one side (a chain of 100,000 operands): copying, comparing, printing, walking and destroying
// never recurse along a spine.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tabryn/core/value.h"
#include "tabryn/formula/function_ref.h"
#include "tabryn/formula/reference.h"
#include "tabryn/formula/structural_edit.h"

namespace tabryn {

// The fourteen node kinds, in their fixed order (the position is the kind's number).
enum class ExprKind : uint8_t {
  Number,
  Text,
  Bool,
  Error,
  Array,
  Ref,
  Name,
  StructRef,
  Unary,
  Binary,
  Call,
  CallExpr,
  Missing,
  Paren
};

enum class UnaryOp : uint8_t {
  TrimLeading,   // ".:" between range corners
  TrimTrailing,  // ":."
  TrimAll,       // ".:."
  Neg,           // prefix "-"
  Plus,          // prefix "+"
  Percent,       // postfix "%"
  At,            // prefix "@", implicit intersection
  Spill          // postfix "#" after a single cell ("A1#")
};

enum class BinaryOp : uint8_t {
  Add,
  Sub,
  Mul,
  Div,
  Pow,
  Concat,
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  Range,     // ":"
  Union,     // ","
  Intersect  // a single space
};

class Expr;
// A whole tree shared read-only (formula cells, the calculation engine's cache).
using ExprPtr = std::shared_ptr<const Expr>;

class Expr {
 public:
  using Rows = std::vector<std::vector<Expr>>;

  // A default-constructed node is Missing.
  Expr() noexcept;
  Expr(const Expr& o);
  Expr(Expr&& o) noexcept;
  Expr& operator=(const Expr& o);
  Expr& operator=(Expr&& o) noexcept;
  ~Expr();

  // ---- Building nodes ----
  static Expr number(double x);
  static Expr text(std::string_view t);
  // A text literal sharing the bytes of `t`, which must be a Text value.
  static Expr text_value(Value t);
  static Expr boolean(bool b);
  static Expr error(CellError e);
  static Expr array(Rows rows);
  static Expr ref(Reference r);
  static Expr name(std::string n);
  static Expr struct_ref(StructRef s);
  static Expr unary(UnaryOp op, Expr operand);
  static Expr binary(BinaryOp op, Expr left, Expr right);
  static Expr call(std::string name, std::vector<Expr> args);
  static Expr call_expr(Expr callee, std::vector<Expr> args);
  static Expr missing() noexcept { return Expr(); }
  static Expr paren(Expr inner);

  // ---- Reading nodes ----
  ExprKind kind() const noexcept { return static_cast<ExprKind>(node_.index()); }
  bool is(ExprKind k) const noexcept { return kind() == k; }

  // Payload access; each requires the matching kind (checked by the caller).
  double as_number() const noexcept;
  std::string_view as_text() const noexcept;
  const Value& text_value() const noexcept;  // the Text literal as a shared Text value
  bool as_bool() const noexcept;
  CellError as_error() const noexcept;
  const Rows& as_array() const noexcept;
  const Reference& as_ref() const noexcept;
  const std::string& as_name() const noexcept;
  const StructRef& as_struct_ref() const noexcept;
  UnaryOp unary_op() const noexcept;
  const Expr& operand() const noexcept;  // Unary
  BinaryOp binary_op() const noexcept;
  const Expr& left() const noexcept;   // Binary
  const Expr& right() const noexcept;  // Binary
  const std::string& call_name() const noexcept;  // Call
  const std::vector<Expr>& args() const noexcept;  // Call and CallExpr
  const Expr& callee() const noexcept;  // CallExpr
  const Expr& inner() const noexcept;   // Paren

  // The reference of a Ref node, or null for any other kind.
  const Reference* ref_if() const noexcept;

  // Mutable payload access for rewriting callbacks; same preconditions.
  Reference& ref_mut() noexcept;
  std::string& name_mut() noexcept;
  std::string& call_name_mut() noexcept;
  std::vector<Expr>& args_mut() noexcept;
  Expr& operand_mut() noexcept;
  Expr& left_mut() noexcept;
  Expr& right_mut() noexcept;
  Expr& callee_mut() noexcept;
  Expr& inner_mut() noexcept;

  // Structural equality: same kinds and equal payloads throughout (numbers as 64-bit floats, texts byte
  // for byte, lists element by element).
  bool operator==(const Expr& o) const;

  // ---- Printing ----
  // Appends the canonical formula text (no leading "="). Never fails; the same tree always gives the
  // same text. No spaces are added and no parentheses beyond Paren nodes and calls.
  void write_text(std::string& out) const;
  std::string to_text() const;

  // ---- Walks ----
  // Calls `f` on every node, parents before children, children left to right (array elements row by
  // row, the callee before the arguments).
  void visit(formula::FunctionRef<void(const Expr&)> f) const;
  // Rebuilds the tree bottom-up: every child is rebuilt first (in visit order), then `f` receives the
  // reassembled node and returns its replacement. Each node is passed exactly once. Never fails; a
  // callback that drops a reference returns Expr::error(CellError::Ref).
  Expr map_refs(formula::FunctionRef<Expr(Expr)> f) &&;
  Expr map_refs(formula::FunctionRef<Expr(Expr)> f) const&;

  // Every reference in visit order (views into this tree).
  std::vector<const Reference*> collect_refs() const;
  // The name of every Call node in visit order, repeats kept.
  std::vector<std::string_view> function_names() const;
  // True when some reference is not fully absolute.
  bool first_relative_ref() const;

  // ---- Reference rewrites (pure; none consults a workbook) ----
  // Every relative index moved by the offset, wrapping around the sheet edge (row 0 - 1 is the last row).
  Expr offset_refs(int32_t row_offset, int32_t col_offset) &&;
  Expr offset_refs(int32_t row_offset, int32_t col_offset) const&;
  // Every relative index moved by the offset; a reference that would leave the sheet becomes #REF!.
  Expr shift_refs(int64_t row_offset, int64_t col_offset) &&;
  Expr shift_refs(int64_t row_offset, int64_t col_offset) const&;
  // Sheet names in references and sheet-qualified names replaced (ASCII case folded comparison).
  Expr rename_sheet_refs(std::string_view old_name, std::string_view new_name) &&;
  Expr rename_sheet_refs(std::string_view old_name, std::string_view new_name) const&;
  // References to the deleted sheet become #REF!; 3-D spans that start or end at it shrink.
  // `sheet_names` is every sheet in tab order before the deletion (the deleted one included).
  Expr delete_sheet_refs(std::string_view deleted, std::span<const std::string> sheet_names) &&;
  Expr delete_sheet_refs(std::string_view deleted, std::span<const std::string> sheet_names) const&;
  // References to `edited_sheet` follow a structural edit; destroyed ones become #REF!. `home_sheet`
  // is the sheet holding the formula (for references without a sheet). 3-D references are not adjusted.
  Expr adjust_for_edit(std::string_view home_sheet, std::string_view edited_sheet,
                       const StructuralEdit& edit) &&;
  Expr adjust_for_edit(std::string_view home_sheet, std::string_view edited_sheet,
                       const StructuralEdit& edit) const&;

 private:
  friend struct ExprAccess;

  struct UnaryNode {
    UnaryOp op;
    std::unique_ptr<Expr> operand;
  };
  // Both operands in one block: one allocation per operator instead of two.
  struct BinaryNode {
    BinaryOp op;
    std::unique_ptr<std::array<Expr, 2>> sides;
  };
  struct CallNode {
    std::string name;
    std::vector<Expr> args;
  };
  struct CallExprNode {
    std::unique_ptr<Expr> callee;
    std::vector<Expr> args;
  };
  struct ParenNode {
    std::unique_ptr<Expr> inner;
  };
  struct NameNode {
    std::string text;
  };
  struct MissingNode {};

  // Alternatives in the order of ExprKind. A call's name and argument list live in their own block so
  // that no alternative is wider than a Reference, which keeps every node (leaves included) small.
  using Node = std::variant<double, Value, bool, CellError, Rows, Reference, NameNode,
                            std::shared_ptr<const StructRef>, UnaryNode, BinaryNode,
                            std::unique_ptr<CallNode>, CallExprNode, MissingNode, ParenNode>;

  template <class T>
  explicit Expr(std::in_place_type_t<T> t, T&& v) : node_(t, std::move(v)) {}

  Node node_;
};

}  // namespace tabryn
