// The run functions of the view and page layout family, the sheet operations they share, and the
// header and footer section helpers of printing.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "tabryn/engine/cmd_error.h"
#include "tabryn/engine/command.h"

namespace tabryn {
class Engine;

namespace view {
// The on/off options of a sheet that one command turns over.
enum class SheetFlag : uint8_t { Gridlines, Headings, Zeros, RightToLeft, PrintGridlines, PrintHeadings };

// Sets the freeze of the active sheet in one commit: {"freeze": [rows, cols]} or {"freeze": null}.
std::expected<nlohmann::json, CmdError> set_freeze(Engine& engine, std::optional<std::pair<uint32_t, uint32_t>> freeze);
// Sets the option to `on` when that is a JSON boolean, else turns it over; {"on": value}.
std::expected<nlohmann::json, CmdError> toggle_sheet_flag(Engine& engine, SheetFlag flag, const nlohmann::json& p);
}  // namespace view

namespace print {
// Text read from a header or footer section edit, in characters.
inline constexpr size_t kMaxHeaderFooterRead = 10'000;
// Characters a stored header or footer text keeps.
inline constexpr size_t kMaxHeaderFooterChars = 255;

// Field names ("&[Page]", "&[Pages]", "&[Date]", "&[Time]", "&[Path]", "&[File]", "&[Tab]", "&[Picture]",
// exact) turned into their codes; "&&" stays; a final lone "&" becomes "&&"; the rest is kept.
std::string header_footer_text(std::string_view text);
// The left, centre and right sections of a header or footer text (switch codes dropped).
std::array<std::string, 3> split_header_footer_sections(std::string_view text);
// "&L" left, "&C" centre, "&R" right, each only when not empty.
std::string join_header_footer_sections(const std::array<std::string, 3>& sections);
}  // namespace print

namespace cmd::view {
using RunResult = std::expected<nlohmann::json, CmdError>;

RunResult freeze_panes(Engine&, const CommandDef&, const nlohmann::json&);
RunResult zoom(Engine&, const CommandDef&, const nlohmann::json&);
RunResult zoom_to_selection(Engine&, const CommandDef&, const nlohmann::json&);

namespace page_layout {
using K = ParamKind;
inline constexpr ParamSpec kOrientationParams[] = {
    {.name = "orientation", .kind = K::Any, .default_text = "portrait", .note = "portrait or landscape"}};
inline constexpr ParamSpec kSizeParams[] = {{.name = "paper", .kind = K::Any, .default_text = "Letter"}};
inline constexpr ParamSpec kMarginParams[] = {
    {.name = "preset", .kind = K::Any, .note = "normal, wide or narrow"},
    {.name = "left", .kind = K::Any, .note = "inches"},   {.name = "right", .kind = K::Any},
    {.name = "top", .kind = K::Any},                      {.name = "bottom", .kind = K::Any},
    {.name = "header", .kind = K::Any},                   {.name = "footer", .kind = K::Any}};
inline constexpr ParamSpec kPrintAreaParams[] = {{.name = "range", .kind = K::Range, .default_text = "the selection"},
                                                 {.name = "clear", .kind = K::Any}};
inline constexpr ParamSpec kPrintTitleParams[] = {{.name = "rows", .kind = K::Any, .note = "such as 1:1"},
                                                  {.name = "cols", .kind = K::Any, .note = "such as A:A"}};
inline constexpr ParamSpec kScaleParams[] = {{.name = "scale", .kind = K::Any, .note = "10..400 per cent"},
                                             {.name = "width", .kind = K::Any, .note = "pages"},
                                             {.name = "height", .kind = K::Any, .note = "pages"}};
inline constexpr ParamSpec kBreakParams[] = {{.name = "insert", .kind = K::Any},
                                             {.name = "remove", .kind = K::Any},
                                             {.name = "reset", .kind = K::Any},
                                             {.name = "cell", .kind = K::Cell, .default_text = "the active cell"}};
inline constexpr ParamSpec kHeaderFooterParams[] = {
    {.name = "sheet", .kind = K::Sheet, .default_text = "the active sheet"},
    {.name = "part", .kind = K::Any, .note = "header or footer"},
    {.name = "section", .kind = K::Any, .note = "left, center or right"},
    {.name = "page", .kind = K::Any, .note = "odd, even or first"},
    {.name = "text", .kind = K::Any}};
inline constexpr ParamSpec kThemeParams[] = {{.name = "name", .kind = K::Any, .default_text = "Weft"},
                                             {.name = "colors", .kind = K::Any, .note = "12 hex colours"},
                                             {.name = "majorFont", .kind = K::Any},
                                             {.name = "minorFont", .kind = K::Any}};

RunResult orientation(Engine&, const CommandDef&, const nlohmann::json&);
RunResult size(Engine&, const CommandDef&, const nlohmann::json&);
RunResult margins(Engine&, const CommandDef&, const nlohmann::json&);
RunResult print_area(Engine&, const CommandDef&, const nlohmann::json&);
RunResult print_titles(Engine&, const CommandDef&, const nlohmann::json&);
RunResult scale_to_fit(Engine&, const CommandDef&, const nlohmann::json&);
RunResult breaks(Engine&, const CommandDef&, const nlohmann::json&);
RunResult header_footer(Engine&, const CommandDef&, const nlohmann::json&);
RunResult theme(Engine&, const CommandDef&, const nlohmann::json&);
}  // namespace page_layout
}  // namespace cmd::view

}  // namespace tabryn
