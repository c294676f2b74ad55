// The Page Setup command: every part of a sheet's page setup checked first and then set in one
// commit, answered with the sheet's whole print settings.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cmd/page_setup.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/params.h"
#include "tabryn/jsonfmt/sheet_objects.h"

namespace tabryn::print {

namespace {

// Command id that invalid attaches to every invalid-parameter error raised in this file.
constexpr std::string_view kId = "pageLayout.pageSetup";
// Margins above this many inches are cut down to it, not rejected, so a margin of 35 is stored as
// 20.
constexpr double kMaxMarginInches = 20;
// Fit page counts above this are clamped to it, so a fitWidth of 40000 is stored as 32767 and fits
// the uint16_t pair in fit_to.
constexpr uint16_t kMaxFitPages = 32767;
constexpr size_t kMaxHeaderFooterChars = 255;

// One accepted paper key with its width and height in points. Several keys share one size, and
// ledger is the tabloid size with width and height swapped.
struct PaperEntry {
  std::string_view key;
  double width;
  double height;
};
// paper_size scans these keys in order. They must be lower case with no spaces, hyphens or
// underscores, because paper_size strips those from the input before comparing.
constexpr PaperEntry kPapers[] = {
    {"letter", 612, 792},        {"usletter", 612, 792},      {"legal", 612, 1008},     {"uslegal", 612, 1008},
    {"a4", 595.28, 841.89},      {"a3", 841.89, 1190.55},     {"a5", 419.53, 595.28},   {"b4", 708.66, 1000.63},
    {"b5", 498.9, 708.66},       {"tabloid", 792, 1224},      {"11x17", 792, 1224},     {"ledger", 1224, 792},
    {"executive", 522, 756},
};

CmdError invalid(std::string message) { return CmdError::invalid_params_with(kId, std::move(message)); }

// A JSON integer written without fraction or exponent, not negative.
std::optional<uint64_t> whole(const nlohmann::json& v) {
  // A JSON float such as 2.0 passes neither test, and a negative integer fails the second, so both
  // give nullopt.
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return uint64_t(v.get<int64_t>());
  return std::nullopt;
}

enum class RangeKind { Rows, Cols, Area };

// A range parameter: absent (nothing), clear (a set optional holding nothing) or a range.
using RangeParam = std::optional<std::optional<RangeRef>>;

// Reads titleRows, titleCols or printArea into the three states of RangeParam. A missing key is
// left unset, null or blank text clears the setting, and "1:2" becomes a range. kind only chooses
// the error wording.
std::expected<RangeParam, CmdError> range_param(const nlohmann::json& p, std::string_view key, RangeKind kind) {
  const nlohmann::json* v = params::get(p, key);
  if (!v) return RangeParam{};
  if (v->is_null()) return RangeParam{std::optional<RangeRef>{}};
  if (!v->is_string()) {
    switch (kind) {
      case RangeKind::Rows: return std::unexpected(invalid("`titleRows` must be text like \"1:2\""));
      case RangeKind::Cols: return std::unexpected(invalid("`titleCols` must be text like \"A:B\""));
      case RangeKind::Area: return std::unexpected(invalid("`printArea` must be a range like \"A1:F50\""));
    }
  }
  const std::string& text = v->get_ref<const std::string&>();
  if (core::trim_white_space(text).empty()) return RangeParam{std::optional<RangeRef>{}};
  // Only the part after any sheet prefix is parsed, so "Sheet2!A1:F50" yields the range A1:F50.
  const auto [sheet, rest] = refs::split_sheet_prefix(text);
  if (auto r = RangeRef::parse(rest)) return RangeParam{std::optional<RangeRef>{*r}};
  switch (kind) {
    case RangeKind::Rows: return std::unexpected(invalid(fmt::format("`titleRows` is not a row range: `{}`", text)));
    case RangeKind::Cols: return std::unexpected(invalid(fmt::format("`titleCols` is not a column range: `{}`", text)));
    case RangeKind::Area: return std::unexpected(print_area_error(text));
  }
  return RangeParam{};
}

// Keeps s up to the byte offset that core::utf8_offset_of_scalar gives for n. Text shorter than
// that is kept whole.
std::string first_chars(std::string_view s, size_t n) {
  return std::string(s.substr(0, core::utf8_offset_of_scalar(s, n)));
}

template <class F>
std::vector<uint32_t> parse_breaks(const nlohmann::json& items, F&& read) {
  std::vector<uint32_t> out;
  for (const nlohmann::json& item : items) {
    // The cap counts accepted items before repeats are removed, so duplicates take up places and
    // unusable items don't.
    if (out.size() >= kMaxUsableBreaks) break;
    if (auto v = read(item)) out.push_back(*v);
  }
  // Sorting before std::unique makes every repeat adjacent, so [5, 2, 5] becomes [2, 5].
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

std::optional<std::pair<double, double>> paper_size(std::string_view name) {
  std::string key;
  // Normalises the name before lookup, so " US-Letter " becomes "usletter" and matches 612 by 792.
  for (char c : core::trim_white_space(name)) {
    if (c == ' ' || c == '-' || c == '_') continue;
    key += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  for (const PaperEntry& e : kPapers) {
    if (e.key == key) return std::pair{e.width, e.height};
  }
  return std::nullopt;
}

CmdError print_area_error(std::string_view text) {
  return invalid(fmt::format("`printArea` is not a range: `{}`", text));
}

std::optional<uint32_t> row_break_value(const nlohmann::json& item) {
  std::optional<uint64_t> n;
  if (item.is_string()) {
    std::string_view t = core::trim_white_space(item.get_ref<const std::string&>());
    if (t.starts_with('+')) t.remove_prefix(1);
    // The limit of 19 digits keeps std::stoull below its overflow point. A sign other than one
    // leading "+", and any inner space, makes the item unusable.
    if (t.empty() || t.size() > 19 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    n = std::stoull(std::string(t));
  } else {
    n = whole(item);
  }
  // Row 1 is refused because a break before the first row would start no new page. Otherwise row n
  // becomes index n - 1, so "12" gives 11.
  if (!n || *n < 2 || *n > kMaxRows) return std::nullopt;
  return uint32_t(*n - 1);
}

std::optional<uint32_t> col_break_value(const nlohmann::json& item) {
  if (item.is_string()) {
    std::string_view t = core::trim_white_space(item.get_ref<const std::string&>());
    while (t.starts_with('$')) t.remove_prefix(1);
    if (t.empty() || t.size() > 3) return std::nullopt;
    uint32_t n = 0;
    for (char c : t) {
      const char u = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
      if (u < 'A' || u > 'Z') return std::nullopt;
      // Base-26 letters with A as 1: "AB" is 1 * 26 + 2 = 28, which becomes index 27. Column A (1)
      // is refused, like row 1.
      n = n * 26 + uint32_t(u - 'A' + 1);
    }
    if (n < 2 || n > kMaxCols) return std::nullopt;
    return n - 1;
  }
  const std::optional<uint64_t> n = whole(item);
  if (!n || *n < 2 || *n > kMaxCols) return std::nullopt;
  return uint32_t(*n - 1);
}

std::vector<uint32_t> parse_row_breaks(const nlohmann::json& items) { return parse_breaks(items, row_break_value); }
std::vector<uint32_t> parse_col_breaks(const nlohmann::json& items) { return parse_breaks(items, col_break_value); }

// Every parameter is read and checked before engine.commit, so a bad value returns before the
// sheet changes. A parameter that is absent leaves its setting as it was.
std::expected<nlohmann::json, CmdError> page_setup_command(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  auto sheet = params::resolve_sheet(engine, p);
  if (!sheet) return std::unexpected(std::move(sheet.error()));

  std::optional<Orientation> orientation;
  if (auto t = params::get_str(p, "orientation")) {
    if (*t == "portrait") {
      orientation = Orientation::Portrait;
    } else if (*t == "landscape") {
      orientation = Orientation::Landscape;
    } else {
      return std::unexpected(invalid(fmt::format("orientation must be portrait or landscape, not `{}`", *t)));
    }
  }
  std::optional<std::string> paper;
  if (auto t = params::get_str(p, "paper")) {
    if (!paper_size(*t)) return std::unexpected(invalid(fmt::format("unknown paper size `{}`", *t)));
    // Stores the trimmed text as given, not the normalised key, so " A4 " is kept as "A4".
    paper = std::string(core::trim_white_space(*t));
  }
  const nlohmann::json* margin_obj = params::get(p, "margins");
  // Each margin is looked for in a "margins" object when there is one, and otherwise at the top
  // level.
  const nlohmann::json& source = margin_obj && margin_obj->is_object() ? *margin_obj : p;
  constexpr std::string_view kMarginNames[] = {"left", "right", "top", "bottom", "header", "footer"};
  std::array<std::optional<float>, 6> margin;
  for (size_t i = 0; i < 6; ++i) {
    std::optional<double> v = params::get_number(source, kMarginNames[i]);
    if (!v) v = params::get_number(p, kMarginNames[i]);
    if (!v) continue;
    if (std::isnan(*v) || *v < 0) {
      return std::unexpected(invalid(fmt::format("margin `{}` must be a non-negative number of inches", kMarginNames[i])));
    }
    // Adding 0.0 turns -0.0, which passes the sign check, into +0.0.
    margin[i] = float(std::min(*v, kMaxMarginInches) + 0.0);
  }
  auto title_rows = range_param(p, "titleRows", RangeKind::Rows);
  if (!title_rows) return std::unexpected(std::move(title_rows.error()));
  auto title_cols = range_param(p, "titleCols", RangeKind::Cols);
  if (!title_cols) return std::unexpected(std::move(title_cols.error()));
  auto area = range_param(p, "printArea", RangeKind::Area);
  if (!area) return std::unexpected(std::move(area.error()));

  std::optional<std::vector<uint32_t>> row_breaks, col_breaks;
  // Only an array is read, so a non-array value is ignored. An empty array still replaces the
  // breaks with none.
  if (const nlohmann::json* v = params::get(p, "rowBreaks"); v && v->is_array()) row_breaks = parse_row_breaks(*v);
  if (const nlohmann::json* v = params::get(p, "colBreaks"); v && v->is_array()) col_breaks = parse_col_breaks(*v);
  std::optional<uint16_t> scale;
  if (auto v = params::get_number(p, "scale")) {
    // The value is clamped, then rounded: NaN gives 10, 5 gives 10, and 99.6 gives 100.
    scale = uint16_t(std::round(std::isnan(*v) ? 10.0 : std::clamp(*v, 10.0, 400.0)));
  }
  auto fit_value = [&](std::string_view key) -> std::optional<uint16_t> {
    const nlohmann::json* v = params::get(p, key);
    if (!v) return std::nullopt;
    const std::optional<uint64_t> n = whole(*v);
    // A key that is present but not a whole number gives 0, not nullopt, so fitWidth "x" stores a
    // width of 0.
    return uint16_t(n ? std::min<uint64_t>(*n, kMaxFitPages) : 0);
  };
  const std::optional<uint16_t> fit_w = fit_value("fitWidth"), fit_h = fit_value("fitHeight");
  const std::optional<bool> fit_page = params::get_bool(p, "fitToPage");
  const std::optional<bool> center_h = params::get_bool(p, "centerH"), center_v = params::get_bool(p, "centerV");
  const std::optional<bool> grid = params::get_bool(p, "gridlines"), heads = params::get_bool(p, "headings");
  std::optional<std::string> header, footer;
  if (auto t = params::get_str(p, "header")) header = first_chars(*t, kMaxHeaderFooterChars);
  if (auto t = params::get_str(p, "footer")) footer = first_chars(*t, kMaxHeaderFooterChars);

  nlohmann::json reply;
  // reply is filled inside the commit, so it carries the settings as they stand after every edit
  // in this call.
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    auto s = tx.sheet_mut(*sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    PrintSettings& ps = (*s)->print;
    if (orientation) ps.orientation = *orientation;
    if (paper) ps.paper = *paper;
    float* fields[] = {&ps.margins.left, &ps.margins.right, &ps.margins.top,
                       &ps.margins.bottom, &ps.margins.header, &ps.margins.footer};
    for (size_t i = 0; i < 6; ++i) {
      if (margin[i]) *fields[i] = *margin[i];
    }
    // The order matters. scale clears fit_to, the fit counts then set it again, and fitToPage is
    // applied last and wins. For example, scale 80 with fitWidth 2 stores scale 80 and fit_to {2,
    // 1}.
    if (scale) {
      ps.scale = *scale;
      ps.fit_to.reset();
    }
    if (fit_w || fit_h) {
      // A dimension that is not given keeps its current value, or 1 when fit_to was unset.
      const std::pair<uint16_t, uint16_t> cur = ps.fit_to.value_or(std::pair<uint16_t, uint16_t>{1, 1});
      ps.fit_to = std::pair{fit_w.value_or(cur.first), fit_h.value_or(cur.second)};
    }
    if (fit_page) ps.fit_to = *fit_page ? std::optional(std::pair<uint16_t, uint16_t>{1, 1}) : std::nullopt;
    if (center_h) ps.center_h = *center_h;
    if (center_v) ps.center_v = *center_v;
    if (grid) ps.gridlines = *grid;
    if (heads) ps.headings = *heads;
    if (header) ps.header = *header;
    if (footer) ps.footer = *footer;
    // The outer optional says whether printArea was given. An empty inner value clears the area.
    if (*area) ps.print_area = **area;
    if (*title_rows) {
      // Only the row numbers of the range are kept. The title columns below likewise keep only
      // column numbers.
      ps.title_rows = **title_rows ? std::optional(std::pair{(**title_rows)->start.row, (**title_rows)->end.row})
                                   : std::nullopt;
    }
    if (*title_cols) {
      ps.title_cols = **title_cols ? std::optional(std::pair{(**title_cols)->start.col, (**title_cols)->end.col})
                                   : std::nullopt;
    }
    if (row_breaks) ps.row_breaks = *row_breaks;
    if (col_breaks) ps.col_breaks = *col_breaks;
    reply = json::to_json_value<PrintSettings>(ps);
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return reply;
}

}  // namespace tabryn::print
