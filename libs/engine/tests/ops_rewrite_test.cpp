// Paste and rename rewriting of formulas and styles, and the base64 byte fields.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tabryn/engine/ops/base64_fields.h"
#include "tabryn/engine/ops/paste_rewrite.h"
#include "tabryn/formula/parser.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn {
namespace {

PasteFormulaContext ctx(bool cut, uint64_t dest_sheet, CellRef dest, CellRef src) {
  // The third and fourth fields are fixed as 0 and "Sheet1". The cases show "Sheet1" as the name
  // given to unqualified references when a cut lands on another sheet.
  return {cut, dest_sheet, 0, "Sheet1", dest.row, dest.col, src.row, src.col};
}

TEST(OpsPaste, AdjustFormula) {
  struct Case {
    const char* formula;
    PasteFormulaContext c;
    const char* expected;
  } cases[] = {
      {"=A1+Sheet3!B2", ctx(true, 1, {0, 0}, {0, 0}), "Sheet1!A1+Sheet3!B2"},
      {"=A1+Sheet3!B2", ctx(true, 0, {5, 5}, {0, 0}), "A1+Sheet3!B2"},
      {"=SUM(A:A)+Name1", ctx(true, 1, {0, 0}, {0, 0}), "SUM(Sheet1!A:A)+Name1"},
      {"=A1+$B$1", ctx(false, 0, {2, 3}, {0, 2}), "B3+$B$1"},
      {"=A1", ctx(false, 0, {0, 1}, {1, 1}), "#REF!"},
  };
  // A cut to sheet 1 qualifies unqualified references, including A:A, and leaves Sheet3!B2 and
  // names alone. A cut on the same sheet leaves references unchanged. A copy shifts relative
  // references by the move, 2 rows and 1 column, so A1 becomes B3 while $B$1 stays. A copy one row
  // up pushes A1 off the sheet and gives #REF!.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    const Formula src = Formula::parse(c.formula);
    FormulaRef out = paste::adjust_formula(c.c, src);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->text, c.expected);
    // The adjusted formula carries its parsed tree as well as text without the leading "=".
    EXPECT_TRUE(out->has_tree());
  }
}

TEST(OpsPaste, ArrayRangeMovesWithCutCellsOnly) {
  Formula src = Formula::parse("=SEQUENCE(2,2)");
  src.array = *RangeRef::parse("A1:B2");
  // Cut three rows down, the array range moves by the same offset: A1:B2 becomes A4:B5.
  FormulaRef cut = paste::adjust_formula(ctx(true, 0, {3, 0}, {0, 0}), src);
  ASSERT_TRUE(cut && cut->array);
  EXPECT_EQ(*cut->array, *RangeRef::parse("A4:B5"));

  Formula high = Formula::parse("=SEQUENCE(2,2)");
  high.array = *RangeRef::parse("A3:B4");
  FormulaRef above = paste::adjust_formula(ctx(true, 0, {0, 0}, {2, 0}), high);
  ASSERT_TRUE(above && above->array);
  EXPECT_EQ(*above->array, *RangeRef::parse("A1:B2"));
  // Moving A1:B2 up a row would leave the sheet, so the array range is dropped while the formula
  // survives.
  FormulaRef off = paste::adjust_formula(ctx(true, 0, {0, 0}, {1, 0}), src);
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->array);

  // A copy never keeps an array range, and the source formula is left unchanged.
  FormulaRef copied = paste::adjust_formula(ctx(false, 0, {3, 0}, {0, 0}), src);
  ASSERT_TRUE(copied);
  EXPECT_FALSE(copied->array);
  EXPECT_EQ(src.array, *RangeRef::parse("A1:B2"));
}

TEST(OpsPaste, UnparsableTextWithoutTreeGivesNothing) {
  const Formula broken = Formula::parse("=SUM(");
  ASSERT_FALSE(broken.has_tree());
  // Text with no parsed tree yields an empty result instead of a formula.
  EXPECT_FALSE(paste::adjust_formula(ctx(false, 0, {1, 1}, {0, 0}), broken));
}

TEST(OpsPaste, StylesMapOncePerPaste) {
  StyleTable source = StyleTable::make_default();
  Style bold;
  bold.font.bold = true;
  Style red;
  red.font.color = Color::from_rgb(0xFF0000);
  const uint32_t ib = source.intern(bold);
  const uint32_t ir = source.intern(red);
  StyleTable dest = StyleTable::make_default();
  dest.intern(red);  // already there: adds nothing
  const size_t before = dest.styles.size();
  paste::StyleCache cache;
  // The cache interns each source index once across 500 calls. Red is already in the destination,
  // so only bold adds a style.
  for (int i = 0; i < 250; ++i) {
    paste::map_style(false, cache, source, dest, ib);
    paste::map_style(false, cache, source, dest, ir);
  }
  EXPECT_EQ(dest.styles.size(), before + 1);
  EXPECT_EQ(dest.style(paste::map_style(false, cache, source, dest, ib)), bold);
  EXPECT_EQ(dest.style(paste::map_style(false, cache, source, dest, ir)), red);
  // An index past the end reads the first style.
  EXPECT_EQ(paste::map_style(false, cache, source, dest, 999), 0u);
  // With the first flag true the index is returned unchanged, even one past the end of both
  // tables.
  paste::StyleCache same;
  EXPECT_EQ(paste::map_style(true, same, source, dest, 42), 42u);
}

TEST(OpsRename, SheetAndTableRenames) {
  // Sheet names match ignoring case, including the first sheet of a 3D span. The leading "=" is
  // kept.
  EXPECT_EQ(sheet::rename_in_formula_text("Sheet1", "Data", "=sheet1!A1+SUM(Sheet1:Sheet3!B1)"),
            "=Data!A1+SUM(Data:Sheet3!B1)");
  // A new name containing a space is quoted.
  EXPECT_EQ(sheet::rename_in_formula_text("Sheet1", "My Data", "Sheet1!$A$1"), "'My Data'!$A$1");
  // Text that doesn't parse comes back unchanged.
  EXPECT_EQ(sheet::rename_in_formula_text("Sheet1", "Data", "=SUM(Sheet1!A1"), "=SUM(Sheet1!A1");

  // Parses the text, passes every reference through rename_reference, and prints the result back
  // as text.
  auto rename = [](std::string_view text, bool defined) {
    auto e = formula::parse(text);
    EXPECT_TRUE(e.has_value());
    return std::move(*e)
        .map_refs([&](Expr n) { return table::rename_reference("Sales", "Revenue", defined, std::move(n)); })
        .to_text();
  };
  // The table part of a structured reference matches ignoring case and is renamed. A bare "Sales"
  // is renamed only when defined is false, while a structured reference is renamed either way.
  // "SalesTax" and another table's reference are not touched.
  EXPECT_EQ(rename("=SUM(sales[Amount])", false), "SUM(Revenue[Amount])");
  EXPECT_EQ(rename("=Sales", false), "Revenue");
  EXPECT_EQ(rename("=Sales", true), "Sales");
  EXPECT_EQ(rename("=SUM(sales[Amount])", true), "SUM(Revenue[Amount])");
  EXPECT_EQ(rename("=SalesTax+Other[Amount]", false), "SalesTax+Other[Amount]");
}

TEST(OpsBase64, WritesStandardText) {
  const std::string abc = "abc";
  const std::vector<uint8_t> b(abc.begin(), abc.end());
  // Output is standard base64 with "=" padding; one byte gives "YQ==".
  EXPECT_EQ(base64_bytes::serialize(b), "YWJj");
  EXPECT_EQ(base64_bytes::serialize(std::span<const uint8_t>(b).first(1)), "YQ==");
  EXPECT_EQ(base64_bytes::serialize({}), "");
}

TEST(OpsBase64, ReadsLeniently) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;  // none: "invalid base64"
  } cases[] = {
      {"YQ", "a"},       {"YQ==", "a"},          {"Y Q = = ", "a"}, {"YQ==\r\n", "a"}, {"Y", ""},
      {"YR", "a"},       {"YW=Jj", "abc"},       {"", ""},          {"YQ-_", std::nullopt},
      {"YQ\xc3\xa9", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = base64_bytes::deserialize(nlohmann::json(c.text));
    if (c.bytes) {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(std::string(r->begin(), r->end()), *c.bytes);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), "invalid base64");
    }
  }
  // A JSON value that is not a string is refused.
  EXPECT_FALSE(base64_bytes::deserialize(nlohmann::json(3)).has_value());
  EXPECT_FALSE(base64_bytes::deserialize(nlohmann::json(nullptr)).has_value());
}

TEST(OpsBase64, OptionalFieldKeepsNullAndEmptyApart) {
  // For the optional field, null reads as a successful absent value, whereas "" reads as present
  // but empty.
  auto absent = base64_bytes_opt::deserialize(nlohmann::json(nullptr));
  ASSERT_TRUE(absent.has_value());
  EXPECT_FALSE(absent->has_value());
  auto empty = base64_bytes_opt::deserialize(nlohmann::json(""));
  ASSERT_TRUE(empty.has_value() && empty->has_value());
  EXPECT_TRUE((*empty)->empty());
  EXPECT_TRUE(base64_bytes_opt::serialize(std::nullopt).is_null());
  EXPECT_EQ(base64_bytes_opt::serialize(SharedBytes()), "");
  // An object is neither null nor a string and is refused.
  EXPECT_FALSE(base64_bytes_opt::deserialize(nlohmann::json::object()).has_value());
}

TEST(OpsBase64, CellPicturesInRowThenColumnOrder) {
  std::map<CellRef, std::shared_ptr<const CellPicture>> pics;
  // With no pictures there is no field to write at all.
  EXPECT_FALSE(sheet::write_cell_pictures(pics).has_value());
  auto pic = [](std::string alt) {
    return std::make_shared<const CellPicture>(CellPicture{SharedBytes({1, 2, 3}), "image/png", std::move(alt)});
  };
  pics[{2, 0}] = pic("A3");
  pics[{1, 1}] = pic("B2");
  pics[{1, 0}] = pic("A2");
  // Entries follow the map's row-then-column order, each as a pair of {row, col} and the picture
  // with base64 data, mime type and alt text.
  auto j = sheet::write_cell_pictures(pics);
  ASSERT_TRUE(j.has_value());
  ASSERT_EQ(j->size(), 3u);
  EXPECT_EQ((*j)[0][1]["alt"], "A2");
  EXPECT_EQ((*j)[1][1]["alt"], "B2");
  EXPECT_EQ((*j)[2][1]["alt"], "A3");
  EXPECT_EQ((*j)[0][0], (nlohmann::json{{"row", 1}, {"col", 0}}));
  EXPECT_EQ((*j)[0][1]["data"], "AQID");
  EXPECT_EQ((*j)[0][1]["mime"], "image/png");
}

}  // namespace
}  // namespace tabryn
