// Compiling a number-format code: the General shortcut, splitting into sections and the roles of
// the sections.
#include "tabryn/core/text.h"
#include "tabryn/numfmt/number_format.h"

namespace tabryn::numfmt {

// Starts with one empty section, so the result always has at least one entry; `;` separators are
// not copied.
std::vector<std::string> split_sections(std::string_view code) {
  std::vector<std::string> out(1);
  // A `[` opens a bracket only if some `]` lies after it; an unmatched `[` is copied as a plain
  // character.
  const size_t last_close = code.rfind(']');
  bool in_quote = false;
  size_t i = 0;
  while (i < code.size()) {
    const char c = code[i];
    // An unclosed quote runs to the end of the code, so every later `;` stays inside it.
    if (c == '"') {
      in_quote = !in_quote;
      out.back().push_back(c);
      ++i;
      continue;
    }
    if (in_quote) {
      out.back().push_back(c);
      ++i;
      continue;
    }
    if (c == '*' || c == '\\' || c == '_') {
      // The escaped character is copied whole, whatever it is.
      size_t j = i + 1;
      // An escape character at the very end of the code is copied alone.
      if (j < code.size()) core::utf8_next(code, j);
      out.back().append(code.substr(i, j - i));
      i = j;
      continue;
    }
    if (c == '[' && last_close != std::string_view::npos && last_close > i) {
      // This finds the first `]` after the `[`, which exists because last_close > i.
      const size_t close = code.find(']', i + 1);
      out.back().append(code.substr(i, close + 1 - i));
      i = close + 1;
      continue;
    }
    if (c == ';') {
      // A fourth `;` ends the scan, so everything after it is dropped.
      if (out.size() >= kMaxSections) break;
      out.emplace_back();
      ++i;
      continue;
    }
    out.back().push_back(c);
    ++i;
  }
  return out;
}

// The General test uses the trimmed text for blanks and "General" but compares "checkbox"
// case-sensitively. The byte length is tested first because a code cannot have more scalar values
// than bytes.
NumberFormatPtr compile(std::string_view code) {
  auto f = std::make_shared<NumberFormat>();
  f->code = std::string(code);
  const std::string_view trimmed = core::trim_white_space(code);
  if (trimmed.empty() || core::ascii_iequals(trimmed, "General") || trimmed == "checkbox" ||
      (code.size() > kMaxFormatCodeChars && core::utf8_scalar_count(code) > kMaxFormatCodeChars)) {
    f->is_general = true;
    return f;
  }
  f->sections = parse_sections(split_sections(code));
  const size_t n = f->sections.size();
  // With four sections the fourth is the text section whatever its kind. Otherwise only a Text
  // last section is, so "0;@" has numeric_sections 1 and text_section 1, and "@" has 0 and 0.
  if (n == kMaxSections) {
    f->has_text_section = true;
    f->text_section = 3;
    f->numeric_sections = 3;
  } else if (f->sections.back().kind == SectionKind::Text) {
    f->has_text_section = true;
    f->text_section = n - 1;
    f->numeric_sections = n - 1;
  } else {
    f->numeric_sections = n;
  }
  return f;
}

}  // namespace tabryn::numfmt
