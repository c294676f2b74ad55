// Sheet objects in the workbook file: each record's defaults, omissions, array forms and faults.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json_test_util.h"
#include "tabryn/jsonfmt/sheet_objects.h"
#include "tabryn/model/cond_format.h"
#include "tabryn/model/drawing.h"
#include "tabryn/model/names.h"
#include "tabryn/model/pivot.h"
#include "tabryn/model/print_settings.h"
#include "tabryn/model/protection.h"

namespace tabryn::json {
namespace {

using testing::message;
using testing::Obj;
using testing::outcome;
using testing::squash;

// Each row holds one JSON input and the single string it must produce. Whether that string is a
// written-back record or a fault message depends only on whether reading the input reports a
// message.
struct Case {
  std::string input;
  std::string expected;  // the record written back, squeezed, or the message of the fault
};

// Each case is first checked with message. An empty message counts as a successful read, and
// outcome is then compared with expected. A non-empty message must itself equal expected. init
// goes unchanged to both calls, so a caller can supply its own starting value, as the trendline
// kinds do. A row expecting a record that instead yields a fault fails by comparing the fault text
// against the record text.
template <class T>
void run_cases(const std::vector<Case>& cases, T init = T{}) {
  for (const auto& c : cases) {
    // Tags every failure raised in this iteration with the input text, so the failing row can be
    // found among many similar ones.
    SCOPED_TRACE(c.input);
    // The message is computed for every case. Its emptiness alone chooses which of the two
    // comparisons below runs.
    std::string m = message<T>(c.input, init);
    if (m.empty()) {
      // Reads the same input again with the same init and compares the compact text that is
      // written back.
      EXPECT_EQ(outcome<T>(c.input, init), c.expected);
    } else {
      // The whole message must match, including the type names, variant lists and element counts
      // it quotes.
      EXPECT_EQ(m, c.expected);
    }
  }
}

// Built from the writer's own output for a default Style, so rules that embed a style compare
// against what the library writes rather than a hand-typed copy.
const std::string kStyle = squash(to_json_text<Style>(Style{}));
// The full written anchor: cell as an object, offsets and sizes as floats, and mode MoveAndSize.
// The Anchor rows below show that this mode is filled in when the input leaves it out.
const std::string kAnchor = R"({"cell":{"row":1,"col":2},"dx":0.0,"dy":0.0,"width":10.0,"height":5.0,"mode":"MoveAndSize"})";

// ---- page setup ---------------------------------------------------------------------------------

const Obj kPrintRequired{{{"orientation", "\"Portrait\""},
                          {"paper", "\"A4\""},
                          {"margins", "[0.7,0.7,0.75,0.75,0.3,0.3]"},
                          {"scale", "100"},
                          {"gridlines", "false"},
                          {"headings", "false"},
                          {"center_h", "false"},
                          {"center_v", "false"},
                          {"header", "\"\""},
                          {"footer", "\"\""},
                          {"row_breaks", "[]"},
                          {"col_breaks", "[]"}}};

// kPrintRequired carries twelve keys, and full carries 24. The other twelve take defaults when
// absent: null for print_area, title_rows, title_cols and fit_to; false and empty strings for the
// first-page and odd/even header settings; true for both hf_ flags.
TEST(PageSetup, DefaultsOmissionsAndFaults) {
  // The expected write-back of the bare required object, in the writer's field order.
  const std::string full =
      R"({"orientation":"Portrait","paper":"A4","margins":[0.7,0.7,0.75,0.75,0.3,0.3],"print_area":null,)"
      R"("title_rows":null,"title_cols":null,"scale":100,"fit_to":null,"gridlines":false,"headings":false,)"
      R"("center_h":false,"center_v":false,"header":"","footer":"","row_breaks":[],"col_breaks":[],)"
      R"("different_first":false,"different_odd_even":false,"first_header":"","first_footer":"",)"
      R"("even_header":"","even_footer":"","hf_scale_with_doc":true,"hf_align_with_margins":true})";
  // A short alias so each row below stays on one line.
  const Obj& r = kPrintRequired;
  std::string hf_false = full;
  // 24 is the length of the text "hf_scale_with_doc":true: the 17-character key plus 2 quotes, a
  // colon and the 4 letters of true. Exactly that span is swapped for the false form.
  hf_false.replace(hf_false.find("\"hf_scale_with_doc\":true"), 24, "\"hf_scale_with_doc\":false");
  // Margins need exactly six entries: five gives a length fault, while a seventh is reported as
  // trailing characters. scale is a u16, so 100.0, 70000 and null are each refused. When two
  // fields are dropped, the one earlier in the written order (margins) is reported. The 15-element
  // array is short of the minimum, and the message quotes the full 24.
  run_cases<PrintSettings>({
      {r.text(), full},
      {r.set("hf_scale_with_doc", "false").text(), hf_false},
      {r.set("margins", "[0.7,0.7,0.75,0.75,0.3]").text(), "invalid length 5, expected an array of length 6"},
      {r.set("margins", "[1,1,1,1,1,1,1]").text(), "trailing characters"},
      {r.set("margins", R"({"left":0.7})").text(), "invalid type: map, expected an array of length 6"},
      {r.set("scale", "100.0").text(), "invalid type: floating point `100.0`, expected u16"},
      {r.set("scale", "70000").text(), "invalid value: integer `70000`, expected u16"},
      {r.set("scale", "null").text(), "invalid type: null, expected u16"},
      {r.set("fit_to", "[1]").text(), "invalid length 1, expected a tuple of size 2"},
      {r.set("orientation", "\"landscape\"").text(),
       "unknown variant `landscape`, expected `Portrait` or `Landscape`"},
      {r.drop("paper").text(), "missing field `paper`"},
      {r.drop("header").drop("margins").text(), "missing field `margins`"},
      {r.text().substr(0, r.text().size() - 1) + R"(,"paper":"A4"})", "duplicate field `paper`"},
      {"\"A4\"", "invalid type: string \"A4\", expected struct PrintSettings"},
      {R"(["Portrait","A4",[0.7,0.7,0.75,0.75,0.3,0.3],null,null,null,100,null,false,false,false,false,"","",[]])",
       "invalid length 15, expected struct PrintSettings with 24 elements"},
  });

  // Integers as margins, breaks kept in order with repeats, the one-key orientation form and an
  // unknown key of any kind.
  std::string text = r.set("margins", "[1,1,1,1,0,0]")
                         .set("row_breaks", "[30,10,30]")
                         .set("orientation", R"({"Landscape":null})")
                         .set("fit_to", "[1,0]")
                         .set("scale", "5")
                         .set("future", R"({"a":[1,{"b":null}]})")
                         .text();
  // Margins given as integers come back as floats, and row breaks keep their order and repeats.
  // The one-key form {"Landscape":null} is written back as a plain string, and fit_to [1,0] keeps
  // its zero. The unknown key "future", however deeply nested, is skipped and never written.
  std::string out = outcome<PrintSettings>(text);
  EXPECT_NE(out.find(R"("orientation":"Landscape")"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("margins":[1.0,1.0,1.0,1.0,0.0,0.0])"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("row_breaks":[30,10,30])"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("fit_to":[1,0])"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("scale":5,)"), std::string::npos) << out;
  EXPECT_EQ(out.find("future"), std::string::npos) << out;
}

// A positional array of 16 elements is enough. The eight trailing fields default, so
// hf_scale_with_doc comes back true, and the pair [0,1] in the fifth slot becomes title_rows.
TEST(PageSetup, ArrayFormAndReplyValue) {
  // 16 elements: the eight last keys take their defaults.
  std::string sixteen = R"(["Portrait","A4",[0.7,0.7,0.75,0.75,0.3,0.3],null,[0,1],null,100,null,)"
                        R"(false,false,false,false,"","",[],[]])";
  auto read = from_json_text<PrintSettings>(sixteen);
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(read->title_rows, std::make_pair(0u, 1u));
  EXPECT_TRUE(read->hf_scale_with_doc);

  // to_json_value gives an nlohmann::json object. Its default map keeps keys sorted by name, so
  // the first key is the alphabetically smallest, center_h, not the first field written.
  nlohmann::json reply = to_json_value<PrintSettings>(PrintSettings{});
  EXPECT_EQ(reply.begin().key(), "center_h");
  EXPECT_EQ(reply.size(), 24u);
  // The first margin equals a float 0.7 widened to double, not the literal 0.7, so margins are
  // carried at float precision. 0.75 is exact in both types and so matches its literal.
  EXPECT_EQ(reply["margins"][0].get<double>(), static_cast<double>(0.7f));
  EXPECT_EQ(reply["margins"][2].get<double>(), 0.75);
  EXPECT_TRUE(reply["print_area"].is_null());
  PrintSettings with_area;
  with_area.print_area = RangeRef{{0, 0}, {kLastRow, 2}};
  // The largest row number must survive intact as the end row of print_area, with no clamping.
  EXPECT_EQ(to_json_value<PrintSettings>(with_area)["print_area"]["end"]["row"].get<uint32_t>(), kLastRow);
}

// ---- protection and edit ranges -----------------------------------------------------------------

const Obj kFlags{{{"select_locked", "true"},
                  {"select_unlocked", "true"},
                  {"format_cells", "false"},
                  {"format_columns", "false"},
                  {"format_rows", "false"},
                  {"insert_columns", "false"},
                  {"insert_rows", "false"},
                  {"delete_columns", "false"},
                  {"delete_rows", "false"},
                  {"sort", "false"},
                  {"autofilter", "false"}}};

// Eleven flags are required. An empty object reports the first one, and dropping sort and
// autofilter reports sort. password and password_hash may be left out, and a null password is not
// written back.
TEST(Protection, SheetProtectionForms) {
  const std::string flags = kFlags.text();
  // Lets an expected output start with an extra key followed by the same flags.
  const std::string flags_body = flags.substr(1);  // without "{"
  // password_hash is a u64. -1 is out of range, and 1.5 is refused as a float. 1e3 is refused as
  // the float 1000.0, and 2^64 overflows into a float before the type check. The unknown key
  // "objects" is dropped.
  run_cases<SheetProtection>({
      {"{}", "missing field `select_locked`"},
      {kFlags.drop("sort").drop("autofilter").text(), "missing field `sort`"},
      {flags, flags},
      {kFlags.set("password", "null").text(), flags},
      {kFlags.set("password_hash", "0").text(), R"({"password_hash":0,)" + flags_body},
      {kFlags.set("password_hash", "-1").text(), "invalid value: integer `-1`, expected u64"},
      {kFlags.set("password_hash", "1.5").text(), "invalid type: floating point `1.5`, expected u64"},
      {kFlags.set("password_hash", "1e3").text(), "invalid type: floating point `1000.0`, expected u64"},
      {kFlags.set("password_hash", "18446744073709551616").text(),
       "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {kFlags.set("sort", "1").text(), "invalid type: integer `1`, expected a boolean"},
      {kFlags.set("sort", "null").text(), "invalid type: null, expected a boolean"},
      {kFlags.set("sort", "\"true\"").text(), "invalid type: string \"true\", expected a boolean"},
      {kFlags.set("objects", "true").text(), flags},
      {flags.substr(0, flags.size() - 1) + R"(,"sort":false})", "duplicate field `sort`"},
      {R"({"password":null,"password":null})", "duplicate field `password`"},
      {"[]", "invalid length 2, expected struct SheetProtection with 13 elements"},
      {kFlags.set("password", R"({"Legacy":52428})").text(), R"({"password":{"Legacy":52428},)" + flags_body},
  });
}

// Legacy wraps a u16, so 65535 passes and 65536 fails. Iterated is a four-field struct variant. A
// bare string naming either one is refused because both carry data.
TEST(Protection, PasswordHashes) {
  // The hash field is carried as plain text and is not decoded, so "not base64!" round-trips
  // unchanged.
  const std::string iterated =
      R"({"Iterated":{"algorithm":"SHA-512","hash":"not base64!","salt":"c2FsdA==","spin_count":100000}})";
  // An extra key inside Iterated is dropped. An object naming two variants at once gets only the
  // generic "expected value" message.
  run_cases<PasswordHash>(
      {
          {R"({"Legacy":65535})", R"({"Legacy":65535})"},
          {R"({"Legacy":65536})", "invalid value: integer `65536`, expected u16"},
          {"\"Legacy\"", "invalid type: unit variant, expected newtype variant"},
          {"\"Iterated\"", "invalid type: unit variant, expected struct variant"},
          {"\"Plain\"", "unknown variant `Plain`, expected `Legacy` or `Iterated`"},
          {iterated, iterated},
          {R"({"Iterated":{"algorithm":"SHA-512","hash":"","spin_count":1}})", "missing field `salt`"},
          {R"({"Iterated":{"algorithm":"a","hash":"b","salt":"c","spin_count":1,"extra":[]}})",
           R"({"Iterated":{"algorithm":"a","hash":"b","salt":"c","spin_count":1}})"},
          {R"({"Iterated":["a","b","c"]})",
           "invalid length 3, expected struct variant PasswordHash::Iterated with 4 elements"},
          {R"({"Legacy":1,"Iterated":{}})", "expected value"},
      });
}

// password is always written, as null when absent. security_descriptor is written only when
// non-null, so an explicit null disappears on write-back. The three-element array is accepted even
// though the two-element message quotes four elements.
TEST(Protection, EditRanges) {
  run_cases<EditRange>({
      {R"({"title":"Budget","ranges":[]})", R"({"title":"Budget","ranges":[],"password":null})"},
      {R"({"ranges":[]})", "missing field `title`"},
      {R"({"title":"a","ranges":[],"security_descriptor":null})", R"({"title":"a","ranges":[],"password":null})"},
      {R"({"title":"a","ranges":[],"security_descriptor":"O:BA"})",
       R"({"title":"a","ranges":[],"password":null,"security_descriptor":"O:BA"})"},
      {R"(["a",[]])", "invalid length 2, expected struct EditRange with 4 elements"},
      {R"(["a",[],null])", R"({"title":"a","ranges":[],"password":null})"},
  });
}

// ---- tables and filters --------------------------------------------------------------------------

const Obj kTable{{{"id", "1"},
                  {"name", "\"Sales\""},
                  {"range", R"({"start":{"row":0,"col":0},"end":{"row":4,"col":1}})"},
                  {"header_row", "true"},
                  {"totals_row", "false"},
                  {"columns", R"([{"name":"A","totals":"Sum"}])"},
                  {"style", "\"TableStyleMedium2\""},
                  {"banded_rows", "true"},
                  {"banded_cols", "false"},
                  {"first_col", "false"},
                  {"last_col", "false"},
                  {"filter_button", "true"}}};

// Each table column writes its four optional fields as null. The filter list defaults to empty,
// and table_type and connection_id default to null.
TEST(Tables, TableRecord) {
  const std::string written =
      R"({"id":1,"name":"Sales","range":{"start":{"row":0,"col":0},"end":{"row":4,"col":1}},"header_row":true,)"
      R"("totals_row":false,"columns":[{"name":"A","totals":"Sum","totals_label":null,"formula":null,)"
      R"("unique_name":null,"xml":null}],"style":"TableStyleMedium2","banded_rows":true,"banded_cols":false,)"
      R"("first_col":false,"last_col":false,"filter_button":true,"filter":[],"table_type":null,)"
      R"("connection_id":null})";
  // id is a u32: -1 and 2^32 are out of range, and 1.0 is refused as a float. totals also accepts
  // the one-key form {"Sum":null} and writes back the plain string. Each filter entry is a
  // two-element [column, criterion] pair, so a single element, a map or a third element are all
  // refused.
  run_cases<Table>({
      {kTable.text(), written},
      {kTable.drop("style").drop("banded_rows").text(), "missing field `style`"},
      {kTable.set("filter", "null").text(), "invalid type: null, expected a sequence"},
      {kTable.set("id", "-1").text(), "invalid value: integer `-1`, expected u32"},
      {kTable.set("id", "4294967296").text(), "invalid value: integer `4294967296`, expected u32"},
      {kTable.set("id", "1.0").text(), "invalid type: floating point `1.0`, expected u32"},
      {kTable.set("columns", R"([{"name":"A","totals":{"Sum":null}}])").text(), written},
      {kTable.set("filter", R"([[0]])").text(), "invalid length 1, expected a tuple of size 2"},
      {kTable.set("filter", R"([{"a":1}])").text(), "invalid type: map, expected a tuple of size 2"},
      {kTable.set("filter", R"([[0,{"AboveAverage":true},1]])").text(), "trailing characters"},
      {kTable.array(11), "invalid length 11, expected struct Table with 15 elements"},
  });
  // Two criteria on one column are both kept, in order.
  std::string two = kTable.set("filter", R"([[1,{"AboveAverage":true}],[1,{"FillColor":"Auto"}]])").text();
  // Two criteria on the same column index are neither merged nor deduplicated.
  EXPECT_NE(outcome<Table>(two).find(
                R"("filter":[[1,{"AboveAverage":true}],[1,{"FillColor":"Auto"}]])"),
            std::string::npos);
}

TEST(Tables, ColumnsXmlAndAutofilter) {
  // The positional form accepts four of the six TableColumn elements but refuses three. An xml
  // block without denormalized is refused.
  run_cases<TableColumn>({
      {R"(["A","None",null,null])",
       R"({"name":"A","totals":"None","totals_label":null,"formula":null,"unique_name":null,"xml":null})"},
      {R"(["A","None",null])", "invalid length 3, expected struct TableColumn with 6 elements"},
      {R"({"name":"A","totals":"CountNumbers"})",
       "unknown variant `CountNumbers`, expected one of `None`, `Average`, `Count`, `CountNums`, `Max`, `Min`, "
       "`Sum`, `StdDev`, `Var`, `Custom`"},
      {R"({"name":"A","totals":"None","xml":{"map_id":1,"xpath":"/a","data_type":"string"}})",
       "missing field `denormalized`"},
  });
  // A range may be written as [[row,col],[row,col]] and is written back as an object. A start
  // below or right of its end is refused with the custom range message.
  run_cases<AutoFilter>({
      {R"({"range":{"start":{"row":0,"col":1},"end":{"row":9,"col":3}}})", "missing field `criteria`"},
      {R"({"range":[[9,1],[0,3]],"criteria":[]})",
       "invalid value: a range ending above or left of its start, expected a range from its top-left to its "
       "bottom-right cell"},
      {R"({"range":[[0,1],[9,3]],"criteria":[]})",
       R"({"range":{"start":{"row":0,"col":1},"end":{"row":9,"col":3}},"criteria":[]})"},
  });
}

TEST(Tables, FilterCriteria) {
  // Values also reads as a [values, blanks] pair, and Custom fills b with null. Top10 count
  // reaches the u32 maximum. A bare variant name is refused for every variant that carries data.
  // Two keys, or an array, give only "expected value".
  run_cases<FilterCriterion>({
      {R"({"Values":{"values":["East"],"blanks":true}})", R"({"Values":{"values":["East"],"blanks":true}})"},
      {R"({"Values":[["East","West"],false]})", R"({"Values":{"values":["East","West"],"blanks":false}})"},
      {R"({"Custom":{"a":[">","10"],"and":true}})", R"({"Custom":{"a":[">","10"],"b":null,"and":true}})"},
      {R"({"Custom":{"b":null}})", "missing field `a`"},
      {R"({"Top10":{"bottom":false,"percent":true}})", "missing field `count`"},
      {R"({"Top10":{"bottom":true,"percent":false,"count":4294967295}})",
       R"({"Top10":{"bottom":true,"percent":false,"count":4294967295}})"},
      {R"({"AboveAverage":false})", R"({"AboveAverage":false})"},
      {R"({"FontColor":{"Rgb":255}})", R"({"FontColor":{"Rgb":255}})"},
      {R"({"Icon":{"set":"3Arrows"}})", R"({"Icon":{"set":"3Arrows","id":null}})"},
      {R"("Values")", "invalid type: unit variant, expected struct variant"},
      {R"("AboveAverage")", "invalid type: unit variant, expected newtype variant"},
      {R"("Colour")",
       "unknown variant `Colour`, expected one of `Values`, `Custom`, `Top10`, `AboveAverage`, `FillColor`, "
       "`FontColor`, `Icon`"},
      {R"({"AboveAverage":true,"Top10":{}})", "expected value"},
      {"[]", "expected value"},
  });
}

// ---- pivot tables ---------------------------------------------------------------------------------

TEST(Pivots, DefaultsAndFaults) {
  // Every pivot field has a default, so {} and [] both read as this record.
  const std::string defaults =
      R"({"id":0,"name":"PivotTable1","source":"","anchor":{"row":0,"col":0},"rows":[],"columns":[],)"
      R"("values":[],"filters":[],"layout":"Compact","grand_totals_rows":true,"grand_totals_cols":true,)"
      R"("subtotals":true,"subtotals_top":true,"style":"PivotStyleLight16","show_headers":true,)"
      R"("last_range":null,"calculated_fields":[],"values_on_rows":false,"values_position":null})";
  std::string seven = defaults;
  // 27 is the length of "id":0,"name":"PivotTable1": 7 characters for "id":0, plus 20 for the name
  // pair.
  seven.replace(seven.find(R"("id":0,"name":"PivotTable1")"), 27, R"("id":7,"name":"Sales")");
  // The positional form may stop early, as [7,"Sales"] shows. The 20-element array has one more
  // element than the 19 fields, so the last one is reported as trailing characters.
  // values_position is a usize and refuses -1.
  run_cases<PivotTable>({
      {"{}", defaults},
      {"[]", defaults},
      {R"([7,"Sales"])", seven},
      {R"([0,"n","",[0,0],[],[],[],[],"Compact",true,true,true,true,"s",true,null,[],false,null,1])",
       "trailing characters"},
      {R"({"x":{"nested":[1,2,{"deep":null}]},"id":7,"name":"Sales"})", seven},
      {R"({"id":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"id":3.5})", "invalid type: floating point `3.5`, expected u32"},
      {R"({"layout":"compact"})", "unknown variant `compact`, expected one of `Compact`, `Outline`, `Tabular`"},
      {R"({"rows":null})", "invalid type: null, expected a sequence"},
      {R"({"name":null})", "invalid type: null, expected a string"},
      {R"({"values_position":-1})", "invalid value: integer `-1`, expected usize"},
      {R"({"id":1,"id":1})", "duplicate field `id`"},
  });
  // values_position takes values well past the other counts, and id takes the u32 maximum
  // 4294967295 without error.
  auto big = from_json_text<PivotTable>(R"({"values_position":1000,"id":4294967295,"layout":"Tabular"})");
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->values_position, 1000u);
  EXPECT_EQ(big->id, 4294967295u);
}

TEST(Pivots, FieldRecords) {
  // Every field of these pivot records is optional, as {} shows. The value functions list
  // CountNumbers where table totals use CountNums, so each spelling is refused by the other type.
  run_cases<PivotField>({{"{}", R"({"source_col":"","sort":"Asc","date_group":"None","collapsed_items":[]})"}});
  run_cases<PivotValue>({
      {"{}", R"({"source_col":"","func":"Sum","name":"","show_as":"Normal","number_format":null})"},
      {R"({"number_format":""})", R"({"source_col":"","func":"Sum","name":"","show_as":"Normal","number_format":""})"},
      {R"({"func":"CountNums"})",
       "unknown variant `CountNums`, expected one of `Sum`, `Count`, `Average`, `Max`, `Min`, `Product`, "
       "`CountNumbers`, `StdDev`, `StdDevP`, `Var`, `VarP`"},
  });
  run_cases<PivotFilter>({
      {"{}", R"({"source_col":"","selected":null})"},
      {R"({"selected":[]})", R"({"source_col":"","selected":[]})"},
  });
  // A calculated field may be a positional [name, formula] pair.
  run_cases<PivotCalcField>({{R"(["Tax","=Sales*0.1"])", R"({"name":"Tax","formula":"=Sales*0.1"})"}});
}

// ---- charts -------------------------------------------------------------------------------------------

TEST(Charts, TrendlinesAndKinds) {
  // Integer forward and backward values are written back as floats. The optional fields come back
  // as null.
  const std::string linear =
      R"({"kind":"Linear","name":null,"forward":0.0,"backward":0.0,"intercept":null,"display_equation":false,)"
      R"("display_r_squared":false,"color":null,"width":null,"dash":null})";
  // kind accepts both the plain string and the one-key object with null. A nine-element array is
  // refused against ten fields.
  run_cases<Trendline>(
      {
          {R"({"kind":"Linear","forward":0,"backward":0,"display_equation":false,"display_r_squared":false})",
           linear},
          {R"({"kind":{"Linear":null},"forward":0,"backward":0,"display_equation":false,"display_r_squared":false})",
           linear},
          {R"({"kind":"Linear","backward":0})", "missing field `forward`"},
          {R"(["Linear",null,0,0,null,false,false,null,null])",
           "invalid length 9, expected struct Trendline with 10 elements"},
      },
      Trendline{});
  // Polynomial carries a u8 and MovingAverage a u32, so 256 and 2^32 are refused. Power has no
  // data and reads as a plain string. Variant names are case-sensitive. init is passed explicitly
  // as a Linear kind.
  run_cases<TrendlineKind>(
      {
          {R"("Polynomial")", "invalid type: unit variant, expected newtype variant"},
          {R"({"Polynomial":3})", R"({"Polynomial":3})"},
          {R"({"Polynomial":256})", "invalid value: integer `256`, expected u8"},
          {R"({"Polynomial":2.5})", "invalid type: floating point `2.5`, expected u8"},
          {R"({"MovingAverage":4294967295})", R"({"MovingAverage":4294967295})"},
          {R"({"MovingAverage":4294967296})", "invalid value: integer `4294967296`, expected u32"},
          {R"("Power")", R"("Power")"},
          {R"("power")",
           "unknown variant `power`, expected one of `Linear`, `Exponential`, `Logarithmic`, `Polynomial`, "
           "`Power`, `MovingAverage`"},
      },
      TrendlineKind(TrendlineKind::Linear{}));
}

TEST(Charts, SeriesAnchorsAndCharts) {
  // The written series: unset optional fields are null, smooth is false and trendlines is empty.
  const std::string series =
      R"({"name":null,"categories":null,"values":"Sheet1!$B$2:$B$5","bubble_sizes":null,"color":null,)"
      R"("secondary":false,"kind":null,"smooth":false,"trendlines":[]})";
  // Seven positional elements suffice and six do not. kind names are case-sensitive, so pie is
  // refused. A trendlines value of null is refused instead of being read as empty.
  run_cases<Series>({
      {R"({"values":"Sheet1!$B$2:$B$5","secondary":false})", series},
      {R"({"name":"x"})", "missing field `values`"},
      {R"([null,null,"Sheet1!$B$2:$B$5",null,null,false,null])", series},
      {R"([null,null,"v",null,null,false])", "invalid length 6, expected struct Series with 9 elements"},
      {R"({"values":"v","secondary":false,"kind":"pie"})",
       "unknown variant `pie`, expected one of `ColumnClustered`, `ColumnStacked`, `ColumnStacked100`, "
       "`BarClustered`, `BarStacked`, `BarStacked100`, `Line`, `LineMarkers`, `LineStacked`, `Pie`, `Doughnut`, "
       "`Area`, `AreaStacked`, `Scatter`, `ScatterLines`, `Bubble`, `Radar`, `Histogram`, `Waterfall`, `Funnel`, "
       "`Treemap`, `Sunburst`, `BoxWhisker`, `Stock`, `Combo`"},
      {R"({"values":"v","secondary":false,"trendlines":null})", "invalid type: null, expected a sequence"},
  });
  // cell also reads as [row, col], and mode defaults to MoveAndSize. A five-element positional
  // form is enough, and four is not. The row must be below 1048576 and the column below 16384,
  // each with its own message.
  run_cases<Anchor>({
      {R"({"cell":{"row":1,"col":2},"dx":0,"dy":0,"width":10,"height":5})", kAnchor},
      {R"({"cell":[1,2],"dx":-3,"dy":0.5,"width":1,"height":1,"mode":"Absolute"})",
       R"({"cell":{"row":1,"col":2},"dx":-3.0,"dy":0.5,"width":1.0,"height":1.0,"mode":"Absolute"})"},
      {R"({"cell":[1,2],"dx":0,"dy":0})", "missing field `width`"},
      {R"([[1,2],0,0,10,5])", kAnchor},
      {R"([[1,2],0,0,10])", "invalid length 4, expected struct Anchor with 6 elements"},
      {R"({"cell":[1048576,2],"dx":0,"dy":0,"width":1,"height":1})",
       "invalid value: integer `1048576`, expected a row number below 1048576"},
      {R"({"cell":[1048575,16384],"dx":0,"dy":0,"width":1,"height":1})",
       "invalid value: integer `16384`, expected a column number below 16384"},
      {R"({"cell":[1,2],"dx":0,"dy":0,"width":1,"height":1,"mode":"moveOnly"})",
       "unknown variant `moveOnly`, expected one of `MoveAndSize`, `MoveOnly`, `Absolute`"},
  });
  // Fourteen keys in the written order. title and pivot are the ones that may be left out, and
  // they come back as null.
  const Obj chart{{{"id", "3"},
                   {"kind", "\"Pie\""},
                   {"anchor", kAnchor},
                   {"title", "null"},
                   {"series", "[]"},
                   {"legend", "\"Right\""},
                   {"data_labels", "false"},
                   {"gridlines", "true"},
                   {"style", "1"},
                   {"x_title", "null"},
                   {"y_title", "null"},
                   {"source", "\"Sheet1!A1:D7\""},
                   {"by_rows", "false"},
                   {"pivot", "null"}}};
  // The unknown key "x" is dropped. A 13-element positional form reads as the full chart, and 12
  // is refused. A scalar is refused before any fields are checked.
  run_cases<Chart>({
      {chart.drop("title").drop("pivot").set("x", "{}").text(), chart.text()},
      {chart.array(13), chart.text()},
      {chart.array(12), "invalid length 12, expected struct Chart with 14 elements"},
      {chart.drop("legend").drop("series").text(), "missing field `series`"},
      {"1", "invalid type: integer `1`, expected struct Chart"},
  });
}

// ---- pictures, shapes, sparklines, slicers ---------------------------------------------------------

TEST(Drawings, ImagesAndShapes) {
  // Image data is base64. Unpadded input is written back padded, and a newline inside is skipped.
  // A data-URL prefix is refused, while an empty string reads and writes unchanged. Four
  // positional elements are too few.
  run_cases<Image>({
      {R"({"id":1,"anchor":)" + kAnchor + R"(,"data":"AQ","mime":"image/png","alt":""})",
       R"({"id":1,"anchor":)" + kAnchor + R"(,"data":"AQ==","mime":"image/png","alt":""})"},
      {R"({"id":1,"anchor":)" + kAnchor + R"(,"data":"AQID\nBA","mime":"image/png","alt":""})",
       R"({"id":1,"anchor":)" + kAnchor + R"(,"data":"AQIDBA==","mime":"image/png","alt":""})"},
      {R"({"id":1,"anchor":)" + kAnchor + R"(,"data":"data:image/png;base64,AQ==","mime":"","alt":""})",
       "invalid base64"},
      {R"({"id":1,"anchor":)" + kAnchor + R"(,"data":"","mime":"","alt":""})",
       R"({"id":1,"anchor":)" + kAnchor + R"(,"data":"","mime":"","alt":""})"},
      {R"([1,)" + kAnchor + R"(,"","image/png"])", "invalid length 4, expected struct Image with 5 elements"},
  });
  // The default ShapeFormat text, written whenever format is absent or empty.
  const std::string default_format =
      R"({"no_line":false,"font_size":null,"bold":false,"italic":false,"font":null,"text_color":null,)"
      R"("text_outline":null,"align":null,"anchor":null})";
  const std::string shape_head = R"({"id":2,"kind":"TextBox","anchor":)" + kAnchor + R"(,"fill":"Auto","line":"Auto","text":"Hi")";
  // format may be left out or given as {}, and both write the default. An explicit null is
  // refused. The first missing required field after kind is anchor.
  run_cases<Shape>({
      {shape_head + "}", shape_head + R"(,"format":)" + default_format + "}"},
      {shape_head + R"(,"format":{}})", shape_head + R"(,"format":)" + default_format + "}"},
      {shape_head + R"(,"format":null})", "invalid type: null, expected struct ShapeFormat"},
      {R"({"id":2,"kind":"Ink"})", "missing field `anchor`"},
  });
  // A positional [true] sets only no_line. text_outline is a [color, width] pair, so one element
  // is refused. An integer font_size is written back as a float.
  run_cases<ShapeFormat>({
      {"[true]", R"({"no_line":true,"font_size":null,"bold":false,"italic":false,"font":null,"text_color":null,)"
                 R"("text_outline":null,"align":null,"anchor":null})"},
      {R"({"text_outline":[{"Rgb":0},1.5],"align":"Center","font_size":11})",
       R"({"no_line":false,"font_size":11.0,"bold":false,"italic":false,"font":null,"text_color":null,)"
       R"("text_outline":[{"Rgb":0},1.5],"align":"Center","anchor":null})"},
      {R"({"text_outline":[{"Rgb":0}]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"bold":true,"bold":true})", "duplicate field `bold`"},
  });
}

TEST(Drawings, SparklinesAndSlicers) {
  // The source is carried as text and not parsed as a range, so "not a range" round-trips. markers
  // is required.
  run_cases<Sparkline>({
      {R"({"cell":[0,5],"source":"not a range","kind":"WinLoss","color":"Auto","markers":true})",
       R"({"cell":{"row":0,"col":5},"source":"not a range","kind":"WinLoss","color":"Auto","markers":true})"},
      {R"({"cell":[0,5],"source":"B2:M2","kind":"Line","color":"Auto"})", "missing field `markers`"},
  });
  // selected defaults to null and is written before columns, while an explicit empty list is kept
  // as empty.
  const std::string slicer_head = R"({"id":9,"table":"Sales","column":"Region","caption":"Region","anchor":)" + kAnchor;
  // id is a u32 and refuses 1.0. Six positional elements are short of seven.
  run_cases<Slicer>({
      {slicer_head + R"(,"columns":1})", slicer_head + R"(,"selected":null,"columns":1})"},
      {slicer_head + R"(,"selected":[],"columns":2})", slicer_head + R"(,"selected":[],"columns":2})"},
      {R"({"id":9,"table":"t","column":"c","anchor":)" + kAnchor + R"(,"columns":1})", "missing field `caption`"},
      {R"({"id":1.0})", "invalid type: floating point `1.0`, expected u32"},
      {R"([9,"t","c","cap",)" + kAnchor + R"(,null])", "invalid length 6, expected struct Slicer with 7 elements"},
  });
}

// ---- conditional formats and validation --------------------------------------------------------------

TEST(CondFormats, RulesAndThresholds) {
  const std::string s = kStyle;
  // A CellIs without b gets null. A misspelled key inside DataBar is ignored as unknown, so the
  // real gradient key is reported missing. A ColorScale stop is a [value, color] pair. IconSet set
  // names and TimePeriod period names are not checked against a list, as NoSuchSet and someday
  // round-trip.
  run_cases<CfRule>(
      {
          {R"({"Blanks":{"style":)" + s + "}}", R"({"Blanks":{"style":)" + s + "}}"},
          {R"("Blanks")", "invalid type: unit variant, expected struct variant"},
          {R"({"CellIs":{"op":"Greater","a":"5","style":)" + s + "}}",
           R"({"CellIs":{"op":"Greater","a":"5","b":null,"style":)" + s + "}}"},
          {R"({"CellIs":["Between","1",null]})",
           "invalid length 3, expected struct variant CfRule::CellIs with 4 elements"},
          {R"({"CellIs":{"op":"greater","a":"5","style":)" + s + "}}",
           "unknown variant `greater`, expected one of `Between`, `NotBetween`, `Equal`, `NotEqual`, `Greater`, "
           "`Less`, `GreaterOrEqual`, `LessOrEqual`"},
          {R"({"DataBar":{"min":"Min","max":{"Max":null},"color":"Auto","show_value":true,"grdient":1}})",
           "missing field `gradient`"},
          {R"({"Blanks":{"style":)" + s + R"(},"Errors":{"style":)" + s + "}}", "expected value"},
          {R"({"Top10":{"bottom":false,"percent":false,"rank":4294967296,"style":)" + s + "}}",
           "invalid value: integer `4294967296`, expected u32"},
          {R"({"AboveAverage":{"below":false,"equal":false,"std_dev":256,"style":)" + s + "}}",
           "invalid value: integer `256`, expected u8"},
          {R"({"AboveAverage":{"below":false,"equal":false,"std_dev":2.0,"style":)" + s + "}}",
           "invalid type: floating point `2.0`, expected u8"},
          {R"({"ColorScale":{"stops":[]}})", R"({"ColorScale":{"stops":[]}})"},
          {R"({"ColorScale":{"stops":[["Min","Auto",1]]}})", "trailing characters"},
          {R"({"ColorScale":{"stops":[["Min",{"Rgb":255}],[{"Number":5},"Auto"]]}})",
           R"({"ColorScale":{"stops":[["Min",{"Rgb":255}],[{"Number":5.0},"Auto"]]}})"},
          {R"({"IconSet":{"set":"NoSuchSet","thresholds":[],"reverse":false,"show_value":true}})",
           R"({"IconSet":{"set":"NoSuchSet","thresholds":[],"reverse":false,"show_value":true}})"},
          {R"({"TimePeriod":{"period":"someday","style":)" + s + "}}",
           R"({"TimePeriod":{"period":"someday","style":)" + s + "}}"},
      });
  // Min reads from a plain string or from a one-key object with null, and both write the plain
  // string. An integer Percent is written as 50.0. A bare Percent is refused because it carries a
  // value.
  run_cases<CfValueKind>(
      {
          {R"("Min")", R"("Min")"},
          {R"({"Min":null})", R"("Min")"},
          {R"({"Percent":50})", R"({"Percent":50.0})"},
          {R"({"Formula":"=$A$1"})", R"({"Formula":"=$A$1"})"},
          {R"("Percent")", "invalid type: unit variant, expected newtype variant"},
          {R"("Median")",
           "unknown variant `Median`, expected one of `Min`, `Max`, `Number`, `Percent`, `Percentile`, `Formula`"},
      });
  // The written CondFormat key order is ranges, rule, priority, stop_if_true. Three positional
  // elements are refused.
  const std::string cf = R"({"ranges":[],"rule":{"Blanks":{"style":)" + s + R"(}},"priority":1,"stop_if_true":false})";
  run_cases<CondFormat>(
      {
          {cf, cf},
          {R"({"ranges":[],"priority":1,"stop_if_true":false})", "missing field `rule`"},
          {R"([[],{"Blanks":{"style":)" + s + R"(}},1])",
           "invalid length 3, expected struct CondFormat with 4 elements"},
      });
}

TEST(CondFormats, ReplyValues) {
  CfRule::Top10 top;
  top.rank = 10;
  // A default-built Top10 variant with only rank set, turned into a reply value keyed by the
  // variant name.
  nlohmann::json v = to_json_value<CfRule>(CfRule(top));
  ASSERT_TRUE(v.contains("Top10"));
  std::vector<std::string> keys;
  for (auto it = v["Top10"].begin(); it != v["Top10"].end(); ++it) keys.push_back(it.key());
  // These keys are also in alphabetical order, which the nlohmann::json default map imposes, so
  // this checks the set of keys and not the writer's field order.
  EXPECT_EQ(keys, (std::vector<std::string>{"bottom", "percent", "rank", "style"}));
  // A data-free variant becomes a plain JSON string, and Percent keeps its number as a float when
  // dumped.
  EXPECT_EQ(to_json_value<CfValueKind>(CfValueKind(CfValueKind::Max{})), "Max");
  EXPECT_EQ(to_json_value<CfValueKind>(CfValueKind(CfValueKind::Percent{50})).dump(), R"({"Percent":50.0})");
}

TEST(Validations, Rules) {
  // Fourteen keys in the written order. f2 is the only one that may be left out.
  const Obj rule{{{"ranges", "[]"},
                  {"kind", "\"Any\""},
                  {"op", "\"Between\""},
                  {"f1", "\"\""},
                  {"f2", "null"},
                  {"allow_blank", "true"},
                  {"in_cell_dropdown", "true"},
                  {"input_title", "\"\""},
                  {"input_message", "\"\""},
                  {"show_input", "true"},
                  {"error_title", "\"\""},
                  {"error_message", "\"\""},
                  {"error_style", "\"Stop\""},
                  {"show_error", "true"}}};
  // A missing f2 comes back as null, and the one-key kind form is written back as the plain
  // string. The unknown added_later key is dropped. Thirteen positional elements are refused, and
  // fourteen read as the full rule.
  run_cases<Validation>({
      {rule.drop("f2").text(), rule.text()},
      {rule.text(), rule.text()},
      {rule.drop("op").text(), "missing field `op`"},
      {rule.drop("kind").drop("show_error").text(), "missing field `kind`"},
      {rule.set("kind", "\"whole\"").text(),
       "unknown variant `whole`, expected one of `Any`, `Whole`, `Decimal`, `List`, `Date`, `Time`, "
       "`TextLength`, `Custom`"},
      {rule.set("kind", R"({"Whole":null})").text(), rule.set("kind", "\"Whole\"").text()},
      {rule.set("added_later", "[1]").text(), rule.text()},
      {rule.array(13), "invalid length 13, expected struct Validation with 14 elements"},
      {rule.array(14), rule.text()},
  });
}

}  // namespace
}  // namespace tabryn::json
