// Reading the content a workbook keeps for saving without modelling it: custom parts, links to
// other workbooks, chart sheets and a few fragments of the workbook part.
#include <fmt/format.h>

#include <algorithm>

#include "tabryn/xlsx/import_warnings.h"
#include "tabryn/xlsx/kept_content.h"
#include "tabryn/xlsx/xml_tree.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::passthrough {
namespace {

// Collects everything a workbook keeps for saving without modelling it into one KeptContent.
// Package-level parts from the root relationships go to package_rels. Workbook-level parts, chart
// sheets and external link parts go to the workbook's own part_rels. fileVersion and the
// calculation-features ext are rebuilt as fragments. All collect_kept_parts calls share one scope
// and the ContentTypes budgets, so a part reached twice is kept once and later content is limited
// by what earlier content spent; each dropped item produces a warning instead of failing the
// import.
constexpr std::string_view kRelsNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Matched case-insensitively against the uri of each ext in extLst.
constexpr std::string_view kCalcFeaturesUri = "{B58B0392-4F1F-4190-BB64-5DF3571DCE5F}";
constexpr std::string_view kCalcFeaturesNs = "http://schemas.microsoft.com/office/spreadsheetml/2018/calcfeatures";

bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return low(x) == low(y);
  });
}

// The relationship a sheet element's "r:id" names (the first with that id), or null.
const Relationship* relationship_of(const XmlElement& sheet, std::span<const Relationship> rels) {
  const auto id = sheet.attr("id");
  if (!id) return nullptr;
  const auto it = std::ranges::find_if(rels, [&](const Relationship& r) { return r.id == *id; });
  return it == rels.end() ? nullptr : &*it;
}

// Empty content becomes null, so callers can tell that nothing is kept.
std::shared_ptr<const KeptContent> share(KeptContent&& content) {
  if (content.empty()) return nullptr;
  return std::make_shared<const KeptContent>(std::move(content));
}

}  // namespace

// loaded[i] tells whether the i-th sheet element became a worksheet; an index past its end counts
// as not loaded. Each unloaded sheet with a chartsheet relationship is returned with the number of
// loaded worksheets before it. With loaded [true, false, true] over a worksheet, a chart sheet and
// a worksheet, the result is one pair (1, chart sheet). Other unloaded sheets are neither counted
// nor returned.
std::vector<std::pair<uint32_t, const XmlElement*>> find_chart_sheets(const XmlElement& workbook,
                                                                      std::span<const Relationship> rels,
                                                                      const std::vector<bool>& loaded) {
  std::vector<std::pair<uint32_t, const XmlElement*>> out;
  const XmlElement* sheets = workbook.child("sheets");
  if (sheets == nullptr) return out;
  size_t index = 0;
  uint32_t worksheets = 0;
  for (const XmlElement& e : sheets->children) {
    if (e.name != "sheet") continue;
    if (const size_t i = index++; i < loaded.size() && loaded[i]) {
      ++worksheets;
      continue;
    }
    const Relationship* rel = relationship_of(e, rels);
    if (rel != nullptr && type_is_one_of(*rel, {"chartsheet"})) out.emplace_back(worksheets, &e);
  }
  return out;
}

std::shared_ptr<const KeptContent> read_workbook_extras(ContentTypes& ct, Package& pkg, ImportWarnings& warnings,
                                                        std::string_view workbook_part, const XmlElement& workbook,
                                                        const std::vector<bool>& loaded) {
  // With keeping turned off, nothing is collected; skipped chart sheets and Strict content are
  // only reported. A workbook relationships part that cannot be read is treated as empty.
  if (!ct.keep_unmodelled) {
    const auto rels = read_relationships(pkg, workbook_part).value_or(std::vector<Relationship>{});
    for (const auto& [position, e] : find_chart_sheets(workbook, rels, loaded)) {
      xlsx::warnings_push(warnings, fmt::format("chart sheet \"{}\" was skipped and is not kept on save",
                                                e->attr("name").value_or("")));
    }
    if (ct.strict) {
      xlsx::warnings_push(warnings,
                    "unmodelled content of a Strict Open XML workbook (custom XML, links, controls\u2026) is not kept "
                    "on save");
    }
    return nullptr;
  }
  KeptContent w;
  std::set<std::string> scope;
  // The empty source reads the package's root relationships.
  const auto root_rels = read_relationships(pkg, "").value_or(std::vector<Relationship>{});
  for (const Relationship& r : root_rels) {
    if (!type_is_one_of(r, {"extensibility", "custom-properties", "webextensiontaskpanes"})) continue;
    // Each root relationship is collected into its own KeptContent, so its start lands in
    // package_rels instead of the workbook's part_rels, and a failure moves nothing.
    KeptContent one;
    if (auto ok = collect_kept_parts(ct, pkg, one, std::span(&r, 1), scope); ok) {
      std::ranges::move(one.part_rels, std::back_inserter(w.package_rels));
      std::ranges::move(one.parts, std::back_inserter(w.parts));
    } else {
      xlsx::warnings_push(warnings, fmt::format("{} was dropped: {}", type_name(r.rel_type), ok.error()));
    }
  }
  const auto rels = read_relationships(pkg, workbook_part).value_or(std::vector<Relationship>{});
  for (const Relationship& r : rels) {
    if (!type_is_one_of(r, {"xmlmaps", "customxml", "connections"})) continue;
    // These are collected straight into w, so their relationships become w.part_rels; a failure
    // drops only that relationship's content.
    if (auto ok = collect_kept_parts(ct, pkg, w, std::span(&r, 1), scope); !ok) {
      xlsx::warnings_push(warnings, fmt::format("{} part {} was dropped: {}", type_name(r.rel_type), r.target, ok.error()));
    }
  }
  for (const auto& [position, e] : find_chart_sheets(workbook, rels, loaded)) {
    // The chart sheet's drawing, charts and chart styles are kept with it, never modelled.
    const std::string name(e->attr("name").value_or(""));
    // find_chart_sheets returns only elements that have a relationship, so this is never null.
    const Relationship& r = *relationship_of(*e, rels);
    // The excepted list lets a chart sheet reach its drawing and chart parts, which would
    // otherwise count as modelled and fail the walk.
    if (auto ok = collect_kept_parts(ct, pkg, w, std::span(&r, 1), scope,
                                     {"chartsheet", "drawing", "chart", "chartex", "chartstyle", "chartcolorstyle",
                                      "chartusershapes"});
        ok) {
      const auto state = e->attr("state");
      w.chart_sheets.push_back({.name = name,
                                .rel_id = r.id,
                                .position = position,
                                .state = uint8_t(state == "hidden" ? 1 : state == "veryHidden" ? 2 : 0)});
    } else {
      xlsx::warnings_push(warnings, fmt::format("chart sheet \"{}\" was dropped: {}", name, ok.error()));
    }
  }
  if (const XmlElement* refs = workbook.child("externalReferences")) {
    std::vector<std::string> ids;
    for (const XmlElement& c : refs->children) {
      if (c.name != "externalReference") continue;
      if (const auto id = c.attr("id")) ids.emplace_back(*id);
    }
    if (!ids.empty()) {
      std::vector<Relationship> links;
      for (const std::string& id : ids) {
        const auto it = std::ranges::find_if(
            rels, [&](const Relationship& r) { return r.id == id && type_is_one_of(r, {"externalLink"}); });
        // The first id without an externalLink relationship stops the search; the count check
        // below then drops every link.
        if (it == rels.end()) break;
        links.push_back(*it);
      }
      if (links.size() != ids.size()) {
        xlsx::warnings_push(warnings, "links to external workbooks were dropped: a link has no part");
      } else if (auto ok = collect_kept_parts(ct, pkg, w, links, scope); !ok) {
        xlsx::warnings_push(warnings, fmt::format("links to external workbooks were dropped: {}", ok.error()));
      } else {
        // The fragment is rebuilt from the ids alone, in their original order, and declares the
        // relationships prefix itself.
        std::string xml = fmt::format("<externalReferences xmlns:r=\"{}\">", kRelsNs);
        for (const std::string& id : ids) xml += "<externalReference r:id=\"" + xml::escape_attr(id) + "\"/>";
        xml += "</externalReferences>";
        w.fragments.push_back({.name = "externalReferences", .xml = std::move(xml)});
        xlsx::warnings_push(warnings, "links to external workbooks were kept; they are not followed or refreshed");
      }
    }
  }
  if (const XmlElement* v = workbook.child("fileVersion")) {
    std::string xml = "<fileVersion";
    // Only these attributes are carried over, in this fixed order and escaped again.
    for (std::string_view a : {"appName", "lastEdited", "lowestEdited", "rupBuild", "codeName"}) {
      if (const auto value = v->attr(a)) xml += fmt::format(" {}=\"{}\"", a, xml::escape_attr(*value));
    }
    xml += "/>";
    w.fragments.push_back({.name = "fileVersion", .xml = std::move(xml)});
  }
  if (const XmlElement* ext_list = workbook.child("extLst")) {
    for (const XmlElement& ext : ext_list->children) {
      // Only the first ext with the matching uri is examined; the break below ends the search even
      // when that ext has no calcFeatures child.
      if (ext.name != "ext" || !iequals(ext.attr("uri").value_or(""), kCalcFeaturesUri)) continue;
      if (const XmlElement* features = ext.child("calcFeatures")) {
        std::string xml = fmt::format("<ext uri=\"{}\" xmlns:xcalcf=\"{}\"><xcalcf:calcFeatures>", kCalcFeaturesUri,
                                      kCalcFeaturesNs);
        for (const XmlElement& f : features->children) {
          if (f.name != "feature") continue;
          // Features are rebuilt from their names alone; a feature without a name is left out.
          if (const auto name = f.attr("name")) xml += "<xcalcf:feature name=\"" + xml::escape_attr(*name) + "\"/>";
        }
        xml += "</xcalcf:calcFeatures></ext>";
        w.fragments.push_back({.name = "ext", .xml = std::move(xml)});
      }
      break;
    }
  }
  return share(std::move(w));
}

}  // namespace tabryn::passthrough
