// Hostile formula text: random mutations of real formulas either parse and survive printing, copying
// and rewriting, or give an error positioned inside the text; nothing crashes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tabryn/formula/parser.h"

namespace tabryn {
namespace {

TEST(Robustness, MutatedFormulasParseOrFailCleanly) {
  const std::string seeds[] = {
      "SUM(A1:B2,'My Sheet'!C3)*-2%",  "IF(A1>=0,\"x\"\"y\",{1,2;3,4})", "Sales[[#This Row],[Qty]:[Price]]",
      "A1.:.B5+1:3+$A:$C+Sheet1:Sheet3!A1#", "LAMBDA(x,x+1)(@A1)",          "_xlfn._TRO_ALL(A1:B2)&[@[a']b]]",
  };
  const char alphabet[] = "()[]{}'\"!:.,;$#@%+-*/^&=<> AaZz019_\\é";
  std::mt19937 rng(12345);
  int parsed = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string s = seeds[round % std::size(seeds)];
    int edits = 1 + int(rng() % 4);
    for (int k = 0; k < edits && !s.empty(); ++k) {
      size_t at = rng() % s.size();
      char c = alphabet[rng() % (sizeof alphabet - 1)];
      switch (rng() % 3) {
        case 0: s[at] = c; break;
        case 1: s.insert(s.begin() + long(at), c); break;
        default: s.erase(at, 1); break;
      }
    }
    auto r = formula::parse(s);
    if (!r) {
      EXPECT_LE(r.error().position, s.size()) << s;
      continue;
    }
    ++parsed;
    std::string printed = r->to_text();
    // Printing is canonical, not always invertible for such text (function-form trims come back as
    // operators, dropped blanks can join tokens), so only the absence of faults is checked here.
    (void)formula::parse(printed);
    Expr copy = *r;
    EXPECT_EQ(copy, *r);
    (void)copy.adjust_for_edit("S", "S", StructuralEdit::Delete{0, 3, Axis::Rows}).to_text();
    (void)r->shift_refs(-5, 3).to_text();
  }
  EXPECT_GT(parsed, 1000);
}

}  // namespace
}  // namespace tabryn
