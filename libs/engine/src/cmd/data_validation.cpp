// The data-validation commands: storing or clearing a rule, checking one input against the rule of a
// cell, and listing the stored cells that break their rule.
#include <algorithm>

#include "cmd/data_commands.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/ops/validation_check.h"
#include "tabryn/engine/params.h"
#include "tabryn/model/formula_cell.h"

namespace tabryn::cmd::data {

namespace {

// Positions "data.circleInvalid" visits per range of a rule; later positions of that range are
// left out, so a rule over whole columns stays quick.
constexpr uint64_t kMaxCirclePositions = 100000;

// The match is exact and case-sensitive. A missing or unknown "type" gives Any.
ValidationKind kind_of(const nlohmann::json& p) {
  static constexpr std::pair<std::string_view, ValidationKind> kKinds[] = {
      {"whole", ValidationKind::Whole}, {"decimal", ValidationKind::Decimal},
      {"list", ValidationKind::List},   {"date", ValidationKind::Date},
      {"time", ValidationKind::Time},   {"textLength", ValidationKind::TextLength},
      {"custom", ValidationKind::Custom},
  };
  const std::string word = params::get_str(p, "type").value_or("");
  for (const auto& [text, kind] : kKinds) {
    if (text == word) return kind;
  }
  return ValidationKind::Any;
}

// The short and the long spellings of the comparisons map to the same operator. A missing or
// unknown word gives Between.
CfOperator operator_of(const nlohmann::json& p) {
  static constexpr std::pair<std::string_view, CfOperator> kOps[] = {
      {"between", CfOperator::Between},
      {"notBetween", CfOperator::NotBetween},
      {"equal", CfOperator::Equal},
      {"notEqual", CfOperator::NotEqual},
      {"greater", CfOperator::Greater},
      {"greaterThan", CfOperator::Greater},
      {"less", CfOperator::Less},
      {"lessThan", CfOperator::Less},
      {"greaterOrEqual", CfOperator::GreaterOrEqual},
      {"greaterThanOrEqual", CfOperator::GreaterOrEqual},
      {"lessOrEqual", CfOperator::LessOrEqual},
      {"lessThanOrEqual", CfOperator::LessOrEqual},
  };
  const std::string word = params::get_str(p, "operator").value_or("");
  for (const auto& [text, op] : kOps) {
    if (text == word) return op;
  }
  return CfOperator::Between;
}

// Anything other than "warning" or "information", including a missing value, gives Stop.
ErrorStyle error_style_of(const nlohmann::json& p) {
  const std::string word = params::get_str(p, "errorStyle").value_or("");
  if (word == "warning") return ErrorStyle::Warning;
  if (word == "information") return ErrorStyle::Information;
  return ErrorStyle::Stop;
}

std::string without_equals(std::string text) {
  // All leading '=' are removed. Example: "==A1" gives "A1". For an empty text or one made only of
  // '=', find_first_not_of returns npos, which min limits to the size, so the whole text is erased
  // and the result is "".
  text.erase(0, std::min(text.find_first_not_of('='), text.size()));
  return text;
}

// f2 is set only when "formula2" is given. Blanks are allowed and the in-cell dropdown is on
// unless the parameters say false. The input and error messages are always switched on.
Validation rule_of(const nlohmann::json& p, std::vector<RangeRef> ranges) {
  Validation v;
  v.ranges = std::move(ranges);
  v.kind = kind_of(p);
  v.op = operator_of(p);
  v.f1 = without_equals(params::get_str(p, "formula1").value_or(""));
  if (auto f2 = params::get_str(p, "formula2")) v.f2 = without_equals(std::move(*f2));
  v.allow_blank = params::get_bool(p, "ignoreBlank").value_or(true);
  v.in_cell_dropdown = params::get_bool(p, "dropdown").value_or(true);
  v.input_title = params::get_str(p, "inputTitle").value_or("");
  v.input_message = params::get_str(p, "inputMessage").value_or("");
  v.show_input = true;
  v.error_title = params::get_str(p, "errorTitle").value_or("");
  v.error_message = params::get_str(p, "errorMessage").value_or("");
  v.error_style = error_style_of(p);
  v.show_error = true;
  return v;
}

std::string_view style_name(ErrorStyle s) {
  switch (s) {
    case ErrorStyle::Stop: return "Stop";
    case ErrorStyle::Warning: return "Warning";
    case ErrorStyle::Information: return "Information";
  }
  // This is reached only for values outside the three named enumerators.
  return "Stop";
}

std::string value_text(const Value& v) {
  // An error shows its error text. A value with no text form gives the empty text.
  if (v.is_error()) return std::string(cell_error_text(v.as_error()));
  auto t = v.to_text();
  return t ? std::move(*t) : std::string();
}

}  // namespace

// Without "clear" and without "type", this only queues a request for the validation dialog and
// changes nothing. Otherwise a single commit first removes every rule over the resolved ranges,
// then appends the new rule when there is one. So "clear" just removes.
RunResult validation(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  auto ranges = params::resolve_range(engine, p);
  if (!ranges) return std::unexpected(std::move(ranges.error()));
  auto sheet_index = params::resolve_sheet(engine, p);
  if (!sheet_index) return std::unexpected(std::move(sheet_index.error()));

  // Comparing with true makes a missing or non-boolean "clear" count as false.
  const bool clear = params::get_bool(p, "clear") == true;
  if (!clear && !params::get_str(p, "type")) {
    engine.ui_requests.push_back(UiRequest{"dataValidation", nlohmann::json::object()});
    return nlohmann::json();
  }
  std::optional<Validation> rule;
  // The rule is built outside the commit and covers every resolved range, not only the first.
  if (!clear) rule = rule_of(p, *ranges);
  auto done = engine.commit([&](EditTx& tx) -> std::expected<void, CmdError> {
    auto s = tx.sheet_mut(*sheet_index);
    if (!s) return std::unexpected(std::move(s.error()));
    (*s)->remove_validation_in(*ranges);
    if (rule) (*s)->validations.push_back(std::move(*rule));
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return nlohmann::json();
}

// Checks one typed input against the rule at a cell, which defaults to the active cell. An empty
// optional from check_value means the input passes. Otherwise the reply carries the failure
// message and the rule's error title and style.
RunResult validate(Engine& engine, const CommandDef&, const nlohmann::json& p) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  auto cell = params::resolve_cell_on_active_sheet(engine, p, "cell");
  if (!cell) return std::unexpected(std::move(cell.error()));
  const CellRef at = cell->value_or(doc->selection.active);
  const std::string input = params::get_str(p, "input").value_or("");
  const Workbook& book = *doc->book;
  // The check always runs on the active sheet.
  auto failed = validation::check_value(book, book.active_sheet, at.row, at.col, input);
  if (!failed) return nlohmann::json{{"ok", true}};
  return nlohmann::json{{"ok", false},
                        {"message", failed->message},
                        {"title", failed->rule.error_title},
                        {"style", style_name(failed->rule.error_style)}};
}

// Each range of each rule is clipped to the used range. Every stored, non-empty cell in the
// clipped part is checked, and failing cells are listed in A1 form. A cell covered by several
// ranges or rules can be listed more than once.
RunResult circle_invalid(Engine& engine, const CommandDef&, const nlohmann::json&) {
  const Document* doc = engine.active_document();
  if (!doc || !doc->book) return std::unexpected(CmdError::no_workbook());
  const Workbook& book = *doc->book;
  const size_t sheet_index = book.active_sheet;
  const Sheet* sheet = book.sheet(sheet_index);
  if (!sheet) return std::unexpected(CmdError::no_workbook());
  nlohmann::json invalid = nlohmann::json::array();
  const std::optional<RangeRef> used = sheet->used_range();
  // A sheet with no used range gives an empty list.
  if (!used) return nlohmann::json{{"invalid", std::move(invalid)}};

  for (const Validation& rule : sheet->validations) {
    for (const RangeRef& range : rule.ranges) {
      // Example: a rule over rows 1 to 1000 on a sheet whose used rows are 5 to 20 is walked only
      // over rows 5 to 20.
      const uint32_t r1 = std::max(range.start.row, used->start.row), r2 = std::min(range.end.row, used->end.row);
      const uint32_t c1 = std::max(range.start.col, used->start.col), c2 = std::min(range.end.col, used->end.col);
      if (r1 > r2 || c1 > c2) continue;
      uint64_t visited = 0;
      for (uint64_t r = r1; r <= r2 && visited < kMaxCirclePositions; ++r) {
        // Every visited position counts toward the cap, including skipped ones, so the limit
        // bounds the work for each range.
        for (uint64_t c = c1; c <= c2 && visited < kMaxCirclePositions; ++c, ++visited) {
          const uint32_t row = static_cast<uint32_t>(r), col = static_cast<uint32_t>(c);
          // Cells that hold a picture are never circled.
          if (sheet->cell_pictures.contains(CellRef{row, col})) continue;
          const Cell* cell = sheet->cells.get(row, col);
          if (!cell) continue;
          const std::string edit = cell->edit_text();
          // Blank cells are never circled.
          if (edit.empty()) continue;
          // A formula cell is judged by what it shows, its value, not by its formula text.
          const auto failed =
              cell->formula ? validation::check_typed(book, sheet_index, row, col, value_text(cell->value), cell->value)
                            : validation::check_value(book, sheet_index, row, col, edit);
          if (failed) invalid.push_back(CellRef{row, col}.fmt_a1());
        }
      }
    }
  }
  return nlohmann::json{{"invalid", std::move(invalid)}};
}

}  // namespace tabryn::cmd::data
