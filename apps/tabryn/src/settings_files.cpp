// The settings files. Their reader is strict and small of its own: a key given twice, a byte-order
// mark, a second value or a number of the wrong form make the whole file invalid, which the
// general JSON reader would let pass. Their writer lays the text out byte for byte.
#include "settings_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <variant>
#include <vector>

#include "tabryn/core/text.h"
#include "tabryn/desktop_ui/ui_app.h"
#include "tabryn/engine/engine.h"
#include "tabryn/engine/files/io.h"
#include "command_line.h"

namespace tabryn::app {

namespace {

// A parsed value that keeps what the rules look at: a number's own text, the member order.
struct JVal {
  // Kind stays Null for a parsed "null", because value() only returns literal("null") and never
  // sets the kind for it.
  enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool b = false;
  std::string text;  // string contents, or the number's text
  std::vector<JVal> items;
  // Object members in file order, as two lists (a pair cannot hold the still incomplete type).
  std::vector<std::string> keys;
  // keys[i] belongs to values[i]; object() pushes both only after the value parsed, so the two
  // lists always have equal length.
  std::vector<JVal> values;
};

// A recursive-descent reader over a view it does not own, so the text must outlive it. pos_ only
// moves forward, and any false return abandons the whole parse with no recovery.
class StrictReader {
 public:
  explicit StrictReader(std::string_view s) : s_(s) {}

  // Whitespace may surround the single value, but anything else after it fails the check below;
  // for example "{} {}" stops at the second brace. A leading byte-order mark is not whitespace, so
  // it reaches number() and fails.
  std::optional<JVal> document() {
    skip_ws();
    JVal v;
    if (!value(v, 0)) return std::nullopt;
    skip_ws();
    if (pos_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  void skip_ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  // substr clamps at the end of the text, so a cut-off word such as "tru" at the end compares
  // unequal instead of reading past the text.
  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  // The top-level value has depth 0 and each enclosing array or object adds 1, so anything deeper
  // than kMaxSettingsDepth fails and recursion stays bounded. Any first byte not matched below
  // goes to number(), which rejects it.
  bool value(JVal& out, size_t depth) {
    if (depth > kMaxSettingsDepth || pos_ >= s_.size()) return false;
    char c = s_[pos_];
    if (c == '{') return object(out, depth);
    if (c == '[') return array(out, depth);
    if (c == '"') {
      out.kind = JVal::Kind::String;
      return string(out.text);
    }
    // out is set before the word is checked; if the check fails, the whole parse is abandoned, so
    // the half-filled value is never used.
    if (c == 't') {
      out.kind = JVal::Kind::Bool;
      out.b = true;
      return literal("true");
    }
    if (c == 'f') {
      out.kind = JVal::Kind::Bool;
      return literal("false");
    }
    if (c == 'n') return literal("null");
    return number(out);
  }
  // Follows JSON's number grammar and keeps only the text: optional minus, then a single 0 or
  // digits not starting with 0, an optional fraction with at least one digit, and an optional
  // exponent with at least one digit. "+1", ".5", "1." and "1e" all fail here.
  bool number(JVal& out) {
    size_t start = pos_;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    if (pos_ >= s_.size() || !isdigit(s_[pos_])) return false;
    // Only one zero is taken, so "007" stops after the first 0 and leaves "07", which the caller
    // rejects because it is neither a comma nor a closing bracket.
    if (s_[pos_] == '0') {
      ++pos_;
    } else {
      while (pos_ < s_.size() && isdigit(s_[pos_])) ++pos_;
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (pos_ >= s_.size() || !isdigit(s_[pos_])) return false;
      while (pos_ < s_.size() && isdigit(s_[pos_])) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (pos_ >= s_.size() || !isdigit(s_[pos_])) return false;
      while (pos_ < s_.size() && isdigit(s_[pos_])) ++pos_;
    }
    out.kind = JVal::Kind::Number;
    out.text = std::string(s_.substr(start, pos_ - start));
    return true;
  }
  // Accepts only the ASCII digits '0' to '9', whatever the locale.
  static bool isdigit(char c) { return c >= '0' && c <= '9'; }
  // Reads exactly four hex digits of either case, most significant first, so "00e9" gives 0xE9. It
  // fails when fewer than four bytes remain or a byte is not hex; pos_ has already moved then, but
  // the parse is abandoned.
  bool hex4(uint32_t& v) {
    if (pos_ + 4 > s_.size()) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }
  // Entered with pos_ on the opening quote. Plain runs are copied in bulk from run to pos_, and
  // escapes are decoded one by one in between. The result is appended to out, so callers pass an
  // empty string.
  bool string(std::string& out) {
    ++pos_;  // opening quote
    size_t run = pos_;
    for (;;) {
      if (pos_ >= s_.size()) return false;
      unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        out.append(s_.substr(run, pos_ - run));
        ++pos_;
        // The UTF-8 check covers the finished text, raw bytes and decoded escapes alike, so a
        // single bad byte anywhere invalidates the file.
        return core::utf8_valid(out);
      }
      // Raw control bytes, including a literal newline or tab inside quotes, make the file
      // invalid; they must be written as escapes.
      if (c < 0x20) return false;
      if (c != '\\') {
        ++pos_;
        continue;
      }
      out.append(s_.substr(run, pos_ - run));
      ++pos_;
      if (pos_ >= s_.size()) return false;
      char e = s_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t lo = 0;
            if (!literal("\\u") || !hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
          }
          core::utf8_append(out, static_cast<char32_t>(cp));
          break;
        }
        default: return false;
      }
      // The next bulk copy starts after the escape just decoded, so the escape's own bytes are
      // never copied.
      run = pos_;
    }
  }
  // Entered on '['; items are read one level deeper. "[]" ends at once. In "[1,]", the ']' after
  // the comma reaches value(), falls through to number() and fails, so trailing commas are
  // rejected.
  bool array(JVal& out, size_t depth) {
    out.kind = JVal::Kind::Array;
    ++pos_;
    skip_ws();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_ws();
      JVal item;
      if (!value(item, depth + 1)) return false;
      out.items.push_back(std::move(item));
      skip_ws();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == ']') {
        ++pos_;
        return true;
      }
      return false;
    }
  }
  // Members must have string keys and a ':' separator. A trailing comma fails because the next
  // byte is not a quote. Repeated keys are accepted here and rejected later by read_object, for
  // the top level only.
  bool object(JVal& out, size_t depth) {
    out.kind = JVal::Kind::Object;
    ++pos_;
    skip_ws();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skip_ws();
      if (pos_ >= s_.size() || s_[pos_] != '"') return false;
      std::string key;
      if (!string(key)) return false;
      skip_ws();
      if (pos_ >= s_.size() || s_[pos_] != ':') return false;
      ++pos_;
      skip_ws();
      JVal v;
      if (!value(v, depth + 1)) return false;
      out.keys.push_back(std::move(key));
      out.values.push_back(std::move(v));
      skip_ws();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == '}') {
        ++pos_;
        return true;
      }
      return false;
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
};

// The top-level object with no key given twice, or nothing.
std::optional<JVal> read_object(std::string_view text) {
  // The size limit is enforced here as well, so text from any caller is bounded, not just text
  // read by read_whole.
  if (text.size() > kMaxSettingsBytes) return std::nullopt;
  auto v = StrictReader(text).document();
  if (!v || v->kind != JVal::Kind::Object) return std::nullopt;
  // Duplicates are found by sorting views of the top-level keys: {"a":1,"a":2} sorts to [a, a],
  // which adjacent_find reports. Keys inside nested objects are not checked.
  std::vector<std::string_view> sorted(v->keys.begin(), v->keys.end());
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return std::nullopt;
  return v;
}

// On a kind mismatch, out keeps its old value; the caller then rejects the whole file.
bool get_bool(const JVal& v, bool& out) {
  if (v.kind != JVal::Kind::Bool) return false;
  out = v.b;
  return true;
}
bool get_string(const JVal& v, std::string& out) {
  if (v.kind != JVal::Kind::String) return false;
  out = v.text;
  return true;
}
// Builds into a local list so out changes only when every item is a string; [1] or ["a", null]
// leave it untouched.
bool get_strings(const JVal& v, std::vector<std::string>& out) {
  if (v.kind != JVal::Kind::Array) return false;
  std::vector<std::string> list;
  for (const auto& item : v.items) {
    if (item.kind != JVal::Kind::String) return false;
    list.push_back(item.text);
  }
  out = std::move(list);
  return true;
}
// The text has already passed number(). A magnitude too large for double, such as "1e999", becomes
// +HUGE_VAL, and "-1e999" becomes -HUGE_VAL.
double number_value(const JVal& v) {
  double d = 0;
  auto [p, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), d);
  if (ec == std::errc::result_out_of_range) return v.text.starts_with('-') ? -HUGE_VAL : HUGE_VAL;
  return d;
}

// JSON string text: quotes and backslashes escaped, \b \t \n \f \r, other controls as \u00xx.
void append_string(std::string& out, std::string_view s) {
  out.push_back('"');
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

// The shortest text that reads back as the same single-precision value, ".0" on whole numbers.
std::string float_text(float f) {
  // Infinity and NaN have no JSON number form, so the text "null" is returned for them instead.
  if (!std::isfinite(f)) return "null";
  char buf[64];
  // With no format given, to_chars writes the shortest text that reads back as the same float; 64
  // bytes is room enough for any of them.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  std::string s(buf, end);
  size_t e = s.find('e');
  // Exponent form is tidied: "1e+20" becomes mantissa "1.0" and exponent "20", giving "1.0e20".
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    if (!exp.empty() && exp[0] == '+') exp.erase(0, 1);
    if (mant.find('.') == std::string::npos) mant += ".0";
    return mant + "e" + exp;
  }
  // Whole numbers get ".0", so 12 becomes "12.0", while 10.5 stays as it is.
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

// Builds an object with two-space member indent, four-space list indent and ": " after keys. Each
// key() call must be followed by exactly one value call, and finish() must be called once, last,
// because it moves the text out. For example, key("a"), raw("1"), finish() gives "{\n  \"a\":
// 1\n}".
class Layout {
 public:
  void key(std::string_view k) {
    out_ += first_ ? "{\n  " : ",\n  ";
    first_ = false;
    append_string(out_, k);
    out_ += ": ";
  }
  void raw(std::string_view v) { out_ += v; }
  void string(std::string_view v) { append_string(out_, v); }
  // An empty list stays "[]" on the key's line. Otherwise each item gets its own line, and the
  // closing bracket returns to the member indent.
  void strings(const std::vector<std::string>& list) {
    if (list.empty()) {
      out_ += "[]";
      return;
    }
    out_ += "[";
    for (size_t i = 0; i < list.size(); ++i) {
      out_ += i == 0 ? "\n    " : ",\n    ";
      append_string(out_, list[i]);
    }
    out_ += "\n  ]";
  }
  std::string finish() {
    // With no members, the result is "{\n}".
    out_ += first_ ? "{\n}" : "\n}";
    return std::move(out_);
  }

 private:
  std::string out_;
  bool first_ = true;
};

// The size is checked before reading, so an oversized file is never loaded; a missing file fails
// at file_size. Binary mode keeps the bytes exactly, so the strict reader sees the file as
// written.
std::optional<std::string> read_whole(const std::filesystem::path& p) {
  std::error_code ec;
  auto size = std::filesystem::file_size(p, ec);
  if (ec || size > kMaxSettingsBytes) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (!in && !in.eof()) return std::nullopt;
  return ss.str();
}

}  // namespace

// Starts from a default Prefs and overrides members in file order. Unknown keys are ignored, but
// any known key with the wrong type rejects the whole file.
std::optional<Prefs> parse_prefs(std::string_view text) {
  auto obj = read_object(text);
  if (!obj) return std::nullopt;
  Prefs p;
  for (size_t i = 0; i < obj->keys.size(); ++i) {
    const std::string& k = obj->keys[i];
    const JVal& v = obj->values[i];
    bool ok = true;
    if (k == "enterDirection") {
      ok = get_string(v, p.enter_direction);
    } else if (k == "autocomplete") {
      ok = get_bool(v, p.autocomplete);
    } else if (k == "userName") {
      ok = get_string(v, p.user_name);
    } else if (k == "defaultFont") {
      ok = get_string(v, p.default_font);
    } else if (k == "defaultFontSize") {
      ok = v.kind == JVal::Kind::Number;
      // Any JSON number is accepted and narrowed to float: "11" gives 11.0f, and "1e999" gives
      // infinity.
      if (ok) p.default_font_size = static_cast<float>(number_value(v));
    } else if (k == "sheetsInNewWorkbook") {
      // Only plain non-negative integers pass: "3" is accepted, while "3.0", "3e0" and "-1" are
      // rejected. A value too large for uint64_t makes from_chars report an error, so ok becomes
      // false.
      ok = v.kind == JVal::Kind::Number && v.text.find_first_of(".eE-") == std::string::npos;
      if (ok) {
        uint64_t n = 0;
        auto [ptr, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), n);
        ok = ec == std::errc() && ptr == v.text.data() + v.text.size();
        p.sheets_in_new_workbook = n;
      }
    } else if (k == "r1c1") {
      ok = get_bool(v, p.r1c1);
    } else if (k == "userDictionary") {
      ok = get_strings(v, p.user_dictionary);
    } else if (k == "formulaBar") {
      ok = get_bool(v, p.formula_bar);
    }
    if (!ok) return std::nullopt;
  }
  return p;
}

// Works like parse_prefs, except that "language" and "interfaceScale" never reject the file: a
// wrong type or an unknown tag falls back to a default instead.
std::optional<ui::UiState> parse_ui_state(std::string_view text) {
  auto obj = read_object(text);
  if (!obj) return std::nullopt;
  ui::UiState s;
  for (size_t i = 0; i < obj->keys.size(); ++i) {
    const std::string& k = obj->keys[i];
    const JVal& v = obj->values[i];
    bool ok = true;
    if (k == "dark") {
      ok = get_bool(v, s.dark);
    } else if (k == "systemTheme") {
      ok = get_bool(v, s.system_theme);
    } else if (k == "ribbonTab") {
      ok = get_string(v, s.ribbon_tab);
    } else if (k == "ribbonCollapsed") {
      ok = get_bool(v, s.ribbon_collapsed);
    } else if (k == "formulaBarExpanded") {
      ok = get_bool(v, s.formula_bar_expanded);
    } else if (k == "statusBar") {
      ok = get_bool(v, s.status_bar);
    } else if (k == "animations") {
      ok = get_bool(v, s.animations);
    } else if (k == "autocomplete") {
      ok = get_bool(v, s.autocomplete);
    } else if (k == "recent") {
      ok = get_strings(v, s.recent);
    } else if (k == "language") {
      // An unknown tag or a non-string value gives English here; load_settings then replaces this
      // with settle_language's answer.
      s.language = v.kind == JVal::Kind::String ? ui::language_from_tag(v.text).value_or(ui::Language::English)
                                                : ui::Language::English;
    } else if (k == "interfaceScale") {
      if (v.kind == JVal::Kind::Number) {
        // The value is rounded and then clamped to the interface-scale bounds, so 124.5 rounds to
        // 125 and "1e999" is clamped to the maximum. A NaN becomes 100 before the clamp, and a
        // non-number also gives 100.
        double d = std::round(number_value(v));
        if (std::isnan(d)) d = 100;
        s.interface_scale = static_cast<uint16_t>(std::clamp(d, double{ui::kMinInterfaceScale}, double{ui::kMaxInterfaceScale}));
      } else {
        s.interface_scale = 100;
      }
    }
    if (!ok) return std::nullopt;
  }
  return s;
}

// Parses the text again, under the same duplicate-key rule. Unlike parse_ui_state, an unknown or
// non-string "language" gives the caller's fallback rather than English.
ui::Language settle_language(std::string_view text, ui::Language fallback) {
  auto obj = read_object(text);
  if (!obj) return fallback;
  for (size_t i = 0; i < obj->keys.size(); ++i)
    if (obj->keys[i] == "language" && obj->values[i].kind == JVal::Kind::String)
      if (auto l = ui::language_from_tag(obj->values[i].text)) return *l;
  return fallback;
}

// Always writes every key that parse_prefs reads, in a fixed order and with the types it checks,
// so the output reads back as a valid file.
std::string write_prefs(const Prefs& p) {
  Layout w;
  w.key("enterDirection");
  w.string(p.enter_direction);
  w.key("autocomplete");
  w.raw(p.autocomplete ? "true" : "false");
  w.key("userName");
  w.string(p.user_name);
  w.key("defaultFont");
  w.string(p.default_font);
  w.key("defaultFontSize");
  w.raw(float_text(p.default_font_size));
  w.key("sheetsInNewWorkbook");
  // Written as a plain decimal integer with no ".0", which is the only form parse_prefs accepts
  // for this key.
  w.raw(std::to_string(p.sheets_in_new_workbook));
  w.key("r1c1");
  w.raw(p.r1c1 ? "true" : "false");
  w.key("userDictionary");
  w.strings(p.user_dictionary);
  w.key("formulaBar");
  w.raw(p.formula_bar ? "true" : "false");
  return w.finish();
}

std::string write_ui_state(const ui::UiState& s) {
  Layout w;
  auto flag = [&](std::string_view k, bool b) {
    w.key(k);
    w.raw(b ? "true" : "false");
  };
  flag("dark", s.dark);
  flag("systemTheme", s.system_theme);
  w.key("ribbonTab");
  w.string(s.ribbon_tab);
  flag("ribbonCollapsed", s.ribbon_collapsed);
  flag("formulaBarExpanded", s.formula_bar_expanded);
  flag("statusBar", s.status_bar);
  flag("animations", s.animations);
  flag("autocomplete", s.autocomplete);
  w.key("recent");
  w.strings(s.recent);
  w.key("language");
  w.string(ui::language_code(s.language));
  w.key("interfaceScale");
  // interface_scale is an integer, so it is written without a fraction.
  w.raw(std::to_string(s.interface_scale));
  return w.finish();
}

// The order matters. The start values (system language, system theme) are set first; a valid
// ui.json then replaces the whole UI state, including system_theme. An invalid or missing file
// leaves the start values in place.
void load_settings(ui::UiApp& ui, const std::optional<std::filesystem::path>& folder) {
  if (env_set("TABRYN_NO_PREFS")) return;
  const ui::Language start_language = ui::system_language();
  ui.ui_state.language = start_language;
  ui.ui_state.system_theme = true;
  // Without a folder, only the start values set above apply.
  if (!folder) return;
  if (auto text = read_whole(*folder / "ui.json")) {
    if (auto parsed = parse_ui_state(*text)) {
      ui.ui_state = std::move(*parsed);
      // Needed because parse_ui_state turned an unknown tag into English; this puts back the
      // system language as the fallback.
      ui.ui_state.language = settle_language(*text, start_language);
    }
  }
  if (auto text = read_whole(*folder / "prefs.json")) {
    // An invalid prefs.json leaves the engine's current preferences untouched.
    if (auto parsed = parse_prefs(*text)) ui.engine().prefs = std::move(*parsed);
  }
}

void save_settings(const ui::UiApp& ui, const std::optional<std::filesystem::path>& folder) {
  if (env_set("TABRYN_NO_PREFS") || !folder) return;
  std::error_code ec;
  // A failure here is ignored; the writes below then fail, and their results are discarded as
  // well.
  std::filesystem::create_directories(*folder, ec);
  // Written through a temporary file, so a crash mid-write never leaves half a settings file.
  (void)io::write_file_atomic((*folder / "ui.json").string(), write_ui_state(ui.ui_state));
  (void)io::write_file_atomic((*folder / "prefs.json").string(), write_prefs(ui.engine().prefs));
}

}  // namespace tabryn::app
