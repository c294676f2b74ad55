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

// Cell references of the sheet objects, checked against the sheet's size after reading: every
// consumer indexes rows and columns with them, so a file naming a cell off the sheet, or a range
// whose end lies above or left of its start, is refused with a message.
bool check_cell_ref(JsonReader& rd, const CellRef& c);
bool check_range_ref(JsonReader& rd, const RangeRef& r);

struct CellRefCodec {
  static bool read(JsonReader& rd, CellRef& v) { return RecordCodec<CellRef>::read(rd, v) && check_cell_ref(rd, v); }
  static void write(PrettyJsonWriter& w, const CellRef& v) { RecordCodec<CellRef>::write(w, v); }
  static nlohmann::json to_value(const CellRef& v) { return RecordCodec<CellRef>::to_value(v); }
};

struct RangeRefCodec {
  static bool read(JsonReader& rd, RangeRef& v) {
    return RecordCodec<RangeRef>::read(rd, v) && check_range_ref(rd, v);
  }
  static void write(PrettyJsonWriter& w, const RangeRef& v) { RecordCodec<RangeRef>::write(w, v); }
  static nlohmann::json to_value(const RangeRef& v) { return RecordCodec<RangeRef>::to_value(v); }
};
using StyleCodec = RecordCodec<Style>;
using StyleTableCodec = RecordCodec<StyleTable>;
using ThemeCodec = RecordCodec<Theme>;

struct CellStoreCodec {
  static bool read(JsonReader& rd, CellStore& v) { return read_json<CellStore>(rd, v); }
  static void write(PrettyJsonWriter& w, const CellStore& v) { write_json<CellStore>(w, v); }
};

struct CommentsCodec {
  static bool read(JsonReader& rd, std::map<CellRef, Comment>& v) { return read_comments_json(rd, v); }
  static void write(PrettyJsonWriter& w, const std::map<CellRef, Comment>& v) { write_comments_json(w, v); }
};

struct HyperlinksCodec {
  static bool read(JsonReader& rd, std::map<CellRef, Hyperlink>& v) { return read_hyperlinks_json(rd, v); }
  static void write(PrettyJsonWriter& w, const std::map<CellRef, Hyperlink>& v) { write_hyperlinks_json(w, v); }
};

struct CellPicturesCodec {
  using Map = std::map<CellRef, std::shared_ptr<const CellPicture>>;
  static bool read(JsonReader& rd, Map& v) { return read_cell_pictures_json(rd, v); }
  static void write(PrettyJsonWriter& w, const Map& v) { write_cell_pictures_json(w, v); }
};

}  // namespace tabryn::json::detail
