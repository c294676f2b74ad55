// The JSON-RPC framing: every line gives one reply line or none, byte for byte.
#include <gtest/gtest.h>

#include "fake_backend.h"
#include "tabryn/mcp/server.h"

namespace tabryn::mcp {
namespace {

// One input line and the exact reply text expected from handle_line. An empty `reply` means no
// reply at all.
struct Case {
  std::string line;
  std::string reply;  // empty: no reply
};

// Expected texts are compact, with members in sorted key order and "jsonrpc":"2.0" always added.
// Lines that get no reply are: blank lines, notifications (no `id`), responses (`result` or
// `error` with no `method`), and a batch made only of notifications. An invalid `id` is reported
// with a null id. A non-object batch element gets its own error entry; the other elements still
// run.
TEST(MessageLoop, FramingAndMessageChecks) {
  const Case cases[] = {
      {"", ""},
      {" \t \r", ""},
      {"\xE3\x80\x80 {\"id\":7,\"method\":\"ping\"} \xC2\xA0\r", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
      {"[]", R"({"error":{"code":-32600,"message":"empty batch"},"id":null,"jsonrpc":"2.0"})"},
      {R"([{"method":"notifications/initialized"},{"method":"x"}])", ""},
      {R"([1,{"id":1,"method":"ping"}])",
       R"([{"error":{"code":-32600,"message":"message must be an object"},"id":null,"jsonrpc":"2.0"},{"id":1,"jsonrpc":"2.0","result":{}}])"},
      {R"([[{"id":1,"method":"ping"}]])",
       R"([{"error":{"code":-32600,"message":"message must be an object"},"id":null,"jsonrpc":"2.0"}])"},
      {R"({"id":null,"method":"ping"})",
       R"({"error":{"code":-32600,"message":"`id` must be a string or number"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"id":true,"method":"ping"})",
       R"({"error":{"code":-32600,"message":"`id` must be a string or number"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"method":"ping"})", ""},
      {R"({"method":"tools/call","params":{"name":"set_cell"}})", ""},
      {R"({"id":1,"method":"ping","params":[]})",
       R"({"error":{"code":-32602,"message":"`params` must be an object"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":"ping","params":null})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":1.5,"method":"ping"})", R"({"id":1.5,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":"abc","method":"ping","jsonrpc":"1.0"})", R"({"id":"abc","jsonrpc":"2.0","result":{}})"},
      {R"({"id":{"a":1}})", R"({"error":{"code":-32600,"message":"missing `method`"},"id":{"a":1},"jsonrpc":"2.0"})"},
      {R"({"id":5,"result":{}})", ""},
      {R"({"id":5,"error":{}})", ""},
      {R"({"id":5,"method":7})", R"({"error":{"code":-32600,"message":"missing `method`"},"id":5,"jsonrpc":"2.0"})"},
      {R"({})", R"({"error":{"code":-32600,"message":"missing `method`"},"id":null,"jsonrpc":"2.0"})"},
      {R"(7)", R"({"error":{"code":-32600,"message":"message must be an object"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"id":2,"method":"Ping"})",
       R"({"error":{"code":-32601,"message":"method not found: Ping"},"id":2,"jsonrpc":"2.0"})"},
  };
  testing::FakeBackend backend;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto reply = handle_line(backend, c.line);
    if (c.reply.empty()) {
      // The streamed `*reply` is evaluated only when the expectation fails, which is exactly when
      // `reply` holds a value.
      EXPECT_FALSE(reply.has_value()) << *reply;
    } else {
      ASSERT_TRUE(reply.has_value());
      EXPECT_EQ(*reply, c.reply);
    }
  }
  EXPECT_TRUE(backend.calls.empty());
}

// The three inputs are trailing text after an object, a truncated object, and 200 nested brackets.
// Only the prefix and suffix are checked, so the parser's own description between them may change
// freely.
TEST(MessageLoop, ParseErrorsCarryTheReadersDescription) {
  testing::FakeBackend backend;
  for (const std::string& line : std::vector<std::string>{R"({"id":1,"method":"ping"} x)", R"({"id":1,)", std::string(200, '[')}) {
    SCOPED_TRACE(line);
    auto reply = handle_line(backend, line);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->starts_with(R"({"error":{"code":-32700,"message":"parse error: )")) << *reply;
    EXPECT_TRUE(reply->ends_with(R"("},"id":null,"jsonrpc":"2.0"})")) << *reply;
  }
}

// The limit is measured after trimming. The padded message is exactly kMaxMessageBytes and passes
// even with two leading spaces and a trailing "\r\n"; one more byte is refused.
TEST(MessageLoop, SizeLimitAppliesToTheTrimmedText) {
  testing::FakeBackend backend;
  // A string member padded so that the whole message is exactly the limit.
  const std::string head = R"({"id":1,"method":"ping","params":{"pad":")";
  const std::string tail = R"("}})";
  std::string exact = head + std::string(kMaxMessageBytes - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(exact.size(), kMaxMessageBytes);
  EXPECT_EQ(handle_line(backend, "  " + exact + "\r\n").value_or(""), R"({"id":1,"jsonrpc":"2.0","result":{}})");
  // The extra "x" goes just after `head`, inside the pad string. This keeps the JSON valid, so
  // size is the only reason for the refusal.
  exact.insert(head.size(), "x");
  EXPECT_EQ(handle_line(backend, exact).value_or(""),
            R"~({"error":{"code":-32600,"message":"message too large (16 MB max)"},"id":null,"jsonrpc":"2.0"})~");
}

// The notification in the middle yields no array entry, so the batch reply holds two. The replies
// and the backend calls both follow batch order, "b" before "a", not id order.
TEST(MessageLoop, BatchElementsRunInOrder) {
  testing::FakeBackend backend;
  auto reply = handle_line(
      backend,
      R"([{"id":"b","method":"resources/read","params":{"uri":"tabryn://workbook"}},{"method":"ping"},{"id":"a","method":"resources/read","params":{"uri":"tabryn://commands"}}])");
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply,
            R"([{"id":"b","jsonrpc":"2.0","result":{"contents":[{"mimeType":"application/json","text":"{}","uri":"tabryn://workbook"}]}},)"
            R"({"id":"a","jsonrpc":"2.0","result":{"contents":[{"mimeType":"application/json","text":"{}","uri":"tabryn://commands"}]}}])");
  // The workbook resource reads through document.inspect and the commands resource through
  // engine.commands, each with empty params.
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"document.inspect {}", "engine.commands {}"}));
}

}  // namespace
}  // namespace tabryn::mcp
