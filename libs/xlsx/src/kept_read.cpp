// Reading the content a workbook and its worksheets keep for saving without modelling it.
#include <fmt/format.h>

#include <algorithm>

#include "tabryn/xlsx/import_warnings.h"
#include "tabryn/xlsx/kept_content.h"
#include "tabryn/xlsx/xml_tokenizer.h"
#include "tabryn/xlsx/xml_tree.h"
#include "tabryn/xlsx/xml_write.h"
#include "utf8_util.h"

namespace tabryn::passthrough {
namespace {

constexpr std::string_view kRelsNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kCalcFeaturesUri = "{B58B0392-4F1F-4190-BB64-5DF3571DCE5F}";
constexpr std::string_view kCalcFeaturesNs = "http://schemas.microsoft.com/office/spreadsheetml/2018/calcfeatures";
constexpr uint64_t kMaxWorksheetScanBytes = 536870912;

bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return low(x) == low(y);
  });
}

std::string_view local_name(std::string_view name) {
  const auto colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}


// The relationship a sheet element's "r:id" names (the first with that id), or null.
const Relationship* relationship_of(const XmlElement& sheet, std::span<const Relationship> rels) {
  const auto id = sheet.attr("id");
  if (!id) return nullptr;
  const auto it = std::ranges::find_if(rels, [&](const Relationship& r) { return r.id == *id; });
  return it == rels.end() ? nullptr : &*it;
}

std::shared_ptr<const KeptContent> share(KeptContent&& content) {
  if (content.empty()) return nullptr;
  return std::make_shared<const KeptContent>(std::move(content));
}

}  // namespace

std::optional<std::string> page_setup_id(std::string_view worksheet_xml) {
  xml::Tokenizer tok(worksheet_xml);
  xml::Event ev;
  size_t depth = 0;
  std::optional<std::string> id;
  while (tok.next(ev) && ev.kind != xml::EventKind::Eof) {
    if (ev.kind == xml::EventKind::EndTag) {
      if (depth == 0 || --depth == 0) break;
      continue;
    }
    if (ev.kind != xml::EventKind::StartTag && ev.kind != xml::EventKind::EmptyTag) continue;
    if (depth == 1 && local_name(ev.tag.name) == "pageSetup") {
      id.reset();
      xml::RawAttribute a;
      for (auto it = ev.tag.attributes(); it.next(a);) {
        const auto colon = a.name.find(':');
        if (colon != std::string_view::npos && a.name.substr(colon + 1) == "id" && !xlsx_detail::utf8_check(a.value)) {
          id = std::string(a.value);
          break;
        }
      }
    }
    if (ev.kind == xml::EventKind::StartTag) ++depth;
  }
  return id;
}

std::shared_ptr<const KeptContent> read_table_single_cells(ContentTypes& ct, Package& pkg, ImportWarnings& warnings,
                                                           std::string_view worksheet_part,
                                                           std::string_view sheet_name) {
  if (!ct.keep_unmodelled) return nullptr;
  auto rels = read_relationships(pkg, worksheet_part);
  if (!rels) {
    xlsx::warnings_push(warnings, fmt::format("sheet \"{}\": relationships could not be read ({}); unmodelled content was dropped",
                                        sheet_name, rels.error()));
    return nullptr;
  }
  KeptContent s;
  std::set<std::string> scope;
  for (const Relationship& r : *rels) {
    if (!type_is_one_of(r, {"querytable", "tableSingleCells"})) continue;
    if (auto ok = collect_kept_parts(ct, pkg, s, std::span(&r, 1), scope); !ok) {
      xlsx::warnings_push(warnings, fmt::format("sheet \"{}\": {} was dropped: {}", sheet_name, type_name(r.rel_type),
                                          ok.error()));
    }
  }
  const bool printer = std::ranges::any_of(*rels, [](const Relationship& r) { return type_is_one_of(r, {"printerSettings"}); });
  if (printer) {
    auto bytes = package::read_part(pkg, worksheet_part, kMaxWorksheetScanBytes);
    std::optional<std::string> id;
    if (bytes && *bytes && !xlsx_detail::utf8_check(**bytes)) id = page_setup_id(**bytes);
    const auto it = id ? std::ranges::find_if(*rels, [&](const Relationship& r) {
      return r.id == *id && type_is_one_of(r, {"printerSettings"});
    })
                       : rels->end();
    if (it != rels->end()) {
      if (auto ok = collect_kept_parts(ct, pkg, s, std::span(&*it, 1), scope); ok) {
        s.fragments.push_back({.name = "pageSetup", .xml = it->id});
      } else {
        xlsx::warnings_push(warnings, fmt::format("sheet \"{}\": printer settings were dropped: {}", sheet_name, ok.error()));
      }
    }
  }
  return share(std::move(s));
}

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
  const auto root_rels = read_relationships(pkg, "").value_or(std::vector<Relationship>{});
  for (const Relationship& r : root_rels) {
    if (!type_is_one_of(r, {"extensibility", "custom-properties", "webextensiontaskpanes"})) continue;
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
    if (auto ok = collect_kept_parts(ct, pkg, w, std::span(&r, 1), scope); !ok) {
      xlsx::warnings_push(warnings, fmt::format("{} part {} was dropped: {}", type_name(r.rel_type), r.target, ok.error()));
    }
  }
  for (const auto& [position, e] : find_chart_sheets(workbook, rels, loaded)) {
    // The chart sheet's drawing, charts and chart styles are kept with it, never modelled.
    const std::string name(e->attr("name").value_or(""));
    const Relationship& r = *relationship_of(*e, rels);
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
        if (it == rels.end()) break;
        links.push_back(*it);
      }
      if (links.size() != ids.size()) {
        xlsx::warnings_push(warnings, "links to external workbooks were dropped: a link has no part");
      } else if (auto ok = collect_kept_parts(ct, pkg, w, links, scope); !ok) {
        xlsx::warnings_push(warnings, fmt::format("links to external workbooks were dropped: {}", ok.error()));
      } else {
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
    for (std::string_view a : {"appName", "lastEdited", "lowestEdited", "rupBuild", "codeName"}) {
      if (const auto value = v->attr(a)) xml += fmt::format(" {}=\"{}\"", a, xml::escape_attr(*value));
    }
    xml += "/>";
    w.fragments.push_back({.name = "fileVersion", .xml = std::move(xml)});
  }
  if (const XmlElement* ext_list = workbook.child("extLst")) {
    for (const XmlElement& ext : ext_list->children) {
      if (ext.name != "ext" || !iequals(ext.attr("uri").value_or(""), kCalcFeaturesUri)) continue;
      if (const XmlElement* features = ext.child("calcFeatures")) {
        std::string xml = fmt::format("<ext uri=\"{}\" xmlns:xcalcf=\"{}\"><xcalcf:calcFeatures>", kCalcFeaturesUri,
                                      kCalcFeaturesNs);
        for (const XmlElement& f : features->children) {
          if (f.name != "feature") continue;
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

namespace tabryn::passthrough {

std::vector<std::pair<size_t, size_t>> find_vml_shapes(std::string_view vml) {
  constexpr std::string_view kOpen = "<v:shape";
  constexpr std::string_view kClose = "</v:shape>";
  std::vector<std::pair<size_t, size_t>> out;
  size_t from = 0;
  while (true) {
    const size_t start = vml.find(kOpen, from);
    if (start == std::string_view::npos) break;
    size_t after = start + kOpen.size();
    // "<v:shapetype" and the like are other elements.
    bool shape = after < vml.size() && (vml[after] == '/' || vml[after] == '>');
    if (!shape && after < vml.size()) {
      size_t i = after;
      shape = xlsx_detail::is_unicode_white_space(xlsx_detail::utf8_decode_at(vml, i));
    }
    if (!shape) {
      from = after;
      continue;
    }
    const size_t tag_end = vml.find('>', after);
    if (tag_end == std::string_view::npos) break;
    if (vml[tag_end - 1] == '/') {
      out.emplace_back(start, tag_end + 1);
      from = tag_end + 1;
      continue;
    }
    const size_t close = vml.find(kClose, tag_end);
    if (close == std::string_view::npos) break;
    out.emplace_back(start, close + kClose.size());
    from = close + kClose.size();
  }
  return out;
}

std::string remove_note_shapes(std::string_view vml) {
  std::string out;
  size_t at = 0;
  for (const auto& [start, end] : find_vml_shapes(vml)) {
    if (vml.substr(start, end - start).find("ObjectType=\"Note\"") == std::string_view::npos) continue;
    out.append(vml.substr(at, start - at));
    at = end;
  }
  out.append(vml.substr(at));
  return out;
}

}  // namespace tabryn::passthrough
