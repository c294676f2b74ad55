// The hidden JSON stores: one workbook-level defined name per feature (scripts, custom views, the
// watch window) whose formula is a string constant holding one compact JSON document. Being ordinary
// names, the stores are saved, opened and undone with the workbook.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/model/names.h"

namespace tabryn {

struct Workbook;

namespace store {

// The formula text of a store holding `value`: its compact JSON text (keys in byte order) with every
// double quote doubled, between two double quotes.
std::string encode(const nlohmann::json& value);

// The store named `name` (byte for byte, any scope; the first such name decides). Missing, not a
// quoted text, or not one JSON value followed only by whitespace: the empty object. Never fails.
nlohmann::json read_hidden_store(const std::vector<DefinedName>& names, std::string_view name);
// Replaces every name equal to `name` (byte for byte, any scope) by one hidden workbook-level name
// at the end of the list holding `value`. Never fails.
void write_hidden_store(Workbook& book, std::string_view name, const nlohmann::json& value);

}  // namespace store
}  // namespace tabryn
