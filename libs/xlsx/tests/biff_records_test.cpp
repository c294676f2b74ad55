// The BIFF8 record layer: records with CONTINUE pieces, fields across them and the string forms.
#include <gtest/gtest.h>

#include "biff_writer.h"
#include "tabryn/xlsx/biff_records.h"

namespace tabryn {
namespace {

using namespace test_biff;

// Views the string's bytes in place, so the string must outlive the span it returns.
std::span<const uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Parses the record at offset 0 and marks the test failed if there is none. It then returns a
// default Record, so the caller can carry on without dereferencing an empty result.
biff::Record first_record(const std::string& stream) {
  size_t pos = 0;
  auto r = biff::next_record(span_of(stream), pos);
  EXPECT_TRUE(r && r->has_value());
  return r && *r ? **r : biff::Record{};
}

// Each stream is read until next_record returns an error or an empty optional, which is the end of
// the stream; the assert then requires an error. The first case declares 10 payload bytes but
// supplies 3. The second leaves 2 stray bytes, fewer than the 4 header bytes (u16 type plus u16
// size). The third has a 0x003C piece that declares 9 bytes and supplies 1, so a broken
// continuation fails the whole record.
TEST(BiffRecords, StreamErrors) {
  struct Case {
    const char* what;
    std::string stream;
    std::string error;
  };
  const Case cases[] = {
      {"size past the end", u16(0x0203) + u16(10) + "abc", "XLS: truncated record"},
      {"stray bytes", rec(0x0203, "ab") + "\x01\x02", "XLS: truncated record header"},
      {"broken continuation", rec(0x0203, "ab") + u16(0x003C) + u16(9) + "x", "XLS: truncated record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t pos = 0;
    // Declared outside the loop so that its last value, the failing one, is still in scope for the
    // checks.
    std::expected<std::optional<biff::Record>, XlsxError> r;
    do {
      r = biff::next_record(span_of(c.stream), pos);
    } while (r && *r);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.error);
    EXPECT_EQ(r.error().kind, XlsxError::Kind::NotSpreadsheet);
  }
}

// Four pieces hold 1+4+0+1 = 6 payload bytes. read_u32 takes 0x44 from the first piece and 33 22
// 11 from the second, and assembles them little-endian as 0x11223344. read_u16 takes EF, skips the
// empty piece and then takes BE, giving 0xBEEF.
TEST(BiffRecords, FieldsSplitAcrossContinueRecords) {
  // 0x11223344 split after its first byte, then 0xBEEF split after one byte with an empty
  // CONTINUE record between.
  const std::string stream = rec(0x00FC, "\x44") + rec(0x003C, "\x33\x22\x11\xEF") + rec(0x003C, "") +
                             rec(0x003C, "\xBE") + rec(0x0203, "zz");
  size_t pos = 0;
  auto r = biff::next_record(span_of(stream), pos);
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->pieces.size(), 4u);
  xls::RecordCursor c(**r);
  EXPECT_EQ(c.remaining(), 6u);
  EXPECT_EQ(*c.read_u32(), 0x11223344u);
  EXPECT_EQ(*c.read_u16(), 0xBEEF);
  EXPECT_EQ(c.remaining(), 0u);
  // Reading past the last piece must fail instead of running into the next record in the stream.
  auto past = c.read_u8();
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().message, "XLS: record is shorter than its contents");
  // pos must already stand after all three CONTINUE records, so the next record read is the 0x0203
  // one.
  auto next = biff::next_record(span_of(stream), pos);
  ASSERT_TRUE(next && *next);
  EXPECT_EQ((*next)->record_type, 0x0203);
}

// The header promises 4 characters but the first piece holds only 2. The reader must take a fresh
// option byte at the start of the CONTINUE piece and read the remaining 2 characters at the width
// that byte gives.
TEST(BiffRecords, StringSplitSwitchesCharacterWidth) {
  // "ab" as bytes, then a CONTINUE whose option byte says 16-bit: "cd".
  const std::string stream = rec(0x0204, u16(4) + u8(0) + "ab") + rec(0x003C, u8(1) + chars("cd", true));
  const biff::Record record = first_record(stream);
  xls::RecordCursor c(record);
  auto s = c.read_string();
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(*s, "abcd");
}

// form selects which reader is used. In runs_ok, the u16 after the option byte counts the runs (1)
// and u32(0) is that one 4-byte run. runs_short claims 2 runs but leaves only 4 bytes. In
// phonetic, u32(3) is followed by "x", one run and 3 trailing bytes, and all of them must be
// consumed.
TEST(BiffRecords, StringForms) {
  struct Case {
    const char* what;
    std::string data;
    int form;  // 0 short, 1 string, 2 rich
    std::string expected;
    std::string error;
  };
  const std::string runs_ok = u16(2) + u8(0x08) + u16(1) + "hi" + u32(0);
  const std::string runs_short = u16(2) + u8(0x08) + u16(2) + "hi" + u32(0);
  const std::string phonetic = u16(1) + u8(0x0C) + u16(1) + u32(3) + "x" + u32(0) + "abc";
  const Case cases[] = {
      {"short string", str8("Sheet1"), 0, "Sheet1", ""},
      {"16-bit string", u16(2) + u8(1) + u16(0x00FC) + u16(0x00DF), 1, "üß", ""},
      {"latin-1 bytes", u16(1) + u8(0) + "\xE9", 1, "é", ""},
      {"runs end with the record", runs_ok, 2, "hi", ""},
      {"one run too many", runs_short, 2, "", "XLS: string formatting runs past the end of the record"},
      {"runs and phonetic data", phonetic, 2, "x", ""},
      {"characters missing", u16(5) + u8(0) + "ab", 1, "", "XLS: record is shorter than its contents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stream = rec(0x00FC, c.data);
    const biff::Record record = first_record(stream);
    xls::RecordCursor cur(record);
    auto s = c.form == 0 ? cur.read_short_string() : c.form == 1 ? cur.read_string() : cur.read_rich_string();
    if (c.error.empty()) {
      ASSERT_TRUE(s) << s.error().message;
      EXPECT_EQ(*s, c.expected);
      // On success each reader must consume the whole record, including any trailing run or
      // phonetic bytes.
      EXPECT_EQ(cur.remaining(), 0u);
    } else {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error().message, c.error);
    }
  }
}

// The length check must fail before any byte is taken, so the cursor still has both bytes left.
TEST(BiffRecords, StringTooLongFailsBeforeReading) {
  const std::string stream = rec(0x00FC, "ab");
  const biff::Record record = first_record(stream);
  xls::RecordCursor c(record);
  auto s = c.read_chars(1048577, false);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "XLS: string too long");
  EXPECT_EQ(c.remaining(), 2u);
}

// The u16 gives the token length. Bytes left after the tokens go to extra, and a length longer
// than the record fails.
TEST(BiffRecords, FormulaField) {
  {
    const std::string stream = rec(0x0006, u16(3) + "abc");
    const biff::Record record = first_record(stream);
    xls::RecordCursor c(record);
    auto f = c.read_formula();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->tokens.size(), 3u);
    EXPECT_TRUE(f->extra.empty());
  }
  {
    const std::string stream = rec(0x0006, u16(3) + "abcXY");
    const biff::Record record = first_record(stream);
    xls::RecordCursor c(record);
    auto f = c.read_formula();
    ASSERT_TRUE(f);
    EXPECT_EQ(std::string(f->extra.begin(), f->extra.end()), "XY");
  }
  {
    const std::string stream = rec(0x0006, u16(4) + "abc");
    const biff::Record record = first_record(stream);
    xls::RecordCursor c(record);
    auto f = c.read_formula();
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().message, "XLS: formula runs past the end of its record");
  }
}

// At kMaxCells - 1 one more cell is accepted and the next is refused. Text exactly at
// kMaxTextBytes still accepts 0 more bytes but refuses 1. With record_limit 2 and 1 record already
// counted, one more record passes and the one after fails.
TEST(BiffRecords, Budgets) {
  xls::Budget b;
  b.cells = xls::kMaxCells - 1;
  EXPECT_TRUE(xls::count_cells(b));
  auto over = xls::count_cells(b);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), XlsxError::too_large("XLS: more than 4 million cells"));
  b.text_bytes = xls::kMaxTextBytes;
  EXPECT_TRUE(xls::count_text(b, 0));
  EXPECT_EQ(xls::count_text(b, 1).error(), XlsxError::too_large("XLS: more than 256 MB of text"));
  b.record_limit = 2;
  b.records = 1;
  EXPECT_TRUE(xls::count_record(b));
  EXPECT_EQ(xls::count_record(b).error(), XlsxError::too_large("XLS: too many records"));
}

}  // namespace
}  // namespace tabryn
