// The date and time texts of the header and footer fields, read once per print job.
#include "tabryn/engine/print/header_footer.h"

#include <cmath>

#include "tabryn/core/value.h"
#include "tabryn/engine/display.h"
#include "tabryn/functions/families/date.h"
#include "tabryn/model/workbook.h"
#include "tabryn/numfmt/format_value.h"

namespace tabryn::print {

namespace {
// Days from 1900-01-01 (1900 system) to 1904-01-01 (1904 system).
constexpr double k1904Offset = 1462;
}  // namespace

std::pair<std::string, std::string> header_footer_date_at(const Workbook& wb, double serial) {
  if (wb.date_system == DateSystem::D1904) serial -= k1904Offset;
  const auto date_fmt = display::format_cache_get("m/d/yyyy");
  const auto time_fmt = display::format_cache_get("h:mm AM/PM");
  std::string date = numfmt::format_value(Value::number(std::floor(serial)), *date_fmt, wb.date_system).text;
  std::string time = numfmt::format_value(Value::number(serial), *time_fmt, wb.date_system).text;
  return {std::move(date), std::move(time)};
}

std::pair<std::string, std::string> header_footer_date(const Workbook& wb) {
  return header_footer_date_at(wb, date::local_now_serial());
}

}  // namespace tabryn::print
