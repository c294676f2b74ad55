// The page setup of a worksheet: print options, margins, paper and scaling, header and footer
// texts and the manual page breaks.
#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/model/sheet.h"
#include "tabryn/xlsx/kept_write.h"
#include "tabryn/xlsx/xml_write.h"
#include "paper_sizes.h"
#include "worksheet_parts.h"

namespace tabryn::xlsx::sheet_writer {

namespace {

// The "max" of a break: the last column for a row break, the last row for a column break.
constexpr uint32_t kRowBreakMax = 16383;
constexpr uint32_t kColBreakMax = 1048575;
// Scales outside 10 to 400, like the value 100, are left out of the file.
constexpr uint16_t kMinPrintScale = 10;
constexpr uint16_t kMaxPrintScale = 400;

// The name is trimmed and matched ignoring ASCII case against kPaperSizes, taking the first match.
// An unknown name gives no code, so no paperSize attribute is written.
std::optional<uint32_t> paper_code(std::string_view name) {
  name = core::trim_white_space(name);
  for (const PaperSize& p : kPaperSizes) {
    if (core::ascii_iequals(p.name, name)) return p.code;
  }
  return std::nullopt;
}

// Zero entries are skipped and not counted. For example, breaks {0, 5, 12} produce count="2" with
// two brk elements. Nothing at all is written when every entry is zero.
void write_breaks(std::string& out, std::string_view element, const std::vector<uint32_t>& breaks, uint32_t max) {
  size_t count = 0;
  for (uint32_t b : breaks) count += b != 0;
  if (count == 0) return;
  out += fmt::format("<{} count=\"{}\" manualBreakCount=\"{}\">", element, count, count);
  for (uint32_t b : breaks) {
    if (b != 0) out += fmt::format("<brk id=\"{}\" max=\"{}\" man=\"1\"/>", b, max);
  }
  out += fmt::format("</{}>", element);
}

void write_header_footer(std::string& out, const PrintSettings& p) {
  const std::pair<std::string_view, const std::string*> texts[] = {
      {"oddHeader", &p.header},         {"oddFooter", &p.footer},         {"evenHeader", &p.even_header},
      {"evenFooter", &p.even_footer}, {"firstHeader", &p.first_header}, {"firstFooter", &p.first_footer}};
  bool any_text = false;
  for (const auto& [name, text] : texts) any_text = any_text || !text->empty();
  // The element is left out only when every text is empty and all four flags have the values that
  // need no attribute.
  if (!any_text && !p.different_first && !p.different_odd_even && p.hf_scale_with_doc && p.hf_align_with_margins) {
    return;
  }
  out += "<headerFooter";
  if (p.different_odd_even) out += " differentOddEven=\"1\"";
  if (p.different_first) out += " differentFirst=\"1\"";
  if (!p.hf_scale_with_doc) out += " scaleWithDoc=\"0\"";
  if (!p.hf_align_with_margins) out += " alignWithMargins=\"0\"";
  out += '>';
  for (const auto& [name, text] : texts) {
    if (text->empty()) continue;
    // Texts are XML-escaped and written in the order of the table: odd, then even, then first.
    out += fmt::format("<{0}>{1}</{0}>", name, xml::escape_text(*text));
  }
  out += "</headerFooter>";
}

}  // namespace

// Elements are appended in this fixed order: printOptions, pageMargins, pageSetup, headerFooter,
// rowBreaks, colBreaks. The kept context from begin_sheet supplies pageSetup's r:id and is
// returned to the caller.
passthrough::KeptWriteContext write_page_setup(std::string& out, const Sheet& sheet, Relationships& rels,
                                               PackageParts& package) {
  const PrintSettings& p = sheet.print;
  if (p.gridlines || p.headings || p.center_h || p.center_v) {
    out += "<printOptions";
    if (p.center_h) out += " horizontalCentered=\"1\"";
    if (p.center_v) out += " verticalCentered=\"1\"";
    if (p.headings) out += " headings=\"1\"";
    if (p.gridlines) out += " gridLines=\"1\"";
    out += "/>";
  }
  passthrough::KeptWriteContext kept = passthrough::begin_sheet(sheet, rels, package);
  // Margins are 32-bit floats in the model; their widened value is what the file gets, so 0.7 is
  // written as "0.699999988079071" and reads back as the same float.
  const Margins& m = p.margins;
  out += fmt::format("<pageMargins left=\"{}\" right=\"{}\" top=\"{}\" bottom=\"{}\" header=\"{}\" footer=\"{}\"/>",
                     xml::format_number(double(m.left)), xml::format_number(double(m.right)),
                     xml::format_number(double(m.top)), xml::format_number(double(m.bottom)),
                     xml::format_number(double(m.header)), xml::format_number(double(m.footer)));
  out += "<pageSetup";
  // A code of 1 is never written.
  if (const auto code = paper_code(p.paper); code && *code != 1) out += fmt::format(" paperSize=\"{}\"", *code);
  if (p.scale != 100 && p.scale >= kMinPrintScale && p.scale <= kMaxPrintScale) {
    out += fmt::format(" scale=\"{}\"", p.scale);
  }
  if (p.fit_to) out += fmt::format(" fitToWidth=\"{}\" fitToHeight=\"{}\"", p.fit_to->first, p.fit_to->second);
  // Orientation is always written, portrait included.
  out += p.orientation == Orientation::Landscape ? " orientation=\"landscape\"" : " orientation=\"portrait\"";
  if (const auto id = passthrough::page_setup_rel_id(kept)) out += " r:id=\"" + *id + "\"";
  out += "/>";
  write_header_footer(out, p);
  write_breaks(out, "rowBreaks", p.row_breaks, kRowBreakMax);
  write_breaks(out, "colBreaks", p.col_breaks, kColBreakMax);
  return kept;
}

}  // namespace tabryn::xlsx::sheet_writer
