// The view and page layout family: its table, frozen panes, sheet options, zoom, the page layout
// settings, headers and footers, and themes.
#include "cmd/families.h"
#include "cmd/view_commands.h"
#include "edit_test_fixture.h"

namespace tabryn::edit_testing {
namespace {

using nlohmann::json;

class View : public EditTest {
 protected:
  // Print settings of the fixture's active sheet.
  const PrintSettings& ps() { return sheet().print; }
};

// The family has exactly these 23 rows in this order. Each row has a run function and no shortcut.
// The formula bar toggle is the only row that is not journaled and that stays enabled without a
// workbook.
TEST(ViewTable, TwentyThreeRowsInOrder) {
  const char* ids[] = {"view.freezePanes", "view.freezeTopRow", "view.freezeFirstColumn", "view.unfreezePanes",
                       "view.gridlines", "view.headings", "view.showZeros", "view.rightToLeft", "view.zoom",
                       "view.zoom100", "view.formulaBar", "view.zoomToSelection", "pageLayout.orientation",
                       "pageLayout.size", "pageLayout.margins", "pageLayout.printArea", "pageLayout.printTitles",
                       "pageLayout.scaleToFit", "pageLayout.printGridlines", "pageLayout.printHeadings",
                       "pageLayout.breaks", "pageLayout.headerFooter", "pageLayout.theme"};
  const auto rows = cmd::view::commands();
  ASSERT_EQ(rows.size(), std::size(ids));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(rows[i].id, ids[i]);
    EXPECT_NE(rows[i].run, nullptr);
    EXPECT_FALSE(rows[i].shortcut);
    const bool bar = rows[i].id == "view.formulaBar";
    EXPECT_EQ(rows[i].journal, !bar);
    EXPECT_EQ(rows[i].enabled, bar ? &command::enabled_always : &command::enabled_needs_workbook);
  }
}

TEST_F(View, FreezePanes) {
  struct Case {
    const char* id;
    json params;
    const char* want;
  };
  // The cases run in sequence on one sheet, so each result depends on the freeze state left by the
  // one before. Pairs are frozen [rows, columns]: C4 gives three rows and two columns. Freezing at
  // A1 leaves nothing to freeze and gives null. A second unfreeze on an unfrozen sheet still
  // answers null.
  const Case cases[] = {
      {"view.freezePanes", {{"cell", "C4"}}, R"({"freeze":[3,2]})"},
      {"view.freezePanes", json::object(), R"({"freeze":null})"},  // frozen, no cell: unfreezes
      {"view.freezePanes", json::object(), R"({"freeze":[0,0]})"},
      {"view.freezeTopRow", json::object(), R"({"freeze":[1,0]})"},
      {"view.freezePanes", {{"cell", "C5"}}, R"({"freeze":[4,2]})"},
      {"view.freezePanes", {{"cell", "A1"}}, R"({"freeze":null})"},
      {"view.freezeFirstColumn", json::object(), R"({"freeze":[0,1]})"},
      {"view.unfreezePanes", json::object(), R"({"freeze":null})"},
      {"view.unfreezePanes", json::object(), R"({"freeze":null})"},
  };
  // Zero-based row 2, column 1 is the active cell C3.
  doc().selection = Selection::at({2, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.params.dump());
    // With nothing frozen and no cell given, freezePanes freezes above and left of the active cell
    // C3, giving [2,1].
    if (std::string_view(c.want) == R"({"freeze":[0,0]})") {
      EXPECT_EQ(ok(c.id, c.params), R"({"freeze":[2,1]})");  // the active cell C3
      continue;
    }
    EXPECT_EQ(ok(c.id, c.params), c.want);
  }
}

TEST_F(View, OptionsTurnOverUnlessOnIsABoolean) {
  // Without a boolean `on`, the option flips. The text "true" is not a boolean, so it flips too,
  // and only a real true sets the value.
  EXPECT_EQ(ok("view.gridlines", json::object()), R"({"on":false})");
  EXPECT_EQ(ok("view.gridlines", json::object()), R"({"on":true})");
  EXPECT_EQ(ok("view.gridlines", {{"on", "true"}}), R"({"on":false})");
  EXPECT_EQ(ok("view.gridlines", {{"on", true}}), R"({"on":true})");
  // Print headings start off, so flipping turns them on.
  EXPECT_EQ(ok("pageLayout.printHeadings", json::object()), R"({"on":true})");
  EXPECT_TRUE(ps().headings);
  EXPECT_EQ(ok("view.rightToLeft", {{"on", true}}), R"({"on":true})");
  EXPECT_TRUE(sheet().right_to_left);
  // With the document closed, formulaBar still runs, since its row is enabled without a workbook.
  e.close_document(0);
  EXPECT_EQ(ok("view.formulaBar", json::object()), R"({"on":false})");
}

TEST_F(View, Zoom) {
  struct Case {
    json percent;
    const char* want;
  };
  // Zoom is clamped to the range 10 to 400 and truncated, not rounded: 150.9 becomes 150.
  const Case cases[] = {{5, R"({"zoom":10})"}, {1000, R"({"zoom":400})"}, {150.9, R"({"zoom":150})"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent.dump());
    EXPECT_EQ(ok("view.zoom", {{"percent", c.percent}}), c.want);
    // A zoom change never marks the document dirty.
    EXPECT_FALSE(doc().dirty());
  }
  // A percent given as text is reported as missing rather than as the wrong type.
  EXPECT_EQ(fails("view.zoom", {{"percent", "150"}}), "invalid parameters for `view.zoom`: missing `percent`");
  EXPECT_EQ(ok("view.zoom100"), R"({"zoom":100})");
  EXPECT_EQ(sheet().zoom, 100);
  doc().selection = Selection::at({3, 3});
  // Zoom to selection is clamped to the same 10 to 400 range: one cell gives the maximum and a
  // thousand rows give the minimum.
  EXPECT_EQ(ok("view.zoomToSelection"), R"({"zoom":400})");
  doc().selection = Selection{{RangeRef{{0, 0}, {999, 0}}}, {0, 0}, {0, 0}};  // 20,000 high
  EXPECT_EQ(ok("view.zoomToSelection"), R"({"zoom":10})");
}

TEST_F(View, PageLayout) {
  // A preset fills every margin, and explicit sides given in the same call override it.
  ok("pageLayout.margins", {{"preset", "wide"}, {"top", 2}});
  EXPECT_EQ(ps().margins, (Margins{1, 1, 2, 1, 0.5f, 0.5f}));
  // Each side is clamped: -1 becomes 0 and 50 becomes 20. A text value such as "3" is ignored, so
  // bottom keeps its 1.
  ok("pageLayout.margins", {{"left", -1}, {"right", 50}, {"bottom", "3"}});
  EXPECT_EQ(ps().margins.left, 0.0f);
  EXPECT_EQ(ps().margins.right, 20.0f);
  EXPECT_EQ(ps().margins.bottom, 1.0f);
  // A scale is truncated to 250 and clears any fit-to setting.
  ok("pageLayout.scaleToFit", {{"scale", 250.9}});
  EXPECT_EQ(ps().scale, 250);
  EXPECT_FALSE(ps().fit_to);
  // A fit height above the limit is clamped to 32767. The width left out becomes 0.
  ok("pageLayout.scaleToFit", {{"height", 100000}});
  EXPECT_EQ(ps().fit_to, (std::pair<uint16_t, uint16_t>{0, 32767}));
  // A break at D10 adds a row break at zero-based row 9 and a column break at column 3. The remove
  // flag takes both away.
  ok("pageLayout.breaks", {{"cell", "D10"}});
  EXPECT_EQ(ps().row_breaks, std::vector<uint32_t>{9});
  EXPECT_EQ(ps().col_breaks, std::vector<uint32_t>{3});
  ok("pageLayout.breaks", {{"cell", "D10"}, {"remove", true}});
  EXPECT_TRUE(ps().row_breaks.empty() && ps().col_breaks.empty());
  ok("pageLayout.printTitles", {{"rows", "1:2"}, {"cols", "A:B"}});
  EXPECT_EQ(ps().title_cols, (std::pair<uint32_t, uint32_t>{0, 1}));
  // Titles are replaced as a whole, so leaving out `cols` clears the title columns.
  ok("pageLayout.printTitles", {{"rows", "1:2"}});
  EXPECT_EQ(ps().title_rows, (std::pair<uint32_t, uint32_t>{0, 1}));
  EXPECT_FALSE(ps().title_cols);
  // The sheet prefix is dropped and only B2:D9 is stored for the active sheet.
  ok("pageLayout.printArea", {{"range", "Sheet2!B2:D9"}});
  EXPECT_EQ(ps().print_area, RangeRef::parse("B2:D9"));
  ok("pageLayout.printArea", {{"clear", true}});
  EXPECT_FALSE(ps().print_area);
  ok("pageLayout.orientation", {{"orientation", "landscape"}});
  EXPECT_EQ(ps().orientation, Orientation::Landscape);
  // Orientation names are case-sensitive: "Landscape" does not match and yields Portrait.
  ok("pageLayout.orientation", {{"orientation", "Landscape"}});
  EXPECT_EQ(ps().orientation, Orientation::Portrait);
  ok("pageLayout.size", {{"paper", "A4"}});
  EXPECT_EQ(ps().paper, "A4");
}

TEST_F(View, HeaderFooterSections) {
  // Without `part`, the header is edited. &[Page] and &[Pages] become the codes &P and &N.
  ok("pageLayout.headerFooter", {{"section", "right"}, {"text", "Page &[Page] of &[Pages]"}});
  // Adding the left section keeps the right one. Sections join as &L then &R, and the reply lists
  // all eight header and footer fields.
  EXPECT_EQ(ok("pageLayout.headerFooter", {{"part", "header"}, {"section", "left"}, {"text", "Plan"}}),
            R"({"differentFirst":false,"differentOddEven":false,"evenFooter":"","evenHeader":"",)"
            R"("firstFooter":"","firstHeader":"","footer":"","header":"&LPlan&RPage &P of &N"})");
  // Part and section names are matched case-sensitively.
  EXPECT_EQ(fails("pageLayout.headerFooter", {{"part", "Header"}}),
            "invalid parameters for `pageLayout.headerFooter`: `part` must be header or footer, not `Header`");
  EXPECT_EQ(fails("pageLayout.headerFooter", {{"section", "middle"}}),
            "invalid parameters for `pageLayout.headerFooter`: `section` must be left, center or right, not `middle`");
  // A lone & in text is doubled. The default section is the centre one, hence &C.
  ok("pageLayout.headerFooter", {{"part", "footer"}, {"page", "first"}, {"text", "A&"}, {"differentFirst", true}});
  EXPECT_EQ(ps().first_footer, "&CA&&");
  EXPECT_TRUE(ps().different_first);
  // A whole `footer` text is cut to 255 bytes.
  ok("pageLayout.headerFooter", {{"footer", std::string(300, 'x')}});
  EXPECT_EQ(ps().footer.size(), 255u);
}

TEST(HeaderFooterText, SplitAndJoin) {
  struct Case {
    const char* text;
    std::array<std::string, 3> want;
  };
  // &L, &C and &R start sections in either case, and text before any marker goes to the centre.
  // Font codes such as &"Arial,Bold" stay inside their section, and a trailing & is kept. An
  // unclosed quote leaves the whole text in the centre.
  const Case cases[] = {
      {"&LA&CB&RC", {"A", "B", "C"}},
      {"plain", {"", "plain", ""}},
      {"&l&\"Arial,Bold\"x&rP&P&", {"&\"Arial,Bold\"x", "", "P&P"}},
      {"&\"unclosed", {"", "&\"unclosed", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = print::split_header_footer_sections(c.text);
    EXPECT_EQ(got, c.want);
  }
  // Empty sections are left out of the joined text.
  EXPECT_EQ(print::join_header_footer_sections({"", "B", "C"}), "&CB&RC");
  // &[Tab] becomes &A and an existing && stays. Lowercase &[page] is not converted, and the
  // trailing lone & is doubled.
  EXPECT_EQ(print::header_footer_text("&[Tab] && &[page] &"), "&A && &[page] &&");
}

TEST_F(View, Themes) {
  // A built-in name fills the colours and fonts.
  ok("pageLayout.theme", {{"name", "ocean"}});
  EXPECT_EQ(book().theme.name, "ocean");
  EXPECT_EQ(book().theme.colors[4], 0x1F78B4u);
  EXPECT_EQ(book().theme.major_font, "Calibri");
  json eleven = json::array();
  for (int i = 0; i < 11; ++i) eleven.push_back("#112233");
  // With eleven colours the list doesn't count as a custom theme, so the name is looked up and
  // fails.
  EXPECT_EQ(fails("pageLayout.theme", {{"name", "Mine"}, {"colors", eleven}}),
            "invalid parameters for `pageLayout.theme`: unknown theme `Mine`");
  // The twelfth colour has no leading #, and it is still accepted as a hex colour.
  eleven.push_back("445566");
  ok("pageLayout.theme", {{"name", "Mine"}, {"colors", eleven}, {"majorFont", "Georgia"}});
  EXPECT_EQ(book().theme.name, "Mine");
  EXPECT_EQ(book().theme.colors[11], 0x445566u);
  EXPECT_EQ(book().theme.major_font, "Georgia");
}

}  // namespace
}  // namespace tabryn::edit_testing
