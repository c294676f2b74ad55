// The control-channel client against a loopback server written for the tests.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "loopback_server.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/mcp/app_connection.h"
#include "tabryn/mcp/tool_calls.h"

namespace tabryn::mcp {
namespace {

using J = nlohmann::json;
using testing::LoopbackServer;
using testing::ServerReply;
using namespace std::chrono_literals;

std::string local(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// A port on which nothing listens (bound, then released).
uint16_t closed_port() {
  // closed_port asks the kernel for any free loopback port, reads the chosen number back and
  // closes the socket, so a connect to that port right afterwards is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Value-initialising the address leaves sin_port at 0, which makes bind pick a free port.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  // getsockname returns the port in network byte order, so ntohs turns it into the host number
  // that the address text needs.
  return ntohs(a.sin_port);
}

// A bare port gains the loopback host, and its text is kept as written: a leading sign or leading
// zeros are not normalised away.
TEST(AppAddress, PortsBecomeLoopbackAddresses) {
  EXPECT_EQ(app_address("7979"), "127.0.0.1:7979");
  EXPECT_EQ(app_address("+7979"), "127.0.0.1:+7979");
  EXPECT_EQ(app_address("007979"), "127.0.0.1:007979");
  EXPECT_EQ(app_address("65535"), "127.0.0.1:65535");
  // 65536 is one past the 16-bit port range, so it is returned unchanged, the same as any text
  // that is not a port, such as host:port at the next line.
  EXPECT_EQ(app_address("65536"), "65536");
  EXPECT_EQ(app_address("localhost:7979"), "localhost:7979");
  // A sign with no digits after it is not treated as a port.
  EXPECT_EQ(app_address("+"), "+");
}

TEST(AppConnection, ConnectFailures) {
  auto refused = connect_app(local(closed_port()));
  ASSERT_FALSE(refused);
  // The refused case reports the system's own error text, with no prefix added.
  EXPECT_EQ(refused.error(), "Connection refused");
  // The channel runs commands unauthenticated: it is never dialled beyond this machine.
  auto remote = connect_app("192.0.2.1:80");
  ASSERT_FALSE(remote);
  EXPECT_NE(remote.error().find("is not a loopback address"), std::string::npos) << remote.error();
  // An address with no port is refused as well, whatever its message.
  EXPECT_FALSE(connect_app("127.0.0.1").has_value());
}

TEST(AppConnection, RequestLinesAndReplyForms) {
  // Each request takes the next reply in this list in order, so the eight app_call calls below
  // pair one-to-one with these eight replies; replies.at throws if a ninth request arrives.
  std::vector<std::string> replies = {R"({"ok":true})",
                                      R"({"id":99,"ok":true,"result":[1,{"b":2,"a":1}]})",
                                      R"({"ok":false,"error":"boom"})",
                                      R"({"ok":false,"error":""})",
                                      R"({"ok":"yes","result":1})",
                                      R"({})",
                                      R"([1])",
                                      R"(not json)"};
  size_t next = 0;
  LoopbackServer server([&](const std::string&) { return ServerReply{replies.at(next++)}; });
  auto conn = connect_app(app_address(std::to_string(server.port())));
  ASSERT_TRUE(conn) << conn.error();
  AppConnection& c = **conn;
  EXPECT_EQ(c.describe(), "connected to the Tabryn app at " + local(server.port()));
  EXPECT_TRUE(c.has_ui());

  // A reply with ok true and no result yields a null value, not an error.
  auto r = app_call(c, "engine.commands", J::object());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_null());
  // The reply carries id 99 while this request is id 2, and it is still accepted; its object keys
  // come back sorted in the compact text.
  r = app_call(c, "sheet.read", J::parse(R"({"range":"A1"})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(json::to_compact_text(*r), R"([1,{"a":1,"b":2}])");
  // The error text is passed through verbatim, including the empty string on the next call.
  EXPECT_EQ(app_call(c, "x", nullptr).error(), "boom");
  EXPECT_EQ(app_call(c, "x", nullptr).error(), "");
  // An ok that is not a boolean, an empty object and a non-object reply all end in "unknown
  // error".
  EXPECT_EQ(app_call(c, "x", nullptr).error(), "unknown error");
  EXPECT_EQ(app_call(c, "x", nullptr).error(), "unknown error");
  EXPECT_EQ(app_call(c, "x", nullptr).error(), "unknown error");
  // Text that is not JSON gives a "bad reply" error with the parser's message appended, so only
  // the prefix is compared.
  auto bad = app_call(c, "x", nullptr);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("bad reply from app: ")) << bad.error();

  // Every request is one compact line with ids counting up from 1, and a null params value is
  // written as null; all eight went over a single connection.
  auto lines = server.lines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], R"({"id":1,"method":"engine.commands","params":{}})");
  EXPECT_EQ(lines[1], R"({"id":2,"method":"sheet.read","params":{"range":"A1"}})");
  EXPECT_EQ(lines[7], R"({"id":8,"method":"x","params":null})");
  EXPECT_EQ(server.connections(), 1);
}

TEST(AppConnection, TimedOutRequestIsNeverSentAgain) {
  std::atomic<int> seen{0};
  LoopbackServer server([&](const std::string&) {
    // The first request takes 600 ms, three times the 200 ms io_timeout set below, so the client
    // gives up before the reply comes.
    if (seen++ == 0) std::this_thread::sleep_for(600ms);  // slower than the client waits
    return ServerReply{R"({"ok":true,"result":)" + std::to_string(seen.load()) + "}"};
  });
  auto conn = connect_app(local(server.port()));
  ASSERT_TRUE(conn);
  (*conn)->io_timeout = 200ms;
  // connect is called after io_timeout is changed, so the new timeout is in place for the first
  // request.
  ASSERT_TRUE((*conn)->connect());
  auto slow = app_call(**conn, "data.sort", J::object());
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error(), "Tabryn app at " + local(server.port()) + " is not reachable: timed out waiting for the reply");
  // Waiting 700 ms lets the slow handler finish and write its late reply; the line count staying
  // at 1 shows that the client did not resend the command.
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(server.lines().size(), 1u);  // the slow command ran once

  // The next call uses a new connection, so the late reply cannot be taken for its own.
  auto next = app_call(**conn, "ping", J::object());
  ASSERT_TRUE(next) << next.error();
  // The handler's counter is 2 by the time this reply is built, so the result is 2; the request id
  // is also 2, so a timed-out id is not reused.
  EXPECT_EQ(*next, 2);
  auto lines = server.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], R"({"id":2,"method":"ping","params":{}})");
}

TEST(AppConnection, StaleConnectionIsReplacedBeforeWriting) {
  // The second field of ServerReply makes the server close its end after replying, as the comment
  // further down states.
  LoopbackServer server([&](const std::string&) { return ServerReply{R"({"ok":true,"result":"x"})", true}; });
  auto conn = connect_app(local(server.port()));
  ASSERT_TRUE(conn);
  ASSERT_TRUE(app_call(**conn, "a", J::object()));
  std::this_thread::sleep_for(100ms);  // the server has closed its end by now
  auto second = app_call(**conn, "b", J::object());
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(server.lines().size(), 2u);
  // Two connections and two lines: the client noticed the closed socket and wrote "b" once, on a
  // fresh connection.
  EXPECT_EQ(server.connections(), 2);
}

TEST(AppConnection, ClosedWithoutReplyIsReportedNotRepeated) {
  // A reply of nullopt means the server answers nothing and the channel closes, which the client
  // reports instead of sending the request again.
  LoopbackServer server([&](const std::string&) { return ServerReply{std::nullopt}; });
  auto conn = connect_app(local(server.port()));
  ASSERT_TRUE(conn);
  auto r = app_call(**conn, "file.save", J::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Tabryn app at " + local(server.port()) + " is not reachable: control channel closed");
  EXPECT_EQ(server.lines().size(), 1u);
}

TEST(AppConnection, ProgramGoneAfterConnecting) {
  std::unique_ptr<AppConnection> conn;
  std::string address;
  {
    // The server lives only inside this block, so it is gone by the time of the second ping while
    // conn outlives it.
    LoopbackServer server([&](const std::string&) { return ServerReply{R"({"ok":true})"}; });
    address = local(server.port());
    auto c = connect_app(address);
    ASSERT_TRUE(c);
    conn = std::move(*c);
    ASSERT_TRUE(app_call(*conn, "ping", J::object()));
  }
  auto r = app_call(*conn, "ping", J::object());
  ASSERT_FALSE(r);
  // Only the prefix is fixed; what follows depends on the system error for the lost peer.
  EXPECT_TRUE(r.error().starts_with("Tabryn app at " + address + " is not reachable: ")) << r.error();
  // Two calls were made, and the failed one still used id 2, so the next id is 3.
  EXPECT_EQ(conn->next_request_id(), 3u);
}

// Tools go through the same connection as plain methods: set_cell becomes engine.execute with the
// cell.set command and its arguments nested as params, while screenshot maps straight to
// ui.screenshot.
TEST(AppConnection, ToolsReachTheProgramThroughTheSameMethods) {
  LoopbackServer server([&](const std::string&) { return ServerReply{R"({"ok":true,"result":{"cell":"A1"}})"}; });
  auto conn = connect_app(local(server.port()));
  ASSERT_TRUE(conn);
  ToolResult r = call_tool(**conn, "set_cell", J::parse(R"({"cell":"A1","input":5})"));
  EXPECT_FALSE(r.is_error);
  EXPECT_EQ(server.lines().at(0),
            R"({"id":1,"method":"engine.execute","params":{"command":"cell.set","params":{"cell":"A1","input":5}}})");
  ASSERT_FALSE(call_tool(**conn, "screenshot", J::parse(R"({"path":"/tmp/s.png"})")).is_error);
  EXPECT_EQ(server.lines().at(1), R"({"id":2,"method":"ui.screenshot","params":{"path":"/tmp/s.png"}})");
}

}  // namespace
}  // namespace tabryn::mcp
