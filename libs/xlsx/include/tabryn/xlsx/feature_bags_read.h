// Checkbox cell formats: the feature property bag part maps each `xfComplement` index through a
// chain of bags; an index whose chain ends in a "Checkbox" bag marks a checkbox format.
#pragma once

#include <span>
#include <vector>

#include "tabryn/xlsx/xml_tree.h"

namespace tabryn::xlsx {

// At most this many mapping entries are read.
inline constexpr size_t kMaxBagMappings = 100000;

// One flag per entry of the "XFComplements" bag's mapping list; empty without one.
std::vector<bool> read_checkbox_complements(const XmlElement& root);
// The cell format `xf` carries an `xfComplement` extension whose index has a true flag.
bool xf_has_checkbox(const XmlElement& xf, const std::vector<bool>& flags);
// The entry `bag_id` (a `bagId` element) leads through an "XFComplement" and an "XFControls" bag to
// a "Checkbox" bag.
bool complement_is_checkbox(std::span<const XmlElement* const> bags, const XmlElement& bag_id);

}  // namespace tabryn::xlsx
