// Branch choice for markup-compatibility content in drawings. Only graphic frames are worth taking
// from the newer markup: pictures and shapes there carry nothing the fallback does not, and the
// fallback is what every writer is bound to make readable.
#include "tabryn/xlsx/alternate_content.h"

#include <algorithm>

namespace tabryn::drawing {

namespace {

const XmlElement* chosen_branch(const XmlElement& alternate) {
  if (const XmlElement* choice = alternate.child("Choice")) {
    const bool frame = std::any_of(choice->children.begin(), choice->children.end(),
                                   [](const XmlElement& c) { return c.name == "graphicFrame"; });
    if (frame) return choice;
  }
  return alternate.child("Fallback");
}

}  // namespace

std::vector<const XmlElement*> expand_alternate_content(std::span<const XmlElement> children) {
  std::vector<const XmlElement*> out;
  out.reserve(children.size());
  for (const XmlElement& c : children) {
    if (c.name != "AlternateContent") {
      out.push_back(&c);
      continue;
    }
    if (const XmlElement* branch = chosen_branch(c)) {
      for (const XmlElement& b : branch->children) out.push_back(&b);
    }
  }
  return out;
}

}  // namespace tabryn::drawing
