// Package content that a read keeps without modelling it (custom XML, links to other workbooks,
// printer settings, controls and the like) so that a save as XLSX can put it back. Kept parts are
// only ever read for their relationships: never parsed further, run or followed outside the package.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <span>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/model/passthrough.h"
#include "tabryn/xlsx/package.h"

namespace tabryn {

// One package part kept byte for byte; its bytes are shared, never copied.
struct KeptPart {
  std::string path;  // part name as read, no leading slash
  std::string content_type;
  std::vector<Relationship> rels;  // its own relationships as read, whole type URIs
  std::shared_ptr<const std::string> data;
};

// A piece of the scope's own XML part kept as text; for "pageSetup" the text is the id of the
// sheet relationship leading to the kept printer settings.
struct KeptFragment {
  std::string name;
  std::string xml;
};

struct KeptChartSheet {
  std::string name;
  std::string rel_id;
  uint32_t position = 0;  // loaded worksheets before it in the sheet list
  uint8_t state = 0;      // 0 visible, 1 hidden, 2 very hidden
};

// Everything kept for one scope: the workbook, or one worksheet.
struct KeptContent final : Passthrough {
  std::vector<Relationship> package_rels;
  std::vector<Relationship> part_rels;
  std::vector<KeptPart> parts;
  std::vector<KeptFragment> fragments;
  std::vector<KeptChartSheet> chart_sheets;
  std::optional<KeptPart> vml_drawing;

  bool empty() const {
    return package_rels.empty() && part_rels.empty() && parts.empty() && fragments.empty() && chart_sheets.empty() &&
           !vml_drawing;
  }
};

namespace passthrough {

inline constexpr uint64_t kMaxRelsPartBytes = 16777216;
inline constexpr size_t kMaxRelationships = 10000;
inline constexpr uint64_t kMaxKeptPartBytes = 67108864;
inline constexpr uint32_t kMaxKeptDepth = 16;
inline constexpr uint32_t kMaxFragmentDepth = 256;

// The kept content a model record carries, or null when it carries none of this layer's.
const KeptContent* kept_of(const PassthroughRef& ref);

// The text after the last "/" of a type URI (the whole text without one).
std::string_view type_name(std::string_view rel_type);
bool type_is_one_of(const Relationship& rel, std::initializer_list<std::string_view> names);
bool part_not_in(const std::set<std::string>& names, const KeptPart& part);

// A part's relationships with whole type URIs ("" is the package root); a missing relationships
// part gives none, anything unreadable gives the reason.
std::expected<std::vector<Relationship>, std::string> read_relationships(Package& pkg, std::string_view source);
bool is_modelled_relationship(const Relationship& rel, std::initializer_list<std::string_view> excepted);

// Keeps the parts the relationships lead to, and theirs in turn, into `dest`; on failure gives the
// reason and leaves `dest` and `scope` unchanged.
std::expected<void, std::string> collect_kept_parts(ContentTypes& ct, Package& pkg, KeptContent& dest,
                                                    std::span<const Relationship> rels, std::set<std::string>& scope,
                                                    std::initializer_list<std::string_view> excepted = {});

// Callback over a relationship-reference attribute value: the replacement, or none to fail.
using RefCallback = std::optional<std::string> (*)(void* data, std::string_view value);
std::optional<std::string> rewrite_relationship_refs(std::string_view fragment, RefCallback callback, void* data);
// Appends the value to a std::vector<std::string> and gives it back.
std::optional<std::string> collect_id(void* data, std::string_view value);
// Looks the value up in a std::map<std::string, std::string> of old to new ids.
std::optional<std::string> remap_id(void* data, std::string_view value);

}  // namespace passthrough
}  // namespace tabryn

namespace tabryn {
struct ImportWarnings;
struct XmlElement;
}  // namespace tabryn

namespace tabryn::xml {
struct StartTag;
}  // namespace tabryn::xml

namespace tabryn::passthrough {

// The workbook scope's kept content, read after the worksheets; what cannot be kept is reported.
// `loaded` tells, for each sheet element of the sheet list in order, whether it became a worksheet.
std::shared_ptr<const KeptContent> read_workbook_extras(ContentTypes& ct, Package& pkg, ImportWarnings& warnings,
                                                        std::string_view workbook_part, const XmlElement& workbook,
                                                        const std::vector<bool>& loaded);
// The chart sheets of the sheet list: each with the number of loaded worksheets before it.
std::vector<std::pair<uint32_t, const XmlElement*>> find_chart_sheets(const XmlElement& workbook,
                                                                      std::span<const Relationship> rels,
                                                                      const std::vector<bool>& loaded);
// One worksheet's kept content: query tables, table single cells, printer settings, the background
// picture, and form controls and embedded objects with the VML drawing that draws them.
std::shared_ptr<const KeptContent> read_table_single_cells(ContentTypes& ct, Package& pkg, ImportWarnings& warnings,
                                                           std::string_view worksheet_part, std::string_view sheet_name);
// Scans the worksheet part once and adds its printer settings, its picture, controls and oleObjects
// elements and the VML drawing to `s`; every loss is a sentence of the report.
void read_sheet_extras(ContentTypes& ct, Package& pkg, ImportWarnings& warnings, std::string_view worksheet_part,
                       std::string_view sheet_name, std::span<const Relationship> sheet_rels, KeptContent& s,
                       std::set<std::string>& scope);
// The value as written of a start tag's first prefixed "id" attribute ("r:id"), when it is UTF-8.
std::optional<std::string> prefixed_id_attr(const xml::StartTag& tag);
// Adds the element (its text from "<" to the end of its end tag) to `captured` under its name, with
// the root's namespace declarations it lacks; an AlternateContent is named after its Choice's first
// element. Only the first "picture", "controls" and "oleObjects" are kept.
void capture_element(std::vector<KeptFragment>& captured, std::string_view text, std::string_view local,
                     std::span<const std::pair<std::string, std::string>> root_declarations);

}  // namespace tabryn::passthrough

namespace tabryn::passthrough {

// Byte spans of the v:shape elements of a VML text, in text order.
std::vector<std::pair<size_t, size_t>> find_vml_shapes(std::string_view vml);
// The VML text without the shapes of notes; everything else is kept byte for byte.
std::string remove_note_shapes(std::string_view vml);
// The number of at most 18 digits written at `offset` (just after a "_x0000_s"), if any.
std::optional<uint64_t> shape_number_after(std::string_view vml, size_t offset);

}  // namespace tabryn::passthrough
