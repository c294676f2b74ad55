// The sample workbooks "file.new" can create: a catalogue of three keys, each built on demand by
// running ordinary commands on a private engine, so every value, style and object of a sample comes
// from the same code users drive.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/model/workbook.h"

namespace tabryn {

class Engine;

namespace sample {

// Log target of a failed step.
inline constexpr std::string_view kLogTarget = "tabryn_engine::sample";

// The document name of the sample `key` ("Quarterly Sales Dashboard", "Household Budget",
// "Gradebook"); "Sample" for a key outside the catalogue. Keys match byte for byte.
std::string_view title(std::string_view key) noexcept;

// The finished workbook of the sample `key`, built on a private engine with default preferences:
// one sheet named as the catalogue says, the first sheet active and A1 its remembered active cell.
// Nothing when the key is not in the catalogue or when any step failed (each failure is logged).
// Nothing of the build reaches any other engine.
std::optional<Workbook> build(std::string_view key);

// Runs one command on `engine`; false (after a warning "sample: {id} failed: {error}") when it fails.
bool run_step(Engine& engine, std::string_view id, nlohmann::json params);

// The builders: each runs all its steps on the engine's active document, even after one failed, and
// answers whether every step succeeded.
bool sales_dashboard(Engine& engine);
bool monthly_budget(Engine& engine);
bool grades(Engine& engine);

}  // namespace sample
}  // namespace tabryn
