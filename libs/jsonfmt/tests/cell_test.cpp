// Cell values, cells, formulas, the cell store, comments, hyperlinks and pictures in cells.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>

#include "tabryn/jsonfmt/records.h"
#include "tabryn/model/cell_store.h"
#include "tabryn/model/comment.h"
#include "tabryn/model/drawing.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::json {
namespace {

// The value read back and written again on one line, or the reader's message.
std::string value_result(std::string_view text) {
  // Only line breaks are removed, so the writer's two-space indents stay, which is why the
  // expected texts read `{  "t": ...`.
  auto v = from_json_text<Value>(text);
  if (!v) return v.error().text();
  std::string out = to_json_text(*v);
  std::string flat;
  for (char c : out)
    if (c != '\n') flat.push_back(c);
  return flat;
}

std::string squeeze(std::string_view text) {
  // Drops the writer's line breaks and indentation (texts here hold no blanks inside strings).
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n') out.push_back(c);
  return out;
}

// A Value reads from a map with "t" and "v" in either order, or from a two-element array. The tag
// may be a string or a single-key map, and unknown keys such as "note" are ignored. It is always
// written back as a map with "t" first. A number read as 42 is written as 42.0.
TEST(CellValues, FormsAndFaults) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"t": "Number", "v": 1.5})", R"({  "t": "Number",  "v": 1.5})"},
      {R"({"v": 1.5, "t": "Number"})", R"({  "t": "Number",  "v": 1.5})"},
      {R"(["Number", 1.5])", R"({  "t": "Number",  "v": 1.5})"},
      {R"({"t": {"Number": null}, "v": 1.5})", R"({  "t": "Number",  "v": 1.5})"},
      {R"({"t": "Number", "v": 42})", R"({  "t": "Number",  "v": 42.0})"},
      {R"({"t": "Empty"})", R"({  "t": "Empty"})"},
      {R"({"t": "Empty", "v": null})", R"({  "t": "Empty"})"},
      {R"({"v": null, "t": "Empty"})", R"({  "t": "Empty"})"},
      {R"(["Empty", null])", R"({  "t": "Empty"})"},
      {R"({"t": "Bool", "v": true, "note": 1})", R"({  "t": "Bool",  "v": true})"},
      {R"({"t": "Error", "v": "Div0"})", R"({  "t": "Error",  "v": "Div0"})"},
      {R"({"t": "Error", "v": {"Div0": null}})", R"({  "t": "Error",  "v": "Div0"})"},
      {R"({"v": {"Div0": null}, "t": "Error"})", R"({  "t": "Error",  "v": "Div0"})"},
      {R"({"t": "Text", "v": "a\"b"})", R"({  "t": "Text",  "v": "a\"b"})"},
      {R"({"t": "Empty", "v": 0})",
       "invalid type: integer `0`, expected unit variant Value::Empty at line 1 column 21"},
      {R"(["Empty"])", "invalid length 1, expected adjacently tagged enum Value at line 1 column 9"},
      {R"([])", "invalid length 0, expected adjacently tagged enum Value at line 1 column 2"},
      {R"(["Number", 1, 2])", "trailing characters at line 1 column 15"},
      {R"({"t": "Number"})", "missing field `v` at line 1 column 15"},
      {R"({"v": 1})", "missing field `t` at line 1 column 8"},
      {R"({})", "missing field `t` at line 1 column 2"},
      {R"({"t": "Text", "v": "a", "t": "Text"})", "duplicate field `t` at line 1 column 27"},
      {R"({"v": 1, "v": 2, "t": "Number"})", "duplicate field `v` at line 1 column 12"},
      {R"({"t": "number", "v": 1})",
       "unknown variant `number`, expected one of `Empty`, `Number`, `Text`, `Bool`, `Error`, `Array` at line 1 "
       "column 14"},
      {R"({"t": "Error", "v": "DIV0"})",
       "unknown variant `DIV0`, expected one of `Null`, `Div0`, `Value`, `Ref`, `Name`, `Num`, `NA`, "
       "`GettingData`, `Spill`, `Calc`, `Circ` at line 1 column 26"},
      {R"({"t": "Error", "v": 7})", "expected value at line 1 column 21"},
      {R"({"t": "Number", "v": "5"})", "invalid type: string \"5\", expected f64 at line 1 column 24"},
      {R"({"v": "5", "t": "Number"})", "invalid type: string \"5\", expected f64 at line 1 column 25"},
      {R"({"v": 7, "t": "Error"})", "invalid type: integer `7`, expected string or map at line 1 column 22"},
      {R"({"v": {"Div0": 1, "NA": null}, "t": "Error"})",
       "invalid value: map, expected map with a single key at line 1 column 44"},
      {R"("x")", "invalid type: string \"x\", expected adjacently tagged enum Value at line 1 column 3"},
  };
  // SCOPED_TRACE labels each failure with its input text, so one failing case does not hide which
  // one it was.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(value_result(c.text), c.expected);
  }
}

// A 2×2 array holding four values of mixed kinds is written with rows, cols and data. It must read
// back to a value same_as the original.
TEST(CellValues, ArraysInBothOrders) {
  Array a;
  a.rows = 2;
  a.cols = 2;
  a.data = {Value::number(1), Value::text("x"), Value::boolean(true), Value::error(CellError::NA)};
  std::string text = to_json_text(Value::from_array(a));
  EXPECT_EQ(squeeze(text),
            R"({"t":"Array","v":{"rows":2,"cols":2,"data":[{"t":"Number","v":1.0},{"t":"Text","v":"x"},)"
            R"({"t":"Bool","v":true},{"t":"Error","v":"NA"}]}})");
  auto back = from_json_text<Value>(text);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->same_as(Value::from_array(a)));

  // Content before the tag is held in memory, nested values included; lengths are not checked.
  auto held = from_json_text<Value>(
      R"({"v": {"rows": 1, "cols": 5, "data": [["Number", 2], {"t": "Empty"}, {"v": "y", "t": "Text"}]}, "t": "Array"})");
  ASSERT_TRUE(held) << held.error().text();
  ASSERT_EQ(held->as_array().data.size(), 3u);
  EXPECT_EQ(held->as_array().data[2].as_text(), "y");
  // Array form of the Array record with a fourth element: three fields were read, so
  // ValueSource::fail_too_long in set-aside mode reports "expected 3 elements in sequence".
  auto too_long = from_json_text<Value>(R"({"v": [1, 1, [], 9], "t": "Array"})");
  EXPECT_EQ(too_long.error().text(), "invalid length 4, expected 3 elements in sequence at line 1 column 34");
  // A bad value nested inside set-aside content fails with the same message a top-level ["Empty"]
  // gives.
  auto bad_nested = from_json_text<Value>(R"({"v": {"rows": 1, "cols": 1, "data": [["Number"]]}, "t": "Array"})");
  EXPECT_EQ(bad_nested.error().message, "invalid length 1, expected adjacently tagged enum Value");
}

// Infinity is written in a form that reads back as a Num error, not as a number.
TEST(CellValues, NumbersThatAreNotFiniteStayReadable) {
  std::string text = to_json_text(Value::number(std::numeric_limits<double>::infinity()));
  auto back = from_json_text<Value>(text);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->is_error());
  EXPECT_EQ(back->as_error(), CellError::Num);
}

// An absent formula reads as none and is written as null. The array form takes value, formula and
// style in order. A formula's array range may give its cells as arrays or as maps.
TEST(Cells, CellAndFormulaRecords) {
  auto cell = from_json_text<Cell>(R"({"value": {"t": "Number", "v": 1.5}, "style": 0})");
  ASSERT_TRUE(cell);
  EXPECT_FALSE(cell->formula);
  EXPECT_EQ(squeeze(to_json_text(*cell)), R"({"value":{"t":"Number","v":1.5},"formula":null,"style":0})");

  auto f = from_json_text<Cell>(R"j([{"t": "Empty"}, {"text": "SUM(A1:A2)"}, 3])j");
  ASSERT_TRUE(f) << f.error().text();
  ASSERT_TRUE(f->formula);
  EXPECT_EQ(f->formula->text, "SUM(A1:A2)");
  EXPECT_FALSE(f->formula->array);
  EXPECT_EQ(squeeze(to_json_text(*f)),
            R"j({"value":{"t":"Empty"},"formula":{"text":"SUM(A1:A2)","array":null},"style":3})j");
  auto arr = from_json_text<Formula>(R"(["A1:B2*2", {"start": [1, 0], "end": {"row": 3, "col": 4}}])");
  ASSERT_TRUE(arr) << arr.error().text();
  ASSERT_TRUE(arr->array);
  EXPECT_EQ(arr->array->end, (CellRef{3, 4}));
  // A range is never reordered: one that ends above or left of its start is refused.
  EXPECT_EQ(from_json_text<Formula>(R"(["A1:B2*2", {"start": [3, 4], "end": {"row": 1, "col": 0}}])").error().message,
            "invalid value: a range ending above or left of its start, expected a range from its top-left to its "
            "bottom-right cell");
  // The array form needs all three elements, even though the map form may leave out the formula.
  EXPECT_EQ(from_json_text<Cell>(R"([{"t": "Empty"}, null])").error().text(),
            "invalid length 2, expected struct Cell with 3 elements at line 1 column 22");
  // style is a u32. -1 is an out-of-range integer and gives "invalid value"; 1.0 is a float and
  // gives "invalid type".
  EXPECT_EQ(from_json_text<Cell>(R"({"value": {"t": "Empty"}, "style": -1})").error().text(),
            "invalid value: integer `-1`, expected u32 at line 1 column 37");
  EXPECT_EQ(from_json_text<Cell>(R"({"value": {"t": "Empty"}, "style": 1.0})").error().text(),
            "invalid type: floating point `1.0`, expected u32 at line 1 column 38");
}

// B3 is row 2, column 1 counted from zero. It falls in band "0", and each map level of the store
// becomes one nested object.
TEST(CellStoreJson, SheetWithB3WritesTheDocumentedText) {
  CellStore store;
  store.set(2, 1, Cell(Value::number(42)));
  const std::string text = to_json_text(store);
  EXPECT_EQ(text,
            "{\n"
            "  \"bands\": {\n"
            "    \"0\": {\n"
            "      \"rows\": {\n"
            "        \"2\": {\n"
            "          \"1\": {\n"
            "            \"value\": {\n"
            "              \"t\": \"Number\",\n"
            "              \"v\": 42.0\n"
            "            },\n"
            "            \"formula\": null,\n"
            "            \"style\": 0\n"
            "          }\n"
            "        }\n"
            "      }\n"
            "    }\n"
            "  },\n"
            "  \"len\": 1\n"
            "}");
  EXPECT_EQ(squeeze(text),
            squeeze(R"({"bands": {"0": {"rows": {"2": {"1": {"value": {"t": "Number", "v": 42.0}, "formula": null, "style": 0}}}}}, "len": 1})"));
  // An empty store writes an empty "bands" object, which the writer closes on the same line.
  EXPECT_EQ(to_json_text(CellStore{}), "{\n  \"bands\": {},\n  \"len\": 0\n}");
}

TEST(CellStoreJson, ReadBackAndKeyRules) {
  // Rows 63 and 64 sit on either side of a band boundary (band 0 and band 1 in these tests). Row
  // 1000000, column 16383 reaches the last column.
  CellStore store;
  store.set(63, 2, Cell(Value::text("a")));
  store.set(64, 10, Cell(Value::boolean(true), 2));
  store.set(64, 2, Cell(Value::number(-0.5)));
  store.set(1000000, 16383, Cell(Value(), FormulaRef(Formula("1+1")), 0));
  std::string text = to_json_text(store);
  // Keys are ordered by number, not as text: "2" comes before "10", although "10" sorts first as a
  // string.
  EXPECT_LT(text.find("\"63\""), text.find("\"64\""));
  EXPECT_LT(text.find("\"2\": {"), text.find("\"10\": {"));
  auto back = from_json_text<CellStore>(text);
  ASSERT_TRUE(back) << back.error().text();
  // The store must survive the round trip with no differences, and writing it again must give the
  // same text.
  EXPECT_TRUE(CellStore::diff(store, *back).empty());
  EXPECT_EQ(back->len(), 4u);
  EXPECT_EQ(to_json_text(*back), text);

  struct Case {
    std::string text;
    std::string expected;
  };
  // Band keys must be canonical u32 numbers. A leading zero, spaces, a sign, a fraction and
  // 4294967296 are all refused, each with its own message and column.
  const Case cases[] = {
      {R"({"bands": {"01": {"rows": {}}}, "len": 0})", "invalid number at line 1 column 14"},
      {R"({"bands": {" 1": {"rows": {}}}, "len": 0})",
       "invalid value: expected key to be a number in quotes at line 1 column 12"},
      {R"({"bands": {"-1": {"rows": {}}}, "len": 0})", "invalid value: integer `-1`, expected u32 at line 1 column 14"},
      {R"({"bands": {"1.0": {"rows": {}}}, "len": 0})",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 15"},
      {R"({"bands": {"1 ": {"rows": {}}}, "len": 0})", "expected `\"` at line 1 column 14"},
      {R"({"bands": {"4294967296": {"rows": {}}}, "len": 0})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 22"},
      {R"({"bands": [], "len": 0})", "invalid type: sequence, expected a map at line 1 column 10"},
      {R"({"bands": {}})", "missing field `len` at line 1 column 13"},
      {R"([{}])", "invalid length 1, expected struct CellStore with 2 elements at line 1 column 4"},
      {R"({"bands": {"0": []}, "len": 0})", "invalid length 0, expected struct Band with 1 element at line 1 column 18"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = from_json_text<CellStore>(c.text);
    EXPECT_EQ(r ? std::string("ok") : r.error().text(), c.expected);
  }

  // Duplicates keep the later entry; rows under another band's key are filed where they belong;
  // "len" is recounted; empty cells are not kept.
  const char* odd = R"({"bands": {
      "0": {"rows": {"100": {"0": {"value": {"t": "Number", "v": 1}, "style": 0}}}},
      "1": {"rows": {"70": {"1": {"value": {"t": "Number", "v": 1}, "style": 0},
                            "1": {"value": {"t": "Number", "v": 2}, "style": 0}},
                     "70": {"2": {"value": {"t": "Number", "v": 3}, "style": 0}},
                     "65": {"0": {"value": {"t": "Empty"}, "style": 0}}}},
      "3": {"rows": {"200": {"0": {"value": {"t": "Number", "v": 9}, "style": 0}}}},
      "3": {"rows": {"201": {"0": {"value": {"t": "Number", "v": 8}, "style": 0}}}}},
    "len": 0})";
  auto r = from_json_text<CellStore>(odd);
  ASSERT_TRUE(r) << r.error().text();
  // The "len" of 0 is ignored and recounted as 3: (100,0), (70,2) and (201,0). The empty cell at
  // (65,0) is not kept.
  EXPECT_EQ(r->len(), 3u);
  ASSERT_TRUE(r->get(100, 0));
  EXPECT_EQ(r->get(100, 0)->value.as_number(), 1.0);
  EXPECT_FALSE(r->get(70, 1));  // the whole earlier row 70 was replaced
  ASSERT_TRUE(r->get(70, 2));
  EXPECT_FALSE(r->get(65, 0));
  EXPECT_FALSE(r->get(200, 0));  // the earlier band 3 was replaced
  ASSERT_TRUE(r->get(201, 0));
  // Rows 65, 70 and 100 all belong to band 1, so band "0" gets no rows and stays absent.
  EXPECT_EQ(r->band(0), nullptr);  // row 100 belongs to band 1
  EXPECT_NE(r->band(1), nullptr);
  EXPECT_NE(r->band(3), nullptr);

  // Band keys out of order are placed in key order (the lower key first, so the higher one's cell
  // stands), and a fault after them keeps its message and position.
  const char* unordered = R"({"bands": {
      "2": {"rows": {"5": {"0": {"value": {"t": "Number", "v": 1}, "style": 0}}}},
      "0": {"rows": {"5": {"0": {"value": {"t": "Number", "v": 2}, "style": 0},
                           "1": {"value": {"t": "Number", "v": 3}, "style": 0}}}}},
    "len": 0})";
  auto u = from_json_text<CellStore>(unordered);
  ASSERT_TRUE(u) << u.error().text();
  // After ordering, band "0" places (5,0)=2 and (5,1)=3. Band "2" then files its row 5 in the same
  // band, and its (5,0)=1 replaces the earlier value while (5,1) remains, which gives 2 cells.
  EXPECT_EQ(u->len(), 2u);
  ASSERT_TRUE(u->get(5, 0));
  EXPECT_EQ(u->get(5, 0)->value.as_number(), 1.0);
  ASSERT_TRUE(u->get(5, 1));
  EXPECT_EQ(u->get(5, 1)->value.as_number(), 3.0);
  // Faults found after the out-of-order keys keep their own positions. For example, column 56
  // points into the third band entry.
  for (const Case& c : {Case{R"({"bands": {"2": {"rows": {}}, "0": {"rows": {}}, "1": []}, "len": 0})",
                             "invalid length 0, expected struct Band with 1 element at line 1 column 56"},
                        Case{R"({"bands": {"2": {"rows": {}}, "0": {"rows": {}}}})", "missing field `len` at line 1 column 49"},
                        Case{R"({"bands": {"2": [], "0": {"rows": {}}}, "len": 0})",
                             "invalid length 0, expected struct Band with 1 element at line 1 column 18"}}) {
    SCOPED_TRACE(c.text);
    auto e = from_json_text<CellStore>(c.text);
    EXPECT_EQ(e ? std::string("ok") : e.error().text(), c.expected);
  }
}

// Comment dates are optional: when absent they read as empty and are left out when written. An
// explicit null is refused. The array form accepts six elements, leaving out the seventh (dates),
// but not five.
TEST(CommentsAndLinks, RecordsAndCellKeyedMaps) {
  auto c = from_json_text<Comment>(
      R"({"author": "Ann", "text": "Hi", "replies": [["Bo", "Yes"]], "threaded": true, "resolved": false, "visible": false})");
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->dates.empty());
  EXPECT_EQ(to_json_text(*c).find("dates"), std::string::npos);
  EXPECT_EQ(from_json_text<Comment>(R"({"author": "A", "text": "", "threaded": false, "resolved": false, "visible": false})")
                .error()
                .message,
            "missing field `replies`");
  EXPECT_EQ(from_json_text<Comment>(
                R"({"author": "A", "text": "", "replies": [["x"]], "threaded": false, "resolved": false, "visible": false})")
                .error()
                .message,
            "invalid length 1, expected a tuple of size 2");
  EXPECT_EQ(from_json_text<Comment>(
                R"({"author": "A", "text": "", "replies": [], "threaded": false, "resolved": false, "visible": false, "dates": null})")
                .error()
                .message,
            "invalid type: null, expected a sequence");
  EXPECT_EQ(from_json_text<Comment>(R"(["A", "t", [], false, false, false])")->author, "A");
  EXPECT_EQ(from_json_text<Comment>(R"(["A", "t", [], false, false])").error().message,
            "invalid length 5, expected struct Comment with 7 elements");

  // A Hyperlink written back fills in a null tooltip and a false external. In array form, the
  // target alone is refused, but the target with a tooltip is accepted.
  auto h = from_json_text<Hyperlink>(R"({"target": "https://x.org"})");
  ASSERT_TRUE(h);
  EXPECT_EQ(squeeze(to_json_text(*h)), R"({"target":"https://x.org","tooltip":null,"external":false})");
  EXPECT_EQ(from_json_text<Hyperlink>(R"(["a"])").error().message,
            "invalid length 1, expected struct Hyperlink with 3 elements");
  EXPECT_TRUE(from_json_text<Hyperlink>(R"(["a", null])"));
  std::vector<std::string> keys;
  // The keys come out sorted, because the json object is ordered, and "dates" is left out because
  // it is empty.
  nlohmann::json cv = to_json_value(*c);
  for (auto it = cv.begin(); it != cv.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"author", "replies", "resolved", "text", "threaded", "visible"}));

  auto read_comments = [](std::string_view text) -> std::string {
    JsonReader rd(text);
    std::map<CellRef, Comment> m;
    if (!read_document(rd, [&](JsonReader& r) { return read_comments_json(r, m); })) return rd.error().text();
    std::string out;
    for (const auto& [cell, com] : m) out += cell.fmt_a1() + "=" + com.author + ";";
    return out;
  };
  const std::string rec = R"({"author": "%", "text": "", "replies": [], "threaded": false, "resolved": false, "visible": false})";
  auto with = [&](const char* a) {
    std::string s = rec;
    s.replace(s.find('%'), 1, a);
    return s;
  };
  // "b3" and "$B$3" both name B3, and the entry read first stands. The map is keyed by cell, so
  // AB10 sorts after B3.
  EXPECT_EQ(read_comments("{\"b3\": " + with("lower") + ", \"$B$3\": " + with("abs") + ", \"AB10\": " + with("z") + "}"),
            "B3=lower;AB10=z;");
  for (const char* bad : {"B0", "XFE1", "B3 ", "Sheet1!B3"}) {
    SCOPED_TRACE(bad);
    // The message begins with "invalid cell reference `" (24 characters), then the reference, then
    // "` at" (4 characters), so 28 plus the reference's length covers it.
    EXPECT_EQ(read_comments("{\"" + std::string(bad) + "\": " + with("x") + "}").substr(0, 28 + std::strlen(bad)),
              "invalid cell reference `" + std::string(bad) + "` at");
  }
  std::map<CellRef, Comment> m{{CellRef{9, 27}, *c}};
  std::string out;
  PrettyJsonWriter w(out);
  write_comments_json(w, m);
  // CellRef{9, 27} is written as AB10: row 9 becomes 10, and column 27 is the second column after
  // Z.
  EXPECT_EQ(out.substr(0, 12), "{\n  \"AB10\": ");
}

// Pictures are read as [cell, picture] pairs, with the cell as a map or an array. Both pairs name
// (0,0), so the later one, "second", stands. Its 4 base64 characters hold 3 bytes. A data-URL
// prefix is refused as invalid base64.
TEST(CommentsAndLinks, CellPictures) {
  const char* text =
      R"([[{"row": 0, "col": 0}, {"data": "iVBO\nRw0K", "mime": "image/png", "alt": ""}],)"
      R"( [[0, 0], {"data": "AAEC", "mime": "image/png", "alt": "second"}]])";
  JsonReader rd(text);
  std::map<CellRef, std::shared_ptr<const CellPicture>> pics;
  ASSERT_TRUE(read_document(rd, [&](JsonReader& r) { return read_cell_pictures_json(r, pics); }))
      << rd.error().text();
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_EQ(pics.begin()->second->alt, "second");
  EXPECT_EQ(pics.begin()->second->data.size(), 3u);
  std::string out;
  PrettyJsonWriter w(out);
  write_cell_pictures_json(w, pics);
  EXPECT_NE(out.find("\"data\": \"AAEC\""), std::string::npos);
  EXPECT_EQ(from_json_text<CellPicture>(R"({"data": "data:image/png;base64,AAEC", "mime": "", "alt": ""})")
                .error()
                .text(),
            "invalid base64 at line 1 column 37");
}

// Every reader of cells refuses a cell off the sheet and a range that ends before it starts, with
// the same messages wherever the reference stands.
TEST(CellsOnTheSheet, EveryReaderRefusesCellsOffTheSheet) {
  // The limits are rows below 1048576, columns below 16384, and band numbers below 16384.
  const std::string kRow = "invalid value: integer `1048576`, expected a row number below 1048576";
  const std::string kCol = "invalid value: integer `16384`, expected a column number below 16384";
  const std::string kReversed =
      "invalid value: a range ending above or left of its start, expected a range from its top-left to its "
      "bottom-right cell";
  const std::string kCell = R"({"value": {"t": "Number", "v": 1}, "style": 0})";
  const std::string kPicture = R"({"data": "AAEC", "mime": "image/png", "alt": ""})";
  const std::string kComment =
      R"({"author": "", "text": "", "replies": [], "threaded": false, "resolved": false, "visible": false})";
  const std::string kLink = R"({"target": "https://example.com", "tooltip": null})";
  auto store = [](const std::string& band, const std::string& row, const std::string& col, const std::string& cell) {
    return R"({"bands": {")" + band + R"(": {"rows": {")" + row + R"(": {")" + col + R"(": )" + cell + R"(}}}}, "len": 1})";
  };
  auto formula_cell = [](const std::string& range) {
    return R"({"value": {"t": "Empty"}, "formula": {"text": "1", "array": )" + range + R"(}, "style": 0})";
  };
  // Each reader returns only the message, without its position, so every form of reference can be
  // compared against one expected text.
  auto read_with = [](auto read) {
    return [read](std::string_view text) -> std::string {
      JsonReader rd(text);
      if (!read_document(rd, read)) return rd.error().message;
      return "";
    };
  };
  auto cells = read_with([](JsonReader& r) {
    CellStore s;
    return read_json<CellStore>(r, s);
  });
  auto pictures = read_with([](JsonReader& r) {
    std::map<CellRef, std::shared_ptr<const CellPicture>> m;
    return read_cell_pictures_json(r, m);
  });
  auto comments = read_with([](JsonReader& r) {
    std::map<CellRef, Comment> m;
    return read_comments_json(r, m);
  });
  auto links = read_with([](JsonReader& r) {
    std::map<CellRef, Hyperlink> m;
    return read_hyperlinks_json(r, m);
  });
  auto ref = read_with([](JsonReader& r) {
    CellRef c;
    return read_json<CellRef>(r, c);
  });
  auto range = read_with([](JsonReader& r) {
    RangeRef x;
    return read_json<RangeRef>(r, x);
  });

  struct Case {
    std::function<std::string(std::string_view)> read;
    std::string text;
    std::string expected;  // empty: read without fault
  };
  // The last row and column are accepted wherever a cell appears, and a range whose start equals
  // its end is accepted. A formula's array range is checked in the same way as a standalone
  // RangeRef.
  const Case cases[] = {
      {cells, store("16383", "1048575", "16383", kCell), ""},
      {cells, store("16383", "1048576", "0", kCell), kRow},
      {cells, store("0", "0", "16384", kCell), kCol},
      {cells, store("16384", "0", "0", kCell), "invalid value: integer `16384`, expected a band number below 16384"},
      {cells, store("0", "0", "0", formula_cell(R"({"start": [0, 0], "end": [1048575, 16383]})")), ""},
      {cells, store("0", "0", "0", formula_cell(R"({"start": [0, 0], "end": [1048576, 0]})")), kRow},
      {cells, store("0", "0", "0", formula_cell(R"({"start": [0, 2], "end": [4, 1]})")), kReversed},
      {pictures, "[[[1048575, 16383], " + kPicture + "]]", ""},
      {pictures, "[[[1048576, 0], " + kPicture + "]]", kRow},
      {pictures, "[[{\"row\": 0, \"col\": 16384}, " + kPicture + "]]", kCol},
      {comments, R"({"XFD1048576": )" + kComment + "}", ""},
      {comments, R"({"A1048577": )" + kComment + "}", "invalid cell reference `A1048577`"},
      {comments, R"({"XFE1": )" + kComment + "}", "invalid cell reference `XFE1`"},
      {links, R"({"A1048577": )" + kLink + "}", "invalid cell reference `A1048577`"},
      {links, R"({"XFE1": )" + kLink + "}", "invalid cell reference `XFE1`"},
      {ref, "[1048576, 0]", kRow},
      {ref, R"({"row": 0, "col": 16384})", kCol},
      {range, "[[0, 0], [0, 16384]]", kCol},
      {range, "[[5, 0], [4, 0]]", kReversed},
      {range, "[[4, 0], [4, 0]]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.read(c.text), c.expected);
  }
  // Values in memory follow the same rules.
  EXPECT_EQ(from_json_value<RangeRef>(nlohmann::json::parse("[[3, 0], [2, 0]]")).error(), kReversed);
  EXPECT_EQ(from_json_value<CellRef>(nlohmann::json::parse("[1048576, 0]")).error(), kRow);
}

}  // namespace
}  // namespace tabryn::json
