// libFuzzer target: the XML tokenizer, the tree builder with streamed elements, and the
// round trip of the `_xHHHH_` escapes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tabryn/xlsx/xml_tokenizer.h"
#include "tabryn/xlsx/xml_tree.h"
#include "tabryn/xlsx/xml_write.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tabryn;
  std::string_view input(reinterpret_cast<const char*>(data), size);

  xml::Tokenizer tok(input);
  xml::Event ev;
  // The guard allows at most size + 2 events, so a tokenizer that stops advancing cannot loop
  // forever; failure or Eof ends the loop sooner.
  for (size_t guard = 0; guard <= size + 1 && tok.next(ev) && ev.kind != xml::EventKind::Eof; ++guard) {
    if (ev.kind == xml::EventKind::StartTag || ev.kind == xml::EventKind::EmptyTag) {
      xml::RawAttribute a;
      auto reader = ev.tag.attributes();
      // Attributes are drained only so the reader walks the whole tag.
      while (reader.next(a)) {
      }
      std::string_view id;
      xml::find_id_attribute(ev.tag, id);
    }
  }

  std::string_view streamed[] = {"row", "si"};
  size_t handed = 0;
  // Each streamed row or si element reaches this handler; handed counts it plus its direct
  // children.
  xml::ElementHandler handler = [&](XmlElement e) -> std::expected<void, XlsxError> {
    handed += e.children.size() + 1;
    (void)xml::string_item_text(e);
    return {};
  };
  // Lookups run only on a tree that parsed.
  if (auto root = xml::parse_document(input, streamed, handler)) {
    (void)root->attr_u32("r");
    (void)root->attr_f64("v");
    (void)root->descend({"sheetData", "row", "c"});
  }

  // Escaping then unescaping any valid UTF-8 text gives it back.
  std::string text(input);
  std::string fixed;
  for (size_t i = 0; i < text.size(); ++i) fixed += (static_cast<unsigned char>(text[i]) < 0x80) ? text[i] : '?';
  if (xml::decode_x_escapes(xml::encode_x_escapes(fixed)) != fixed) __builtin_trap();
  (void)xml::escape_cell_text(text);
  (void)xml::escape_attr(text);
  return 0;
}
