// Test support for the function families (see families_support.h).
#include "families_support.h"

#include <cstdlib>

#include "tabryn/core/number_text.h"
#include "tabryn/core/text.h"
#include "tabryn/functions/families/family_tables.h"

namespace tabryn::functions::testing {

// The five family tables are combined, in the order listed, into one registry built on the first
// call and shared by every later caller. The table array is static, so it lives as long as the
// registry built from it.
const FunctionRegistry& families_registry() {
  static constexpr FamilyTable kFamilies[] = {&definitions_math, &definitions_statistics, &definitions_forecast,
                                              &definitions_text,
                                              &definitions_date};
  static const FunctionRegistry reg{kFamilies};
  return reg;
}

namespace {

// Cursor over one line of call text. `i` indexes `s`, and each reading method moves `i` past what
// it consumed. On failure a method returns false and leaves the message in `error`.
struct Reader {
  std::string_view s;
  size_t i = 0;
  std::string error;

  void skip_space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  bool at(char c) {
    skip_space();
    return i < s.size() && s[i] == c;
  }
  bool eat(char c) {
    if (!at(c)) return false;
    ++i;
    return true;
  }
  // Keeps only the first message, so outer callers that fail afterwards do not hide the cause. The
  // column is 1-based: a failure at index 4 reports column 5. It always returns false, so callers
  // can return it directly.
  bool fail(std::string msg) {
    if (error.empty()) error = std::move(msg) + " at column " + std::to_string(i + 1);
    return false;
  }

  // Called with `i` on the opening quote. A doubled quote reads as one quote, so "a""b" gives a"b.
  // A backslash followed by u{hex} appends that code point as UTF-8, and any other character,
  // including a lone backslash, is kept as it is.
  bool text(Value& out) {
    ++i;  // opening quote
    std::string t;
    for (;;) {
      if (i >= s.size()) return fail("unterminated text");
      const char c = s[i++];
      if (c == '"') {
        if (i < s.size() && s[i] == '"') {
          t += '"';
          ++i;
          continue;
        }
        break;
      }
      if (c == '\\' && s.substr(i, 2) == "u{") {
        const size_t close = s.find('}', i);
        if (close == std::string_view::npos) return fail("bad escape");
        const std::string hex(s.substr(i + 2, close - i - 2));
        core::utf8_append(t, static_cast<char32_t>(std::strtoul(hex.c_str(), nullptr, 16)));
        i = close + 1;
        continue;
      }
      t += c;
    }
    out = Value::text(t);
    return true;
  }

  // A scalar literal; `empty_ok`: nothing before a separator reads as Empty.
  bool scalar(Value& out) {
    skip_space();
    // End of text or a separator here means nothing was written. So F(1,,2) gets an Empty middle
    // argument, and {1,} gets an Empty last element.
    if (i >= s.size() || s[i] == ',' || s[i] == ';' || s[i] == '}' || s[i] == ')') {
      out = Value();
      return true;
    }
    if (s[i] == '"') return text(out);
    const size_t start = i;
    while (i < s.size() && s[i] != ',' && s[i] != ';' && s[i] != '}' && s[i] != ')' && s[i] != ' ') ++i;
    const std::string word(s.substr(start, i - start));
    if (word == "TRUE" || word == "FALSE") {
      out = Value::boolean(word == "TRUE");
      return true;
    }
    if (word.starts_with("#")) {
      auto e = cell_error_parse(word);
      if (!e) return fail("unknown error " + word);
      out = Value::error(*e);
      return true;
    }
    char* end = nullptr;
    const double x = std::strtod(word.c_str(), &end);
    // strtod must consume the whole word, so 1x fails while 1e3 and -0.5 read as numbers.
    if (word.empty() || end != word.c_str() + word.size()) return fail("bad literal '" + word + "'");
    out = Value::number(x);
    return true;
  }

  // Arrays hold scalars only and are read row-major: commas separate columns and semicolons
  // separate rows. Every row must have the first row's length, so {1,2;3,4} gives 2 rows by 2
  // columns and {1,2;3} fails as ragged.
  bool value(Value& out) {
    if (!at('{')) return scalar(out);
    ++i;
    std::vector<Value> data;
    size_t cols = 0;
    size_t rows = 1;
    size_t in_row = 0;
    for (;;) {
      Value v;
      if (!scalar(v)) return false;
      data.push_back(std::move(v));
      ++in_row;
      if (eat(',')) continue;
      // The closing brace is only peeked at here, so the row-length check also covers the last row
      // before eat('}') ends the array.
      if (eat(';') || at('}')) {
        if (cols == 0) cols = in_row;
        if (in_row != cols) return fail("ragged array");
        in_row = 0;
        if (eat('}')) break;
        ++rows;
        continue;
      }
      return fail("expected , ; or }");
    }
    auto a = Array::from_vec(rows, cols, std::move(data));
    if (!a) return fail("bad array");
    out = Value::from_array(std::move(*a));
    return true;
  }

  // The @ is taken before the value, so an @ followed by a comma or a parenthesis is an Empty
  // value marked as read from a reference.
  bool arg(Arg& out) {
    out.from_ref = eat('@');
    return value(out.value);
  }
};

}  // namespace

// The name is the trimmed text before the first parenthesis, and the arguments are read from just
// after it. F() and F( ) both give no arguments, while F(,) gives two Empty ones.
std::optional<ParsedCall> parse_call(std::string_view text, std::string& error) {
  Reader r{text, 0, {}};
  r.skip_space();
  const size_t open = text.find('(');
  if (open == std::string_view::npos) {
    error = "no (";
    return std::nullopt;
  }
  ParsedCall call;
  call.name = std::string(core::trim_white_space(text.substr(0, open)));
  r.i = open + 1;
  if (!r.eat(')')) {
    for (;;) {
      Arg a;
      if (!r.arg(a)) {
        error = r.error;
        return std::nullopt;
      }
      call.args.push_back(std::move(a));
      if (r.eat(',')) continue;
      if (r.eat(')')) break;
      r.fail("expected , or )");
      error = r.error;
      return std::nullopt;
    }
  }
  r.skip_space();
  // Anything other than spaces or tabs after the closing parenthesis rejects the whole call.
  if (r.i != text.size()) {
    error = "text after the call";
    return std::nullopt;
  }
  return call;
}

std::optional<Value> parse_literal(std::string_view text, std::string& error) {
  Reader r{text, 0, {}};
  Value v;
  if (!r.value(v)) {
    error = r.error;
    return std::nullopt;
  }
  r.skip_space();
  if (r.i != text.size()) {
    error = "text after the literal";
    return std::nullopt;
  }
  return v;
}

// Arrays are printed by recursing into each element, with commas between columns and semicolons
// between rows. Texts are wrapped in quotes, and quotes inside them are not doubled.
std::string show(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Empty: return "<empty>";
    case ValueKind::Number: return core::format_shortest(v.as_number());
    case ValueKind::Text: return "\"" + std::string(v.as_text()) + "\"";
    case ValueKind::Bool: return v.as_bool() ? "TRUE" : "FALSE";
    case ValueKind::Error: return std::string(cell_error_text(v.as_error()));
    case ValueKind::Array: {
      const Array& a = v.as_array();
      std::string out = "{";
      for (size_t r = 0; r < a.rows; ++r) {
        for (size_t c = 0; c < a.cols; ++c) {
          if (c > 0) out += ",";
          out += show(a.at(r, c));
        }
        if (r + 1 < a.rows) out += ";";
      }
      return out + "}";
    }
  }
  return "?";
}

// Parse failures and unknown names come back as Text values rather than errors, so a test
// comparing results sees the message in its failure output.
Value call(std::string_view text, TestEnv& env, const FunctionRegistry& reg) {
  std::string error;
  auto parsed = parse_call(text, error);
  if (!parsed) return Value::text("parse error: " + error);
  const FunctionDef* def = reg.find(parsed->name);
  if (def == nullptr) return Value::text("unknown function " + parsed->name);
  return check_result(call_function(*def, parsed->args, env));
}

Value call(std::string_view text, TestEnv& env) { return call(text, env, families_registry()); }

// Each call gets a fresh environment with the default clock and no queued random numbers, so
// random() gives 0 here.
Value call(std::string_view text) {
  TestEnv env;
  return call(text, env);
}

}  // namespace tabryn::functions::testing
