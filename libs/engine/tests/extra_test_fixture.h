// Set-up shared by the tests of the extra commands: a blank workbook with charts, shapes and
// pictures placed directly through the commit.
#pragma once

#include <string>
#include <vector>

#include "edit_test_fixture.h"
#include "tabryn/engine/edit_tx.h"

namespace tabryn::edit_testing {

class ExtraTest : public EditTest {
 protected:
  // A chart with `series` series over Sheet1!B2:B5, C2:C5 ..., appended to the sheet's list.
  void add_chart(uint32_t id, size_t series, ChartKind kind = ChartKind::ColumnClustered, size_t sheet_index = 0) {
    Chart c;
    c.id = id;
    c.kind = kind;
    for (size_t i = 0; i < series; ++i) {
      Series s;
      s.values = "Sheet1!$" + core::column_letters(uint32_t(i + 1)) + "$2:$" +
                 core::column_letters(uint32_t(i + 1)) + "$5";
      c.series.push_back(std::move(s));
    }
    edit([&](Sheet& s) { s.charts.push_back(c); }, sheet_index);
  }
  void add_shape(uint32_t id, ShapeKind kind = ShapeKind::Rectangle, Anchor a = {}) {
    edit([&](Sheet& s) { s.shapes.push_back({.id = id, .kind = kind, .anchor = a}); });
  }
  void add_image(uint32_t id, std::string alt = "", Anchor a = {}) {
    edit([&](Sheet& s) { s.images.push_back({.id = id, .anchor = a, .alt = std::move(alt)}); });
  }
  void add_sheet(const char* name) {
    ASSERT_TRUE(e.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
      tx.book.push_sheet(Sheet::make(name));
      return {};
    }));
  }
  template <class F>
  void edit(F&& f, size_t sheet_index = 0) {
    ASSERT_TRUE(e.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
      auto s = tx.sheet_mut(sheet_index);
      if (!s) return std::unexpected(s.error());
      f(**s);
      return {};
    }));
  }
  const Chart& chart(size_t i = 0, size_t sheet_index = 0) { return sheet(sheet_index).charts.at(i); }
  template <class T>
  static std::vector<uint32_t> ids(const std::vector<T>& list) {
    std::vector<uint32_t> out;
    for (const T& x : list) out.push_back(x.id);
    return out;
  }
};

}  // namespace tabryn::edit_testing
