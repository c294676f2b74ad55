// Fuzz target: AutoFilter criteria and validation rules come from workbook files and from client
// texts. Arbitrary texts go through the filter conditions, a whole re-application and value list,
// every kind of validation check, list sources and the moving of rule formulas.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tabryn/engine/ops/autofilter.h"
#include "tabryn/engine/ops/validation_check.h"
#include "tabryn/model/workbook.h"

using namespace tabryn;

namespace {

// Up to four fields separated by newlines; missing ones are empty.
std::string_view field(std::string_view text, int n) {
  for (int i = 0; i < n; ++i) {
    const size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return {};
    text.remove_prefix(nl + 1);
  }
  return text.substr(0, text.find('\n'));
}

Workbook base_book() {
  Workbook book = Workbook::make();
  Sheet* s = book.sheet_mut(0);
  s->set_cell(0, 0, Cell(Value::text("Head")));
  s->set_cell(1, 0, Cell(Value::number(3)));
  s->set_cell(2, 0, Cell(Value::text("abc")));
  s->set_cell(3, 0, Cell(Value::boolean(true)));
  s->set_cell(4, 0, Cell(Value::error(CellError::NA)));
  s->set_cell(1, 1, Cell(Value::number(-2.5)));
  return book;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string op(field(text, 0)), value(field(text, 1)), f1(field(text, 2)), input(field(text, 3));
  static const Workbook base = base_book();

  for (DateSystem ds : {DateSystem::D1900, DateSystem::D1904}) {
    (void)autofilter::condition_passes({op, value}, Value::text(input), input, ds);
    (void)autofilter::condition_passes({op, value}, Value::number(3), "3", ds);
  }
  {
    Workbook book = base;
    const uint32_t count = size > 0 ? data[0] : 0;
    book.sheet_mut(0)->autofilter =
        AutoFilter{RangeRef{{0, 0}, {6, 1}},
                   {{0, FilterCriterion::make_custom({op, value}, FilterComparison{value, op}, size % 2 == 0)},
                    {1, FilterCriterion::make_values({value, input}, size % 3 == 0)},
                    {count, FilterCriterion::make_top10(size % 5 == 0, size % 7 == 0, count * 17)}}};
    apply_autofilter(book, 0);
    (void)autofilter_column_items(book, 0, 0);
    (void)autofilter_column_items(book, 0, count);
  }
  for (int kind = 0; kind <= int(ValidationKind::Custom); ++kind) {
    Workbook book = base;
    Validation v;
    v.ranges = {RangeRef{{0, 1}, {9, 2}}};
    v.kind = ValidationKind(kind);
    v.op = CfOperator(size % 8);
    v.f1 = f1;
    v.f2 = value;
    v.show_error = true;
    book.sheet_mut(0)->validations.push_back(v);
    (void)validation::check_value(book, 0, 3, 1, input);
    (void)validation::list_values(book, 0, v);
  }
  (void)validation::rebase_formula(f1, CellRef{1, 1}, CellRef{0, 0});
  (void)validation::rebase_for_paste(f1, CellRef{0, 0}, CellRef{5, 3});
  return 0;
}
