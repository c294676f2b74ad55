// The namespace-resolving walker: event streams written out compactly, and the faults it refuses.
#include <gtest/gtest.h>

#include <string>

#include "xml_ns_walker.h"

namespace tabryn::xml {
namespace {

// A bound name shows as {namespace}local, with empty braces for no namespace. An unbound prefixed
// name shows as "?" followed by its qualified name as written.
std::string show_name(const NsName& n) {
  if (!n.bound) return "?" + std::string(n.qname);
  return "{" + std::string(n.ns) + "}" + std::string(n.local);
}

// Every event as a short token; a fault as "ERR:markup:" or "ERR:attr:" and its message.
std::string walk(std::string_view doc) {
  // Tokens record depth: a start or empty element shows its nesting level (0 for the root), an end
  // tag shows the same level as its start, and Eof shows how many elements are still open.
  NsWalker w(doc);
  std::string out;
  NsEvent ev;
  while (true) {
    auto ok = w.next(ev);
    if (!ok) {
      out += ok.error().kind == NsErrorKind::Markup ? "ERR:markup:" : "ERR:attr:";
      out += ok.error().message;
      return out;
    }
    switch (ev.kind) {
      case NsEventKind::StartElement:
      case NsEventKind::EmptyElement:
        out += "<" + show_name(ev.name) + "@" + std::to_string(ev.depth);
        for (const NsAttribute& a : ev.attributes) {
          // xmlns declarations come through as attributes flagged as declarations. Leaving them
          // out keeps the output to ordinary attributes with their raw, unescaped values.
          if (a.declaration) continue;
          out += " " + show_name(a.name) + "=" + std::string(a.raw_value);
        }
        out += ev.kind == NsEventKind::EmptyElement ? "/> " : "> ";
        break;
      case NsEventKind::EndElement: out += "</" + show_name(ev.name) + "@" + std::to_string(ev.depth) + "> "; break;
      case NsEventKind::EndWithoutStart: out += "stray:" + std::string(ev.name.qname) + " "; break;
      case NsEventKind::Text: out += "'" + std::string(ev.text) + "' "; break;
      case NsEventKind::CData: out += "cdata'" + std::string(ev.text) + "' "; break;
      case NsEventKind::Reference: out += "&" + std::string(ev.text) + "; "; break;
      case NsEventKind::Comment: out += "comment "; break;
      case NsEventKind::ProcessingInstruction: out += "pi "; break;
      case NsEventKind::Declaration: out += "decl "; break;
      case NsEventKind::Doctype: out += "doctype "; break;
      case NsEventKind::Eof: out += "eof@" + std::to_string(ev.depth); return out;
    }
  }
}

TEST(XmlNsWalker, EventStreams) {
  std::string many_attrs = "<a";
  // Forty distinct attributes with a repeated x7 after them, so the duplicate appears only after
  // many names have been seen.
  for (int i = 0; i < 40; ++i) many_attrs += " x" + std::to_string(i) + "=\"1\"";
  many_attrs += " x7=\"2\"/>";
  struct Case {
    const char* what;
    std::string doc;
    std::string expected;
  };
  // End tags are matched by their written qualified name, not by the resolved namespace, so </q:a>
  // fails even though q and p bind the same URI. Markup and text faults give the byte of the
  // offending tag or character. In "<a>x & y" the '&' sits at byte 5; "<a><![CDATA[" is 12 bytes
  // long. Attribute faults give the byte where the element starts.
  const Case cases[] = {
      {"default and prefixed bindings, attributes take no default namespace",
       R"(<a xmlns="u1" xmlns:p="u2"><p:b x="1" p:y="2"/><b/></a>)",
       "<{u1}a@0> <{u2}b@1 {}x=1 {u2}y=2/> <{u1}b@1/> </{u1}a@0> eof@0"},
      {"a binding holds in its element only",
       R"(<r><a xmlns:p="u"><p:x/></a><p:x/></r>)", "<{}r@0> <{}a@1> <{u}x@2/> </{}a@1> <?p:x@1/> </{}r@0> eof@0"},
      {"a binding on an empty element ends with it",
       R"(<r><a xmlns:p="u" p:k="v"/><p:x/></r>)", "<{}r@0> <{}a@1 {u}k=v/> <?p:x@1/> </{}r@0> eof@0"},
      {"inner declarations shadow outer ones",
       R"(<p:a xmlns:p="u1"><p:b xmlns:p="u2"/><p:c/></p:a>)", "<{u1}a@0> <{u2}b@1/> <{u1}c@1/> </{u1}a@0> eof@0"},
      {"xmlns=\"\" takes the default namespace away", R"(<a xmlns="u"><b xmlns=""/></a>)",
       "<{u}a@0> <{}b@1/> </{u}a@0> eof@0"},
      {"the xml prefix is always bound", R"(<a xml:lang="en"/>)",
       "<{}a@0 {http://www.w3.org/XML/1998/namespace}lang=en/> eof@0"},
      {"escaped namespace names are unescaped", R"(<p:a xmlns:p="u&amp;v"/>)", "<{u&v}a@0/> eof@0"},
      {"split at the first colon", R"(<p:a:b xmlns:p="u"/>)", "<{u}a:b@0/> eof@0"},
      {"references are events of their own", "<a>x&amp;y&#65;&nbsp;z</a>",
       "<{}a@0> 'x' &amp; 'y' &#65; &nbsp; 'z' </{}a@0> eof@0"},
      {"markup around the root", "<?xml version=\"1.0\"?><!--c--><!DOCTYPE a><?pi x?><a><![CDATA[<x>]]></a>",
       "decl comment doctype pi <{}a@0> cdata'<x>' </{}a@0> eof@0"},
      {"an end tag with nothing open is reported", "<a/></b>", "<{}a@0/> stray:b eof@0"},
      {"input may end inside elements", "<a><b>", "<{}a@0> <{}b@1> eof@2"},
      {"end tags with trailing space", "<a></a >", "<{}a@0> </{}a@0> eof@0"},
      {"mismatched end tag", "<a><b></a></b>",
       "<{}a@0> <{}b@1> ERR:markup:end tag </a> at byte 6 does not match the open element <b>"},
      {"an end tag matches by its written prefix", R"(<p:a xmlns:p="u" xmlns:q="u"></q:a>)",
       "<{u}a@0> ERR:markup:end tag </q:a> at byte 29 does not match the open element <p:a>"},
      {"duplicate attribute as written", R"(<a x="1" x="2"/>)", "ERR:attr:duplicate attribute 'x' in <a> at byte 0"},
      {"duplicate attribute by namespace", R"(<a xmlns:p="u" xmlns:q="u" p:x="1" q:x="2"/>)",
       "ERR:attr:duplicate attribute 'x' in namespace 'u' in <a> at byte 0"},
      {"duplicate among many attributes", many_attrs, "ERR:attr:duplicate attribute 'x7' in <a> at byte 0"},
      {"attribute without a value", "<a b/>", "ERR:attr:malformed attribute 'b' in <a> at byte 0"},
      {"unquoted attribute", "<a b=c/>", "ERR:attr:malformed attribute 'b' in <a> at byte 0"},
      {"bad declaration value", R"(<a xmlns:p="&nbsp;"/>)",
       "ERR:attr:unsupported entity reference '&nbsp;' in an attribute value in <a> at byte 0"},
      {"empty prefixed declaration", R"(<a xmlns:p=""/>)",
       "ERR:attr:empty namespace name for the prefix 'p' in <a> at byte 0"},
      {"xml prefix rebound", R"(<a xmlns:xml="u"/>)",
       "ERR:attr:the prefix 'xml' is bound to its own namespace only in <a> at byte 0"},
      {"bare ampersand in text", "<a>x & y</a>", "<{}a@0> ERR:markup:invalid character or entity reference at byte 5"},
      {"malformed character reference in text", "<a>&#xZZ;</a>",
       "<{}a@0> ERR:markup:invalid character or entity reference at byte 3"},
      {"text that is not UTF-8", "<a>ok\xC3(</a>", "<{}a@0> ERR:markup:invalid UTF-8 in text at byte 5"},
      {"CDATA that is not UTF-8", "<a><![CDATA[\xFF]]></a>", "<{}a@0> ERR:markup:invalid UTF-8 in a CDATA section at byte 12"},
      {"empty prefix in a name", "<:a/>", "ERR:markup:invalid element name ':a' at byte 0"},
      {"unclosed tag", "<a", "ERR:markup:unclosed tag at byte 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(walk(c.doc), c.expected);
  }
}

// After a fault, further next calls keep failing with the same kind instead of resuming at <b/>.
TEST(XmlNsWalker, StopsAtTheFirstFault) {
  NsWalker w("<a x='1' x='1'/><b/>");
  NsEvent ev;
  ASSERT_FALSE(w.next(ev));
  auto again = w.next(ev);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, NsErrorKind::Attribute);
}

// lookup answers from the bindings of the elements open now. After <b>, p resolves to the inner
// "v" while the default still comes from <a>. An empty prefix asks for the default namespace, and
// an unbound prefix gives nullopt. depth counts the two open elements.
TEST(XmlNsWalker, LookupFollowsScope) {
  NsWalker w(R"(<a xmlns="d" xmlns:p="u"><b xmlns:p="v">)");
  NsEvent ev;
  ASSERT_TRUE(w.next(ev));
  EXPECT_EQ(w.lookup("p"), std::optional<std::string_view>("u"));
  ASSERT_TRUE(w.next(ev));
  EXPECT_EQ(w.lookup("p"), std::optional<std::string_view>("v"));
  EXPECT_EQ(w.lookup(""), std::optional<std::string_view>("d"));
  EXPECT_EQ(w.lookup("q"), std::nullopt);
  EXPECT_EQ(w.depth(), 2u);
}

// The five predefined entities and decimal or lowercase-x hex references are expanded, and tab,
// newline and carriage return each become one space. Refused: other named entities, a bare '&',
// '<', code point zero, surrogates, values above 0x10FFFF, overflowing digit strings, an uppercase
// X, and broken UTF-8. `out` is reused across cases.
TEST(XmlNsWalker, AttributeValues) {
  struct Case {
    std::string raw;
    std::string expected;  // "!" and the message when refused
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a&amp;b&lt;&gt;&apos;&quot;", "a&b<>'\""},
      {"&#65;&#x42;&#x1F600;", "AB\xF0\x9F\x98\x80"},
      {"a\tb\nc\rd", "a b c d"},
      {"&nbsp;", "!unsupported entity reference '&nbsp;' in an attribute value"},
      {"a &b", "!'&' without a reference in an attribute value"},
      {"&#0;", "!invalid character reference '&#0;'"},
      {"&#xD800;", "!invalid character reference '&#xD800;'"},
      {"&#x110000;", "!invalid character reference '&#x110000;'"},
      {"&#99999999999999999999;", "!invalid character reference '&#99999999999999999999;'"},
      {"&#X41;", "!invalid character reference '&#X41;'"},
      {"a<b", "!'<' in an attribute value"},
      {"\xE2\x82", "!invalid UTF-8 in an attribute value at byte 0"},
  };
  std::string out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    auto r = unescape_attribute(c.raw, out);
    EXPECT_EQ(r ? out : "!" + r.error(), c.expected);
  }
  // The predicate is true for a reference or a newline and false for plain text, letting callers
  // skip unescaping.
  EXPECT_FALSE(attribute_needs_unescape("plain text"));
  EXPECT_TRUE(attribute_needs_unescape("a&amp;b"));
  EXPECT_TRUE(attribute_needs_unescape("a\nb"));
}

// resolve_reference takes the text between '&' and ';'. It gives an error ("!"), an empty result
// for a named entity it does not know ("none"), or a code point. "#1F" fails because decimal form
// takes no hex digits.
TEST(XmlNsWalker, References) {
  auto ch = [](std::string_view name) -> std::string {
    auto r = resolve_reference(name);
    if (!r) return "!";
    return *r ? std::to_string(uint32_t(**r)) : "none";
  };
  EXPECT_EQ(ch("amp"), "38");
  EXPECT_EQ(ch("#65"), "65");
  EXPECT_EQ(ch("#x41"), "65");
  EXPECT_EQ(ch("nbsp"), "none");
  EXPECT_EQ(ch("#"), "!");
  EXPECT_EQ(ch("#x"), "!");
  EXPECT_EQ(ch("#1F"), "!");
}

}  // namespace
}  // namespace tabryn::xml
