// Password-hash attributes of protection elements.
#include "tabryn/xlsx/protection_hash.h"

#include <fmt/format.h>

#include "tabryn/model/password_hash.h"
#include "tabryn/xlsx/protection_read.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::xlsx {

// The result starts with a space so it can be appended straight after an element name or its other
// attributes; a legacy hash prints as four uppercase hex digits, e.g. 0x0C1A as "0C1A".
std::string write_protection_hash(const PasswordHash& hash, std::string_view prefix) {
  auto name = [&](std::string_view n) { return protection_attr_name(prefix, n); };
  if (const auto* legacy = hash.get_if<PasswordHash::Legacy>()) {
    return fmt::format(" {}=\"{:04X}\"", name("password"), legacy->value);
  }
  // Anything that is not Legacy is read as Iterated, so the hash must hold one of those two.
  const auto& it = *hash.get_if<PasswordHash::Iterated>();
  return fmt::format(" {}=\"{}\" {}=\"{}\" {}=\"{}\" {}=\"{}\"", name("algorithmName"), xml::escape_attr(it.algorithm),
                     name("hashValue"), xml::escape_attr(it.hash), name("saltValue"), xml::escape_attr(it.salt),
                     name("spinCount"), it.spin_count);
}

}  // namespace tabryn::xlsx
