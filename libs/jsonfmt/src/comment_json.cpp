// Comments and hyperlinks, and the sheet maps keyed by cell: comments and hyperlinks by A1 text,
// pictures in cells as [cell, picture] pairs.
#include "cell_json.h"
#include "tabryn/jsonfmt/records.h"
#include "tabryn/model/comment.h"

namespace tabryn::json {
namespace detail {

// Fields are declared in a function-local static table, so it is built on first use and every
// later call returns the same table. Only "dates" is given Need::Defaulted and
// Emit::OmitWhenEmpty; the other six fields pass no Need or Emit flag. Each reply is a pair of two
// strings.
template <>
const RecordDef<Comment>& record_def<Comment>() {
  static const FieldDef<Comment> fields[] = {
      field<StringCodec, &Comment::author>("author"),
      field<StringCodec, &Comment::text>("text"),
      field<SeqCodec<PairCodec<StringCodec, StringCodec>>, &Comment::replies>("replies"),
      field<BoolCodec, &Comment::threaded>("threaded"),
      field<BoolCodec, &Comment::resolved>("resolved"),
      field<BoolCodec, &Comment::visible>("visible"),
      field<SeqCodec<StringCodec>, &Comment::dates>("dates", Need::Defaulted, Emit::OmitWhenEmpty),
  };
  static const RecordDef<Comment> def{"Comment", fields};
  return def;
}

// The tooltip is an optional string marked Need::Nullable, and "external" is marked
// Need::Defaulted; "target" carries neither flag.
template <>
const RecordDef<Hyperlink>& record_def<Hyperlink>() {
  static const FieldDef<Hyperlink> fields[] = {
      field<StringCodec, &Hyperlink::target>("target"),
      field<OptionalCodec<StringCodec>, &Hyperlink::tooltip>("tooltip", Need::Nullable),
      field<BoolCodec, &Hyperlink::external>("external", Need::Defaulted),
  };
  static const RecordDef<Hyperlink> def{"Hyperlink", fields};
  return def;
}

namespace {

// Reads an object keyed by text into `by_key` (a later key replaces an earlier one), then turns
// each key into a cell in ascending key order; of two keys naming one cell the later one wins.
template <class R>
bool read_cell_keyed(JsonReader& rd, std::map<CellRef, R>& out) {
  // The whole object is parsed into string keys before any key is checked as a cell. So a bad
  // reference is reported only after every value has been read, and `out` is never touched on
  // failure.
  std::map<std::string, R> by_key;
  bool ok = read_map(rd, "a map", [&](bool& first) {
    for (;;) {
      // A positive result means another key follows. Zero means the object ended, which gives
      // success. A negative result is an error, which gives failure.
      int k = rd.next_key(first);
      if (k <= 0) return k == 0;
      std::string_view key_view;
      if (!rd.read_key(key_view)) return false;
      std::string key(key_view);
      if (!rd.read_colon()) return false;
      // A fresh value-initialised record is used for each entry, so nothing from the previous key
      // carries over into it.
      R rec{};
      if (!read_record(rd, record_def<R>(), rec)) return false;
      by_key.insert_or_assign(std::move(key), std::move(rec));
    }
  });
  if (!ok) return false;
  std::map<CellRef, R> result;
  for (auto& [key, rec] : by_key) {
    auto p = core::parse_cell_prefix(key);
    // The key must parse as a cell reference with nothing left after it; a key with trailing text
    // after a valid reference is refused too.
    if (!p || !p->rest.empty()) return rd.fail("invalid cell reference `" + key + "`");
    result.insert_or_assign(CellRef{p->row, p->col}, std::move(rec));
  }
  // `out` is replaced only once every key has converted, so the caller's map keeps its old
  // contents if any step fails.
  out = std::move(result);
  return true;
}

template <class R>
void write_cell_keyed(PrettyJsonWriter& w, const std::map<CellRef, R>& m) {
  w.begin_object();
  for (const auto& [cell, rec] : m) {
    // Entries come out in the map's CellRef order, not in the order they were read, with each cell
    // written as its A1 text.
    w.write_key(cell.fmt_a1());
    write_record(w, record_def<R>(), rec);
  }
  w.end_object();
}

}  // namespace
}  // namespace detail

using namespace detail;

TABRYN_JSON_DEFINE_IO(Comment, RecordCodec<Comment>)
TABRYN_JSON_DEFINE_IO(Hyperlink, RecordCodec<Hyperlink>)
TABRYN_JSON_DEFINE_VALUE_IO(Comment, RecordCodec<Comment>)
TABRYN_JSON_DEFINE_VALUE_IO(Hyperlink, RecordCodec<Hyperlink>)

bool read_comments_json(JsonReader& rd, std::map<CellRef, Comment>& out) { return read_cell_keyed(rd, out); }
void write_comments_json(PrettyJsonWriter& w, const std::map<CellRef, Comment>& m) { write_cell_keyed(w, m); }
// These two calls and their neighbours only choose the record type; the whole read and write logic
// lives in read_cell_keyed and write_cell_keyed.
bool read_hyperlinks_json(JsonReader& rd, std::map<CellRef, Hyperlink>& out) { return read_cell_keyed(rd, out); }
void write_hyperlinks_json(PrettyJsonWriter& w, const std::map<CellRef, Hyperlink>& m) { write_cell_keyed(w, m); }

// Reads a JSON array of two-element [cell, picture] arrays. Each picture is moved into its own
// shared_ptr<const>, and when a cell repeats, the later pair replaces the earlier one.
bool read_cell_pictures_json(JsonReader& rd, std::map<CellRef, std::shared_ptr<const CellPicture>>& out) {
  using Pair = std::pair<CellRef, CellPicture>;
  std::vector<Pair> pairs;
  if (!SeqCodec<PairCodec<RecordCodec<CellRef>, RecordCodec<CellPicture>>>::read(rd, pairs)) return false;
  std::map<CellRef, std::shared_ptr<const CellPicture>> result;
  for (auto& [cell, pic] : pairs)
    result.insert_or_assign(cell, std::make_shared<const CellPicture>(std::move(pic)));
  // As with the keyed maps, `out` changes only after the whole array has read successfully.
  out = std::move(result);
  return true;
}

// Writes the map as an array of [cell, picture] pairs in CellRef order. A null pointer is written
// as a default CellPicture, so reading the output back yields a default picture there rather than
// a null.
void write_cell_pictures_json(PrettyJsonWriter& w, const std::map<CellRef, std::shared_ptr<const CellPicture>>& m) {
  w.begin_array();
  for (const auto& [cell, pic] : m) {
    // begin_element is called before every element, both for each outer pair and for the two items
    // inside it.
    w.begin_element();
    w.begin_array();
    w.begin_element();
    write_record(w, record_def<CellRef>(), cell);
    w.begin_element();
    if (pic) {
      write_record(w, record_def<CellPicture>(), *pic);
    } else {
      write_record(w, record_def<CellPicture>(), CellPicture{});
    }
    w.end_array();
  }
  w.end_array();
}

}  // namespace tabryn::json
