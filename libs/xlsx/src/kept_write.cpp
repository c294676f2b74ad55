// The hand-over points to kept content. No sheet carries kept content yet, so each gives the
// result of a sheet without any.
#include "tabryn/xlsx/kept_write.h"

namespace tabryn::passthrough {

KeptWriteContext begin_sheet(const Sheet&, Relationships&, PackageParts&) { return {}; }

std::optional<std::string> page_setup_rel_id(const KeptWriteContext&) { return std::nullopt; }

std::string write_vml_notes(const KeptWriteContext&, std::string notes, std::string_view, PackageParts&) {
  return notes;
}

std::optional<std::string> write_kept_vml(const KeptWriteContext&, Relationships&, PackageParts&) {
  return std::nullopt;
}

std::string sheet_fragments_xml(const KeptWriteContext&) { return {}; }

}  // namespace tabryn::passthrough
