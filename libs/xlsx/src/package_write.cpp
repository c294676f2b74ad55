// Relationships, parts and shared strings of a save, and the in-memory ZIP writer.
#include "tabryn/xlsx/package_write.h"

#include <zip.h>

#include "tabryn/xlsx/xml_write.h"

namespace tabryn {

namespace {

// A regular file with permissions 0644, in the high half of the external attributes.
constexpr zip_uint32_t kRegularFile0644 = 0100644u << 16;
constexpr std::string_view kOfficeDocumentRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

}  // namespace

std::string Relationships::push(std::string type, std::string_view target, bool external) {
  std::string id = "rId" + std::to_string(entries.size() + 1);
  entries.push_back(Relationship{id, std::move(type), std::string(target), external});
  return id;
}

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

uint32_t SharedStringTable::intern(std::string_view text) {
  ++count;
  if (auto it = index.find(text); it != index.end()) return it->second;
  auto pos = static_cast<uint32_t>(strings.size());
  strings.emplace_back(text);
  index.emplace(std::string(text), pos);
  return pos;
}

void PackageParts::add_part(std::string_view name, std::optional<std::string_view> content_type, std::string bytes) {
  if (content_type) overrides.emplace_back("/" + std::string(name), std::string(*content_type));
  parts.emplace_back(std::string(name), std::move(bytes));
}

void PackageParts::add_default(std::string_view extension, std::string_view content_type) {
  defaults.try_emplace(std::string(extension), std::string(content_type));
}

namespace package {

std::expected<std::string, XlsxError> write_zip(const std::vector<std::pair<std::string, std::string>>& parts) {
  // An archive without entries is its end-of-central-directory record alone; the ZIP library writes
  // nothing at all for it.
  if (parts.empty()) return std::string("PK\x05\x06", 4) + std::string(18, '\0');
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!out) {
    zip_error_fini(&err);
    return std::unexpected(XlsxError::not_zip("i/o error"));
  }
  zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &err);
  if (!za) {
    zip_source_free(out);
    std::string detail = zip_error_strerror(&err);
    zip_error_fini(&err);
    return std::unexpected(XlsxError::not_zip("cannot create the archive: " + detail));
  }
  zip_error_fini(&err);
  // Keep the output buffer alive past zip_close, which would otherwise free it.
  zip_source_keep(out);
  auto fail = [&](std::string what) {
    std::string detail = zip_strerror(za);
    zip_discard(za);
    zip_source_free(out);
    return std::unexpected(XlsxError::not_zip(what + ": " + detail));
  };
  for (const auto& [name, bytes] : parts) {
    zip_source_t* s = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    if (!s) return fail(name);
    zip_int64_t idx = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      zip_source_free(s);
      return fail(name);
    }
    // 1980-01-01 00:00: fixed so that the same parts always give the same bytes.
    if (zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 6) != 0 ||
        zip_file_set_dostime(za, zip_uint64_t(idx), 0, 0x21, 0) != 0 ||
        zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, kRegularFile0644) != 0) {
      return fail(name);
    }
  }
  if (zip_close(za) != 0) return fail("cannot write the archive");
  std::string result;
  if (zip_source_open(out) == 0) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(out, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
      result.resize(size_t(st.size));
      zip_int64_t n = zip_source_read(out, result.data(), st.size);
      result.resize(n < 0 ? 0 : size_t(n));
    }
    zip_source_close(out);
  }
  zip_source_free(out);
  if (result.empty()) return std::unexpected(XlsxError::not_zip("cannot read the written archive"));
  return result;
}

}  // namespace package
}  // namespace tabryn
