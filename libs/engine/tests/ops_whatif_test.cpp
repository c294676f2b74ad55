// What-if evaluation on a scratch copy, and the paint style of printed cells.
#include <gtest/gtest.h>

#include <cmath>

#include "tabryn/engine/document.h"
#include "tabryn/engine/ops/print_paint.h"
#include "tabryn/engine/ops/whatif.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"

namespace tabryn {
namespace {

// A stand-in recalculation: every formula cell becomes the sum of the numbers in the cells its
// single-cell references name; a formula starting with "SUM(" also spills its result one row down.
struct FakeRecalc {
  // One entry per recalculation call: the workbook's calc mode at that moment, and how many
  // changed cells were passed in.
  std::vector<CalcMode> modes;
  std::vector<size_t> changed_counts;

  WhatIfRecalc fn() {
    // The lambda captures this, so the FakeRecalc must outlive the function it returns.
    return [this](CalcState&, Workbook& wb, std::span<const ChangedCell> changed) {
      modes.push_back(wb.calc.mode);
      changed_counts.push_back(changed.size());
      // In Manual mode the call is recorded but computes nothing.
      if (wb.calc.mode == CalcMode::Manual) return;
      for (size_t si = 0; si < wb.sheets.size(); ++si) {
        // Formulas are copied out first and their values written in a second loop, so the cell
        // store is not written during its own iteration.
        std::vector<std::pair<CellRef, Formula>> formulas;
        for (auto e : wb.sheet(si)->cells.iter()) {
          if (e.cell.formula) formulas.push_back({{e.row, e.col}, *e.cell.formula});
        }
        for (auto& [at, f] : formulas) {
          double sum = 0;
          for (const Reference* r : f.expr()->collect_refs()) {
            // An unqualified reference reads the formula's own sheet. A qualified one is looked up
            // by name and assumed to exist.
            const size_t sheet = r->sheet.is_none() ? si : *wb.sheet_index(r->sheet.first());
            // Only the first cell of each reference is read, so a range counts by its top-left
            // cell.
            const Value v = wb.sheet(sheet)->cell_value(r->first.row, r->first.col);
            if (v.is_number()) sum += v.as_number();
          }
          Sheet* s = wb.sheet_mut(si);
          Cell* c = s->cells.get_mut(at.row, at.col);
          c->value = Value::number(sum);
          if (f.text.starts_with("SUM(")) {
            s->spill_values[{at.row + 1, at.col}] = Value::number(sum);
            s->spill_ranges[at] = RangeRef{at, {at.row + 1, at.col}};
          }
        }
      }
    };
  }
};

// Builds a bold A1 = 1, A2 = A1+C1, A3 = SUM(A2,C1), B1 = A1 and a bold row 6, in Manual mode. The
// what-if paths can then be seen to switch the mode and keep styles.
Workbook model_book() {
  Workbook wb = Workbook::make();
  Sheet* s = wb.sheet_mut(0);
  Style bold;
  bold.font.bold = true;
  const uint32_t ib = wb.styles.intern(bold);
  s->set_cell(0, 0, Cell(Value::number(1), ib));                                     // A1 styled
  s->set_cell(1, 0, Cell(Value(), FormulaRef(Formula::parse("=A1+C1")), 0));         // A2
  s->set_cell(2, 0, Cell(Value(), FormulaRef(Formula::parse("=SUM(A2,C1)")), 0));    // A3, spills to A4
  s->set_cell(0, 1, Cell(Value(), FormulaRef(Formula::parse("=A1")), 0));           // B1 holds a formula
  s->rows[5].style = ib;                                                             // row 6 styled
  wb.calc.mode = CalcMode::Manual;
  return wb;
}

TEST(OpsWhatIf, EvaluatesOnAScratchCopy) {
  const Workbook doc = model_book();
  WhatIfContext ctx = WhatIfContext::from_workbook(doc);
  // The scratch copy calculates automatically even though the source book is Manual.
  EXPECT_EQ(ctx.book.calc.mode, CalcMode::Automatic);
  FakeRecalc fake;
  // Outputs are {sheet, row, col}: A2, A4, a cell on a sheet that does not exist, and B1.
  const std::vector<WhatIfOutput> outs = {{0, 1, 0}, {0, 3, 0}, {7, 0, 0}, {0, 0, 1}};

  const std::vector<WhatIfInput> first = {{0, 0, 0, Value::number(5)}, {9, 0, 0, Value::number(99)},
                                          {0, 0, 2, Value::number(100)}};
  // The input on sheet 9 is dropped, which is why two changes are reported. With A1 = 5 and C1 =
  // 100, A2 = 105. A3 = 105 + 100 = 205, because A2 is written earlier in the same pass, and A3
  // spills 205 into A4. B1 = A1 = 5.
  auto v1 = whatif::recalc_with_inputs_using(ctx, first, outs, fake.fn());
  EXPECT_EQ(v1[0].as_number(), 105);
  EXPECT_EQ(v1[1].as_number(), 205);  // spilled value of the evaluation
  EXPECT_TRUE(v1[2].is_empty());      // missing sheet
  EXPECT_EQ(v1[3].as_number(), 5);
  EXPECT_EQ(fake.changed_counts.back(), 2u);
  EXPECT_EQ(fake.modes.back(), CalcMode::Automatic);

  // The input over a formula cell is a constant for the evaluation; the formula stays put.
  const std::vector<WhatIfInput> second = {{0, 0, 1, Value::number(7)}};
  auto v2 = whatif::recalc_with_inputs_using(ctx, second, outs, fake.fn());
  EXPECT_EQ(v2[0].as_number(), 1);  // A1 back to 1, C1 empty: nothing of the first evaluation survives
  EXPECT_EQ(v2[1].as_number(), 1);
  EXPECT_EQ(v2[3].as_number(), 7);
  // The context still has B1's formula, so every evaluation starts from an unchanged copy of
  // ctx.book.
  ASSERT_TRUE(ctx.book.sheet(0)->cells.get(0, 1)->formula);
  ASSERT_TRUE(doc.sheet(0)->cells.get(0, 1)->formula);
  EXPECT_EQ(doc.sheet(0)->cell_value(0, 0).as_number(), 1);
  EXPECT_EQ(doc.calc.mode, CalcMode::Manual);
}

TEST(OpsWhatIf, InputsKeepTheirStyle) {
  const Workbook doc = model_book();
  WhatIfContext ctx = WhatIfContext::from_workbook(doc);
  Workbook seen;
  const WhatIfRecalc capture = [&](CalcState&, Workbook& wb, std::span<const ChangedCell>) { seen = wb; };
  const std::vector<WhatIfInput> in = {{0, 0, 0, Value::number(2)}, {0, 5, 3, Value::number(3)}};
  // capture copies the workbook exactly as the recalculation received it.
  whatif::recalc_with_inputs_using(ctx, in, {}, capture);
  // The write to A1 keeps A1's bold style, and D6, a new cell in the bold row 6, takes the row's
  // style.
  EXPECT_TRUE(seen.styles.style(seen.sheet(0)->cells.get(0, 0)->style).font.bold);
  EXPECT_TRUE(seen.styles.style(seen.sheet(0)->cells.get(5, 3)->style).font.bold);
  // Sheets nobody wrote stay shared with the context.
  EXPECT_TRUE(ctx.book.sheets[0] != seen.sheets[0]);
}

TEST(OpsWhatIf, FromDocumentLeavesTheDocumentAlone) {
  Document doc = Document::make(model_book(), std::nullopt, "Book1");
  const WorkbookRef before = doc.book;
  WhatIfContext ctx = WhatIfContext::from_document(doc);
  EXPECT_EQ(ctx.book.calc.mode, CalcMode::Automatic);
  const std::vector<WhatIfInput> in = {{0, 0, 0, Value::number(4)}};
  const std::vector<WhatIfOutput> out = {{0, 0, 0}};
  // This overload runs the real recalculation and reads back A1 = 4.
  EXPECT_EQ(whatif::recalc_with_inputs(ctx, in, out)[0].as_number(), 4);
  // The document still holds the same workbook object, with A1 = 1 and Manual mode.
  EXPECT_EQ(doc.book, before);
  EXPECT_EQ(doc.book->sheet(0)->cell_value(0, 0).as_number(), 1);
  EXPECT_EQ(doc.book->calc.mode, CalcMode::Manual);
}

TEST(OpsWhatIf, TrialValues) {
  // Finite values pass through, a negative zero becomes a positive zero, and infinity or NaN
  // becomes a #NUM! error.
  EXPECT_EQ(whatif::trial_value(1.5).as_number(), 1.5);
  EXPECT_FALSE(std::signbit(whatif::trial_value(-0.0).as_number()));
  EXPECT_EQ(whatif::trial_value(1.0 / 0.0).as_error(), CellError::Num);
  EXPECT_EQ(whatif::trial_value(std::nan("")).as_error(), CellError::Num);
}

class Paint : public ::testing::Test {
 protected:
  // Builds a Style with edit, interns it in the fixture workbook, and returns its index for
  // set_style.
  uint32_t style_with(auto edit) {
    Style s;
    edit(s);
    return wb.styles.intern(s);
  }
  print::CellPaint paint(uint32_t row, uint32_t col, const print::PaintContext& ctx = {}) {
    return print::cell_paint_style(wb, 0, *wb.sheet(0), row, col, ctx);
  }
  bool needs(uint32_t row, uint32_t col, const print::CellPaint& p) {
    const Sheet& s = *wb.sheet(0);
    return print::cell_needs_paint(s.merges, s, row, col, p);
  }
  Workbook wb = Workbook::make();
};

TEST_F(Paint, FillColours) {
  Sheet* s = wb.sheet_mut(0);
  s->set_style(0, 0, style_with([](Style& st) {
    st.fill = {PatternType::Gray50, Color::from_rgb(0), Color::automatic()};
  }));
  s->set_style(0, 1, style_with([](Style& st) { st.fill = {PatternType::Solid, Color::automatic(), Color::automatic()}; }));
  s->set_style(0, 2, style_with([](Style& st) { st.fill = {PatternType::Solid, Color::from_theme(12, 0), {}}; }));
  s->set_style(0, 3, style_with([](Style& st) { st.fill = {PatternType::Solid, Color::from_rgb(0x102030), {}}; }));
  // A Gray50 pattern of black on automatic paints as the flat colour 191,191,191. A solid fill
  // with an automatic colour paints nothing and needs no paint. A theme colour resolves to 0,0,0,
  // and an RGB colour passes through.
  EXPECT_EQ(paint(0, 0).fill, (Rgb8{191, 191, 191}));
  EXPECT_EQ(paint(0, 1).fill, std::nullopt);
  EXPECT_EQ(paint(0, 2).fill, (Rgb8{0, 0, 0}));
  EXPECT_EQ(paint(0, 3).fill, (Rgb8{0x10, 0x20, 0x30}));
  EXPECT_TRUE(needs(0, 0, paint(0, 0)));
  EXPECT_FALSE(needs(0, 1, paint(0, 1)));
}

TEST_F(Paint, WhatGetsPainted) {
  Sheet* s = wb.sheet_mut(0);
  s->set_style(1, 0, style_with([](Style& st) { st.borders.bottom.style = BorderStyle::Thin; }));
  s->merges.push_back(*RangeRef::parse("C2:D3"));
  // A stored zero is still a value that needs painting.
  s->set_cell(1, 4, Cell(Value::number(0)));
  EXPECT_TRUE(needs(1, 0, paint(1, 0)));   // bottom border only
  EXPECT_FALSE(needs(1, 1, paint(1, 1)));  // nothing at all
  EXPECT_TRUE(needs(1, 2, paint(1, 2)));   // top-left of a merge
  EXPECT_FALSE(needs(1, 3, paint(1, 3)));  // inside the merge
  EXPECT_TRUE(needs(1, 4, paint(1, 4)));   // a value
}

TEST_F(Paint, ConditionalAndTableStyling) {
  Sheet* s = wb.sheet_mut(0);
  s->set_style(0, 0, style_with([](Style& st) {
    st.font.italic = true;
    st.borders.left.style = BorderStyle::Thick;
  }));
  s->cond_formats.push_back(CondFormat{{*RangeRef::parse("A1:B2")}, CfRule(CfRule::Blanks{}), 1, false});
  Table t;
  t.name = "T";
  t.range = *RangeRef::parse("F1:G4");
  t.columns.resize(2);
  s->tables.push_back(t);

  print::PaintContext ctx;
  // The rule result applies only in A1:B2, and only column B gets a scale colour. The CondFormat
  // added to the sheet never decides anything here, since this callback alone supplies the
  // results.
  ctx.cond_formats = [](const Workbook&, size_t, uint32_t row, uint32_t col) -> std::optional<cf::CellResult> {
    if (row > 1 || col > 1) return std::nullopt;
    cf::CellResult r;
    r.bold = true;
    r.font_color = Color::from_rgb(0xFF0000);
    r.left = BorderLine{BorderStyle::Dashed, Color::automatic()};
    if (col == 1) r.scale_color = Rgb8{1, 2, 3};
    return r;
  };
  ctx.table_style = [](const Workbook&, size_t, const Table&, uint32_t, uint32_t) {
    Style st;
    st.fill = {PatternType::Solid, Color::from_rgb(0x00FF00), {}};
    return st;
  };
  // The rule's bold and red font are added to the cell's italic, and its dashed left border
  // replaces the cell's thick one. No scale colour means no fill.
  const auto a1 = paint(0, 0, ctx);
  EXPECT_TRUE(a1.style.font.bold && a1.style.font.italic);
  EXPECT_EQ(a1.style.font.color, Color::from_rgb(0xFF0000));
  EXPECT_EQ(a1.style.borders.left.style, BorderStyle::Dashed);
  EXPECT_EQ(a1.fill, std::nullopt);
  EXPECT_TRUE(needs(1, 0, paint(1, 0, ctx)));  // empty, but a rule applies
  EXPECT_EQ(paint(0, 1, ctx).fill, (Rgb8{1, 2, 3}));
  // F3 lies in table T, whose callback supplies a green solid fill. A default PaintContext has no
  // table callback.
  EXPECT_EQ(paint(2, 5, ctx).fill, (Rgb8{0, 255, 0}));
  EXPECT_EQ(paint(2, 5).fill, std::nullopt);  // without the table service: the cell's own style
}

}  // namespace
}  // namespace tabryn
