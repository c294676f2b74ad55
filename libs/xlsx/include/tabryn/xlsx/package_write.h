// The collections a save fills while it writes XML: the parts with their content types, the
// relationships of one source part, and the shared strings.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tabryn/model/style.h"
#include "tabryn/xlsx/package.h"

namespace tabryn {

struct CellPicture;

// The relationships of one source part, numbered "rId1", "rId2" ... in the order added.
struct Relationships {
  std::vector<Relationship> entries;

  // An internal relationship of the officeDocument type `kind` ("vbaProject" and "core-properties"
  // have their own type URIs); gives its id.
  std::string add(std::string_view kind, std::string_view target);
  // An external relationship (a hyperlink) of the officeDocument type `kind`.
  std::string add_external(std::string_view kind, std::string_view target);
  // An internal relationship with the type URI as given.
  std::string add_uri(std::string_view type_uri, std::string_view target);
  // A relationship kept from the opened file; the type URI is stored attribute-escaped.
  std::string add_kept(std::string_view type_uri, std::string_view target, bool external);

  // The text of the relationships part.
  std::string to_xml() const;

 private:
  std::string push(std::string type, std::string_view target, bool external);
};

// Hashes texts and views alike, so that a look-up by view allocates nothing.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// The shared strings of a save in order of first use.
struct SharedStringTable {
  std::vector<std::string> strings;
  std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> index;
  uint64_t count = 0;  // every intern, new or repeated

  uint32_t intern(std::string_view text);
};

// A relationship of the package root still to be added at the end of a save.
struct KeptRootRelationship {
  std::string rel_type;
  std::string target;
  bool external = false;
};

// The state of one save, shared by the workbook writer and the worksheet writer.
struct PackageParts {
  std::vector<std::pair<std::string, std::string>> parts;      // name (no leading "/"), bytes
  std::vector<std::pair<std::string, std::string>> overrides;  // "/" + name, content type
  std::map<std::string, std::string> defaults;                 // extension -> content type

  std::vector<Style> dxfs;  // differential formats; a position is a dxfId
  SharedStringTable shared_strings;
  std::vector<std::string> chart_formulas;  // published as the hidden names "_xlchart.v1.{n}"
  // Pictures placed in cells, each listed once by identity of its shared record; a position + 1 is
  // the cell's value-metadata index.
  std::vector<std::shared_ptr<const CellPicture>> cell_pictures;
  std::unordered_map<const CellPicture*, uint32_t> cell_picture_index;
  bool dynamic_array = false;
  bool full_recalc = false;
  uint32_t image_counter = 0;
  uint32_t chart_counter = 0;
  uint32_t drawing_counter = 0;
  uint32_t table_counter = 0;
  uint32_t comments_counter = 0;
  std::vector<std::string> persons;  // threaded-comment authors in first-use order
  std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> person_index;  // name -> position
  std::unordered_set<std::string> kept_part_names;  // lower-case names given to kept parts
  uint32_t kept_name_counter = 0;
  std::vector<KeptRootRelationship> kept_root_relationships;

  // Bytes of kept parts, shared with the records read from the opened package: such a part is
  // listed in `parts` with no bytes of its own and goes to the archive from here, never copied.
  std::unordered_map<std::string, std::shared_ptr<const std::string>> shared_bytes;

  // Appends the part, and an Override when a content type is given; duplicates are not checked.
  void add_part(std::string_view name, std::optional<std::string_view> content_type, std::string bytes);
  // The same for bytes shared with a kept record (null counts as empty).
  void add_shared_part(std::string_view name, std::optional<std::string_view> content_type,
                       std::shared_ptr<const std::string> bytes);
  // The bytes of an entry of `parts`: its own, or the shared bytes listed under its name.
  std::string_view bytes_of(const std::pair<std::string, std::string>& part) const;
  // Records a Default unless the extension already has one.
  void add_default(std::string_view extension, std::string_view content_type);
};

}  // namespace tabryn
