/*
 * Tests the lenient XML reader: xml::parse_document builds an XmlElement tree, recovers from bad
 * structure, and fails with an InvalidXml error only for tokenizer, depth, encoding and no-root
 * problems. Two helpers let each test assert either a tree or an exact error message. Further
 * tests cover references, attribute normalisation, UTF-16 and BOM input, typed accessors,
 * string-item text, handing named elements to a handler while parsing, and the Tokenizer-level id
 * lookup.
 */
#include "tabryn/xlsx/xml_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tabryn {
namespace {

// Returns the parsed root, or an empty XmlElement after recording a failure with the parser's
// message, so callers can keep checking fields after a failed parse.
XmlElement parse_ok(std::string_view s) {
  auto r = xml::parse_document(s);
  // The message is built only on failure; the ternary keeps error() from being called on a success
  // value.
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
  return r ? std::move(*r) : XmlElement{};
}

// Returns the message for input that must fail; an unexpected success records a failure and yields
// an empty string. Every failure is also checked to be of kind InvalidXml.
std::string parse_err(std::string_view s) {
  auto r = xml::parse_document(s);
  EXPECT_FALSE(r.has_value());
  if (r) return "";
  EXPECT_EQ(r.error().kind, XlsxError::Kind::InvalidXml);
  return r.error().message;
}

TEST(XmlTree, LenientStructure) {
  // Mismatched end tag closes the innermost element.
  auto a = parse_ok("<a><b></c></a>");
  EXPECT_EQ(a.name, "a");
  // A single child shows that </c> closed b instead of being rejected, and that </a> then closed a
  // normally.
  ASSERT_EQ(a.children.size(), 1u);
  EXPECT_EQ(a.children[0].name, "b");
  // Stray end tag before the root is ignored.
  EXPECT_EQ(parse_ok("</x><a/>").name, "a");
  // Unclosed elements are closed at the end.
  auto u = parse_ok("<a><b>text");
  ASSERT_EQ(u.children.size(), 1u);
  // The text belongs to b, the innermost open element, because neither element is closed before
  // the end of input.
  EXPECT_EQ(u.children[0].text, "text");
  // Only the first top-level element is kept.
  auto two = parse_ok("<a/><b/>");
  EXPECT_EQ(two.name, "a");
  // The second top-level element is neither kept as a sibling nor nested under a.
  EXPECT_TRUE(two.children.empty());
  // Text around child elements is joined untrimmed.
  EXPECT_EQ(parse_ok("<a>1<b/>2</a>").text, "12");
  EXPECT_EQ(parse_ok("<p><a/>\n  <b/></p>").text, "\n  ");
  // Local names only.
  auto ns = parse_ok("<x:row xmlns:x=\"urn:x\"><x:c/></x:row>");
  EXPECT_EQ(ns.name, "row");
  EXPECT_EQ(ns.children.at(0).name, "c");
  // End tag with white space before ">".
  EXPECT_EQ(parse_ok("<a><b></b  ></a>").children.size(), 1u);
}

// Offsets in the messages point at the start of the failing construct: 3 is the '<' just after
// "<a>". The unclosed tag reports 0 because the quote opened after b= never closes, so the whole
// start tag runs to the end of input.
TEST(XmlTree, NoRootAndTokenizerErrors) {
  // A prolog and a comment alone give no element, so the parse fails rather than returning an
  // empty root.
  EXPECT_EQ(parse_err("<?xml version=\"1.0\"?><!-- only a comment -->"), "no root element");
  EXPECT_EQ(parse_err(""), "no root element");
  EXPECT_EQ(parse_err("<a><!-- open"), "unclosed comment at byte 3");
  // A space right after '<' is not accepted as the start of a tag name.
  EXPECT_EQ(parse_err("<a>< b/></a>"), "invalid tag name at byte 3");
  EXPECT_EQ(parse_err("<a b=\"1></a>"), "unclosed tag at byte 0");
  EXPECT_EQ(parse_err("<a><![CDATA[x</a>"), "unclosed CDATA section at byte 3");
  // After "<!" inside content, only comments and CDATA are accepted; an ELEMENT declaration is an
  // error.
  EXPECT_EQ(parse_err("<a><!ELEMENT x></a>"), "unknown markup declaration at byte 3");
}

TEST(XmlTree, DepthLimit) {
  std::string ok, deep;
  for (int i = 0; i < 256; ++i) ok += "<e>";
  EXPECT_TRUE(xml::parse_document(ok + "<leaf/>").has_value());  // empty tag at depth 257 is fine
  // A 257th open start tag exceeds the limit, while an empty tag inside 256 open ones does not, so
  // the count is of open elements.
  EXPECT_EQ(parse_err(ok + "<e>"), "XML nested too deeply");
  // A very deep document fails fast and does not recurse.
  for (int i = 0; i < 100000; ++i) deep += "<e>";
  EXPECT_EQ(parse_err(deep), "XML nested too deeply");
}

// Text cases: predefined and valid numeric references are resolved, while unknown entities,
// malformed references, an upper-case X and code points that are zero, a surrogate or above the
// maximum stay as written. CDATA keeps CR LF verbatim, while CR LF and a lone CR in ordinary text
// become LF. DOCTYPE entity definitions are not expanded, and processing instructions and comments
// add nothing to the text.
TEST(XmlTree, TextReferencesCdataAndLineEnds) {
  struct Case {
    const char* xml;
    const char* text;
  } cases[] = {
      {"<t>a &amp; b &#x41; &foo; c</t>", "a & b A &foo; c"},
      {"<t>AT&T</t>", "AT&T"},
      {"<t>&lt;&gt;&quot;&apos;&#65;&#x263A;</t>", "<>\"'A\xE2\x98\xBA"},
      {"<t>&#0;&#xD800;&#X41;&#x110000;</t>", "&#0;&#xD800;&#X41;&#x110000;"},
      {"<t>a & b &; &#; &#x;</t>", "a & b &; &#; &#x;"},
      {"<t>x<![CDATA[<y>]]>z</t>", "x<y>z"},
      {"<t>a\r\nb\rc</t>", "a\nb\nc"},
      {"<t><![CDATA[a\r\nb]]></t>", "a\r\nb"},
      {"<!DOCTYPE t [<!ENTITY e \"boom\">]><t>&e;</t>", "&e;"},
      {"<t><?pi x?>a<!-- -- -->b</t>", "ab"},
  };
  for (const auto& c : cases) {
    // Labels any failure with the input document, since all cases share one assertion.
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(parse_ok(c.xml).text, c.text);
  }
}

TEST(XmlTree, Attributes) {
  auto c = parse_ok("<c r:id=\"rId3\" xmlns:r=\"urn:x\" xmlns=\"urn:y\" xml:space=\"preserve\"/>");
  using Attrs = std::vector<std::pair<std::string, std::string>>;
  // Both namespace declarations are dropped, and prefixes are stripped from the remaining names,
  // so r:id is stored as id and xml:space as space, in document order.
  EXPECT_EQ(c.attributes, (Attrs{{"id", "rId3"}, {"space", "preserve"}}));

  // Attribute cases: references are resolved and &#10; keeps a newline, while a literal tab, LF or
  // CR LF each become one space. Invalid UTF-8 becomes U+FFFD instead of an error. When a value
  // holds invalid bytes, the last case shows the whole value falling back to raw text: &amp; stays
  // unresolved and the newline is not turned into a space.
  struct Case {
    const char* raw;
    const char* value;
  } cases[] = {
      {"a&#10;b", "a\nb"},
      {"a\nb\tc\r\nd", "a b c d"},
      {"x&bogus;y", "x&bogus;y"},
      {"&lt;&amp;&#x41;", "<&A"},
      {"a & b", "a & b"},                 // malformed reference: raw value kept
      {"bad\xFFy", "bad\xEF\xBF\xBDy"},   // invalid UTF-8: U+FFFD, no error
      {"&amp;\n\xFF", "&amp;\n\xEF\xBF\xBD"},  // fallback keeps the raw text unresolved
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.raw);
    auto e = parse_ok(std::string("<e v=\"") + k.raw + "\"/>");
    EXPECT_EQ(e.attr("v").value_or("<none>"), k.value);
  }
  // Malformed and repeated attributes are skipped; the first of two stored names wins.
  auto m = parse_ok("<e a b=1 c='2' c=\"3\" r:id=\"x\" id=\"y\"/>");
  // Traced: a has no value and b=1 is unquoted, so both are skipped. The second c is a repeat and
  // is dropped, leaving the single-quoted c='2'. r:id and id both reduce to id and both are kept.
  EXPECT_EQ(m.attributes, (Attrs{{"c", "2"}, {"id", "x"}, {"id", "y"}}));
  EXPECT_EQ(m.attr("id"), "x");
  EXPECT_FALSE(m.attr("a").has_value());
  // Name lookup is case-sensitive.
  EXPECT_FALSE(m.attr("C").has_value());
}

TEST(XmlTree, InvalidUtf8InText) {
  // The index counts from the start of the text run after "<a>", not from the start of the
  // document: the bad byte follows "ok", at index 2.
  EXPECT_EQ(parse_err("<a>ok\xFFz</a>"), "cannot decode input using UTF-8: invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(parse_err("<a>\xE2\x82\x41</a>"), "cannot decode input using UTF-8: invalid utf-8 sequence of 2 bytes from index 0");
  EXPECT_EQ(parse_err("<a>xy&amp;z\xE2\x82</a>"), "cannot decode input using UTF-8: incomplete utf-8 byte sequence from index 1");
  // Invalid bytes in names and CDATA become U+FFFD; text outside the root is never decoded.
  EXPECT_EQ(parse_ok("<a\xFF><![CDATA[\xFF]]></a\xFF>").name, "a\xEF\xBF\xBD");
  EXPECT_EQ(parse_ok("<a><![CDATA[\xFF]]></a>").text, "\xEF\xBF\xBD");
  EXPECT_EQ(parse_ok("\xFF<a/>\xFF").name, "a");
}

std::string utf16(std::string_view ascii, bool be, bool bom) {
  std::string out;
  if (bom) out += be ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    if (be) {
      out += '\0';
      out += c;
    } else {
      out += c;
      out += '\0';
    }
  }
  return out;
}

TEST(XmlTree, InputDecoding) {
  const std::string doc = "<a x=\"1\">hi</a>";
  for (bool be : {false, true}) {
    for (bool bom : {false, true}) {
      SCOPED_TRACE(testing::Message() << "be=" << be << " bom=" << bom);
      auto e = parse_ok(utf16(doc, be, bom));
      EXPECT_EQ(e.name, "a");
      EXPECT_EQ(e.text, "hi");
      EXPECT_EQ(e.attr("x"), "1");
    }
  }
  EXPECT_EQ(parse_ok("\xEF\xBB\xBF<a>x</a>").text, "x");
  // A surrogate pair in UTF-16 becomes one character; a lone surrogate U+FFFD; an odd byte is dropped.
  static const char kBytes[] = "\xFF\xFE<\0a\0>\0\x3D\xD8\x00\xDE\x00\xDC<\0/\0a\0>\0!";
  EXPECT_EQ(parse_ok(std::string(kBytes, sizeof kBytes - 1)).text, "\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

TEST(XmlTree, Accessors) {
  auto e = parse_ok(
      "<r u=\" +7 \" big=\"4294967296\" neg=\"-0\" i=\"-9223372036854775808\" io=\"9223372036854775808\" "
      "f1=\".5\" f2=\"1.\" nan=\"NaN\" inf=\"inf\" huge=\"1e400\" tiny=\"1e-400\" e=\"2.5E+3\" "
      "b1=\" on \" b2=\"yes\" b3=\"True\" b4=\"off\" u2=\"x\" u2=\"8\">"
      "<a><b><c/></b></a></r>");
  // attr_u32 allows surrounding spaces and a plus sign, but rejects values above 32 bits, "-0",
  // fractions and missing names.
  EXPECT_EQ(e.attr_u32("u"), 7u);
  EXPECT_FALSE(e.attr_u32("big"));
  EXPECT_FALSE(e.attr_u32("neg"));
  EXPECT_FALSE(e.attr_u32("f1"));
  EXPECT_FALSE(e.attr_u32("missing"));
  // attr_i64 accepts INT64_MIN but rejects one more than INT64_MAX.
  EXPECT_EQ(e.attr_i64("i"), INT64_MIN);
  EXPECT_FALSE(e.attr_i64("io"));
  // attr_f64 accepts a missing digit on either side of the point and an exponent. It turns
  // underflow into 0 and rejects NaN, infinity and overflow.
  EXPECT_EQ(e.attr_f64("f1"), 0.5);
  EXPECT_EQ(e.attr_f64("f2"), 1.0);
  EXPECT_EQ(e.attr_f64("e"), 2500.0);
  EXPECT_EQ(e.attr_f64("tiny"), 0.0);
  EXPECT_FALSE(e.attr_f64("nan"));
  EXPECT_FALSE(e.attr_f64("inf"));
  EXPECT_FALSE(e.attr_f64("huge"));
  // attr_bool trims spaces and reads "on" and "off", but rejects "yes" and "True".
  EXPECT_EQ(e.attr_bool("b1"), true);
  EXPECT_FALSE(e.attr_bool("b2"));
  EXPECT_FALSE(e.attr_bool("b3"));
  EXPECT_EQ(e.attr_bool("b4"), false);
  EXPECT_FALSE(e.attr_u32("u2"));  // the repeated name was skipped, the first is unreadable
  // The multi-byte character before the digits and the tab after them are trimmed.
  EXPECT_EQ(xml::parse_i64("\xC2\xA0-12\t"), -12);

  // descend follows child names in order and returns nullptr as soon as one is missing; an empty
  // path returns the element itself.
  ASSERT_NE(e.descend({"a", "b", "c"}), nullptr);
  EXPECT_EQ(e.descend({"a", "b", "c"})->name, "c");
  EXPECT_EQ(e.descend({"a", "x"}), nullptr);
  EXPECT_EQ(e.descend({}), &e);
}

TEST(XmlTree, StringItemText) {
  auto si = parse_ok("<si><t>a</t><r><rPr/><t>b</t></r><rPh><t>c</t></rPh><t>_x0041_</t></si>");
  // The t directly under si and the t inside the r run are joined, the t under rPh is skipped, and
  // _x0041_ decodes to A, giving "abA".
  EXPECT_EQ(xml::string_item_text(si), "abA");
}

// Elements whose names are listed are handed to the handler as finished subtrees and not kept in
// the tree. The row outside sheetData is passed too, so matching is by name at any depth, giving
// 1001 calls. Its r="x" reads as 0, so the sum stays 1 + ... + 1000 = 500500.
TEST(XmlTree, StreamsNamedElements) {
  std::string doc = "<worksheet><sheetData>";
  for (int i = 1; i <= 1000; ++i) doc += "<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(i) + "</v></c></row>";
  doc += "</sheetData><row r=\"x\"/></worksheet>";
  std::vector<std::string_view> streamed = {"row"};
  int rows = 0;
  int64_t sum = 0;
  xml::ElementHandler handler = [&](XmlElement row) -> std::expected<void, XlsxError> {
    ++rows;
    sum += row.attr_i64("r").value_or(0);
    return {};
  };
  auto root = xml::parse_document(doc, streamed, handler);
  ASSERT_TRUE(root);
  EXPECT_EQ(rows, 1001);
  EXPECT_EQ(sum, 500500);
  ASSERT_EQ(root->children.size(), 1u);
  EXPECT_TRUE(root->children[0].children.empty());  // nothing kept under sheetData

  // A top-level streamed name is the root, not a streamed element; a handler error ends the parse.
  EXPECT_EQ(xml::parse_document("<row/>", streamed, handler)->name, "row");
  xml::ElementHandler stop = [](XmlElement) -> std::expected<void, XlsxError> {
    return std::unexpected(XlsxError::not_spreadsheet("stop"));
  };
  auto r = xml::parse_document(doc, streamed, stop);
  ASSERT_FALSE(r);
  // The handler's error is returned unchanged rather than wrapped as InvalidXml.
  EXPECT_EQ(r.error(), XlsxError::not_spreadsheet("stop"));
}

TEST(XmlTree, FindIdAttribute) {
  // find_id_attribute scans the raw start tag of a Tokenizer event. The unprefixed id and the
  // valueless bad are passed over, and r:id is found before x:id.
  xml::Tokenizer tok("<drawing id=\"a\" bad r:id=\"rId7\" x:id=\"rId8\"/>");
  xml::Event ev;
  ASSERT_TRUE(tok.next(ev));
  ASSERT_EQ(ev.kind, xml::EventKind::EmptyTag);
  std::string_view v;
  ASSERT_TRUE(xml::find_id_attribute(ev.tag, v));
  EXPECT_EQ(v, "rId7");
  xml::Tokenizer plain("<d id=\"a\" r:idx=\"b\"/>");
  ASSERT_TRUE(plain.next(ev));
  // Neither an unprefixed id nor r:idx counts as a prefixed id.
  EXPECT_FALSE(xml::find_id_attribute(ev.tag, v));
}

}  // namespace
}  // namespace tabryn
