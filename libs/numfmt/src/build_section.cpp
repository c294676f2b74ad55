// Turning a scanned section into its compiled form: deciding its kind and settling what each
// token means in that kind (minutes against months, fraction bars, grouping and scaling commas).
#include <algorithm>

#include "tabryn/numfmt/number_format.h"

namespace tabryn::numfmt {

namespace {

// Caps the SubSecond count so it fits the uint8_t field of DatePart; a longer run of zeros after
// the point is still consumed whole.
constexpr size_t kMaxSubSecondCount = 255;

bool is_date(const FormatToken& t, DatePartKind k) { return t.tag == TokenTag::DateTime && t.part.kind == k; }

// Moves DateTime and Fill tokens to `out` and turns every other token into literal text. The one
// exception is a decimal point followed by '0' digits, which becomes a single SubSecond part. `in`
// is left holding moved-from tokens.
void build_datetime(std::vector<FormatToken>& in, std::vector<FormatToken>& out) {
  // A one- or two-letter month next to hours or seconds is a minute.
  for (size_t i = 0; i < in.size(); ++i) {
    if (!is_date(in[i], DatePartKind::Month) || in[i].part.count > 2) continue;
    bool minute = false;
    // Only the nearest DateTime token on each side decides, with literals in between skipped. In
    // "h:mm" the mm follows an hour and in "mm:ss" it precedes a second, so both become minutes,
    // while "mm/dd" stays a month.
    for (size_t j = i; j-- > 0;) {
      if (in[j].tag != TokenTag::DateTime) continue;
      minute = is_date(in[j], DatePartKind::Hour) || is_date(in[j], DatePartKind::ElapsedHours);
      break;
    }
    if (!minute) {
      for (size_t j = i + 1; j < in.size(); ++j) {
        if (in[j].tag != TokenTag::DateTime) continue;
        minute = is_date(in[j], DatePartKind::Second) || is_date(in[j], DatePartKind::ElapsedSeconds);
        break;
      }
    }
    // Rewriting in place does not chain from one month to the next, since only Hour and Second
    // parts are looked for.
    if (minute) in[i].part.kind = DatePartKind::Minute;
  }
  for (size_t i = 0; i < in.size(); ++i) {
    FormatToken& t = in[i];
    if (t.tag == TokenTag::DateTime || t.tag == TokenTag::Fill) {
      out.push_back(std::move(t));
      continue;
    }
    if (t.tag == TokenTag::DecimalPoint) {
      // Example: "ss.00" gives a Second and a SubSecond with count 2. A point with no zeros after
      // it falls through to the literal ".".
      size_t j = i + 1;
      while (j < in.size() && in[j].is_digit('0')) ++j;
      if (j > i + 1) {
        const size_t zeros = std::min(j - i - 1, kMaxSubSecondCount);
        out.push_back(FormatToken::date(DatePart{DatePartKind::SubSecond, static_cast<uint8_t>(zeros), 0, 0}));
        // Skips the consumed zeros; the loop's increment then lands on the first token after them.
        i = j - 1;
        continue;
      }
    }
    push_literal(out, t.text());
  }
}

// Keeps the tokens of tags `a` and `b`, demoting every other token to its literal text.
void keep_only(std::vector<FormatToken>& in, std::vector<FormatToken>& out, TokenTag a, TokenTag b) {
  for (FormatToken& t : in) {
    if (t.tag == a || t.tag == b) {
      out.push_back(std::move(t));
    } else {
      push_literal(out, t.text());
    }
  }
}

// Settles each token's role in a Number section in one left-to-right pass, recording grouping,
// scaling, percent, scientific and fraction flags in `sec`. It then copies the result to `out`,
// merging literals.
void build_number(FormatSection& sec, std::vector<FormatToken>& in, std::vector<FormatToken>& out) {
  const size_t n = in.size();
  // For each position: is the next token that is not a comma a digit placeholder?
  std::vector<bool> next_is_digit(n, false);
  // Scanning backwards, commas leave `following_digit` unchanged. So in "0,,#" both commas see the
  // digit past them, while in "0," the comma sees none.
  bool following_digit = false;
  for (size_t i = n; i-- > 0;) {
    next_is_digit[i] = following_digit;
    if (in[i].tag != TokenTag::Comma) following_digit = in[i].tag == TokenTag::Digit;
  }
  // digit_before_exponent is true when any exponent follows some digit. last_exponent is the index
  // of the last exponent token and is used to refuse a fraction bar placed before an exponent.
  bool digit_before_exponent = false;
  size_t last_exponent = n;  // n: none
  {
    bool seen_digit = false;
    for (size_t i = 0; i < n; ++i) {
      if (in[i].tag == TokenTag::Digit) seen_digit = true;
      if (in[i].tag == TokenTag::Exponent) {
        if (seen_digit) digit_before_exponent = true;
        last_exponent = i;
      }
    }
  }

  bool digit_seen = false;
  bool point_seen = false;
  bool in_exponent = false;
  bool fraction = false;
  // Demotion rewrites the token in place as a Literal of its own text, so later index checks such
  // as the Denominator test see a Literal.
  auto demote = [](FormatToken& t) { t = FormatToken::literal(t.text()); };
  for (size_t i = 0; i < n; ++i) {
    FormatToken& t = in[i];
    switch (t.tag) {
      case TokenTag::Digit:
        digit_seen = true;
        break;
      case TokenTag::DecimalPoint:
        // Only the first point, and only before any exponent, is the decimal point; a second one,
        // or one inside the exponent, is shown as ".".
        if (point_seen || in_exponent) {
          demote(t);
        } else {
          point_seen = true;
        }
        break;
      case TokenTag::Exponent:
        // An exponent needs a digit before it, and only the first one counts.
        if (digit_seen && !in_exponent) {
          sec.scientific = true;
          in_exponent = true;
        } else {
          demote(t);
        }
        break;
      case TokenTag::Percent:
        ++sec.percent_count;
        break;
      case TokenTag::Comma:
        // Cases are tried in order. A comma after digits, before the point and with a digit
        // following turns on grouping. Any other comma after digits is dropped when some exponent
        // follows a digit. Otherwise a comma after digits with no digit following divides by a
        // thousand, so "0,," has scale_commas 2. Anything else, such as a leading comma, shows as
        // ",". Dropped commas become empty literals, which push_literal discards later.
        if (digit_seen && !point_seen && !in_exponent && next_is_digit[i]) {
          sec.grouping = true;
          t = FormatToken::literal({});
        } else if (digit_seen && digit_before_exponent) {
          t = FormatToken::literal({});
        } else if (digit_seen && !next_is_digit[i]) {
          ++sec.scale_commas;
          t = FormatToken::literal({});
        } else {
          demote(t);
        }
        break;
      case TokenTag::Slash: {
        // A fraction bar needs digits before it, no decimal point, no earlier accepted bar and no
        // exponent after it. It is then accepted only when a Denominator follows right away or the
        // first non-literal token after it is a digit.
        bool accept = !in_exponent && !fraction && digit_seen && !point_seen &&
                      (last_exponent == n || last_exponent < i);
        if (accept) {
          bool denominator_next = i + 1 < n && in[i + 1].tag == TokenTag::Denominator;
          bool digit_next = false;
          for (size_t j = i + 1; j < n; ++j) {
            if (in[j].tag == TokenTag::Literal) continue;
            digit_next = in[j].tag == TokenTag::Digit;
            break;
          }
          accept = denominator_next || digit_next;
        }
        if (accept) {
          fraction = true;
          sec.fraction = true;
        } else {
          demote(t);
        }
        break;
      }
      case TokenTag::Denominator:
        // A Denominator survives only right after the accepted bar. A rejected bar has already
        // been demoted to Literal, so the Denominator after it fails this test too.
        if (!(i > 0 && in[i - 1].tag == TokenTag::Slash && fraction)) demote(t);
        break;
      case TokenTag::Literal:
      case TokenTag::Fill:
      case TokenTag::TextPlaceholder:
      case TokenTag::General:
      case TokenTag::DateTime:
        break;
    }
  }
  for (FormatToken& t : in) {
    // In a fraction section any remaining decimal point lies after the bar, because a point before
    // it blocks the bar, and it is shown as ".".
    if (fraction && t.tag == TokenTag::DecimalPoint) demote(t);
    if (t.tag == TokenTag::Literal) {
      // Going through push_literal merges neighbouring literals and drops the empty ones left by
      // consumed commas.
      push_literal(out, t.str);
    } else {
      out.push_back(std::move(t));
    }
  }
}

}  // namespace

// Chooses the kind by priority: DateTime, then General, then digits, then text placeholder. A
// section with none of these, such as pure literal text, is a Number section without digits. The
// condition and colour are copied as scanned.
FormatSection build_section(RawSection raw) {
  FormatSection sec;
  sec.currency = raw.currency;
  sec.color = raw.color;
  if (raw.condition) {
    sec.condition_bound = raw.condition->first;
    sec.condition_op = raw.condition->second;
  }
  bool any_date = false, any_general = false, any_digit = false;
  for (const FormatToken& t : raw.tokens) {
    switch (t.tag) {
      case TokenTag::DateTime:
        any_date = true;
        break;
      case TokenTag::General:
        any_general = true;
        break;
      case TokenTag::Digit:
        any_digit = true;
        break;
      case TokenTag::TextPlaceholder:
        // These two flags come from the scanned tokens whatever kind is chosen, even when the
        // token is later demoted.
        sec.has_text_placeholder = true;
        break;
      case TokenTag::Fill:
        sec.has_fill = true;
        break;
      default:
        break;
    }
  }
  std::vector<FormatToken>& in = raw.tokens;
  std::vector<FormatToken> out;
  out.reserve(in.size());
  if (any_date) {
    sec.kind = SectionKind::DateTime;
    build_datetime(in, out);
  } else if (any_general) {
    sec.kind = SectionKind::General;
    // A General section keeps only its General and Fill tokens; every other token becomes literal
    // text.
    keep_only(in, out, TokenTag::General, TokenTag::Fill);
  } else if (any_digit) {
    sec.kind = SectionKind::Number;
    sec.has_digits = true;
    build_number(sec, in, out);
  } else if (sec.has_text_placeholder) {
    sec.kind = SectionKind::Text;
    keep_only(in, out, TokenTag::TextPlaceholder, TokenTag::Fill);
  } else {
    sec.kind = SectionKind::Number;
    build_number(sec, in, out);
  }
  sec.tokens = std::move(out);
  return sec;
}

// Keeps the order of `texts`, one section per text.
std::vector<FormatSection> parse_sections(const std::vector<std::string>& texts) {
  std::vector<FormatSection> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) out.push_back(build_section(tokenize_section(t)));
  return out;
}

}  // namespace tabryn::numfmt
