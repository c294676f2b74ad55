// Links to other workbooks made to reach the same files when a workbook is saved elsewhere.
#include <algorithm>

#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/kept_write.h"
#include "utf8_util.h"

namespace tabryn::passthrough {
namespace {

// Rewrites link targets so that a workbook saved into another folder still points at the same
// files. rebase_external_links copies the kept parts and, for each external externalLinkPath
// relationship, calls rebase_target with the source and destination folders split by
// split_absolute_folder. rebase_target resolves a relative target against the source folder. It
// then writes the target relative to the destination when both folders share a root, and as a file
// URL otherwise. percent_decode and percent_encode_segment convert between the names that are
// compared and the text that is written.
bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return low(x) == low(y);
  });
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// "file:///x", "http://x" and "C:\x" all start with a scheme-like run before their first ":".
bool has_scheme(std::string_view target) {
  const auto colon = target.find(':');
  // A drive letter such as "C:" also counts as a scheme, so such targets are left unchanged.
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_letter(target[0])) return false;
  return std::ranges::all_of(target.substr(0, colon), [](char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
  });
}

// -1 marks a byte that is not a hex digit.
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes %XX escapes: "My%20Book" gives "My Book". A '%' not followed by two hex digits stays
// literal. If the decoded bytes fail the UTF-8 check, the piece is returned undecoded.
std::string percent_decode(std::string_view piece) {
  std::string out;
  for (size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] == '%' && i + 2 < piece.size() && hex_value(piece[i + 1]) >= 0 && hex_value(piece[i + 2]) >= 0) {
      out += char(hex_value(piece[i + 1]) * 16 + hex_value(piece[i + 2]));
      i += 2;
    } else {
      out += piece[i];
    }
  }
  if (xlsx_detail::utf8_check(out)) return std::string(piece);
  return out;
}

struct Entry {
  std::string name;  // decoded, compared with folder names
  std::string raw;   // as written in relative targets
};

// Returns none when the target is empty, rooted or has a scheme, or when ".." climbs above the
// source folder; the caller then keeps the target as it was. Both '/' and '\\' separate segments.
std::optional<std::string> rebase_target(std::string_view target, const SplitFolder& source, const SplitFolder& dest) {
  if (target.empty() || target[0] == '/' || target[0] == '\\' || has_scheme(target)) return std::nullopt;
  std::vector<Entry> resolved;
  // Source folder names are encoded so they can be written back into a relative target.
  for (const std::string& n : source.names) resolved.push_back({n, percent_encode_segment(n)});
  size_t start = 0;
  while (start <= target.size()) {
    const size_t end = std::min(target.find_first_of("/\\", start), target.size());
    const std::string_view piece = target.substr(start, end - start);
    start = end + 1;
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (resolved.empty()) return std::nullopt;
      resolved.pop_back();
      continue;
    }
    resolved.push_back({percent_decode(piece), std::string(piece)});
  }
  // A target that resolves to nothing, such as "." or "a/..", is not rebased.
  if (resolved.empty()) return std::nullopt;
  if (iequals(source.root, dest.root)) {
    const size_t n = resolved.size();
    // The last resolved segment is the file name, so it is never matched against a destination
    // folder; names compare case-sensitively on decoded text. Example: source [home, a] with
    // target "../b/x.xlsx" resolves to [home, b, x.xlsx]. With destination [home, c], one segment
    // is common, giving one "../" followed by "b/x.xlsx".
    const size_t limit = std::min(dest.names.size(), n - 1);
    size_t common = 0;
    while (common < limit && dest.names[common] == resolved[common].name) ++common;
    std::string out;
    for (size_t i = common; i < dest.names.size(); ++i) out += "../";
    for (size_t i = common; i < n; ++i) {
      if (i > common) out += '/';
      out += resolved[i].raw;
    }
    return out;
  }
  // When the roots differ, the result is an absolute file URL of decoded names, joined with '\\'
  // if the source root contains one.
  const char sep = source.root.find('\\') != std::string::npos ? '\\' : '/';
  std::string out = "file:///" + source.root;
  for (size_t i = 0; i < resolved.size(); ++i) {
    if (i > 0) out += sep;
    out += resolved[i].name;
  }
  return out;
}

}  // namespace

// Splits an absolute POSIX folder into names, resolving "." and ".." by text alone; ".." at the
// root is dropped. "/home/a/./b/../" gives root "/" and [home, a]. Returns none for a path that
// does not start with '/'.
std::optional<SplitFolder> split_absolute_folder(std::string_view path) {
  if (!path.starts_with('/')) return std::nullopt;
  SplitFolder out{.root = "/", .names = {}};
  size_t start = 1;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view piece = path.substr(start, end - start);
    start = end + 1;
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (!out.names.empty()) out.names.pop_back();
      continue;
    }
    out.names.emplace_back(piece);
  }
  return out;
}

// Escapes one segment for a relative target. ASCII letters, digits and the kKept marks stay as
// they are, and bytes of 128 and up are left raw so UTF-8 passes through. Every other byte becomes
// %XX in upper-case hex: a space gives "%20" and '/' gives "%2F".
std::string percent_encode_segment(std::string_view text) {
  constexpr std::string_view kKept = "@!$&'()+,-.;=_~";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 128 || is_ascii_letter(c) || is_ascii_digit(c) || kKept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// Returns none when the workbook needs no change: nothing is kept, there is no source path or no
// slash in it, either folder is not absolute, the two folders are equal, or no target changed.
std::optional<Workbook> rebase_external_links(const Workbook& workbook, std::string_view new_folder) {
  const KeptContent* kept = kept_of(workbook.passthrough);
  if (kept == nullptr || !workbook.source_path) return std::nullopt;
  // The source path names the file; its folder is what links were relative to.
  const std::string_view source_file = *workbook.source_path;
  const auto slash = source_file.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // Keeping the trailing slash leaves the file name out of the folder split.
  const auto source = split_absolute_folder(source_file.substr(0, slash + 1));
  const auto dest = split_absolute_folder(new_folder);
  if (!source || !dest || *source == *dest) return std::nullopt;
  std::vector<KeptPart> parts = kept->parts;  // the bytes stay shared
  bool changed = false;
  for (KeptPart& part : parts) {
    for (Relationship& r : part.rels) {
      // Only external links whose type ends in externalLinkPath, in any case, are rebased; targets
      // that rebase_target declines stay as they are.
      if (!r.external || !iequals(type_name(r.rel_type), "externalLinkPath")) continue;
      if (auto target = rebase_target(r.target, *source, *dest)) {
        changed = changed || *target != r.target;
        r.target = std::move(*target);
      }
    }
  }
  if (!changed) return std::nullopt;
  // A new KeptContent is built so the original, which other holders may share, is not touched.
  auto rebased = std::make_shared<KeptContent>(*kept);
  rebased->parts = std::move(parts);
  Workbook copy = workbook;
  copy.passthrough = std::move(rebased);
  return copy;
}

}  // namespace tabryn::passthrough
