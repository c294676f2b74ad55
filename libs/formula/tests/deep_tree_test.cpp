// Trees far deeper than any call stack allows recursion for: a chain of 100,000 operands joined by one
// operator is a left spine 100,000 nodes deep.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "test_util.h"

namespace tabryn {
namespace {

constexpr int kTerms = 100000;

std::string long_sum() {
  std::string s = "=";
  for (int i = 1; i <= kTerms; ++i) {
    if (i > 1) s += '+';
    s += 'A';
    s += std::to_string(i);
  }
  return s;
}

TEST(DeepTree, LongChainSurvivesEveryOperation) {
  const std::string text = long_sum();
  auto parsed = formula::parse(text);
  ASSERT_TRUE(parsed) << parsed.error().message;
  ExprPtr tree = std::make_shared<const Expr>(std::move(*parsed));

  EXPECT_EQ(tree->to_text(), text.substr(1));

  Expr copy = *tree;
  EXPECT_EQ(copy, *tree);

  size_t nodes = 0;
  tree->visit([&](const Expr&) { ++nodes; });
  EXPECT_EQ(nodes, size_t(2 * kTerms - 1));
  EXPECT_EQ(tree->collect_refs().size(), size_t(kTerms));

  Expr shifted = tree->shift_refs(1, 0);
  EXPECT_FALSE(shifted == *tree);
  EXPECT_EQ(shifted.collect_refs().back()->first.row, uint32_t(kTerms));
  Expr edited = std::move(shifted).adjust_for_edit("S", "S", StructuralEdit::Delete{0, 1, Axis::Rows});
  EXPECT_EQ(edited, *tree);

  // A copy shared by several holders dies with the last one, without recursion.
  ExprPtr other = tree;
  tree.reset();
  EXPECT_EQ(other->kind(), ExprKind::Binary);
  other.reset();
}

TEST(DeepTree, BuiltRightSpineAndUnaryChains) {
  // Trees built by code may lean right or nest unary operators without limit; they print and compare too.
  Expr right = Expr::number(0);
  for (int i = 0; i < kTerms; ++i) right = Expr::binary(BinaryOp::Mul, Expr::number(2), std::move(right));
  std::string text = right.to_text();
  EXPECT_EQ(text.size(), size_t(2 * kTerms + 1));
  Expr same = right;
  EXPECT_EQ(same, right);

  Expr neg = Expr::ref(Reference::cell({0, 0}));
  for (int i = 0; i < kTerms; ++i) neg = Expr::paren(Expr::unary(UnaryOp::Neg, std::move(neg)));
  EXPECT_EQ(neg.to_text().size(), size_t(3 * kTerms + 2));
  Expr mapped = neg.map_refs([](Expr e) { return e; });
  EXPECT_EQ(mapped, neg);
}

}  // namespace
}  // namespace tabryn
