// The control methods on the UI thread: the pump, the method table, simulated input and screenshots.
#include <gtest/gtest.h>

#include "tabryn/desktop_ui/control.h"
#include "tabryn/engine/files/base64.h"
#include "ui_test_support.h"

namespace tabryn::ui {
namespace {

using testing::Rig;

// Sends a request through the channel, runs one frame and returns the reply when one came.
struct Client {
  // Hands the receiving end of a fresh request channel to the UI and keeps the sending end, so
  // requests from this Client reach the pump.
  explicit Client(Rig& rig) : rig_(rig) {
    auto [tx, rx] = core::make_channel<ControlRequest>();
    sender = std::move(tx);
    rig.ui->control_requests = std::move(rx);
  }
  // Each request carries its own reply channel. The reply arrives only after a frame has run the
  // pump.
  core::Receiver<nlohmann::json> send(std::string method, nlohmann::json params = nlohmann::json::object()) {
    auto [tx, rx] = core::make_channel<nlohmann::json>();
    sender.send(ControlRequest{std::move(tx), std::move(method), std::move(params)});
    return std::move(rx);
  }
  // One frame is enough for methods that answer at once. The EXPECT lets the test go on with a
  // null reply, which then fails the checks that follow it.
  nlohmann::json call(std::string method, nlohmann::json params = nlohmann::json::object()) {
    auto rx = send(std::move(method), std::move(params));
    rig_.frame();
    nlohmann::json reply;
    EXPECT_EQ(rx.try_recv(reply), core::RecvStatus::Value);
    return reply;
  }
  core::Sender<ControlRequest> sender;
  // This holds a reference, so the Client must not outlive the Rig.
  Rig& rig_;
};

// Every bad request gets ok false and the exact error text. The dialog and edit methods fail
// because no dialog is open and no edit is running.
TEST(ControlMethods, Errors) {
  Rig rig;
  rig.warm_up();
  Client client(rig);
  struct Case {
    const char* method;
    nlohmann::json params;
    const char* error;
  } cases[] = {
      {"nope", nlohmann::json::object(), "unknown method `nope`"},
      {"command", nlohmann::json::object(), "missing `command`"},
      {"app.open", nlohmann::json::object(), "missing `path`"},
      {"ui.key", {{"key", "hyper"}}, "unknown or missing `key`"},
      {"ui.cell.click", {{"cell", "B"}}, "missing `cell`"},
      {"ui.cell.drag", {{"from", "A1"}}, "missing `from`/`to`"},
      {"ui.dialog.set", nlohmann::json::object(), "missing `field`"},
      {"ui.dialog.set", {{"field", "x"}}, "no dialog is open"},
      {"ui.dialog.confirm", nlohmann::json::object(), "no dialog is open"},
      {"ui.edit.text", nlohmann::json::object(), "not editing"},
      {"ui.printSettings", nlohmann::json::object(), "unknown method `ui.printSettings`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    auto reply = client.call(c.method, c.params);
    EXPECT_EQ(reply, (nlohmann::json{{"ok", false}, {"error", c.error}}));
  }
}

// A command runs either by its own method name or through engine.execute with an id and params. A2
// = A1*2 = 84, and both calls appear in the journal as cell.set.
TEST(ControlMethods, CommandsRunByIdAndThroughCommand) {
  Rig rig;
  rig.warm_up();
  Client client(rig);
  EXPECT_EQ(client.call("cell.set", {{"cell", "A1"}, {"input", "42"}})["ok"], true);
  EXPECT_EQ(client.call("engine.execute", {{"id", "cell.set"}, {"params", {{"cell", "A2"}, {"input", "=A1*2"}}}})["ok"], true);
  auto got = client.call("cell.get", {{"cell", "A2"}});
  EXPECT_EQ(got["result"]["value"], 84);
  auto journal = client.call("engine.journal");
  ASSERT_EQ(journal["result"].size(), 2u);
  EXPECT_EQ(journal["result"][0]["command"], "cell.set");
  // The uppercase search still matches exactly one command, and that command is flagged as a UI
  // command.
  auto list = client.call("engine.commands", {{"search", "INTERFACE SIZE"}});
  ASSERT_EQ(list["result"].size(), 1u);
  EXPECT_EQ(list["result"][0]["id"], "view.interfaceScale");
  EXPECT_EQ(list["result"][0]["ui"], true);
}

// Both requests are queued before a single frame. The second reply already shows the Data tab, so
// requests are answered in order within the same frame.
TEST(ControlMethods, TwoRequestsInOneFrameAreBothAnswered) {
  Rig rig;
  rig.warm_up();
  Client client(rig);
  auto a = client.send("ui.ribbon", {{"tab", "Data"}});
  auto b = client.send("ui.inspect");
  rig.frame();
  nlohmann::json ra, rb;
  ASSERT_EQ(a.try_recv(ra), core::RecvStatus::Value);
  ASSERT_EQ(b.try_recv(rb), core::RecvStatus::Value);
  EXPECT_EQ(rb["result"]["ui"]["ribbonTab"], "Data");
}

// nlohmann::json objects iterate in sorted key order, which is why the expected list is
// alphabetical.
TEST(ControlMethods, InspectReportHasItsThirteenKeys) {
  Rig rig;
  rig.warm_up();
  Client client(rig);
  auto r = client.call("ui.inspect")["result"];
  std::vector<std::string> keys;
  for (const auto& [k, v] : r.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"activeDocument", "backstage", "dialog", "documents", "editor", "grid",
                                            "message", "mode", "perf", "scroll", "selectedChart", "ui", "window"}));
  EXPECT_EQ(r["grid"].size(), 4u);
  EXPECT_TRUE(r["dialog"].is_null());
  EXPECT_EQ(r["documents"][0]["title"], "Book1");
}

// ui.set replies with the resulting state, and setting dark also turns systemTheme off. After the
// string "yes", the reply still reports dark as true.
TEST(ControlMethods, SetResizeAndQuit) {
  Rig rig;
  rig.warm_up();
  Client client(rig);
  auto set = client.call("ui.set", {{"dark", true}, {"formulaBar", false}});
  EXPECT_EQ(set["result"]["dark"], true);
  EXPECT_EQ(set["result"]["systemTheme"], false);
  EXPECT_TRUE(set["result"]["formulaBar"].is_boolean());
  EXPECT_EQ(client.call("ui.set", {{"dark", "yes"}})["result"]["dark"], true);
  // A width of 100 with no height requests 400 by 300.
  client.call("ui.resize", {{"width", 100}});
  EXPECT_EQ(rig.driver.requested_size, std::make_pair(400.0f, 300.0f));
  client.call("ui.resize", {{"width", 1200.5}, {"height", 700}});
  EXPECT_EQ(rig.driver.requested_size, std::make_pair(1200.5f, 700.0f));
  // The quit takes effect in the driver only after one more frame.
  client.call("app.quit");
  rig.frame();
  EXPECT_TRUE(rig.driver.closed);
}

// An edit belongs to the sheet where it started: text begun on Sheet1 A1 commits there even after
// Sheet2 is activated. Cancelling or committing with no edit open still succeeds.
TEST(ControlMethods, CellEditCommitsOnTheEditsOwnSheet) {
  Rig rig;
  rig.warm_up();
  Client client(rig);
  {
    // A workbook of two sheets.
    Engine& engine = rig.ui->engine();
    // The workbook is copied, given a second sheet, and put back in as the active document.
    Workbook book = *engine.active_document()->book;
    Sheet second;
    second.name = "Sheet2";
    book.push_sheet(std::move(second));
    engine.documents[engine.active] = Document::make(std::move(book), std::nullopt, "Book1");
  }
  client.call("ui.edit.begin", {{"text", "hello"}});
  EXPECT_EQ(client.call("ui.inspect")["result"]["editor"]["cell"], "A1");
  ASSERT_EQ(client.call("sheet.activate", {{"sheet", 1}})["ok"], true);
  // The edit belongs to Sheet1: it commits there although Sheet2 is active now.
  ASSERT_EQ(client.call("ui.edit.text", {{"text", "world"}})["ok"], true);
  EXPECT_EQ(client.call("ui.edit.commit", {{"move", "none"}})["ok"], true);
  EXPECT_EQ(client.call("cell.get", {{"cell", "A1"}, {"sheet", 0}})["result"]["value"], "world");
  EXPECT_EQ(client.call("ui.edit.cancel")["ok"], true);
  EXPECT_EQ(client.call("ui.edit.commit")["ok"], true);  // nothing open: success
}

// Key names ignore case and accept Return as Enter, and unknown names give nullopt. ctrl also sets
// command, cmd sets command alone, and a non-boolean such as "yes" leaves the modifier off.
TEST(ControlInput, KeyNamesAndModifiers) {
  struct Case {
    const char* name;
    std::optional<Key> key;
  } cases[] = {
      {"enter", Key::Enter}, {"RETURN", Key::Enter}, {"Return", Key::Enter}, {"pagedown", Key::PageDown},
      {"PageDown", Key::PageDown}, {"ArrowUp", Key::ArrowUp}, {"A", Key::A}, {"F9", Key::F9}, {"f9", Key::F9},
      {"hyper", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(control::key_from_name(c.name), c.key);
  }
  Modifiers m = control::modifiers_from_params({{"ctrl", true}});
  EXPECT_TRUE(m.ctrl && m.command);
  m = control::modifiers_from_params({{"cmd", true}});
  EXPECT_TRUE(m.command && !m.ctrl);
  m = control::modifiers_from_params({{"shift", "yes"}});
  EXPECT_FALSE(m.shift);
}

// A click is one move batch followed by a press and release per click. Counts of 0, -1 or 2.5 act
// as one click, and a huge count is capped at kMaxClickCount. A drag gives steps+3 batches with at
// least one step, so 0 steps gives four batches and 3 gives six. A key gives one press-and-release
// batch.
TEST(ControlInput, ClickCountsAndDragSteps) {
  struct Case {
    const char* method;
    nlohmann::json params;
    std::vector<size_t> batches;  // events per queued batch
  } cases[] = {
      {"ui.click", {{"x", 10}, {"y", 20}, {"count", 2}}, {1, 4}},
      {"ui.click", {{"count", 0}}, {1, 2}},
      {"ui.click", {{"count", -1}}, {1, 2}},
      {"ui.click", {{"count", 2.5}}, {1, 2}},
      {"ui.click", {{"count", 1000000}}, {1, 2 * kMaxClickCount}},
      {"ui.drag", {{"steps", 0}}, {1, 1, 1, 1}},
      {"ui.drag", {{"steps", 3}}, {1, 1, 1, 1, 1, 1}},
      {"ui.key", {{"key", "tab"}}, {2}},
      {"ui.text", nlohmann::json::object(), {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.dump());
    Rig rig;
    auto r = control::queue_input(*rig.ui, c.method, c.params);
    ASSERT_TRUE(r);
    std::vector<size_t> sizes;
    for (const auto& b : rig.ui->injected_input) sizes.push_back(b.size());
    EXPECT_EQ(sizes, c.batches);
  }
  // A three-step drag from (0,0) to (3,6) moves through (1,2), (2,4) and (3,6) in batches 2 to 4,
  // then releases in batch 5.
  Rig rig;
  rig.ui->queue_drag(0, 0, 3, 6, 3, {});
  auto& q = rig.ui->injected_input;
  EXPECT_FLOAT_EQ(std::get<PointerMoved>(q[2][0]).x, 1.0f);
  EXPECT_FLOAT_EQ(std::get<PointerMoved>(q[4][0]).y, 6.0f);
  EXPECT_EQ(std::get<PointerButtonEvent>(q[5][0]).pressed, false);
}

// The cell position needs the grid from a warmed-up frame. Absolute references such as $B$3 are
// accepted; with a column width of 64 and a row height of 20 this gives x0+76.8 and y0+40.
TEST(ControlInput, CellClickNeedsTheGrid) {
  Rig rig;
  EXPECT_EQ(control::queue_input(*rig.ui, "ui.cell.click", {{"cell", "B3"}}).error(), "no grid yet");
  rig.warm_up();
  auto r = control::queue_input(*rig.ui, "ui.cell.click", {{"cell", "$B$3"}});
  ASSERT_TRUE(r);
  // B3's centre: one column and two rows past the cells' corner, half a cell in, at 0.8 points per
  // sheet unit (zoom 100).
  EXPECT_FLOAT_EQ((*r)["x"].get<float>(), rig.ui->grid_cells->x0 + (64 + 32) * 0.8f);
  EXPECT_FLOAT_EQ((*r)["y"].get<float>(), rig.ui->grid_cells->y0 + (40 + 10) * 0.8f);
}

// The first frame only parks the request. The fake clock then advances by kCaptureDelayMs for up
// to three frames until the driver asks for one capture. A frame that delivers that capture's 4x3
// pixels answers with a base64 PNG, whose bytes 1 to 3 are "PNG".
TEST(Screenshots, AreTakenFromAFramePresentedAfterTheRequest) {
  Rig rig;
  rig.warm_up();
  Client client(rig);
  auto rx = client.send("ui.screenshot");
  rig.frame();  // the pump parks it
  for (int i = 0; i < 3 && rig.driver.captures.empty(); ++i) {
    testing::g_fake_now += kCaptureDelayMs;
    rig.frame();
  }
  ASSERT_EQ(rig.driver.captures.size(), 1u);
  // 4 * 3 * 4 = 48 bytes, four bytes per pixel for the 4x3 frame.
  auto pixels = std::make_shared<std::vector<uint8_t>>(4 * 3 * 4, uint8_t{200});
  rig.frame({CapturedFrame{rig.driver.captures[0], 4, 3, pixels}});
  nlohmann::json reply;
  ASSERT_EQ(rx.try_recv(reply), core::RecvStatus::Value);
  ASSERT_EQ(reply["ok"], true) << reply.dump();
  EXPECT_EQ(reply["result"]["width"], 4);
  EXPECT_EQ(reply["result"]["height"], 3);
  auto png = engine::decode_base64_payload(reply["result"]["base64"].get<std::string>());
  ASSERT_TRUE(png);
  EXPECT_EQ(png->substr(1, 3), "PNG");
}

// No capture is ever delivered, so once the deadline passes the reply carries the timeout advice
// and the parked request is dropped.
TEST(Screenshots, TimeOutWithoutAPresentedFrame) {
  Rig rig;
  rig.warm_up();
  Client client(rig);
  auto rx = client.send("ui.screenshot", {{"path", "/nonexistent/x.png"}});
  rig.frame();
  testing::g_fake_now += kScreenshotDeadlineMs;
  rig.frame();
  nlohmann::json reply;
  ASSERT_EQ(rx.try_recv(reply), core::RecvStatus::Value);
  EXPECT_EQ(reply["error"],
            "no frame was presented before the screenshot timeout; make the window visible, use `ui.focus`, then retry "
            "`ui.screenshot`");
  EXPECT_TRUE(rig.ui->pending_screenshots.empty());
}

TEST(Screenshots, ReplyChecksThePictureSize) {
  // A 10x10 frame needs 400 bytes at four bytes per pixel, so 10 bytes is rejected.
  CapturedFrame short_frame{1, 10, 10, std::make_shared<std::vector<uint8_t>>(10)};
  EXPECT_EQ(control::screenshot_reply(short_frame, std::nullopt)["error"], "bad image");
}

}  // namespace
}  // namespace tabryn::ui
