// The feature property bags of a package, as far as checkbox cell formats need them.
#include "tabryn/xlsx/feature_bags_read.h"

#include <optional>
#include <string_view>

#include "tabryn/core/text.h"

namespace tabryn::xlsx {

namespace {

// The extension of a cell format that points into the feature property bags.
constexpr std::string_view kXfComplementUri = "{C7286773-470A-42A8-94C5-96B5CB345126}";

// The element's text with surrounding white space trimmed, read as an unsigned 32-bit number, or
// nothing when it does not parse.
std::optional<uint32_t> bag_number(const XmlElement& e) { return xml::parse_u32(core::trim_white_space(e.text)); }

// The bag number under the first `bagId` child whose `k` is `key`.
std::optional<uint32_t> bag_reference(const XmlElement& bag, std::string_view key) {
  for (const XmlElement& c : bag.children) {
    // A `bagId` without attributes cannot carry a `k`, so it is skipped before the attribute
    // lookup.
    if (c.name != "bagId" || c.attributes.empty()) continue;
    const auto k = c.attr("k");
    if (!k || *k != key) continue;
    return bag_number(c);
  }
  return std::nullopt;
}

// `n` is a position in `bags`, which lists the root's `bag` children in document order. The result
// is null when the number is missing or out of range (n = 3 with three bags), or when that bag's
// `type` differs.
const XmlElement* bag_of_type(std::span<const XmlElement* const> bags, std::optional<uint32_t> n, std::string_view type) {
  if (!n || *n >= bags.size()) return nullptr;
  return bags[*n]->attr("type") == type ? bags[*n] : nullptr;
}

}  // namespace

// Follows a chain of three bags: `bag_id`'s number to an XFComplement bag, that bag's `bagId` with
// k="XFControls" to an XFControls bag, and that bag's `bagId` with k="CellControl" to a bag that
// must be of type Checkbox. Any broken link gives false.
bool complement_is_checkbox(std::span<const XmlElement* const> bags, const XmlElement& bag_id) {
  const XmlElement* complement = bag_of_type(bags, bag_number(bag_id), "XFComplement");
  if (complement == nullptr) return false;
  const XmlElement* controls = bag_of_type(bags, bag_reference(*complement, "XFControls"), "XFControls");
  if (controls == nullptr) return false;
  return bag_of_type(bags, bag_reference(*controls, "CellControl"), "Checkbox") != nullptr;
}

// Gives one flag per `bagId` under the first XFComplements bag's MappedFeaturePropertyBags entry,
// in order. A cell format's `xfComplement` attribute `i` is later used as an index into these
// flags. Bags are gathered first because the bag numbers index that list.
std::vector<bool> read_checkbox_complements(const XmlElement& root) {
  std::vector<const XmlElement*> bags;
  for (const XmlElement& c : root.children) {
    if (c.name == "bag") bags.push_back(&c);
  }
  const XmlElement* complements = nullptr;
  for (const XmlElement* b : bags) {
    if (b->attr("type") == "XFComplements") {
      complements = b;
      break;
    }
  }
  std::vector<bool> flags;
  // With no XFComplements bag the result is empty, so `xf_has_checkbox` finds no index in range
  // and answers false for every format.
  if (complements == nullptr) return flags;
  const XmlElement* mapping = nullptr;
  for (const XmlElement& a : complements->children) {
    if (a.name == "a" && a.attr("k") == "MappedFeaturePropertyBags") {
      mapping = &a;
      break;
    }
  }
  if (mapping == nullptr) return flags;
  for (const XmlElement& id : mapping->children) {
    if (id.name != "bagId") continue;
    // Mappings past the cap are dropped, so their `i` values fall out of range and read as no
    // checkbox.
    if (flags.size() == kMaxBagMappings) break;
    flags.push_back(complement_is_checkbox(bags, id));
  }
  return flags;
}


// Looks at each `ext` whose `uri` equals the complement extension ignoring ASCII case. The first
// one whose `xfComplement` `i` is within `checkbox_flags` and flagged gives true. A missing or
// out-of-range `i` moves on to the next `ext`.
bool xf_has_checkbox(const XmlElement& xf, const std::vector<bool>& checkbox_flags) {
  const XmlElement* ext_list = xf.child("extLst");
  if (ext_list == nullptr) return false;
  for (const XmlElement& ext : ext_list->children) {
    if (ext.name != "ext") continue;
    const auto uri = ext.attr("uri");
    if (!uri || !core::ascii_iequals(*uri, kXfComplementUri)) continue;
    const XmlElement* complement = ext.child("xfComplement");
    if (complement == nullptr) continue;
    const auto i = complement->attr_u32("i");
    if (i && *i < checkbox_flags.size() && checkbox_flags[*i]) return true;
  }
  return false;
}

}  // namespace tabryn::xlsx
