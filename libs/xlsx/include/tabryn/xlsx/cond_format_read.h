// Conditional formats of a worksheet: the `conditionalFormatting` elements, and the x14 extensions
// that refine the data bars read from them.
#pragma once

#include "tabryn/model/sheet.h"
#include "tabryn/xlsx/read_context.h"
#include "tabryn/xlsx/xml_tree.h"

namespace tabryn::xlsx {

// One record per readable `cfRule`, each with the element's ranges; extension ids are remembered in
// the context for the sheet's `extLst`.
void read_conditional_formatting(XlsxReadContext& context, const XmlElement& element, Sheet& sheet);
// A `conditionalFormattings` element of an extension: the gradient flag of data bars read before;
// anything else is reported as skipped.
void read_x14_conditional_formats(XlsxReadContext& context, const XmlElement& element, Sheet& sheet);

}  // namespace tabryn::xlsx
