// Closed sets written once: a list macro `LIST(X)` calls X once per variant, and these expanders turn it
// into the enumeration and its name table, so the names, the count and the order cannot drift apart.
#pragma once

#include <iterator>
#include <string_view>

#define TABRYN_ENUMERATOR(name) name,
#define TABRYN_ENUM_NAME(name) std::string_view(#name),
