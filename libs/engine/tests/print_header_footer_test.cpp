// Header and footer codes: field names and codes both ways, sections, expansion for a page, and the
// date and time texts.
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "tabryn/engine/print/header_footer.h"
#include "tabryn/model/workbook.h"

namespace tabryn::print {
namespace {

// Bracketed field names become one-letter codes. Names match only exactly, and a doubled ampersand
// keeps the text after it literal. Existing codes pass through, while a lone trailing ampersand is
// doubled. An unclosed bracket stays text, and UTF-8 bytes are copied unchanged.
TEST(HeaderFooterCodes, FieldNamesToCodes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Page &[Page] of &[Pages]", "Page &P of &N"},
      {"&[Pages]", "&N"},
      {"&[Date] &[Time] &[Path]&[File] &[Tab]&[Picture]", "&D &T &Z&F &A&G"},
      {"&[page]", "&[page]"},  // field names are case-sensitive
      {"&&[Page]", "&&[Page]"},
      {"&L&P of &N", "&L&P of &N"},
      {"a&", "a&&"},
      {"&", "&&"},
      {"&[Pag", "&[Pag"},
      {"caf\xC3\xA9 &[Tab]", "caf\xC3\xA9 &A"},
      {std::string(10'000, 'x') + "&[Page]", std::string(10'000, 'x')},
  };
  // Input is read only up to 10,000 characters, so the last case loses the field that lies past
  // that point.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 40));
    EXPECT_EQ(header_footer_codes(c.in), c.out);
  }
}

// The reverse direction reads codes case-insensitively. It keeps doubled ampersands and leaves
// formatting codes and quoted font names as they are. It drops a lone trailing ampersand.
TEST(HeaderFooterCodes, CodesToFieldNames) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Page &P of &N", "Page &[Page] of &[Pages]"},
      {"&p", "&[Page]"},
      {"&a&d&f&g&t&z", "&[Tab]&[Date]&[File]&[Picture]&[Time]&[Path]"},
      {"&&P", "&&P"},
      {"&L&B&\"Arial\"", "&L&B&\"Arial\""},
      {"a&", "a"},
      {std::string(10'001, 'x') + "&P", std::string(10'001, 'x') + "&[Page]"},  // no length limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 40));
    EXPECT_EQ(header_footer_field_names(c.in), c.out);
  }
  // Names and codes convert back and forth.
  EXPECT_EQ(header_footer_field_names(header_footer_codes("Page &[Page] of &[Pages]")), "Page &[Page] of &[Pages]");
}

// Sections come back as left, centre and right. Text before any section code goes to the centre,
// and section letters ignore case. A repeated section appends to its earlier text, and formatting
// codes stay inside their section. A trailing lone ampersand is dropped, and a section letter
// inside an unclosed font quote is font text. Joining writes only non-empty sections, in L, C, R
// order.
TEST(HeaderFooterSections, SplitAndJoin) {
  using Parts = std::array<std::string, 3>;
  struct Case {
    std::string in;
    Parts parts;
    std::string joined;
  } cases[] = {
      {"&LLeft&CMid&RRight", {"Left", "Mid", "Right"}, "&LLeft&CMid&RRight"},
      {"Plain", {"", "Plain", ""}, "&CPlain"},
      {"&rR&lL&cC", {"L", "C", "R"}, "&LL&CC&RR"},
      {"&Lone&Rx&Ltwo", {"onetwo", "", "x"}, "&Lonetwo&Rx"},
      {"&L&\"Arial,Bold\"&B&P x&", {"&\"Arial,Bold\"&B&P x", "", ""}, "&L&\"Arial,Bold\"&B&P x"},
      {"&R&\"open &L font", {"", "", "&\"open &L font"}, "&R&\"open &L font"},
      {"", {"", "", ""}, ""},
      {std::string(10'000, 'x') + "&Lz", {"", std::string(10'000, 'x'), ""}, "&C" + std::string(10'000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 40));
    const auto parts = split_header_footer(c.in);
    EXPECT_EQ(parts, c.parts);
    EXPECT_EQ(join_header_footer(parts[0], parts[1], parts[2]), c.joined);
  }
}

TEST(HeaderFooterExpansion, Sections) {
  // Date and time are given as fixed texts, so expansion here does not read the clock.
  HeaderFooterContext ctx;
  ctx.sheet_name = "Sales";
  ctx.file_name = "book.xlsx";
  ctx.path = "/tmp/";
  ctx.date_text = "12/9/2025";
  ctx.time_text = "6:00 PM";
  ctx.page_number = 2;
  ctx.page_count = 7;
  using S = HeaderFooterSection;
  // S holds the text, then the optional size, then bold and italic, as the cases' field order
  // shows.
  struct Case {
    std::string in;
    std::array<S, 3> out;
  } cases[] = {
      {"&P-5", {S{}, S{"-3"}, S{}}},
      {"&P+x", {S{}, S{"2+x"}, S{}}},
      {"&p+3 of &n", {S{}, S{"5 of 7"}, S{}}},
      {"&P-1234567", {S{}, S{"-123454" "7"}, S{}}},  // six digits: 2 - 123456, then the 7 as text
      {"&P-", {S{}, S{"2-"}, S{}}},
      {"&B&BText", {S{}, S{"Text"}, S{}}},
      {"&b&iText", {S{}, S{"Text", std::nullopt, true, true}, S{}}},
      {"&\"Helvetica,Bold Oblique\"X", {S{}, S{"X", std::nullopt, true, true}, S{}}},
      {"&B&\"Arial,Bold\"X", {S{}, S{"X", std::nullopt, true, false}, S{}}},  // fonts set, never clear
      {"&\"Times,Italic", {S{}, S{"", std::nullopt, false, true}, S{}}},
      {"&1000X", {S{}, S{"0X", 100.0f}, S{}}},
      {"&0X", {S{}, S{"X", 1.0f}, S{}}},
      {"&500", {S{}, S{"", 409.0f}, S{}}},
      {"&KFF0000Red", {S{}, S{"Red"}, S{}}},
      {"&K12", {S{}, S{}, S{}}},
      {"a&Gb&Uc&Sd&Xe", {S{}, S{"abcde"}, S{}}},
      {"&A &F &Z &D &T", {S{}, S{"Sales book.xlsx /tmp/ 12/9/2025 6:00 PM"}, S{}}},
      {"R&&D&", {S{}, S{"R&D"}, S{}}},
      {"&L&12Left&R&BRight&CMid", {S{"Left", 12.0f}, S{"Mid"}, S{"Right", std::nullopt, true}}},
      {"&LA&RB&LC", {S{"AC"}, S{}, S{"B"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(expand_header_footer(c.in, ctx), c.out);
  }
  // Text beyond the 10,000th character is not read.
  const auto long_text = expand_header_footer(std::string(9'999, 'x') + "&B", ctx);
  EXPECT_EQ(long_text[1].text, std::string(9'999, 'x'));
  EXPECT_FALSE(long_text[1].bold);
}

// Page arithmetic saturates at INT64_MAX, and a count above the signed maximum prints as
// INT64_MAX; negative page numbers print as they are.
TEST(HeaderFooterExpansion, PageNumbersAtTheEndsOfTheRange) {
  HeaderFooterContext ctx;
  ctx.page_number = INT64_MAX;
  EXPECT_EQ(expand_header_footer("&P+1", ctx)[1].text, "9223372036854775807");
  ctx.page_number = -4;
  ctx.page_count = UINT64_MAX;
  EXPECT_EQ(expand_header_footer("&P &N", ctx)[1].text, "-4 9223372036854775807");
}

TEST(HeaderFooterDate, TextsOfASerial) {
  Workbook wb = Workbook::make();
  // The serial gives the same texts under D1904, so the workbook's date system does not shift
  // them.
  EXPECT_EQ(header_footer_date_at(wb, 46000.75), std::make_pair(std::string("12/9/2025"), std::string("6:00 PM")));
  wb.date_system = DateSystem::D1904;
  EXPECT_EQ(header_footer_date_at(wb, 46000.75), std::make_pair(std::string("12/9/2025"), std::string("6:00 PM")));
}

// The fields show local time as NOW() does: 26 hours apart, two time zones never show the same date.
TEST(HeaderFooterDate, ClockIsReadInLocalTime) {
  // TZ is saved and restored, with tzset after each change, so later tests run in the process's
  // original zone.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  const Workbook wb = Workbook::make();
  setenv("TZ", "Etc/GMT-14", 1);
  tzset();
  const auto east = header_footer_date(wb);
  setenv("TZ", "Etc/GMT+12", 1);
  tzset();
  const auto west = header_footer_date(wb);
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  EXPECT_NE(east.first, west.first);
}

}  // namespace
}  // namespace tabryn::print
