#include "tabryn/xlsx/legacy_formula_strings.h"

#include <gtest/gtest.h>

#include <vector>

namespace tabryn::xls {
namespace {

TEST(LegacyFormulaString, ReadsOperands) {
  struct Case {
    std::vector<uint8_t> bytes;
    size_t start;
    uint16_t count;
    bool high;
    std::expected<std::string, std::string> want;
    size_t pos_after;
  };
  const Case cases[] = {
      {{'a', 'b', 'c', 'x'}, 0, 3, false, "abc", 3},
      // A compressed string of 3 characters needs 3 bytes; 2 are left.
      {{'z', 'a', 'b'}, 1, 3, false, std::unexpected(std::string("truncated formula")), 1},
      // Compressed bytes are code points 0-255, not a code page.
      {{0xE9, 0x80}, 0, 2, false, "\xC3\xA9\xC2\x80", 2},
      {{'h', 0, 'i', 0}, 0, 2, true, "hi", 4},
      // A lone high surrogate as the last unit.
      {{'a', 0, 0x3D, 0xD8}, 0, 2, true, "a\xEF\xBF\xBD", 4},
      // A low surrogate on its own, then a proper pair (U+1F600).
      {{0x00, 0xDC, 0x3D, 0xD8, 0x00, 0xDE}, 0, 3, true, "\xEF\xBF\xBD\xF0\x9F\x98\x80", 6},
      {{'a', 0, 'b'}, 0, 2, true, std::unexpected(std::string("truncated formula")), 0},
      {{}, 0, 0, true, "", 0},
      {{1, 2}, 2, 0, false, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    FormulaTokenReader r{c.bytes, c.start};
    EXPECT_EQ(read_formula_string(r, c.count, c.high), c.want);
    EXPECT_EQ(r.pos, c.pos_after);
  }
}

TEST(LegacyFormulaString, PositionPastTheEndIsTruncation) {
  const std::vector<uint8_t> bytes = {1};
  FormulaTokenReader r{bytes, 5};
  EXPECT_EQ(read_formula_string(r, 0, false), std::unexpected(std::string("truncated formula")));
  EXPECT_EQ(r.pos, 5u);
}

TEST(ExternSheet, Resolves) {
  ExternSheetTables t;
  t.sheet_names = {"Alpha", "Beta", "Gamma"};
  t.supbook_is_self = {true, false};
  t.entries = {
      {0, 2, 2},    // 0: one sheet
      {0, 0, 2},    // 1: a span
      {0, -1, 1},   // 2: negative first index
      {0, 0, 3},    // 3: last index beyond the sheets
      {1, 0, 0},    // 4: another workbook
      {5, 0, 0},    // 5: no such SUPBOOK
      {0, 2, 0},    // 6: span kept in the entry's order
  };
  struct Case {
    uint16_t index;
    std::expected<ExternSheetRef, std::string> want;
  };
  const Case cases[] = {
      {0, ExternOneSheet{"Gamma"}},
      {1, ExternSheetSpan{"Alpha", "Gamma"}},
      {2, ExternNoSheet{}},
      {3, ExternNoSheet{}},
      {4, std::unexpected(std::string("references to other workbooks (external links)"))},
      {5, std::unexpected(std::string("reference to a missing workbook link"))},
      {6, ExternSheetSpan{"Gamma", "Alpha"}},
      {7, std::unexpected(std::string("reference to a missing sheet link"))},
      {65535, std::unexpected(std::string("reference to a missing sheet link"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(resolve_extern_sheet(t, c.index), c.want);
  }
}

}  // namespace
}  // namespace tabryn::xls
