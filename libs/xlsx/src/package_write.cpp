// Relationships, parts and shared strings of a save.
#include "tabryn/xlsx/package_write.h"

#include "tabryn/xlsx/xml_write.h"

namespace tabryn {

namespace {

constexpr std::string_view kOfficeDocumentRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

}  // namespace

// Ids are numbered from the entry count, so the third push returns "rId3". They stay unique only
// because entries are only ever appended.
std::string Relationships::push(std::string type, std::string_view target, bool external) {
  std::string id = "rId" + std::to_string(entries.size() + 1);
  entries.push_back(Relationship{id, std::move(type), std::string(target), external});
  return id;
}

// Two kinds map to their own full type URIs. Any other kind is appended to the officeDocument
// base, so "worksheet" becomes ".../relationships/worksheet".
std::string Relationships::add(std::string_view kind, std::string_view target) {
  if (kind == "vbaProject") return push("http://schemas.microsoft.com/office/2006/relationships/vbaProject", target, false);
  if (kind == "core-properties") {
    return push("http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties", target, false);
  }
  return push(std::string(kOfficeDocumentRels) + "/" + std::string(kind), target, false);
}

std::string Relationships::add_external(std::string_view kind, std::string_view target) {
  return push(std::string(kOfficeDocumentRels) + "/" + std::string(kind), target, true);
}

std::string Relationships::add_uri(std::string_view type_uri, std::string_view target) {
  return push(std::string(type_uri), target, false);
}

// The type is escaped here because to_xml writes Id and Type as they are and escapes only Target.
std::string Relationships::add_kept(std::string_view type_uri, std::string_view target, bool external) {
  return push(xml::escape_attr(type_uri), target, external);
}

std::string Relationships::to_xml() const {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& r : entries) {
    out += "<Relationship Id=\"";
    out += r.id;
    out += "\" Type=\"";
    out += r.rel_type;
    out += "\" Target=\"";
    xml::append_escaped_attr(out, r.target);
    out += '"';
    if (r.external) out += " TargetMode=\"External\"";
    out += "/>";
  }
  out += "</Relationships>";
  return out;
}

// `count` goes up on every call, repeats included, while `strings` holds each distinct text once.
// For example, "a", "b", "a" return 0, 1, 0, leaving count 3 and two strings.
uint32_t SharedStringTable::intern(std::string_view text) {
  ++count;
  if (auto it = index.find(text); it != index.end()) return it->second;
  auto pos = static_cast<uint32_t>(strings.size());
  strings.emplace_back(text);
  index.emplace(std::string(text), pos);
  return pos;
}

// The override key gets a leading "/" that the stored part name does not have.
void PackageParts::add_part(std::string_view name, std::optional<std::string_view> content_type, std::string bytes) {
  if (content_type) overrides.emplace_back("/" + std::string(name), std::string(*content_type));
  parts.emplace_back(std::string(name), std::move(bytes));
}

// The part is listed with empty bytes and its content stays in the shared buffer under the same
// name. A null or empty buffer leaves the part empty.
void PackageParts::add_shared_part(std::string_view name, std::optional<std::string_view> content_type,
                                   std::shared_ptr<const std::string> bytes) {
  add_part(name, content_type, std::string());
  if (bytes && !bytes->empty()) shared_bytes.insert_or_assign(std::string(name), std::move(bytes));
}

std::string_view PackageParts::bytes_of(const std::pair<std::string, std::string>& part) const {
  // Inline bytes win whenever they are non-empty; the shared map is consulted only for empty
  // parts.
  if (!part.second.empty() || shared_bytes.empty()) return part.second;
  const auto it = shared_bytes.find(part.first);
  return it == shared_bytes.end() ? std::string_view(part.second) : std::string_view(*it->second);
}

// try_emplace keeps the first content type given for an extension.
void PackageParts::add_default(std::string_view extension, std::string_view content_type) {
  defaults.try_emplace(std::string(extension), std::string(content_type));
}

}  // namespace tabryn
