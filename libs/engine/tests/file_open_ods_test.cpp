// Opening OpenDocument spreadsheets through file.open, with packages built in code.
#include <string>

#include <gtest/gtest.h>

#include "ods_writer.h"
#include "scratch_dir.h"
#include "tabryn/engine/engine.h"
#include "tabryn/xlsx/ods_read.h"

namespace tabryn {
namespace {

// Unlike FileOpenFixture, open hands back the command's raw result, so a test can check either the
// reply or the refusal itself.
class OdsOpen : public ::testing::Test {
 protected:
  std::string path(std::string_view name) const { return scratch_.path(name); }
  void write(std::string_view name, std::string_view bytes) const { scratch_.write(name, bytes); }
  // Every open goes through the file.open command with only a path, so the reader is picked from
  // the file name.
  std::expected<nlohmann::json, CmdError> open(std::string_view name) {
    return engine_.run_command("file.open", {{"path", path(name)}});
  }
  const Workbook& book() { return *engine_.active_document()->book; }

  test_support::ScratchDir scratch_{"tabryn_ods_open_"};
  Engine engine_;
};

TEST_F(OdsOpen, OpensTheSampleBook) {
  write("book.ods", test_ods::sample_book());
  auto r = open("book.ods");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["sheets"], nlohmann::json::array({"Data", "Notes"}));
  ASSERT_FALSE((*r)["warnings"].empty());
  // The data-only note is the first warning.
  EXPECT_EQ((*r)["warnings"][0], ods::kDataOnlyNote);
  const Sheet& data = *book().sheets[0];
  ASSERT_EQ(data.merges.size(), 1u);
  EXPECT_EQ(data.merges[0].fmt_a1(), "A5:B5");
  // Formulas arrive as their saved results only.
  ASSERT_NE(data.cells.get(3, 1), nullptr);
  EXPECT_FALSE(data.cells.get(3, 1)->formula);
  // 13 is the result saved in the file, kept as a plain number.
  EXPECT_TRUE(data.cells.get(3, 1)->value.same_as(Value::number(13)));
  // The style index on the cell leads to the date format read from the file.
  EXPECT_EQ(book().styles.styles[data.cells.get(3, 2)->style].num_fmt_text(), "yyyy-mm-dd");
  // The padding rows and cells place nothing.
  EXPECT_EQ(data.cells.len(), 13u);
}

TEST_F(OdsOpen, Failures) {
  struct Case {
    const char* file;
    std::string bytes;
    std::string expected;
  };
  // Each case is written under its own file name, so a failed case leaves no file for the next one
  // to pick up.
  const Case cases[] = {
      {"x.ods", test_ods::package("<table:table><table:table-row><table:table-cell><text:p>a&nbsp;b</text:p>"
                                  "</table:table-cell></table:table-row></table:table>"),
       "the file contains invalid XML: ODS: unsupported XML entity"},
      // Chosen by its extension: a text file named .ods is still read as ODS, and refused.
      {"text.ods", "just text", "the file is not a valid zip package: invalid Zip archive: Not a zip archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    write(c.file, c.bytes);
    auto r = open(c.file);
    ASSERT_FALSE(r);
    // ODS refusals say "import", then the path, then the reader's own message.
    EXPECT_EQ(r.error().text(), "We can't import '" + path(c.file) + "': " + c.expected);
  }
}

}  // namespace
}  // namespace tabryn
