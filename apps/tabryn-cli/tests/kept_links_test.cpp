// Links to other workbooks follow a workbook saved into another folder: convert, run --out and the
// save commands run inside run all write the relative link targets rebased from the folder the
// workbook was opened from, and the open workbook itself keeps its own targets.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cli.h"
#include "tabryn/xlsx/package.h"

using namespace tabryn;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kRelsOpen =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
constexpr std::string_view kOd = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A one-sheet workbook linking to "Prices.xlsx" beside it.
std::string linked_workbook() {
  const std::string decl(kDecl), rels(kRelsOpen), od(kOd);
  // Each pair is a part name inside the zip and its XML. The external link's own rels part carries
  // the relative target Prices.xlsx with TargetMode External, and that is the target each case
  // reads back.
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       decl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "</Types>"},
      {"_rels/.rels", decl + rels + "<Relationship Id=\"rId1\" Type=\"" + od +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       decl + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + od +
           "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets><externalReferences>"
           "<externalReference r:id=\"rId2\"/></externalReferences></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       decl + rels + "<Relationship Id=\"rId1\" Type=\"" + od + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
           "<Relationship Id=\"rId2\" Type=\"" + od + "/externalLink\" Target=\"externalLinks/externalLink1.xml\"/>" +
           "</Relationships>"},
      {"xl/worksheets/sheet1.xml",
       decl + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
              "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>"},
      {"xl/externalLinks/externalLink1.xml", "<externalLink/>"},
      {"xl/externalLinks/_rels/externalLink1.xml.rels",
       decl + rels + "<Relationship Id=\"rId1\" Type=\"" + od +
           "/externalLinkPath\" Target=\"Prices.xlsx\" TargetMode=\"External\"/></Relationships>"},
  };
  return package::write_zip(parts).value();
}

// Makes a fresh uniquely named folder under the system temp folder and removes it with all its
// contents when the test ends.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "tabryn-links-XXXXXX").string();
    // mkdtemp fills in the six X characters inside the buffer itself, which is why it is given a
    // writable copy of the template.
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path, ec);
  }
};

// The link target written in the saved package at `file`.
std::string link_target(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  auto pkg = package::open_zip(bytes.str());
  // This returns marker texts rather than failing, so a bad or missing file shows up in the
  // mismatch message beside the expected target.
  if (!pkg) return "(not a package)";
  // Reads the relationships of the external link part; the first one is the link path written by
  // linked_workbook.
  auto rels = package::read_rels(*pkg, "xl/externalLinks/externalLink1.xml");
  if (!rels || rels->empty()) return "(no link)";
  return rels->front().target;
}

TEST(KeptLinksCli, ConvertAndRunRebaseRelativeTargets) {
  TempDir dir;
  const fs::path books = dir.path / "books";
  fs::create_directories(books);
  // Both output folders are made first, with deep one level below out, so a case can check a
  // target two folders up.
  fs::create_directories(dir.path / "out" / "deep");
  const std::string source = (books / "a.xlsx").string();
  // The temporary ofstream is flushed and closed at the end of this statement, before any command
  // reads the file.
  std::ofstream(source, std::ios::binary) << linked_workbook();

  auto s = [&](const fs::path& p) { return p.string(); };
  // A file.saveAs command, passed with --cmd, that saves under out before the case's final --out
  // save.
  const std::string save_as =
      R"({"command":"file.saveAs","params":{"path":")" + s(dir.path / "out" / "saved_as.xlsx") + "\"}}";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool convert;
    std::vector<std::pair<fs::path, std::string>> expected;  // file written, its link target
  };
  // Worked targets: from out/b.xlsx the link back to books/Prices.xlsx becomes
  // ../books/Prices.xlsx, from out/deep it needs ../../books/Prices.xlsx, and saving into books
  // itself leaves Prices.xlsx as it was.
  const Case cases[] = {
      {"convert into another folder", {source, s(dir.path / "out" / "b.xlsx")}, true,
       {{dir.path / "out" / "b.xlsx", "../books/Prices.xlsx"}}},
      {"convert into the same folder", {source, s(books / "b.xlsx")}, true, {{books / "b.xlsx", "Prices.xlsx"}}},
      {"run --out", {"--in", source, "--out", s(dir.path / "out" / "deep" / "c.xlsx")}, false,
       {{dir.path / "out" / "deep" / "c.xlsx", "../../books/Prices.xlsx"}}},
      // Each save rebases from the folder the workbook was opened from, never from the last save.
      {"file.saveAs, then run --out back beside the source",
       {"--in", source, "--cmd", save_as, "--out", s(books / "d.xlsx")}, false,
       {{dir.path / "out" / "saved_as.xlsx", "../books/Prices.xlsx"}, {books / "d.xlsx", "Prices.xlsx"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // convert takes the source and destination as positional arguments, while run takes --in, any
    // --cmd and --out.
    const auto r = c.convert ? cli::cmd_convert(c.args) : cli::cmd_run(c.args);
    ASSERT_TRUE(r.has_value()) << r.error();
    // A case that writes two files checks both of them: the saveAs copy and the --out copy.
    for (const auto& [file, target] : c.expected) EXPECT_EQ(link_target(file), target) << file;
  }
}

}  // namespace
