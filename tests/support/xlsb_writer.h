// A small binary workbook (.xlsb) writer for tests and benchmarks: record headers, the cell, row,
// merge, sheet-list and shared-string records, whole worksheet and workbook parts, and a package
// with its content types and relationships around them.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/xlsx/package.h"

namespace tabryn::test_xlsb {

inline std::string u8(uint8_t v) { return std::string(1, char(v)); }
inline std::string u16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
inline std::string u32(uint32_t v) { return u16(uint16_t(v & 0xFFFF)) + u16(uint16_t(v >> 16)); }
inline std::string f64(double x) {
  const uint64_t b = std::bit_cast<uint64_t>(x);
  return u32(uint32_t(b)) + u32(uint32_t(b >> 32));
}

// The record header: the type in one byte below 128, else two; the size in 7-bit groups.
inline std::string header(uint16_t type, uint32_t size) {
  std::string out;
  if (type < 0x80) {
    out += char(type);
  } else {
    out += char(0x80 | (type & 0x7F));
    out += char(type >> 7);
  }
  do {
    uint8_t b = size & 0x7F;
    size >>= 7;
    if (size != 0) b |= 0x80;
    out += char(b);
  } while (size != 0);
  return out;
}
inline std::string rec(uint16_t type, const std::string& payload = "") {
  return header(type, uint32_t(payload.size())) + payload;
}

// UTF-16LE units of a UTF-8 text (well-formed input only).
inline std::string utf16(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = uint8_t(s[i]);
    uint32_t cp = 0;
    int n = 0;
    if (b < 0x80) {
      cp = b, n = 1;
    } else if (b < 0xE0) {
      cp = b & 0x1F, n = 2;
    } else if (b < 0xF0) {
      cp = b & 0x0F, n = 3;
    } else {
      cp = b & 0x07, n = 4;
    }
    for (int k = 1; k < n; ++k) cp = cp << 6 | (uint8_t(s[i + k]) & 0x3F);
    i += size_t(n);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += u16(uint16_t(0xD800 + (cp >> 10)));
      out += u16(uint16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out += u16(uint16_t(cp));
    }
  }
  return out;
}
// XLWideString: character count, then the UTF-16 units.
inline std::string wstr(std::string_view s) {
  const std::string units = utf16(s);
  return u32(uint32_t(units.size() / 2)) + units;
}
// The absent XLNullableWideString.
inline std::string null_wstr() { return u32(0xFFFFFFFF); }
// RichStr without runs or phonetic data.
inline std::string rich(std::string_view s) { return u8(0) + wstr(s); }

// ---- worksheet records ----
inline std::string begin_sheet() { return rec(129); }
inline std::string end_sheet() { return rec(130); }
inline std::string begin_data() { return rec(145); }
inline std::string end_data() { return rec(146); }
inline std::string row(uint32_t r, uint32_t spans = 0) {
  std::string p = u32(r) + std::string(9, '\0') + u32(spans);
  for (uint32_t i = 0; i < spans; ++i) p += u32(0) + u32(3);
  return rec(0, p);
}
inline std::string cell_head(uint32_t col) { return u32(col) + u32(0); }
inline std::string blank(uint32_t col) { return rec(1, cell_head(col)); }
inline std::string rk(uint32_t col, uint32_t value) { return rec(2, cell_head(col) + u32(value)); }
// The RK form of a whole number that fits 30 bits.
inline uint32_t rk_int(int32_t v) { return uint32_t(v) << 2 | 2; }
inline std::string error(uint32_t col, uint8_t code) { return rec(3, cell_head(col) + u8(code)); }
inline std::string boolean(uint32_t col, bool b) { return rec(4, cell_head(col) + u8(b ? 1 : 0)); }
inline std::string real(uint32_t col, double x) { return rec(5, cell_head(col) + f64(x)); }
inline std::string text(uint32_t col, std::string_view s) { return rec(6, cell_head(col) + wstr(s)); }
inline std::string isst(uint32_t col, uint32_t index) { return rec(7, cell_head(col) + u32(index)); }
inline std::string rich_text(uint32_t col, std::string_view s) { return rec(62, cell_head(col) + rich(s)); }
// The bytes after a formula cell's value: flags, tokens (one token 0x1E, an integer, by default) and
// extra data.
inline std::string formula_tail(const std::string& tokens = "\x1E\x01\x00", const std::string& extra = "") {
  return u16(0) + u32(uint32_t(tokens.size())) + tokens + u32(uint32_t(extra.size())) + extra;
}
inline std::string fmla_text(uint32_t col, std::string_view s) { return rec(8, cell_head(col) + wstr(s) + formula_tail()); }
inline std::string fmla_num(uint32_t col, double x, const std::string& tail = formula_tail()) {
  return rec(9, cell_head(col) + f64(x) + tail);
}
inline std::string fmla_bool(uint32_t col, bool b) { return rec(10, cell_head(col) + u8(b ? 1 : 0) + formula_tail()); }
inline std::string fmla_error(uint32_t col, uint8_t code) { return rec(11, cell_head(col) + u8(code) + formula_tail()); }
inline std::string merge(uint32_t r1, uint32_t r2, uint32_t c1, uint32_t c2) {
  return rec(176, u32(r1) + u32(r2) + u32(c1) + u32(c2));
}
// A future-record block around `inner`, and an alternate-content block of one version.
inline std::string frt_block(const std::string& inner) { return rec(35, u32(0)) + inner + rec(36); }
inline std::string ac_block(const std::string& inner) { return rec(37, u16(1) + u32(0)) + inner + rec(38); }

// A whole worksheet part: `before` ahead of the data, `data` inside it (row and cell records),
// `after` behind it.
inline std::string worksheet(const std::string& data, const std::string& after = "", const std::string& before = "") {
  return begin_sheet() + before + begin_data() + data + end_data() + after + end_sheet();
}

// ---- workbook and shared-string records ----
inline std::string bundle_sheet(uint32_t state, uint32_t tab_id, std::optional<std::string_view> rel_id,
                                std::string_view name) {
  return rec(156, u32(state) + u32(tab_id) + (rel_id ? wstr(*rel_id) : null_wstr()) + wstr(name));
}
inline std::string wb_prop(uint32_t flags) { return rec(153, u32(flags) + u32(0) + wstr("")); }
inline std::string shared_strings(const std::vector<std::string>& items) {
  std::string out = rec(159, u32(uint32_t(items.size())) + u32(uint32_t(items.size())));
  for (const auto& s : items) out += rec(19, rich(s));
  return out + rec(160);
}

// ---- packages ----

struct SheetSpec {
  std::string name;
  std::string part;                      // worksheet record bytes (ignored for other kinds)
  uint8_t state = 0;                     // 0 visible, 1 hidden, 2 very hidden
  std::string rel_type = "worksheet";    // short type: worksheet, chartsheet, dialogsheet, ...
  bool has_rel = true;                   // false: a null relationship id in the sheet list
};

struct BookSpec {
  std::vector<SheetSpec> sheets;
  std::optional<std::vector<std::string>> strings;  // the shared strings, when the book has a part
  uint32_t wb_flags = 0;                            // workbook property flags (bit 0: 1904 dates)
  std::string book_records;                         // more records inside the workbook part, before its end
};

inline constexpr std::string_view kOfficeRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

inline std::string workbook_part(const BookSpec& b) {
  std::string out = rec(131) + wb_prop(b.wb_flags) + rec(143);
  for (size_t i = 0; i < b.sheets.size(); ++i) {
    const std::string id = "rId" + std::to_string(i + 1);
    out += bundle_sheet(b.sheets[i].state, uint32_t(i + 1),
                        b.sheets[i].has_rel ? std::optional<std::string_view>(id) : std::nullopt, b.sheets[i].name);
  }
  return out + rec(144) + b.book_records + rec(132);
}

inline std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
  return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + std::string(kOfficeRels) + std::string(type) +
         "\" Target=\"" + std::string(target) + "\"/>";
}
inline std::string relationships(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}
inline std::string content_types(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-excel.sheet.binary.macroEnabled.main\"/>"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
         body + "</Types>";
}

// The named parts of the package, in writing order; tests change one before zipping.
inline std::vector<std::pair<std::string, std::string>> package_parts(const BookSpec& b) {
  std::string overrides, book_rels;
  std::vector<std::pair<std::string, std::string>> sheet_parts;
  for (size_t i = 0; i < b.sheets.size(); ++i) {
    const SheetSpec& s = b.sheets[i];
    const std::string id = "rId" + std::to_string(i + 1);
    const bool worksheet = s.rel_type == "worksheet";
    const std::string folder = worksheet ? "worksheets" : s.rel_type + "s";
    const std::string file = folder + "/sheet" + std::to_string(i + 1) + ".bin";
    book_rels += relationship(id, s.rel_type, file);
    if (worksheet) {
      overrides += "<Override PartName=\"/xl/" + file + "\" ContentType=\"application/vnd.ms-excel.worksheet\"/>";
      sheet_parts.emplace_back("xl/" + file, s.part);
    }
  }
  std::vector<std::pair<std::string, std::string>> parts;
  if (b.strings) {
    book_rels += relationship("rId" + std::to_string(b.sheets.size() + 1), "sharedStrings", "sharedStrings.bin");
    overrides += "<Override PartName=\"/xl/sharedStrings.bin\" ContentType=\"application/vnd.ms-excel.sharedStrings\"/>";
  }
  parts.emplace_back("[Content_Types].xml", content_types(overrides));
  parts.emplace_back("_rels/.rels", relationships(relationship("rId1", "officeDocument", "xl/workbook.bin")));
  parts.emplace_back("xl/workbook.bin", workbook_part(b));
  parts.emplace_back("xl/_rels/workbook.bin.rels", relationships(book_rels));
  if (b.strings) parts.emplace_back("xl/sharedStrings.bin", shared_strings(*b.strings));
  for (auto& p : sheet_parts) parts.push_back(std::move(p));
  return parts;
}

inline std::string zip(const std::vector<std::pair<std::string, std::string>>& parts) {
  auto bytes = package::write_zip(parts);
  return bytes ? std::move(*bytes) : std::string();
}

inline std::string build_package(const BookSpec& b) { return zip(package_parts(b)); }

// The part of that name in `parts`, for changing it.
inline std::string& part(std::vector<std::pair<std::string, std::string>>& parts, std::string_view name) {
  for (auto& p : parts) {
    if (p.first == name) return p.second;
  }
  parts.emplace_back(std::string(name), std::string());
  return parts.back().second;
}

// A small book with a cell of every kind a binary workbook saves: shared strings, RK and real numbers,
// a boolean, an error, the saved results of formulas, a merge, a future-record block and a hidden
// second sheet "Notes".
inline BookSpec sample_book() {
  BookSpec b;
  b.strings = std::vector<std::string>{"Item", "Qty", "Apple", "Pear", "Merged"};
  const std::string data = row(0, 1) + isst(0, 0) + isst(1, 1) + text(2, "Price") + text(3, "Ok") +
                           rich_text(4, "Err") + text(5, "Total") +
                           row(1, 1) + isst(0, 2) + rk(1, rk_int(3)) + real(2, 1.25) + boolean(3, true) +
                           error(4, 0x07) + fmla_num(5, 3.75) +
                           frt_block(rec(1000, "a future record") + row(2) + real(0, 99)) +
                           row(2) + isst(0, 3) + rk(1, rk_int(1050) | 1) + rk(2, 0x40000000) + fmla_bool(3, false) +
                           fmla_error(4, 0x2A) + fmla_text(5, "none") + blank(6) +
                           row(4) + isst(0, 4);
  b.sheets.push_back({"Data", worksheet(data, merge(4, 4, 0, 1))});
  b.sheets.push_back({"Notes", worksheet(row(0) + text(0, "hidden note")), 1});
  return b;
}

}  // namespace tabryn::test_xlsb
