// The plain-row reader against the tree reader: the same worksheet XML read both ways must give the
// same cells, row records, warnings, counts and damage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabryn/model/sheet.h"
#include "tabryn/xlsx/sheet_data_read.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
namespace {

// Runs each worksheet body through the XML parser twice and compares the results. On the tree pass
// every streamed row element goes to read_sheet_data. On the plain pass each row start tag is
// first offered to read_plain_row, and a row it declines goes to the tree callback. Outcome
// gathers what one pass produced: the sheet, the reader state, warnings, any parse error and how
// many rows the plain reader took. read builds a fresh context and Outcome per call, so nothing
// carries from one pass into the other, and expect_same requires both passes to agree on
// everything they expose.
struct Outcome {
  // Each Outcome starts with its own empty sheet, so the two passes never write into one sheet.
  Sheet sheet = Sheet::make("S");
  xlsx::SheetDataState state;
  std::vector<std::string> warnings;
  std::string error;
  // Counts only the rows read_plain_row reported as taken; it stays 0 on the tree pass.
  size_t plain_rows = 0;
};

// Two shared strings (indices 0 and 1) and three style entries (0 to 2). A t="s" value of 9 or a
// cell style of 7 in the cases therefore falls outside these tables, and both readers must treat
// it alike.
XlsxReadContext make_context() {
  XlsxReadContext context;
  context.shared_strings = {Value::text("zero"), Value::text("one")};
  context.style_map = {0, 3, 5};
  return context;
}

// The body is wrapped in a worksheet with a default namespace and an x14ac prefix bound, so
// x14ac:dyDescent resolves. The x: prefix used by several cases is left unbound.
Outcome read(std::string_view body, bool plain) {
  const std::string xml = "<?xml version=\"1.0\"?><worksheet xmlns=\"urn:main\" xmlns:x14ac=\"urn:ac\"><sheetData>" +
                          std::string(body) + "</sheetData></worksheet>";
  XlsxReadContext context = make_context();
  Outcome out;
  // Only row elements are streamed: the parser hands each one to a callback instead of keeping it
  // in the tree.
  static constexpr std::array<std::string_view, 1> kStreamed = {"row"};
  // One scratch vector for the whole pass, passed by reference to read_plain_row for every row.
  std::vector<xlsx::CellFields> cells;
  auto tree = xml::parse_document(
      xml, kStreamed,
      [&](XmlElement row) -> std::expected<void, XlsxError> {
        xlsx::read_sheet_data(context, out.sheet, out.state, row);
        return {};
      },
      [&](xml::Tokenizer& tokenizer, const xml::StartTag& tag, size_t depth) {
        // Returning false leaves the row to the tree callback above. This makes the tree pass, and
        // any row read_plain_row declines, go through read_sheet_data.
        if (!plain) return false;
        const bool taken = xlsx::read_plain_row(context, out.sheet, out.state, tokenizer, tag, depth, cells);
        out.plain_rows += taken ? 1 : 0;
        return taken;
      });
  // A parse failure is kept as its message rather than failing the test, because damaged input
  // must give the same error both ways.
  if (!tree) out.error = tree.error().message;
  out.warnings = context.warnings.sentences;
  return out;
}

// Checks the plain outcome against the tree one. Cells are looked up by position from the tree
// side only after the counts are found equal, so an extra cell or a missing one on either side
// fails.
void expect_same(const Outcome& tree, const Outcome& plain) {
  EXPECT_EQ(plain.error, tree.error);
  EXPECT_EQ(plain.warnings, tree.warnings);
  EXPECT_EQ(plain.state.rows_read, tree.state.rows_read);
  EXPECT_EQ(plain.state.dropped, tree.state.dropped);
  EXPECT_EQ(plain.sheet.rows, tree.sheet.rows);
  // ASSERT stops here on a count mismatch, so the per-cell loop runs only when both sheets hold
  // the same number of cells.
  ASSERT_EQ(plain.sheet.cells.len(), tree.sheet.cells.len());
  for (const CellEntry& e : tree.sheet.cells.iter()) {
    SCOPED_TRACE(testing::Message() << "row " << e.row << " col " << e.col << " " << e.cell.edit_text());
    const Cell* other = plain.sheet.cells.get(e.row, e.col);
    ASSERT_NE(other, nullptr);
    // same_content compares what the cell holds; on failure the plain reader's edit text is
    // printed next to the tree's, which is in the trace.
    EXPECT_TRUE(other->same_content(e.cell)) << other->edit_text();
  }
}

TEST(PlainRowReader, ReadsLikeTheTree) {
  struct Case {
    std::string_view name;
    std::string_view body;
    size_t plain_rows;  // rows the plain reader is expected to take itself
    // Cells the tree pass must store.
    size_t cells;
  };
  // Each body mixes rows the plain reader should take with shapes it must hand back, such as
  // entities, CDATA, comments, carriage returns or a nested extLst. For example, the "shapes left
  // to the tree" case has eight rows but expects only 2 taken by the plain reader.
  const Case cases[] = {
      {"values, styles and row records",
       "<row r=\"1\" spans=\"1:9\" x14ac:dyDescent=\"0.25\" ht=\"30\" customHeight=\"1\" s=\"2\" customFormat=\"1\">"
       "<c r=\"A1\" s=\"1\"><v> 1.5 </v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>9</v></c>"
       "<c r=\"D1\" t=\"b\"><v>1</v></c><c r=\"E1\" t=\"e\"><v>#DIV/0!</v></c><c r=\"F1\" t=\"str\"><v>a_x0041_</v></c>"
       "<c r=\"G1\" t=\"d\"><v>2024-01-15T12:00:00Z</v></c><c r=\"H1\" t=\"d\"><v>nope</v></c><c r=\"I1\"><v>1e</v></c>"
       "<c r=\"J1\" s=\"2\"/><c r=\"K1\" s=\"7\"><v/></c><c r=\"L1\"><v>2</v><v>3</v></c></row>"
       "<row hidden=\"1\" outlineLevel=\"9\" collapsed=\"true\"><c><v>4</v></c><c><v>5</v></c></row>"
       "<row r=\"7\" ht=\"15\"/><row r=\"9\" ht=\"40\"><c r=\"B9\" x:s=\"1\" s=\"2\" r=\"C9\"><v>6</v></c></row>",
       3, 11},
      {"attributes written oddly",
       "<row r=\"2\" bad ht=\"20\" ht=\"50\"><c r=\"A2\" t =\"s\" ><v>0</v></c><c r = 'B2'><v>1</v></c></row>"
       "<row r=\"3\"><c x:r=\"D3\" r=\"A3\"><v>7</v></c></row>",
       2, 3},
      {"positions outside the grid or unreadable",
       "<row r=\"0\"><c><v>1</v></c></row><row r=\"1048577\"/><row r=\"4\"><c r=\"XFE4\"><v>1</v></c>"
       "<c r=\"A4x\"><v>2</v></c><c r=\"B4\"><v>3</v></c><c><v>4</v></c></row><row><c><v>5</v></c></row>",
       3, 3},
      {"references written in other forms",
       "<row r=\"1\"><c r=\"a1\"><v>1</v></c><c r=\"$B$1\"><v>2</v></c><c r=\" C1 \"><v>3</v></c>"
       "<c r=\"D01\"><v>4</v></c><c r=\"XFD1048576\"><v>5</v></c><c r=\"XFE1\"><v>6</v></c><c r=\"ZZZ1\"><v>7</v></c>"
       "<c r=\"A1048577\"><v>8</v></c><c r=\"A0\"><v>9</v></c><c r=\"AAAA1\"><v>10</v></c>"
       "<c r=\"A12345678\"><v>11</v></c><c r=\"E0000001\"><v>12</v></c><c r=\"1\"><v>13</v></c><c r=\"F\"><v>14</v></c>"
       "<c r=\"\"><v>15</v></c><c r=\"G2\"><v>16</v></c><c r=\"Aa3\"><v>17</v></c></row>",
       1, 8},
      {"formulas",
       "<row r=\"1\"><c r=\"A1\"><f>SUM(B1:B3)</f><v>6</v></c>"
       "<c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" si=\"0\">C1*2</f><v>2</v></c>"
       "<c r=\"C1\"><f t=\"shared\" si=\"4\"/><v>8</v></c>"
       "<c r=\"D1\"><f t=\"array\" ref=\"D1:D2\">ROW(A1:A2)</f><v>1</v></c>"
       "<c r=\"E1\" cm=\"1\"><f t=\"array\" ref=\"E1:E2\">SEQUENCE(2)</f><v>1</v></c>"
       "<c r=\"F1\"><f t=\"dataTable\" ref=\"F1:F2\" dt2D=\"0\" r1=\"A1\"/><v>3</v></c>"
       "<c r=\"G1\"><f/><v>4</v></c><c r=\"H1\"><f>1+1</f><f>9</f><v>2</v></c>"
       "<c r=\"I1\" vm=\"3\"><f>1</f><v>1</v></c></row>"
       "<row r=\"2\"><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>2</v></c><c r=\"D2\"><v>2</v></c>"
       "<c r=\"E2\"><v>2</v></c></row>",
       2, 10},
      {"shapes left to the tree",
       "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>in</t><r><t>line</t></r></is></c></row>"
       "<row r=\"2\"><c r=\"A2\" t=\"str\"><v>a&amp;b</v></c></row>"
       "<row r=\"3\"><c r=\"A3\"><f>\"&lt;\"&amp;1</f><v>1</v></c></row>"
       "<row r=\"4\"><c r=\"A4\" t=\"str\"><v><![CDATA[x<y]]></v></c></row>"
       "<row r=\"5\"><c r=\"A5\"><v>1<!-- c -->2</v></c></row>"
       "<row r=\"6\"><c r=\"A6\" t=\"str\"><v>a\r\nb</v></c></row>"
       "<row r=\"7\"><c r=\"A7&#x31;\"><v>1</v></c></row>"
       "<row r=\"8\"><c r=\"A8\"><extLst><row r=\"20\"><c><v>1</v></c></row></extLst><v>3</v></c></row>",
       2, 9},
      {"inline strings",
       "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>plain</t></is></c>"
       "<c r=\"B1\" t=\"inlineStr\"><is>\n <t xml:space=\"preserve\"> sp </t>\n</is></c>"
       "<c r=\"C1\" t=\"inlineStr\"><is><r><rPr><b/><sz val=\"11\"/></rPr><t>ri</t></r><r><t>ch</t></r></is></c>"
       "<c r=\"D1\" t=\"inlineStr\"><is><t>_x00</t><r><t>41_</t></r></is></c>"
       "<c r=\"E1\" t=\"inlineStr\"><is/></c><c r=\"F1\" t=\"inlineStr\"><is><t>one</t></is><is><t>two</t></is></c>"
       "<c r=\"G1\" t=\"str\"><is><t>x</t></is><v>v</v></c><c r=\"H1\" t=\"inlineStr\"><v>from_x0076_</v></c>"
       "<c r=\"I1\" t=\"inlineStr\"><is><t>a</t><phoneticPr fontId=\"1\"/></is></c>"
       "<c r=\"J1\" t=\"inlineStr\"><is><t>in_x005F_x0041_</t></is></c><c r=\"K1\" t=\"inlineStr\"><is><t></t></is></c>"
       "<c r=\"L1\"><is><t>9</t></is><v>9</v></c><c r=\"M1\" t=\"inlineStr\"><is><r/><t>m</t></is></c></row>"
       "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>a</t><rPh sb=\"0\" eb=\"1\"><t>b</t></rPh></is></c></row>"
       "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><r><rPr><rFont val=\"x\">bad</rFont></rPr><t>z</t></r>"
       "</is></c></row>"
       "<row r=\"4\"><x:c r=\"A4\" t=\"inlineStr\"><x:is><x:r><x:t>ns</x:t></x:r></x:is></x:c></row>"
       "<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><t>caf\xC3\xA9</t></is></c></row>"
       "<row r=\"6\"><c r=\"A6\" t=\"inlineStr\"><is><t>a &amp; b</t></is></c></row>"
       "<row r=\"7\"><c r=\"A7\" t=\"inlineStr\"><is><r><t>x</t><r><t>y</t></r></r></is></c></row>"
       "<row r=\"8\"><c r=\"A8\" t=\"inlineStr\"><is><t>x<!-- c -->y</t></is></c>"
       "<c r=\"B8\" t=\"inlineStr\"><is><t>\xFF</t></is></c></row>",
       3, 19},
      {"namespaced elements, comments and instructions between cells",
       "<x:row r=\"1\"><!-- a --><x:c r=\"A1\"><?pi x?><x:v>1</x:v></x:c>\r\n  <c r=\"B1\"><v>2</v></c></x:row>", 1, 2},
      {"damage inside a row",
       "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\" t=\"s></row>",
       1, 1},
      {"text that is not UTF-8", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c><v>\xff</v></c></row>", 1,
       1},
      {"a row the part ends inside", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome tree = read(c.body, false);
    const Outcome plain = read(c.body, true);
    // Pinning the plain count matters: a plain reader that declined every row would match the tree
    // trivially and pass expect_same.
    EXPECT_EQ(plain.plain_rows, c.plain_rows);
    // Checked on the tree pass only; expect_same then requires the plain pass to hold the same
    // number.
    EXPECT_EQ(tree.sheet.cells.len(), c.cells);
    expect_same(tree, plain);
  }
}

}  // namespace
}  // namespace tabryn
