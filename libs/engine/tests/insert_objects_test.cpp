// The insert commands for things over and in cells (sparklines, shapes, icons, text boxes, object
// moves, links, notes, comments, symbols, conditional-format rules) and the drawing commands.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "cmd/draw_ink.h"
#include "cmd/insert_commands.h"
#include "tabryn/core/picture.h"
#include "tabryn/engine/command.h"
#include "tabryn/engine/files/base64.h"
#include "tabryn/engine/ops/locked_cells.h"
#include "tabryn/engine/ops/object_anchors.h"
#include "tabryn/engine/engine.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/range_cut.h"
#include "command_replies.h"

namespace tabryn {
namespace {

using nlohmann::json;
using command_replies::compact;
using command_replies::error_of;
using command_replies::ok;

const Sheet& sheet0(const Engine& e) { return *e.active_document()->book->sheets[0]; }
std::string shown(const Engine& e, const char* a1) {
  const CellRef c = *CellRef::parse(a1);
  const Cell* cell = sheet0(e).cells.get(c.row, c.col);
  if (cell && cell->formula) return "=" + cell->formula->text;
  const Value v = sheet0(e).cell_value(c.row, c.col);
  return v.is_empty() ? "" : v.display_text();
}
size_t undo_depth(const Engine& e) { return e.active_document()->undo.size(); }

// ---- the rows ----

TEST(InsertObjects, RowsFollowTheChartsInOrderAndDrawRowsFollowTheExtraFamily) {
  struct Row {
    const char* id;
    const char* label;
    const char* shortcut;
    const char* menu;
    const char* synopsis;
  } expected[] = {
      {"insert.sparkline", "Sparklines", nullptr, "Insert>Sparklines",
       R"({range: "B2:M2", location: "N2", type?: line|column|winLoss, markers?})"},
      {"insert.picture", "Picture", nullptr, "Insert>Illustrations",
       R"({path? | base64?: "...", mime?, at?: "B2", width?, height?, alt?, mode?: moveOnly|moveAndSize|absolute, placement?: cell|overCells})"},
      {"insert.shape", "Shapes", nullptr, "Insert>Illustrations",
       "{kind: rectangle|roundedRectangle|ellipse|triangle|line|arrow|textBox, at?, width?, height?, text?, fill?, "
       "line?}"},
      {"insert.icons", "Icons", nullptr, "Insert>Illustrations",
       "{name: chart|table|sum|filter|lock|comment|picture|book|folder|search|calc|check|\xE2\x80\xA6 , at?, size?: "
       "48, color?: hex}"},
      {"insert.textBox", "Text Box", nullptr, "Insert>Text", "{at?, width?, height?, text?}"},
      {"shape.setText", "Edit Text Box", nullptr, "", "{id: textBox id, text: string}"},
      {"object.delete", "Delete Object", nullptr, "", "{kind: chart|image|shape, id}"},
      {"object.move", "Move Object", nullptr, "", R"({kind: chart|image|shape, id, at?: "C3", dx?, dy?, width?, height?})"},
      {"object.setAnchorMode", "Object Properties", nullptr, "",
       "{kind: chart|image|shape, id, mode: moveAndSize|moveOnly|absolute}"},
      {"insert.link", "Link", "Cmd+K", "Insert>Links",
       "{cell?, target: \"https://\xE2\x80\xA6\" | \"Book.xlsx\" | \"Sheet2!A1\" | \"mailto:\xE2\x80\xA6\", text?, "
       "tooltip?, remove?: bool}"},
      {"link.open", "Open Hyperlink", nullptr, "",
       "{url?: \"https://\xE2\x80\xA6\" | \"mailto:\xE2\x80\xA6\" | \"Sheet2!A1\", cell?} (default: the cell's link); "
       "only http, https and mailto are opened, any other scheme is an error; the UI asks before opening"},
      {"review.newNote", "New Note", "Shift+F2", "Review>Notes", "{cell?, text, author?}"},
      {"review.newComment", "New Comment", "Cmd+Shift+F2", "Review>Comments", "{cell?, text, author?}"},
      {"review.replyComment", "Reply", nullptr, "", "{cell?, text, author?}"},
      {"review.resolveComment", "Resolve Thread", nullptr, "", "{cell?, resolved?: true}"},
      {"review.deleteComment", "Delete Comment", nullptr, "Review>Comments", "{cell?}"},
      {"review.showNote", "Show/Hide Note", nullptr, "Review>Notes", "{cell?}"},
      {"insert.symbol", "Symbol", nullptr, "Insert>Symbols",
       "{char: \"\xE2\x82\xAC\"} (inserted at the end of the active cell's text)"},
      {"home.conditionalFormat", "Conditional Formatting", nullptr, "Home>Styles",
       "{range?, rule: {type: cellIs|expression|containsText|beginsWith|endsWith|blanks|noBlanks|errors|noErrors|"
       "duplicate|unique|top10|aboveAverage|timePeriod|colorScale|dataBar|iconSet, operator?, value?, value2?, "
       "formula?, text?, rank?, bottom?, percent?, below?, period?, colors?: [..], color?, set?, style?: "
       "{font..fill..}|preset: lightRedFill|redText|yellowFill|greenFill|redBorder|lightRedFillDarkRedText\xE2\x80\xA6}}"},
      {"home.clearRules", "Clear Rules", nullptr, "Home>Styles>Conditional Formatting", "{range?|sheet: true}"},
      {"home.manageRules", "Manage Rules\xE2\x80\xA6", nullptr, "Home>Styles>Conditional Formatting",
       "{delete?: index, moveUp?: index, moveDown?: index}"},
  };
  const auto& rows = command::table();
  auto menu_text = [](const CommandDef& row) {
    std::string menu;
    for (std::string_view m : row.menu) menu += (menu.empty() ? "" : ">") + std::string(m);
    return menu;
  };
  auto after = std::find_if(rows.begin(), rows.end(), [](const CommandDef& d) { return d.id == "chart.delete"; });
  ASSERT_NE(after, rows.end());
  size_t i = 0;
  for (auto it = after + 1; i < std::size(expected); ++it) {
    SCOPED_TRACE(expected[i].id);
    ASSERT_NE(it, rows.end());
    EXPECT_EQ(it->id, expected[i].id);
    EXPECT_EQ(it->label, expected[i].label);
    EXPECT_EQ(it->shortcut.has_value(), expected[i].shortcut != nullptr);
    if (expected[i].shortcut && it->shortcut) EXPECT_EQ(*it->shortcut, expected[i].shortcut);
    EXPECT_EQ(menu_text(*it), expected[i].menu);
    EXPECT_EQ(it->params, expected[i].synopsis);
    EXPECT_EQ(it->enabled, command::enabled_needs_workbook);
    EXPECT_TRUE(it->journal);
    EXPECT_TRUE(it->undoable);
    ++i;
  }

  const char* draw[][5] = {
      {"draw.pen", "Pen", "Draw>Tools", "{on?: bool, color?: hex, width?: 2}", "tool"},
      {"draw.eraser", "Eraser", "Draw>Tools", "{on?: bool}", "tool"},
      {"draw.lasso", "Lasso Select", "Draw>Tools", "{} (selects ink by dragging; same as Select Objects)", "tool"},
      {"draw.stroke", "Ink Stroke", "", "{points: [[x,y],\xE2\x80\xA6] in sheet points, color?: hex, width?: 2}", ""},
      {"draw.inkToShape", "Ink to Shape", "Draw>Convert",
       "{id?} converts an ink stroke (default: the last) into a rectangle, ellipse, triangle or line", ""},
  };
  auto pen = std::find_if(rows.begin(), rows.end(), [](const CommandDef& d) { return d.id == "draw.pen"; });
  ASSERT_NE(pen, rows.end());
  for (size_t k = 0; k < std::size(draw); ++k) {
    const CommandDef& row = pen[static_cast<std::ptrdiff_t>(k)];
    SCOPED_TRACE(draw[k][0]);
    EXPECT_EQ(row.id, draw[k][0]);
    EXPECT_EQ(row.label, draw[k][1]);
    EXPECT_EQ(menu_text(row), draw[k][2]);
    EXPECT_EQ(row.params, draw[k][3]);
    EXPECT_FALSE(row.shortcut.has_value());
    EXPECT_TRUE(row.journal);
    EXPECT_EQ(row.undoable, std::string_view(draw[k][4]).empty());
  }
}

TEST(InsertObjects, EveryRowNeedsAWorkbook) {
  Engine e;
  for (const char* id : {"insert.sparkline", "insert.shape", "object.move", "insert.link", "review.newNote",
                         "insert.symbol", "home.manageRules", "draw.stroke"}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(error_of(e, id).ends_with("no workbook open")) << error_of(e, id);
  }
}

// ---- symbols, notes, comments ----

TEST(InsertObjects, SymbolAppendsThroughCellEntryAsOneStep) {
  Engine e;
  e.new_workbook();
  ok(e, "cell.set", {{"cell", "A1"}, {"input", "Price"}});
  ok(e, "cell.set", {{"cell", "B1"}, {"input", 12}});
  ok(e, "cell.set", {{"cell", "C1"}, {"input", "=A1"}});
  struct Case {
    const char* cell;
    json ch;
    const char* shown;
  } cases[] = {{"A1", "\xE2\x82\xAC", "Price\xE2\x82\xAC"}, {"B1", "%", "0.12"}, {"C1", "1", "=A11"},
               {"D1", "\xE2\x82\xAC", "\xE2\x82\xAC"}, {"A1", 5, "Price\xE2\x82\xAC"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    ok(e, "edit.goTo", {{"reference", c.cell}});
    const size_t before = undo_depth(e);
    const size_t journal = e.journal.size();
    ok(e, "insert.symbol", {{"char", c.ch}});
    EXPECT_EQ(shown(e, c.cell), c.shown);
    EXPECT_EQ(undo_depth(e), before + 1);
    EXPECT_EQ(e.journal.size(), journal + 1);
  }
}

TEST(InsertObjects, NotesAndCommentsShareOneEntryPerCell) {
  Engine e;
  e.new_workbook();
  EXPECT_EQ(ok(e, "review.newNote", {{"cell", "AB1"}}), R"({"cell":"AB1"})");
  const Comment& note = sheet0(e).comments.at(CellRef{0, 27});
  EXPECT_EQ(note.author, e.prefs.user_name);
  EXPECT_EQ(note.text, "");
  EXPECT_FALSE(note.threaded);

  ok(e, "review.replyComment", {{"cell", "AB1"}, {"text", "one"}, {"author", "Ann"}});
  ok(e, "review.replyComment", {{"cell", "AB1"}, {"text", "two"}});
  EXPECT_EQ(sheet0(e).comments.at(CellRef{0, 27}).replies.size(), 2u);
  EXPECT_FALSE(sheet0(e).comments.at(CellRef{0, 27}).threaded);
  ok(e, "review.newComment", {{"cell", "AB1"}, {"text", "fresh"}});
  EXPECT_TRUE(sheet0(e).comments.at(CellRef{0, 27}).threaded);
  EXPECT_TRUE(sheet0(e).comments.at(CellRef{0, 27}).replies.empty());

  EXPECT_EQ(error_of(e, "review.replyComment", {{"cell", "B9"}, {"text", "x"}}), "There's no comment in this cell.");
  ok(e, "review.resolveComment", {{"cell", "AB1"}, {"resolved", "false"}});
  EXPECT_TRUE(sheet0(e).comments.at(CellRef{0, 27}).resolved);
  ok(e, "review.resolveComment", {{"cell", "AB1"}, {"resolved", false}});
  EXPECT_FALSE(sheet0(e).comments.at(CellRef{0, 27}).resolved);
  ok(e, "review.showNote", {{"cell", "AB1"}});
  ok(e, "review.showNote", {{"cell", "AB1"}});
  EXPECT_FALSE(sheet0(e).comments.at(CellRef{0, 27}).visible);
  EXPECT_EQ(ok(e, "review.showNote", {{"cell", "Z9"}}), "null");

  for (const char* c : {"A1", "B2", "C3", "D4"}) ok(e, "review.newNote", {{"cell", c}, {"text", c}});
  ok(e, "review.deleteComment", {{"range", "A1:B2,D4"}});
  std::vector<std::string> left;
  for (const auto& [at, c] : sheet0(e).comments) left.push_back(c.text);
  EXPECT_EQ(left, (std::vector<std::string>{"fresh", "C3"}));
}

TEST(InsertObjects, AnnotationsAndObjectsAreAllowedOnAProtectedSheet) {
  Engine e;
  e.new_workbook();
  ok(e, "insert.shape", json::object());
  auto protect = e.commit([](EditTx& tx) -> std::expected<void, CmdError> {
    auto s = tx.sheet_mut(0);
    if (!s) return std::unexpected(s.error());
    (*s)->protection = SheetProtection{};
    return {};
  });
  ASSERT_TRUE(protect);
  ASSERT_TRUE(sheet0(e).protection);
  ok(e, "review.newNote", {{"cell", "A1"}, {"text", "ok"}});
  ok(e, "object.move", {{"kind", "shape"}, {"id", 1}, {"dx", 5}});
  EXPECT_EQ(sheet0(e).shapes.at(0).anchor.dx, 5.0f);
}

// ---- links ----

TEST(InsertObjects, LinkTargetsAreCheckedBeforeOpening) {
  using cmd::insert::LinkTarget;
  struct Case {
    const char* text;
    LinkTarget::Kind kind;
    const char* out;
  } cases[] = {
      {"  HTTPS://Example.com/a  ", LinkTarget::External, "HTTPS://Example.com/a"},
      {"mailto:a@b.c", LinkTarget::External, "mailto:a@b.c"},
      {"ftp://x", LinkTarget::Refused,
       "Links of type \"ftp:\" aren't opened. Only http, https and mailto links are allowed."},
      {"javascript:x", LinkTarget::Refused,
       "Links of type \"javascript:\" aren't opened. Only http, https and mailto links are allowed."},
      {"https:", LinkTarget::Refused,
       "Links of type \"https:\" aren't opened. Only http, https and mailto links are allowed."},
      {"\\\\server\\share", LinkTarget::Refused, "Links to network locations aren't opened."},
      {"//server/share", LinkTarget::Refused, "Links to network locations aren't opened."},
      {"https://a\tb", LinkTarget::Refused, "The link contains control characters."},
      {"https://a\xC2\x85" "b", LinkTarget::Refused, "The link contains control characters."},
      {"\thttps://a.b\n", LinkTarget::External, "https://a.b"},
      {"A:C", LinkTarget::Internal, "A:C"},
      {"##Sheet2!B4", LinkTarget::Internal, "##Sheet2!B4"},
      {"Book.xlsx", LinkTarget::Internal, "Book.xlsx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const LinkTarget t = cmd::insert::validate_link_target(c.text);
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.text, c.out);
  }
}

TEST(InsertObjects, LinksStyleTheCellAndOpenOnlyThroughTheFrontEnd) {
  Engine e;
  e.new_workbook();
  ok(e, "home.insertSheet", json::object());
  ok(e, "edit.goTo", {{"reference", "Sheet1!A1"}});
  ok(e, "cell.set", {{"cell", "B1"}, {"input", 42}});
  ok(e, "insert.link", {{"cell", "A1"}, {"target", "https://example.com"}});
  EXPECT_EQ(shown(e, "A1"), "https://example.com");
  const Workbook& book = *e.active_document()->book;
  const Style& style = book.styles.style(sheet0(e).cells.get(0, 0)->style);
  EXPECT_EQ(style.font.underline, Underline::Single);
  EXPECT_TRUE(sheet0(e).hyperlinks.at(CellRef{0, 0}).external);
  ok(e, "insert.link", {{"cell", "B1"}, {"target", "Sheet2!A1"}});
  EXPECT_EQ(shown(e, "B1"), "42");
  EXPECT_FALSE(sheet0(e).hyperlinks.at(CellRef{0, 1}).external);
  ok(e, "insert.link", {{"cell", "C1"}, {"target", "x"}, {"text", ""}});
  EXPECT_TRUE(sheet0(e).cell_value(0, 2).is_text());

  for (const char* target : {"Sheet2!A1", "#Sheet2!A1", "B7", "No Such!A1"}) {
    EXPECT_FALSE(cmd::insert::link_is_external(book, 0, target)) << target;
  }
  for (const char* target : {"Book.xlsx", "mailto:a", "C:\\x.xlsx", "http://a.b/c!d"}) {
    EXPECT_TRUE(cmd::insert::link_is_external(book, 0, target)) << target;
  }

  const size_t requests = e.ui_requests.size();
  EXPECT_EQ(ok(e, "insert.link", {{"cell", "D1"}}), "null");
  EXPECT_EQ(e.ui_requests.back().name, "insertLink");

  EXPECT_EQ(ok(e, "link.open", {{"url", "  HTTPS://Example.com/x  "}}), R"({"opened":"HTTPS://Example.com/x"})");
  EXPECT_EQ(e.ui_requests.back().name, "openLink");
  EXPECT_EQ(e.ui_requests.back().params.at("url"), "HTTPS://Example.com/x");
  EXPECT_EQ(e.ui_requests.size(), requests + 2);
  EXPECT_EQ(error_of(e, "link.open", {{"url", "ftp://x"}}),
            "Links of type \"ftp:\" aren't opened. Only http, https and mailto links are allowed.");
  EXPECT_EQ(error_of(e, "link.open", {{"url", "\\\\server\\x"}}), "Links to network locations aren't opened.");
  EXPECT_EQ(e.ui_requests.size(), requests + 2);
  ok(e, "link.open", {{"url", "##Sheet2!B4"}});
  EXPECT_EQ(e.active_document()->book->active_sheet, 1u);
  ok(e, "edit.goTo", {{"reference", "Sheet1!A1"}});
  EXPECT_EQ(error_of(e, "link.open", {{"cell", "E5"}}), "There's no hyperlink in this cell.");
  ok(e, "insert.link", {{"cell", "A1"}, {"remove", true}});
  EXPECT_FALSE(sheet0(e).hyperlinks.contains(CellRef{0, 0}));
}

// ---- sparklines, shapes, object moves ----

TEST(InsertObjects, SparklinesReplaceTheOneAtTheirCell) {
  Engine e;
  e.new_workbook();
  ok(e, "insert.sparkline", {{"range", "B2:M2"}, {"location", "N2"}});
  ok(e, "insert.sparkline", {{"range", "abc"}, {"location", "N3"}, {"type", "Column"}, {"markers", "true"}});
  ok(e, "insert.sparkline", {{"range", "B2:M2"}, {"location", "N2"}, {"type", "winLoss"}});
  const auto& list = sheet0(e).sparklines;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].source, "abc");
  EXPECT_EQ(list[0].kind, SparklineKind::Line);
  EXPECT_FALSE(list[0].markers);
  EXPECT_EQ(list[1].cell, (CellRef{1, 13}));
  EXPECT_EQ(list[1].kind, SparklineKind::WinLoss);
  EXPECT_EQ(list[1].color, Color::from_theme(4, 0));
  EXPECT_EQ(error_of(e, "insert.sparkline", {{"range", 5}, {"location", "N2"}}),
            "invalid parameters for `insert.sparkline`: missing `range`");
  EXPECT_EQ(error_of(e, "insert.sparkline", {{"range", "B2:M2"}}),
            "invalid parameters for `insert.sparkline`: missing `location`");
}

TEST(InsertObjects, ShapesIconsAndTextBoxesTakeTheirDefaults) {
  Engine e;
  e.new_workbook();
  ok(e, "edit.goTo", {{"reference", "C3"}});
  struct Case {
    const char* cmd;
    json params;
    ShapeKind kind;
    float width, height;
  } cases[] = {
      {"insert.shape", {{"kind", "Ellipse"}}, ShapeKind::Rectangle, 144, 96},
      {"insert.shape", {{"kind", "oval"}, {"fill", "red"}}, ShapeKind::Ellipse, 144, 96},
      {"insert.shape", {{"kind", "line"}}, ShapeKind::Line, 144, 0},
      {"insert.shape", {{"kind", "arrow"}, {"width", -20}}, ShapeKind::Arrow, -20, 96},
      {"insert.textBox", {{"kind", "ellipse"}}, ShapeKind::TextBox, 144, 96},
      {"insert.icons", {{"size", 2}}, ShapeKind::Icon, 8, 8},
      {"insert.icons", {{"size", 5000}, {"name", ""}}, ShapeKind::Icon, 1000, 1000},
  };
  uint32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(compact(c.params));
    EXPECT_EQ(ok(e, c.cmd, c.params), compact(json{{"shape", ++id}}));
    const Shape& s = sheet0(e).shapes.back();
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.anchor.width, c.width);
    EXPECT_EQ(s.anchor.height, c.height);
    EXPECT_EQ(s.anchor.cell, (CellRef{2, 2}));
  }
  const auto& shapes = sheet0(e).shapes;
  EXPECT_EQ(shapes[1].fill, Color::from_theme(4, 0));
  EXPECT_EQ(shapes[1].line, Color::from_theme(4, -250));
  EXPECT_EQ(shapes[4].fill, Color::from_rgb(0xFFFFFF));
  EXPECT_EQ(shapes[4].line, Color::from_rgb(0x808080));
  EXPECT_EQ(shapes[5].text, "check");
  EXPECT_EQ(shapes[5].anchor.dx, 4.0f);
  EXPECT_EQ(shapes[6].text, "");

  EXPECT_EQ(error_of(e, "shape.setText", {{"id", 6}, {"text", "x"}}),
            "invalid parameters for `shape.setText`: the shape is not a text box");
  for (const json& bad : {json(-1), json(3.5), json("3")}) {
    EXPECT_EQ(error_of(e, "shape.setText", {{"id", bad}, {"text", "x"}}),
              "invalid parameters for `shape.setText`: `id` must be a text box id");
  }
  const size_t before = undo_depth(e);
  EXPECT_EQ(ok(e, "shape.setText", {{"id", 5}, {"text", ""}}), "null");
  EXPECT_EQ(undo_depth(e), before);
  ok(e, "shape.setText", {{"id", 5}, {"text", "Hello"}});
  EXPECT_EQ(sheet0(e).shapes[4].text, "Hello");
  std::string four_byte;
  for (int i = 0; i < 32'767; ++i) four_byte += "\xF0\x9F\x98\x80";
  ok(e, "shape.setText", {{"id", 5}, {"text", four_byte}});
  EXPECT_EQ(error_of(e, "shape.setText", {{"id", 5}, {"text", std::string(32'768, 'a')}}),
            "invalid parameters for `shape.setText`: `text` is longer than 32,767 characters");
}

TEST(InsertObjects, ObjectsMoveChangeModeAndDelete) {
  Engine e;
  e.new_workbook();
  ok(e, "insert.shape", json::object());
  ok(e, "insert.shape", json::object());
  ok(e, "object.move", {{"kind", "shape"}, {"id", 1}, {"at", "C3"}, {"dx", -7}, {"width", 0}, {"height", 0}});
  const Anchor& a = sheet0(e).shapes[0].anchor;
  EXPECT_EQ(a.cell, (CellRef{2, 2}));
  EXPECT_EQ(a.dx, -7.0f);
  EXPECT_EQ(a.width, 1.0f);
  EXPECT_EQ(a.height, 0.0f);
  ok(e, "object.move", {{"kind", "shape"}, {"id", 2}, {"width", 20000}});
  EXPECT_EQ(sheet0(e).shapes[1].anchor.width, 10'000.0f);
  EXPECT_EQ(error_of(e, "object.move", {{"kind", "Shape"}, {"id", 1}}), "invalid parameters for `object.move`: no such object");
  EXPECT_EQ(error_of(e, "object.move", {{"kind", "shape"}, {"id", 1.0}}), "invalid parameters for `object.move`: missing `id`");
  EXPECT_EQ(error_of(e, "object.setAnchorMode", {{"kind", "slicer"}, {"id", 1}, {"mode", "absolute"}}),
            "invalid parameters for `object.setAnchorMode`: kind must be chart, image or shape");
  EXPECT_EQ(ok(e, "object.setAnchorMode", {{"kind", "shape"}, {"id", 1}, {"mode", "oneCell"}}), R"({"mode":"moveOnly"})");
  EXPECT_EQ(sheet0(e).shapes[0].anchor.mode, AnchorMode::MoveOnly);
  EXPECT_EQ(ok(e, "object.delete", {{"kind", "image"}, {"id", 1}}), "null");
  ok(e, "object.delete", {{"id", 1}});
  ASSERT_EQ(sheet0(e).shapes.size(), 1u);
  EXPECT_EQ(sheet0(e).shapes[0].id, 2u);
}

// ---- pictures ----

std::string png_base64(uint32_t w, uint32_t h) {
  auto png = picture::encode_png_rgba(w, h, std::vector<uint8_t>(size_t(w) * h * 4, 0xFF));
  EXPECT_TRUE(png);
  return engine::base64_encode(std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
}

TEST(InsertObjects, FloatingPicturesTakeTheirSizeFromTheHeader) {
  Engine e;
  e.new_workbook();
  EXPECT_EQ(ok(e, "insert.picture", {{"base64", png_base64(1280, 720)}}), R"({"image":1})");
  const Image& big = sheet0(e).images.back();
  EXPECT_EQ(big.anchor.width, 640.0f);
  EXPECT_EQ(big.anchor.height, 360.0f);
  EXPECT_EQ(big.mime, "image/png");
  EXPECT_EQ(big.anchor.mode, AnchorMode::MoveOnly);
  ok(e, "insert.picture", {{"base64", "data:image/png;base64," + png_base64(320, 200)}, {"mode", "MOVE_AND_SIZE"}});
  EXPECT_EQ(sheet0(e).images.back().anchor.width, 320.0f);
  EXPECT_EQ(sheet0(e).images.back().anchor.mode, AnchorMode::MoveAndSize);
  EXPECT_EQ(sheet0(e).images.back().id, 2u);
  ok(e, "insert.picture", {{"base64", png_base64(1280, 720)}, {"width", 100}});
  EXPECT_EQ(sheet0(e).images.back().anchor.width, 100.0f);
  EXPECT_EQ(sheet0(e).images.back().anchor.height, 360.0f);

  EXPECT_EQ(ok(e, "insert.picture", json::object()), "null");
  EXPECT_EQ(compact(e.ui_requests.back().params), R"({"placement":"overCells"})");
  EXPECT_EQ(error_of(e, "insert.picture", {{"placement", "Cell"}}),
            "invalid parameters for `insert.picture`: placement must be cell or overCells");
  EXPECT_EQ(error_of(e, "insert.picture", {{"base64", "ab-_"}}), "invalid parameters for `insert.picture`: invalid base64");
  // Any readable file is not a picture: a key or a password file must not end up embedded.
  EXPECT_EQ(error_of(e, "insert.picture", {{"base64", engine::base64_encode("-----BEGIN PRIVATE KEY-----")}}),
            "invalid parameters for `insert.picture`: choose a valid PNG or JPEG picture");
  EXPECT_TRUE(error_of(e, "insert.picture", {{"path", "/dev/zero"}}).ends_with(": not a regular file"));
  EXPECT_EQ(sheet0(e).images.size(), 3u);
}

TEST(InsertObjects, CellPicturesAreCheckedAndShowValueErrors) {
  Engine e;
  e.new_workbook();
  ok(e, "cell.set", {{"cell", "B2"}, {"input", 5}});
  EXPECT_EQ(ok(e, "insert.picture", {{"base64", png_base64(1, 1)}, {"placement", "cell"}, {"at", "B2"}}),
            R"({"cell":"B2","placement":"cell"})");
  EXPECT_EQ(shown(e, "B2"), "#VALUE!");
  struct Case {
    std::string base64;
    const char* at;
    const char* error;
  } cases[] = {
      {engine::base64_encode("hello, world"), nullptr, "choose a valid PNG or JPEG picture"},
      {engine::base64_encode("GIF89a\x01\x00\x01\x00"), nullptr, "cell pictures support PNG and JPEG"},
      {engine::base64_encode("\x89PNG\r\n\x1a\nbroken"), nullptr, "invalid image dimensions"},
      {png_base64(4000, 4001), nullptr,
       "cell pictures are limited to 8192 pixels per side and 16 million pixels"},
      {png_base64(1, 1), "Sheet1!B2", "invalid cell address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    json p = {{"base64", c.base64}, {"placement", "cell"}};
    if (c.at) p["at"] = c.at;
    EXPECT_EQ(error_of(e, "insert.picture", p), std::string("invalid parameters for `insert.picture`: ") + c.error);
  }
}

TEST(InsertObjects, CellPicturesLandInTheMergeAndRespectLockedCells) {
  Engine e;
  e.new_workbook();
  ok(e, "home.mergeCells", {{"range", "B2:D4"}});
  EXPECT_EQ(ok(e, "insert.picture", {{"base64", png_base64(2, 2)}, {"placement", "cell"}, {"at", "C3"}}),
            R"({"cell":"B2","placement":"cell"})");
  auto protect = e.commit([](EditTx& tx) -> std::expected<void, CmdError> {
    auto s = tx.sheet_mut(0);
    if (!s) return std::unexpected(s.error());
    (*s)->protection = SheetProtection{};
    return {};
  });
  ASSERT_TRUE(protect);
  EXPECT_EQ(error_of(e, "insert.picture", {{"base64", png_base64(2, 2)}, {"placement", "cell"}, {"at", "F6"}}),
            "The cell you're trying to change is on a protected sheet.");
  // A floating picture changes no cell, so protection lets it through.
  EXPECT_EQ(ok(e, "insert.picture", {{"base64", png_base64(2, 2)}}), R"({"image":1})");
}

// ---- ink ----

TEST(InsertObjects, StrokesKeepTheirPointsAndWidthAndConvertToShapes) {
  Engine e;
  e.new_workbook();
  EXPECT_EQ(ok(e, "draw.pen"), R"({"color":"","tool":"pen","width":0.0})");
  EXPECT_EQ(ok(e, "draw.pen", {{"width", 100}}), R"({"color":"","tool":"","width":40.0})");
  ok(e, "draw.pen", {{"width", 0.1}});
  EXPECT_EQ(e.pen_width, 0.5f);
  ok(e, "draw.pen", {{"width", 2}});

  ok(e, "draw.stroke", {{"points", {{-10, -10}, {30, 40}}}, {"width", 2.5}});
  const Shape& s = sheet0(e).shapes.back();
  EXPECT_EQ(s.kind, ShapeKind::Ink);
  EXPECT_EQ(s.text, "-10.0,-10.0;30.0,40.0");
  EXPECT_EQ(s.anchor.cell, (CellRef{0, 0}));
  EXPECT_EQ(s.anchor.width, 30.0f);
  EXPECT_EQ(s.anchor.height, 40.0f);
  EXPECT_EQ(s.fill, Color::from_rgb(0x030000));
  EXPECT_EQ(s.line, Color::from_rgb(0x1F5FC9));
  EXPECT_EQ(s.anchor.mode, AnchorMode::Absolute);

  ok(e, "draw.stroke", {{"points", json::array({{5, 5}, {1}, "x", {7, 9, 3}})}, {"width", 0.2}, {"color", "blue"}});
  EXPECT_EQ(sheet0(e).shapes.back().text, "0.0,0.0;2.0,4.0");
  EXPECT_EQ(sheet0(e).shapes.back().fill, Color::from_rgb(0x010000));
  EXPECT_EQ(error_of(e, "draw.stroke", {{"points", {{1, 1}}}}),
            "invalid parameters for `draw.stroke`: a stroke needs at least two points");

  ok(e, "draw.stroke", {{"points", {{100, 100}, {200, 100}, {200, 200}, {100, 200}, {100, 102}}}});
  EXPECT_EQ(ok(e, "draw.inkToShape"), R"({"kind":"Rectangle"})");
  EXPECT_EQ(sheet0(e).shapes.back().fill, Color::automatic());
  EXPECT_TRUE(sheet0(e).shapes.back().text.empty());
  EXPECT_EQ(ok(e, "draw.inkToShape"), R"({"kind":"Line"})");
  EXPECT_EQ(ok(e, "draw.inkToShape"), R"({"kind":"Line"})");
  EXPECT_EQ(error_of(e, "draw.inkToShape"), "invalid parameters for `draw.inkToShape`: no ink stroke to convert");
}

TEST(InsertObjects, StrokeClassesAndPointTexts) {
  using P = std::vector<std::pair<float, float>>;
  EXPECT_EQ(ink::classify_stroke({{50, 0}, {100, 100}, {0, 100}, {50, 2}}, 100, 100), ShapeKind::Triangle);
  EXPECT_EQ(ink::classify_stroke({{50, 0}, {100, 50}, {50, 100}, {0, 50}, {50, 1}}, 100, 100), ShapeKind::Ellipse);
  EXPECT_EQ(ink::classify_stroke({{0, 0}, {50, 100}, {100, 0}}, 100, 100), ShapeKind::Line);
  EXPECT_EQ(ink::classify_stroke(P{}, 10, 10), ShapeKind::Line);
  EXPECT_EQ(ink::parse_points("1,2;x,3;+4.5,-1e1;5;;7,inf"), (P{{1, 2}, {4.5f, -10}}));
  json many = json::array();
  for (int i = 0; i < 25'000; ++i) many.push_back({i, i});
  EXPECT_EQ(ink::points_from_json(many).size(), ink::kMaxStrokePoints);
}

// ---- conditional-format rules ----

TEST(InsertObjects, RuleParametersBecomeRules) {
  const Style plain;
  struct Case {
    json rule;
    const char* error;
  } refused[] = {
      {{{"type", "CellIs"}}, "invalid parameters for `home.conditionalFormat`: unknown rule type `CellIs`"},
      {{{"operator", "gt"}}, "invalid parameters for `home.conditionalFormat`: unknown operator `gt`"},
  };
  for (const Case& c : refused) {
    auto r = cf::rule_from_params(c.rule, plain);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.error);
  }
  auto empty = cf::rule_from_params(json::object(), plain);
  ASSERT_TRUE(empty);
  const auto* cell_is = empty->get_if<CfRule::CellIs>();
  ASSERT_TRUE(cell_is);
  EXPECT_EQ(cell_is->op, CfOperator::Greater);
  EXPECT_EQ(cell_is->a, "\"\"");
  EXPECT_FALSE(cell_is->b);

  struct Operand {
    json value;
    const char* formula;
  } operands[] = {{5, "5"}, {"5", "5"}, {"10%", "10%"}, {"abc", "\"abc\""}, {true, "\"TRUE\""},
                  {" 5", " 5"},  {"==A1", "A1"}, {"say \"hi\"", "\"say \"\"hi\"\"\""}};
  for (const Operand& o : operands) {
    SCOPED_TRACE(compact(o.value));
    auto r = cf::rule_from_params({{"value", o.value}}, plain);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get_if<CfRule::CellIs>()->a, o.formula);
  }

  auto top = cf::rule_from_params({{"type", "top10"}, {"rank", 5.0}}, plain);
  EXPECT_EQ(top->get_if<CfRule::Top10>()->rank, 10u);
  auto scale = cf::rule_from_params({{"type", "colorScale"}, {"colors", {"#FF0000", "nope", "#00FF00"}}}, plain);
  ASSERT_EQ(scale->get_if<CfRule::ColorScale>()->stops.size(), 2u);
  auto one = cf::rule_from_params({{"type", "colorScale"}, {"colors", {"#FF0000"}}}, plain);
  EXPECT_EQ(one->get_if<CfRule::ColorScale>()->stops.at(2).second, Color::automatic());
  auto bar = cf::rule_from_params({{"type", "dataBar"}, {"min", {{"type", "percentile"}, {"value", 10}}},
                                   {"color", "blue"}},
                                  plain);
  EXPECT_EQ(bar->get_if<CfRule::DataBar>()->min, CfValueKind(CfValueKind::Percentile{10}));
  EXPECT_EQ(bar->get_if<CfRule::DataBar>()->max, CfValueKind(CfValueKind::Max{}));
  EXPECT_EQ(bar->get_if<CfRule::DataBar>()->color, Color::from_rgb(0x638EC6));
  auto icons = cf::rule_from_params({{"type", "iconSet"}}, plain);
  EXPECT_EQ(icons->get_if<CfRule::IconSet>()->set, "3TrafficLights1");
  EXPECT_TRUE(icons->get_if<CfRule::IconSet>()->show_value);
}

TEST(InsertObjects, RuleFormatsComeFromStyleOrPreset) {
  auto bold = cf::rule_style({{"style", {{"font", {{"bold", true}}}}}, {"preset", "redText"}});
  ASSERT_TRUE(bold) << bold.error().text();
  EXPECT_TRUE(bold->font.bold);
  EXPECT_TRUE(bold->font.color.is_auto());
  auto border = cf::rule_style({{"preset", "redBorder"}});
  EXPECT_EQ(border->borders.left.style, BorderStyle::Thin);
  EXPECT_EQ(border->borders.bottom.color, Color::from_rgb(0xC00000));
  EXPECT_EQ(border->fill.pattern, PatternType::None);
  auto capital = cf::rule_style({{"preset", "RedText"}});
  EXPECT_EQ(capital->fill.fg, Color::from_rgb(0xFFC7CE));
  EXPECT_EQ(capital->font.color, Color::from_rgb(0x9C0006));
  auto bad = cf::rule_style({{"style", {{"font", {{"color", "#FF0000"}}}}}});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().text().starts_with("invalid parameters for `home.conditionalFormat`: ")) << bad.error().text();
}

TEST(InsertObjects, RulesAreAddedInFrontClearedByCellsAndManaged) {
  Engine e;
  e.new_workbook();
  EXPECT_EQ(ok(e, "home.conditionalFormat", {{"range", "A1:A5"}}), "null");
  EXPECT_EQ(e.ui_requests.back().name, "newFormattingRule");
  EXPECT_EQ(ok(e, "home.conditionalFormat", {{"range", "A1:A5"}, {"rule", {{"type", "blanks"}}}}), R"({"rules":1})");
  ok(e, "home.conditionalFormat", {{"range", "B1:B5"}, {"rule", {{"type", "errors"}}}});
  EXPECT_EQ(ok(e, "home.conditionalFormat", {{"range", "C1:C5,E1"}, {"rule", {{"type", "unique"}}}}),
            R"({"rules":3})");
  const auto& list = sheet0(e).cond_formats;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].ranges.size(), 2u);
  EXPECT_EQ(list[0].priority, 1u);
  EXPECT_EQ(list[2].priority, 3u);

  ok(e, "home.manageRules", {{"delete", 0}, {"moveUp", 1}});
  const json listing = *e.run_command("home.manageRules", json::object());
  ASSERT_EQ(listing.at("rules").size(), 2u);
  EXPECT_EQ(listing["rules"][0]["ranges"], json::array({"A1:A5"}));
  EXPECT_TRUE(listing["rules"][0]["rule"].contains("Blanks"));
  EXPECT_TRUE(listing["rules"][1]["rule"].contains("Errors"));
  EXPECT_EQ(sheet0(e).cond_formats[1].priority, 2u);

  // Clearing part of a rule's range keeps the rest of it.
  ok(e, "home.clearRules", {{"range", "A2:A3"}});
  std::vector<std::string> kept;
  for (const RangeRef& r : sheet0(e).cond_formats[0].ranges) kept.push_back(r.fmt_a1());
  EXPECT_EQ(kept, (std::vector<std::string>{"A1", "A4:A5"}));
  ok(e, "home.clearRules", {{"range", "B1:B9"}});
  EXPECT_EQ(sheet0(e).cond_formats.size(), 1u);
  ok(e, "home.clearRules", {{"sheet", true}});
  EXPECT_TRUE(sheet0(e).cond_formats.empty());
}

TEST(InsertObjects, RangeSubtractionKeepsTheUncutCells) {
  const RangeRef from[] = {*RangeRef::parse("A1:C3"), *RangeRef::parse("E5")};
  const RangeRef cut[] = {*RangeRef::parse("B2"), *RangeRef::parse("E5:F6")};
  std::vector<std::string> out;
  for (const RangeRef& r : ranges::subtract(from, cut)) out.push_back(r.fmt_a1());
  EXPECT_EQ(out, (std::vector<std::string>{"A1:C1", "A3:C3", "A2", "C2"}));
}

// ---- anchor lists and locked cells ----

TEST(InsertObjects, AnchorListsFollowStoredOrderByExactKind) {
  Sheet s;
  s.charts.push_back(Chart{.id = 9});
  s.shapes.push_back(Shape{.id = 5});
  s.shapes.push_back(Shape{.id = 2});
  s.shapes.push_back(Shape{.id = 5});
  auto ids = [&](std::string_view kind) {
    std::vector<uint32_t> out;
    for (const auto& e : arrange::object_anchors(s, kind)) out.push_back(e.id);
    return out;
  };
  EXPECT_EQ(ids("chart"), (std::vector<uint32_t>{9}));
  EXPECT_TRUE(ids("image").empty());
  for (const char* kind : {"Chart", "shape", "picture", ""}) EXPECT_EQ(ids(kind), (std::vector<uint32_t>{5, 2, 5}));
  arrange::object_anchors(s, "shape")[1].anchor.get().dx = 12;
  EXPECT_EQ(s.shapes[1].anchor.dx, 12.0f);
}

TEST(InsertObjects, LockedCellsInABlock) {
  StyleTable styles = StyleTable::make_default();
  Style open;
  open.protection.locked = false;
  const uint32_t unlocked = styles.intern(open);
  CellStore cells;
  cells.set(0, 0, Cell(Value::number(1), unlocked));
  cells.set(1, 0, Cell(Value::number(2), unlocked));
  const RangeRef rows{{0, 0}, {1, kLastCol}};
  EXPECT_FALSE(protection::any_locked_cell(cells.iter_range(rows), styles));
  cells.set(1, 5, Cell(Value::number(3), 0));
  EXPECT_TRUE(protection::any_locked_cell(cells.iter_range(rows), styles));
  cells.set(4, 0, Cell(Value::number(4), 999));  // past the table: judged by style 0, which is locked
  EXPECT_TRUE(protection::any_locked_cell(cells.iter_range({{4, 0}, {4, 0}}), styles));
  EXPECT_FALSE(protection::any_locked_cell(cells.iter_range({{7, 0}, {9, 9}}), styles));
}

}  // namespace
}  // namespace tabryn
