// Command parameter readers and resolvers with the shared defaults and error texts.
#include "tabryn/engine/params.h"

#include <fmt/format.h>

#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/jsonfmt/value_text.h"

namespace tabryn {

namespace params {

// Returns null when p is not an object or has no such key. The pointer points into p.
const nlohmann::json* get(const nlohmann::json& p, std::string_view key) {
  if (!p.is_object()) return nullptr;
  auto it = p.find(key);
  return it == p.end() ? nullptr : &*it;
}

// Each typed getter returns nullopt on a wrong type rather than converting. For example, the
// string "true" does not count as a bool.
std::optional<bool> get_bool(const nlohmann::json& p, std::string_view key) {
  const nlohmann::json* v = get(p, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<double> get_number(const nlohmann::json& p, std::string_view key) {
  const nlohmann::json* v = get(p, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<std::string> get_str(const nlohmann::json& p, std::string_view key) {
  const nlohmann::json* v = get(p, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<uint32_t> get_u32(const nlohmann::json& p, std::string_view key) {
  const nlohmann::json* v = get(p, key);
  if (!v) return std::nullopt;
  // Large values are clamped rather than wrapped, so 5000000000 gives 4294967295. Negative and
  // floating values give nullopt.
  if (v->is_number_unsigned()) return static_cast<uint32_t>(std::min<uint64_t>(v->get<uint64_t>(), UINT32_MAX));
  if (v->is_number_integer() && v->get<int64_t>() >= 0) {
    return static_cast<uint32_t>(std::min<int64_t>(v->get<int64_t>(), UINT32_MAX));
  }
  return std::nullopt;
}

namespace {

// A non-negative JSON integer as an index.
std::optional<uint64_t> as_index(const nlohmann::json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  return std::nullopt;
}

// The string member `range`, else the string member `cell`.
const nlohmann::json* range_or_cell(const nlohmann::json& p) {
  // When both members are present, range wins over cell.
  if (const nlohmann::json* r = get(p, "range"); r && r->is_string()) return r;
  if (const nlohmann::json* c = get(p, "cell"); c && c->is_string()) return c;
  return nullptr;
}

}  // namespace

// Precedence is an explicit sheet (a name, or an in-range index), then a sheet prefix on range or
// cell, then the active sheet. A sheet value that is neither a string nor a non-negative integer,
// such as 2.5, is ignored.
std::expected<size_t, CmdError> resolve_sheet(const Engine& engine, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  if (const nlohmann::json* s = get(p, "sheet")) {
    if (s->is_string()) {
      const std::string name = s->get<std::string>();
      if (auto i = book.sheet_index(name)) return *i;
      return std::unexpected(CmdError::invalid_params_with("sheet", fmt::format("no sheet named `{}`", name)));
    }
    if (auto i = as_index(*s)) {
      if (*i < book.sheets.size()) return static_cast<size_t>(*i);
      return std::unexpected(CmdError::invalid_params("sheet", "no such sheet"));
    }
  }
  if (const nlohmann::json* text = range_or_cell(p)) {
    // Only the prefix matters here. The range text itself is parsed by resolve_range.
    auto [name, rest] = refs::split_sheet_prefix(text->get_ref<const std::string&>());
    (void)rest;
    if (name) {
      if (auto i = book.sheet_index(*name)) return *i;
      return std::unexpected(CmdError::invalid_params_with("range", fmt::format("no sheet named `{}`", *name)));
    }
  }
  return book.active_sheet;
}

std::expected<std::optional<CellRef>, CmdError> resolve_cell(const Engine& engine, const nlohmann::json& p,
                                                             std::string_view key, size_t sheet) {
  const nlohmann::json* v = get(p, key);
  // A missing or null key is not an error: it gives an empty optional.
  if (!v || v->is_null()) return std::optional<CellRef>();
  if (!v->is_string()) {
    return std::unexpected(CmdError::invalid_params_with(
        "cell", fmt::format("invalid cell reference `{}` for `{}`", json::to_compact_text(*v), key)));
  }
  const std::string& text = v->get_ref<const std::string&>();
  auto invalid = [&] {
    return std::unexpected(
        CmdError::invalid_params_with("cell", fmt::format("invalid cell reference `{}` for `{}`", text, key)));
  };
  auto [name, rest] = refs::split_sheet_prefix(text);
  auto cell = core::parse_cell_prefix(rest);
  // The whole text must be one cell, so A1:B2 fails because text follows A1.
  if (!cell || !cell->rest.empty()) return invalid();
  if (name) {
    const Document* doc = engine.active_document();
    if (!doc) return std::unexpected(CmdError::no_workbook());
    auto i = doc->book->sheet_index(*name);
    // A sheet prefix is accepted only when it names the sheet passed in. It cannot redirect the
    // command to another sheet.
    if (!i || *i != sheet) {
      return std::unexpected(CmdError::invalid_params_with(
          "cell", fmt::format("`{}` for `{}` names a sheet other than the one this command works on", text, key)));
    }
  }
  return std::optional<CellRef>(CellRef{cell->row, cell->col});
}

std::expected<std::optional<CellRef>, CmdError> resolve_cell_on_active_sheet(const Engine& engine,
                                                                             const nlohmann::json& p,
                                                                             std::string_view key) {
  const Document* doc = engine.active_document();
  if (!doc) return std::unexpected(CmdError::no_workbook());
  return resolve_cell(engine, p, key, doc->book->active_sheet);
}

std::expected<std::vector<RangeRef>, CmdError> resolve_range(const Engine& engine, const nlohmann::json& p) {
  const nlohmann::json* text = range_or_cell(p);
  if (!text) {
    const Document* doc = engine.active_document();
    if (!doc) return std::unexpected(CmdError::no_workbook());
    // With no range or cell text, the current selection is used.
    return doc->selection.ranges;
  }
  // The prefix is dropped, so in Sheet2!A1:B2,C3 both ranges carry no sheet. The first piece that
  // fails to parse aborts the whole call.
  auto [name, rest] = refs::split_sheet_prefix(text->get_ref<const std::string&>());
  (void)name;
  std::vector<RangeRef> out;
  size_t start = 0;
  while (true) {
    const size_t comma = rest.find(',', start);
    const std::string_view piece = rest.substr(start, comma == std::string_view::npos ? rest.npos : comma - start);
    auto r = RangeRef::parse(piece);
    if (!r) return std::unexpected(CmdError::invalid_params_with("range", fmt::format("not a range: `{}`", piece)));
    out.push_back(*r);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// mode is read before anchorMode. Spaces, apostrophes, hyphens and underscores are removed and
// ASCII is lowercased, so "Don't move or size" becomes dontmoveorsize. An unknown spelling gives
// nullopt.
std::optional<AnchorMode> parse_anchor_mode(const nlohmann::json& p) {
  std::optional<std::string> text = get_str(p, "mode");
  if (!text) text = get_str(p, "anchorMode");
  if (!text) return std::nullopt;
  std::string key;
  for (char c : *text) {
    if (c == ' ' || c == '\'' || c == '-' || c == '_') continue;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (key == "moveandsize" || key == "twocell" || key == "moveandsizeandcells") return AnchorMode::MoveAndSize;
  if (key == "moveonly" || key == "onecell" || key == "movebutdontsize" || key == "movebutdontsizewithcells") {
    return AnchorMode::MoveOnly;
  }
  if (key == "absolute" || key == "none" || key == "dontmoveorsize" || key == "dontmoveorsizewithcells") {
    return AnchorMode::Absolute;
  }
  return std::nullopt;
}

}  // namespace params

namespace refs {

std::pair<std::optional<std::string>, std::string_view> split_sheet_prefix(std::string_view text) {
  // The split is at the last '!', so a sheet name containing '!' keeps everything before the last
  // one.
  const size_t bang = text.rfind('!');
  if (bang == std::string_view::npos) return {std::nullopt, text};
  std::string_view name = text.substr(0, bang);
  while (!name.empty() && name.front() == '\'') name.remove_prefix(1);
  while (!name.empty() && name.back() == '\'') name.remove_suffix(1);
  // Outer quotes are stripped and doubled quotes collapsed, so 'Q1''s data'!A1 gives the name Q1's
  // data and the rest A1. The text !A1 gives an empty name, not nullopt.
  std::string unquoted;
  for (size_t i = 0; i < name.size(); ++i) {
    unquoted += name[i];
    if (name[i] == '\'' && i + 1 < name.size() && name[i + 1] == '\'') ++i;
  }
  return {std::move(unquoted), text.substr(bang + 1)};
}

}  // namespace refs
}  // namespace tabryn
