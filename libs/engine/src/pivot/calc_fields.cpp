// Calculated fields: formulas over field names, rewritten to placeholder names, parsed by the
// formula parser and evaluated on the sums of a report cell through a LET call.
#include <fmt/format.h>

#include "tabryn/calc/one_off.h"
#include "tabryn/core/text.h"
#include "tabryn/engine/pivot.h"
#include "tabryn/formula/parser.h"
#include "tabryn/model/workbook.h"

namespace tabryn::pivot {

namespace {

// Field references are rewritten to __pcf0, __pcf1 and so on. After parsing, any name without this
// prefix is an unknown field.
constexpr std::string_view kPlaceholder = "__pcf";

// Identifiers start with an ASCII letter, an underscore or a non-ASCII letter. They continue with
// letters, digits, underscores and dots.
bool ident_start(char32_t c) { return (c < 0x80 && (std::isalpha(int(c)) || c == '_')) || (c >= 0x80 && core::is_alphabetic(c)); }
bool ident_char(char32_t c) {
  if (c < 0x80) return std::isalnum(int(c)) || c == '_' || c == '.';
  return core::is_alphabetic(c) || core::is_numeric(c);
}

std::string no_field(std::string_view name) { return fmt::format("There's no field named '{}'.", name); }

}  // namespace

std::optional<std::string> resolve_calc_name(std::span<const std::string> source_names,
                                             std::span<const std::string> calc_names, std::string_view name) {
  // Only the first kMaxCalcFields calculated fields can be named: a stored file may hold more.
  std::string_view n = core::trim_white_space(name);
  // Source names are searched before calculated names, so a calculated field that shares a source
  // column's name resolves to the column. The stored spelling is returned, not the query.
  for (auto list : {source_names, calc_names.first(std::min(calc_names.size(), kMaxCalcFields))})
    for (const std::string& s : list)
      if (core::ascii_iequals(core::trim_white_space(s), n)) return s;
  return std::nullopt;
}

// Scans left to right. Text literals and numbers are copied verbatim. Quoted names and bare
// identifiers that resolve to a field become placeholders; function names and unknown identifiers
// are kept. For example, =Sales * 'Unit Cost' becomes __pcf0 * __pcf1 with fields [Sales, Unit
// Cost].
std::expected<CalcFormula, std::string> parse_calc_formula(std::string_view text,
                                                           std::span<const std::string> source_names,
                                                           std::span<const std::string> calc_names) {
  std::string_view f = core::trim_white_space(text);
  if (!f.empty() && f.front() == '=') f = core::trim_white_space(f.substr(1));
  if (f.empty()) return std::unexpected(std::string("The formula is empty."));
  // The length limit applies after trimming and removing the leading '='.
  if (f.size() > kMaxCalcFormulaBytes) return std::unexpected(std::string("The formula is too long."));

  CalcFormula out;
  std::string rewritten;
  auto placeholder = [&](const std::string& stored) {
    size_t i = 0;
    while (i < out.fields.size() && !core::ascii_iequals(out.fields[i], stored)) ++i;
    if (i == out.fields.size()) out.fields.push_back(stored);
    rewritten += fmt::format("{}{}", kPlaceholder, i);
  };
  size_t i = 0;
  while (i < f.size()) {
    char c = f[i];
    // A doubled quote inside a text literal stays part of the literal, and the literal is copied
    // with its quotes.
    if (c == '"') {
      size_t j = i + 1;
      for (;;) {
        if (j >= f.size()) return std::unexpected(std::string("The formula has an unterminated text value."));
        if (f[j] == '"') {
          if (j + 1 < f.size() && f[j + 1] == '"') { j += 2; continue; }
          break;
        }
        ++j;
      }
      rewritten.append(f.substr(i, j + 1 - i));
      i = j + 1;
      continue;
    }
    // Single quotes allow names with spaces or symbols, and '' inside stands for one quote. An
    // unknown quoted name fails at once.
    if (c == '\'') {
      std::string name;
      size_t j = i + 1;
      for (;;) {
        if (j >= f.size()) return std::unexpected(std::string("The formula has an unterminated field name."));
        if (f[j] == '\'') {
          if (j + 1 < f.size() && f[j + 1] == '\'') { name += '\''; j += 2; continue; }
          break;
        }
        name += f[j++];
      }
      auto stored = resolve_calc_name(source_names, calc_names, name);
      if (!stored) return std::unexpected(no_field(name));
      placeholder(*stored);
      i = j + 1;
      continue;
    }
    bool digit = c >= '0' && c <= '9';
    // Numbers are consumed here so that 1e5 is not read as an identifier. An exponent is taken
    // only if digits follow, so in 2e the e is scanned next as an identifier.
    if (digit || (c == '.' && i + 1 < f.size() && f[i + 1] >= '0' && f[i + 1] <= '9')) {
      size_t j = i;
      while (j < f.size() && ((f[j] >= '0' && f[j] <= '9') || f[j] == '.')) ++j;
      if (j < f.size() && (f[j] == 'e' || f[j] == 'E')) {
        size_t k = j + 1;
        if (k < f.size() && (f[k] == '+' || f[k] == '-')) ++k;
        size_t d = k;
        while (d < f.size() && f[d] >= '0' && f[d] <= '9') ++d;
        if (d > k) j = d;
      }
      rewritten.append(f.substr(i, j - i));
      i = j;
      continue;
    }
    size_t probe = i;
    char32_t cp = core::utf8_next(f, probe);
    if (ident_start(cp)) {
      size_t j = probe;
      while (j < f.size()) {
        size_t next = j;
        if (!ident_char(core::utf8_next(f, next))) break;
        j = next;
      }
      std::string_view ident = f.substr(i, j - i);
      size_t k = j;
      while (k < f.size()) {
        size_t next = k;
        if (!core::is_white_space(core::utf8_next(f, next))) break;
        k = next;
      }
      // An identifier followed by '(' (even after blanks) is kept as a function name, even when a
      // field has that name.
      if (k < f.size() && f[k] == '(') {
        rewritten.append(ident);
      } else if (auto stored = resolve_calc_name(source_names, calc_names, ident)) {
        placeholder(*stored);
      } else {
        // Unknown identifiers are kept, so the check after parsing reports them by name.
        rewritten.append(ident);
      }
      i = j;
      continue;
    }
    // Any other code point, such as an operator, is copied unchanged.
    rewritten.append(f.substr(i, probe - i));
    i = probe;
  }
  auto tree = formula::parse(rewritten);
  if (!tree) return std::unexpected(std::string("The formula contains an error."));
  std::optional<std::string> problem;
  tree->visit([&](const Expr& e) {
    // Only the first problem found is reported.
    if (problem) return;
    if (e.is(ExprKind::Ref) || e.is(ExprKind::StructRef)) {
      problem = "A calculated field can't refer to cells or tables; use field names.";
    } else if (e.is(ExprKind::Name) && !e.as_name().starts_with(kPlaceholder)) {
      problem = no_field(e.as_name());
    }
  });
  if (problem) return std::unexpected(*problem);
  out.expr = std::move(*tree);
  return out;
}

CompiledCalcFields compile_calc_fields(const PivotTable& p, std::span<const std::string> source_names) {
  CompiledCalcFields c;
  // All names are collected before any formula is parsed, so a formula may refer to a later
  // calculated field. A formula that fails is stored as its error in its slot; it does not abort
  // compilation.
  size_t n = std::min(p.calculated_fields.size(), kMaxCalcFields);
  for (size_t i = 0; i < n; ++i) c.names.push_back(p.calculated_fields[i].name);
  for (size_t i = 0; i < n; ++i)
    c.formulas.push_back(parse_calc_formula(p.calculated_fields[i].formula, source_names, c.names));
  return c;
}

std::optional<size_t> calc_field_index(const CompiledCalcFields& c, std::string_view name) {
  // Only the query is trimmed here, whereas calc_ref also trims stored names. So a stored name
  // with edge blanks is found by calc_ref but not by this lookup.
  std::string_view n = core::trim_white_space(name);
  for (size_t i = 0; i < c.names.size(); ++i)
    if (core::ascii_iequals(c.names[i], n)) return i;
  return std::nullopt;
}

namespace {

// The calculated field a referenced name stands for, compared trimmed.
std::optional<size_t> calc_ref(const CompiledCalcFields& c, std::string_view name) {
  std::string_view n = core::trim_white_space(name);
  for (size_t i = 0; i < c.names.size(); ++i)
    if (core::ascii_iequals(core::trim_white_space(c.names[i]), n)) return i;
  return std::nullopt;
}

}  // namespace

// Returns the distinct source fields a calculated field depends on, directly or through other
// calculated fields. They come in depth-first formula order, each once (case-insensitive). seen
// stops revisits, so cycles end. Fields with failed formulas add nothing.
std::vector<std::string> calc_field_sources(const CompiledCalcFields& c, size_t index) {
  std::vector<std::string> out;
  std::vector<bool> seen(c.names.size(), false);
  std::vector<size_t> stack;
  if (index < c.names.size()) {
    stack.push_back(index);
    seen[index] = true;
  }
  // Depth-first, in formula order: the stack holds fields still to expand.
  std::vector<std::pair<size_t, size_t>> work;  // (field, next position in its list)
  if (!stack.empty()) work.emplace_back(index, 0);
  while (!work.empty()) {
    auto& [field, pos] = work.back();
    if (field >= c.formulas.size() || !c.formulas[field] || pos >= c.formulas[field]->fields.size()) {
      work.pop_back();
      continue;
    }
    // pos is advanced before any push, because emplace_back can invalidate the field and pos
    // bindings.
    const std::string& name = c.formulas[field]->fields[pos++];
    if (auto ref = calc_ref(c, name)) {
      if (!seen[*ref]) {
        seen[*ref] = true;
        work.emplace_back(*ref, 0);
      }
      continue;
    }
    bool have = false;
    for (const auto& o : out) have = have || core::ascii_iequals(o, name);
    if (!have) out.push_back(name);
  }
  return out;
}

// True only if index can reach itself through calculated-field references. For example, with A
// using B and B using A, the result for A is true. A cycle that does not pass through index gives
// false, because entered stops revisits.
bool calc_field_cycle(const CompiledCalcFields& c, size_t index) {
  if (index >= c.names.size()) return false;
  std::vector<bool> entered(c.names.size(), false);
  std::vector<size_t> stack{index};
  while (!stack.empty()) {
    size_t f = stack.back();
    stack.pop_back();
    if (f >= c.formulas.size() || !c.formulas[f]) continue;
    for (const std::string& name : c.formulas[f]->fields) {
      auto ref = calc_ref(c, name);
      if (!ref) continue;
      if (*ref == index) return true;
      if (!entered[*ref]) {
        entered[*ref] = true;
        stack.push_back(*ref);
      }
    }
  }
  return false;
}

namespace {

// Arrays are reduced to a scalar. Empty values and leftover arrays become the number 0.
Expr literal(const Value& in) {
  Value v = in.is_array() ? in.to_scalar() : in;
  switch (v.kind()) {
    case ValueKind::Number: return Expr::number(v.as_number());
    case ValueKind::Text: return Expr::text(v.as_text());
    case ValueKind::Bool: return Expr::boolean(v.as_bool());
    case ValueKind::Error: return Expr::error(v.as_error());
    case ValueKind::Empty:
    case ValueKind::Array:
      break;
  }
  return Expr::number(0);
}

// One evaluation pass. memo caches each field's result. busy marks fields in progress, so a cycle
// yields #REF! instead of endless recursion.
struct CalcEval {
  const CompiledCalcFields& c;
  const Workbook& wb;
  const std::function<Value(std::string_view)>& input;
  std::vector<std::optional<Value>> memo;
  std::vector<bool> busy;

  Value at(size_t i, uint32_t depth) {
    if (i < memo.size() && memo[i]) return *memo[i];
    // A field reached while busy, past kMaxCalcDepth or out of range gives #REF!. A field whose
    // formula failed to parse gives #NAME?.
    if (i >= c.names.size() || depth > kMaxCalcDepth || busy[i]) return Value::error(CellError::Ref);
    if (i >= c.formulas.size() || !c.formulas[i]) return Value::error(CellError::Name);
    busy[i] = true;
    const CalcFormula& f = *c.formulas[i];
    std::vector<Expr> args;
    // Binding k uses the same index the rewrite gave fields[k], which builds LET(__pcf0, v0,
    // __pcf1, v1, expr). Calculated fields are evaluated recursively; other names come from input.
    for (size_t k = 0; k < f.fields.size(); ++k) {
      Value v = [&] {
        if (auto ref = calc_ref(c, f.fields[k])) return at(*ref, depth + 1);
        return input(f.fields[k]);
      }();
      args.push_back(Expr::name(fmt::format("{}{}", kPlaceholder, k)));
      args.push_back(literal(v));
    }
    Value result;
    if (args.empty()) {
      // A formula with no field references, such as =2*3, is evaluated without LET.
      result = calc::eval_ast_at(wb, 0, 0, 0, f.expr);
    } else {
      args.push_back(f.expr);
      result = calc::eval_ast_at(wb, 0, 0, 0, Expr::call("LET", std::move(args)));
    }
    if (result.is_array()) result = result.to_scalar();
    // An empty result, or one that is still an array, counts as 0.
    if (result.is_empty() || result.is_array()) result = Value::number(0);
    busy[i] = false;
    memo[i] = result;
    return result;
  }
};

}  // namespace

Value eval_calc_field(const CompiledCalcFields& c, const Workbook& wb, size_t index,
                      const std::function<Value(std::string_view)>& input) {
  // Each call starts with a fresh memo, so results are never reused between calls.
  CalcEval e{c, wb, input, std::vector<std::optional<Value>>(c.names.size()), std::vector<bool>(c.names.size())};
  return e.at(index, 0);
}

}  // namespace tabryn::pivot
