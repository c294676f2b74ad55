// Collecting kept parts with their relationships, and the relationship references of kept XML.
#include "tabryn/xlsx/kept_content.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <deque>

#include "tabryn/xlsx/xml_tokenizer.h"
#include "tabryn/xlsx/xml_tree.h"
#include "tabryn/xlsx/xml_write.h"
#include "utf8_util.h"

namespace tabryn::passthrough {
namespace {

// Gathers package parts that are kept byte for byte instead of modelled, and rewrites relationship
// ids inside kept XML fragments. read_relationships turns a part's .rels file into Relationship
// values with resolved targets. collect_kept_parts starts from given relationships, walks their
// internal relationships breadth-first, and stores each part it reaches with its content type,
// bytes and own relationships; it refuses any walk that reaches a modelled type. The ContentTypes
// keep budgets shrink as walks succeed, and the caller's scope set keeps a part reached by several
// walks from being stored twice. rewrite_relationship_refs rebuilds start tags and passes each
// relationships-namespace attribute to a callback such as collect_id or remap_id.
bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return low(x) == low(y);
  });
}

// Lowers ASCII only; bytes outside A to Z, UTF-8 sequences included, are copied unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Types whose parts the model reads and writes itself: kept content never refers to them.
constexpr std::array<std::string_view, 40> kModelledTypes = {
    "officedocument", "core-properties", "extended-properties", "worksheet", "chartsheet", "dialogsheet",
    "xlmacrosheet", "drawing", "chart", "chartex", "chartstyle", "chartcolorstyle", "chartusershapes", "table",
    "pivottable", "pivotcachedefinition", "pivotcacherecords", "comments", "vmldrawing", "threadedcomment",
    "person", "sharedstrings", "styles", "theme", "sheetmetadata", "calcchain", "vbaproject", "rdrichvalue",
    "rdrichvaluestructure", "rdrichvaluetypes", "rdrichvaluewebimage", "rdarray", "rdsupportingpropertybag",
    "rdsupportingpropertybagstructure", "richvaluerel", "slicer", "slicercache", "timeline", "timelinecache",
    "powerpivotdata"};

// These are the Transitional and Strict forms of the relationships namespace; in
// rewrite_element_refs, a prefix bound to either one marks its attributes as relationship ids.
constexpr std::string_view kRelsNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kStrictRelsNs = "http://purl.oclc.org/ooxml/officeDocument/relationships";

}  // namespace

// Null when the passthrough holds no object or holds an object of another type.
const KeptContent* kept_of(const PassthroughRef& ref) { return dynamic_cast<const KeptContent*>(ref.get()); }

// Returns the last segment of a relationship type: ".../relationships/customXml" gives
// "customXml". A type without '/' is returned whole, and one ending in '/' gives an empty name.
std::string_view type_name(std::string_view rel_type) {
  const auto slash = rel_type.rfind('/');
  return slash == std::string_view::npos ? rel_type : rel_type.substr(slash + 1);
}

// The type's last segment is compared case-insensitively, so "CustomXml" matches "customXml".
bool type_is_one_of(const Relationship& rel, std::initializer_list<std::string_view> names) {
  const auto name = type_name(rel.rel_type);
  return std::ranges::any_of(names, [&](std::string_view n) { return iequals(name, n); });
}

// The part's path is normalized before the lookup, so the set must hold normalized names.
bool part_not_in(const std::set<std::string>& names, const KeptPart& part) {
  return !names.contains(package::normalize_part_name(part.path));
}

// The relationships part sits in a _rels folder beside its source: "xl/workbook.xml" reads
// "xl/_rels/workbook.xml.rels", and an empty source gives "_rels/.rels", the package's own
// relationships.
std::expected<std::vector<Relationship>, std::string> read_relationships(Package& pkg, std::string_view source) {
  const auto [folder, file] = package::split_part_name(source);
  const std::string rels_name = folder.empty() ? fmt::format("_rels/{}.rels", file)
                                               : fmt::format("{}/_rels/{}.rels", folder, file);
  auto bytes = package::read_part(pkg, rels_name, kMaxRelsPartBytes);
  if (!bytes) return std::unexpected(bytes.error().message);
  std::vector<Relationship> out;
  // A missing relationships part is not an error; the source simply has no relationships.
  if (!*bytes) return out;
  auto root = xml::parse_document(**bytes);
  if (!root) return std::unexpected(fmt::format("{}: {}", rels_name, root.error().message));
  size_t taken = 0;
  for (const auto& c : root->children) {
    if (c.name != "Relationship") continue;
    // The cap counts every Relationship element, including ones skipped below for lacking Id or
    // Target.
    if (taken == kMaxRelationships) return std::unexpected(fmt::format("{}: too many relationships", rels_name));
    ++taken;
    const auto id = c.attr("Id");
    const auto target = c.attr("Target");
    if (!id || !target) continue;
    Relationship r;
    r.id = std::string(*id);
    r.rel_type = std::string(c.attr("Type").value_or(""));
    // TargetMode is matched case-insensitively. External targets are kept as written; internal
    // ones are resolved against the source's folder into part names.
    r.external = iequals(c.attr("TargetMode").value_or(""), "External");
    r.target = r.external ? std::string(*target) : package::resolve_target(folder, *target);
    out.push_back(std::move(r));
  }
  return out;
}

// External relationships never count as modelled. The type's last segment, lowered, must be in
// kModelledTypes and not in excepted; callers use excepted to let a chart sheet bring its own
// drawing and charts.
bool is_modelled_relationship(const Relationship& rel, std::initializer_list<std::string_view> excepted) {
  if (rel.external) return false;
  const std::string name = lower(type_name(rel.rel_type));
  if (std::ranges::find(kModelledTypes, std::string_view(name)) == kModelledTypes.end()) return false;
  return std::ranges::none_of(excepted, [&](std::string_view e) { return iequals(name, e); });
}

// Each start is walked from its target; only when that whole walk succeeds are its parts committed
// and the budgets charged. Any error returns at once and leaves dest and scope as they were,
// though budgets charged for earlier starts stay charged. On success the starts themselves,
// external ones included, join dest.part_rels unless an entry with the same id is already there.
std::expected<void, std::string> collect_kept_parts(ContentTypes& ct, Package& pkg, KeptContent& dest,
                                                    std::span<const Relationship> rels, std::set<std::string>& scope,
                                                    std::initializer_list<std::string_view> excepted) {
  // Names kept by this call so far; they join the scope only when the whole call succeeds (copying
  // the scope instead would make keeping n relationships one by one quadratic).
  std::set<std::string> added;
  auto seen = [&](const std::string& name) { return scope.contains(name) || added.contains(name); };
  std::vector<KeptPart> result;
  for (const Relationship& start : rels) {
    // An external start leads to no part, but it is still recorded in part_rels below.
    if (start.external) continue;
    if (is_modelled_relationship(start, excepted)) {
      return std::unexpected(fmt::format("it refers to {}", type_name(start.rel_type)));
    }
    std::vector<KeptPart> walk;
    uint64_t total = 0;
    std::set<std::string> visited;
    // Depth counts relationship hops from the start, which is depth 0.
    std::deque<std::pair<std::string, uint32_t>> queue{{start.target, 0}};
    while (!queue.empty()) {
      auto [target, depth] = std::move(queue.front());
      queue.pop_front();
      std::string name = package::normalize_part_name(target);
      // The visited check comes before the depth and budget checks, so a part reached again at a
      // greater depth is skipped instead of failing the walk.
      if (seen(name) || !visited.insert(name).second) continue;
      if (depth > kMaxKeptDepth) return std::unexpected(std::string("its relationships are nested too deeply"));
      // The part budget is compared with the parts this walk holds so far; parts from earlier
      // walks have already been subtracted from it.
      if (walk.size() >= ct.keep_budget_parts) return std::unexpected(std::string("it has too many parts"));
      std::string content_type;
      // An override for the exact part name wins. Otherwise the default for the file's extension
      // applies: "customXml/item1.xml" looks up "xml". A file name without a dot has no default
      // and fails.
      if (auto o = ct.overrides.find(name); o != ct.overrides.end()) {
        content_type = o->second;
      } else {
        const auto file = package::split_part_name(name).second;
        const auto dot = file.rfind('.');
        auto d = dot == std::string::npos ? ct.defaults.end() : ct.defaults.find(file.substr(dot + 1));
        if (d == ct.defaults.end()) return std::unexpected(fmt::format("{} has no content type", target));
        content_type = d->second;
      }
      auto bytes = package::read_part(pkg, name, kMaxKeptPartBytes);
      if (!bytes) return std::unexpected(bytes.error().message);
      // An absent part comes back as an empty optional; here it fails the walk because a
      // relationship points at it.
      if (!*bytes) return std::unexpected(fmt::format("{} is missing", target));
      // The sum saturates, so the total cannot wrap around and slip past the budget check.
      total = std::min<uint64_t>(total + (*bytes)->size(), UINT64_MAX - 1);
      if (total > ct.keep_budget_bytes) return std::unexpected(std::string("it is too large"));
      // The part's own relationships are read using the resolved target, and a failure to read
      // them fails the whole call.
      auto part_rels = read_relationships(pkg, target);
      if (!part_rels) return std::unexpected(std::move(part_rels.error()));
      for (const Relationship& r : *part_rels) {
        if (r.external) continue;
        if (is_modelled_relationship(r, excepted)) {
          return std::unexpected(fmt::format("it refers to {}", type_name(r.rel_type)));
        }
        queue.emplace_back(r.target, depth + 1);
      }
      // The stored path is the resolved target, while scope and added hold its normalized form.
      walk.push_back(KeptPart{.path = target,
                              .content_type = std::move(content_type),
                              .rels = std::move(*part_rels),
                              .data = std::make_shared<const std::string>(std::move(**bytes))});
    }
    // The subtractions clamp at zero, so the unsigned budgets cannot wrap.
    ct.keep_budget_bytes -= std::min(ct.keep_budget_bytes, total);
    ct.keep_budget_parts -= std::min<uint64_t>(ct.keep_budget_parts, walk.size());
    for (auto& p : walk) {
      added.insert(package::normalize_part_name(p.path));
      result.push_back(std::move(p));
    }
  }
  scope.merge(added);
  for (auto& p : result) dest.parts.push_back(std::move(p));
  for (const Relationship& r : rels) {
    // Entries are deduplicated by id, which also drops ids repeated within rels.
    if (std::ranges::none_of(dest.part_rels, [&](const Relationship& d) { return d.id == r.id; })) {
      dest.part_rels.push_back(r);
    }
  }
  return {};
}

namespace {

// Rebuilds one start tag with its relationship references replaced; `prefixes` grows with every
// declaration of the relationships namespace and holds until the end of the fragment.
bool rewrite_element_refs(std::string& out, const xml::StartTag& tag, bool empty, std::set<std::string>& prefixes,
                          RefCallback callback, void* data) {
  // Declarations are gathered in a first pass, so a prefix declared on this same tag applies to
  // its attributes whatever their order.
  xml::RawAttribute a;
  for (auto it = tag.attributes(); it.next(a);) {
    // One malformed attribute fails the whole fragment.
    if (a.malformed) return false;
    if (a.name.starts_with("xmlns:") && (a.value == kRelsNs || a.value == kStrictRelsNs)) {
      // Only the text after "xmlns:" is recorded; a default namespace declaration adds no prefix,
      // so unprefixed attributes are never rewritten.
      prefixes.emplace(a.name.substr(6));
    }
  }
  // The tag is written with one space between attributes and every value in double quotes; the
  // original spacing and quote style are lost.
  out += '<';
  out += tag.name;
  for (auto it = tag.attributes(); it.next(a);) {
    out += ' ';
    out += a.name;
    out += "=\"";
    const auto colon = a.name.find(':');
    // Declarations such as "xmlns:r" contain a colon but are not ids.
    if (!a.name.starts_with("xmlns") && colon != std::string_view::npos &&
        prefixes.contains(std::string(a.name.substr(0, colon)))) {
      // The callback sees the id as the relationships part holds it: entities decoded, escaped once on output.
      const auto id = xml::decode_attribute(a.value);
      if (!id) return false;
      auto replaced = callback(data, *id);
      // A callback that declines an id fails the whole rewrite.
      if (!replaced) return false;
      xml::append_escaped_attr(out, *replaced);
    } else if (a.value.find('"') == std::string_view::npos) {
      // Other values are copied raw, entity references included, because they are already valid
      // XML.
      out += a.value;
    } else {
      // A value written between single quotes: keep its meaning under double quotes.
      for (char c : a.value) {
        if (c == '"') out += "&quot;";
        else out += c;
      }
    }
    out += '"';
  }
  out += empty ? "/>" : ">";
  return true;
}

}  // namespace

// Each start or empty tag is rebuilt through rewrite_element_refs; every other event is copied
// byte for byte from the fragment, using its offset and the tokenizer's position. The result is
// none on a tokenizer error, nesting deeper than kMaxFragmentDepth, a declined id, or output
// flagged by the UTF-8 check.
std::optional<std::string> rewrite_relationship_refs(std::string_view fragment, RefCallback callback, void* data) {
  std::set<std::string> prefixes;
  std::string out;
  uint32_t open = 0;
  xml::Tokenizer tok(fragment);
  xml::Event ev;
  while (true) {
    if (!tok.next(ev)) return std::nullopt;
    if (ev.kind == xml::EventKind::Eof) break;
    if (ev.kind == xml::EventKind::StartTag || ev.kind == xml::EventKind::EmptyTag) {
      const bool empty = ev.kind == xml::EventKind::EmptyTag;
      if (!empty && ++open > kMaxFragmentDepth) return std::nullopt;
      if (!rewrite_element_refs(out, ev.tag, empty, prefixes, callback, data)) return std::nullopt;
      continue;
    }
    // An end tag with nothing open leaves the counter at zero.
    if (ev.kind == xml::EventKind::EndTag && open > 0) --open;
    out.append(fragment.substr(ev.offset, tok.position() - ev.offset));
  }
  if (xlsx_detail::utf8_check(out)) return std::nullopt;
  return out;
}

// data must point to a std::vector<std::string>. Each id is recorded in order and returned
// unchanged, so the rewrite serves only to list the ids.
std::optional<std::string> collect_id(void* data, std::string_view value) {
  static_cast<std::vector<std::string>*>(data)->emplace_back(value);
  return std::string(value);
}

// data must point to a std::map<std::string, std::string> from old id to new id; an id missing
// from it makes the whole rewrite fail.
std::optional<std::string> remap_id(void* data, std::string_view value) {
  const auto& ids = *static_cast<const std::map<std::string, std::string>*>(data);
  const auto it = ids.find(std::string(value));
  if (it == ids.end()) return std::nullopt;
  return it->second;
}

}  // namespace tabryn::passthrough
