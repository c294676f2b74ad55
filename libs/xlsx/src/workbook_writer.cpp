// The package writer: refuses what the format cannot hold, runs the part writers over one shared
// PackageParts, records the relationships and content types and builds the archive in a fixed part
// order. Nothing written depends on the clock, so one workbook always gives the same bytes.
#include "tabryn/xlsx/workbook_writer.h"

#include <algorithm>
#include <fmt/format.h>

#include "book_parts.h"
#include "tabryn/xlsx/builtin_num_fmts.h"
#include "tabryn/xlsx/cell_pictures.h"
#include "tabryn/xlsx/kept_write.h"
#include "tabryn/core/text.h"
#include "tabryn/model/workbook.h"
#include "tabryn/xlsx/package.h"
#include "tabryn/xlsx/package_write.h"
#include "tabryn/xlsx/pivot_write.h"
#include "tabryn/xlsx/styles_writer.h"
#include "tabryn/xlsx/theme_part.h"
#include "tabryn/xlsx/worksheet_writer.h"
#include "tabryn/xlsx/xml_write.h"

namespace tabryn::xlsx {

namespace {

// Content types handed to add_part for the fixed workbook-level parts below; the worksheet type is
// used once per sheet.
constexpr std::string_view kWorksheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr std::string_view kStylesType = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
constexpr std::string_view kThemeType = "application/vnd.openxmlformats-officedocument.theme+xml";
constexpr std::string_view kSharedStringsType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
constexpr std::string_view kMetadataType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml";
constexpr std::string_view kPersonsType = "application/vnd.ms-excel.person+xml";
constexpr std::string_view kFeatureBagsType = "application/vnd.ms-excel.featurepropertybag+xml";
constexpr std::string_view kVbaType = "application/vnd.ms-office.vbaProject";
constexpr std::string_view kCoreType = "application/vnd.openxmlformats-package.core-properties+xml";
constexpr std::string_view kAppType = "application/vnd.openxmlformats-officedocument.extended-properties+xml";
// Full relationship type URIs, passed to add_uri rather than to add, which takes the short names
// such as "styles" or "theme".
constexpr std::string_view kPersonRel = "http://schemas.microsoft.com/office/2017/10/relationships/person";
constexpr std::string_view kFeatureBagsRel = "http://schemas.microsoft.com/office/2022/11/relationships/FeaturePropertyBag";

// Content type of xl/workbook.xml; the macro-enabled and template kinds each have their own, so a
// .xltm saved under the plain sheet type would not be treated as a template.
std::string_view main_content_type(PackageKind kind) {
  switch (kind) {
    case PackageKind::Xlsx: return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
    case PackageKind::Xlsm: return "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
    case PackageKind::Xltx: return "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
    case PackageKind::Xltm: return "application/vnd.ms-excel.template.macroEnabled.main+xml";
  }
  // Reached only for a PackageKind value outside the four enumerators; it falls back to the plain
  // workbook type.
  return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
}

// Only these two kinds may carry xl/vbaProject.bin; write_workbook drops the VBA project for the
// others.
bool macro_enabled(PackageKind kind) { return kind == PackageKind::Xlsm || kind == PackageKind::Xltm; }

// Returns the ending of check's error sentence, or nullopt when the name is acceptable. Length is
// counted in UTF-8 scalars, not bytes. The duplicate test compares only with earlier sheets after
// ASCII lowercasing, so for "Data" then "DATA" the second sheet is the one reported, while names
// differing only in the case of non-ASCII letters do not clash.
std::optional<std::string_view> sheet_name_problem(const Workbook& wb, size_t i) {
  const std::string& name = wb.sheets[i]->name;
  if (name.empty()) return "is blank";
  if (core::utf8_scalar_count(name) > kMaxSheetNameChars) return "is longer than 31 characters";
  if (name.find_first_of(":\\/?*[]") != std::string::npos) return "contains one of : \\ / ? * [ ]";
  const std::string lowered = core::ascii_lower(name);
  for (size_t j = 0; j < i; ++j) {
    if (core::ascii_lower(wb.sheets[j]->name) == lowered) return "is used by another sheet";
  }
  return std::nullopt;
}

// Stops at the first problem found: an empty workbook, then a picture over a formula cell on any
// sheet, then the first sheet whose name fails. Nothing is written when any of these fails.
std::expected<void, XlsxError> check(const Workbook& wb) {
  if (wb.sheets.empty()) return std::unexpected(XlsxError::not_spreadsheet("a workbook needs at least one sheet"));
  for (const auto& s : wb.sheets) {
    for (const auto& [at, picture] : s->cell_pictures) {
      // A picture over a cell that holds nothing gives null here and is accepted.
      const Cell* c = s->cells.get(at.row, at.col);
      if (c && c->formula) {
        return std::unexpected(XlsxError::not_spreadsheet("a static cell picture cannot also contain a formula"));
      }
    }
  }
  for (size_t i = 0; i < wb.sheets.size(); ++i) {
    if (auto problem = sheet_name_problem(wb, i)) {
      return std::unexpected(XlsxError::not_spreadsheet(
          fmt::format("sheet name \"{}\" {}; rename the sheet before saving as XLSX", wb.sheets[i]->name, *problem)));
    }
  }
  return {};
}

// Keeps active_sheet when it is in range and visible, otherwise takes the first visible sheet. Any
// visibility other than Visible counts as hidden. Example: active_sheet 2 is hidden and sheets 0,
// 1 are hidden, visible, so the result is 1. With every sheet hidden the result is 0.
size_t choose_active_tab(const Workbook& wb) {
  auto visible = [&](size_t i) { return wb.sheets[i]->visibility == SheetVisibility::Visible; };
  if (wb.active_sheet < wb.sheets.size() && visible(wb.active_sheet)) return wb.active_sheet;
  for (size_t i = 0; i < wb.sheets.size(); ++i) {
    if (visible(i)) return i;
  }
  return 0;
}

// Only an exact "checkbox" format text counts; this decides whether the feature property bag part
// is written.
bool has_checkbox_style(const Workbook& wb) {
  return std::any_of(wb.styles.styles.begin(), wb.styles.styles.end(),
                     [](const Style& s) { return s.num_fmt_text() == "checkbox"; });
}

// Writes the Default entries and then the Override entries, each in the order PackageParts holds
// them, with both attributes escaped.
std::string content_types_xml(const PackageParts& p) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
  for (const auto& [ext, type] : p.defaults) {
    out += "<Default Extension=\"" + xml::escape_attr(ext) + "\" ContentType=\"" + xml::escape_attr(type) + "\"/>";
  }
  for (const auto& [name, type] : p.overrides) {
    out += "<Override PartName=\"" + xml::escape_attr(name) + "\" ContentType=\"" + xml::escape_attr(type) + "\"/>";
  }
  out += "</Types>";
  return out;
}

// The numFmtId under which the styles part knows a code: a built-in one first (the four currency
// formats 5 to 8 excepted, as the styles writer numbers them), then the custom ones it numbered.
std::optional<uint32_t> num_fmt_id_of(const StylesPart& styles, std::string_view code) {
  for (const auto& f : builtin_num_fmts) {
    if (f.code == code && !(f.id >= 5 && f.id <= 8)) return f.id;
  }
  // Custom codes are looked up only after no built-in id matched; nullopt means the styles part
  // never numbered this code.
  if (auto it = styles.num_fmt_ids.find(std::string(code)); it != styles.num_fmt_ids.end()) return it->second;
  return std::nullopt;
}

}  // namespace

// Any result of the extension lookup other than 1, 2 or 3, including an unknown extension, gives a
// plain Xlsx package.
PackageKind package_kind_for(std::string_view path) {
  switch (xls::file_kind_by_extension(path)) {
    case 1: return PackageKind::Xlsm;
    case 2: return PackageKind::Xltx;
    case 3: return PackageKind::Xltm;
    default: return PackageKind::Xlsx;
  }
}

// Sort key for the archive: root relationships, every docProps/ part, the workbook part, its
// relationships, then everything else at 4. The prefix test is case-sensitive.
int part_rank(std::string_view name) {
  if (name == "_rels/.rels") return 0;
  if (name.size() >= 9 && name.starts_with("docProps/")) return 1;
  if (name == "xl/workbook.xml") return 2;
  if (name == "xl/_rels/workbook.xml.rels") return 3;
  return 4;
}

std::expected<std::string, XlsxError> write_workbook(const Workbook& wb, PackageKind kind) {
  // Validation runs before any part is built, so a refused workbook produces no partial output.
  if (auto ok = check(wb); !ok) return std::unexpected(ok.error());

  PackageParts p;
  pivot::PivotWriteState pivots;
  // The .rels parts are added below with no content type of their own, so they are matched through
  // this extension default.
  p.add_default("rels", "application/vnd.openxmlformats-package.relationships+xml");
  p.add_default("xml", "application/xml");
  Relationships book_rels;
  Relationships root_rels;
  // Computed once so that the selected flag passed to write_worksheet and the active tab written
  // into workbook.xml name the same sheet.
  const size_t active_tab = choose_active_tab(wb);

  // Kept relationships go first so that they take the lowest ids of the workbook part.
  const passthrough::KeptWorkbookEntries kept = passthrough::write_kept_parts(wb, book_rels, p);
  std::vector<std::string> sheet_rel_ids;
  sheet_rel_ids.reserve(wb.sheets.size());
  // Sheet parts are numbered by position (sheet1.xml is sheets[0]), whatever their names.
  // sheet_rel_ids[i] is the workbook relationship id of sheet i, which workbook_xml needs.
  for (size_t i = 0; i < wb.sheets.size(); ++i) {
    WorksheetPart sheet = write_worksheet(wb, i, i == active_tab, p);
    // The pivot cache may add entries to sheet.rels, so it has to run before those relationships
    // are serialized below.
    pivot::write_cache(pivots, wb, i, p, sheet.rels);
    p.add_part(fmt::format("xl/worksheets/sheet{}.xml", i + 1), kWorksheetType, std::move(sheet.xml));
    // A sheet with no relationships gets no .rels part at all.
    if (!sheet.rels.entries.empty()) {
      p.add_part(fmt::format("xl/worksheets/_rels/sheet{}.xml.rels", i + 1), std::nullopt, sheet.rels.to_xml());
    }
    sheet_rel_ids.push_back(book_rels.add("worksheet", fmt::format("worksheets/sheet{}.xml", i + 1)));
  }

  // Pivot cache relationships go in after every worksheet, so their ids follow the worksheet ids.
  const std::string pivot_caches = pivot::write_pivot_caches(pivots, book_rels);
  // The text is built here but added as a part only near the end; the rank sort later moves it to
  // its place in the archive.
  std::string workbook_text =
      book_parts::workbook_xml(wb, active_tab, sheet_rel_ids, p, kept.external_references, pivot_caches,
                               kept.chart_sheets);

  // Styles are written only after every sheet has run, because the sheet writers fill p.dxfs. The
  // pivot value formats are passed in so that the styles part numbers them too.
  const std::vector<std::string> pivot_formats = pivot::collect_value_formats(pivots, wb);
  StylesPart styles = write_styles(wb, p.dxfs, pivot_formats);
  // The lookup reads styles.num_fmt_ids, so the pivot tables must be written before styles is
  // moved into the package on the next line.
  pivot::write_table(pivots, wb, p, [&](std::string_view code) { return num_fmt_id_of(styles, code); });
  p.add_part("xl/styles.xml", kStylesType, std::move(styles.xml));
  book_rels.add("styles", "styles.xml");

  if (has_checkbox_style(wb)) {
    p.add_part("xl/featurePropertyBag/featurePropertyBag.xml", kFeatureBagsType,
               std::string(book_parts::feature_property_bags_xml()));
    book_rels.add_uri(kFeatureBagsRel, "featurePropertyBag/featurePropertyBag.xml");
  }

  p.add_part("xl/theme/theme1.xml", kThemeType, theme::write(wb.theme));
  book_rels.add("theme", "theme/theme1.xml");

  // Written even when no cell used a shared string, after every sheet has added its strings to
  // p.shared_strings.
  p.add_part("xl/sharedStrings.xml", kSharedStringsType, book_parts::shared_strings_xml(p.shared_strings));
  book_rels.add("sharedStrings", "sharedStrings.xml");

  // Cell pictures take precedence here: the dynamic-array metadata part is added by this branch
  // only when there are no cell pictures. A failure in writing the pictures fails the whole save.
  if (!p.cell_pictures.empty()) {
    if (auto ok = cell_pictures::write(p, book_rels); !ok) return std::unexpected(std::move(ok.error()));
  } else if (p.dynamic_array) {
    p.add_part("xl/metadata.xml", kMetadataType, std::string(book_parts::dynamic_array_metadata_xml()));
    book_rels.add("sheetMetadata", "metadata.xml");
  }

  if (!p.persons.empty()) {
    p.add_part("xl/persons/person.xml", kPersonsType, book_parts::persons_xml(p.persons));
    book_rels.add_uri(kPersonRel, "persons/person.xml");
  }

  p.add_part("xl/workbook.xml", main_content_type(kind), std::move(workbook_text));

  // Both conditions are needed: a VBA project is dropped when saving as xlsx or xltx, and a
  // macro-enabled kind without a project gets no vbaProject.bin.
  if (macro_enabled(kind) && wb.vba_project) {
    book_rels.add("vbaProject", "vbaProject.bin");
    const auto bytes = wb.vba_project->bytes();
    p.add_part("xl/vbaProject.bin", kVbaType, std::string(bytes.begin(), bytes.end()));
  }

  // Serialized only after every workbook relationship has been added; an add after this line would
  // be missing from the archive.
  p.add_part("xl/_rels/workbook.xml.rels", std::nullopt, book_rels.to_xml());
  p.add_part("docProps/core.xml", kCoreType, book_parts::core_properties_xml(wb.props));
  p.add_part("docProps/app.xml", kAppType, book_parts::app_properties_xml(wb.props));

  // Root relationships: the three fixed ones first, then whatever the kept content asks for.
  root_rels.add("officeDocument", "xl/workbook.xml");
  root_rels.add("core-properties", "docProps/core.xml");
  root_rels.add("extended-properties", "docProps/app.xml");
  passthrough::add_root_relationships(root_rels, p);
  p.add_part("_rels/.rels", std::nullopt, root_rels.to_xml());

  // A stable sort keeps add order within each rank, so for example sheet1.xml still precedes
  // sheet2.xml and the output stays repeatable.
  std::stable_sort(p.parts.begin(), p.parts.end(),
                   [](const auto& a, const auto& b) { return part_rank(a.first) < part_rank(b.first); });
  // The archive reads every part in place: kept parts stay shared with the opened package's records.
  const std::string content_types = content_types_xml(p);
  // [Content_Types].xml is the first archive entry and is followed by the parts in sorted order,
  // hence the extra slot reserved.
  std::vector<package::ZipEntry> entries;
  entries.reserve(p.parts.size() + 1);
  entries.push_back({"[Content_Types].xml", content_types});
  for (const auto& part : p.parts) entries.push_back({part.first, p.bytes_of(part)});
  return package::write_zip_entries(entries);
}

}  // namespace tabryn::xlsx
