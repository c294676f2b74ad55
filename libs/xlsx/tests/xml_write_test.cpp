/*
 * Tests the XML writing helpers. It covers text and attribute escaping, and the _xHHHH_ scheme,
 * which encode_x_escapes and decode_x_escapes must round-trip. It also checks that cell text from
 * escape_cell_text reads back unchanged through the reader's string_item_text, as well as number
 * formatting and absolute range references.
 */
#include "tabryn/xlsx/xml_write.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tabryn/xlsx/xml_tree.h"

namespace tabryn {
namespace {

TEST(XmlWrite, Escapes) {
  // escape_text escapes <, & and >; both quote characters pass unchanged.
  EXPECT_EQ(xml::escape_text("a<b & \"c\" >'"), "a&lt;b &amp; \"c\" &gt;'");
  // Control characters other than tab, LF and CR are dropped.
  EXPECT_EQ(xml::escape_text("x\x01y\t\n\r"), "xy\t\n\r");
  EXPECT_EQ(xml::escape_text("\xC2\x85\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD"), "\xC2\x85\xEF\xBF\xBD");
  // Invalid UTF-8 is replaced with U+FFFD instead of being dropped.
  EXPECT_EQ(xml::escape_text("bad\xFF"), "bad\xEF\xBF\xBD");
  // escape_attr also escapes the double quote, and writes tab, LF and CR as numeric references, so
  // the reader's attribute normalisation does not turn them into spaces.
  EXPECT_EQ(xml::escape_attr("a\nb'\"\t\r&<>\x02"), "a&#10;b'&quot;&#9;&#13;&amp;&lt;&gt;");
}

// Every case must round-trip. An underscore that begins a complete lower-case "_xHHHH_" run is
// escaped as _x005F_, while incomplete or upper-case X runs stay. Control characters become
// _xHHHH_. "_x0041" followed by \x01 gets its underscore escaped as well, because the \x01 becomes
// _x0001_ and would otherwise complete the run.
TEST(XmlWrite, XEscapes) {
  struct Case {
    const char* in;
    const char* encoded;
  } cases[] = {
      {"_x0041_", "_x005F_x0041_"},
      {"_x004_", "_x004_"},
      {"_X0041_", "_X0041_"},
      {"\x7F", "_x007F_"},
      {"\x1F", "_x001F_"},
      {"\t", "\t"},
      {"\xC2\x9F", "_x009F_"},
      {"\xEF\xBF\xBE", "_xFFFE_"},
      {"\x01", "_x0001_"},
      {"a_x00e9_b", "a_x005F_x00e9_b"},
      {"_x0041\x01", "_x005F_x0041_x0001_"},
      {"_x0041\xC2\x80", "_x005F_x0041_x0080_"},
      {"_x0041", "_x0041"},
      {"_x0041\xC3\xA9", "_x0041\xC3\xA9"},
      {"\xC3\xA9", "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(xml::encode_x_escapes(c.in), c.encoded);
    EXPECT_EQ(xml::decode_x_escapes(c.encoded), c.in);
  }
  // Decoding accepts lower-case hex and leaves an unterminated run and a surrogate unit as text.
  EXPECT_EQ(xml::decode_x_escapes("_x00e9_"), "\xC3\xA9");
  EXPECT_EQ(xml::decode_x_escapes("a_x0041"), "a_x0041");
  EXPECT_EQ(xml::decode_x_escapes("_xD800_"), "_xD800_");
  EXPECT_EQ(xml::decode_x_escapes("_x005F_"), "_");
}

// escape_cell_text wraps the text in t. It adds xml:space="preserve" for a leading or trailing
// space or an LF, but not for a lone CR. Control characters become x-escapes, whereas escape_text
// drops them.
TEST(XmlWrite, CellText) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"x", "<t>x</t>"},
      {"", "<t></t>"},
      {" x", "<t xml:space=\"preserve\"> x</t>"},
      {"x ", "<t xml:space=\"preserve\">x </t>"},
      {"a\nb", "<t xml:space=\"preserve\">a\nb</t>"},
      {"a\rb", "<t>a\rb</t>"},
      {"<&\x01>", "<t>&lt;&amp;_x0001_&gt;</t>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(xml::escape_cell_text(c.in), c.out);
  }
  // Round trip through the reader of string items.
  std::string text = "  lead _x0041_ \x01\x7F tail\n";
  auto si = xml::parse_document("<si>" + xml::escape_cell_text(text) + "</si>");
  ASSERT_TRUE(si);
  EXPECT_EQ(xml::string_item_text(*si), text);
}

// Integers print without a point up to 999999999999999, gain ".0" from 1e15, and switch to E
// notation without '+' from 1e16 and below 0.0001. -0, NaN and infinity print as "0", and other
// values use their shortest round-trip digits.
TEST(XmlWrite, FormatNumber) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {3.0, "3"},
      {-0.0, "0"},
      {-42.0, "-42"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1000000000000000.0"},
      {-1e15, "-1000000000000000.0"},
      {1.5e15, "1500000000000000.0"},
      {1e16, "1E16"},
      {2.5e20, "2.5E20"},
      {0.1, "0.1"},
      {1234.5678, "1234.5678"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {1.5e-5, "1.5E-5"},
      {-1.5e-5, "-1.5E-5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789012345.6, "123456789012345.6"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
      {5e-324, "5E-324"},
      {1.7976931348623157e308, "1.7976931348623157E308"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(xml::format_number(c.x), c.text);
  }
}

// Rows and columns in RangeRef are zero-based. A span covering all rows prints as columns, one
// covering all columns prints as rows, and a single cell prints as one reference. The whole sheet
// spans both ways yet stays a cell range.
TEST(XmlWrite, RangeAbsolute) {
  struct Case {
    RangeRef r;
    const char* text;
  } cases[] = {
      {{{0, 2}, {kLastRow, 2}}, "$C:$C"},
      {{{0, 0}, {kLastRow, 2}}, "$A:$C"},
      {{{9, 0}, {9, kLastCol}}, "$10:$10"},
      {{{2, 1}, {2, 1}}, "$B$3"},
      {{{0, 0}, {4, 2}}, "$A$1:$C$5"},
      {{{0, 0}, {kLastRow, kLastCol}}, "$A$1:$XFD$1048576"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(xlsx::range_fmt_absolute(c.r), c.text);
  }
}

}  // namespace
}  // namespace tabryn
