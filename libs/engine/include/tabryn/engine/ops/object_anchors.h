// The drawing objects of one kind on a sheet with write access to their anchors, for commands that
// measure and move several objects at once (aligning, distributing).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "tabryn/model/sheet.h"

namespace tabryn::arrange {

struct ObjectAnchor {
  uint32_t id = 0;
  std::reference_wrapper<Anchor> anchor;  // into the sheet; valid while its object lists stay as they are
};

// Every chart ("chart"), floating picture ("image") or shape (any other text) of the sheet, in
// stored order, duplicates kept.
std::vector<ObjectAnchor> object_anchors(Sheet& sheet, std::string_view kind);

}  // namespace tabryn::arrange
