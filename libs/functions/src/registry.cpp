// Building the function registry from the family tables, and name lookup.
#include "tabryn/functions/registry.h"

#include <fmt/format.h>

#include "families.h"
#include "tabryn/functions/families/engineering.h"
#include "tabryn/functions/families/financial.h"
#include "tabryn/functions/families/lookup_families.h"
#include "tabryn/core/text.h"

namespace tabryn::functions {

namespace {

// The families in registration order: math, statistics, forecast, text, date, lookup, dynamic arrays,
// financial, information and logical, engineering, database. A family joins by adding its table here.
constexpr FamilyTable kFamilies[] = {
    &definitions_math,
    &definitions_statistics,
    &definitions_forecast,
    &definitions_text,
    &definitions_date,
    &definitions_lookup,
    &definitions_dynamic,
    &definitions_financial,
    &definitions_information,
    &definitions_engineering,
    &definitions_database,
};

constexpr std::string_view kXlfnPrefix = "_XLFN.";
constexpr std::string_view kXlwsPrefix = "_XLWS.";

}  // namespace

std::string_view category_name(Category c) noexcept {
  auto i = size_t(c);
  return i < std::size(kCategoryNames) ? kCategoryNames[i] : std::string_view();
}

// The constructor makes two passes over the tables, and each table function is called once per
// pass. The first pass sums the sizes so entries_ and by_name_ reserve space once. Null tables are
// skipped in both passes.
FunctionRegistry::FunctionRegistry(std::span<const FamilyTable> families) {
  size_t total = 0;
  for (FamilyTable family : families) {
    if (family != nullptr) total += family().size();
  }
  entries_.reserve(total);
  by_name_.reserve(total);
  for (FamilyTable family : families) {
    if (family == nullptr) continue;
    for (const FunctionDef& def : family()) entries_.push_back(def);
  }
  // by_name_ maps a name to an index into entries_. When a name appears twice, lookup returns the
  // entry that came first in table order.
  for (size_t i = 0; i < entries_.size(); ++i) {
    // emplace keeps the first position of a name registered twice.
    by_name_.emplace(entries_[i].name, static_cast<uint32_t>(i));
  }
  // Pointers into entries_ are taken only after it is fully filled, so no later push_back can move
  // them. Each set bit among the low eight of flags adds the entry to that bit's list. For
  // example, flags 0b101 puts it in by_flag_[0] and by_flag_[2]. Higher bits are not indexed.
  for (const FunctionDef& def : entries_) {
    for (int bit = 0; bit < 8; ++bit) {
      if ((def.flags >> bit) & 1) by_flag_[bit].push_back(&def);
    }
    if (def.is_volatile) volatile_.push_back(&def);
  }
}

// Only a flag that is exactly one of the low eight bits matches. For example, 4 returns
// by_flag_[2]. Zero, a combination of bits, or a higher bit gives an empty span.
std::span<const FunctionDef* const> FunctionRegistry::flagged(FunctionFlag flag) const {
  for (int bit = 0; bit < 8; ++bit) {
    if (flag == (1u << bit)) return by_flag_[bit];
  }
  return {};
}

// Trims, upper-cases ASCII, then strips any run of leading "_XLFN." and "_XLWS." prefixes in any
// order. For example, " _xlfn._xlws.sort " becomes "SORT". The loop strips kXlfnPrefix.size()
// characters for either prefix, which works because both are the same length.
std::string FunctionRegistry::normalize_name(std::string_view name) {
  std::string upper = core::ascii_upper(core::trim_white_space(name));
  std::string_view rest = upper;
  while (rest.size() >= kXlfnPrefix.size() &&
         (rest.starts_with(kXlfnPrefix) || rest.starts_with(kXlwsPrefix))) {
    rest.remove_prefix(kXlfnPrefix.size());
  }
  // rest views the tail of upper, so the prefix is erased only after the loop. The erase length is
  // computed before erase runs.
  upper.erase(0, upper.size() - rest.size());
  return upper;
}

// Expects a name already passed through normalize_name. A lower-case or prefixed name misses here.
const FunctionDef* FunctionRegistry::find_normalized(std::string_view upper_name) const {
  auto it = by_name_.find(upper_name);
  if (it == by_name_.end()) return nullptr;
  return &entries_[it->second];
}

const FunctionDef* FunctionRegistry::find(std::string_view name) const {
  return find_normalized(normalize_name(name));
}

// The registry is built on the first call. After that, every call returns the same instance.
const FunctionRegistry& registry() {
  static const FunctionRegistry instance{std::span<const FamilyTable>(kFamilies)};
  return instance;
}

// Calling this ahead of time moves the construction cost out of the first lookup.
void build_registry() { (void)registry(); }

const FunctionDef* lookup_function(std::string_view name) { return registry().find(name); }

// Collects every fault as a message instead of stopping at the first. An entry with an empty name
// gets only the "no name" message.
std::vector<std::string> registry_problems(const FunctionRegistry& reg) {
  std::vector<std::string> problems;
  std::unordered_map<std::string, std::string_view> folded;
  for (const FunctionDef& def : reg.entries()) {
    if (def.name.empty()) {
      problems.push_back("An entry has no name.");
      continue;
    }
    if (FunctionRegistry::normalize_name(def.name) != def.name) {
      problems.push_back(fmt::format("{}: the name is not in upper case without prefixes.", def.name));
    }
    // Names are keyed in lower case, so a second entry with the same name reports "registered
    // twice".
    auto [it, fresh] = folded.emplace(core::ascii_lower(def.name), def.name);
    if (!fresh) problems.push_back(fmt::format("{}: the name is registered twice.", def.name));
    // The self-lookup check applies only to the first occurrence. Because by_name_ keeps the first
    // index, a later duplicate would never find itself.
    if (reg.find(def.name) != &def && fresh) {
      problems.push_back(fmt::format("{}: the name does not find its own entry.", def.name));
    }
    // Checks that a lower-case "_xlfn." spelling normalizes back to the same entry.
    if (reg.find(fmt::format("_xlfn.{}", core::ascii_lower(def.name))) != reg.find(def.name)) {
      problems.push_back(fmt::format("{}: the prefixed name does not resolve to the entry.", def.name));
    }
    if (def.min_args > def.max_args) {
      problems.push_back(fmt::format("{}: min_args {} is above max_args {}.", def.name, def.min_args, def.max_args));
    }
    if (def.implementation == nullptr) problems.push_back(fmt::format("{}: no implementation.", def.name));
    // A function taking no arguments may leave arg_kinds empty.
    if (def.arg_kinds.empty() && def.max_args > 0) {
      problems.push_back(fmt::format("{}: no argument kinds.", def.name));
    }
    if (def.signature.empty() || def.description.empty()) {
      problems.push_back(fmt::format("{}: signature or description missing.", def.name));
    }
    if ((def.flags & ~kAllFunctionFlags) != 0) problems.push_back(fmt::format("{}: unknown flag bits.", def.name));
    if (static_cast<int>(def.category) >= kCategoryCount) {
      problems.push_back(fmt::format("{}: unknown category.", def.name));
    }
  }
  return problems;
}

}  // namespace tabryn::functions
