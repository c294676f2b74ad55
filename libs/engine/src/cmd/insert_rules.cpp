// Conditional-format rules: reading a rule and its format from parameters, adding it in front of a
// sheet's rules, clearing rules from cells and the rule manager's listing, deletion and reordering.
#include <algorithm>

#include "cmd/edit_input.h"
#include "cmd/insert_commands.h"
#include "tabryn/core/input.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/format.h"
#include "tabryn/engine/params.h"
#include "tabryn/jsonfmt/records.h"
#include "tabryn/jsonfmt/sheet_objects.h"
#include "tabryn/model/range_cut.h"

namespace tabryn {

namespace cf {

namespace {

// The command name carried by every parameter error in this file.
constexpr std::string_view kCommand = "home.conditionalFormat";
// The rank a top10 rule gets when `rank` is missing or is not a non-negative integer.
constexpr uint32_t kDefaultRank = 10;
constexpr uint32_t kDataBarBlue = 0x638EC6;
constexpr uint32_t kScaleRed = 0xF8696B;
constexpr uint32_t kScaleYellow = 0xFFEB84;
constexpr uint32_t kScaleGreen = 0x63BE7B;
// The percentile of the middle stop in a three-colour scale.
constexpr double kScaleMiddle = 50.0;

// An empty object read in place of a rule that is not a JSON object, so every lookup on it falls
// back to its default.
const nlohmann::json kNoMembers = nlohmann::json::object();

std::string text_or(const nlohmann::json& r, std::string_view key, std::string_view fallback) {
  return params::get_str(r, key).value_or(std::string(fallback));
}
bool flag_or(const nlohmann::json& r, std::string_view key, bool fallback) {
  return params::get_bool(r, key).value_or(fallback);
}

// Each comparison accepts a short and a long spelling, such as `greater` and `greaterThan`. An
// unknown word yields nothing, and rule_from_params then refuses it.
std::optional<CfOperator> operator_from_word(std::string_view w) {
  if (w == "between") return CfOperator::Between;
  if (w == "notBetween") return CfOperator::NotBetween;
  if (w == "equal") return CfOperator::Equal;
  if (w == "notEqual") return CfOperator::NotEqual;
  if (w == "greater" || w == "greaterThan") return CfOperator::Greater;
  if (w == "less" || w == "lessThan") return CfOperator::Less;
  if (w == "greaterOrEqual" || w == "greaterThanOrEqual") return CfOperator::GreaterOrEqual;
  if (w == "lessOrEqual" || w == "lessThanOrEqual") return CfOperator::LessOrEqual;
  return std::nullopt;
}

// Strips every leading '=', so both `=A1>0` and `==A1>0` become `A1>0`.
std::string_view without_equals(std::string_view t) {
  while (t.starts_with('=')) t.remove_prefix(1);
  return t;
}

Color rgb(uint32_t v) { return Color::from_rgb(v); }

// Unknown names, including the default `lightRedFillDarkRedText`, reach the last branch, which
// combines the fill of `lightRedFill` with the font colour of `redText`. `redText` and `redBorder`
// leave the fill unset, and `redBorder` sets all four sides to the same line.
void apply_preset(Style& s, std::string_view name) {
  auto fill = [&](uint32_t fg) { s.fill = Fill{.pattern = PatternType::Solid, .fg = rgb(fg)}; };
  if (name == "yellowFillDarkYellowText" || name == "yellowFill") {
    fill(0xFFEB9C);
    s.font.color = rgb(0x9C5700);
  } else if (name == "greenFillDarkGreenText" || name == "greenFill") {
    fill(0xC6EFCE);
    s.font.color = rgb(0x006100);
  } else if (name == "lightRedFill") {
    fill(0xFFC7CE);
  } else if (name == "redText") {
    s.font.color = rgb(0x9C0006);
  } else if (name == "redBorder") {
    const BorderLine line{.style = BorderStyle::Thin, .color = rgb(0xC00000)};
    s.borders.left = s.borders.right = s.borders.top = s.borders.bottom = line;
  } else {
    fill(0xFFC7CE);
    s.font.color = rgb(0x9C0006);
  }
}

}  // namespace

// Turns a typed value into formula text. Numbers read with the 1900 date system stay as typed, and
// a leading '=' marks a formula and is stripped. Anything else becomes a string literal with inner
// quotes doubled, so a"b becomes "a""b". The number test uses the trimmed text, but the untrimmed
// text is what gets returned.
std::string value_to_formula(std::string_view text) {
  if (core::parse_number_input(core::trim_white_space(text), DateSystem::D1900)) return std::string(text);
  if (text.starts_with('=')) return std::string(without_equals(text));
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + '"';
}

// A threshold must be an object; when it is missing or not an object, the caller's fallback is
// used. A non-numeric `value` counts as 0, an unknown `type` gives a plain number, and a `formula`
// type takes `value` only when it is a string.
CfValueKind threshold_from_json(const nlohmann::json* v, CfValueKind fallback) {
  if (!v || !v->is_object()) return fallback;
  const std::string type = text_or(*v, "type", "num");
  const nlohmann::json* raw = params::get(*v, "value");
  const double value = raw && raw->is_number() ? raw->get<double>() : 0.0;
  if (type == "min") return CfValueKind::Min{};
  if (type == "max") return CfValueKind::Max{};
  if (type == "percent") return CfValueKind::Percent{value};
  if (type == "percentile") return CfValueKind::Percentile{value};
  if (type == "formula") return CfValueKind::Formula{raw && raw->is_string() ? raw->get<std::string>() : ""};
  return CfValueKind::Number{value};
}

// Entries that fail to parse are skipped, so the result can be shorter than the array. That
// changes how many stops a colour scale gets.
std::vector<Color> parse_colors(const nlohmann::json& array) {
  std::vector<Color> out;
  for (const auto& e : array) {
    if (auto c = cmd::format::parse_color_arg(&e)) out.push_back(*c);
  }
  return out;
}

// A `style` object is merged over the JSON form of a default Style and read back, so only the
// given members differ from the default. A member that fails to convert becomes an
// invalid-parameter error. Without `style`, the `preset` name picks the look.
std::expected<Style, CmdError> rule_style(const nlohmann::json& rule) {
  const nlohmann::json* patch = params::get(rule, "style");
  if (patch && patch->is_object()) {
    const nlohmann::json merged = cmd::format::merge_style_json(json::to_json_value(Style{}), *patch);
    auto style = json::from_json_value<Style>(merged);
    if (!style) return std::unexpected(CmdError::invalid_params_with(kCommand, std::move(style.error())));
    return std::move(*style);
  }
  Style s;
  apply_preset(s, text_or(rule, "preset", "lightRedFillDarkRedText"));
  return s;
}

// A missing `type` means cellIs, and a missing `operator` means greater. The style is attached to
// every kind that has one; colorScale, dataBar and iconSet take no style.
std::expected<CfRule, CmdError> rule_from_params(const nlohmann::json& rule_in, const Style& style) {
  const nlohmann::json& r = rule_in.is_object() ? rule_in : kNoMembers;
  const std::string type = text_or(r, "type", "cellIs");
  if (type == "cellIs") {
    const std::string op_word = text_or(r, "operator", "greater");
    const auto op = operator_from_word(op_word);
    if (!op) return std::unexpected(CmdError::invalid_params_with(kCommand, "unknown operator `" + op_word + "`"));
    const nlohmann::json* v = params::get(r, "value");
    const nlohmann::json* v2 = params::get(r, "value2");
    // Without `value`, the first operand is built from empty text. The second operand is set only
    // when `value2` is present, as a between rule needs.
    CfRule::CellIs out{.op = *op, .a = value_to_formula(v ? cmd::edit::value_to_text(*v) : ""), .style = style};
    if (v2) out.b = value_to_formula(cmd::edit::value_to_text(*v2));
    return out;
  }
  if (type == "expression") return CfRule::Expression{std::string(without_equals(text_or(r, "formula", ""))), style};
  if (type == "containsText") return CfRule::ContainsText{text_or(r, "text", ""), style};
  if (type == "notContainsText") return CfRule::NotContainsText{text_or(r, "text", ""), style};
  if (type == "beginsWith") return CfRule::BeginsWith{text_or(r, "text", ""), style};
  if (type == "endsWith") return CfRule::EndsWith{text_or(r, "text", ""), style};
  if (type == "blanks") return CfRule::Blanks{style};
  if (type == "noBlanks") return CfRule::NoBlanks{style};
  if (type == "errors") return CfRule::Errors{style};
  if (type == "noErrors") return CfRule::NoErrors{style};
  if (type == "duplicate") return CfRule::Duplicate{style};
  if (type == "unique") return CfRule::Unique{style};
  if (type == "top10") {
    const nlohmann::json* rank = params::get(r, "rank");
    // Only non-negative integers are accepted as a count. A negative, fractional or missing rank
    // falls back to 10.
    const bool count = rank && rank->is_number_integer() && (rank->is_number_unsigned() || rank->get<int64_t>() >= 0);
    const uint32_t n = count ? static_cast<uint32_t>(rank->get<uint64_t>()) : kDefaultRank;
    return CfRule::Top10{.bottom = flag_or(r, "bottom", false), .percent = flag_or(r, "percent", false), .rank = n,
                         .style = style};
  }
  if (type == "aboveAverage") return CfRule::AboveAverage{.below = flag_or(r, "below", false), .style = style};
  if (type == "timePeriod") return CfRule::TimePeriod{text_or(r, "period", "today"), style};
  if (type == "colorScale") {
    const nlohmann::json* colors = params::get(r, "colors");
    const std::vector<Color> list = colors && colors->is_array()
                                        ? parse_colors(*colors)
                                        : std::vector<Color>{rgb(kScaleRed), rgb(kScaleYellow), rgb(kScaleGreen)};
    CfRule::ColorScale out;
    // Exactly two parsed colours give a min-to-max scale. Any other count gives three stops with
    // the middle at the 50th percentile: missing colours become automatic and colours past the
    // third are ignored, so a single colour gives one set stop and two automatic ones.
    if (list.size() == 2) {
      out.stops = {{CfValueKind::Min{}, list[0]}, {CfValueKind::Max{}, list[1]}};
    } else {
      auto at = [&](size_t i) { return i < list.size() ? list[i] : Color::automatic(); };
      out.stops = {{CfValueKind::Min{}, at(0)}, {CfValueKind::Percentile{kScaleMiddle}, at(1)}, {CfValueKind::Max{}, at(2)}};
    }
    return out;
  }
  if (type == "dataBar") {
    // The bounds default to the data's min and max, the colour to kDataBarBlue and the gradient to
    // on. The value is always shown.
    return CfRule::DataBar{.min = threshold_from_json(params::get(r, "min"), CfValueKind::Min{}),
                           .max = threshold_from_json(params::get(r, "max"), CfValueKind::Max{}),
                           .color = cmd::format::parse_color_arg(params::get(r, "color")).value_or(rgb(kDataBarBlue)),
                           .gradient = flag_or(r, "gradient", true),
                           .show_value = true};
  }
  if (type == "iconSet") {
    return CfRule::IconSet{.set = text_or(r, "set", "3TrafficLights1"), .reverse = flag_or(r, "reverse", false),
                           .show_value = true};
  }
  // An unknown type is refused with the type named in the message.
  return std::unexpected(CmdError::invalid_params_with(kCommand, "unknown rule type `" + type + "`"));
}

// One entry per rule in stored order, so an entry's position is the index that manage_rules'
// delete, moveUp and moveDown take.
nlohmann::json rule_list_json(const std::vector<CondFormat>& formats) {
  nlohmann::json out = nlohmann::json::array();
  for (const CondFormat& f : formats) {
    nlohmann::json ranges = nlohmann::json::array();
    for (const RangeRef& r : f.ranges) ranges.push_back(r.fmt_a1());
    out.push_back({{"ranges", std::move(ranges)}, {"rule", json::to_json_value(f.rule)}});
  }
  return out;
}

}  // namespace cf

namespace cmd::insert {

Reply conditional_format(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto ranges = params::resolve_range(engine, params);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  auto sheet = params::resolve_sheet(engine, params);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  // With no `rule`, nothing is committed: the UI is asked for a new-rule dialog and the reply is
  // null.
  const nlohmann::json* rule = params::get(params, "rule");
  if (!rule) {
    engine.ui_requests.push_back({"newFormattingRule", nlohmann::json::object()});
    return nullptr;
  }
  // A rule that is not an object gets the default preset's style, and rule_from_params then reads
  // it as an empty object.
  auto style = cf::rule_style(rule->is_object() ? *rule : nlohmann::json::object());
  if (!style) return std::unexpected(std::move(style.error()));
  auto built = cf::rule_from_params(*rule, *style);
  if (!built) return std::unexpected(std::move(built.error()));
  return engine.commit([&](EditTx& tx) -> Reply {
    auto s = tx.sheet_mut(*sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    auto& list = (*s)->cond_formats;
    // Each existing rule's priority rises by one and the new rule goes first with priority 1, so
    // rules at 1 and 2 become 2 and 3. The reply is the new rule count.
    for (CondFormat& f : list) ++f.priority;
    list.insert(list.begin(), CondFormat{.ranges = std::move(*ranges), .rule = std::move(*built), .priority = 1});
    return nlohmann::json{{"rules", list.size()}};
  });
}

Reply clear_rules(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto sheet = params::resolve_sheet(engine, params);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  const nlohmann::json* whole = params::get(params, "sheet");
  // Only a JSON true clears the whole sheet; a string or number under `sheet` does not.
  const bool whole_sheet = whole && whole->is_boolean() && whole->get<bool>();
  // The range is resolved even when the whole sheet is cleared, so a range that cannot be resolved
  // fails the command either way.
  auto cut = params::resolve_range(engine, params);
  if (!cut) return std::unexpected(std::move(cut.error()));
  return engine.commit([&](EditTx& tx) -> Reply {
    auto s = tx.sheet_mut(*sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    auto& list = (*s)->cond_formats;
    if (whole_sheet) {
      list.clear();
      return nullptr;
    }
    // Only the cleared cells lose their formatting: the rest of a rule's rectangle stays covered.
    for (CondFormat& f : list) f.ranges = ranges::subtract(f.ranges, *cut);
    // Rules whose ranges were cut away entirely are removed rather than left covering nothing.
    std::erase_if(list, [](const CondFormat& f) { return f.ranges.empty(); });
    return nullptr;
  });
}

Reply manage_rules(Engine& engine, const CommandDef&, const nlohmann::json& params) {
  auto sheet = params::resolve_sheet(engine, params);
  if (!sheet) return std::unexpected(std::move(sheet.error()));
  // The presence of any of the three keys, whatever its value, selects the editing path. Otherwise
  // the rules are listed without a commit.
  const bool change = params::get(params, "delete") || params::get(params, "moveUp") || params::get(params, "moveDown");
  if (!change) {
    const Document* doc = engine.active_document();
    if (!doc) return std::unexpected(CmdError::no_workbook());
    const Sheet* s = doc->book->sheet(*sheet);
    // A resolved sheet that is missing from the book is listed as having no rules.
    return nlohmann::json{{"rules", s ? cf::rule_list_json(s->cond_formats) : nlohmann::json::array()}};
  }
  // Indexes widen before the arithmetic, so the largest index never wraps past the end.
  auto index = [&](std::string_view key) -> std::optional<uint64_t> { return params::get_u32(params, key); };
  const auto del = index("delete"), up = index("moveUp"), down = index("moveDown");
  return engine.commit([&](EditTx& tx) -> Reply {
    auto s = tx.sheet_mut(*sheet);
    if (!s) return std::unexpected(std::move(s.error()));
    auto& list = (*s)->cond_formats;
    // The steps run in order, each on the list as the previous step left it. With three rules,
    // delete 0 and then moveUp 1 swaps the two survivors. Out-of-range indexes, moveUp 0 and
    // moveDown on the last rule are ignored.
    if (del && *del < list.size()) list.erase(list.begin() + static_cast<ptrdiff_t>(*del));
    if (up && *up != 0 && *up < list.size()) std::swap(list[*up], list[*up - 1]);
    if (down && *down + 1 < list.size()) std::swap(list[*down], list[*down + 1]);
    // Priorities are renumbered 1..n in list order after every edit, so a rule's priority always
    // matches its position.
    for (size_t k = 0; k < list.size(); ++k) list[k].priority = static_cast<uint32_t>(k + 1);
    return nullptr;
  });
}

}  // namespace cmd::insert
}  // namespace tabryn
