// The filter tool on a real engine: it selects the range, filters the column and answers with the
// number of hidden rows; a refused column comes back as the tool's failure.
#include <gtest/gtest.h>

#include "tabryn/engine/engine.h"
#include "tabryn/mcp/backend.h"
#include "tabryn/mcp/tool_calls.h"

namespace tabryn::mcp {
namespace {

using J = nlohmann::json;

std::string text_of(const ToolResult& r) { return r.content.at(0)["text"].get<std::string>(); }

TEST(FilterTool, FiltersTheGivenRange) {
  HeadlessBackend backend;
  backend.engine().new_workbook();
  ToolResult w = call_tool(backend, "write_range",
                           J::parse(R"({"range":"A1:B5","values":[["Region","Amount"],["East",5],["West",50],)"
                                    R"(["East",7],["North",9]]})"));
  ASSERT_FALSE(w.is_error) << text_of(w);

  ToolResult r = call_tool(backend, "filter", J::parse(R"({"range":"A1:B1","column":"A","values":["east"]})"));
  ASSERT_FALSE(r.is_error) << text_of(r);
  EXPECT_EQ(text_of(r), "{\n  \"hiddenRows\": 2\n}");
  const Sheet& sheet = *backend.engine().active_document()->book->sheets[0];
  ASSERT_TRUE(sheet.autofilter);
  EXPECT_EQ(sheet.autofilter->range.fmt_a1(), "A1:B5");

  r = call_tool(backend, "filter", J::parse(R"({"column":"B","top":{"count":1,"bottom":true}})"));
  ASSERT_FALSE(r.is_error) << text_of(r);
  EXPECT_EQ(text_of(r), "{\n  \"hiddenRows\": 3\n}");
  r = call_tool(backend, "filter", J::parse(R"({"column":"B","clear":true})"));
  EXPECT_EQ(text_of(r), "{\n  \"hiddenRows\": 2\n}");

  r = call_tool(backend, "filter", J::parse(R"({"column":"Q","values":["x"]})"));
  EXPECT_TRUE(r.is_error);
  EXPECT_EQ(text_of(r), "filter: invalid parameters for `data.filterBy`: column outside the filter range");
}

}  // namespace
}  // namespace tabryn::mcp
