// The dialogs' list rules: catalogue filters and the conversions of entries and typed lists.
#include <gtest/gtest.h>

#include "tabryn/desktop_ui/dialog_lists.h"

namespace tabryn::ui::dialogs {
namespace {

using nlohmann::json;

// Builds a catalogue entry from only the fields these tests read; an entry with no menu path gets
// an empty menu.
CommandInfo command(std::string id, std::string label, bool enabled, std::vector<std::string> menu = {}) {
  CommandInfo c;
  c.id = std::move(id);
  c.label = std::move(label);
  c.enabled = enabled;
  c.menu = std::move(menu);
  return c;
}

// Only enabled commands are searched. The 60 zoom commands outnumber the limit, so the cap shows:
// "zoom" matches all 60 labels and 40 come back, in catalogue order starting at view.z0.
// "sheet.hide" names only the disabled entry, so it finds nothing. "sheet." matches both sheet
// ids, but only the enabled one returns. An empty search lists every enabled command up to the
// limit.
TEST(CommandSearch, EnabledOnlyByLabelOrIdAtMostTheLimit) {
  std::vector<CommandInfo> cat;
  cat.push_back(command("sheet.hide", "Hide Sheet", false));
  cat.push_back(command("sheet.insert", "Insert Sheet", true, {"Home", "Cells", "Insert"}));
  // Sixty entries, which is more than the 40 results the cases expect.
  for (int i = 0; i < 60; ++i) cat.push_back(command("view.z" + std::to_string(i), "Zoom " + std::to_string(i), true));
  struct Case {
    const char* search;
    size_t count;
    const char* first;
  } cases[] = {{"sheet.hide", 0, nullptr}, {"sheet.", 1, "sheet.insert"}, {"zoom", 40, "view.z0"},
               {"", 40, "sheet.insert"}, {"Zoom", 0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    // The capitalised "Zoom" case finds nothing, so the search is expected to arrive lowercased
    // while the labels and ids it is compared with are not.
    auto r = command_search_results(cat, c.search, kMaxCommandResults);
    ASSERT_EQ(r.size(), c.count);
    if (c.first) EXPECT_EQ(r[0].id, c.first);
  }
  // One command matches here, and its result carries the id, the label and the menu levels joined
  // in order by the separator bytes below.
  auto r = command_search_results(cat, "insert", kMaxCommandResults);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], (CommandResult{"sheet.insert", "Insert Sheet", "Home \xE2\x80\xBA Cells \xE2\x80\xBA Insert"}));
}

// With the second argument true, "suma" matches the entry named SUM; with it false, the same
// search fails.
TEST(FunctionMatches, SpanishNamesAndDescriptions) {
  const json suma = {{"name", "SUM"}, {"description", "Adds numbers."}};
  const json avg = {{"name", "AVERAGE"}, {"description", "The mean of a SUM of values."}};
  EXPECT_TRUE(function_matches("suma", true, suma));
  EXPECT_FALSE(function_matches("suma", false, suma));
  EXPECT_TRUE(function_matches("sum", true, avg)) << "the description matches in any case";
  EXPECT_FALSE(function_matches("SUM", false, suma)) << "callers lowercase the search";
  // A non-object entry passes an empty search and fails any non-empty one.
  EXPECT_TRUE(function_matches("", false, json(3)));
  EXPECT_FALSE(function_matches("x", false, json(3)));
}

// A label is "title: range", followed by the flags in parentheses. "unlocked" shows only while
// "password" is true. Fields that are not strings read as empty, so {"range": 3} gives ": ".
TEST(Conversions, LabelsTextsAndLists) {
  struct Case {
    json entry;
    const char* label;
  } ranges[] = {
      {{{"title", "Prices"}, {"range", "A1:B4"}, {"password", true}}, "Prices: A1:B4 (password)"},
      {{{"title", "Prices"}, {"range", "A1:B4"}, {"password", true}, {"unlocked", true}}, "Prices: A1:B4 (password, unlocked)"},
      {{{"title", "Prices"}, {"range", "A1:B4"}, {"password", false}, {"unlocked", true}}, "Prices: A1:B4"},
      {{{"range", 3}}, ": "},
  };
  for (const Case& c : ranges) EXPECT_EQ(edit_range_label(c.entry), c.label);

  // The list is split on the separator, trimmed and uppercased, and empty pieces are kept; empty
  // input gives one empty name.
  EXPECT_EQ(column_list("a, b,,c ", ','), json::parse(R"(["A", "B", "", "C"])"));
  EXPECT_EQ(column_list("", ','), json::parse(R"([""])"));
  // Only string fields are taken, so a numeric label becomes empty, and a non-object gives the
  // default choice.
  EXPECT_EQ(chart_choice(json{{"type", "bar"}, {"label", 4}}), (ChartChoice{"bar", "", ""}));
  EXPECT_EQ(chart_choice(json::array()), (ChartChoice{}));
  EXPECT_EQ(value_text(json("x")), "x");
  // Strings come back unquoted; other values come back as compact JSON text.
  EXPECT_EQ(value_text(json::parse("[1,true,null]")), "[1,true,null]");
  EXPECT_EQ(text_list(json::parse(R"(["a", 2, "c"])")), (std::vector<std::string>{"a", "", "c"}));
  // A kind is selected only when its key holds JSON true; the string "yes" does not count.
  EXPECT_EQ(selected_kinds({{"answerReport", "answer"}, {"limitsReport", "limits"}},
                           json{{"limitsReport", true}, {"answerReport", "yes"}}),
            (std::vector<std::string>{"limits"}));
  // CellRef{0, 27} is written AB1 and CellRef{4, 0} is written A5, so the first number is the
  // zero-based row and the second the zero-based column. The threaded flag does not appear in the
  // output.
  std::map<CellRef, Comment> comments;
  comments[CellRef{0, 27}] = Comment{.author = "Ana", .text = "Check", .threaded = true};
  comments[CellRef{4, 0}] = Comment{.author = "", .text = "note"};
  // Row order first: the first row's AB1 before A5.
  EXPECT_EQ(comments_json(comments), json::parse(R"([{"cell":"AB1","author":"Ana","text":"Check"},
                                                    {"cell":"A5","author":"","text":"note"}])"));
}

}  // namespace
}  // namespace tabryn::ui::dialogs
