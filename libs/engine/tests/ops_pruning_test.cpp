// List edits of the structural, name, clearing, merging and object commands, and the removal rules
// of the hidden store names.
#include <gtest/gtest.h>

#include "tabryn/engine/ops/hidden_names.h"
#include "tabryn/engine/ops/pruning.h"

namespace tabryn {
namespace {

// Dereferences the parse result unchecked, so every caller passes valid A1 text.
RangeRef rr(std::string_view a1) { return *RangeRef::parse(a1); }

DefinedName name(std::string n, std::optional<size_t> scope) {
  DefinedName d;
  d.name = std::move(n);
  d.scope = scope;
  return d;
}

// Builds a Blanks rule with the given priority over the given ranges. An empty range list makes
// the format that pruning should drop.
CondFormat cond(std::vector<RangeRef> ranges, uint32_t priority = 0) {
  return CondFormat{std::move(ranges), CfRule(CfRule::Blanks{}), priority, false};
}

// A sheet-scoped name is written as name@index and a workbook-scoped name bare, so expected lists
// show the scope.
std::vector<std::string> names_of(const std::vector<DefinedName>& v) {
  std::vector<std::string> out;
  for (const auto& d : v) out.push_back(d.name + (d.scope ? "@" + std::to_string(*d.scope) : ""));
  return out;
}

TEST(OpsPruning, EmptyCondFormatsGoAndTheRestKeepOrderAndPriority) {
  std::vector<CondFormat> cfs = {cond({rr("A1:B2")}, 1), cond({}, 2), cond({rr("C1")}, 3), cond({}, 4)};
  // Only formats with no ranges go. Survivors keep their order and their priorities, which are not
  // renumbered: 1 and 3 remain.
  sheet::drop_empty_cond_formats(cfs);
  ASSERT_EQ(cfs.size(), 2u);
  EXPECT_EQ(cfs[0].priority, 1u);
  EXPECT_EQ(cfs[1].priority, 3u);
}

TEST(OpsPruning, DeletedTablesAndTablesWithoutColumnsGo) {
  std::vector<Table> tables(5);
  tables[0].name = "Deleted";
  tables[0].range = rr("J2:J5");
  tables[0].deleted = true;
  tables[0].columns.resize(1);
  tables[4].name = "OneCellAtA1";  // a real table whose range is A1:A1
  tables[4].columns.resize(1);
  tables[1].name = "Kept1";
  tables[1].range = rr("B2:C5");
  tables[1].columns.resize(2);
  tables[2].name = "NoColumns";
  tables[2].range = rr("E2:F5");
  tables[3].name = "Kept2";
  tables[3].range = rr("H2:H5");
  tables[3].columns.resize(1);
  // Removed: the table flagged deleted and the table with no columns. OneCellAtA1 keeps its
  // default range and stays. The order of the survivors is unchanged.
  sheet::drop_deleted_tables(tables);
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[0].name, "Kept1");
  EXPECT_EQ(tables[1].name, "Kept2");
  EXPECT_EQ(tables[2].name, "OneCellAtA1");
}

TEST(OpsPruning, NameRemovalsByScope) {
  const std::vector<DefinedName> start = {name("Rate", std::nullopt), name("rate", 0), name("RATE", 2),
                                          name("Other", std::nullopt), name("Total", 1)};
  // Start lists "rate" in three casings and scopes. drop_sheet_scoped removes only names on that
  // sheet index. remove_same_scope needs an exact scope: workbook removes only "Rate", and sheet 2
  // only "RATE@2". remove_in_scope with every() removes all casings in all scopes, with
  // of_sheet(0) only "rate@0", and with workbook() the same as the workbook-level removals.
  struct Case {
    const char* what;
    std::function<void(std::vector<DefinedName>&)> edit;
    std::vector<std::string> left;
  } cases[] = {
      {"delete sheet 1", [](auto& v) { names::drop_sheet_scoped(v, 1); }, {"Rate", "rate@0", "RATE@2", "Other"}},
      {"same scope workbook", [](auto& v) { names::remove_same_scope(v, "rATE", std::nullopt); },
       {"rate@0", "RATE@2", "Other", "Total@1"}},
      {"same scope sheet 2", [](auto& v) { names::remove_same_scope(v, "rate", size_t{2}); },
       {"Rate", "rate@0", "Other", "Total@1"}},
      {"every scope", [](auto& v) { names::remove_in_scope(v, "rate", NameScope::every()); }, {"Other", "Total@1"}},
      {"one sheet scope", [](auto& v) { names::remove_in_scope(v, "rate", NameScope::of_sheet(0)); },
       {"Rate", "RATE@2", "Other", "Total@1"}},
      {"workbook scope", [](auto& v) { names::remove_in_scope(v, "RATE", NameScope::workbook()); },
       {"rate@0", "RATE@2", "Other", "Total@1"}},
      {"workbook-level only", [](auto& v) { names::remove_workbook_scoped(v, "rate"); },
       {"rate@0", "RATE@2", "Other", "Total@1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case edits its own copy of start, so the cases don't affect one another.
    auto v = start;
    c.edit(v);
    EXPECT_EQ(names_of(v), c.left);
  }
}

TEST(OpsPruning, NonAsciiLettersAreNotFolded) {
  std::vector<DefinedName> v = {name("Über", std::nullopt), name("über", std::nullopt)};
  // Case is ignored only for ASCII letters, so "Über" is not taken as a match for "über".
  names::remove_workbook_scoped(v, "über");
  EXPECT_EQ(names_of(v), std::vector<std::string>{"Über"});
}

TEST(OpsPruning, UnmergeInsideKeepsOverlappingMerges) {
  std::vector<RangeRef> merges = {rr("A1:B2"), rr("C10:E10"), rr("D4:D5")};
  // Only merges lying wholly inside the target go. D4:D5 and A1:B2 are inside A1:D10, while
  // C10:E10 reaches column E and stays.
  sheet::unmerge_inside(merges, rr("A1:D10"));
  EXPECT_EQ(merges, std::vector<RangeRef>{rr("C10:E10")});
}

TEST(OpsPruning, ClearRulesRemovesTouchingRangesWhole) {
  std::vector<CondFormat> cfs = {cond({rr("A1:C3"), rr("E5")}), cond({rr("A1:C3")})};
  const std::vector<RangeRef> target = {rr("B2")};
  // A range that touches the target is removed whole, not split. A1:C3 contains B2 and goes from
  // both formats, which leaves the second format empty for the drop that follows.
  for (auto& cf : cfs) cond_format::remove_touching_ranges(cf.ranges, target);
  sheet::drop_empty_cond_formats(cfs);
  ASSERT_EQ(cfs.size(), 1u);
  EXPECT_EQ(cfs[0].ranges, std::vector<RangeRef>{rr("E5")});
}

TEST(OpsPruning, ObjectListEdits) {
  std::vector<std::pair<std::string, Style>> styles = {{"Good", {}}, {"Bad", {}}, {"GOOD", {}}};
  // Style names match ignoring case, so both "Good" and "GOOD" go.
  cell_styles::remove_named(styles, "good");
  ASSERT_EQ(styles.size(), 1u);
  EXPECT_EQ(styles[0].first, "Bad");

  std::vector<Image> images(3);
  images[0].alt = "Sheet background";
  images[1].alt = "sheet background";
  images[2].alt = "Sheet background";
  // The background picture is recognised by exact alt text: both exact matches go, and the
  // lower-case one stays.
  pictures::remove_background(images);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].alt, "sheet background");

  std::vector<Shape> shapes(3);
  shapes[0].id = 7;
  shapes[1].id = 8;
  shapes[2].id = 7;
  // Every shape with the id is removed, including duplicates; images by id below behave the same
  // way.
  sheet::remove_shape_by_id(shapes, 7);
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].id, 8u);

  std::vector<Image> by_id(2);
  by_id[0].id = 3;
  by_id[1].id = 3;
  sheet::remove_image_by_id(by_id, 3);
  EXPECT_TRUE(by_id.empty());

  std::vector<Sparkline> sparks(3);
  sparks[0].cell = {1, 13};
  sparks[1].cell = {2, 13};
  sparks[2].cell = {1, 13};
  // Every sparkline at that cell goes; the one at {2, 13} stays.
  sparklines::remove_at_cell(sparks, {1, 13});
  ASSERT_EQ(sparks.size(), 1u);
  EXPECT_EQ(sparks[0].cell, (CellRef{2, 13}));
}

TEST(OpsPruning, SpillAnchorsTouchingAMergedArea) {
  std::map<CellRef, RangeRef> spills = {{{0, 0}, rr("A1:E1")}, {{5, 0}, rr("A6:A9")}, {{0, 7}, rr("H1:H3")}};
  std::vector<ChangedCell> changed;
  // Each spill whose range intersects the area adds its anchor as {sheet, row, col}. D1:E2 meets
  // only A1:E1, whose anchor is A1.
  merge::spill_anchors_touching(spills, 2, rr("D1:E2"), changed);
  EXPECT_EQ(changed, (std::vector<ChangedCell>{{2, 0, 0}}));
  // The output is appended to, not cleared. A1:H9 meets all three spills, which are added in the
  // map's key order: (0,0), (0,7), (5,0).
  merge::spill_anchors_touching(spills, 2, rr("A1:H9"), changed);
  EXPECT_EQ(changed, (std::vector<ChangedCell>{{2, 0, 0}, {2, 0, 0}, {2, 0, 7}, {2, 5, 0}}));
}

TEST(OpsHiddenNames, EachStoreByItsOwnRule) {
  std::vector<DefinedName> v = {name("_tb_watch", std::nullopt), name("_TB_WATCH", std::nullopt),
                                name("_tb_watch", 1),           name("_tb_scenarios", 0),
                                name("_TB_Scenarios", std::nullopt), name("Solver_lhs1", 2),
                                name("solver_lhs1", 0),         name("solver", 2)};
  // The watch store goes only for the exact lower-case name at workbook scope. "_TB_WATCH" and the
  // sheet-scoped copy stay.
  names::remove_watch_store(v);
  EXPECT_EQ(names_of(v), (std::vector<std::string>{"_TB_WATCH", "_tb_scenarios@0", "_TB_Scenarios", "Solver_lhs1@2",
                                                   "solver_lhs1@0", "solver@2"}));
  // The scenario store is matched ignoring case at workbook scope only: "_TB_Scenarios" goes and
  // "_tb_scenarios@0" stays.
  names::remove_scenario_store(v);
  EXPECT_EQ(names_of(v),
            (std::vector<std::string>{"_TB_WATCH", "_tb_scenarios@0", "Solver_lhs1@2", "solver_lhs1@0", "solver@2"}));
  // Only names on sheet 2 are considered. "Solver_lhs1@2" goes, but the bare "solver@2" stays, as
  // does "solver_lhs1@0" on sheet 0.
  names::remove_solver_names(v, 2);
  EXPECT_EQ(names_of(v), (std::vector<std::string>{"_TB_WATCH", "_tb_scenarios@0", "solver_lhs1@0", "solver@2"}));
  names::remove_named(v, "_tb_scenarios");
  EXPECT_EQ(names_of(v), (std::vector<std::string>{"_TB_WATCH", "solver_lhs1@0", "solver@2"}));
}

TEST(OpsHiddenNames, WatchEntriesMatchExactly) {
  std::vector<std::string> list = {"Sheet1!B5", "Sheet1!C1", "Sheet1!B5"};
  // Watch entries match exactly, so this different-case text removes nothing.
  watch::remove_entry(list, "sheet1!b5");
  EXPECT_EQ(list.size(), 3u);
  // An exact match removes both duplicates.
  watch::remove_entry(list, "Sheet1!B5");
  EXPECT_EQ(list, std::vector<std::string>{"Sheet1!C1"});
}

}  // namespace
}  // namespace tabryn
