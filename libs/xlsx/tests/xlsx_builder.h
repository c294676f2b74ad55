// A minimal XLSX package builder for reader tests: a workbook part, its relationships and the
// worksheet, styles and shared-strings parts given as XML text, zipped by the package writer. It
// writes what the project's own writer never writes (inline strings, shared formulas, date cells,
// Strict namespaces, damaged parts), so the reader is tested on the forms other programs produce.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/workbook_read.h"

#include <gtest/gtest.h>

namespace tabryn::testing {

struct TestSheet {
  std::string name;
  std::string body;                  // inner XML of <worksheet>; ignored when `xml` is set
  std::string xml;                   // the whole part, written as given (damaged parts)
  std::string rel_type = "worksheet";  // "chartsheet", "dialogsheet" ...
  std::string state;                 // "hidden", "veryHidden" or empty
  bool has_rel = true;
  std::vector<std::pair<std::string, std::string>> rels;  // extra relationships of the sheet: id, type

  static TestSheet of(std::string name, std::string body) {
    TestSheet s;
    s.name = std::move(name);
    s.body = std::move(body);
    return s;
  }
  static TestSheet raw(std::string name, std::string xml, std::string rel_type = "worksheet") {
    TestSheet s;
    s.name = std::move(name);
    s.xml = std::move(xml);
    s.rel_type = std::move(rel_type);
    return s;
  }
  static TestSheet without_part(std::string name) {
    TestSheet s;
    s.name = std::move(name);
    s.has_rel = false;
    return s;
  }
};

struct XlsxBuilder {
  std::vector<TestSheet> sheets;
  std::string styles;          // inner XML of <styleSheet>; no styles part when empty
  std::vector<std::string> shared_strings;  // inner XML of each <si>
  std::string workbook_extra;  // XML inside <workbook> after <sheets>
  std::string workbook_before; // XML inside <workbook> before <sheets>
  bool strict = false;
  bool package_rels = true;
  std::vector<std::pair<std::string, std::string>> extra_parts;
  std::vector<std::pair<std::string, std::string>> extra_workbook_rels;  // type, target
  std::string content_types_extra;  // Default and Override elements added to [Content_Types].xml

  XlsxBuilder& sheet(std::string name, std::string body) {
    sheets.push_back(TestSheet::of(std::move(name), std::move(body)));
    return *this;
  }

  std::string main_ns() const {
    return strict ? "http://purl.oclc.org/ooxml/spreadsheetml/main"
                  : "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  }
  std::string rel_ns() const {
    return strict ? "http://purl.oclc.org/ooxml/officeDocument/relationships"
                  : "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  }
  static std::string rel(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
  }

  std::string build() const {
    std::vector<std::pair<std::string, std::string>> parts;
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const std::string rels_open =
        decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    parts.emplace_back("[Content_Types].xml",
                       decl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
                           content_types_extra + "</Types>");
    if (package_rels) {
      parts.emplace_back("_rels/.rels", rels_open + rel("rId1", rel_ns() + "/officeDocument", "xl/workbook.xml") +
                                            "</Relationships>");
    }
    std::string wb = decl + "<workbook xmlns=\"" + main_ns() + "\" xmlns:r=\"" + rel_ns() + "\">" + workbook_before +
                     "<sheets>";
    std::string wb_rels = rels_open;
    int next = 1;
    for (size_t i = 0; i < sheets.size(); ++i) {
      const TestSheet& s = sheets[i];
      const std::string id = "rId" + std::to_string(next++);
      const std::string folder = s.rel_type == "worksheet" ? "worksheets" : s.rel_type + "s";
      const std::string target = folder + "/sheet" + std::to_string(i + 1) + ".xml";
      wb += "<sheet name=\"" + s.name + "\" sheetId=\"" + std::to_string(i + 1) + "\"";
      if (!s.state.empty()) wb += " state=\"" + s.state + "\"";
      if (s.has_rel) wb += " r:id=\"" + id + "\"";
      wb += "/>";
      if (!s.has_rel) continue;
      wb_rels += rel(id, rel_ns() + "/" + s.rel_type, target);
      parts.emplace_back("xl/" + target,
                         !s.xml.empty() ? s.xml
                                        : decl + "<worksheet xmlns=\"" + main_ns() + "\" xmlns:r=\"" + rel_ns() +
                                              "\">" + s.body + "</worksheet>");
      if (!s.rels.empty()) {
        std::string r = rels_open;
        for (const auto& [rid, type] : s.rels) r += rel(rid, rel_ns() + "/" + type, "../other/" + rid + ".xml");
        parts.emplace_back("xl/" + folder + "/_rels/sheet" + std::to_string(i + 1) + ".xml.rels", r + "</Relationships>");
      }
    }
    wb += "</sheets>" + workbook_extra + "</workbook>";
    parts.emplace_back("xl/workbook.xml", wb);
    if (!styles.empty()) {
      wb_rels += rel("rId" + std::to_string(next++), rel_ns() + "/styles", "styles.xml");
      parts.emplace_back("xl/styles.xml", decl + "<styleSheet xmlns=\"" + main_ns() + "\">" + styles + "</styleSheet>");
    }
    if (!shared_strings.empty()) {
      wb_rels += rel("rId" + std::to_string(next++), rel_ns() + "/sharedStrings", "sharedStrings.xml");
      std::string sst = decl + "<sst xmlns=\"" + main_ns() + "\">";
      for (const std::string& si : shared_strings) sst += "<si>" + si + "</si>";
      parts.emplace_back("xl/sharedStrings.xml", sst + "</sst>");
    }
    for (const auto& [type, target] : extra_workbook_rels) {
      wb_rels += rel("rId" + std::to_string(next++), type, target);
    }
    parts.emplace_back("xl/_rels/workbook.xml.rels", wb_rels + "</Relationships>");
    for (const auto& p : extra_parts) parts.push_back(p);
    auto zip = package::write_zip(parts);
    return zip ? *zip : std::string();
  }
};

// A one-sheet package with the given sheet body and no styles.
inline std::string one_sheet(std::string body) {
  XlsxBuilder b;
  b.sheet("Sheet1", std::move(body));
  return b.build();
}

// The workbook read from `bytes`, failing the test (with the reader's sentence) when it is refused.
inline xlsx::ReadWorkbook read_ok(const std::string& bytes) {
  auto r = xlsx::read_workbook(bytes);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().fmt());
  if (!r) return {Workbook::make(), {}};
  return std::move(*r);
}

inline bool has_warning(const ImportWarnings& w, std::string_view s) {
  return std::find(w.sentences.begin(), w.sentences.end(), s) != w.sentences.end();
}

}  // namespace tabryn::testing
