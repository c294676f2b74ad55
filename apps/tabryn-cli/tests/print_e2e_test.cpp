// The built program printing: the four print commands through `run --cmd`, and `--out` to a PDF.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_process.h"
#include "scratch_dir.h"
#include "tabryn/engine/files/base64.h"

namespace tabryn {
namespace {

using cli_process::CliRun;
using nlohmann::json;

// A header row and two items written from A1, so the used range is A1:B3, which the preview check
// later relies on.
constexpr const char* kItems =
    R"(range.setValues={"range":"A1","values":[["Item","Price"],["Apple",1.25],["Pear",0.5]]})";

// The result member of each reply line the run printed.
std::vector<json> results(const std::string& out) {
  std::vector<json> r;
  size_t start = 0;
  while (start < out.size()) {
    const size_t nl = out.find('\n', start);
    const std::string line = out.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    start = nl == std::string::npos ? out.size() : nl + 1;
    // Only lines opening with a brace count as replies, so r[i] is the result of the i-th --cmd.
    if (line.starts_with("{")) r.push_back(json::parse(line)["result"]);
  }
  return r;
}

TEST(PrintEndToEnd, CommandsThroughRun) {
  test_support::ScratchDir dir("tabryn_cli_print_");
  const CliRun run = cli_process::run_cli_in(
      dir.dir(),
      {"run", "--cmd", kItems, "--cmd", R"(file.exportPdf={"path":"o.pdf"})", "--cmd", "file.exportPdf={}", "--cmd",
       R"(file.print={"path":"p.pdf"})", "--cmd", "file.printPreview={}", "--cmd",
       R"(pageLayout.pageSetup={"orientation":"landscape","paper":" a4 "})", "--out", "out.pdf"},
      true);
  ASSERT_EQ(run.code, 0) << run.err;
  const std::vector<json> r = results(run.out);
  // Six commands went through --cmd, so there are six reply lines: set values, two exports, print,
  // preview and page setup.
  ASSERT_EQ(r.size(), 6u) << run.out;

  const std::string pdf = cli_process::slurp(dir.dir() / "o.pdf");
  // The export with a path reports the written file's byte size and one page. Before any page
  // setup the media box is 612 by 792 points, portrait.
  EXPECT_EQ(r[1], (json{{"bytes", pdf.size()}, {"pages", 1}, {"path", "o.pdf"}}));
  EXPECT_TRUE(pdf.starts_with("%PDF-1.7"));
  EXPECT_NE(pdf.find("/MediaBox [0 0 612 792]"), std::string::npos);
  for (const char* text : {"(Item)", "(Price)", "(Apple)", "(1.25)", "(Pear)", "(0.5)"}) {
    EXPECT_NE(pdf.find(text), std::string::npos) << text;
  }

  // Without a path the PDF comes back inline as base64. Its decoded length must match the reported
  // byte count.
  const std::optional<std::string> bare = engine::decode_base64_payload(r[2]["base64"].get<std::string>());
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->size(), r[2]["bytes"].get<size_t>());
  EXPECT_TRUE(bare->starts_with("%PDF-1.7"));

  EXPECT_EQ(r[3]["path"], "p.pdf");
  EXPECT_TRUE(r[3].contains("base64"));
  EXPECT_TRUE(std::filesystem::exists(dir.dir() / "p.pdf"));
  // The preview's single page covers exactly the used range.
  EXPECT_EQ(r[4]["pageList"][0]["range"], "A1:B3");
  // The paper name was sent as " a4 " with spaces and comes back trimmed.
  EXPECT_EQ(r[5]["paper"], "a4");

  const std::string out = cli_process::slurp(dir.dir() / "out.pdf");
  EXPECT_TRUE(out.starts_with("%PDF-1.7"));
  // The --out file is written after the page setup ran, so it carries the landscape 841.89 by
  // 595.28 box rather than the first export's portrait one.
  EXPECT_NE(out.find("/MediaBox [0 0 841.89 595.28]"), std::string::npos);
}

}  // namespace
}  // namespace tabryn
