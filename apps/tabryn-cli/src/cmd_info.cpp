// info: what a workbook holds, as a short summary or the full inspection JSON; eval: one formula
// computed against a file or a new empty workbook.
#include <string>

#include "cli.h"
#include "output.h"
#include "runner.h"
#include "tabryn/engine/engine.h"

namespace tabryn::cli {

namespace {

// The member as a text, when it is one.
const std::string* text_member(const nlohmann::json& obj, const char* key) {
  // Returns a pointer into `obj` itself, so it stays valid only while `obj` lives unchanged. A
  // non-object, a missing key and a non-string member all give null.
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// The fallback covers both a missing member and one of another kind; for example, a sheet with no
// "name" prints as "?".
std::string text_or(const nlohmann::json& obj, const char* key, std::string_view fallback) {
  const std::string* s = text_member(obj, key);
  return s ? *s : std::string(fallback);
}

// The member as a non-negative whole number, when it is one.
std::optional<uint64_t> count_member(const nlohmann::json& obj, const char* key) {
  // Unsigned and non-negative signed JSON integers are both accepted. A negative number, a float
  // such as 3.0 and a numeric string all give nullopt.
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  if (it->is_number_integer() && it->get<int64_t>() >= 0) return static_cast<uint64_t>(it->get<int64_t>());
  return std::nullopt;
}

// The member as a list; an empty list when it is absent or of another kind.
const nlohmann::json& list_member(const nlohmann::json& obj, const char* key) {
  // A function-local static, so the returned reference outlives the call and callers can loop over
  // it directly when nothing usable is there.
  static const nlohmann::json kEmpty = nlohmann::json::array();
  if (!obj.is_object()) return kEmpty;
  auto it = obj.find(key);
  return it != obj.end() && it->is_array() ? *it : kEmpty;
}

// The title, or the file name when there is none, goes on the first line, then one line per sheet
// with its tables, charts and filter indented four spaces, then the defined names. An active
// visible sheet "Data" with usedRange "A1:C3" and 9 cells gives "* Data: used A1:C3, 9 cells".
std::string summary(const nlohmann::json& r, const std::string& file) {
  std::string out = text_or(r, "title", file) + "\n";
  // The marker compares this index with each sheet's position in the list; when activeSheet is
  // missing or not a whole number, no sheet gets the "*".
  const auto active = count_member(r, "activeSheet");
  size_t i = 0;
  for (const auto& sheet : list_member(r, "sheets")) {
    out += active && *active == i ? "*" : " ";
    out += " " + text_or(sheet, "name", "?");
    // Only a visibility other than "Visible" is shown, for example " (Hidden)"; a missing one
    // prints nothing.
    if (const std::string* vis = text_member(sheet, "visibility"); vis && *vis != "Visible") out += " (" + *vis + ")";
    out += ": used " + text_or(sheet, "usedRange", "(empty)") + ", ";
    out += std::to_string(count_member(sheet, "cells").value_or(0)) + " cells\n";
    for (const auto& t : list_member(sheet, "tables")) {
      out += "    table " + text_or(t, "name", "?") + " " + text_or(t, "range", "?") + " (" + text_or(t, "style", "") +
             ")\n";
    }
    for (const auto& c : list_member(sheet, "charts")) {
      out += "    chart " + text_or(c, "kind", "?");
      if (const std::string* title = text_member(c, "title")) out += " \"" + *title + "\"";
      out += " at " + text_or(c, "at", "?") + ", ";
      auto series = c.is_object() ? c.find("series") : c.end();
      // The series member is printed as compact JSON whatever its kind; when it is absent, a null
      // JSON value is printed instead.
      out += compact_json(c.is_object() && series != c.end() ? *series : nlohmann::json()) + " series\n";
    }
    if (const std::string* filter = text_member(sheet, "autofilter")) out += "    filter " + *filter + "\n";
    ++i;
  }
  const auto& names = list_member(r, "names");
  // The "names:" heading appears only when at least one name is listed.
  if (!names.empty()) {
    out += "names:\n";
    for (const auto& n : names) out += "  " + text_or(n, "name", "?") + " " + text_or(n, "refersTo", "") + "\n";
  }
  return out;
}

}  // namespace

Outcome cmd_info(Args args) {
  static constexpr std::string_view kFlags[] = {"json"};
  static constexpr std::string_view kLabels[] = {"<file>"};
  auto parsed = parse_args(args, {}, kFlags);
  if (!parsed) return std::unexpected(parsed.error());
  if (auto ok = check_positionals(*parsed, kLabels); !ok) return ok;
  // Reading `positionals[0]` relies on check_positionals having accepted the positionals against
  // the single label.
  const std::string& file = parsed->positionals[0];
  auto engine = open_file(file);
  if (!engine) return std::unexpected(engine.error());
  // The inspection takes no parameters. With --json, its whole result is pretty-printed; otherwise
  // it goes through summary.
  auto r = run_command(**engine, "document.inspect", nlohmann::json::object());
  if (!r) return std::unexpected(r.error());
  write_stdout(parsed->has_flag("json") ? pretty_json(*r) + "\n" : summary(*r, file));
  return {};
}

Outcome cmd_eval(Args args) {
  static constexpr std::string_view kValues[] = {"in", "sheet", "cell"};
  static constexpr std::string_view kFlags[] = {"json"};
  static constexpr std::string_view kLabels[] = {"<formula>"};
  auto parsed = parse_args(args, kValues, kFlags);
  if (!parsed) return std::unexpected(parsed.error());
  if (auto ok = check_positionals(*parsed, kLabels); !ok) return ok;

  std::unique_ptr<Engine> engine;
  // With --in, the file is opened; otherwise the formula runs against a new empty workbook.
  if (auto in = parsed->value("in")) {
    auto opened = open_file(*in);
    if (!opened) return std::unexpected(opened.error());
    engine = std::move(*opened);
  } else {
    engine = new_engine_with_workbook();
  }
  // The sheet choice is applied before evaluation, so a failing --sheet stops the command before
  // the formula runs.
  if (auto ok = activate_sheet(*engine, parsed->value("sheet")); !ok) return ok;

  const std::string& given = parsed->positionals[0];
  // A leading "=" is added only when missing: "SUM(1,2)" becomes "=SUM(1,2)", while "=A1" is kept
  // as given.
  nlohmann::json params{{"formula", given.starts_with('=') ? given : "=" + given}};
  if (auto cell = parsed->value("cell")) params["cell"] = *cell;
  auto r = run_command(*engine, "formulas.evaluate", std::move(params));
  if (!r) return std::unexpected(r.error());
  // Both layouts end with a newline: compact JSON with --json, json_value_text otherwise.
  write_stdout((parsed->has_flag("json") ? compact_json(*r) : json_value_text(*r)) + "\n");
  return {};
}

}  // namespace tabryn::cli
