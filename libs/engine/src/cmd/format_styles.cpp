// The Home commands that set colours, borders, a partial style (Format Cells), number formats and
// named cell styles over a range.
#include <algorithm>
#include <memory>
#include <string>

#include "cmd/format_commands.h"
#include "ops/style_ops.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/format.h"
#include "tabryn/engine/params.h"
#include "tabryn/jsonfmt/records.h"

namespace tabryn::cmd::format {

namespace {

// The percent command always applies this code directly rather than looking it up with
// number_format_preset.
constexpr std::string_view kPercentCode = "0%";

// A missing word and an unknown word both give Thin. The comparison is case-sensitive, so "Thick"
// also gives Thin.
BorderStyle border_style_word(const nlohmann::json& p) {
  auto w = params::get_str(p, "style");
  if (!w) return BorderStyle::Thin;
  struct Word {
    std::string_view text;
    BorderStyle style;
  };
  static constexpr Word kWords[] = {
      {"none", BorderStyle::None},
      {"thin", BorderStyle::Thin},
      {"medium", BorderStyle::Medium},
      {"thick", BorderStyle::Thick},
      {"dashed", BorderStyle::Dashed},
      {"dotted", BorderStyle::Dotted},
      {"double", BorderStyle::Double},
      {"hair", BorderStyle::Hair},
      {"mediumDashed", BorderStyle::MediumDashed},
      {"dashDot", BorderStyle::DashDot},
      {"mediumDashDot", BorderStyle::MediumDashDot},
      {"dashDotDot", BorderStyle::DashDotDot},
      {"mediumDashDotDot", BorderStyle::MediumDashDotDot},
      {"slantDashDot", BorderStyle::SlantDashDot},
  };
  for (const Word& word : kWords) {
    if (word.text == *w) return word.style;
  }
  return BorderStyle::Thin;
}

// The code is wrapped once in a shared pointer captured by the op, so every derived style in the
// range refers to that one string.
RunResult apply_number_format(Engine& engine, const nlohmann::json& p, std::string code) {
  SharedText shared = std::make_shared<const std::string>(std::move(code));
  return format_with(engine, p, [shared](StyleTable& t, uint32_t i) {
    return style_ops::derive(t, i, [&](Style& s) { s.num_fmt = shared; });
  });
}

// Applies the same document and sheet checks as active_cell_style, but also reads the active
// cell's value. The stepped code is worked out from that one cell's format and value, and the
// result replaces the number format of every cell in the range.
RunResult adjust_decimals(Engine& engine, const nlohmann::json& p, int delta) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  const Sheet* s = book.sheet(book.active_sheet);
  if (!s) return std::unexpected(CmdError::no_workbook());
  const CellRef at = doc->selection.active;
  const Style& style = book.styles.style(s->effective_style(at.row, at.col));
  std::string code = step_decimals(style.num_fmt_text(), s->cell_value(at.row, at.col), delta);
  return apply_number_format(engine, p, std::move(code));
}

}  // namespace

// A missing colour and an unparseable one both give the same invalid-params error.
RunResult font_color(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  auto color = parse_color_arg(params::get(p, "color"));
  if (!color) return std::unexpected(CmdError::invalid_params(def.id, "missing or invalid `color`"));
  const Color c = *color;
  return format_with(engine, p, [c](StyleTable& t, uint32_t i) { return style_ops::derive_font_color(t, i, c); });
}

RunResult fill_color(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  auto color = parse_color_arg(params::get(p, "color"));
  if (!color) return std::unexpected(CmdError::invalid_params(def.id, "missing or invalid `color`"));
  const Color c = *color;
  return format_with(engine, p, [c](StyleTable& t, uint32_t i) { return style_ops::derive_fill_color(t, i, c); });
}

// Defaults to the "bottom" preset, the automatic colour and a thin line. Unlike font_color, an
// unparseable colour quietly becomes automatic. The preset word is not checked here and goes to
// apply_border_preset as given. Apart from the edit, the steps are the same as in format_with.
RunResult borders(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const std::string preset = params::get_str(p, "preset").value_or("bottom");
  const Color color = parse_color_arg(params::get(p, "color")).value_or(Color::automatic());
  const BorderStyle line = border_style_word(p);
  auto sheet = params::resolve_sheet(engine, p);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  auto ranges = params::resolve_range(engine, p);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  if (auto ok = ensure_formattable(engine, *sheet); !ok) return std::unexpected(std::move(ok.error()));
  auto done = engine.commit(
      [&](EditTx& tx) { return format_edit::apply_border_preset(tx, *sheet, *ranges, preset, line, color); });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json(nullptr);
}

// Without `style`, it only queues the request and returns null, with no workbook or protection
// check. With a patch, it limits the nesting depth, then tries the merge on a copy of the active
// cell's style so a bad patch fails before any commit. Inside the commit, the merge's result is
// ignored.
RunResult format_cells(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  const nlohmann::json* style = params::get(p, "style");
  if (!style) {
    engine.ui_requests.push_back(UiRequest{std::string(kFormatCellsRequest), nlohmann::json::object()});
    return nlohmann::json(nullptr);
  }
  // The patch comes from outside (MCP, the control channel): its depth bounds the merge.
  if (json_depth(*style) > kMaxStylePatchDepth) {
    return std::unexpected(CmdError::invalid_params(def.id, "the style is nested too deeply"));
  }
  // The patch is copied once into a shared pointer that the op and each of its calls use.
  auto patch = std::make_shared<const nlohmann::json>(*style);
  auto active = active_cell_style(engine);
  if (!active) return std::unexpected(std::move(active.error()));
  Style check = *active;
  if (auto bad = merge_patch_into_style(*patch, check)) {
    return std::unexpected(CmdError::invalid_params_with(def.id, std::move(*bad)));
  }
  return format_with(engine, p, [patch](StyleTable& t, uint32_t i) {
    return style_ops::derive(t, i, [&](Style& s) { merge_patch_into_style(*patch, s); });
  });
}

// `code` wins over `format`. A code is used verbatim, while a format name goes through
// number_format_preset.
RunResult number_format(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  std::string code;
  if (auto c = params::get_str(p, "code")) {
    code = std::move(*c);
  } else if (auto f = params::get_str(p, "format")) {
    code = number_format_preset(*f);
  } else {
    return std::unexpected(CmdError::invalid_params(def.id, "missing `format` or `code`"));
  }
  return apply_number_format(engine, p, std::move(code));
}

RunResult accounting(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return apply_number_format(e, p, number_format_preset("Accounting"));
}
RunResult percent(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return apply_number_format(e, p, std::string(kPercentCode));
}
RunResult comma(Engine& e, const CommandDef&, const nlohmann::json& p) {
  return apply_number_format(e, p, number_format_preset("Comma"));
}
RunResult increase_decimal(Engine& e, const CommandDef&, const nlohmann::json& p) { return adjust_decimals(e, p, 1); }
RunResult decrease_decimal(Engine& e, const CommandDef&, const nlohmann::json& p) { return adjust_decimals(e, p, -1); }

RunResult cell_style(Engine& engine, const CommandDef& def, const nlohmann::json& p) {
  // Defaults to "Normal". The workbook's own styles are searched first with an ASCII
  // case-insensitive comparison, and the first match wins; for example, "heading 1" finds a
  // workbook style "Heading 1". Otherwise the built-in styles for the theme are tried, and
  // anything else is an error. only_format is decided from the name as given.
  const std::string name = params::get_str(p, "name").value_or("Normal");
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  std::optional<Style> named;
  for (const auto& [n, s] : book.cell_styles) {
    const bool same = n.size() == name.size() &&
                      std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                        // Only A to Z are folded; every other byte must match exactly.
                        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
                        return lower(a) == lower(b);
                      });
    if (same) {
      named = s;
      break;
    }
  }
  if (!named) named = builtin_cell_style(name, book.theme);
  if (!named) return std::unexpected(CmdError::invalid_params_with(def.id, "unknown cell style `" + name + "`"));
  const bool only_format = is_number_format_style(name);
  auto shared = std::make_shared<const Style>(std::move(*named));
  return format_with(engine, p, [shared, only_format](StyleTable& t, uint32_t i) {
    return style_ops::derive(t, i, [&](Style& s) { apply_cell_style(*shared, only_format, s); });
  });
}

}  // namespace tabryn::cmd::format
