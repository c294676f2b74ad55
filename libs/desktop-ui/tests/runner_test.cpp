// The command runner's interface-level commands, the error display and the notice after an open.
#include <gtest/gtest.h>

#include "tabryn/desktop_ui/messages.h"
#include "ui_test_support.h"

namespace tabryn::ui {
namespace {

using testing::Rig;

// The percent is rounded half up and clamped to 75–200: 74.5 and 137.5 give 75 and 138, while 250
// and −3 give 200 and 75. "auto" in any case gives 100. Other text, a missing key and a boolean
// are all rejected with the same message.
TEST(Runner, InterfaceScale) {
  struct Case {
    nlohmann::json params;
    std::optional<int> stored;  // nothing: the "missing `percent`" error
  } cases[] = {
      {{{"percent", 74.5}}, 75},       {{{"percent", 250}}, 200},     {{{"percent", -3}}, 75},
      {{{"percent", "AUTO"}}, 100},    {{{"percent", 137.5}}, 138},   {{{"percent", "automatic"}}, std::nullopt},
      {nlohmann::json::object(), std::nullopt}, {{{"percent", true}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.dump());
    Rig rig;
    // A new rig for each case, so the stored scale always starts from its default.
    auto r = rig.ui->execute("view.interfaceScale", c.params);
    if (c.stored) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(rig.ui->ui_state.interface_scale, *c.stored);
      EXPECT_EQ((*r)["percent"], *c.stored);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "missing `percent` (75–200, or \"auto\")");
    }
  }
}

TEST(Runner, ThemeAndDarkMode) {
  Rig rig;
  // The mode name is case-sensitive: "Dark" is rejected, unlike the case-insensitive "auto" for
  // the scale.
  EXPECT_EQ(rig.ui->execute("view.theme", {{"mode", "Dark"}}).error(), "theme mode must be system, light, or dark");
  rig.ui->ui_state.dark = true;
  // Switching to system mode with no desktop setting yet leaves the current dark flag unchanged.
  auto r = rig.ui->execute("view.theme", {{"mode", "system"}});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["mode"], "system");
  EXPECT_TRUE(rig.ui->ui_state.dark);
  // Following a dark desktop, a toggle turns dark off and stops following.
  rig.ui->desktop_dark = 1;
  // The toggle flips the shown appearance, which is dark here because of the dark desktop, to off.
  // It also turns off following the system.
  r = rig.ui->execute("view.darkMode", nlohmann::json::object());
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["on"], false);
  EXPECT_FALSE(rig.ui->ui_state.system_theme);
}

TEST(Runner, Backstage) {
  struct Case {
    const char* page;
    std::optional<std::string> result;  // the page reported, "" for closed
    const char* error;
  } cases[] = {
      {" print ", "print", nullptr},
      {"saveas", "saveAs", nullptr},
      {"close", "", nullptr},
      {"Close", std::nullopt, "unknown File page Close (use home, new, open, info, saveAs, print, export, options or close)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    Rig rig;
    // Surrounding spaces are trimmed, and "saveas" is reported as "saveAs". "close" closes the
    // page and reports null, but "Close" is rejected with the full list of pages.
    auto r = rig.ui->execute("ui.backstage", {{"page", c.page}});
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
      continue;
    }
    ASSERT_TRUE(r);
    if (c.result->empty()) {
      EXPECT_TRUE((*r)["page"].is_null());
    } else {
      EXPECT_EQ((*r)["page"], *c.result);
    }
  }
  // With no `page`, the command opens the home page.
  Rig rig;
  auto r = rig.ui->execute("ui.backstage", nlohmann::json::object());
  EXPECT_EQ((*r)["page"], "home");
}

TEST(Runner, Language) {
  Rig rig;
  // The region part of the code is dropped, so "pt-BR" is stored and reported as "pt".
  auto r = rig.ui->execute("app.language.set", {{"code", "pt-BR"}});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["language"], "pt");
  // The error shows an empty name rather than "de", and the language set earlier stays Portuguese
  // after the failed call.
  r = rig.ui->execute("app.language.set", {{"language", 5}, {"code", "de"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "unknown language  (use \"en\", \"es\", \"zh\", \"ja\", \"ko\", \"ru\", \"pt\", \"ar\" or \"cs\")");
  EXPECT_EQ(rig.ui->ui_state.language, Language::Portuguese);
}

TEST(Runner, RibbonTabAndToggles) {
  Rig rig;
  // An empty tab name is stored as it is. Only a missing `tab` falls back to "Home".
  ASSERT_TRUE(rig.ui->execute("ui.ribbonTab", {{"tab", ""}}));
  EXPECT_EQ(rig.ui->ui_state.ribbon_tab, "");
  ASSERT_TRUE(rig.ui->execute("ui.ribbonTab", nlohmann::json::object()));
  EXPECT_EQ(rig.ui->ui_state.ribbon_tab, "Home");
  // With no `on`, the animations setting is flipped from its default, giving off. An explicit `on`
  // is stored as given.
  auto r = rig.ui->execute("view.animations", nlohmann::json::object());
  EXPECT_EQ((*r)["on"], false);
  r = rig.ui->execute("options.autoComplete", {{"on", true}});
  EXPECT_EQ((*r)["on"], true);
}

TEST(Runner, EngineErrorsAreShownAsToastOrMessageBox) {
  Rig rig;
  // With nothing to undo, the refusal is shown as a short toast, not as a box.
  rig.ui->run_command("edit.undo", nlohmann::json::object());
  // Nothing to undo refuses the command: a toast, no message box.
  ASSERT_TRUE(rig.ui->toast.has_value());
  EXPECT_NE(rig.ui->toast->text.find("is not available right now"), std::string::npos);
  EXPECT_FALSE(rig.ui->message.has_value());
  // "A0" names row zero, which does not exist. This error is shown in a message box.
  rig.ui->run_command("cell.set", {{"cell", "A0"}, {"input", "1"}});
  ASSERT_TRUE(rig.ui->message.has_value());
  EXPECT_EQ(rig.ui->message->title, "Morvane Sheet");
}

// Only the "invalid parameters for `x`: " prefix is removed. Other messages, including the empty
// one, pass through unchanged.
TEST(Messages, FormatError) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"invalid parameters for `x`: bad `y`: value", "bad `y`: value"},
      {"unknown command `x`", "unknown command `x`"},
      {"no workbook open", "no workbook open"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(format_error(c.in), c.out);
  }
}

TEST(Messages, OpenNotice) {
  struct Case {
    nlohmann::json reply;
    std::optional<std::string> text;
    bool warning;
  } cases[] = {
      {{{"warnings", nlohmann::json::array()}}, std::nullopt, false},
      {{{"warnings", {"one"}}}, "one", false},
      {{{"warnings", {"a", 3, "b", "c"}}}, "3 items in this file were handled differently. First: a", false},
      {{{"warnings", {"x", "kept the Macros"}}},
       "This workbook contains VBA macros. Morvane Sheet keeps them intact when you save, but does not run them.", true},
      {{{"warnings", {"vba only in lower case"}}}, "vba only in lower case", false},
      {nlohmann::json::array(), std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.dump());
    Rig rig;
    // A stale notice is set first, so the cases without warnings show that the call clears it.
    rig.ui->notice = Notice{"old", std::nullopt, false};
    // A macro warning anywhere in the list replaces the summary with a warning notice that carries
    // an action. A warning that mentions the topic only in lower case stays a plain notice.
    rig.ui->show_open_notice(c.reply);
    ASSERT_EQ(rig.ui->notice.has_value(), c.text.has_value());
    if (!c.text) continue;
    EXPECT_EQ(rig.ui->notice->text, *c.text);
    EXPECT_EQ(rig.ui->notice->warning, c.warning);
    EXPECT_EQ(rig.ui->notice->action.has_value(), c.warning);
  }
}

TEST(Runner, RecentListMovesAnOpenedPathToTheFront) {
  Rig rig;
  // After 21 opens, p0 has dropped off. That leaves p20 down to p1 at the limit, so kMaxRecent is
  // 20.
  for (int i = 0; i < 21; ++i) rig.ui->finish_open("p" + std::to_string(i), nlohmann::json::object());
  ASSERT_EQ(rig.ui->ui_state.recent.size(), kMaxRecent);
  EXPECT_EQ(rig.ui->ui_state.recent.front(), "p20");
  EXPECT_EQ(rig.ui->ui_state.recent.back(), "p1");
  // Reopening a path already in the list moves it to the front without growing the list.
  rig.ui->finish_open("p5", nlohmann::json::object());
  EXPECT_EQ(rig.ui->ui_state.recent.front(), "p5");
  EXPECT_EQ(rig.ui->ui_state.recent.size(), kMaxRecent);
  // Paths are compared case-sensitively. "P5" is a new entry in front, which pushes p5 to second
  // place.
  rig.ui->finish_open("P5", nlohmann::json::object());
  EXPECT_EQ(rig.ui->ui_state.recent[1], "p5");
}

// Tags are trimmed and matched without regard to case. Anything after the first two letters and a
// "-" or "_" is ignored. Three-letter tags, a leading separator, single letters and unsupported
// languages give nothing.
TEST(Language, Tags) {
  struct Case {
    const char* tag;
    std::optional<Language> lang;
  } cases[] = {
      {"en", Language::English}, {" EN ", Language::English}, {"pt-BR", Language::Portuguese},
      {"Pt_br", Language::Portuguese}, {"zh-Hans-CN", Language::Chinese}, {"sr-Latn", Language::Serbian},
      {"ar-EG", Language::Arabic}, {"eng", std::nullopt}, {"-en", std::nullopt}, {"", std::nullopt},
      {"it", std::nullopt}, {"d", std::nullopt}, {"_fr", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(language_from_tag(c.tag), c.lang);
  }
}

}  // namespace
}  // namespace tabryn::ui
