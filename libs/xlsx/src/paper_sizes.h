// The paper names of a sheet's page setup and the paper codes of the file format, shared by the
// page-setup reader and writer so that every name written reads back.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tabryn::xlsx {

struct PaperSize {
  uint32_t code;
  std::string_view name;
};

inline constexpr std::array<PaperSize, 14> kPaperSizes = {{
    {1, "Letter"},
    {3, "Tabloid"},
    {4, "Ledger"},
    {5, "Legal"},
    {6, "Statement"},
    {7, "Executive"},
    {8, "A3"},
    {9, "A4"},
    {11, "A5"},
    {12, "B4"},
    {13, "B5"},
    {20, "Envelope #10"},
    {27, "Envelope DL"},
    {34, "Envelope B5"},
}};

}  // namespace tabryn::xlsx
