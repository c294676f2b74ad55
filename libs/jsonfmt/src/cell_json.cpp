// Cell values, cells, formulas, arrays, references and pictures in cells.
#include "cell_json.h"

#include <fmt/format.h>

#include "tabryn/jsonfmt/records.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/model/password_hash.h"

namespace tabryn::json {
namespace detail {
namespace {

// Name given to type and length faults of a cell value, whether it is read from text or from a
// held value.
constexpr std::string_view kValueEnum = "adjacently tagged enum Value";

// Reads the content part of a value whose tag is already known, each kind with its own reader.
// Empty takes only the literal null: the first character must be 'n', which is eaten before the
// rest "ull" is matched. Any other first character is a type fault at the peeked position, and
// nothing is consumed.
bool content_from_text(JsonReader& rd, ValueKind kind, Value& out) {
  switch (kind) {
    case ValueKind::Empty: {
      int c;
      if (!rd.peek_value_start(c)) return false;
      if (c != 'n') return rd.fail_invalid_type_at_peek("unit variant Value::Empty");
      rd.eat();
      if (!rd.parse_ident("ull")) return false;
      out = Value();
      return true;
    }
    case ValueKind::Number: {
      double d = 0;
      if (!rd.read_f64(d)) return false;
      out = Value::number(d);
      return true;
    }
    case ValueKind::Text: {
      std::string_view s;
      if (!rd.read_str(s)) return false;
      out = Value::text(s);
      return true;
    }
    case ValueKind::Bool: {
      bool b = false;
      if (!rd.read_bool(b)) return false;
      out = Value::boolean(b);
      return true;
    }
    case ValueKind::Error: {
      CellError e = CellError::Null;
      if (!UnitEnumCodec<CellError>::read(rd, e)) return false;
      out = Value::error(e);
      return true;
    }
    // The content of an Array is the Array record, whose "data" holds cell values again, so
    // reading nests back through CellValueCodec.
    case ValueKind::Array: {
      Array a;
      if (!read_record(rd, record_def<Array>(), a)) return false;
      out = Value::from_array(std::move(a));
      return true;
    }
  }
  // Reached only by a kind that no case above handles; false is returned and `out` is left as it
  // was.
  return false;
}

// The same choice per kind as content_from_text, but on a value already in memory. Faults are
// reported through `s` and not through the text reader.
bool content_from_held(ValueSource& s, ValueKind kind, const nlohmann::json& j, Value& out) {
  switch (kind) {
    case ValueKind::Empty:
      if (!j.is_null()) return s.invalid_type(j, "unit variant Value::Empty");
      out = Value();
      return true;
    case ValueKind::Number: {
      double d = 0;
      if (!s.read_f64(j, d)) return false;
      out = Value::number(d);
      return true;
    }
    case ValueKind::Text: {
      std::string_view sv;
      if (!s.read_str(j, sv)) return false;
      out = Value::text(sv);
      return true;
    }
    case ValueKind::Bool: {
      bool b = false;
      if (!s.read_bool(j, b)) return false;
      out = Value::boolean(b);
      return true;
    }
    case ValueKind::Error: {
      CellError e = CellError::Null;
      if (!UnitEnumCodec<CellError>::from_value(s, j, e)) return false;
      out = Value::error(e);
      return true;
    }
    case ValueKind::Array: {
      Array a;
      if (!record_from_value(s, record_def<Array>(), j, a)) return false;
      out = Value::from_array(std::move(a));
      return true;
    }
  }
  return false;
}

// The object form; keys other than "t" and "v" are skipped wherever they stand.
bool read_value_members(JsonReader& rd, Value& out, bool& first) {
  // `tag` stays empty until "t" is read. `have_content` means `out` already holds the content.
  // `held` means "v" came before "t" and waits in `held_content`.
  std::optional<ValueKind> tag;
  bool have_content = false;
  bool held = false;
  nlohmann::json held_content;
  // next_key gives a negative result on a fault, zero at the end of the object, and a positive one
  // when a member follows; `first` carries the comma state between calls.
  for (;;) {
    int k = rd.next_key(first);
    if (k < 0) return false;
    if (k == 0) break;
    std::string_view key;
    if (!rd.read_key(key)) return false;
    if (key == "t") {
      if (tag) return rd.fail("duplicate field `t`");
      if (!rd.read_colon()) return false;
      ValueKind kind = ValueKind::Empty;
      if (!UnitEnumCodec<ValueKind>::read(rd, kind)) return false;
      tag = kind;
      // Content read before the tag is converted now. For {"v": 2.5, "t": "Number"}, read_any
      // stores 2.5, and the tag Number then turns it into a number value. A conversion fault takes
      // the ValueSource's message and the reader's current position.
      if (held) {
        ValueSource s(ValueSource::Mode::SetAside);
        if (!content_from_held(s, kind, held_content, out)) return rd.fail(s.error());
        have_content = true;
      }
    } else if (key == "v") {
      // A second "v" is refused whether the first one was already converted or is still held.
      if (have_content || held) return rd.fail("duplicate field `v`");
      if (!rd.read_colon()) return false;
      if (tag) {
        if (!content_from_text(rd, *tag, out)) return false;
        have_content = true;
      } else {
        // The tag is not known yet: hold the content until it is.
        if (!read_any(rd, held_content)) return false;
        held = true;
      }
    } else {
      // An unknown key still needs its colon and a whole value consumed, so the next next_key
      // starts at a separator.
      if (!rd.read_colon() || !rd.skip_value()) return false;
    }
  }
  // Only Empty may leave out "v". {"t": "Empty"} gives an empty value, while {"t": "Text"} fails
  // with "missing field `v`".
  if (!tag) return rd.fail("missing field `t`");
  if (!have_content) {
    if (*tag != ValueKind::Empty) return rd.fail("missing field `v`");
    out = Value();
  }
  return true;
}

// The array form [tag, content]. The length messages count the elements found: [] reports 0 and
// ["Text"] reports 1.
bool read_value_pair(JsonReader& rd, Value& out, bool& first) {
  int k = rd.next_element(first);
  if (k < 0) return false;
  if (k == 0) return rd.fail(invalid_length_message(0, kValueEnum));
  ValueKind kind = ValueKind::Empty;
  if (!UnitEnumCodec<ValueKind>::read(rd, kind)) return false;
  k = rd.next_element(first);
  if (k < 0) return false;
  if (k == 0) return rd.fail(invalid_length_message(1, kValueEnum));
  return content_from_text(rd, kind, out);
}

}  // namespace

// The first character picks the form before anything is consumed; a value that is neither an
// object nor an array fails as a type fault. read_container opens the container and calls the
// lambda, which keeps `c` to pick the member reader or the pair reader.
bool CellValueCodec::read(JsonReader& rd, Value& v) {
  int c;
  if (!rd.peek_value_start(c)) return false;
  if (c != '{' && c != '[') return rd.fail_invalid_type_at_peek(kValueEnum);
  return rd.read_container(c, [&](bool& first) {
    return c == '{' ? read_value_members(rd, v, first) : read_value_pair(rd, v, first);
  });
}

// The object form looks "t" up by key, so content written before the tag needs no holding here;
// keys other than "t" and "v" are ignored. In the array form the tag and the content are converted
// before extra elements are refused. A bad content in [tag, content, x] is therefore reported
// ahead of the length fault.
bool CellValueCodec::from_value(ValueSource& s, const nlohmann::json& j, Value& v) {
  if (j.is_object()) {
    auto t = j.find("t");
    if (t == j.end()) return s.fail("missing field `t`");
    ValueKind kind = ValueKind::Empty;
    if (!UnitEnumCodec<ValueKind>::from_value(s, *t, kind)) return false;
    auto content = j.find("v");
    if (content == j.end()) {
      if (kind != ValueKind::Empty) return s.fail("missing field `v`");
      v = Value();
      return true;
    }
    return content_from_held(s, kind, *content, v);
  }
  if (j.is_array()) {
    if (j.empty()) return s.fail(invalid_length_message(0, kValueEnum));
    ValueKind kind = ValueKind::Empty;
    if (!UnitEnumCodec<ValueKind>::from_value(s, j[0], kind)) return false;
    if (j.size() < 2) return s.fail(invalid_length_message(1, kValueEnum));
    if (!content_from_held(s, kind, j[1], v)) return false;
    if (j.size() > 2) return s.fail_too_long(j.size(), 2);
    return true;
  }
  return s.invalid_type(j, kValueEnum);
}

// Writes only the object form, with the tag first. Empty writes no "v", which the reader takes as
// Empty.
void CellValueCodec::write(PrettyJsonWriter& w, const Value& v) {
  w.begin_object();
  w.write_key("t");
  switch (v.kind()) {
    case ValueKind::Empty:
      w.write_str("Empty");
      break;
    case ValueKind::Number:
      // A NaN or an infinity therefore reads back as an Error value, not as a Number.
      if (std::isfinite(v.as_number())) {
        w.write_str("Number");
        w.write_key("v");
        w.write_f64(v.as_number());
      } else {
        // The format has no number that is not finite; #NUM! keeps the file readable.
        w.write_str("Error");
        w.write_key("v");
        w.write_str(enum_name(CellError::Num));
      }
      break;
    case ValueKind::Text:
      w.write_str("Text");
      w.write_key("v");
      w.write_str(v.as_text());
      break;
    case ValueKind::Bool:
      w.write_str("Bool");
      w.write_key("v");
      w.write_bool(v.as_bool());
      break;
    case ValueKind::Error:
      w.write_str("Error");
      w.write_key("v");
      w.write_str(enum_name(v.as_error()));
      break;
    case ValueKind::Array:
      w.write_str("Array");
      w.write_key("v");
      write_record(w, record_def<Array>(), v.as_array());
      break;
  }
  w.end_object();
}

// read_null_or sets `is_null` when the next value is null. The holder is then reset to empty;
// otherwise a Formula record is read and moved into a new FormulaRef.
bool FormulaRefCodec::read(JsonReader& rd, FormulaRef& f) {
  bool is_null = false;
  if (!rd.read_null_or(is_null)) return false;
  if (is_null) {
    f.reset();
    return true;
  }
  Formula formula;
  if (!read_record(rd, record_def<Formula>(), formula)) return false;
  f = FormulaRef(std::move(formula));
  return true;
}

// Mirrors read: an empty holder is written as null, and any other holder as its Formula record.
void FormulaRefCodec::write(PrettyJsonWriter& w, const FormulaRef& f) {
  if (f) {
    write_record(w, record_def<Formula>(), *f);
  } else {
    w.write_null();
  }
}

// A string that fails to decode becomes the fault "invalid base64"; the decoded bytes are moved
// into the SharedBytes.
bool Base64Codec::read(JsonReader& rd, SharedBytes& b) {
  std::string_view s;
  if (!rd.read_str(s)) return false;
  auto bytes = base64_decode(s);
  if (!bytes) return rd.fail("invalid base64");
  b = SharedBytes(std::move(*bytes));
  return true;
}

void Base64Codec::write(PrettyJsonWriter& w, const SharedBytes& b) { w.write_str(base64_encode(b.bytes())); }

// A row passes up to kLastRow; the message names kMaxRows as the bound.
std::optional<std::string> row_key_fault(uint32_t row) {
  if (row <= kLastRow) return std::nullopt;
  return fmt::format("invalid value: integer `{}`, expected a row number below {}", row, kMaxRows);
}

std::optional<std::string> col_key_fault(uint32_t col) {
  if (col <= kLastCol) return std::nullopt;
  return fmt::format("invalid value: integer `{}`, expected a column number below {}", col, kMaxCols);
}

// The row is checked before the column, so a cell wrong in both reports only its row.
std::optional<std::string> cell_ref_fault(const CellRef& c) {
  if (auto m = row_key_fault(c.row)) return m;
  return col_key_fault(c.col);
}

// Both ends are checked first, then the order. Start (5,2) with end (3,4) fails because 5 > 3; a
// range whose start equals its end passes.
std::optional<std::string> range_ref_fault(const RangeRef& r) {
  if (auto m = cell_ref_fault(r.start)) return m;
  if (auto m = cell_ref_fault(r.end)) return m;
  if (r.start.row > r.end.row || r.start.col > r.end.col) {
    return std::string(
        "invalid value: a range ending above or left of its start, expected a range from its top-left to its "
        "bottom-right cell");
  }
  return std::nullopt;
}

// The field table's order is the key order when written. The third argument, cell_ref_fault, is
// the check the record applies to every CellRef read.
template <>
const RecordDef<CellRef>& record_def<CellRef>() {
  static const FieldDef<CellRef> fields[] = {
      field<U32Codec, &CellRef::row>("row"),
      field<U32Codec, &CellRef::col>("col"),
  };
  static const RecordDef<CellRef> def{"CellRef", fields, cell_ref_fault};
  return def;
}

template <>
const RecordDef<RangeRef>& record_def<RangeRef>() {
  // Each end is a CellRef record with its own check, so range_ref_fault sees ends that are already
  // valid.
  static const FieldDef<RangeRef> fields[] = {
      field<RecordCodec<CellRef>, &RangeRef::start>("start"),
      field<RecordCodec<CellRef>, &RangeRef::end>("end"),
  };
  static const RecordDef<RangeRef> def{"RangeRef", fields, range_ref_fault};
  return def;
}

template <>
const RecordDef<Array>& record_def<Array>() {
  static const FieldDef<Array> fields[] = {
      field<UsizeCodec, &Array::rows>("rows"),
      field<UsizeCodec, &Array::cols>("cols"),
      field<SeqCodec<CellValueCodec>, &Array::data>("data"),
  };
  static const RecordDef<Array> def{"Array", fields};
  return def;
}

template <>
const RecordDef<Formula>& record_def<Formula>() {
  static const FieldDef<Formula> fields[] = {
      field<StringCodec, &Formula::text>("text"),
      field<OptionalCodec<RecordCodec<RangeRef>>, &Formula::array>("array", Need::Nullable),
  };
  static const RecordDef<Formula> def{"Formula", fields};
  return def;
}

template <>
const RecordDef<Cell>& record_def<Cell>() {
  // A cell: its value, a formula that may be null, and a style number.
  static const FieldDef<Cell> fields[] = {
      field<CellValueCodec, &Cell::value>("value"),
      field<FormulaRefCodec, &Cell::formula>("formula", Need::Nullable),
      field<U32Codec, &Cell::style>("style"),
  };
  static const RecordDef<Cell> def{"Cell", fields};
  return def;
}

template <>
const RecordDef<CellPicture>& record_def<CellPicture>() {
  static const FieldDef<CellPicture> fields[] = {
      field<Base64Codec, &CellPicture::data>("data"),
      field<StringCodec, &CellPicture::mime>("mime"),
      field<StringCodec, &CellPicture::alt>("alt"),
  };
  static const RecordDef<CellPicture> def{"CellPicture", fields};
  return def;
}

}  // namespace detail

using namespace detail;

// Each line pairs a model type with the codec that reads and writes it.
TABRYN_JSON_DEFINE_IO(Value, CellValueCodec)
TABRYN_JSON_DEFINE_IO(Array, RecordCodec<Array>)
TABRYN_JSON_DEFINE_IO(Formula, RecordCodec<Formula>)
TABRYN_JSON_DEFINE_IO(Cell, RecordCodec<Cell>)
TABRYN_JSON_DEFINE_IO(CellRef, RecordCodec<CellRef>)
TABRYN_JSON_DEFINE_IO(RangeRef, RecordCodec<RangeRef>)
TABRYN_JSON_DEFINE_IO(CellPicture, RecordCodec<CellPicture>)
TABRYN_JSON_DEFINE_VALUE_IO(CellRef, RecordCodec<CellRef>)
TABRYN_JSON_DEFINE_VALUE_IO(RangeRef, RecordCodec<RangeRef>)

namespace detail {
// These instantiations match the TABRYN_JSON_EXTERN_RECORD declarations in cell_json.h.
TABRYN_JSON_INSTANTIATE_RECORD(CellRef)
TABRYN_JSON_INSTANTIATE_RECORD(RangeRef)
TABRYN_JSON_INSTANTIATE_RECORD(Array)
TABRYN_JSON_INSTANTIATE_RECORD(Formula)
TABRYN_JSON_INSTANTIATE_RECORD(Cell)
TABRYN_JSON_INSTANTIATE_RECORD(CellPicture)
}  // namespace detail

}  // namespace tabryn::json
