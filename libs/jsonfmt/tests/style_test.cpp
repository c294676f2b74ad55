// Enumerations, colours, styles and the theme: file text both ways, and values in memory.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "enums.h"
#include "style_json.h"
#include "tabryn/jsonfmt/records.h"
#include "tabryn/jsonfmt/value_text.h"

namespace tabryn::json {
namespace {

// Reads the text as one whole document through the unit-enum codec and returns either the
// variant's name or the error text. The name table is thus tested both ways: a name reads to a
// value, and that value maps back to the same name.
template <class E>
std::string enum_result(std::string_view text) {
  JsonReader rd(text);
  E e{};
  if (!read_document(rd, [&](JsonReader& r) { return detail::UnitEnumCodec<E>::read(r, e); })) {
    // The reader's position is settled before the message is taken. Every expected text below ends
    // with a line and column.
    rd.fix_position();
    return rd.error().text();
  }
  return std::string(detail::enum_name(e));
}

// Both file forms are accepted: a bare string, and an object with a single key whose value is
// null. Names are matched exactly, with no case folding and no trimming. The column points at the
// last character of the offending token.
TEST(Enumerations, NamesFormsAndFaults) {
  EXPECT_EQ(enum_result<SheetVisibility>("\"VeryHidden\""), "VeryHidden");
  EXPECT_EQ(enum_result<SheetVisibility>("{\"Hidden\": null}"), "Hidden");
  // `"visible"` is nine characters, so column 9 is its closing quote. Lower case does not match
  // `Visible`.
  EXPECT_EQ(enum_result<SheetVisibility>("\"visible\""),
            "unknown variant `visible`, expected one of `Visible`, `Hidden`, `VeryHidden` at line 1 column 9");
  // The leading space is kept as part of the name, which makes the token ten characters long and
  // puts the error at column 10.
  EXPECT_EQ(enum_result<SheetVisibility>("\" Visible\""),
            "unknown variant ` Visible`, expected one of `Visible`, `Hidden`, `VeryHidden` at line 1 column 10");
  // Each type keeps its own spelling. ViewMode's names start in lower case, so `pageLayout` is the
  // exact name here.
  EXPECT_EQ(enum_result<ViewMode>("\"pageLayout\""), "pageLayout");
  // A type with two names says "expected `A` or `B`". Longer tables say "expected one of".
  EXPECT_EQ(enum_result<Orientation>("\"portrait\""),
            "unknown variant `portrait`, expected `Portrait` or `Landscape` at line 1 column 10");
  // The payload of the object form must be null. The column, 12, is where the `0` sits after
  // `{"Hidden": `.
  EXPECT_EQ(enum_result<SheetVisibility>("{\"Hidden\": 0}"),
            "invalid type: integer `0`, expected unit at line 1 column 12");
  EXPECT_EQ(enum_result<SheetVisibility>("{\"Hidden\": false}"),
            "invalid type: boolean `false`, expected unit at line 1 column 16");
  // An object with no key has no variant, and the error lands on its closing brace at column 2.
  EXPECT_EQ(enum_result<SheetVisibility>("{}"), "expected value at line 1 column 2");
  // Reading stops once the first payload is done. Column 15 is the last letter of the first
  // `null`, just before the comma that would start a second key.
  EXPECT_EQ(enum_result<SheetVisibility>("{\"Hidden\": null, \"Visible\": null}"),
            "expected value at line 1 column 15");
  // The key is checked against the table before its payload is looked at. Column 8 is the closing
  // quote of `"Bogus"`.
  EXPECT_EQ(enum_result<SheetVisibility>("{\"Bogus\": 1}"),
            "unknown variant `Bogus`, expected one of `Visible`, `Hidden`, `VeryHidden` at line 1 column 8");
  // Numbers, booleans, arrays and null are neither a string nor an object. Each fails at its first
  // character with the same generic message.
  for (const char* bad : {"0", "true", "[]", "null"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(enum_result<SheetVisibility>(bad), "expected value at line 1 column 1");
  }
  // Only the names `D1900` and `D1904` read; the number 1904 does not.
  EXPECT_EQ(enum_result<DateSystem>("1904"), "expected value at line 1 column 1");
  EXPECT_EQ(enum_result<DateSystem>("\"d1904\""),
            "unknown variant `d1904`, expected `D1900` or `D1904` at line 1 column 7");
  // Error values read by variant name, such as `Div0`, not by the spreadsheet's error text.
  EXPECT_EQ(enum_result<CellError>("\"#DIV/0!\""),
            "unknown variant `#DIV/0!`, expected one of `Null`, `Div0`, `Value`, `Ref`, `Name`, `Num`, `NA`, "
            "`GettingData`, `Spill`, `Calc`, `Circ` at line 1 column 9");
}

// `last` must be the type's final enumerator. The size check assumes the enumerators are numbered
// 0 to `last` without gaps. A new enumerator with no entry in the name table, or a name with no
// enumerator, makes the sizes differ.
template <class E>
void expect_round_trip(E last) {
  auto names = detail::enum_names<E>();
  ASSERT_EQ(names.size(), static_cast<size_t>(last) + 1);
  for (size_t i = 0; i < names.size(); ++i) {
    // Each name is tried in both forms, the quoted string and the single-key object with a null
    // payload.
    std::string text = "\"" + std::string(names[i]) + "\"";
    EXPECT_EQ(enum_result<E>(text), names[i]);
    EXPECT_EQ(enum_result<E>("{" + text + ": null}"), names[i]);
  }
}

// Each call passes the last enumerator of its type, so the whole of every name table is covered.
TEST(Enumerations, EveryNameTableReadsBack) {
  expect_round_trip(SheetVisibility::VeryHidden);
  expect_round_trip(ViewMode::pageBreakPreview);
  expect_round_trip(Underline::DoubleAccounting);
  expect_round_trip(VertAlign::Subscript);
  expect_round_trip(PatternType::LightTrellis);
  expect_round_trip(BorderStyle::SlantDashDot);
  expect_round_trip(HAlign::Distributed);
  expect_round_trip(VAlign::Distributed);
  expect_round_trip(Orientation::Landscape);
  expect_round_trip(PivotLayout::Tabular);
  expect_round_trip(PivotSort::None);
  expect_round_trip(DateGroup::Days);
  expect_round_trip(PivotFunc::VarP);
  expect_round_trip(ShowAs::Rank);
  expect_round_trip(TotalsFunc::Custom);
  expect_round_trip(ChartKind::Combo);
  expect_round_trip(LegendPosition::Right);
  expect_round_trip(LineDash::SysDashDotDot);
  expect_round_trip(ShapeKind::Ink);
  expect_round_trip(ShapeTextAlign::Right);
  expect_round_trip(ShapeTextAnchor::Bottom);
  expect_round_trip(SparklineKind::WinLoss);
  expect_round_trip(CfOperator::LessOrEqual);
  expect_round_trip(ValidationKind::Custom);
  expect_round_trip(ErrorStyle::Information);
  expect_round_trip(AnchorMode::Absolute);
  expect_round_trip(CalcMode::Manual);
  expect_round_trip(DateSystem::D1904);
  expect_round_trip(ValueKind::Array);
  expect_round_trip(CellError::Circ);
}

// Parses the whole text as a Color. On failure it returns the error with its position. On success
// it writes the colour back compactly, so accepted cases expect the normalised form rather than
// the input.
std::string color_result(std::string_view text) {
  auto c = from_json_text<Color>(text);
  if (!c) return c.error().text();
  return to_compact_text(to_json_value(*c));
}

// Auto is a unit variant, Rgb holds a u32, and Theme holds a pair of a u8 index and an i16 tint.
// The full u32 range is accepted for Rgb. A Theme array that is too short reports its length, but
// one with an extra element reports trailing characters at that element.
TEST(Colors, FileForms) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {R"("Auto")", R"("Auto")"},
      {R"({"Auto": null})", R"("Auto")"},
      {R"({"Auto": 0})", "invalid type: integer `0`, expected unit at line 1 column 10"},
      {R"("Rgb")", "invalid type: unit variant, expected newtype variant at line 1 column 5"},
      {R"("Theme")", "invalid type: unit variant, expected tuple variant at line 1 column 7"},
      {R"({"Rgb": 16711680})", R"({"Rgb":16711680})"},
      {R"({"Rgb": 4294967295})", R"({"Rgb":4294967295})"},
      {R"({"Rgb": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 10"},
      {R"({"Theme": [4, -250]})", R"({"Theme":[4,-250]})"},
      {R"({"Theme": [12, 5000]})", R"({"Theme":[12,5000]})"},
      {R"({"Theme": [4]})", "invalid length 1, expected tuple variant Color::Theme with 2 elements at line 1 column 13"},
      {R"({"Theme": [4, -250, 0]})", "trailing characters at line 1 column 21"},
      {R"({"Theme": [256, 0]})", "invalid value: integer `256`, expected u8 at line 1 column 14"},
      {R"({"Theme": [4, 40000]})", "invalid value: integer `40000`, expected i16 at line 1 column 19"},
      {R"({"Theme": 4})", "invalid type: integer `4`, expected tuple variant Color::Theme at line 1 column 11"},
      {"null", "expected value at line 1 column 1"},
      {R"({"Rgb": 1, "Theme": [0, 0]})", "expected value at line 1 column 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(color_result(c.text), c.expected);
  }
  // The pretty writer indents by two spaces, puts one array element on each line and ends without
  // a newline.
  EXPECT_EQ(to_json_text(Color::from_theme(4, -250)), "{\n  \"Theme\": [\n    4,\n    -250\n  ]\n}");
  EXPECT_EQ(to_json_text(Color::from_rgb(0xFF0000)), "{\n  \"Rgb\": 16711680\n}");
  // A default-constructed Color is Auto and is written as a bare string.
  EXPECT_EQ(to_json_text(Color{}), "\"Auto\"");
}

// Builds the six default border sides in the writer's key order, at the second level of
// indentation. They are joined by ",\n" with no trailing separator, ready to splice into an
// expected text.
std::string border_sides() {
  std::string s;
  for (const char* side : {"left", "right", "top", "bottom", "diag_down", "diag_up"}) {
    if (!s.empty()) s += ",\n";
    s += std::string("    \"") + side + "\": {\n      \"style\": \"None\",\n      \"color\": \"Auto\"\n    }";
  }
  return s;
}

// The pretty writer emits keys in the struct's field order, not alphabetically. A float size of 11
// is written as `11.0`.
TEST(Styles, DefaultStyleWritesEveryKeyInOrder) {
  const std::string expected =
      "{\n"
      "  \"font\": {\n"
      "    \"name\": \"Calibri\",\n"
      "    \"size\": 11.0,\n"
      "    \"bold\": false,\n"
      "    \"italic\": false,\n"
      "    \"underline\": \"None\",\n"
      "    \"strike\": false,\n"
      "    \"color\": \"Auto\",\n"
      "    \"vert\": \"Baseline\"\n"
      "  },\n"
      "  \"fill\": {\n"
      "    \"pattern\": \"None\",\n"
      "    \"fg\": \"Auto\",\n"
      "    \"bg\": \"Auto\"\n"
      "  },\n"
      "  \"borders\": {\n" +
      border_sides() +
      "\n  },\n"
      "  \"align\": {\n"
      "    \"h\": \"General\",\n"
      "    \"v\": \"Bottom\",\n"
      "    \"wrap\": false,\n"
      "    \"shrink\": false,\n"
      "    \"indent\": 0,\n"
      "    \"rotation\": 0\n"
      "  },\n"
      "  \"num_fmt\": \"General\",\n"
      "  \"protection\": {\n"
      "    \"locked\": true,\n"
      "    \"hidden\": false\n"
      "  }\n"
      "}";
  std::string text = to_json_text(Style::make_default());
  EXPECT_EQ(text, expected);
  // Reading the written text back must give a value equal to the default, so writing and reading
  // agree on every field.
  auto back = from_json_text<Style>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, Style::make_default());
}

TEST(Styles, FileReadingRules) {
  // The positional array form follows the field order. An integer is accepted for the f32 size and
  // is still written back as `11.0`.
  auto font = from_json_text<Font>(R"(["Calibri", 11, true, false, "Single", false, "Auto", "Baseline"])");
  ASSERT_TRUE(font) << font.error().text();
  EXPECT_TRUE(font->bold);
  EXPECT_EQ(font->underline, Underline::Single);
  EXPECT_NE(to_json_text(*font).find("\"size\": 11.0"), std::string::npos);

  // The unknown key `family` is ignored, so the only fault left is the absent `vert`.
  const char* font_without_vert =
      R"({"name": "A", "size": 8.3, "bold": false, "italic": false, "underline": "None", "strike": false, "color": "Auto", "family": 1})";
  EXPECT_EQ(from_json_text<Font>(font_without_vert).error().message, "missing field `vert`");
  // The array form must have all eight elements. It has no defaults for the elements left out.
  EXPECT_EQ(from_json_text<Font>(R"(["A", 1, true])").error().message,
            "invalid length 3, expected struct Font with 8 elements");
  // Keys are case-sensitive: `Locked` counts as an unknown key, so `locked` is missing.
  EXPECT_EQ(from_json_text<Protection>(R"({"Locked": true, "hidden": false})").error().message,
            "missing field `locked`");
  // A key repeated within one object is rejected, even when both values are the same.
  EXPECT_EQ(from_json_text<Protection>(R"({"locked": true, "locked": true, "hidden": false})").error().message,
            "duplicate field `locked`");
  // The fifth position is the u8 indent, and 256 is one past its range.
  EXPECT_EQ(from_json_text<Alignment>(R"(["General", "Bottom", false, false, 256, 0])").error().message,
            "invalid value: integer `256`, expected u8");
  auto align = from_json_text<Alignment>(R"(["General", "Bottom", false, false, 1, -45])");
  ASSERT_TRUE(align);
  // The rotation is signed, so negative angles read as given.
  EXPECT_EQ(align->rotation, -45);
  EXPECT_EQ(from_json_text<Style>("5").error().message, "invalid type: integer `5`, expected struct Style");

  // The text writer prints the float 8.3 in its short form. The JSON value stores it widened to
  // double, which is why its compact text shows 8.300000190734863.
  Font f;
  f.size = 8.3f;
  EXPECT_NE(to_json_text(f).find("\"size\": 8.3,"), std::string::npos);
  EXPECT_EQ(to_compact_text(to_json_value(f)["size"]), "8.300000190734863");
}

TEST(Styles, ThemeAndStyleTable) {
  std::string theme = to_json_text(Theme::make_default());
  // Only the opening of the text is checked: the theme's name comes first, then the start of the
  // colours array.
  EXPECT_EQ(theme.substr(0, 40), "{\n  \"name\": \"Weft\",\n  \"colors\": [\n    16");
  auto back = from_json_text<Theme>(theme);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, Theme::make_default());
  // The colours array must hold exactly twelve entries. With eleven, the error lands on the
  // array's closing bracket, column 49.
  EXPECT_EQ(from_json_text<Theme>(R"({"name": "T", "colors": [1,2,3,4,5,6,7,8,9,10,11], "major_font": "a", "minor_font": "b"})")
                .error()
                .text(),
            "invalid length 11, expected an array of length 12 at line 1 column 49");
  // With thirteen entries the reader stops after the twelfth and reports the rest as trailing
  // characters.
  EXPECT_EQ(from_json_text<Theme>(R"({"name": "T", "colors": [1,2,3,4,5,6,7,8,9,10,11,12,13]})").error().message,
            "trailing characters");

  StyleTable table = StyleTable::make_default();
  table.styles.push_back(Style::make_default());  // equal entries both stay
  auto text = to_json_text(table);
  auto read = from_json_text<StyleTable>(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->styles.size(), 2u);
  // Writing the table read back reproduces the first text exactly.
  EXPECT_EQ(to_json_text(*read), text);
  // An empty table still writes its `styles` key, as an empty list.
  EXPECT_EQ(to_json_text(StyleTable{}), "{\n  \"styles\": []\n}");
}

std::string style_value_result(const std::string& patch_text) {
  // Lay the patch over the default style as the formatting commands do, then read it back.
  nlohmann::json base = to_json_value(Style::make_default());
  auto patch = parse_json(patch_text);
  // Happens only when the patch is not valid JSON, which would be a fault in the test case itself.
  if (!patch) return "bad test input";
  // A patch that is not an object, such as `5`, replaces the whole base. The reader then sees the
  // raw value.
  if (patch->is_object() && base.is_object()) {
    // nlohmann::json keeps object members in std::map nodes by default, so pointers to slots stay
    // valid while later keys are inserted.
    std::vector<std::pair<nlohmann::json*, const nlohmann::json*>> work{{&base, &*patch}};
    while (!work.empty()) {
      auto [dst, src] = work.back();
      work.pop_back();
      for (auto it = src->begin(); it != src->end(); ++it) {
        // operator[] creates an absent key as null, so patch keys the style does not have, such as
        // `numFmt`, are added and then left for the reader to ignore.
        auto& slot = (*dst)[it.key()];
        // Only when both sides are objects does the merge descend. Any other patch value, null and
        // arrays included, overwrites the slot as it is.
        if (slot.is_object() && it.value().is_object()) {
          work.emplace_back(&slot, &it.value());
        } else {
          slot = it.value();
        }
      }
    }
  } else {
    base = *patch;
  }
  auto s = from_json_value<Style>(base);
  if (!s) return s.error();
  return "ok";
}

// Expected type names follow the codec's spelling (f32, u8, i16), and these messages carry no
// position.
TEST(Styles, ValuesInMemory) {
  struct Case {
    std::string patch;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"font": {"bold": true}})", "ok"},
      {"5", "invalid type: integer `5`, expected struct Style"},
      {R"({"font": null})", "invalid type: null, expected struct Font"},
      {R"({"font": {"size": "11"}})", "invalid type: string \"11\", expected f32"},
      {R"({"font": {"size": true, "bold": 1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"align": {"indent": 300}})", "invalid value: integer `300`, expected u8"},
      {R"({"align": {"indent": -1}})", "invalid value: integer `-1`, expected u8"},
      {R"({"align": {"indent": 2.0}})", "invalid type: floating point `2.0`, expected u8"},
      {R"({"align": {"rotation": 40000}})", "invalid value: integer `40000`, expected i16"},
      {R"({"align": {"rotation": -90}})", "ok"},
      {R"({"fill": {"pattern": "solid"}})",
       "unknown variant `solid`, expected one of `None`, `Solid`, `Gray50`, `Gray75`, `Gray25`, `Gray125`, "
       "`Gray0625`, `DarkHorizontal`, `DarkVertical`, `DarkDown`, `DarkUp`, `DarkGrid`, `DarkTrellis`, "
       "`LightHorizontal`, `LightVertical`, `LightDown`, `LightUp`, `LightGrid`, `LightTrellis`"},
      {R"({"fill": {"pattern": {"Solid": null, "None": null}}})",
       "invalid value: map, expected map with a single key"},
      {R"({"fill": {"pattern": {"Solid": 1}}})", "invalid type: integer `1`, expected unit"},
      {R"({"fill": {"pattern": 7}})", "invalid type: integer `7`, expected string or map"},
      {R"({"font": {"color": {"Rgb": 255}}})", "ok"},
      {R"({"font": {"color": "Rgb"}})", "invalid type: unit variant, expected newtype variant"},
      {R"({"font": {"color": {"Rgb": null}}})", "invalid type: null, expected u32"},
      {R"({"font": {"color": {"Theme": null}}})", "invalid type: null, expected tuple variant"},
      {R"({"font": {"color": {"Theme": []}}})", "invalid type: null, expected tuple variant Color::Theme"},
      {R"({"font": {"color": {"Theme": [4]}}})", "invalid length 1, expected tuple variant Color::Theme with 2 elements"},
      {R"({"font": {"color": {"Theme": [4, 0, 0]}}})", "invalid length 3, expected fewer elements in array"},
      {R"({"font": {"color": "auto"}})", "unknown variant `auto`, expected one of `Auto`, `Rgb`, `Theme`"},
      {R"({"font": {"color": null}})", "invalid type: null, expected string or map"},
      {R"({"borders": {"left": null}})", "invalid type: null, expected struct BorderLine"},
      {R"({"borders": {"left": {"style": "thin"}}})",
       "unknown variant `thin`, expected one of `None`, `Thin`, `Medium`, `Thick`, `Dashed`, `Dotted`, `Double`, "
       "`Hair`, `MediumDashed`, `DashDot`, `MediumDashDot`, `DashDotDot`, `MediumDashDotDot`, `SlantDashDot`"},
      {R"({"borders": {"left": {"style": {"Thin": 0}}}})", "invalid type: integer `0`, expected unit"},
      {R"({"numFmt": 5, "shadow": true})", "ok"},
      {R"({"font": {"vert": "Top"}})", "unknown variant `Top`, expected one of `Baseline`, `Superscript`, `Subscript`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.patch);
    EXPECT_EQ(style_value_result(c.patch), c.expected);
  }
  // Missing keys and array forms are checked on whole values.
  nlohmann::json font = to_json_value(Font{});
  font.erase("vert");
  EXPECT_EQ(from_json_value<Font>(font).error(), "missing field `vert`");
  // `bold` sorts before `name`, yet `name` is reported. Missing fields are checked in the struct's
  // field order, not in the value's key order.
  font.erase("name");
  font.erase("bold");
  EXPECT_EQ(from_json_value<Font>(font).error(), "missing field `name`");
  // When `size` is present with the wrong type, that type error comes before any missing-field
  // report.
  EXPECT_EQ(from_json_value<Font>(nlohmann::json{{"size", true}}).error(), "invalid type: boolean `true`, expected f32");

  Style s = Style::make_default();
  s.font.size = 11.3f;
  s.font.color = Color::from_theme(1, 0);
  s.align.rotation = -45;
  // The number format is held as a shared pointer to a const string.
  s.num_fmt = std::make_shared<const std::string>("0.00");
  nlohmann::json v = to_json_value(s);
  // In the JSON value the keys come alphabetically, and the f32 11.3 appears widened to double.
  EXPECT_EQ(to_compact_text(v["font"]),
            R"({"bold":false,"color":{"Theme":[1,0]},"italic":false,"name":"Calibri","size":11.300000190734863,"strike":false,"underline":"None","vert":"Baseline"})");
  std::vector<std::string> keys;
  for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
  // The value's keys are alphabetical, unlike the text writer's field order shown earlier.
  EXPECT_EQ(keys, (std::vector<std::string>{"align", "borders", "fill", "font", "num_fmt", "protection"}));
  auto back = from_json_value<Style>(v);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);

  // Array forms, nested at any level.
  nlohmann::json arr = nlohmann::json::array();
  // The array form follows field order, so the elements are pushed in that order, not in the
  // value's key order.
  for (const char* k : {"font", "fill", "borders", "align", "num_fmt", "protection"}) arr.push_back(v[k]);
  EXPECT_TRUE(from_json_value<Style>(arr));
  // Seven elements: the surplus is reported as "fewer elements".
  arr.push_back(1);
  EXPECT_EQ(from_json_value<Style>(arr).error(), "invalid length 7, expected fewer elements in array");
  // Dropping two elements leaves five, one short of the six fields.
  arr.erase(arr.size() - 1);
  arr.erase(arr.size() - 1);
  EXPECT_EQ(from_json_value<Style>(arr).error(), "invalid length 5, expected struct Style with 6 elements");
  // Borders has six sides, and the array form needs all of them.
  EXPECT_EQ(from_json_value<Borders>(nlohmann::json::array({v["borders"]["left"], v["borders"]["left"],
                                                            v["borders"]["left"], v["borders"]["left"],
                                                            v["borders"]["left"]}))
                .error(),
            "invalid length 5, expected struct Borders with 6 elements");
  // An enum on its own converts to a bare JSON string.
  EXPECT_EQ(to_compact_text(to_json_value(CfOperator::GreaterOrEqual)), R"("GreaterOrEqual")");
}

}  // namespace
}  // namespace tabryn::json
