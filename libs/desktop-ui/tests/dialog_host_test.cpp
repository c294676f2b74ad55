// The dialog host on headless frames: OK parameters, Escape and Enter, failing commands, chains.
#include <gtest/gtest.h>

#include "tabryn/desktop_ui/dialog_lists.h"
#include "ui_test_support.h"

namespace tabryn::ui {
namespace {

using nlohmann::json;
using testing::Rig;

KeyEvent press(Key k) { return KeyEvent{k, true, false, {}}; }

TEST(ShapeOkParams, ReshapesByDialog) {
  struct Case {
    const char* id;
    const char* values;
    const char* params;
  } cases[] = {
      {"zoom", R"({"preset":"75"})", R"({"preset":"75","percent":75.0})"},
      {"zoom", R"({"preset":"75","percent":120})", R"({"preset":"75","percent":120})"},
      {"zoom", R"({"preset":"big"})", R"({"preset":"big","percent":100})"},
      {"zoom", R"({"preset":"1e999"})", R"({"preset":"1e999","percent":null})"},
      {"series", R"({"stop":" 12.5 ","step":1})", R"({"stop":12.5,"step":1})"},
      {"series", R"({"stop":"x"})", R"({})"},
      {"series", R"({"stop":3})", R"({})"},
      {"cfQuick", R"({"kind":"greater","value":3})", R"({"rule":{"kind":"greater","value":3}})"},
      {"subtotal", R"({"columnsText":"a, b,,c "})", R"({"columnsText":"a, b,,c ","columns":["A","B","","C"]})"},
      {"removeDuplicates", R"({"columnsText":"  "})", R"({"columnsText":"  "})"},
      {"defineName", R"({"name":"x","scope":"Workbook","oldScope":"Sheet1"})", R"({"name":"x","oldScope":"Sheet1"})"},
      {"textToColumns", R"({"tab":true,"space":true,"comma":false})",
       R"({"tab":true,"space":true,"comma":false,"delimiters":["\t"," "]})"},
      {"allowEditRanges", R"({"title":" ","range":"A1","removePassword":true,"password":"x"})",
       R"({"range":"A1","password":""})"},
      {"rowHeight", R"({"height":"20"})", R"({"height":"20"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.values);
    EXPECT_EQ(dialogs::shape_ok_params(c.id, json::parse(c.values)), json::parse(c.params));
  }
}

TEST(DialogHost, ZoomPresetSetsPercent) {
  Rig rig;
  rig.warm_up();
  rig.ui->run_dialog_target("zoom", json::object());
  ASSERT_TRUE(rig.ui->dialog);
  EXPECT_EQ(rig.ui->dialog->values["percent"], 100);
  EXPECT_EQ(rig.ui->dialog->ok_command, "view.zoom");
  rig.ui->dialog->set_value("preset", "75");
  EXPECT_EQ(rig.ui->dialog->values["percent"], 75.0);
  rig.ui->dialog->set_value("preset", "huge");
  EXPECT_EQ(rig.ui->dialog->values["percent"], 75.0) << "a preset that does not parse leaves percent";
  EXPECT_EQ(rig.ui->dialog->values["preset"], "huge");
}

// Enter runs the OK command; while the engine lacks it, or when it refuses the values, the dialog
// stays with its values and the error shows titled by the dialog.
TEST(DialogHost, FailingOkKeepsTheDialogAndTitlesTheMessage) {
  Rig rig;
  rig.warm_up();
  rig.ui->run_dialog_target("zoom", json::object());
  rig.ui->dialog->set_value("percent", "lots");
  rig.frame({press(Key::Enter)});
  ASSERT_TRUE(rig.ui->dialog.has_value());
  EXPECT_EQ(rig.ui->dialog->values["percent"], "lots");
  ASSERT_TRUE(rig.ui->message.has_value());
  EXPECT_EQ(rig.ui->message->title, "Zoom");
  // Escape dismisses the box and closes the dialog in the same frame.
  rig.frame({press(Key::Escape)});
  EXPECT_FALSE(rig.ui->message.has_value());
  EXPECT_FALSE(rig.ui->dialog.has_value()) << "Escape also closed the dialog";
}

TEST(DialogHost, EscapeClosesAndChainsUnwind) {
  Rig rig;
  rig.warm_up();
  rig.ui->run_dialog_target("zoom", json::object());
  rig.frame({press(Key::Escape)});
  EXPECT_FALSE(rig.ui->dialog.has_value());

  // A stacked dialog's closing reopens the one below it, one per close.
  rig.ui->dialog = DialogState::custom("goToSpecial", "Go To Special", json::object());
  auto below = std::make_shared<DialogState>(DialogState::custom("pasteSpecial", "Paste Special", json{{"what", "values"}}));
  below->return_to = std::make_shared<DialogState>(DialogState::custom("base", "base", json::object()));
  rig.ui->dialog->return_to = below;
  const char* expected[] = {"pasteSpecial", "base"};
  for (const char* id : expected) {
    rig.frame({press(Key::Escape)});
    ASSERT_TRUE(rig.ui->dialog.has_value());
    EXPECT_EQ(rig.ui->dialog->id, id);
  }
  EXPECT_EQ(rig.ui->dialog->return_to, nullptr);
  rig.frame({press(Key::Escape)});
  EXPECT_FALSE(rig.ui->dialog.has_value());
}

KeyEvent key(Key k, bool pressed = true, bool repeat = false, Modifiers m = {}) { return KeyEvent{k, pressed, repeat, m}; }

TEST(PasteSpecialKeys, LettersSetWhatAndEToggles) {
  Modifiers ctrl, alt, altgr;
  ctrl.ctrl = true;
  alt.alt = true;
  altgr.alt = altgr.right_alt = true;
  struct Case {
    const char* name;
    std::vector<InputEvent> events;
    const char* values;     // after the frame, from {}
    const char* letters;    // the letters taken
    size_t events_left;
  } cases[] = {
      {"T then V", {key(Key::T), TextEvent{"t"}, key(Key::V), TextEvent{"v"}}, R"({"what":"values"})", "TV", 0},
      {"C and F", {key(Key::C), key(Key::F)}, R"({"what":"formulas"})", "CF", 0},
      {"E held down toggles once",
       {key(Key::E), TextEvent{"e"}, key(Key::E, true, true), TextEvent{"e"}, key(Key::E, true, true), TextEvent{"e"},
        key(Key::E, false)},
       R"({"transpose":true})", "EEE", 0},
      {"two presses of E toggle twice", {key(Key::E), key(Key::E, false), key(Key::E)}, R"({"transpose":false})", "EE", 0},
      {"Ctrl+C is not a letter", {key(Key::C, true, false, ctrl)}, R"({})", "", 1},
      {"left Alt counts", {key(Key::V, true, false, alt)}, R"({"what":"values"})", "V", 0},
      {"AltGr types characters", {key(Key::V, true, false, altgr), TextEvent{"v"}}, R"({})", "", 2},
      {"other letters and text stay", {key(Key::A), TextEvent{"aT"}, key(Key::T)}, R"({"what":"formats"})", "T", 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    json values = json::object();
    EXPECT_EQ(dialogs::paste_special_keys(c.events, values), c.letters);
    EXPECT_EQ(values, json::parse(c.values));
    EXPECT_EQ(c.events.size(), c.events_left);
  }
  // The typed T of "aT" went with the T press; the a stays.
  std::vector<InputEvent> events{key(Key::A), TextEvent{"aT"}, key(Key::T)};
  json values = json::object();
  dialogs::paste_special_keys(events, values);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<TextEvent>(events[1]).text, "a");
  // A transpose that is not a boolean counts as false.
  values = json{{"transpose", "yes"}};
  std::vector<InputEvent> e{key(Key::E)};
  dialogs::paste_special_keys(e, values);
  EXPECT_EQ(values["transpose"], true);
}

TEST(DialogHost, PasteSpecialLettersDuringFrames) {
  Rig rig;
  rig.warm_up();
  rig.ui->dialog = DialogState::custom("pasteSpecial", "Paste Special", json{{"what", "all"}});
  rig.frame({key(Key::T), TextEvent{"t"}});
  rig.frame({key(Key::T, false), key(Key::V), TextEvent{"v"}});
  rig.frame({key(Key::V, false), key(Key::E), TextEvent{"e"}});
  rig.frame({key(Key::E, true, true), TextEvent{"e"}});
  rig.frame({key(Key::E, true, true), TextEvent{"e"}});
  ASSERT_TRUE(rig.ui->dialog);
  EXPECT_EQ(rig.ui->dialog->values, json({{"what", "values"}, {"transpose", true}}));
  // Another dialog ignores the letters.
  rig.ui->dialog = DialogState::custom("goTo", "Go To", json{{"what", "all"}});
  rig.frame({key(Key::V), TextEvent{"v"}});
  EXPECT_EQ(rig.ui->dialog->values, json({{"what", "all"}}));
}

// A dialog that opens another and stays open comes back when that one closes; Go To hands over
// to Go To Special for good.
TEST(DialogHost, FollowUpDialogsStackExceptFromGoTo) {
  struct Case {
    const char* opener;
    bool keep_open;
    const char* comes_back;  // the new dialog's return_to, or nullptr
  } cases[] = {
      {"formatCells", true, "formatCells"},
      {"goTo", true, "base"},  // Go To is dropped; Go To Special inherits what Go To would return to
      {"formatCells", false, "base"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.opener) + (c.keep_open ? " kept" : " closed"));
    Rig rig;
    rig.warm_up();
    DialogState old = DialogState::custom(c.opener, c.opener, json{{"password", "p"}});
    old.return_to = std::make_shared<DialogState>(DialogState::custom("base", "base", json::object()));
    rig.ui->dialog = DialogState::custom("goToSpecial", "Go To Special", json::object());
    rig.ui->put_back_dialog(std::move(old), c.keep_open);
    ASSERT_TRUE(rig.ui->dialog);
    EXPECT_EQ(rig.ui->dialog->id, "goToSpecial");
    ASSERT_NE(rig.ui->dialog->return_to, nullptr);
    EXPECT_EQ(rig.ui->dialog->return_to->id, c.comes_back);
    // Escape on Go To Special returns to the one below, never to a dropped Go To.
    rig.frame({press(Key::Escape)});
    ASSERT_TRUE(rig.ui->dialog);
    EXPECT_EQ(rig.ui->dialog->id, c.comes_back);
    if (std::string(c.comes_back) == "formatCells") EXPECT_EQ(rig.ui->dialog->values["password"], "p");
  }
}

TEST(DialogHost, ClosingWipesPasswordsAndReportsHideThem) {
  Rig rig;
  rig.warm_up();
  rig.ui->dialog = DialogState::custom("protectSheet", "Protect Sheet",
                                       json{{"password", "hunter2"}, {"confirmPassword", "hunter2"}, {"title", "x"}});
  auto report = rig.ui->report_ui_state(rig.driver);
  EXPECT_EQ(report["dialog"]["values"]["password"], "********");
  EXPECT_EQ(report["dialog"]["values"]["confirmPassword"], "********");
  EXPECT_EQ(report["dialog"]["values"]["title"], "x");
  // The chain's lower dialog is what the closing one hands back; the closing one is wiped.
  DialogState closing = *rig.ui->dialog;
  close_dialog_state(closing);
  EXPECT_EQ(closing.values, json({{"password", ""}, {"confirmPassword", ""}, {"title", "x"}}));
  EXPECT_EQ(dialogs::redact_passwords(json{{"Password", ""}}), json({{"Password", ""}}));
  rig.frame({press(Key::Escape)});
  EXPECT_FALSE(rig.ui->dialog);
}

TEST(DialogHost, LinksGoToTheHostsOpenerOnceInTheirFrame) {
  Rig rig;
  std::vector<std::string> opened;
  rig.ui->host.open_link = [&](const std::string& url) { opened.push_back(url); };
  rig.warm_up();
  rig.ui->dialog = DialogState::custom("about", "About", json::object());
  // A link the dialog's body asked to open during the frame.
  rig.ui->tk_ctx.opened_urls = {"https://example.com/a", "ftp://example.com/b"};
  rig.frame();
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a", "ftp://example.com/b"}));
  rig.frame();
  EXPECT_EQ(opened.size(), 2u) << "each request is handed over once";
  EXPECT_TRUE(rig.ui->tk_ctx.opened_urls.empty());
}

// The visuals' popup shadow lies under the dialog: black rings whose alphas add up to 40 (90 dark).
TEST(DialogHost, DialogsCastTheVisualsShadow) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    Rig rig;
    rig.ui->ui_state.system_theme = false;
    rig.ui->ui_state.dark = dark;
    rig.warm_up();
    rig.ui->run_dialog_target("zoom", json::object());
    rig.frame();
    int rings = 0, alpha = 0;
    float top = 1e9f, bottom = -1e9f;
    for (const auto& [clip, shape] : rig.ui->tk_shapes.layer(tk::Layer::Background).shapes) {
      const auto* r = std::get_if<tk::RectShape>(&shape);
      if (r == nullptr || r->fill.r != 0 || r->fill.g != 0 || r->fill.b != 0 || r->fill.a == 0) continue;
      ++rings;
      alpha += r->fill.a;
      top = std::min(top, r->rect.min.y);
      bottom = std::max(bottom, r->rect.max.y);
    }
    EXPECT_EQ(rings, 8);
    EXPECT_EQ(alpha, dark ? 90 : 40) << "eight rings share the shadow's alpha";
    EXPECT_GT(bottom, top);
  }
}

TEST(DialogState, CustomSeedsOnlyFromNonEmptyObjects) {
  EXPECT_EQ(DialogState::custom("a", "A", json{{"k", 1}}).values, json({{"k", 1}}));
  EXPECT_EQ(DialogState::custom("a", "A", json::array({1})).values, json::object());
  EXPECT_TRUE(DialogState::custom("a", "A", json::object()).ok_command.empty());
}

}  // namespace
}  // namespace tabryn::ui
