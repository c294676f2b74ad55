// The server loop over pipes: lines in, reply lines out, long lines refused while they are read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "fake_backend.h"
#include "tabryn/mcp/server.h"

namespace tabryn::mcp {
namespace {

// Feeds `input` to the loop through a pipe and returns what it wrote.
std::string serve(const std::string& input) {
  int in[2];
  int out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  std::thread writer([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      ssize_t n = ::write(in[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    ::close(in[1]);
  });
  std::string output;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
  });
  testing::FakeBackend backend;
  auto r = serve_fds(backend, in[0], out[1]);
  EXPECT_TRUE(r.has_value());
  ::close(out[1]);
  writer.join();
  reader.join();
  ::close(in[0]);
  ::close(out[0]);
  return output;
}

TEST(StdioLoop, RepliesInOrderAndLastLineWithoutNewline) {
  EXPECT_EQ(serve("{\"id\":1,\"method\":\"ping\"}\r\n\n   \n{\"method\":\"ping\"}\n\xC3\n{\"id\":2,\"method\":\"ping\"}"),
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"error\":{\"code\":-32700,\"message\":\"message is not valid UTF-8\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"
            "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  EXPECT_EQ(serve(""), "");
}

TEST(StdioLoop, OverlongLineIsRefusedAndTheLoopGoesOn) {
  std::string huge = "{\"id\":1,\"method\":\"ping\",\"params\":{\"pad\":\"" +
                     std::string(kMaxMessageBytes + kLineSlackBytes, 'x') + "\"}}\n";
  // Invalid UTF-8 deep inside a line that is dropped while read still counts.
  std::string bad = huge;
  bad[kMaxMessageBytes + 100] = '\xFF';
  EXPECT_EQ(serve(huge + bad + "{\"id\":2,\"method\":\"ping\"}\n"),
            "{\"error\":{\"code\":-32600,\"message\":\"message too large (16 MB max)\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"
            "{\"error\":{\"code\":-32700,\"message\":\"message is not valid UTF-8\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n"
            "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST(StdioLoop, Utf8SplitAcrossReadsAndLeadingWhiteSpace) {
  // Leading blanks beyond the slack are not kept, so they never count against the limit.
  std::string line = std::string(kLineSlackBytes * 2, ' ') + "{\"id\":\"\xE2\x82\xAC\",\"method\":\"ping\"}\n";
  EXPECT_EQ(serve(line), "{\"id\":\"\xE2\x82\xAC\",\"jsonrpc\":\"2.0\",\"result\":{}}\n");
  EXPECT_EQ(serve("{\"id\":1,\"method\":\"ping\",\"x\":\"\xED\xA0\x80\"}\n"),
            "{\"error\":{\"code\":-32700,\"message\":\"message is not valid UTF-8\"},\"id\":null,\"jsonrpc\":\"2.0\"}\n");
}

}  // namespace
}  // namespace tabryn::mcp
