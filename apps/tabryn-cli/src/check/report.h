// The check's two reports: text for people, and the JSON document "tabryn-check/1" for programs.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "check/check.h"

namespace tabryn::check {

// The text unchanged when it has at most `width` characters, else "…" and its last width - 1.
std::string fit_width(std::string_view text, size_t width);
// Line feeds, carriage returns and tabs as \n, \r and \t.
std::string escape_controls(std::string_view text);
// The widest path in characters, clamped to 4..50.
size_t column_width(const std::vector<FileReport>& reports);
// Functions with mismatches: primary descending, mismatched descending, name ascending.
std::vector<std::pair<std::string, FunctionStats>> ranked_functions(const std::map<std::string, FunctionStats>& f,
                                                                    bool only_mismatched = true);
// Count descending, then text ascending.
std::vector<std::pair<std::string, uint64_t>> ranked_signatures(const std::map<std::string, uint64_t>& s);
std::vector<std::string> differing_category_names(const FileReport& report);

// The whole text report, every line ending in a line feed; `max_report` limits the rankings.
std::string text_report(const std::vector<FileReport>& reports, const CheckTotals& totals, size_t max_report);
// The JSON report as a value; json_report_text is its pretty text with a final line feed.
nlohmann::json json_report(const std::vector<FileReport>& reports, const CheckTotals& totals, double tolerance);
std::string json_report_text(const std::vector<FileReport>& reports, const CheckTotals& totals, double tolerance);

nlohmann::json file_json(const FileReport& report);
nlohmann::json mismatch_json(const Mismatch& m);
nlohmann::json category_json(const CategoryDiff& c);
nlohmann::json functions_json(const std::map<std::string, FunctionStats>& functions);

}  // namespace tabryn::check
