// The theme part (xl/theme/theme1.xml): the workbook theme's name, its twelve scheme colours and
// its major and minor Latin fonts, in both directions.
#pragma once

#include <string>

#include "tabryn/model/color.h"

namespace tabryn {
struct XmlElement;
}

namespace tabryn::theme {

// The part text; the format scheme is a fixed minimal block. Never fails.
std::string write(const Theme& theme);
// The theme of a parsed theme part, starting from the default theme: what the part does not supply
// (or supplies unreadably) keeps its default. Never fails.
Theme read(const XmlElement& root);

}  // namespace tabryn::theme
