// Markup-compatibility branches in drawing parts: an "AlternateContent" offers a "Choice" in newer
// markup and a "Fallback" for readers that do not know it.
#pragma once

#include <span>
#include <vector>

#include "tabryn/xlsx/xml_tree.h"

namespace tabryn::drawing {

// The children of an anchor with each "AlternateContent" child replaced by the children of its branch:
// its first "Choice" when that holds a "graphicFrame" (charts are read from the newer markup), else its
// first "Fallback", else nothing. Later "Choice" children and "Requires" are never looked at, and an
// "AlternateContent" inside a chosen branch is not expanded again. The result points into `children`'
// tree (no element is copied), in document order. Never fails.
std::vector<const XmlElement*> expand_alternate_content(std::span<const XmlElement> children);

}  // namespace tabryn::drawing
