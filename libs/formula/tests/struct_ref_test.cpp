/*
 * Checks structured table references. parse_struct_ref splits the bracket content into table items
 * and up to two column names. The tests also cover its error messages, write_text in shorthand and
 * long form with a read-back check, and the item and escape helpers. The table name is passed
 * separately from the bracket content.
 */
#include <gtest/gtest.h>

#include "tabryn/formula/parser.h"
#include "tabryn/formula/printer.h"

namespace tabryn {
namespace {

using Items = std::vector<TableItem>;

TEST(StructRef, ParsesBracketContent) {
  struct Case {
    const char* table;
    const char* content;
    Items items;
    std::optional<std::string> first;
    std::optional<std::string> last;
  };
  // A bare word is a column name and keeps its spaces, and "@" means this row. Item keywords such
  // as #All match regardless of case, but "# All" with an inner space is a column name. A quote
  // escapes the next character, so "Price'[USD']" names Price[USD]. Empty or blank content gives
  // neither items nor columns, and repeated items are kept.
  const Case cases[] = {
      {"Sales", "Amount", {}, "Amount", {}},
      {"Sales", "[#Headers],[Jan]:[Mar]", {TableItem::Headers}, "Jan", "Mar"},
      {"Sales", "[#All]", {TableItem::All}, {}, {}},
      {"", "@Qty", {TableItem::ThisRow}, "Qty", {}},
      {"", "@[Unit Price]", {TableItem::ThisRow}, "Unit Price", {}},
      {"Sales", "@", {TableItem::ThisRow}, {}, {}},
      {"Sales", "[#This Row],[Qty]", {TableItem::ThisRow}, "Qty", {}},
      {"Sales", "[#This Row],Qty", {TableItem::ThisRow}, "Qty", {}},
      {"Sales", "#ALL", {TableItem::All}, {}, {}},
      {"Sales", "# All", {}, "# All", {}},
      {"Sales", "Price'[USD']", {}, "Price[USD]", {}},
      {"Sales", " Amount ", {}, " Amount ", {}},
      {"Sales", "", {}, {}, {}},
      {"Sales", " ", {}, {}, {}},
      {"Sales", "[A],[B]", {}, "A", "B"},
      {"Sales", "[#Data],[#Data]", {TableItem::Data, TableItem::Data}, {}, {}},
      {"Sales", "[it''s]", {}, "it's", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    auto r = formula::parse_struct_ref(c.table, c.content);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->table, c.table);
    EXPECT_EQ(r->items, c.items);
    EXPECT_EQ(r->first_column, c.first);
    EXPECT_EQ(r->last_column, c.last);
  }
}

TEST(StructRef, Errors) {
  struct Case {
    const char* content;
    const char* message;
  };
  // Brackets inside a column name must be escaped with quotes. A third column, text between
  // brackets, or a bare name after a bracketed part is rejected.
  const Case cases[] = {
      {"Price[USD]", "unexpected `Price[USD]` in structured reference"},
      {"[A],[B],[C]", "a structured reference names at most two columns"},
      {"[A]x[B]", "unexpected `x` in structured reference"},
      {"[A]]", "unexpected `]` in structured reference"},
      {"[A],[B", "unclosed `[` in structured reference"},
      {"[A],B", "unexpected `,B` in structured reference"},
      {"[#This Row],[A],B", "unexpected `,B` in structured reference"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    auto r = formula::parse_struct_ref("T", c.content);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.message);
  }
}

TEST(StructRef, WritesText) {
  auto sr = [](std::string table, Items items, std::optional<std::string> first = {},
               std::optional<std::string> last = {}) { return StructRef{table, items, first, last}; };
  struct Case {
    StructRef ref;
    bool shorthand;
    const char* text;
  };
  // Shorthand writes "@" for this row and drops the inner brackets where a plain column allows.
  // Leading spaces get inner brackets. "]", "'" and a leading "#" are escaped with a quote, and
  // the long form spells out #This Row.
  const Case cases[] = {
      {sr("Table1", {}), true, "Table1[]"},
      {sr("Table1", {TableItem::Headers, TableItem::Data}), true, "Table1[[#Headers],[#Data]]"},
      {sr("Table1", {}, "a]b"), true, "Table1[a']b]"},
      {sr("Table1", {}, " lead"), true, "Table1[[ lead]]"},
      {sr("Sales", {TableItem::ThisRow}, "Unit Price"), true, "Sales[@[Unit Price]]"},
      {sr("Sales", {TableItem::ThisRow}, "Unit Price"), false, "Sales[[#This Row],[Unit Price]]"},
      {sr("Table1", {TableItem::ThisRow}), true, "Table1[@]"},
      {sr("Table1", {TableItem::ThisRow}), false, "Table1[#This Row]"},
      {sr("", {TableItem::ThisRow}, "Qty"), true, "[@Qty]"},
      {sr("Sales", {TableItem::ThisRow}, "Qty", "Price"), true, "Sales[[#This Row],[Qty]:[Price]]"},
      {sr("Sales", {}, "Qty", "Price"), true, "Sales[[Qty]:[Price]]"},
      {sr("Sales", {TableItem::Totals}), true, "Sales[#Totals]"},
      {sr("T", {}, "#x'y"), true, "T['#x''y]"},
  };
  for (const Case& c : cases) {
    std::string text = c.ref.write_text(c.shorthand);
    SCOPED_TRACE(text);
    EXPECT_EQ(text, c.text);
    // What is written reads back as the same record.
    size_t open = text.find('[');
    // The length text.size()-open-2 leaves out both brackets; "Table1[]" has open 6 and size 8,
    // giving empty content.
    auto back = formula::parse_struct_ref(text.substr(0, open), text.substr(open + 1, text.size() - open - 2));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, c.ref);
  }
}

TEST(StructRef, TableItemAndEscapes) {
  // table_item trims outer spaces and ignores case, but the keyword must have single spaces
  // inside.
  EXPECT_EQ(formula::table_item(" #this ROW "), TableItem::ThisRow);
  EXPECT_FALSE(formula::table_item("#this  row"));
  // Escaping puts a quote before each "'", "[", "]" and "#", and unescaping reverses this.
  EXPECT_EQ(formula::escape_column_name("a'[b]#"), "a'''[b']'#");
  EXPECT_EQ(formula::unescape_column("a'''[b']'#"), "a'[b]#");
}

}  // namespace
}  // namespace tabryn
