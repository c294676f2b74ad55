// Chart-ex "data" elements and the branch choice of alternate content in drawings, over small trees.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tabryn/xlsx/alternate_content.h"
#include "tabryn/xlsx/chartex_data_read.h"

namespace tabryn {
namespace {

// Parses a whole document and returns its root. A parse failure is recorded as a non-fatal test
// failure and an empty element is returned, so the case still runs and fails on its own
// comparison.
XmlElement parse(std::string_view xml) {
  auto e = xml::parse_document(xml);
  EXPECT_TRUE(e.has_value());
  return e ? std::move(*e) : XmlElement{};
}

// Each case feeds one data element to read_data and compares the whole record. "cat" on a text
// dimension or "x" on either kind gives the categories, while "val", "y" and "size" count only on
// a numeric one. Roles must match case exactly, a dimension without a type is skipped, and only
// its first formula is read.
TEST(ChartExDataRead, DimensionsByRole) {
  struct Case {
    const char* name;
    const char* xml;
    // Written in the cases as id, then category formula, then values formula.
    chartex::DataRecord expected;
  };
  // The formulas as the record holds them, after trimming and with any leading "=" removed.
  const std::string cat = "Sheet1!$A$2:$A$5";
  const std::string val = "Sheet1!$B$2:$B$5";
  // In "a chosen category dimension without formula ends the search", the first "cat" dimension
  // has no formula, so the later numeric "x" is never used and the category stays empty. In
  // "parameter prefixes dropped", "_xlfn.LET(_xlpm.x,1,_xlpm.x)" becomes "LET(x,1,x)".
  const Case cases[] = {
      {"category text and values",
       "<cx:data id=\"0\"><cx:strDim type=\"cat\"><cx:f>Sheet1!$A$2:$A$5</cx:f></cx:strDim>"
       "<cx:numDim type=\"val\"><cx:f>Sheet1!$B$2:$B$5</cx:f></cx:numDim></cx:data>",
       {"0", cat, val}},
      {"x text dimension",
       "<data id=\"1\"><strDim type=\"x\"><f>Sheet1!$A$2:$A$5</f></strDim></data>",
       {"1", cat, std::nullopt}},
      {"a text dimension of another role yields to a numeric x",
       "<data id=\"2\"><strDim type=\"colorStr\"><f>Sheet1!$C$2:$C$5</f></strDim>"
       "<numDim type=\"x\"><f>Sheet1!$A$2:$A$5</f></numDim><numDim type=\"y\"><f>Sheet1!$B$2:$B$5</f></numDim></data>",
       {"2", cat, val}},
      {"a chosen category dimension without formula ends the search",
       "<data id=\"3\"><strDim type=\"cat\"><lvl/></strDim><numDim type=\"x\"><f>Sheet1!$A$2:$A$5</f></numDim>"
       "</data>",
       {"3", std::nullopt, std::nullopt}},
      {"equals sign and spaces",
       "<data id=\"4\"><numDim type=\"val\"><f>  =Sheet1!$B$2:$B$5 </f></numDim></data>", {"4", std::nullopt, val}},
      // The file-to-engine conversion drops a leading "=" of its own, so a doubled one goes too.
      {"a doubled equals sign",
       "<data id=\"5\"><numDim type=\"val\"><f>==1</f></numDim></data>", {"5", std::nullopt, "1"}},
      {"size is a value role",
       "<data id=\"6\"><numDim type=\"size\"><f>Sheet1!$B$2:$B$5</f></numDim></data>", {"6", std::nullopt, val}},
      {"roles are case-sensitive",
       "<data id=\"7\"><numDim type=\"Y\"><f>Sheet1!$B$2:$B$5</f></numDim><strDim type=\"CAT\"><f>X1</f></strDim>"
       "</data>",
       {"7", std::nullopt, std::nullopt}},
      {"a text dimension is never the values",
       "<data id=\"8\"><strDim type=\"val\"><f>Sheet1!$B$2:$B$5</f></strDim></data>",
       {"8", std::nullopt, std::nullopt}},
      {"no id", "<data><numDim type=\"val\"><f>Sheet1!$B$2:$B$5</f></numDim></data>", {"", std::nullopt, val}},
      {"dimension without type is passed over",
       "<data id=\"9\"><numDim><f>Sheet1!$C$1</f></numDim><numDim type=\"val\"><f>Sheet1!$B$2:$B$5</f></numDim></data>",
       {"9", std::nullopt, val}},
      {"first formula of a dimension",
       "<data id=\"10\"><numDim type=\"val\"><f>Sheet1!$B$2:$B$5</f><f>Sheet1!$Z$1</f></numDim></data>",
       {"10", std::nullopt, val}},
      {"parameter prefixes dropped",
       "<data id=\"11\"><numDim type=\"val\"><f>_xlfn.LET(_xlpm.x,1,_xlpm.x)</f></numDim></data>",
       {"11", std::nullopt, "LET(x,1,x)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SCOPED_TRACE above tags any failure here with the case name.
    EXPECT_EQ(chartex::read_data(parse(c.xml)), c.expected);
  }
}

// A blank formula is still a formula: "<f> </f>" gives an empty string, while no f at all gives
// nullopt.
TEST(ChartExDataRead, DimensionFormula) {
  EXPECT_EQ(chartex::read_dimension_formula(parse("<strDim type=\"cat\"/>")), std::nullopt);
  EXPECT_EQ(chartex::read_dimension_formula(parse("<strDim><f>=Sheet1!$A$1</f></strDim>")), "Sheet1!$A$1");
  EXPECT_EQ(chartex::read_dimension_formula(parse("<strDim><f> </f></strDim>")), "");
}

// The names of the expanded children, with a "#" and the element's text for telling two apart.
std::vector<std::string> names_of(const std::vector<const XmlElement*>& elements) {
  std::vector<std::string> out;
  // An element without text shows its bare name, so "<sp/>" prints as "sp" and "<sp>f</sp>" as
  // "sp#f".
  for (const XmlElement* e : elements) out.push_back(e->text.empty() ? e->name : e->name + "#" + e->text);
  return out;
}

// An AlternateContent child is replaced by all children of its first Choice when that Choice holds
// a graphicFrame. Otherwise it is replaced by the children of its first Fallback, or by nothing
// when there is none, and the other children stay in order. Names print without their prefix, so
// "xdr:from" comes out as "from". Expansion goes one level only, so an AlternateContent inside the
// chosen branch stays as it is.
TEST(AlternateContent, BranchChoice) {
  struct Case {
    const char* name;
    const char* anchor;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"plain frame", "<twoCellAnchor><from/><graphicFrame/><clientData/></twoCellAnchor>",
       {"from", "graphicFrame", "clientData"}},
      {"choice with a frame",
       "<xdr:twoCellAnchor><xdr:from/><mc:AlternateContent><mc:Choice Requires=\"cx1\"><xdr:nvPr/>"
       "<xdr:graphicFrame/></mc:Choice><mc:Fallback><xdr:sp/></mc:Fallback></mc:AlternateContent>"
       "<xdr:clientData/></xdr:twoCellAnchor>",
       {"from", "nvPr", "graphicFrame", "clientData"}},
      {"choice without a frame takes the fallback",
       "<a><AlternateContent><Choice><sp/></Choice><Fallback><pic/><sp>f</sp></Fallback></AlternateContent></a>",
       {"pic", "sp#f"}},
      {"no fallback gives nothing",
       "<a><x/><AlternateContent><Choice><sp/></Choice></AlternateContent><y/></a>", {"x", "y"}},
      {"only the first choice counts",
       "<a><AlternateContent><Choice><sp/></Choice><Choice><graphicFrame/></Choice><Fallback><pic/></Fallback>"
       "</AlternateContent></a>",
       {"pic"}},
      {"empty choice", "<a><AlternateContent><Choice/><Fallback><pic/></Fallback></AlternateContent></a>", {"pic"}},
      {"no choice", "<a><AlternateContent><Fallback><pic/></Fallback></AlternateContent></a>", {"pic"}},
      {"first fallback only",
       "<a><AlternateContent><Fallback><pic>1</pic></Fallback><Fallback><pic>2</pic></Fallback></AlternateContent></a>",
       {"pic#1"}},
      {"one level deep",
       "<a><AlternateContent><Choice><graphicFrame/><AlternateContent><Fallback><pic/></Fallback>"
       "</AlternateContent></Choice></AlternateContent></a>",
       {"graphicFrame", "AlternateContent"}},
      {"siblings keep their places",
       "<a><from/><AlternateContent><Fallback><pic/><sp/></Fallback></AlternateContent><to/><AlternateContent>"
       "<Choice><graphicFrame/></Choice></AlternateContent><clientData/></a>",
       {"from", "pic", "sp", "to", "graphicFrame", "clientData"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The anchor is kept in a named variable because the expanded list points into its children
    // and names_of reads through those pointers.
    const XmlElement anchor = parse(c.anchor);
    const auto expanded = drawing::expand_alternate_content(anchor.children);
    EXPECT_EQ(names_of(expanded), c.expected);
  }
}

// The result holds the addresses of elements in the input tree, not copies of them.
TEST(AlternateContent, GivesReferencesIntoTheTree) {
  const XmlElement anchor =
      parse("<a><from/><AlternateContent><Choice><graphicFrame/></Choice></AlternateContent></a>");
  const auto expanded = drawing::expand_alternate_content(anchor.children);
  ASSERT_EQ(expanded.size(), 2u);
  EXPECT_EQ(expanded[0], &anchor.children[0]);
  // AlternateContent, then its Choice, then the graphicFrame inside it.
  EXPECT_EQ(expanded[1], &anchor.children[1].children[0].children[0]);
}

}  // namespace
}  // namespace tabryn
