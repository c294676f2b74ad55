// The codecs of cells, references, colours and styles as the sheet-object records use them.
#pragma once

#include <map>
#include <memory>

#include "cell_json.h"
#include "record.h"
#include "style_json.h"
#include "tabryn/jsonfmt/records.h"
#include "tabryn/model/cell_store.h"
#include "tabryn/model/comment.h"

namespace tabryn::json::detail {

// References are checked against the sheet by their own records (see cell_json.h).
using CellRefCodec = RecordCodec<CellRef>;
using RangeRefCodec = RecordCodec<RangeRef>;
using StyleCodec = RecordCodec<Style>;
using StyleTableCodec = RecordCodec<StyleTable>;
using ThemeCodec = RecordCodec<Theme>;

// Wraps read_json and write_json for the whole cell store in the static read/write pair that
// field<> takes, so a record table can hold the store as one field; read reports failure by
// returning false.
struct CellStoreCodec {
  static bool read(JsonReader& rd, CellStore& v) { return read_json<CellStore>(rd, v); }
  static void write(PrettyJsonWriter& w, const CellStore& v) { write_json<CellStore>(w, v); }
};

// Comments keyed by cell, read and written by read_comments_json and write_comments_json; a false
// from read is passed straight up.
struct CommentsCodec {
  static bool read(JsonReader& rd, std::map<CellRef, Comment>& v) { return read_comments_json(rd, v); }
  static void write(PrettyJsonWriter& w, const std::map<CellRef, Comment>& v) { write_comments_json(w, v); }
};

// Hyperlinks keyed by cell, handled in the same way as the comments map by their own read and
// write functions.
struct HyperlinksCodec {
  static bool read(JsonReader& rd, std::map<CellRef, Hyperlink>& v) { return read_hyperlinks_json(rd, v); }
  static void write(PrettyJsonWriter& w, const std::map<CellRef, Hyperlink>& v) { write_hyperlinks_json(w, v); }
};

// Pictures are held through shared_ptr to const, so the map's entries point at the pictures rather
// than holding them.
struct CellPicturesCodec {
  using Map = std::map<CellRef, std::shared_ptr<const CellPicture>>;
  static bool read(JsonReader& rd, Map& v) { return read_cell_pictures_json(rd, v); }
  static void write(PrettyJsonWriter& w, const Map& v) { write_cell_pictures_json(w, v); }
};

}  // namespace tabryn::json::detail
