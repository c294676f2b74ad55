// The protocol methods: the server's description, the resources and the fixed answers.
#include <gtest/gtest.h>

#include "fake_backend.h"
#include "tabryn/mcp/server.h"

namespace tabryn::mcp {
namespace {

using J = nlohmann::json;

std::string reply_of(McpBackend& backend, const std::string& line) { return handle_line(backend, line).value_or("<none>"); }

// Each of the three known versions is echoed back. An unknown version string, a numeric version, a
// missing member, or null params all fall back to the last known version in the list.
TEST(Protocol, InitializeNegotiatesOnlyKnownVersions) {
  testing::FakeBackend backend;
  struct Case {
    std::string params;
    std::string version;
  };
  const Case cases[] = {
      {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"}, {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
      {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"}, {R"({"protocolVersion":"1999-01-01"})", "2025-06-18"},
      {R"({"protocolVersion":20241105})", "2025-06-18"},     {R"({})", "2025-06-18"},
      {"null", "2025-06-18"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    // handle_method skips the line framing and returns the bare result object, or an error with
    // code and message.
    auto r = handle_method(backend, "initialize", J::parse(c.params));
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["protocolVersion"], c.version);
  }
  auto r = handle_method(backend, "initialize", nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(json::to_compact_text((*r)["capabilities"]),
            R"({"prompts":{"listChanged":false},"resources":{"listChanged":false,"subscribe":false},"tools":{"listChanged":false}})");
  EXPECT_EQ(json::to_compact_text((*r)["serverInfo"]), R"({"name":"tabryn","title":"Tabryn","version":"0.7.0"})");
  // The instructions are the shared INSTRUCTIONS text followed by a sentence naming the backend.
  // The fake backend names itself "fake".
  EXPECT_EQ((*r)["instructions"], std::string(INSTRUCTIONS) + " Backend: fake.");
  EXPECT_EQ(r->size(), 4u);
}

TEST(Protocol, FixedAnswersAndMethodErrors) {
  testing::FakeBackend backend;
  struct Case {
    std::string line;
    std::string reply;
  };
  const Case cases[] = {
      {R"({"id":1,"method":"ping","params":{"x":1}})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":1,"method":"prompts/list"})", R"({"id":1,"jsonrpc":"2.0","result":{"prompts":[]}})"},
      {R"({"id":1,"method":"prompts/get","params":{"name":"x"}})",
       R"({"error":{"code":-32602,"message":"no prompts are defined"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":"completion/complete"})",
       R"({"id":1,"jsonrpc":"2.0","result":{"completion":{"hasMore":false,"values":[]}}})"},
      {R"({"id":1,"method":"logging/setLevel","params":{"level":"debug"}})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":1,"method":"resources/templates/list"})", R"({"id":1,"jsonrpc":"2.0","result":{"resourceTemplates":[]}})"},
      {R"({"id":1,"method":"resources/read"})",
       R"({"error":{"code":-32602,"message":"missing `uri`"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":"resources/read","params":{"uri":"tabryn://workbook/"}})",
       R"({"error":{"code":-32002,"message":"resource not found: tabryn://workbook/"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":"tools/call","params":{"name":5}})",
       R"({"error":{"code":-32602,"message":"missing tool `name`"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":"tools/call"})",
       R"({"error":{"code":-32602,"message":"missing tool `name`"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":"tools/call","params":{"name":"get_cell","arguments":[]}})",
       R"({"error":{"code":-32602,"message":"tool `arguments` must be an object"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":"tools/call","params":{"name":"get_cell","arguments":null}})",
       R"({"error":{"code":-32602,"message":"get_cell: missing required argument `cell`"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":"tools/call","params":{"name":"inspect_workbook","arguments":null}})",
       R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"{}","type":"text"}],"isError":false}})"},
      {R"({"id":1,"method":"tools/call","params":{"name":"screenshot","arguments":{"path":"a.png"}}})",
       R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"screenshot: no UI in headless mode: start the app with `tabryn --control 7979` and run the MCP server with `tabryn-cli mcp --connect 7979`","type":"text"}],"isError":true}})"},
  };
  // The same backend serves every case, so `calls` accumulates across the whole table.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(reply_of(backend, c.line), c.reply);
  }
  EXPECT_EQ(backend.calls, (std::vector<std::string>{"document.inspect {}"}));
}

// Resources are listed in a fixed order (workbook, commands, functions). Reading one returns a
// single content entry whose text is the backend's answer pretty-printed with two-space indent and
// sorted keys.
TEST(Protocol, ResourcesListAndRead) {
  testing::FakeBackend backend;
  auto list = handle_method(backend, "resources/list", nullptr);
  ASSERT_TRUE(list);
  ASSERT_EQ((*list)["resources"].size(), 3u);
  EXPECT_EQ(json::to_compact_text((*list)["resources"][2]),
            R"~({"description":"Every worksheet function: name, category, signature, description (formulas.functions)","mimeType":"application/json","name":"functions","title":"Worksheet functions","uri":"tabryn://functions"})~");
  EXPECT_EQ((*list)["resources"][0]["uri"], "tabryn://workbook");
  EXPECT_EQ((*list)["resources"][1]["uri"], "tabryn://commands");

  backend.answers["formulas.functions"] = J::parse(R"([{"name":"SUM","category":"Math"}])");
  auto read = handle_method(backend, "resources/read", J::parse(R"({"uri":"tabryn://functions"})"));
  ASSERT_TRUE(read);
  EXPECT_EQ(json::to_compact_text(*read),
            R"({"contents":[{"mimeType":"application/json","text":"[\n  {\n    \"category\": \"Math\",\n    \"name\": \"SUM\"\n  }\n]","uri":"tabryn://functions"}]})");
  EXPECT_EQ(backend.calls.back(), "formulas.functions {}");

  // A backend failure on read becomes error -32603, with the backend's message passed through
  // unchanged.
  backend.answers["document.inspect"] = std::unexpected(std::string("no workbook open"));
  auto failed = handle_method(backend, "resources/read", J::parse(R"({"uri":"tabryn://workbook"})"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, -32603);
  EXPECT_EQ(failed.error().message, "no workbook open");
}

}  // namespace
}  // namespace tabryn::mcp
