// The texts and clock of the interface's outcome reports: error formatting and wall-clock time.
#pragma once

#include <string>
#include <string_view>

namespace tabryn::ui {

// Title of the message box of command errors.
inline constexpr std::string_view kProductName = "Morvane Sheet";
// A toast is dropped on the first frame more than this many milliseconds after it was raised.
inline constexpr double kToastMs = 2500;

// The text shown for a command error: what follows the first "`: " when there is one (the reason
// of "invalid parameters for `x`: reason"), else the whole text.
std::string format_error(std::string_view error);

// Wall-clock milliseconds since 1970 with the fraction kept; 0 before 1970. Tests may replace the
// clock (a null function restores the system's).
double unix_time_ms();
using ClockFn = double (*)();
void set_clock_for_tests(ClockFn fn) noexcept;

}  // namespace tabryn::ui
