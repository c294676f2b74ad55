// Fixtures of the check's tests: packages and workbooks made by the project's own writers, some with
// their saved values changed so that they disagree with a recalculation.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "check/package_read.h"
#include "tabryn/engine/files/io.h"
#include "tabryn/model/formula_cell.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/package.h"

namespace tabryn::check::testing {

using Parts = std::vector<std::pair<std::string, std::string>>;

inline std::string zip_of(const Parts& parts) {
  auto z = package::write_zip(parts);
  EXPECT_TRUE(z.has_value());
  return z ? *z : std::string();
}

// A formula cell holding `cached` as the value its producer saved.
inline Cell formula_cell(std::string_view formula, Value cached) {
  return Cell(std::move(cached), FormulaRef(Formula::parse(formula)), 0);
}

inline std::string xlsx_of(const Workbook& book) {
  auto bytes = io::save_bytes_by_extension(book, "fixture.xlsx");
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().text());
  return bytes ? *bytes : std::string();
}

// Every part of the package, in archive order.
inline Parts parts_of(std::string_view bytes) {
  Parts out;
  auto archive = Archive::open(bytes);
  EXPECT_TRUE(archive.has_value());
  if (!archive) return out;
  for (const auto& name : part_names(*archive)) {
    auto body = read_part(*archive, name);
    out.emplace_back(name, body ? *body : std::string());
  }
  return out;
}

// The package with one part's bytes passed through `edit` (or removed when `edit` is empty).
inline std::string rewrite_part(std::string_view bytes, std::string_view name,
                                const std::function<std::string(std::string)>& edit) {
  Parts parts;
  for (auto& [n, body] : parts_of(bytes)) {
    if (n != name) {
      parts.emplace_back(n, std::move(body));
    } else if (edit) {
      parts.emplace_back(n, edit(std::move(body)));
    }
  }
  return zip_of(parts);
}

inline std::string replace_once(std::string s, std::string_view from, std::string_view to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << "no " << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

}  // namespace tabryn::check::testing
