// The PDF writer: the content each drawing call appends, the checks that drop a call, page sizes, and
// the finished file's objects, numbering and cross-reference table.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tabryn/pdf/writer.h"

namespace tabryn {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr PdfColor kRed{255, 0, 0, 255};
constexpr PdfColor kBlack{0, 0, 0, 255};

// A Letter page's content after one call.
std::string drawn(const std::function<void(PdfPage&)>& draw) {
  // The content is read before finish, so the Q operators that close open saves are not in it.
  PdfWriter w;
  PdfPage& page = w.add_page(612, 792);
  draw(page);
  return page.content();
}

// The search resumes one byte past each hit, so overlapping matches count too.
size_t count_of(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) ++n;
  return n;
}

// A writer with no pages still finishes with one blank Letter page. Objects run catalog, page
// tree, information, then each page's content stream before its page. Offsets count bytes: the
// header is 15 and object 1 is 49, so object 2 starts at 64. Each cross-reference line is 20
// bytes, and startxref gives the offset of "xref".
TEST(PdfWriter, EmptyWriterIsTheSixObjectFile) {
  const std::string expected =
      "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"
      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [5 0 R] /Count 1 >>\nendobj\n"
      "3 0 obj\n<< /Producer (Tabryn PDF) /Creator (Tabryn) >>\nendobj\n"
      "4 0 obj\n<< /Length 0 >>\nstream\nendstream\nendobj\n"
      "5 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /ProcSet [/PDF /Text "
      "/ImageB /ImageC] /Font << >> >> /Contents 4 0 R >>\nendobj\n"
      "xref\n0 6\n"
      "0000000000 65535 f \n"
      "0000000015 00000 n \n"
      "0000000064 00000 n \n"
      "0000000121 00000 n \n"
      "0000000183 00000 n \n"
      "0000000231 00000 n \n"
      "trailer\n<< /Size 6 /Root 1 0 R /Info 3 0 R >>\nstartxref\n385\n%%EOF\n";
  EXPECT_EQ(PdfWriter{}.finish(), expected);
}

// Sides are clamped to 3..14400 points, and a non-finite pair falls back to Letter's 612 by 792.
TEST(PdfWriter, PageSizes) {
  struct Case {
    float w, h, want_w, want_h;
  } cases[] = {
      {612, 792, 612, 792}, {1, 2, 3, 3}, {20000, 1e9f, 14400, 14400}, {kNaN, kNaN, 612, 792},
      {kInf, -kInf, 612, 792}, {-5, 595.28f, 3, 595.28f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    PdfWriter w;
    const PdfPage& p = w.add_page(c.w, c.h);
    EXPECT_EQ(p.width(), c.want_w);
    EXPECT_EQ(p.height(), c.want_h);
  }
}

// y is measured from the page top, so a point's y becomes height minus y and a rectangle's becomes
// height minus y minus its height: 792 - 20 - 40 = 732. A non-finite coordinate, or a fill or
// image with a zero or negative size, drops the call. A negative or NaN line width is written as
// 0, and so is a negative clip width. A stroked rectangle keeps its negative width (768 = 792 - 20
// - 4).
TEST(PdfWriter, DrawingOperations) {
  const std::vector<PdfPoint> two{{10, 10}, {20, 30}};
  const std::vector<PdfPoint> three{{0, 0}, {10, 0}, {10, 10}};
  const std::vector<float> dash{3, 2};
  std::vector<uint8_t> rgba(4 * 2, 255);
  // A circle is four Bezier curves with control points 0.552 of the radius off each end (10 ×
  // 0.5523 = 5.523). Text size is capped at 10000. Each font has its own F number (Times-Bold F6,
  // Helvetica F1, Courier F9), and a NaN angle counts as 0. Image data needs width × height × 4
  // bytes: 3 × 1 wants 12 but finds 8. A restore with no open save writes nothing.
  struct Case {
    const char* name;
    std::function<void(PdfPage&)> draw;
    std::string content;
  } cases[] = {
      {"fill", [](PdfPage& p) { p.fill_rect(10, 20, 30, 40, kRed); }, "1 0 0 rg\n10 732 30 40 re f\n"},
      {"fill zero height", [](PdfPage& p) { p.fill_rect(10, 20, 30, 0, kRed); }, ""},
      {"fill negative width", [](PdfPage& p) { p.fill_rect(10, 20, -1, 5, kRed); }, ""},
      {"fill NaN x", [](PdfPage& p) { p.fill_rect(kNaN, 20, 1, 5, kRed); }, ""},
      {"stroke negative width", [](PdfPage& p) { p.stroke_rect(10, 20, 30, 40, -2, kBlack); },
       "0 0 0 RG\n0 w [] 0 d\n10 732 30 40 re S\n"},
      {"stroke negative rectangle", [](PdfPage& p) { p.stroke_rect(10, 20, -2, 4, 1.5f, kBlack); },
       "0 0 0 RG\n1.5 w [] 0 d\n10 768 -2 4 re S\n"},
      {"stroke infinite", [](PdfPage& p) { p.stroke_rect(10, 20, kInf, 4, 1, kBlack); }, ""},
      {"clip", [](PdfPage& p) { p.clip_rect(5, 10, -3, 20); }, "5 762 0 20 re W n\n"},
      {"line dashed", [&](PdfPage& p) { p.line(0, 0, 100, 50, 0.5f, kRed, dash); },
       "1 0 0 RG\n0.5 w [3 2] 0 d\n0 792 m 100 742 l S\n"},
      {"line solid NaN width", [](PdfPage& p) { p.line(0, 0, 100, 50, kNaN, kRed); },
       "1 0 0 RG\n0 w [] 0 d\n0 792 m 100 742 l S\n"},
      {"line NaN end", [](PdfPage& p) { p.line(0, 0, kNaN, 50, 1, kRed); }, ""},
      {"polyline", [&](PdfPage& p) { p.polyline(two, 1, kBlack); },
       "0 0 0 RG\n1 w [] 0 d 1 j\n10 782 m 20 762 l  S\n"},
      {"polyline one point", [&](PdfPage& p) { p.polyline(std::span(two).first(1), 1, kBlack); }, ""},
      {"polygon fill", [&](PdfPage& p) { p.polygon(three, kRed, std::nullopt); },
       "1 0 0 rg\n0 792 m 10 792 l 10 782 l h f\n"},
      {"polygon stroke", [&](PdfPage& p) { p.polygon(three, std::nullopt, PdfStroke{kBlack, 2}); },
       "0 0 0 RG\n2 w [] 0 d 1 j\n0 792 m 10 792 l 10 782 l h S\n"},
      {"polygon both", [&](PdfPage& p) { p.polygon(two, kRed, PdfStroke{kBlack, 2}); },
       "1 0 0 rg\n0 0 0 RG\n2 w [] 0 d 1 j\n10 782 m 20 762 l h B\n"},
      {"polygon neither", [&](PdfPage& p) { p.polygon(three, std::nullopt, std::nullopt); }, ""},
      {"circle", [](PdfPage& p) { p.circle(100, 92, 10, kRed, std::nullopt); },
       "1 0 0 rg\n110 700 m 110 705.523 105.523 710 100 710 c 94.477 710 90 705.523 90 700 c 90 694.477 "
       "94.477 690 100 690 c 105.523 690 110 694.477 110 700 c h f\n"},
      {"circle stroke", [](PdfPage& p) { p.circle(0, 792, 1, std::nullopt, PdfStroke{kBlack, 1}); },
       "0 0 0 RG\n1 w [] 0 d\n1 0 m 1 0.552 0.552 1 0 1 c -0.552 1 -1 0.552 -1 0 c -1 -0.552 -0.552 -1 0 -1 c "
       "0.552 -1 1 -0.552 1 0 c h S\n"},
      {"circle zero radius", [](PdfPage& p) { p.circle(0, 0, 0, kRed, std::nullopt); }, ""},
      {"text", [](PdfPage& p) { p.text(72, 100, 11, PdfFont::TimesBold, kBlack, "a(b)\tc\xE4\xB8\xAD", 0); },
       "BT\n0 0 0 rg\n/F6 11 Tf\n1 0 0 1 72 692 Tm\n(a\\(b\\) c?) Tj\nET\n"},
      {"text turned", [](PdfPage& p) { p.text(0, 0, 20000, PdfFont::Helvetica, kRed, "x", float(M_PI / 2)); },
       "BT\n1 0 0 rg\n/F1 10000 Tf\n0 -1 1 0 0 792 Tm\n(x) Tj\nET\n"},
      {"text NaN angle", [](PdfPage& p) { p.text(0, 0, 9, PdfFont::Courier, kRed, "x", kNaN); },
       "BT\n1 0 0 rg\n/F9 9 Tf\n1 0 0 1 0 792 Tm\n(x) Tj\nET\n"},
      {"text empty", [](PdfPage& p) { p.text(0, 0, 9, PdfFont::Courier, kRed, "", 0); }, ""},
      {"text zero size", [](PdfPage& p) { p.text(0, 0, 0, PdfFont::Courier, kRed, "x", 0); }, ""},
      {"image", [&](PdfPage& p) { p.image(10, 20, 30, 40, rgba, 2, 1); }, "q 30 0 0 40 10 732 cm /Im1 Do Q\n"},
      {"image short data", [&](PdfPage& p) { p.image(10, 20, 30, 40, rgba, 3, 1); }, ""},
      {"image zero side", [&](PdfPage& p) { p.image(10, 20, 30, 40, rgba, 0, 1); }, ""},
      {"image zero height", [&](PdfPage& p) { p.image(10, 20, 30, 0, rgba, 2, 1); }, ""},
      {"save restore", [](PdfPage& p) { p.save_state(); p.restore_state(); p.restore_state(); }, "q\nQ\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drawn(c.draw), c.content);
  }
}

// A dropped image or text registers no picture and does not mark its font as used.
TEST(PdfWriter, DroppedDrawingsRegisterNothing) {
  PdfWriter w;
  PdfPage& p = w.add_page(612, 792);
  const std::vector<uint8_t> rgba(4 * 4, 255);
  p.image(0, 0, 10, 10, rgba, 2, 3);  // data for 4 pixels, not 6
  p.image(0, 0, kNaN, 10, rgba, 2, 2);
  p.text(0, 0, kNaN, PdfFont::TimesBold, kBlack, "x");
  EXPECT_TRUE(p.images().empty());
  EXPECT_FALSE(p.fonts_used()[size_t(PdfFont::TimesBold)]);
}

// One text call may carry the content past kMaxContentBytes. After that, drawing calls append
// nothing, yet the image is still registered and the font still marked. Save and restore are still
// written: "q\n" and "Q\n" are the 4 bytes checked at the end.
TEST(PdfWriter, ContentStopsGrowingPastItsCap) {
  PdfWriter w;
  PdfPage& p = w.add_page(612, 792);
  p.text(0, 0, 10, PdfFont::Helvetica, kBlack, std::string(pdf::kMaxContentBytes, 'x'));
  const size_t full = p.content().size();
  ASSERT_GT(full, pdf::kMaxContentBytes);
  p.fill_rect(0, 0, 1, 1, kRed);
  p.text(0, 0, 10, PdfFont::Courier, kBlack, "late");
  const std::vector<uint8_t> rgba(4, 0);
  p.image(0, 0, 1, 1, rgba, 1, 1);
  EXPECT_EQ(p.content().size(), full);
  // The picture is still registered and the font still counted, as the file must stay consistent
  // with what a later page of the same document might reference.
  EXPECT_EQ(p.images().size(), 1u);
  EXPECT_TRUE(p.fonts_used()[size_t(PdfFont::Courier)]);
  p.save_state();
  p.restore_state();
  EXPECT_EQ(p.content().size(), full + 4);
}

// Object bodies of a finished file by number, read back through its cross-reference table.
struct ParsedPdf {
  std::string bytes;
  std::vector<std::string> objects;  // index = object number; [0] empty
};

// The offset after the last startxref must point at "xref\n". The next line reads "0 N", and each
// of the N - 1 in-use entries is a 20-byte line whose 10-digit offset must land on "n 0 obj\n". A
// body is the text from there to the next "\nendobj\n". EXPECT is used because gtest's ASSERT
// macros need a void function.
ParsedPdf parse(std::string bytes) {
  ParsedPdf out{std::move(bytes), {}};
  const std::string& s = out.bytes;
  const size_t sx = s.rfind("startxref\n");
  EXPECT_NE(sx, std::string::npos);
  const size_t xref = std::stoul(s.substr(sx + 10));
  EXPECT_EQ(s.compare(xref, 5, "xref\n"), 0);
  const size_t after = s.find('\n', xref + 5);
  // xref + 5 starts the "0 N" line, so xref + 7 skips "0 ".
  const size_t size = std::stoul(s.substr(xref + 7, after - xref - 7));
  size_t entry = after + 1 + 20;  // past the free entry
  out.objects.resize(size);
  for (size_t n = 1; n < size; ++n, entry += 20) {
    EXPECT_EQ(s[entry + 19], '\n');
    EXPECT_EQ(s.compare(entry + 10, 9, " 00000 n "), 0);
    const size_t off = std::stoul(s.substr(entry, 10));
    const std::string head = std::to_string(n) + " 0 obj\n";
    EXPECT_EQ(s.compare(off, head.size(), head), 0) << n;
    const size_t end = s.find("\nendobj\n", off);
    out.objects[n] = s.substr(off + head.size(), end - off - head.size());
  }
  // The trailer must begin right after the last entry.
  EXPECT_EQ(s.compare(entry, 8, "trailer\n"), 0);
  return out;
}

// A used font gets one object right after the information dictionary, here 4. Each page then takes
// a content and a page object: 5 and 6, 7 and 8. Both pages list the font, the first one even
// though it draws no text.
TEST(PdfWriter, OnlyTheFontsUsedGetObjectsAndEveryPageListsThemAll) {
  PdfWriter w;
  w.add_page(612, 792);
  w.add_page(612, 792).text(10, 10, 10, PdfFont::TimesBold, kBlack, "x");
  const ParsedPdf pdf = parse(std::move(w).finish());
  ASSERT_EQ(pdf.objects.size(), 9u);
  EXPECT_EQ(pdf.objects[4], "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>");
  EXPECT_EQ(pdf.objects[2], "<< /Type /Pages /Kids [6 0 R 8 0 R] /Count 2 >>");
  for (size_t page : {6, 8}) EXPECT_NE(pdf.objects[page].find("/Font << /F6 4 0 R >>"), std::string::npos);

  PdfWriter w2;
  w2.add_page(612, 792).text(10, 10, 10, PdfFont::Helvetica, kBlack, "x");
  w2.add_page(612, 792).text(10, 10, 10, PdfFont::CourierBoldOblique, kBlack, "x");
  const ParsedPdf pdf2 = parse(std::move(w2).finish());
  EXPECT_NE(pdf2.objects[4].find("/BaseFont /Helvetica "), std::string::npos);
  EXPECT_NE(pdf2.objects[5].find("/BaseFont /Courier-BoldOblique "), std::string::npos);
  for (size_t page : {7, 9}) EXPECT_NE(pdf2.objects[page].find("/Font << /F1 4 0 R /F12 5 0 R >>"), std::string::npos);
}

// Image objects come before their page's content and page objects, each mask right after its
// picture. Only the picture with alpha 254 gets a mask; its alpha bytes become the grey stream 1,
// FF, FE, 128. The first picture's six colour bytes form one literal (length byte 5) plus the end
// byte, so /Length is 8. Names restart at Im1 on each page, while object numbers keep counting.
TEST(PdfWriter, PicturesAndMasks) {
  PdfWriter w;
  PdfPage& p1 = w.add_page(612, 792);
  std::vector<uint8_t> opaque{1, 2, 3, 255, 4, 5, 6, 255};
  std::vector<uint8_t> seethrough{1, 2, 3, 255, 4, 5, 6, 254};
  p1.image(0, 0, 10, 10, opaque, 2, 1);
  p1.image(0, 0, 10, 10, seethrough, 2, 1);
  p1.image(0, 0, 10, 10, opaque, 1, 2);
  PdfPage& p2 = w.add_page(612, 792);
  p2.image(0, 0, 10, 10, opaque, 2, 1);
  EXPECT_NE(p1.content().find("/Im3 Do"), std::string::npos);
  EXPECT_NE(p2.content().find("/Im1 Do"), std::string::npos);
  const ParsedPdf pdf = parse(std::move(w).finish());
  // Page 1: images 4, 5 (mask 6), 7, content 8, page 9; page 2: image 10, content 11, page 12.
  ASSERT_EQ(pdf.objects.size(), 13u);
  EXPECT_EQ(pdf.objects[4],
            "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
            "/Filter /RunLengthDecode /Length 8 >>\nstream\n\x05\x01\x02\x03\x04\x05\x06\x80\nendstream");
  EXPECT_NE(pdf.objects[5].find("/DeviceRGB /BitsPerComponent 8 /SMask 6 0 R /Filter"), std::string::npos);
  EXPECT_EQ(pdf.objects[6],
            "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
            "/Filter /RunLengthDecode /Length 4 >>\nstream\n\x01\xFF\xFE\x80\nendstream");
  EXPECT_EQ(pdf.objects[7].find("/SMask"), std::string::npos);
  EXPECT_NE(pdf.objects[9].find(" /XObject << /Im1 4 0 R /Im2 5 0 R /Im3 7 0 R >> >> /Contents 8 0 R >>"),
            std::string::npos);
  EXPECT_NE(pdf.objects[12].find(" /XObject << /Im1 10 0 R >> >> /Contents 11 0 R >>"), std::string::npos);
}

// finish appends one Q for each save left open. The 28 bytes are "q\nq\n" (4), the clip line (20)
// and "Q\nQ\n" (4). The clip's y is 50.5 - 0 - 10 = 40.5.
TEST(PdfWriter, OpenSavesAreClosedAtTheEnd) {
  PdfWriter w;
  PdfPage& p = w.add_page(100, 50.5f);
  p.save_state();
  p.save_state();
  p.clip_rect(0, 0, 10, 10);
  const ParsedPdf pdf = parse(std::move(w).finish());
  EXPECT_EQ(pdf.objects[4], "<< /Length 28 >>\nstream\nq\nq\n0 40.5 10 10 re W n\nQ\nQ\nendstream");
  EXPECT_NE(pdf.objects[5].find("/MediaBox [0 0 100 50.5]"), std::string::npos);
}

// An empty title or author is left out and an empty creator becomes Tabryn. A non-ASCII title
// takes the hex UTF-16 form.
TEST(PdfWriter, DocumentInformation) {
  struct Case {
    const char* title;
    const char* author;
    const char* creator;
    const char* info;
  } cases[] = {
      {"", "", "", "<< /Producer (Tabryn PDF) /Creator (Tabryn) >>"},
      {"Budget", "Ann", "Desk", "<< /Producer (Tabryn PDF) /Creator (Desk) /Title (Budget) /Author (Ann) >>"},
      {"Caf\xC3\xA9", "", "", "<< /Producer (Tabryn PDF) /Creator (Tabryn) /Title <FEFF00430061006600E9> >>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    PdfWriter w;
    w.title = c.title;
    w.author = c.author;
    w.creator = c.creator;
    EXPECT_EQ(parse(std::move(w).finish()).objects[3], c.info);
  }
}

// Thirty pages give 3 + 30 × 2 = 63 objects plus the unused slot 0. The last page object, 63, is
// 100 + 29 = 129 wide, and the page tree lists all thirty.
TEST(PdfWriter, ManyPagesKeepTheirOrder) {
  PdfWriter w;
  for (int i = 0; i < 30; ++i) w.add_page(100 + float(i), 200).fill_rect(0, 0, 1, 1, kRed);
  const ParsedPdf pdf = parse(std::move(w).finish());
  ASSERT_EQ(pdf.objects.size(), 64u);
  EXPECT_EQ(count_of(pdf.objects[2], " 0 R"), 30u);
  EXPECT_NE(pdf.objects[63].find("/MediaBox [0 0 129 200]"), std::string::npos);
}

}  // namespace
}  // namespace tabryn
