// The control channel's wire protocol against a stand-in UI thread that answers every request with
// its method and params.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "control_server.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/mcp/control_token.h"

namespace tabryn::app {
namespace {

// The token that request() appends to every well-formed line; the unauthorized cases use a
// different token of the same length.
const std::string kToken(64, 'a');

class ControlServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 leaves the choice to the system, and the real port comes back in started->port; 300
    // ms is the duration the silent test waits out.
    auto started = control_server::start(0, [] {}, kToken, std::chrono::milliseconds(300));
    ASSERT_TRUE(started) << started.error();
    port = started->port;
    ui = std::thread([this, rx = std::move(started->requests)]() mutable {
      while (!stop) {
        ui::ControlRequest req;
        if (rx.recv_for(req, std::chrono::milliseconds(20)) != core::RecvStatus::Value) continue;
        if (req.method == "silent") continue;  // never answered: the connection times out
        nlohmann::json result{{"method", req.method}, {"params", req.params}};
        req.reply.send(nlohmann::json{{"ok", true}, {"result", result}, {"id", "replaced"}});
      }
    });
  }
  void TearDown() override {
    stop = true;
    if (ui.joinable()) ui.join();
  }

  int connect_fd() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // A five-second receive timeout turns a missing reply into a test failure instead of a hang.
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
  }
  static void write_text(int fd, std::string_view s) {
    size_t done = 0;
    while (done < s.size()) {
      // MSG_NOSIGNAL makes a write to a closed peer fail instead of raising SIGPIPE.
      ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  // The next reply line, or "" at the end of the stream.
  static std::string read_line(int fd, std::string& buffer) {
    // Bytes past the newline stay in buffer for the next call, so each connection needs its own
    // buffer.
    for (;;) {
      if (auto nl = buffer.find('\n'); nl != std::string::npos) {
        std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        return line;
      }
      char chunk[4096];
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return "";
      buffer.append(chunk, static_cast<size_t>(n));
    }
  }
  // Splices the token in before the body's final brace, so {"id":7} becomes
  // {"id":7,"token":"aa…a"}; the body must be an object ending in '}'.
  static std::string request(std::string_view body) {
    return std::string(body.substr(0, body.size() - 1)) + ",\"token\":\"" + kToken + "\"}";
  }

  uint16_t port = 0;
  std::atomic<bool> stop{false};
  std::thread ui;
};

// Four requests share one write. The CR before a newline and the whitespace-only line get no
// reply. A missing method reads as "" and missing params as {}, and any JSON id, null or an object
// included, comes back as sent. Keys come out sorted, as nlohmann::json orders them.
TEST_F(ControlServer, RepliesCarryTheIdAndComeInOrder) {
  int fd = connect_fd();
  std::string buf;
  write_text(fd, request(R"({"id":7,"method":"a"})") + "\n" + request(R"({"id":"x","method":"b","params":null})") +
                     "\r\n   \n" + request(R"({"method":"c","id":{"k":[1]}})") + "\n" + request(R"({"id":null})") + "\n");
  EXPECT_EQ(read_line(fd, buf), R"({"id":7,"ok":true,"result":{"method":"a","params":{}}})");
  EXPECT_EQ(read_line(fd, buf), R"({"id":"x","ok":true,"result":{"method":"b","params":null}})");
  EXPECT_EQ(read_line(fd, buf), R"({"id":{"k":[1]},"ok":true,"result":{"method":"c","params":{}}})");
  EXPECT_EQ(read_line(fd, buf), R"({"id":null,"ok":true,"result":{"method":"","params":{}}})");
  ::close(fd);
}

// An unparsable line gets an error without an id, and the connection stays open.
TEST_F(ControlServer, BadLinesKeepTheConnection) {
  int fd = connect_fd();
  std::string buf;
  write_text(fd, "{nope\n");
  std::string line = read_line(fd, buf);
  EXPECT_EQ(line.rfind(R"({"error":"invalid JSON: )", 0), 0u) << line;
  EXPECT_EQ(line.find("\"id\""), std::string::npos);
  // One byte past the limit: refused unread; the connection then serves the next request.
  std::string big(control_server::kMaxRequestBytes + 1, ' ');
  write_text(fd, big + "\n");
  EXPECT_EQ(read_line(fd, buf), R"({"error":"request too large","ok":false})");
  write_text(fd, request(R"({"id":1,"method":"after"})") + "\n");
  EXPECT_EQ(read_line(fd, buf), R"({"id":1,"ok":true,"result":{"method":"after","params":{}}})");
  ::close(fd);
}

// The limit counts the line without its newline: body plus padding is exactly kMaxRequestBytes
// bytes.
TEST_F(ControlServer, ALineOfExactlyTheLimitIsParsed) {
  int fd = connect_fd();
  std::string buf;
  std::string body = request(R"({"id":2,"method":"m"})");
  std::string line = body + std::string(control_server::kMaxRequestBytes - body.size(), ' ');
  write_text(fd, line + "\n");
  EXPECT_EQ(read_line(fd, buf), R"({"id":2,"ok":true,"result":{"method":"m","params":{}}})");
  ::close(fd);
}

// A missing token, a wrong token of the same length, and a line that is not an object all get the
// unauthorized reply. The reply carries the id when one could be read and null otherwise, and then
// the server closes the connection.
TEST_F(ControlServer, WrongOrMissingTokenClosesTheConnection) {
  struct Case {
    std::string line;
    std::string reply;
  } cases[] = {
      {R"({"id":3,"method":"m"})", R"({"error":"unauthorized: missing or wrong control token","id":3,"ok":false})"},
      {R"({"id":4,"method":"m","token":")" + std::string(64, 'b') + "\"}",
       R"({"error":"unauthorized: missing or wrong control token","id":4,"ok":false})"},
      {"[1,2]", R"({"error":"unauthorized: missing or wrong control token","id":null,"ok":false})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    int fd = connect_fd();
    std::string buf;
    write_text(fd, c.line + "\n" + request(R"({"id":5,"method":"later"})") + "\n");
    EXPECT_EQ(read_line(fd, buf), c.reply);
    EXPECT_EQ(read_line(fd, buf), "");  // closed: the second request is never served
    ::close(fd);
  }
}

// "silent" is never answered, so the server's timeout reply arrives with the id, and the same
// connection then serves the next request.
TEST_F(ControlServer, UnansweredRequestTimesOutWithItsId) {
  int fd = connect_fd();
  std::string buf;
  write_text(fd, request(R"({"id":9,"method":"silent"})") + "\n");
  EXPECT_EQ(read_line(fd, buf), R"j({"error":"timed out waiting for the UI (is the window minimised?)","id":9,"ok":false})j");
  write_text(fd, request(R"({"id":10,"method":"next"})") + "\n");
  EXPECT_EQ(read_line(fd, buf), R"({"id":10,"ok":true,"result":{"method":"next","params":{}}})");
  ::close(fd);
}

// The replies are read in the reverse order of the writes; each one still arrives on its own
// connection.
TEST_F(ControlServer, TwoConnectionsGetTheirOwnReplies) {
  int a = connect_fd(), b = connect_fd();
  std::string ba, bb;
  write_text(a, request(R"({"id":"a","method":"ma"})") + "\n");
  write_text(b, request(R"({"id":"b","method":"mb"})") + "\n");
  EXPECT_EQ(read_line(b, bb), R"({"id":"b","ok":true,"result":{"method":"mb","params":{}}})");
  EXPECT_EQ(read_line(a, ba), R"({"id":"a","ok":true,"result":{"method":"ma","params":{}}})");
  ::close(a);
  ::close(b);
}

// Bytes that are not valid UTF-8 end the connection with no reply at all.
TEST_F(ControlServer, InvalidUtf8ClosesWithoutReply) {
  int fd = connect_fd();
  std::string buf;
  write_text(fd, "\xff\xfe\n");
  EXPECT_EQ(read_line(fd, buf), "");
  ::close(fd);
}

// The folder is made owner-only before the token file is written, and the file must come out
// readable and writable by its owner alone.
TEST(ControlToken, FileIsPrivateAndReadBack) {
  const auto dir = std::filesystem::temp_directory_path() / "tabryn_token_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  auto token = control_token::generate_token();
  ASSERT_TRUE(token);
  EXPECT_EQ(token->size(), control_token::kTokenChars);
  auto path = control_token::write_token_file(dir / "control-1.token", *token);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(std::filesystem::status(*path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(control_token::read_token_file(*path), *token);
  // A link is never followed, and a file others may read is refused.
  std::filesystem::create_symlink(*path, dir / "link.token");
  EXPECT_FALSE(control_token::read_token_file(dir / "link.token"));
  // Adding group read to the same file is enough for it to be refused as a token.
  std::filesystem::permissions(*path, std::filesystem::perms::group_read, std::filesystem::perm_options::add);
  EXPECT_FALSE(control_token::read_token_file(*path));
  EXPECT_TRUE(control_token::tokens_equal(*token, *token));
  // A token one character shorter compares unequal.
  EXPECT_FALSE(control_token::tokens_equal(*token, token->substr(1)));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tabryn::app
