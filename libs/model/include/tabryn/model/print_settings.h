// A sheet's page setup for printing and PDF export. Every sheet has exactly one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tabryn/core/cell_ref.h"

namespace tabryn {

enum class Orientation : uint8_t { Portrait, Landscape };

// Page margins and the distances of header and footer from the page edge, in inches.
struct Margins {
  float left = 0.7f;
  float right = 0.7f;
  float top = 0.75f;
  float bottom = 0.75f;
  float header = 0.3f;
  float footer = 0.3f;
  bool operator==(const Margins&) const = default;
};

// The member initialisers are the page setup of a new sheet, so `PrintSettings{}` and
// `PrintSettings::make_default()` give the same record: Letter, portrait, margins 0.7/0.7/0.75/0.75/0.3/0.3,
// scale 100, header and footer scaling and aligning with the document, nothing else set.
struct PrintSettings {
  Orientation orientation = Orientation::Portrait;
  std::string paper = "Letter";  // Letter, Legal, A4, A3, A5, Tabloid, Executive, Ledger or B5
  Margins margins;
  std::optional<RangeRef> print_area;
  std::optional<std::pair<uint32_t, uint32_t>> title_rows;  // first and last row, 0-based, inclusive
  std::optional<std::pair<uint32_t, uint32_t>> title_cols;  // first and last column
  uint16_t scale = 100;                                     // per cent
  std::optional<std::pair<uint16_t, uint16_t>> fit_to;      // pages wide, tall; 0: automatic
  bool gridlines = false;
  bool headings = false;
  bool center_h = false;
  bool center_v = false;
  std::string header;  // header and footer codes, stored unchanged ("&C&P")
  std::string footer;
  std::vector<uint32_t> row_breaks;  // rows that start a new page
  std::vector<uint32_t> col_breaks;  // columns that start a new page
  bool different_first = false;
  bool different_odd_even = false;
  std::string first_header;
  std::string first_footer;
  std::string even_header;
  std::string even_footer;
  bool hf_scale_with_doc = true;
  bool hf_align_with_margins = true;
  bool operator==(const PrintSettings&) const = default;

  static PrintSettings make_default() { return PrintSettings{}; }
};

}  // namespace tabryn
