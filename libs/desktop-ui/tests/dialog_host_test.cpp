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

TEST(DialogState, CustomSeedsOnlyFromNonEmptyObjects) {
  EXPECT_EQ(DialogState::custom("a", "A", json{{"k", 1}}).values, json({{"k", 1}}));
  EXPECT_EQ(DialogState::custom("a", "A", json::array({1})).values, json::object());
  EXPECT_TRUE(DialogState::custom("a", "A", json::object()).ok_command.empty());
}

}  // namespace
}  // namespace tabryn::ui
