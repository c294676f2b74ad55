// The Page Setup command: parameter checks in order, the break readers, fits and the reply.
#include "cmd/page_setup.h"
#include "edit_test_fixture.h"

namespace tabryn::edit_testing {
namespace {

using nlohmann::json;

class PageSetup : public EditTest {
 protected:
  // Reads the print settings of the fixture sheet as they stand after the last command, so a check
  // sees only what a successful run committed.
  const PrintSettings& ps() { return sheet().print; }
};

TEST_F(PageSetup, EmptyParametersReplyWithTheDefaults) {
  // An empty object is accepted and changes nothing; the reply still reports every setting, with
  // `fit_to` null while no fit is set.
  const json r = *run("pageLayout.pageSetup", json::object());
  EXPECT_EQ(r["paper"], "Letter");
  EXPECT_EQ(r["orientation"], "Portrait");
  EXPECT_EQ(r["scale"], 100);
  EXPECT_TRUE(r["fit_to"].is_null());
  EXPECT_TRUE(r.contains("hf_align_with_margins"));
}

TEST_F(PageSetup, Failures) {
  struct Case {
    json params;
    const char* message;
  };
  // Orientation words are matched in lower case only, so `Landscape` fails where `landscape`
  // passes. The fifth case pairs that valid orientation with a bad print area, showing that a
  // later failure keeps the earlier value from being stored.
  const Case cases[] = {
      {{{"orientation", "Landscape"}}, "orientation must be portrait or landscape, not `Landscape`"},
      {{{"paper", "Foolscap"}}, "unknown paper size `Foolscap`"},
      {{{"top", -0.1}}, "margin `top` must be a non-negative number of inches"},
      {{{"printArea", 5}}, "`printArea` must be a range like \"A1:F50\""},
      {{{"printArea", "??"}, {"orientation", "landscape"}}, "`printArea` is not a range: `??`"},
      {{{"titleRows", "x"}}, "`titleRows` is not a row range: `x`"},
      {{{"titleCols", true}}, "`titleCols` must be text like \"A:B\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    // Every message carries the same prefix naming the command.
    EXPECT_EQ(fails("pageLayout.pageSetup", c.params),
              std::string("invalid parameters for `pageLayout.pageSetup`: ") + c.message);
  }
  EXPECT_EQ(ps().orientation, Orientation::Portrait);  // nothing committed on a late failure
}

TEST_F(PageSetup, ValuesAndBreaks) {
  // One call mixes good and bad entries: the break lists and the header are cleaned rather than
  // refused.
  ok("pageLayout.pageSetup", {{"paper", " a4 "},
                              {"scale", 99.5},
                              {"margins", {{"left", "x"}, {"right", 25}}},
                              {"left", 2},
                              {"rowBreaks", {46, 91, 46, "12", 1, -3, "x"}},
                              {"colBreaks", {"K", "$c", "A", "XFE", "ab1", 11, 16385}},
                              {"printArea", "Sheet9!B2:D4"},
                              {"titleRows", "1:2"},
                              {"header", std::string(300, 'h')}});
  // Paper text is trimmed, and a scale of 99.5 is expected back as 100.
  EXPECT_EQ(ps().paper, "a4");
  EXPECT_EQ(ps().scale, 100);
  EXPECT_EQ(ps().margins.left, 2.0f);
  // The flat `left` key gives 2, and `right` 25 from the `margins` object is expected as 20.
  EXPECT_EQ(ps().margins.right, 20.0f);
  // Rows arrive one-based: 46, 91 and the text "12" become 45, 90 and 11, sorted, with the
  // repeated 46 kept once; 1 (row 0 here), -3 and "x" are dropped.
  EXPECT_EQ(ps().row_breaks, (std::vector<uint32_t>{11, 45, 90}));
  // Column breaks are read from letters only: K is 10 and $c is 2, while A (column 0), XFE past
  // the last column, ab1 and both numbers are dropped.
  EXPECT_EQ(ps().col_breaks, (std::vector<uint32_t>{2, 10}));
  // The sheet prefix of the print area is not kept.
  EXPECT_EQ(ps().print_area, RangeRef::parse("B2:D4"));
  EXPECT_EQ(ps().title_rows, (std::pair<uint32_t, uint32_t>{0, 1}));
  // The 300-character header is cut to 255.
  EXPECT_EQ(ps().header.size(), 255u);
  // Blank text clears the print area instead of failing.
  ok("pageLayout.pageSetup", {{"printArea", "   "}});
  EXPECT_FALSE(ps().print_area);
  // The reader on its own: "+7" gives 6, while 1, 0, -3, 2.5 and 1048577 are dropped and the
  // duplicate 46 is merged.
  EXPECT_EQ(print::parse_row_breaks(json{91, "46", 46, 1, 0, -3, 2.5, "+7", 1048577}),
            (std::vector<uint32_t>{6, 45, 90}));
}

TEST_F(PageSetup, FitToPages) {
  struct Case {
    json params;
    std::optional<std::pair<uint16_t, uint16_t>> want;
  };
  // A number in `fitWidth` replaces only the width, and text is expected as 0. A scale given
  // alongside leaves the height expected as 1. `fitToPage` true forces 1 by 1 whatever `fitWidth`
  // says, and false clears the fit.
  const Case cases[] = {
      {{{"fitWidth", 4}}, std::pair<uint16_t, uint16_t>{4, 3}},
      {{{"scale", 80}, {"fitWidth", 4}}, std::pair<uint16_t, uint16_t>{4, 1}},
      {{{"fitWidth", "2"}}, std::pair<uint16_t, uint16_t>{0, 3}},
      {{{"fitToPage", true}, {"fitWidth", 5}}, std::pair<uint16_t, uint16_t>{1, 1}},
      {{{"fitToPage", false}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    // Each case starts from a 2 by 3 fit, so the expected pair shows what the case changes.
    ok("pageLayout.pageSetup", {{"fitWidth", 2}, {"fitHeight", 3}});
    ok("pageLayout.pageSetup", c.params);
    EXPECT_EQ(ps().fit_to, c.want);
  }
}

}  // namespace
}  // namespace tabryn::edit_testing
