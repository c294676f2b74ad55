// The print family's commands: the preview's page list, the PDF replies of export and print, the
// files they write and their parameter errors.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "edit_test_fixture.h"
#include "tabryn/engine/files/base64.h"

namespace tabryn::edit_testing {
namespace {

using nlohmann::json;

class PrintCommands : public EditTest {
 protected:
  // Writes a three-row, two-column table at A1, so the used range is A1:B3 and fits on one Letter
  // page, as the preview replies below expect.
  void fill_items() {
    const json rows = json::array({json::array({"Item", "Price"}), json::array({"Apple", 1.25}), json::array({"Pear", 0.5})});
    ok("range.setValues", {{"range", "A1"}, {"values", rows}});
  }
  // Prefixes the process id so parallel runs sharing TempDir do not collide, and adds a slash only
  // when TempDir lacks a trailing one; for example "/tmp/", pid 42 and "export.txt" give
  // "/tmp/42-export.txt".
  std::string temp_path(const char* name) {
    const std::string dir = ::testing::TempDir();
    return dir + (dir.ends_with('/') ? "" : "/") + std::to_string(::getpid()) + "-" + name;
  }
};

TEST_F(PrintCommands, PreviewListsEveryPage) {
  fill_items();
  // With no parameters the reply holds every page under pageList, keys sorted, with Letter
  // portrait at 612 by 792 points.
  EXPECT_EQ(ok("file.printPreview", json::object()),
            R"({"pageList":[{"columns":"A:B","height":792,"orientation":"portrait","page":1,"paper":"Letter",)"
            R"("range":"A1:B3","rows":"1:3","scale":100,"sheet":"Sheet1","width":612}],"pages":1})");
  // A page past the page count is refused, and the message quotes the count.
  EXPECT_EQ(fails("file.printPreview", {{"page", 9}}),
            "invalid parameters for `file.printPreview`: there are only 1 pages");
  // A4 landscape swaps width and height, and the fractional scale 72.5 is reported rounded as 73.
  ok("pageLayout.pageSetup", {{"paper", "A4"}, {"orientation", "landscape"}, {"scale", 72.5}});
  // Naming a page returns that one page under "page" instead of pageList; page 0 still yields page
  // 1.
  EXPECT_EQ(ok("file.printPreview", {{"page", 0}}),
            R"({"page":{"columns":"A:B","height":595.28,"orientation":"landscape","page":1,"paper":"A4",)"
            R"("range":"A1:B3","rows":"1:3","scale":73,"sheet":"Sheet1","width":841.89},"pages":1})");
}

TEST_F(PrintCommands, PreviewPagesRunOnAcrossSheets) {
  const json one = json::array({json::array({1})});
  ok("range.setValues", {{"range", "A1"}, {"values", one}});
  ok("range.setValues", {{"range", "A100"}, {"values", one}});  // three pages of A1:A100
  ok("home.insertSheet", json::object());
  ok("range.setValues", {{"range", "B2"}, {"values", one}});
  ok("home.insertSheet", json::object());  // empty: left out
  struct Case {
    json params;
    const char* pages;
    const char* fourth;  // the fourth page, "" when there is none
  };
  // Sheet1 gives three pages and Sheet2's lone B2 the fourth, so "all" and "workbook" both count
  // four, and a fractional page still returns the whole list. A numeric sheets value gives one
  // page. A range on an unknown sheet adds one page for the active sheet, making five.
  const Case cases[] = {
      {{{"sheets", "all"}}, "4", R"({"sheet":"Sheet2","range":"B2"})"},
      {{{"sheets", "workbook"}, {"page", 2.5}}, "4", R"({"sheet":"Sheet2","range":"B2"})"},
      {{{"sheets", 5}}, "1", ""},
      {{{"sheets", "all"}, {"range", "Sheet9!A1:A3"}}, "5", ""},  // the range prints on the active, empty Sheet3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    const json r = *run("file.printPreview", c.params);
    EXPECT_EQ(r["pages"].dump(), c.pages);
    // Cases with an empty fourth string skip the page checks.
    if (*c.fourth) {
      const json want = json::parse(c.fourth);
      EXPECT_EQ(r["pageList"][3]["sheet"], want["sheet"]);
      EXPECT_EQ(r["pageList"][3]["range"], want["range"]);
      EXPECT_EQ(r["pageList"][3]["page"], 4);
    }
  }
  // Hiding Sheet2 drops its page, leaving Sheet1's three.
  ok("sheet.hide", {{"sheet", "Sheet2"}});
  EXPECT_EQ((*run("file.printPreview", {{"sheets", "all"}}))["pages"], 3);
}

TEST_F(PrintCommands, ParameterErrors) {
  struct Case {
    const char* id;
    json params;
    const char* message;
  };
  // The sheets keyword is case-sensitive, so "All" is refused, and range text is trimmed before
  // parsing, so the message quotes hello without its spaces.
  const Case cases[] = {
      {"file.printPreview", {{"sheets", "All"}}, "invalid parameters for `file.printPreview`: `sheets` must be active or all, not `All`"},
      {"file.exportPdf", {{"range", " hello "}}, "invalid parameters for `file.exportPdf`: not a range: `hello`"},
      {"file.print", {{"sheets", "some"}}, "invalid parameters for `file.print`: `sheets` must be active or all, not `some`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(fails(c.id, c.params), c.message);
  }
}

TEST_F(PrintCommands, ExportAndPrintReplies) {
  fill_items();
  // With no path, exportPdf returns the PDF inline as base64 with its byte and page counts, and no
  // path key.
  const json bare = *run("file.exportPdf", json::object());
  EXPECT_FALSE(bare.contains("path"));
  EXPECT_EQ(bare["pages"], 1);
  // The payload must decode, match the reported byte count and start with the PDF 1.7 header.
  const std::optional<std::string> pdf = engine::decode_base64_payload(bare["base64"].get<std::string>());
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->size(), bare["bytes"].get<size_t>());
  EXPECT_TRUE(pdf->starts_with("%PDF-1.7"));

  // A .txt name is accepted. With a path the reply is exactly bytes, pages and path, with no
  // base64, and the file holds the same number of bytes.
  const std::string path = temp_path("export.txt");
  const json written = *run("file.exportPdf", {{"path", path}});
  EXPECT_EQ(written, (json{{"bytes", bare["bytes"]}, {"pages", 1}, {"path", path}}));
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.size(), bare["bytes"].get<size_t>());
  // Removing the file means the print call below must create it again.
  std::filesystem::remove(path);

  // Unlike exportPdf, print with a path returns the base64 as well as the path.
  const json printed = *run("file.print", {{"path", path}});
  EXPECT_TRUE(printed.contains("base64"));
  EXPECT_EQ(printed["path"], path);
  EXPECT_TRUE(std::filesystem::exists(path));
  std::filesystem::remove(path);
  // An empty path is treated like no path and leaves the path key out.
  EXPECT_FALSE((*run("file.print", {{"path", ""}})).contains("path"));
  EXPECT_FALSE(doc().dirty() && doc().path);  // exporting records no path
}

TEST_F(PrintCommands, WriterRefusesATargetThatIsNotARegularFile) {
  fill_items();
  const std::string fifo = temp_path("pipe.pdf");
  // The target is a named pipe, which the writer must refuse to write into.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(fails("file.exportPdf", {{"path", fifo}}), fifo + ": not a regular file");
  // lstat does not follow links, so it confirms the pipe still exists and is still a FIFO after
  // the refusal.
  struct stat st {};
  EXPECT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  std::filesystem::remove(fifo);
}

}  // namespace
}  // namespace tabryn::edit_testing
