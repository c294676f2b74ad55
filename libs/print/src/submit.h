// The submission with a chosen deadline, so tests can exercise the time-out without waiting for it.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "tabryn/print/print_job.h"

namespace tabryn::print::detail {

std::expected<std::string, std::string> print_pdf_within(std::string_view pdf, const PrintJob& job,
                                                         std::chrono::milliseconds timeout);

}  // namespace tabryn::print::detail
