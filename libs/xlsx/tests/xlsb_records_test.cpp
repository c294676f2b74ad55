// The record layer of binary workbooks: headers, the record cap, extension blocks and strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabryn/xlsx/xlsb_records.h"
#include "xlsb_writer.h"

namespace tabryn {
namespace {

using namespace test_xlsb;

// Collects one read_all run: the records delivered before reading stopped, the error when it
// stopped on a fault, and the warnings the reader added along the way.
struct Read {
  std::vector<std::pair<uint16_t, size_t>> records;  // type and payload size of each delivered record
  // Set only when next_record returned an error; left empty when the part ran out normally.
  std::optional<XlsxError> error;
  ImportWarnings report;
};

// Pulls records until next_record yields no record (the end of the part) or an error. Records
// delivered before a failure stay in `records`, so one case can check both what was read and where
// reading stopped, as "second record cut" does.
Read read_all(std::string_view part) {
  Read out;
  xlsb::RecordReader reader(part);
  while (true) {
    // The result has three outcomes: an error, an empty optional for the end of the part, or a
    // record with its type and payload.
    auto r = reader.next_record(out.report);
    if (!r) {
      out.error = r.error();
      return out;
    }
    // An empty inner optional is the normal end, not a fault.
    if (!*r) return out;
    out.records.emplace_back((*r)->record_type, (*r)->payload.size());
  }
}

// Mapping no error to "ok" lets each table compare success and failure as a single string.
std::string fmt_error(const std::optional<XlsxError>& e) { return e ? e->fmt() : "ok"; }

// Faults of the invalid-file kind format with this prefix. TooLarge faults format with other text
// (see too_large in WideStrings), so those are checked by kind and message or by their whole text.
constexpr std::string_view kNotSheet = "the file is not a valid spreadsheet: XLSB: ";

TEST(XlsbRecords, Headers) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::pair<uint16_t, size_t>> records;
    std::string error;  // empty: reads
  };
  // 300 payload bytes for the two-byte size case. 0xAC keeps its low seven bits, 0x2C = 44, and
  // sets the continuation bit. 0x02 then adds 2 × 128 = 256, giving 44 + 256 = 300.
  const std::string big(300, 'x');
  // A type takes one byte, or two when the first has its high bit set; a second byte of 0x00, or
  // one that is only its high bit, is refused. A size takes up to four continuation bytes, and the
  // high bit of the fourth is ignored. Running out anywhere in the header or payload gives the
  // truncation fault.
  const Case cases[] = {
      {"one-byte type and size", std::string("\x05\x02zz", 4), {{5, 2}}, ""},
      {"two-byte type 128", std::string("\x80\x01\x00", 3), {{128, 0}}, ""},
      {"two-byte type 16383", std::string("\xFF\xFF\x00", 3), {{16383, 0}}, ""},
      {"two-byte type 0x80 0x00", std::string("\x80\x00\x00", 3), {}, "invalid two-byte record type"},
      {"second type byte's high bit alone", std::string("\x80\x80\x00", 3), {}, "invalid two-byte record type"},
      {"four size bytes, last high bit ignored", std::string("\x07\x80\x80\x80\x80", 5), {{7, 0}}, ""},
      {"two size bytes", std::string("\x07\xAC\x02", 3) + big, {{7, 300}}, ""},
      {"end inside the type", std::string("\x81", 1), {}, "truncated record or string"},
      {"end inside the size", std::string("\x07\x80", 2), {}, "truncated record or string"},
      {"end before the size", std::string("\x07", 1), {}, "truncated record or string"},
      {"end inside the payload", std::string("\x07\x03zz", 4), {}, "truncated record or string"},
      {"second record cut", std::string("\x07\x00\x08", 3), {{7, 0}}, "truncated record or string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = read_all(c.bytes);
    EXPECT_EQ(r.records, c.records);
    EXPECT_EQ(fmt_error(r.error), c.error.empty() ? "ok" : std::string(kNotSheet) + c.error);
  }
}

// Exactly kMaxRecordsPerPart records read cleanly; one more turns the part into a TooLarge fault.
// Each record is type 1 with size 0, two bytes long.
TEST(XlsbRecords, RecordCap) {
  std::string part;
  // Two bytes per record, plus two for the extra record appended after the first pass.
  part.reserve(2 * xlsb::kMaxRecordsPerPart + 2);
  for (uint64_t i = 0; i < xlsb::kMaxRecordsPerPart; ++i) part += std::string("\x01\x00", 2);
  {
    xlsb::RecordReader reader(part);
    ImportWarnings report;
    uint64_t n = 0;
    while (true) {
      auto r = reader.next_record(report);
      // Asserting on every step makes a fault raised before the cap fail here rather than end the
      // count early.
      ASSERT_TRUE(r);
      if (!*r) break;
      ++n;
    }
    EXPECT_EQ(n, xlsb::kMaxRecordsPerPart);
  }
  // One record past the cap.
  part += std::string("\x01\x00", 2);
  const Read r = read_all(part);
  ASSERT_TRUE(r.error);
  // The kind is TooLarge, not invalid-file, so the message is compared without the kNotSheet
  // prefix.
  EXPECT_EQ(r.error->kind, XlsxError::Kind::TooLarge);
  EXPECT_EQ(r.error->message, "XLSB part contains too many records");
}

// Types 35…36 bracket a future-record block and 37…38 an alternate-content block; nothing inside a
// block is delivered. A 35 payload must be exactly four bytes. A 37 payload is a u16 count, which
// must not be zero, followed by that many u32 values: a count of 2 needs 2 + 8 = 10 bytes, so 9 is
// short and 11 is too long. End records must pair with their own begin and carry no payload.
TEST(XlsbRecords, ExtensionBlocks) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::pair<uint16_t, size_t>> records;
    std::string error;
  };
  // Skipped content mixes a two-byte type, a 200-byte payload and an empty type-0 record. Headers
  // inside a block are still parsed, which is why a bad header inside one still fails.
  const std::string any = rec(1, "abc") + rec(300, std::string(200, 'q')) + rec(0, "");
  const Case cases[] = {
      {"future-record block skipped whole", rec(7) + frt_block(any) + rec(8, "z"), {{7, 0}, {8, 1}}, ""},
      {"alternate-content block skipped whole", ac_block(any) + rec(9), {{9, 0}}, ""},
      {"blocks inside blocks", frt_block(ac_block(frt_block(any))), {}, ""},
      {"two versions", rec(37, u16(2) + u32(0) + u32(0)) + rec(38), {}, ""},
      {"future-record begin short", rec(35, u16(0)), {}, "truncated record or string"},
      {"future-record begin long", rec(35, u32(0) + u8(0)), {}, "unexpected bytes after record payload"},
      {"alternate-content without count", rec(37, u8(1)), {}, "truncated record or string"},
      {"alternate-content count 0", rec(37, u16(0)), {}, "empty alternate-content version list"},
      {"alternate-content count 0 with bytes", rec(37, u16(0) + u32(0)), {}, "empty alternate-content version list"},
      {"alternate-content count 2, 7 bytes", rec(37, u16(2) + u32(0) + u16(0) + u8(0)), {}, "truncated record or string"},
      {"alternate-content count 2, 9 bytes", rec(37, u16(2) + u32(0) + u32(0) + u8(0)), {},
       "unexpected bytes after record payload"},
      {"36 closes a 37 block", rec(37, u16(1) + u32(0)) + rec(36), {}, "mismatched extension block end"},
      {"38 closes a 35 block", rec(35, u32(0)) + rec(38), {}, "mismatched extension block end"},
      {"end with no block open", rec(7) + rec(36), {{7, 0}}, "mismatched extension block end"},
      {"end with a payload", rec(35, u32(0)) + rec(36, "x"), {}, "mismatched extension block end"},
      {"part ends inside a block", rec(35, u32(0)) + rec(7), {}, "unterminated extension block"},
      {"bad record inside a block still fails", rec(35, u32(0)) + std::string("\x80\x00\x00", 3), {},
       "invalid two-byte record type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = read_all(c.bytes);
    EXPECT_EQ(r.records, c.records);
    EXPECT_EQ(fmt_error(r.error), c.error.empty() ? "ok" : std::string(kNotSheet) + c.error);
  }
}

// Any number of skipped blocks adds the kBlocksSkipped sentence to the report once, and a part
// with no blocks adds none. Nesting is allowed up to kMaxBlockDepth; one level more is refused.
TEST(XlsbRecords, BlockSentenceOnceAndNesting) {
  const Read two = read_all(frt_block(rec(1)) + ac_block(rec(2)) + rec(3));
  EXPECT_FALSE(two.error);
  EXPECT_EQ(two.report.sentences, std::vector<std::string>{std::string(xlsb::kBlocksSkipped)});
  const Read none = read_all(rec(3));
  EXPECT_TRUE(none.report.sentences.empty());

  // Builds `depth` nested future-record blocks with record 1 innermost and record 2 after the last
  // close. Only record 2 is delivered, because record 1 sits inside the blocks.
  auto nested = [](size_t depth) {
    std::string open, close;
    for (size_t i = 0; i < depth; ++i) {
      open += rec(35, u32(0));
      close += rec(36);
    }
    return open + rec(1) + close + rec(2);
  };
  const Read deep = read_all(nested(xlsb::kMaxBlockDepth));
  EXPECT_FALSE(deep.error) << deep.error->fmt();
  EXPECT_EQ(deep.records, (std::vector<std::pair<uint16_t, size_t>>{{2, 0}}));
  const Read too_deep = read_all(nested(xlsb::kMaxBlockDepth + 1));
  EXPECT_EQ(fmt_error(too_deep.error), std::string(kNotSheet) + "extension blocks nested too deeply");
}

// expect_part_end runs on a reader over the bytes that follow the end record; end_payload is that
// record's payload size. A payload in the end record is refused like a trailing record. Extension
// blocks after the end are allowed, but they add the skipped-blocks sentence.
TEST(XlsbRecords, PartEnd) {
  struct Case {
    const char* what;
    std::string after;
    size_t end_payload;
    std::string error;
    size_t sentences;
  };
  const Case cases[] = {
      {"nothing after", "", 0, "", 0},
      {"an extension block after", frt_block(rec(5)), 0, "", 1},
      {"a record after", rec(5), 0, "records after part end", 0},
      {"a payload in the end record", "", 1, "records after part end", 0},
      {"a bad record after", std::string("\x80\x00\x00", 3), 0, "invalid two-byte record type", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xlsb::RecordReader reader(c.after);
    ImportWarnings report;
    auto r = reader.expect_part_end(c.end_payload, report);
    EXPECT_EQ(r ? "ok" : r.error().fmt(), c.error.empty() ? "ok" : std::string(kNotSheet) + c.error);
    EXPECT_EQ(report.sentences.size(), c.sentences);
  }
}

// Views the string's bytes without copying, so the string must outlive the returned span and any
// Cursor built on it.
std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A wide string is a u32 count of UTF-16 units followed by the units, converted to UTF-8. `limit`
// bounds the count: 31 passes and 32 fails at limit 31. The absent marker yields nullopt only when
// nullable; otherwise it is refused as too large.
TEST(XlsbRecords, WideStrings) {
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t limit;
    bool nullable;
    std::optional<std::string> text;  // nothing: absent
    std::string error;                // the whole user text; empty: reads
  };
  // TooLarge faults carry their own sentence instead of kNotSheet, so `error` holds the whole
  // expected text.
  const std::string too_large = "the file is too large: XLSB string length exceeds its limit";
  // A high surrogate must be followed by a low one, and the pair becomes one four-byte UTF-8
  // sequence. A high surrogate at the end or before a letter is refused, and so is a low surrogate
  // alone.
  const Case cases[] = {
      {"ascii", wstr("Sheet1"), 31, false, "Sheet1", ""},
      {"empty", wstr(""), 31, false, "", ""},
      {"two- and three-byte characters", wstr("\xC3\xA9\xE2\x82\xAC"), 31, false, "\xC3\xA9\xE2\x82\xAC", ""},
      {"surrogate pair", u32(2) + u16(0xD83D) + u16(0xDE00), 31, false, "\xF0\x9F\x98\x80", ""},
      {"at the limit", wstr(std::string(31, 'a')), 31, false, std::string(31, 'a'), ""},
      {"above the limit", wstr(std::string(32, 'a')), 31, false, "", too_large},
      {"nullable absent", null_wstr(), 255, true, std::nullopt, ""},
      {"absent but not nullable", null_wstr(), 32767, false, "", too_large},
      {"lone high surrogate at the end", u32(2) + u16('a') + u16(0xD800), 31, false, "",
       std::string(kNotSheet) + "invalid UTF-16 string"},
      {"high surrogate before a letter", u32(2) + u16(0xD800) + u16('a'), 31, false, "",
       std::string(kNotSheet) + "invalid UTF-16 string"},
      {"lone low surrogate", u32(1) + u16(0xDC00), 31, false, "", std::string(kNotSheet) + "invalid UTF-16 string"},
      {"count beyond the bytes", u32(3) + u16('a'), 31, false, "", std::string(kNotSheet) + "truncated record or string"},
      {"no count", u16(0), 31, false, "", std::string(kNotSheet) + "truncated record or string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xlsb::Cursor cur(bytes_of(c.bytes));
    auto r = xlsb::read_wide_string(cur, c.limit, c.nullable);
    if (!c.error.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().fmt(), c.error);
      continue;
    }
    ASSERT_TRUE(r) << r.error().fmt();
    EXPECT_EQ(*r, c.text);
    // On success the reader takes exactly the counted units, leaving nothing in the cursor.
    EXPECT_TRUE(cur.empty());
  }
}

// A flags byte comes first. Bit 0 adds a u32 run count and 4 bytes per run; bit 1 adds a phonetic
// wide string, a u32 count and 12 bytes per run, so 2 runs need 24 bytes and 19 is short. Counts
// of 32768 are refused, and other flag bits are ignored. With bit 1 set, bytes left after the
// phonetic runs are also consumed, so the cursor still ends empty.
TEST(XlsbRecords, RichStrings) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;  // empty: reads "abc" and uses the cursor up
  };
  const Case cases[] = {
      {"plain", u8(0) + wstr("abc"), ""},
      {"other flag bits ignored", u8(0xFC) + wstr("abc"), ""},
      {"formatting runs", u8(1) + wstr("abc") + u32(2) + u32(0) + u32(0), ""},
      {"runs cut", u8(1) + wstr("abc") + u32(2) + u32(0), "truncated record or string"},
      {"too many runs", u8(1) + wstr("abc") + u32(32768), "too many rich-text runs"},
      {"phonetic runs of 12 bytes", u8(2) + wstr("abc") + wstr("ph") + u32(2) + std::string(24, 'p'), ""},
      {"phonetic with trailing bytes", u8(3) + wstr("abc") + u32(0) + wstr("") + u32(0) + "trailing", ""},
      {"phonetic runs short", u8(2) + wstr("abc") + wstr("") + u32(2) + std::string(19, 'p'),
       "truncated record or string"},
      {"too many phonetic runs", u8(2) + wstr("abc") + wstr("") + u32(32768), "too many phonetic runs"},
      {"no flags", "", "truncated record or string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xlsb::Cursor cur(bytes_of(c.bytes));
    auto r = xlsb::read_rich_string(cur);
    if (!c.error.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().fmt(), std::string(kNotSheet) + c.error);
      continue;
    }
    ASSERT_TRUE(r) << r.error().fmt();
    EXPECT_EQ(*r, "abc");
    EXPECT_TRUE(cur.empty());
  }
}

// Reads advance in order, and expect_end fails while bytes remain. After the failed u32 read, both
// remaining bytes are still there for take.
TEST(XlsbRecords, CursorReads) {
  // Multi-byte values with distinct bytes, so a read of the wrong width or byte order gives a
  // different number.
  const std::string b = u8(1) + u16(0x0302) + u32(0x07060504) + f64(1.5) + "xy";
  xlsb::Cursor c(bytes_of(b));
  EXPECT_EQ(*c.read_u8(), 1);
  EXPECT_EQ(*c.read_u16(), 0x0302);
  EXPECT_EQ(*c.read_u32(), 0x07060504u);
  EXPECT_EQ(*c.read_f64(), 1.5);
  EXPECT_EQ(c.expect_end().error().fmt(), std::string(kNotSheet) + "unexpected bytes after record payload");
  // Only two bytes remain, too few for a u32.
  EXPECT_FALSE(c.read_u32());
  EXPECT_EQ(c.remaining(), 2u);  // a failed read takes nothing
  EXPECT_EQ(c.take(2)->size(), 2u);
  EXPECT_TRUE(c.expect_end());
}

}  // namespace
}  // namespace tabryn
