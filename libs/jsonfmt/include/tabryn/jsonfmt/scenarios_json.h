// The what-if scenario store: the list of scenarios kept as compact JSON text inside the hidden,
// workbook-wide defined name "_tb_scenarios", cut into formula text literals joined by "&".
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/jsonfmt/error.h"
#include "tabryn/jsonfmt/records.h"

namespace tabryn {
struct Scenario;
struct Workbook;
}  // namespace tabryn

namespace tabryn::json {

// One scenario object: "name", "sheet", "changing" and "values" required, "comment" empty when
// absent; the array form needs the first four values. A value is a number, a string, true, false or
// null (an empty value); an array or object as a value is refused, as the model holds no such value.
template <>
bool read_json<Scenario>(JsonReader& rd, Scenario& out);
// Writes one scenario in the pretty layout (the store itself uses the compact text below).
template <>
void write_json<Scenario>(PrettyJsonWriter& w, const Scenario& value);

// The whole text as one JSON array of scenarios, whitespace around it allowed.
std::expected<std::vector<Scenario>, JsonError> scenarios_from_text(std::string_view text);
// The compact text of the list: no whitespace, keys in declaration order, "comment" always present.
std::string scenarios_to_text(const std::vector<Scenario>& list);

// The first workbook-wide name equal to "_tb_scenarios" (ASCII letters in either case): the contents
// of every text literal of its formula, joined, read as a list. Anything that does not read gives
// no scenarios; never fails.
std::vector<Scenario> load_scenarios(const Workbook& wb);
// load_scenarios that tells a store which does not read (nothing) from no store (an empty list), so a
// command can refuse to overwrite scenarios it could not read.
std::optional<std::vector<Scenario>> load_scenarios_checked(const Workbook& wb);
// Removes every workbook-wide "_tb_scenarios" name (sheet-scoped ones stay) and, unless the list is
// empty, appends one holding the list: its compact text cut into pieces of 250 Unicode characters,
// each a text literal with its double quotes doubled, joined by "&".
void store_scenarios(Workbook& wb, const std::vector<Scenario>& list);

}  // namespace tabryn::json
