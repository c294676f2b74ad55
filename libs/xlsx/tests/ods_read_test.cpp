// ODS import: the package checks, the XML rules of content.xml, cell text and values, repeats,
// spans and the import limits, with packages built in code.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "ods_writer.h"
#include "tabryn/xlsx/ods_read.h"
#include "zip_builder.h"

namespace tabryn {
namespace {

using test_ods::content;
using test_ods::package;
using test_ods::package_of_content;

// The spreadsheet mimetype, 46 bytes long. The package cases reject it with a trailing line end
// (47 bytes) or with a declared size of 45.
constexpr std::string_view kMime = "application/vnd.oasis.opendocument.spreadsheet";
// Manifest namespace. The reader resolves prefixes against it, so a root using another prefix
// bound to this namespace is accepted.
constexpr std::string_view kManifestNs = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";

std::string manifest(std::string_view inner) {
  return fmt::format(R"(<manifest:manifest xmlns:manifest="{}">{}</manifest:manifest>)", kManifestNs, inner);
}

// Renders a value for dump: numbers through fmt's default formatting, text in single quotes with
// no escaping, and errors and arrays as "?".
std::string show_value(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Number: return fmt::format("{}", v.as_number());
    case ValueKind::Text: return "'" + std::string(v.as_text()) + "'";
    case ValueKind::Bool: return v.as_bool() ? "TRUE" : "FALSE";
    case ValueKind::Empty: return "empty";
    case ValueKind::Error:
    case ValueKind::Array: return "?";
  }
  // Reached only for a kind not listed in the switch.
  return "?";
}

// Every sheet as "Name: A1=3 B1='x'{yyyy-mm-dd} | B2:C4", sheets joined by "; ".
std::string dump(const Workbook& wb) {
  std::string out;
  for (const SheetRef& s : wb.sheets) {
    if (!out.empty()) out += "; ";
    out += s->name + ":";
    // Cells appear in the order cells.iter() yields them. A non-zero style adds its number format
    // in braces, so style 0 stands for a cell without a format.
    for (const CellEntry e : s->cells.iter()) {
      out += " " + CellRef{e.row, e.col}.fmt_a1() + "=" + show_value(e.cell.value);
      if (e.cell.style != 0) out += "{" + wb.styles.styles[e.cell.style].num_fmt_text() + "}";
    }
    // Merged ranges follow a " |" after the cells, as in "S: B2=9 C4='in' | B2:C4".
    if (!s->merges.empty()) {
      out += " |";
      for (const RangeRef& m : s->merges) out += " " + m.fmt_a1();
    }
  }
  return out;
}

// The dump of an import, or "!" and its displayed error.
std::string import(const std::string& bytes) {
  // A successful read holds the workbook in first and the report sentences in second.
  auto r = ods::read(bytes);
  if (!r) return "!" + r.error().fmt();
  return dump(r->first);
}

// The table is named "S" by default, which is why most expected dumps begin with "S:".
std::string table(std::string_view rows, std::string_view name = "S") {
  return fmt::format(R"(<table:table table:name="{}">{}</table:table>)", name, rows);
}
// attrs is pasted straight after the tag name, so callers start it with a space.
std::string row(std::string_view cells, std::string_view attrs = "") {
  return fmt::format("<table:table-row{}>{}</table:table-row>", attrs, cells);
}
std::string text_cell(std::string_view paragraph_content) {
  return fmt::format("<table:table-cell><text:p>{}</text:p></table:table-cell>", paragraph_content);
}
std::string float_cell(std::string_view value, std::string_view attrs = "") {
  return fmt::format(R"(<table:table-cell office:value-type="float" office:value="{}"{}/>)", value, attrs);
}
// Opens depth elements and then closes them all, adding depth levels of nesting: nested(2, "x") is
// "<x><x></x></x>".
std::string nested(size_t depth, std::string_view name) {
  std::string s;
  for (size_t i = 0; i < depth; ++i) s += fmt::format("<{}>", name);
  for (size_t i = 0; i < depth; ++i) s += fmt::format("</{}>", name);
  return s;
}

// The mimetype entry may be stored or deflated and may come first or last. Its name must match in
// case, and its text must be exactly kMime. The manifest is optional. A manifest entry with
// encryption-data is refused even though that package has no content.xml, so encryption is checked
// before the content is looked for.
TEST(OdsPackage, MimetypeAndManifest) {
  using testing::build_zip;
  const std::string body = content(table(row(float_cell("1"))));
  const std::string ok = "S: A1=1";
  const std::string bad_mime = "!the file is not a valid spreadsheet: missing or invalid ODS mimetype";
  struct Case {
    const char* what;
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"stored mimetype first", build_zip({{"mimetype", std::string(kMime)}, {"content.xml", body}}), ok},
      {"deflated mimetype last", build_zip({{"content.xml", body}, {"mimetype", std::string(kMime), true}}), ok},
      {"no manifest", build_zip({{"mimetype", std::string(kMime)}, {"content.xml", body}}), ok},
      {"47 bytes with a line end", build_zip({{"mimetype", std::string(kMime) + "\n"}, {"content.xml", body}}),
       bad_mime},
      {"name differing in case", build_zip({{"MimeType", std::string(kMime)}, {"content.xml", body}}), bad_mime},
      {"no mimetype", build_zip({{"content.xml", body}}), bad_mime},
      {"another document type", build_zip({{"mimetype", "application/vnd.oasis.opendocument.text"}}), bad_mime},
      {"declared size not 46", build_zip({{"mimetype", std::string(kMime), false, 45}, {"content.xml", body}}),
       bad_mime},
      {"not a zip", "PK\x03\x04 nothing more", "!the file is not a valid zip package: invalid Zip archive: Not a zip archive"},
      {"no content", build_zip({{"mimetype", std::string(kMime)}}),
       "!the file is not a valid spreadsheet: ODS content.xml is missing"},
      {"encryption refused before the content is read",
       build_zip({{"mimetype", std::string(kMime)},
                  {"META-INF/manifest.xml",
                   manifest("<manifest:file-entry><manifest:encryption-data/></manifest:file-entry>")}}),
       "!the file is not a valid spreadsheet: encrypted ODS files are not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(import(c.bytes), c.expected);
  }
  // A package holding only a mimetype still counts as ODS, so is_ods_package judges by the
  // mimetype entry alone. A line end after the type, or bytes that are not a zip, fail it.
  EXPECT_TRUE(ods::is_ods_package(build_zip({{"mimetype", std::string(kMime)}})));
  EXPECT_FALSE(ods::is_ods_package(build_zip({{"mimetype", std::string(kMime) + "\n"}})));
  EXPECT_FALSE(ods::is_ods_package("PK\x03\x04"));
}

TEST(OdsPackage, ManifestRules) {
  const std::string ns = fmt::format(R"(xmlns:manifest="{}")", kManifestNs);
  struct Case {
    const char* what;
    std::string xml;
    std::string expected;  // "" when accepted
  };
  // The manifest root plus 255 nested x elements makes 256 open elements, the most allowed; 256
  // nested makes 257. In the last case the reported byte is the zero-based offset of
  // "</manifest:x>". Before it come "<manifest:manifest " (19 bytes), the 67-byte namespace
  // attribute and ">" at byte 86.
  const Case cases[] = {
      {"plain", manifest(R"(<manifest:file-entry manifest:full-path="/"/>)"), ""},
      {"empty root", fmt::format("<manifest:manifest {}/>", ns), ""},
      {"other prefix, same namespace", fmt::format(R"(<m:manifest xmlns:m="{}"/>)", kManifestNs), ""},
      {"256 deep", manifest(nested(255, "x")), ""},
      {"257 deep", manifest(nested(256, "x")), "ODS: manifest nested too deeply"},
      {"wrong root", fmt::format("<manifest:files {}/>", ns), "ODS: expected one manifest:manifest root"},
      {"second root", manifest("") + manifest(""), "ODS: expected one manifest:manifest root"},
      {"stray end tag", manifest("") + "</manifest:manifest>", "ODS: unexpected manifest closing element"},
      {"DOCTYPE", "<!DOCTYPE manifest>" + manifest(""), "ODS: DOCTYPE is not supported"},
      {"incomplete", fmt::format("<manifest:manifest {}>", ns), "ODS: incomplete manifest"},
      {"empty", "", "ODS: incomplete manifest"},
      {"mismatched end tag", fmt::format("<manifest:manifest {}></manifest:x>", ns),
       "ODS: end tag </manifest:x> at byte 87 does not match the open element <manifest:manifest>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = ods::read_manifest(c.xml);
    // Only the message is compared, so the expected texts carry no kind prefix.
    EXPECT_EQ(r ? "" : r.error().message, c.expected);
    if (!r) {
      // Every manifest error, whether about depth, roots or syntax, is of kind InvalidXml.
      EXPECT_EQ(r.error().kind, XlsxError::Kind::InvalidXml);
    }
  }
}

TEST(OdsContent, DocumentRules) {
  const std::string office = R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")";
  const std::string good = table(row(float_cell("1")));
  const std::string invalid = "!the file contains invalid XML: ";
  struct Case {
    const char* what;
    std::string xml;
    std::string expected;
  };
  // The case names count these as 256 and 257 open elements, including the table, row, cell and
  // the document elements around them. Only the second passes the limit.
  const std::string deep_ok = table(row("<table:table-cell>" + nested(250, "x") + "</table:table-cell>"));
  const std::string deep_bad = table(row("<table:table-cell>" + nested(251, "x") + "</table:table-cell>"));
  // "&nbsp;" is not one of XML's predefined entities, so it fails both in text and in an
  // attribute. The attribute limit is 1 MiB (1048576 bytes) measured after unescaping. 1048577 x
  // characters fail, while 1048575 x characters plus "&amp;" unescape to exactly 1048576 bytes and
  // pass. A table inside a cell does not become a second sheet.
  const Case cases[] = {
      {"white space around the root", " \n" + content(good) + "\n\t ", "S: A1=1"},
      {"flat document root", fmt::format("<office:document {}/>", office),
       invalid + "ODS: expected office:document-content with a spreadsheet"},
      {"flat document root with content", fmt::format("<office:document {}></office:document>", office),
       invalid + "ODS: expected one office:document-content root"},
      {"right name, other namespace", R"(<office:document-content xmlns:office="urn:x"></office:document-content>)",
       invalid + "ODS: expected one office:document-content root"},
      {"no spreadsheet",
       fmt::format("<office:document-content {}><office:body/></office:document-content>", office),
       invalid + "ODS: incomplete ODS document"},
      {"ends early", std::string(test_ods::kRootOpen) + "<office:body><office:spreadsheet>" + good, invalid + "ODS: incomplete ODS document"},
      {"two spreadsheets",
       std::string(test_ods::kRootOpen) +
           "<office:body><office:spreadsheet/><office:spreadsheet/></office:body></office:document-content>",
       invalid + "ODS: multiple spreadsheets in one document"},
      {"nbsp", content(table(row(text_cell("a&nbsp;b")))), invalid + "ODS: unsupported XML entity"},
      {"text after the root", content(good) + "x", invalid + "ODS: text outside the document"},
      {"DOCTYPE", "<!DOCTYPE x>" + content(good), invalid + "ODS: DOCTYPE is not supported"},
      {"stray end tag", content(good) + "</x>", invalid + "ODS: unexpected closing element"},
      {"256 open elements", content(deep_ok), "S:"},
      {"257 open elements", content(deep_bad), invalid + "ODS: XML nested too deeply"},
      {"tables only inside cells", content(table(row("<table:table-cell>" + table("") + "</table:table-cell>"))),
       "S:"},
      {"no table at all", content(""), "!the file is not a valid spreadsheet: ODS contains no worksheets"},
      {"bad character reference", content(table(row(text_cell("&#0;")))),
       invalid + "ODS: invalid character reference '&#0;'"},
      {"attribute with an unsupported entity", content(table(row(float_cell("&nbsp;")))),
       invalid + "unsupported entity reference '&nbsp;' in an attribute value"},
      {"attribute over 1 MiB",
       content(table(row(R"(<table:table-cell office:value-type="string" office:string-value=")" +
                         std::string(1048577, 'x') + R"("/>)"))),
       "!the file is too large: ODS attribute exceeds 1 MiB"},
      {"attribute of exactly 1 MiB after unescaping",
       content(table(row(R"(<table:table-cell office:value-type="string" office:string-value=")" +
                         std::string(1048575, 'x') + R"(&amp;"/>)"))),
       "S: A1='" + std::string(1048575, 'x') + "&'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(import(package_of_content(c.xml)), c.expected);
  }
  // Attribute faults are not the reader's markup faults: no "ODS: " before them.
  EXPECT_TRUE(import(package(table(row(R"(<table:table-cell office:value="1" office:value="2"/>)"))))
                  .starts_with(invalid + "duplicate attribute 'office:value' in <table:table-cell>"));
}

TEST(OdsCells, TextAndValues) {
  // Text rules: runs of spaces, tabs and line ends collapse to one space, and the ends are
  // trimmed. text:s adds exactly c spaces, or one without a count. With c="0" the space already
  // owed before it is still written once. Paragraphs join with a line feed, and an empty paragraph
  // adds one. Annotations, frames and text outside paragraphs are dropped.
  struct Case {
    const char* what;
    std::string cells;
    std::string expected;
  };
  // Value rules: 2024-02-29 is serial 45351. For 06:30:15.5 the time part is 6×3600 + 30×60 + 15.5
  // = 23415.5 seconds, added as a fraction of 86400. Booleans accept "true" and "0" but not "TRUE"
  // or "yes", which fall back to the paragraph or raw text. The value type is compared
  // case-sensitively. Unprefixed attributes are in no namespace and are ignored.
  const Case cases[] = {
      {"white space collapses", text_cell("  a   b  "), "S: A1='a b'"},
      {"tabs and line ends are white space", text_cell("\ta\n\r b\n"), "S: A1='a b'"},
      {"three explicit spaces", text_cell(R"(a<text:s text:c="3"/>b)"), "S: A1='a   b'"},
      {"explicit space count of zero settles an owed space", text_cell(R"(a <text:s text:c="0"/>b)"), "S: A1='a b'"},
      {"explicit space without a count", text_cell("a<text:s/>b"), "S: A1='a b'"},
      {"tab and line break", text_cell("a<text:tab/>b<text:line-break/>c"), "S: A1='a\tb\nc'"},
      {"paragraphs joined by a line feed", "<table:table-cell><text:p>x</text:p><text:p>y</text:p></table:table-cell>",
       "S: A1='x\ny'"},
      {"an empty paragraph adds a line feed",
       "<table:table-cell><text:p>x</text:p><text:p/><text:p>y</text:p></table:table-cell>", "S: A1='x\n\ny'"},
      {"inline elements carry text", text_cell(R"(<text:span>a</text:span> <text:a xlink:href="u">b</text:a>)"),
       "S: A1='a b'"},
      {"annotations, frames and text outside paragraphs are dropped",
       R"(<table:table-cell>x<office:annotation><text:p>note</text:p></office:annotation><text:p>a<draw:frame>f</draw:frame></text:p></table:table-cell>)",
       "S: A1='a'"},
      {"references", text_cell("&amp;&#65;&#x41;&lt;"), "S: A1='&AA<'"},
      {"CDATA is text", text_cell("<![CDATA[<b>]]>"), "S: A1='<b>'"},
      {"float", float_cell("1e3"), "S: A1=1000"},
      {"negative float", float_cell("-2.5"), "S: A1=-2.5"},
      {"currency has no format", R"(<table:table-cell office:value-type="currency" office:value="3"/>)", "S: A1=3"},
      {"comma decimal is kept as text",
       R"(<table:table-cell office:value-type="float" office:value="1,5"><text:p>1,5 shown</text:p></table:table-cell>)",
       "S: A1='1,5 shown'"},
      {"unreadable float without text keeps the raw value", float_cell(" 2"), "S: A1=' 2'"},
      {"infinity is not a number", float_cell("inf"), "S: A1='inf'"},
      {"percentage", R"(<table:table-cell office:value-type="percentage" office:value="0.25"/>)",
       "S: A1=0.25{0.00%}"},
      {"date", R"(<table:table-cell office:value-type="date" office:date-value="2024-02-29"/>)",
       "S: A1=45351{yyyy-mm-dd}"},
      {"date and time", R"(<table:table-cell office:value-type="date" office:date-value="2024-03-01T06:30:15.5"/>)",
       fmt::format("S: A1={}{{yyyy-mm-dd hh:mm:ss.000}}", 45352 + 23415.5 / 86400)},
      {"date with a zone", R"(<table:table-cell office:value-type="date" office:date-value="2024-01-01T10:00:00Z"/>)",
       "S: A1='2024-01-01T10:00:00Z'"},
      {"duration", R"(<table:table-cell office:value-type="time" office:time-value="PT12H"/>)",
       "S: A1=0.5{[h]:mm:ss.000}"},
      {"boolean", R"(<table:table-cell office:value-type="boolean" office:boolean-value="true"/>)", "S: A1=TRUE"},
      {"boolean zero", R"(<table:table-cell office:value-type="boolean" office:boolean-value="0"/>)", "S: A1=FALSE"},
      {"boolean in capitals", R"(<table:table-cell office:value-type="boolean" office:boolean-value="TRUE"/>)",
       "S: A1='TRUE'"},
      {"boolean yes with text",
       R"(<table:table-cell office:value-type="boolean" office:boolean-value="yes"><text:p>Yes</text:p></table:table-cell>)",
       "S: A1='Yes'"},
      {"string value wins over paragraphs",
       R"(<table:table-cell office:value-type="string" office:string-value="v"><text:p>p</text:p></table:table-cell>)",
       "S: A1='v'"},
      {"string without paragraphs is empty text", R"(<table:table-cell office:value-type="string"/>)", "S: A1=''"},
      {"formula with a float result",
       R"(<table:table-cell table:formula="of:=1+2" office:value-type="float" office:value="3"/>)", "S: A1=3"},
      {"formula without a result",
       R"(<table:table-cell table:formula="of:=[.A9]"/>)", "S: A1='[Unavailable ODS formula result]'"},
      {"string formula without paragraphs",
       R"(<table:table-cell table:formula="of:=[.A9]" office:value-type="string"/>)",
       "S: A1='[Unavailable ODS formula result]'"},
      {"void", R"(<table:table-cell office:value-type="void"><text:p>x</text:p></table:table-cell>)", "S:"},
      {"error from the calc extension",
       R"(<table:table-cell table:formula="of:=1/0" office:value-type="float" office:value="0" calcext:value-type="error"><text:p>#DIV/0!</text:p></table:table-cell>)",
       "S: A1='#DIV/0!'"},
      {"unknown value type", R"(<table:table-cell office:value-type="money"/>)", "S: A1='[Unsupported ODS value]'"},
      {"value type compared exactly", R"(<table:table-cell office:value-type="Float" office:value="1"/>)",
       "S: A1='1'"},
      {"attributes without a prefix are not in a namespace", R"(<table:table-cell value-type="float" value="1"/>)",
       "S:"},
      {"prefixes are resolved, not read",
       R"(<t:table-cell xmlns:t="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:o="urn:oasis:names:tc:opendocument:xmlns:office:1.0" o:value-type="float" o:value="7"/>)",
       "S: A1=7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is one row of table S, so its cells start at A1.
    EXPECT_EQ(import(package(table(row(c.cells)))), c.expected);
  }
}

// Five cells that each call for a report sentence yield only three sentences, each once, in this
// order.
TEST(OdsCells, ReportSentences) {
  const std::string cells =
      R"(<table:table-cell office:value-type="date" office:date-value="2024-01-01"/>)"
      R"(<table:table-cell office:value-type="date" office:date-value="2024-01-02"/>)"
      R"(<table:table-cell office:value-type="percentage" office:value="0.5"/>)"
      R"(<table:table-cell table:formula="of:=[.A9]"/><table:table-cell table:formula="of:=[.B9]"/>)";
  // The name "'A:B'" loses its quotes and colon and becomes "AB". That rename is what adds
  // kRenamedSheetsNote.
  auto r = ods::read(package(table(row(cells), "'A:B'")));
  ASSERT_TRUE(r) << r.error().fmt();
  EXPECT_EQ(r->second, (std::vector<std::string>{std::string(ods::kDataOnlyNote), std::string(ods::kRenamedSheetsNote),
                                                 std::string(ods::kUnsupportedValueNote)}));
  EXPECT_EQ(r->first.sheets[0]->name, "AB");
  // Two formats used, two styles derived for the whole import.
  const Sheet& s = *r->first.sheets[0];
  // The two date cells share one derived style, and the percentage gets another.
  EXPECT_EQ(s.cells.get(0, 0)->style, s.cells.get(0, 1)->style);
  EXPECT_NE(s.cells.get(0, 0)->style, s.cells.get(0, 2)->style);
}

TEST(OdsTables, RepeatsSpansAndLimits) {
  const std::string too_large = "!the file is too large: ";
  const std::string not_sheet = "!the file is not a valid spreadsheet: ";
  const std::string empty_row = row("<table:table-cell/>");
  // many_sheets holds 1024 tables named T0 to T1023, the most accepted; too_many_sheets adds a
  // 1025th.
  std::string many_sheets, too_many_sheets;
  for (int i = 0; i < 1024; ++i) many_sheets += table("", fmt::format("T{}", i));
  too_many_sheets = many_sheets + table("", "T1024");
  // Grid bounds are 16384 columns and 1048576 rows. Repeats and spans that run past them are
  // tolerated only while they place nothing. An empty trailing repeat of 16384 columns is fine,
  // but a value after 16384 empty columns is not. In "merge past the last column", 16383 empty
  // columns put the spanning cell in the last column, so a span of 2 reaches one column beyond it.
  struct Case {
    const char* what;
    std::string tables;
    std::string expected;
  };
  // A merge repeated down the rows yields side-by-side merges. One repeated along its own span
  // overlaps itself and is refused. 1000 × 1000 = 1,000,000 cells is accepted, but 1000 × 1001 =
  // 1,001,000 exceeds the cell limit. Seven rows of 16384 spanning cells ask for 114,688 merges,
  // above 100000. 100 copies of a 700000-byte string make 70,000,000 bytes, above 64 MiB
  // (67,108,864), while no single attribute reaches 1 MiB.
  const Case cases[] = {
      {"repeated value across columns", table(row(float_cell("5", R"( table:number-columns-repeated="3")"))),
       "S: A1=5 B1=5 C1=5"},
      {"repeated rows", table(row(float_cell("1"), R"( table:number-rows-repeated="2")") + row(float_cell("2"))),
       "S: A1=1 A2=1 A3=2"},
      {"leading plus in a count", table(row(float_cell("1"), R"( table:number-rows-repeated="+2")")),
       "S: A1=1 A2=1"},
      {"empty cells advance the columns",
       table(row(R"(<table:table-cell table:number-columns-repeated="2"/>)" + float_cell("1"))), "S: C1=1"},
      {"empty rows advance the rows", table(R"(<table:table-row table:number-rows-repeated="4"/>)" +
                                            row(float_cell("1"))),
       "S: A5=1"},
      {"row groups hold rows", table("<table:table-row-group><table:table-header-rows>" + row(float_cell("1")) +
                                     "</table:table-header-rows></table:table-row-group>"),
       "S: A1=1"},
      {"rows outside a table's rows are ignored", table("<x>" + row(float_cell("1")) + "</x>"), "S:"},
      {"merge with covered cells",
       table(row("") +
             row(R"(<table:table-cell/><table:table-cell office:value-type="float" office:value="9" )"
                 R"(table:number-columns-spanned="2" table:number-rows-spanned="3"/><table:covered-table-cell/>)") +
             row(R"(<table:table-cell/><table:covered-table-cell table:number-columns-repeated="2"/>)") +
             row(R"(<table:table-cell/><table:covered-table-cell/>)" + text_cell("in"))),
       "S: B2=9 C4='in' | B2:C4"},
      {"repeated spanning cell down the rows gives merges side by side",
       table(row(R"(<table:table-cell table:number-columns-repeated="2" table:number-rows-spanned="2"/>)")),
       "S: | A1:A2 B1:B2"},
      {"repeated spanning cell along its span",
       table(row(R"(<table:table-cell table:number-columns-repeated="2" table:number-columns-spanned="2"/>)")),
       not_sheet + "repeated ODS cells have overlapping merges"},
      {"repeated row along its span",
       table(row(R"(<table:table-cell table:number-rows-spanned="2"/>)", R"( table:number-rows-repeated="2")")),
       not_sheet + "repeated ODS cells have overlapping merges"},
      {"merge past the last column",
       table(row(R"(<table:table-cell table:number-columns-repeated="16383"/><table:table-cell table:number-columns-spanned="2"/>)")),
       too_large + "ODS merged cell exceeds worksheet bounds"},
      {"empty trailing cell past the width",
       table(row(float_cell("1") + R"(<table:table-cell table:number-columns-repeated="16384"/>)")), "S: A1=1"},
      {"value past the width",
       table(row(R"(<table:table-cell table:number-columns-repeated="16384"/>)" + float_cell("1"))),
       too_large + "ODS row exceeds worksheet width"},
      {"repeated value past the width", table(row(float_cell("1", R"( table:number-columns-repeated="16385")"))),
       too_large + "ODS row exceeds worksheet width"},
      {"empty rows past the height",
       table(row(float_cell("1")) +
             R"(<table:table-row table:number-rows-repeated="1048576"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>)"),
       "S: A1=1"},
      {"a value in rows past the height",
       table(row(float_cell("1")) + row(float_cell("2"), R"( table:number-rows-repeated="1048576")")),
       too_large + "ODS exceeds worksheet height"},
      {"a million values", table(row(float_cell("1", R"( table:number-columns-repeated="1000")"),
                                     R"( table:number-rows-repeated="1000")")),
       ""},
      {"one value over 1,001,000 cells", table(row(float_cell("1", R"( table:number-columns-repeated="1000")"),
                                                   R"( table:number-rows-repeated="1001")")),
       too_large + "ODS expands beyond the import limit (1 million cells, 100000 merges or 64 MiB of text)"},
      {"merges beyond the limit",
       table(row(R"(<table:table-cell table:number-columns-repeated="16384" table:number-rows-spanned="7"/>)",
                 R"( table:number-rows-repeated="1")") +
             row(R"(<table:table-cell table:number-columns-repeated="16384" table:number-rows-spanned="7"/>)") +
             row(R"(<table:table-cell table:number-columns-repeated="16384" table:number-rows-spanned="7"/>)") +
             row(R"(<table:table-cell table:number-columns-repeated="16384" table:number-rows-spanned="7"/>)") +
             row(R"(<table:table-cell table:number-columns-repeated="16384" table:number-rows-spanned="7"/>)") +
             row(R"(<table:table-cell table:number-columns-repeated="16384" table:number-rows-spanned="7"/>)") +
             row(R"(<table:table-cell table:number-columns-repeated="16384" table:number-rows-spanned="7"/>)")),
       too_large + "ODS expands beyond the import limit (1 million cells, 100000 merges or 64 MiB of text)"},
      {"text beyond 64 MiB",
       table(row(R"(<table:table-cell table:number-columns-repeated="100" office:value-type="string" office:string-value=")" +
                     std::string(700000, 't') + R"("/>)")),
       too_large + "ODS expands beyond the import limit (1 million cells, 100000 merges or 64 MiB of text)"},
      {"large texts held by one row are counted before the row ends",
       table(row([] {
         std::string cells;
         // Each cell holds 1048576 spaces, exactly the accepted maximum. 100 of them make
         // 104,857,600 bytes, which must be refused before the row ends.
         for (int i = 0; i < 100; ++i) cells += text_cell(R"(<text:s text:c="1048576"/>)");
         return cells;
       }())),
       too_large + "ODS expands beyond the import limit (1 million cells, 100000 merges or 64 MiB of text)"},
      {"zero repeat", table(row(float_cell("1"), R"( table:number-rows-repeated="0")")),
       too_large + "ODS repeat or span exceeds worksheet bounds"},
      {"span past the grid", table(row(R"(<table:table-cell table:number-columns-spanned="16385"/>)")),
       too_large + "ODS repeat or span exceeds worksheet bounds"},
      {"rows span past the grid", table(row(R"(<table:table-cell table:number-rows-spanned="1048577"/>)")),
       too_large + "ODS repeat or span exceeds worksheet bounds"},
      {"count above 32 bits", table(row(float_cell("1"), R"( table:number-rows-repeated="4294967296")")),
       not_sheet + "invalid ODS repeat or span count"},
      {"minus sign", table(row(float_cell("1"), R"( table:number-rows-repeated="-1")")),
       not_sheet + "invalid ODS repeat or span count"},
      {"fraction", table(row(float_cell("1"), R"( table:number-rows-repeated="1.5")")),
       not_sheet + "invalid ODS repeat or span count"},
      {"space", table(row(float_cell("1"), R"( table:number-rows-repeated=" 1")")),
       not_sheet + "invalid ODS repeat or span count"},
      {"space count empty", table(row(text_cell(R"(a<text:s text:c=""/>)"))),
       "!the file contains invalid XML: ODS: cannot parse integer from empty string"},
      {"space count with a letter", table(row(text_cell(R"(a<text:s text:c="2x"/>)"))),
       "!the file contains invalid XML: ODS: invalid digit found in string"},
      {"space count minus", table(row(text_cell(R"(a<text:s text:c="-1"/>)"))),
       "!the file contains invalid XML: ODS: invalid digit found in string"},
      {"space count above 32 bits", table(row(text_cell(R"(a<text:s text:c="4294967296"/>)"))),
       "!the file contains invalid XML: ODS: number too large to fit in target type"},
      {"space count above 1 MiB", table(row(text_cell(R"(a<text:s text:c="1048577"/>)"))),
       too_large + "ODS repeated spaces exceed 1 MiB"},
      {"cell text above 1 MiB", table(row(text_cell(R"(ab<text:s text:c="1048575"/>)"))),
       too_large + "ODS cell text exceeds 1 MiB"},
      {"1,024 sheets", many_sheets, ""},
      {"1,025 sheets", too_many_sheets, too_large + "ODS contains more than 1024 sheets"},
      {"names renamed", table("", "Data") + table("", "data") + "<table:table/>" + table("", "'Q'"),
       "Data:; data (2):; Sheet3:; Q:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string got = import(package(c.tables));
    // An empty expectation checks only that the import succeeds, for cases whose dump would be
    // huge.
    if (c.expected.empty()) {
      EXPECT_FALSE(got.starts_with("!")) << got;
    } else {
      EXPECT_EQ(got, c.expected);
    }
  }
}

TEST(OdsValues, DatesDurationsAndDecimals) {
  struct DateCase {
    const char* text;
    std::optional<double> serial;
    std::string_view format;
  };
  // 1900-01-01 is serial 1, and 9999-12-31 is 2958465, the last accepted. 1899-12-31 falls before
  // serial 1, and 1900-02-29 and 2023-02-29 are not real dates. Times need two-digit hours,
  // minutes and seconds, hours below 24, minutes and seconds below 60, and digits after any
  // decimal point. A zone suffix or a leading plus is refused.
  const DateCase dates[] = {
      {"2024-02-29", 45351, "yyyy-mm-dd"},
      {"1900-01-01", 1, "yyyy-mm-dd"},
      {"9999-12-31", 2958465, "yyyy-mm-dd"},
      {"2024-03-01T06:30:15.5", 45352 + 23415.5 / 86400, "yyyy-mm-dd hh:mm:ss.000"},
      {"2024-03-01T23:59:59.999", 45352 + 86399.999 / 86400, "yyyy-mm-dd hh:mm:ss.000"},
      {"2023-02-29", std::nullopt, ""},
      {"1900-02-29", std::nullopt, ""},
      {"1899-12-31", std::nullopt, ""},
      {"2024-1-5", std::nullopt, ""},
      {"2024-04-31", std::nullopt, ""},
      {"2024-01-01T10:00:00Z", std::nullopt, ""},
      {"2024-03-01T6:30:15", std::nullopt, ""},
      {"2024-03-01T06:30", std::nullopt, ""},
      {"2024-03-01T24:00:00", std::nullopt, ""},
      {"2024-03-01T06:60:00", std::nullopt, ""},
      {"2024-03-01T06:30:60", std::nullopt, ""},
      {"2024-03-01T06:30:5.5", std::nullopt, ""},
      {"2024-03-01T06:30:05.", std::nullopt, ""},
      {"2024-03-01T", std::nullopt, ""},
      {"+2024-03-01", std::nullopt, ""},
  };
  for (const DateCase& c : dates) {
    SCOPED_TRACE(c.text);
    const auto d = ods::parse_date_value(c.text);
    ASSERT_EQ(d.has_value(), c.serial.has_value());
    if (d) {
      EXPECT_DOUBLE_EQ(d->first, *c.serial);
      EXPECT_EQ(d->second, c.format);
    }
  }
  struct DurationCase {
    const char* text;
    std::optional<double> days;
  };
  // P1DT1H30M is 1 + 1/24 + 30/1440 = 1.0625 days, and PT90M is 90/1440 = 0.0625. Only seconds
  // take a fraction. Units must come in D, H, M, S order, with hours, minutes and seconds after T.
  // Years, weeks, an empty T part and trailing space are refused. Days are capped at 2958465, so
  // P2958466D fails.
  const DurationCase durations[] = {
      {"PT12H", 0.5},      {"-PT6H", -0.25},  {"P1DT1H30M", 1.0625}, {"P2D", 2},         {"PT90M", 0.0625},
      {"PT1.5S", 1.5 / 86400}, {"PT0S", 0},   {"P0DT0H0M0S", 0},     {"P2958465D", 2958465},
      {"PT1.5H", std::nullopt}, {"P1Y", std::nullopt}, {"PT", std::nullopt}, {"P", std::nullopt},
      {"", std::nullopt},  {"T1H", std::nullopt}, {"P2958466D", std::nullopt}, {"PT1M2H", std::nullopt},
      {"P1DT", std::nullopt}, {"P1W", std::nullopt}, {"PT1H ", std::nullopt}, {"PT.5S", std::nullopt},
      {"P1D2H", std::nullopt},
  };
  for (const DurationCase& c : durations) {
    SCOPED_TRACE(c.text);
    const auto d = ods::parse_duration(c.text);
    ASSERT_EQ(d.has_value(), c.days.has_value());
    if (d) EXPECT_DOUBLE_EQ(*d, *c.days);
  }
  // A plain decimal has digits on both sides of an optional point and no sign or exponent. The
  // parsed number is returned.
  EXPECT_EQ(ods::is_plain_decimal("12.50"), 12.5);
  EXPECT_EQ(ods::is_plain_decimal("7"), 7);
  EXPECT_EQ(ods::is_plain_decimal("1."), std::nullopt);
  EXPECT_EQ(ods::is_plain_decimal(".5"), std::nullopt);
  EXPECT_EQ(ods::is_plain_decimal("-1"), std::nullopt);
  EXPECT_EQ(ods::is_plain_decimal("1e3"), std::nullopt);
}

// A small document of time values, a percentage, explicit spaces and a
// row repeated a million times that places nothing.
TEST(OdsTables, TimesPercentSpacesAndLongRepeats) {
  // The first row sits above 1048000 repeated rows of 1024 empty cells. That stays within the
  // 1048576-row height and places nothing, so only the four cells of the first row are stored.
  const std::string rows =
      row(R"(<table:table-cell office:value-type="time" office:time-value="PT12H"/>)"
          R"(<table:table-cell office:value-type="time" office:time-value="P1DT1H30M"/>)"
          R"(<table:table-cell office:value-type="percentage" office:value="0.25"><text:p>25.00%</text:p></table:table-cell>)" +
          text_cell(R"(a<text:s text:c="3"/>b)")) +
      R"(<table:table-row table:number-rows-repeated="1048000"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>)";
  auto r = ods::read(package(table(rows)));
  ASSERT_TRUE(r) << r.error().fmt();
  const Sheet& s = *r->first.sheets[0];
  EXPECT_EQ(s.cells.len(), 4u);
  // Both durations get the [h]:mm:ss.000 format. The percentage keeps its value and 0.00% format
  // although it also has paragraph text, and the three explicit spaces stay uncollapsed.
  EXPECT_EQ(dump(r->first),
            "S: A1=0.5{[h]:mm:ss.000} B1=1.0625{[h]:mm:ss.000} C1=0.25{0.00%} D1='a   b'");
}

}  // namespace
}  // namespace tabryn
