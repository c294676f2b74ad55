// Where the worksheet writer hands over to the writing of kept content: package content that a
// read kept without modelling it (printer settings, a kept VML drawing, pictures, embedded
// objects and controls). Until kept content is modelled, a sheet carries none: nothing is
// written, no relationship is added and the notes drawing is stored as built.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tabryn/xlsx/package_write.h"

namespace tabryn {
struct Sheet;
}

namespace tabryn::passthrough {

// The kept content of one sheet being written: new names of its kept parts and new ids of its
// kept relationships, by the names and ids they had when read.
struct KeptWriteContext {
  std::map<std::string, std::string> new_names;
  std::map<std::string, std::string> ids;
};

// Writes the sheet's kept parts and adds its kept relationships after those already in `rels`.
KeptWriteContext begin_sheet(const Sheet& sheet, Relationships& rels, PackageParts& package);
// The new id of the sheet's kept printer settings, if any.
std::optional<std::string> page_setup_rel_id(const KeptWriteContext& context);
// The VML text to store for the sheet's notes: merged into the kept drawing when the sheet has
// one, else `notes` unchanged.
std::string write_vml_notes(const KeptWriteContext& context, std::string notes, std::string_view part_name,
                            PackageParts& package);
// Stores the sheet's kept VML drawing alone and gives the id of its relationship, if it has one.
std::optional<std::string> write_kept_vml(const KeptWriteContext& context, Relationships& rels, PackageParts& package);
// The kept picture, oleObjects and controls elements of the sheet, empty when there are none.
std::string sheet_fragments_xml(const KeptWriteContext& context);

}  // namespace tabryn::passthrough
