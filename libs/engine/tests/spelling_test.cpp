// The spelling and thesaurus commands and the steps of the check, with a word list supplied by the
// test (never the system's file).
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "cmd/spelling_words.h"
#include "tabryn/engine/engine.h"
#include "tabryn/jsonfmt/value_text.h"

namespace tabryn {
namespace {

using nlohmann::json;

// Renders a result as compact JSON text, so every expectation below is one exact string
// comparison.
std::string compact(const json& j) { return tabryn::json::to_compact_text(j); }

// Folds success and failure into one string: the compact result when the command succeeds,
// otherwise the error's text. Parameters default to an empty object.
std::string run(Engine& e, std::string_view id, const json& p = json::object()) {
  auto r = e.run_command(id, p);
  return r ? compact(*r) : r.error().text();
}

// The tests treat a reply that begins with "{" as a successful `cell.set`, since the error texts
// seen here start with words.
std::string set(Engine& e, const std::string& cell, const std::string& input) {
  return run(e, "cell.set", {{"cell", cell}, {"input", input}});
}

// Wraps the parsed list in a shared pointer to const, the form that `install_word_list` takes.
std::shared_ptr<const spelling::WordList> words(std::string_view text) {
  return std::make_shared<const spelling::WordList>(spelling::words_from_text(text));
}

// Installs a list for one test and takes it away again.
class Spelling : public ::testing::Test {
 protected:
  void SetUp() override {
    // The "walk\r\n" and "  Apple " entries check that the installed list also ends lines at CRLF
    // and trims spaces.
    spelling::install_word_list(words("the\ntea\ncat\ncats\ncatalog\ncatch\ncategory\ncatfish\ncattle\nsat\nwalk\r\n"
                                      "make\nfly\nrun\nad\nquick\nfast\nbox\njohn\n  Apple \n"));
  }
  // Installing nullptr clears the list, so no later test sees this one.
  void TearDown() override { spelling::install_word_list(nullptr); }
};

TEST_F(Spelling, WordListLines) {
  // Lines end at LF or CRLF. Outer spaces are trimmed and inner ones kept. Case is folded, so
  // "Apple" and "apple" make one entry. With "a\rb" and the unterminated "last", that gives 5.
  const spelling::WordList list = spelling::words_from_text("Apple\r\napple\n  pear \nice cream\na\rb\nlast");
  EXPECT_TRUE(list.contains("apple"));
  EXPECT_TRUE(list.contains("pear"));
  EXPECT_TRUE(list.contains("ice cream"));
  EXPECT_TRUE(list.contains("a\rb"));  // a carriage return alone ends no line
  EXPECT_TRUE(list.contains("last"));
  EXPECT_EQ(list.size(), 5u);
  // All blank lines fold into one empty entry.
  EXPECT_EQ(spelling::words_from_text("\n\n").size(), 1u);  // blank lines give the empty text
  // A path that cannot be read gives an empty list, not an error.
  EXPECT_TRUE(spelling::load_word_list(std::array<const char*, 1>{"/nonexistent/word-list"}).empty());
}

TEST_F(Spelling, SplitAndJudge) {
  struct Split {
    const char* text;
    const char* words;
  };
  // Hyphens and digits split words, and inner apostrophes stay. Outer quotes are stripped. Single
  // letters, all-capital words and words with non-ASCII letters are dropped. The curly apostrophe
  // splits "it's", and its lone "s" is then dropped.
  const Split splits[] = {
      {"well-known abc123xyz rock'n'roll", "[\"well\",\"known\",\"abc\",\"xyz\",\"rock'n'roll\"]"},
      {"'quoted' '' I a USA NASA's caf\xC3\xA9 na\xC3\xAFve", "[\"quoted\",\"NASA's\"]"},
      {"it\xE2\x80\x99s", "[\"it\"]"},
  };
  for (const Split& s : splits) {
    SCOPED_TRACE(s.text);
    std::vector<std::string> got;
    for (auto w : spelling::split_words(s.text)) got.emplace_back(w);
    EXPECT_EQ(compact(json(got)), s.words);
  }
  const auto list = spelling::word_list();
  // A user word matches in any case but takes no suffixes, so "Zorblats" is unknown.
  const std::vector<std::string> user = {"Zorblat"};
  struct Judge {
    const char* word;
    bool known;
  };
  // List words accept -s, -ed, -er, -ing, -ers, -ies, -es, -ly and 's. The doubled-consonant
  // "running" and "ads" from the two-letter "ad" are not accepted.
  const Judge judged[] = {
      {"walks", true},   {"walked", true},  {"walker", true},    {"making", true},   {"makers", true},
      {"flies", true},   {"boxes", true},   {"quickly", true},   {"faster", true},   {"john's", true},
      {"running", false}, {"ads", false},   {"zorblat", true},   {"ZorBlat", true},  {"Zorblats", false},
      {"APPLE", true},
  };
  for (const Judge& j : judged) {
    SCOPED_TRACE(j.word);
    EXPECT_EQ(spelling::is_known(j.word, *list, user), j.known);
  }
  EXPECT_EQ(compact(json(spelling::suggestions("teh", *list))), R"(["tea","the"])");
  // Suggestions come back sorted, and a capital first letter carries over to each one.
  EXPECT_EQ(compact(json(spelling::suggestions("Teh", *list))), R"(["Tea","The"])");
  // A word of 65 characters gets no suggestions at all.
  EXPECT_TRUE(spelling::suggestions(std::string(65, 'x'), *list).empty());
}

TEST_F(Spelling, CommandsOverASheet) {
  Engine e;
  e.new_workbook();
  EXPECT_EQ(run(e, "review.spelling"), R"({"done":true,"issues":[]})");
  ASSERT_EQ(set(e, "A1", "The cat sat.").substr(0, 1), "{");
  ASSERT_EQ(set(e, "B3", "Teh").substr(0, 1), "{");
  // C2's "12" is not a word either.
  ASSERT_EQ(set(e, "C1", "=\"teh\"").substr(0, 1), "{");  // formula results are never checked
  ASSERT_EQ(set(e, "C2", "12").substr(0, 1), "{");
  EXPECT_EQ(run(e, "review.spelling"),
            R"({"done":false,"issues":[{"cell":"B3","suggestions":["Tea","The"],"word":"Teh"}]})");
  // The range limits the walk, and A1 holds only known words.
  EXPECT_EQ(run(e, "review.spelling", {{"range", "A1:A5"}}), R"({"done":true,"issues":[]})");

  // 600 misspellings in one cell: the cell is finished, then the walk stops.
  std::string many;
  for (int i = 0; i < 600; ++i) many += "zzq ";
  ASSERT_EQ(set(e, "A2", many).substr(0, 1), "{");
  auto r = e.run_command("review.spelling", json::object());
  ASSERT_TRUE(r);
  // Exactly 600 issues means B3's "Teh" is absent, so the walk stopped after A2.
  EXPECT_EQ((*r)["issues"].size(), 600u);

  EXPECT_EQ(run(e, "review.addToDictionary", {{"word", "Zzq"}}), "null");
  // A second add that differs only in case is not stored, and the first spelling is kept.
  EXPECT_EQ(run(e, "review.addToDictionary", {{"word", "ZZQ"}}), "null");
  EXPECT_EQ(e.prefs.user_dictionary, std::vector<std::string>{"Zzq"});
  // With "zzq" now known, the walk reaches B3 again.
  EXPECT_EQ(run(e, "review.spelling"),
            R"({"done":false,"issues":[{"cell":"B3","suggestions":["Tea","The"],"word":"Teh"}]})");

  EXPECT_EQ(run(e, "review.thesaurus", {{"word", "cat"}}), R"(["catalog","catch","catfish","cats","cattle"])");
  // A word that is too short, or no word at all, gives an empty array rather than an error.
  EXPECT_EQ(run(e, "review.thesaurus", {{"word", "ab"}}), "[]");
  EXPECT_EQ(run(e, "review.thesaurus"), "[]");
}

TEST_F(Spelling, ChangeReplacesWholeWordsOnly) {
  Engine e;
  e.new_workbook();
  ASSERT_EQ(set(e, "A1", "tehran teh teh").substr(0, 1), "{");
  ASSERT_EQ(set(e, "A2", "teh, 'teh' tehteh").substr(0, 1), "{");
  // With one cell named, only its first whole-word "teh" changes; "tehran" is untouched.
  ASSERT_EQ(run(e, "review.changeSpelling", {{"cell", "A1"}, {"word", "teh"}, {"to", "the"}}).substr(0, 1), "{");
  EXPECT_EQ(e.active_document()->book->sheets[0]->cell_value(0, 0).as_text(), "tehran the teh");
  // The three replacements are the one left in A1 plus two in A2, including the quoted one;
  // "tehteh" stays as it is.
  EXPECT_EQ(run(e, "review.changeSpelling", {{"word", "teh"}, {"to", "the"}, {"all", true}}), R"({"replaced":3})");
  EXPECT_EQ(e.active_document()->book->sheets[0]->cell_value(0, 0).as_text(), "tehran the the");
  EXPECT_EQ(e.active_document()->book->sheets[0]->cell_value(1, 0).as_text(), "the, 'the' tehteh");
  // One undo reverts the whole replace-all.
  ASSERT_TRUE(e.run_command("edit.undo", json::object()));
  EXPECT_EQ(e.active_document()->book->sheets[0]->cell_value(1, 0).as_text(), "teh, 'teh' tehteh");

  EXPECT_EQ(run(e, "review.changeSpelling", {{"word", "teh"}, {"to", "the"}}),
            "invalid parameters for `review.changeSpelling`: missing `cell`");
  EXPECT_EQ(run(e, "review.changeSpelling", {{"cell", "A1"}, {"word", "teh"}}),
            "invalid parameters for `review.changeSpelling`: missing `to`");
}

TEST(SpellingNoList, SpellingSaysSoAndThesaurusFindsNothing) {
  // An empty list, unlike nullptr, means no dictionary. With no fixture, this test must reset the
  // list itself.
  spelling::install_word_list(std::make_shared<const spelling::WordList>());
  Engine e;
  e.new_workbook();
  EXPECT_EQ(run(e, "review.spelling"),
            "No dictionary is available on this system (Tabryn uses the system word list).");
  EXPECT_EQ(run(e, "review.thesaurus", {{"word", "cat"}}), "[]");
  spelling::install_word_list(nullptr);
}

}  // namespace
}  // namespace tabryn
