// Conditional formats and data-validation rules: plain records that a sheet keeps in its lists
// `cond_formats` and `validations`. Evaluating them is the work of the display and input code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tabryn/core/cell_ref.h"
#include "tabryn/model/style.h"

namespace tabryn {

// Comparison of a cell's value with one or two operands; validation rules use it too.
enum class CfOperator : uint8_t {
  Between,
  NotBetween,
  Equal,
  NotEqual,
  Greater,
  Less,
  GreaterOrEqual,
  LessOrEqual,
};

// The records have no defaults of their own: creators fill every field, so a value-initialised
// record holds zeros, empty texts and false flags.

// A threshold of a colour scale, data bar or icon set.
struct CfValueKind {
  struct Min {
    bool operator==(const Min&) const = default;
  };
  struct Max {
    bool operator==(const Max&) const = default;
  };
  struct Number {
    double value = 0;
    bool operator==(const Number&) const = default;
  };
  struct Percent {
    double value = 0;
    bool operator==(const Percent&) const = default;
  };
  struct Percentile {
    double value = 0;
    bool operator==(const Percentile&) const = default;
  };
  struct Formula {
    std::string text;
    bool operator==(const Formula&) const = default;
  };
  using Variant = std::variant<Min, Max, Number, Percent, Percentile, Formula>;

  Variant v;

  CfValueKind() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, CfValueKind>)
  CfValueKind(T&& x) : v(std::forward<T>(x)) {}

  template <class T>
  const T* get_if() const noexcept {
    return std::get_if<T>(&v);
  }
  bool operator==(const CfValueKind&) const = default;
};

namespace cf {
// Thresholds of an icon set without its own: n Percent entries round(100 * i / n), i = 0 .. n-1,
// halves away from zero, where n is 3, 4 or 5 from the set name's leading digit (3 or below, 4,
// 5 to 9); a name without a leading digit gives 3. "3Arrows" gives 0, 33, 67. Never fails.
std::vector<CfValueKind> default_icon_thresholds(std::string_view set_name);
}  // namespace cf

// What a conditional format tests and what it applies. Every variant but the last three owns a
// complete Style (not an index into the workbook's table) that is merged into matching cells.
struct CfRule {
  struct CellIs {
    CfOperator op = CfOperator::Equal;
    std::string a;                 // formula text, shifted to each cell like Expression
    std::optional<std::string> b;  // second operand of Between and NotBetween
    Style style;
    bool operator==(const CellIs&) const = default;
  };
  struct Expression {
    std::string formula;  // written for the top-left cell of the rule's first range
    Style style;
    bool operator==(const Expression&) const = default;
  };
  struct ContainsText {
    std::string text;
    Style style;
    bool operator==(const ContainsText&) const = default;
  };
  struct NotContainsText {
    std::string text;
    Style style;
    bool operator==(const NotContainsText&) const = default;
  };
  struct BeginsWith {
    std::string text;
    Style style;
    bool operator==(const BeginsWith&) const = default;
  };
  struct EndsWith {
    std::string text;
    Style style;
    bool operator==(const EndsWith&) const = default;
  };
  struct Blanks {
    Style style;
    bool operator==(const Blanks&) const = default;
  };
  struct NoBlanks {
    Style style;
    bool operator==(const NoBlanks&) const = default;
  };
  struct Errors {
    Style style;
    bool operator==(const Errors&) const = default;
  };
  struct NoErrors {
    Style style;
    bool operator==(const NoErrors&) const = default;
  };
  struct Duplicate {
    Style style;
    bool operator==(const Duplicate&) const = default;
  };
  struct Unique {
    Style style;
    bool operator==(const Unique&) const = default;
  };
  struct Top10 {
    bool bottom = false;
    bool percent = false;
    uint32_t rank = 0;
    Style style;
    bool operator==(const Top10&) const = default;
  };
  struct AboveAverage {
    bool below = false;
    bool equal = false;
    uint8_t std_dev = 0;  // number of standard deviations; 0 for none
    Style style;
    bool operator==(const AboveAverage&) const = default;
  };
  struct TimePeriod {
    std::string period;  // "yesterday", "today", "last7Days", "thisMonth", ...
    Style style;
    bool operator==(const TimePeriod&) const = default;
  };
  struct ColorScale {
    std::vector<std::pair<CfValueKind, Color>> stops;  // lowest threshold first
    bool operator==(const ColorScale&) const = default;
  };
  struct DataBar {
    CfValueKind min = CfValueKind::Min{};
    CfValueKind max = CfValueKind::Max{};
    Color color;
    bool gradient = false;
    bool show_value = false;
    bool operator==(const DataBar&) const = default;
  };
  struct IconSet {
    std::string set;                     // "3Arrows", "4Rating", "5Quarters", ...
    std::vector<CfValueKind> thresholds;  // one per icon, lowest first; empty: the defaults
    bool reverse = false;
    bool show_value = false;
    bool operator==(const IconSet&) const = default;

    // cf::default_icon_thresholds of the set name.
    static std::vector<CfValueKind> default_thresholds(std::string_view set_name);
  };

  using Variant = std::variant<CellIs, Expression, ContainsText, NotContainsText, BeginsWith, EndsWith,
                               Blanks, NoBlanks, Errors, NoErrors, Duplicate, Unique, Top10,
                               AboveAverage, TimePeriod, ColorScale, DataBar, IconSet>;

  Variant v;

  // A value-initialised CellIs (Equal, empty operands, default style), as every record starts.
  // Spelled out: the variant's own default is not usable inside this class while its nested records
  // are incomplete.
  CfRule() : v(CellIs{}) {}
  // Copying and destroying the variant visits all eighteen kinds: done once, in the model library,
  // instead of in every file that copies a sheet.
  CfRule(const CfRule&);
  CfRule(CfRule&&) noexcept;
  CfRule& operator=(const CfRule&);
  CfRule& operator=(CfRule&&) noexcept;
  ~CfRule();
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, CfRule>)
  CfRule(T&& x) : v(std::forward<T>(x)) {}

  template <class T>
  const T* get_if() const noexcept {
    return std::get_if<T>(&v);
  }
  template <class T>
  T* get_if() noexcept {
    return std::get_if<T>(&v);
  }
  // The rule's own style, or null for ColorScale, DataBar and IconSet.
  const Style* style() const noexcept;
  Style* style() noexcept;
  bool operator==(const CfRule&) const = default;
};

// One conditional format of a sheet.
struct CondFormat {
  std::vector<RangeRef> ranges;  // may be several disjoint ranges
  CfRule rule;
  uint32_t priority = 0;  // rank among the sheet's rules; evaluated by this number
  bool stop_if_true = false;
  bool operator==(const CondFormat&) const = default;
};

enum class ValidationKind : uint8_t { Any, Whole, Decimal, List, Date, Time, TextLength, Custom };

enum class ErrorStyle : uint8_t { Stop, Warning, Information };

// A data-validation rule of a sheet.
struct Validation {
  std::vector<RangeRef> ranges;
  ValidationKind kind = ValidationKind::Any;
  CfOperator op = CfOperator::Between;  // not consulted by Any, List and Custom
  std::string f1;  // first operand; List: the list source; Custom: the formula that must be true
  std::optional<std::string> f2;  // second operand of Between and NotBetween
  bool allow_blank = false;
  bool in_cell_dropdown = false;
  std::string input_title;
  std::string input_message;
  bool show_input = false;
  std::string error_title;
  std::string error_message;
  ErrorStyle error_style = ErrorStyle::Stop;
  bool show_error = false;
  bool operator==(const Validation&) const = default;

  // A rule's formula moved from one cell to another: relative references shift by the distance
  // (those pushed off the sheet become #REF!) and leading "=" signs stay. The same cell, or a text
  // that does not parse, comes back unchanged.
  static std::string move_formula(std::string_view text, CellRef from, CellRef to);
};

}  // namespace tabryn
