// The fill engine: recognising the series a run of source cells forms, the values that continue it,
// and the two fills built on them (extending a source rectangle over a target, and the numeric
// Series fill). The recognition and values are pure; the fills run inside a commit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/core/date.h"
#include "tabryn/core/value.h"
#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/ops/numbered_text.h"
#include "tabryn/model/cell.h"

namespace tabryn {

struct EditTx;

namespace fill {

// One source cell as the fill collects it; a position without a stored cell is an Empty value, no
// formula, style 0.
struct FillSource {
  uint32_t row = 0;
  uint32_t col = 0;
  Value value;
  FormulaRef formula;
  uint32_t style = 0;
};

// The recognised series of one line, in the variant order None, Linear, TextNumber, List, Months.
struct SeriesNone {};
struct SeriesLinear {
  double last = 0;   // filling forward counts from here (a fitted value for two or more sources)
  double first = 0;  // filling backward counts from here
  double step = 0;
};
struct SeriesTextNumber {
  std::string prefix;
  std::string suffix;
  int64_t last = 0;
  int64_t first = 0;
  int64_t step = 0;
  int64_t width = 1;  // at least this many digits, zero-padded
};
struct SeriesList {
  std::vector<std::string> items;
  int64_t last = 0;
  int64_t first = 0;
  int64_t step = 0;
  bool upper = false;  // the first source text was all capitals
  bool lower = false;  // the first source text had no capital
};
struct SeriesMonths {
  double last = 0;  // serials of the last and first source cells as they are
  double first = 0;
  int64_t months = 0;
};
using FillSeries = std::variant<SeriesNone, SeriesLinear, SeriesTextNumber, SeriesList, SeriesMonths>;

// How a fill writes its cells (the names of the "mode" parameter of "edit.autoFill").
enum class FillMode : uint8_t { Series, Alternate, Copy, Formats, Values };

// The series the source cells of one line (in sheet order) form. A formula among them, a mixture of
// kinds, or Empty, Bool, Error or Array values give None. Numbers read the number-format text of the
// first source's style (date, month, time or plain); texts look in `custom_lists`, then the English
// weekday, month and quarter lists, then for text with a trailing number.
FillSeries detect_series(std::span<const FillSource> sources, std::span<const std::vector<std::string>> custom_lists,
                         DateSystem date_system, std::string_view number_format);

// The value `k` (>= 1) steps after the last source (forward) or before the first one (backward);
// nothing means the copied source value stays. Non-finite numbers become #NUM!.
std::optional<Value> series_value(const FillSeries& series, int64_t k, bool forward, DateSystem date_system);

// The serial `months` calendar months after (before, when negative) the serial's date, the day
// clamped to the new month's length and the time of day dropped; nothing out of range.
std::optional<double> add_months(DateSystem date_system, double serial, int64_t months);

// Rounding to 15 significant digits, halves away from zero; zero and non-finite values pass.
double round_to_15_digits(double x);

// The parts of a text around its last run of ASCII digits: split_numbered_text under the name the
// series code uses.
using TrailingNumber = NumberedText;
std::optional<TrailingNumber> split_trailing_number(std::string_view text);

// Cells one fill may cover (target or source), checked by the commands before they commit.
inline constexpr uint64_t kMaxFillCells = 5'000'000;
// Bytes of new text one fill (a text series, or flash fill) may create; copies share their source's
// text and do not count. Beyond it the fill fails with kFillTextTooLarge and changes nothing.
inline constexpr uint64_t kMaxFillTextBytes = 512ull << 20;
inline constexpr std::string_view kFillTextTooLarge =
    "This fill would create more than 512 MB of new text, so nothing was filled.";

// Extends `source` over `target` on sheet `sheet` of the transaction's workbook, line by line (see
// FillMode), with formulas moved by their distance (#REF! off the sheet). Every computed cell is
// reported in tx.changed; the selection is left alone. A sheet index past the end does nothing.
std::expected<void, CmdError> autofill(EditTx& tx, size_t sheet, const RangeRef& source, const RangeRef& target,
                                       FillMode mode);

// The numeric Series fill of "edit.fillSeries".
enum class SeriesType : uint8_t { Linear, Growth, Date };
enum class DateUnit : uint8_t { Day, Weekday, Month, Year };
struct SeriesOptions {
  bool along_rows = false;
  SeriesType type = SeriesType::Linear;
  double step = 1;
  std::optional<double> stop;
  DateUnit unit = DateUnit::Day;
};
// Continues the number in the first cell of each row (along rows) or column of `range` over the rest
// of that line; lines whose start is not a number are skipped. Fails only when a weekday step leaves
// the supported dates ("The weekday series runs past the supported date range.").
std::expected<void, CmdError> fill_series_lines(EditTx& tx, size_t sheet, const RangeRef& range,
                                                const SeriesOptions& options);

}  // namespace fill
}  // namespace tabryn
