// The environment a registry implementation runs in during an evaluation: the workbook's date system, the
// host's clock and random stream, and the formula criteria of the database functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "tabryn/calc/eval_types.h"
#include "tabryn/functions/function_def.h"

namespace tabryn::calc {

// The call-context record of one registry call. The criteria area is set only for a database function whose
// criteria argument is a one-area reference.
class CallEnv final : public functions::FunctionEnv {
 public:
  explicit CallEnv(EvalContext& ctx) noexcept : ctx_(ctx) {}

  void set_criteria_area(const Area& area) noexcept {
    has_criteria_area_ = true;
    criteria_ = area;
  }

  bool date_1904() const override;
  double now() override;
  double random() override;
  // The formula in the criteria cell, moved down to the record's row and evaluated with every text header of
  // the database bound to the record's value; nothing without a criteria area, outside it, or when the cell
  // holds no formula. Any error in the result answers false.
  std::optional<bool> criteria_formula(uint32_t crit_row, uint32_t crit_col, const Array& database,
                                       size_t record) override;
  lookup::ExactIndexCache* exact_indexes() override { return ctx_.host->exact_indexes(); }

 private:
  bool has_criteria_area_ = false;
  Area criteria_;
  EvalContext& ctx_;
};

}  // namespace tabryn::calc
