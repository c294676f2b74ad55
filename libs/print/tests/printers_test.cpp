// Printer discovery: the discovery line rule, the readers of lpstat and lpoptions output, and the
// whole road against fake lpstat and lpoptions.
#include "tabryn/print/printers.h"

#include <gtest/gtest.h>

#include "fake_tools.h"

namespace tabryn::print {
namespace {

using testing::FakeToolsTest;
using testing::read_file;
using testing::write_file;

// Each case is one discovery output and the list it must read to. From the cases: a leading '*'
// marks the default, kept only on the first such line; the name runs up to the last TAB, followed
// by exactly "1" or "2", which gives 0 or 1. Any other tail leaves the whole line as the name with
// 2. Trailing CRs go, empty lines are skipped, and a last line without LF still counts.
TEST(ParsePrinterLines, LineRule) {
  struct Case {
    const char* what;
    std::string output;
    std::vector<PrinterInfo> expected;
  } cases[] = {
      {"default and plain", "*Office Laser\t2\nLabel Printer\t1\n",
       {{"Office Laser", true, 1}, {"Label Printer", false, 0}}},
      {"CRLF line ends", "*Office Laser\t2\r\nLabel Printer\t1\r\n",
       {{"Office Laser", true, 1}, {"Label Printer", false, 0}}},
      {"one more CR at the end goes too", "A\t2\r\r\n", {{"A", false, 1}}},
      {"no TAB", "Plotter\n", {{"Plotter", false, 2}}},
      {"only the last TAB splits", "A\tB\t2\n", {{"A\tB", false, 1}}},
      {"another character after the TAB", "Copier\t3\n", {{"Copier\t3", false, 2}}},
      {"two characters after the TAB", "Copier\t22\n", {{"Copier\t22", false, 2}}},
      {"nothing after the TAB", "Copier\t\n", {{"Copier\t", false, 2}}},
      {"default with an empty name", "*\t2\n", {{"", true, 1}}},
      {"empty name, not default", "\t1\n", {{"", false, 0}}},
      {"only the first default stays", "*A\t1\n*B\t2\n", {{"A", true, 0}, {"B", false, 1}}},
      {"empty lines skipped, no final LF", "\n\nA\t1\n\r\n\nB", {{"A", false, 0}, {"B", false, 2}}},
      {"invalid UTF-8 replaced", "Dru\xff\t2\n", {{"Dru\xEF\xBF\xBD", false, 1}}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse_printer_lines(c.output), c.expected);
  }
}

// The third field of PrinterInfo, as these cases and the discovery tests show, is 1 when a
// two-sided choice is offered, 0 when the option exists with only one-sided choices, and 2 when
// neither a "Duplex" nor a "sides" line is found. Whether a choice is the default does not matter,
// and the keyword before '/' must match exactly, so "DuplexUnit" counts as neither.
TEST(ParseLpoptions, DuplexCapability) {
  struct Case {
    const char* what;
    std::string output;
    uint8_t duplex;
  } cases[] = {
      {"PPD duplex with both bindings",
       "PageSize/Media Size: *Letter A4\nDuplex/2-Sided Printing: *None DuplexNoTumble DuplexTumble\n", 1},
      {"PPD duplex default already on", "Duplex/Double-Sided: None *DuplexTumble\n", 1},
      {"PPD duplex with no two-sided choice", "Duplex/2-Sided Printing: *None\n", 0},
      {"IPP sides", "sides/2-Sided Printing: *one-sided two-sided-long-edge two-sided-short-edge\n", 1},
      {"IPP sides one-sided only", "sides/Sides: *one-sided\r\n", 0},
      {"neither option", "PageSize/Media Size: *Letter A4\nColorModel/Color Mode: *Gray RGB\n", 2},
      {"a colon in the translated text", "Duplex/Print: both sides: *None DuplexNoTumble\n", 1},
      {"a longer keyword is not Duplex", "DuplexUnit/Duplexer: *Installed DuplexTumble\n", 2},
      {"empty output", "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse_lpoptions_duplex(c.output), c.duplex);
  }
}

// Names are trimmed of surrounding spaces and CR, empty lines are skipped, and a name holding a
// control byte is dropped while the lines around it are kept.
TEST(ParseLpstat, NamesAndDefault) {
  EXPECT_EQ(parse_lpstat_names("Office_Laser\nLabel\r\n\n  Plotter/draft \nbad\x01name\n"),
            (std::vector<std::string>{"Office_Laser", "Label", "Plotter/draft"}));
  // One byte over the limit, so this name is dropped and the following "ok" is still read: the
  // limit skips a line rather than ending the parse.
  std::string too_long(kMaxPrinterNameBytes + 1, 'x');
  too_long += "\nok\n";
  EXPECT_EQ(parse_lpstat_names(too_long),
            (std::vector<std::string>{"ok"}));
  std::string many;
  // Ten names more than the cap go in, and only `kMaxPrinters` come out.
  for (size_t i = 0; i < kMaxPrinters + 10; ++i) many += "p" + std::to_string(i) + "\n";
  EXPECT_EQ(parse_lpstat_names(many).size(), kMaxPrinters);

  // Only the "system default destination: " form yields a name; an empty name after the colon, the
  // no-default sentence and empty output all give nullopt.
  EXPECT_EQ(parse_lpstat_default("system default destination: Office_Laser\n"), "Office_Laser");
  EXPECT_EQ(parse_lpstat_default("no system default destination\n"), std::nullopt);
  EXPECT_EQ(parse_lpstat_default("system default destination: \n"), std::nullopt);
  EXPECT_EQ(parse_lpstat_default(""), std::nullopt);
}

// Fake lpstat answering "-e" and "-d" from files, and a fake lpoptions answering from opt-NAME (and
// failing for a printer without one), both recording their calls and their locale.
class DiscoveryTest : public FakeToolsTest {
 protected:
  // Both scripts log each call to `calls`. lpstat logs its arguments and LC_ALL, answers "-e" from
  // `names` and "-d" from `default`, and exits with the number in the matching `.code` file, or 0
  // when that file is absent; any other first argument exits 9. lpoptions logs its arguments
  // joined by '|' and prints `opt-` plus its second argument, or exits 1 with an error line when
  // no such file exists.
  void SetUp() override {
    FakeToolsTest::SetUp();
    install_script("lpstat",
                   "printf '%s ' \"$@\" >> \"$d/calls\"; echo \"LC_ALL=$LC_ALL\" >> \"$d/calls\"\n"
                   "case \"$1\" in\n"
                   "  -e) cat \"$d/names\"; exit \"$(cat \"$d/names.code\" 2>/dev/null || echo 0)\" ;;\n"
                   "  -d) cat \"$d/default\"; exit \"$(cat \"$d/default.code\" 2>/dev/null || echo 0)\" ;;\n"
                   "esac\nexit 9\n");
    install_script("lpoptions",
                   "printf '%s|' \"$@\" >> \"$d/calls\"; echo >> \"$d/calls\"\n"
                   "if [ -f \"$d/opt-$2\" ]; then cat \"$d/opt-$2\"; exit 0; fi\n"
                   "echo \"lpoptions: Unable to get PPD file for $2\" >&2; exit 1\n");
  }
};

// The list keeps the order of `lpstat -e`, marks the printer named by `-d`, and takes each
// capability from that printer's lpoptions output: 1 for the Duplex choices, 0 for one-sided
// `sides`, and 2 for Plotter, whose lpoptions fails.
TEST_F(DiscoveryTest, ListsPrintersInOrderWithTheDefaultAndTheirTwoSidedChoices) {
  write_file(root_ / "names", "Office_Laser\nLabel\nPlotter\n");
  write_file(root_ / "default", "system default destination: Label\n");
  write_file(root_ / "opt-Office_Laser", "Duplex/2-Sided Printing: *None DuplexNoTumble DuplexTumble\n");
  write_file(root_ / "opt-Label", "PageSize/Media Size: *w4h6\nsides/Sides: *one-sided\n");
  // Plotter has no options file: its lpoptions fails, so its capability is not reported.
  EXPECT_EQ(list_printers(), (std::vector<PrinterInfo>{{"Office_Laser", false, 1}, {"Label", true, 0}, {"Plotter", false, 2}}));
  // The log shows the call order: names, then default, both under LC_ALL=C, then one `lpoptions -p
  // NAME -l` per printer in list order.
  EXPECT_EQ(read_file(root_ / "calls"),
            "-e LC_ALL=C\n-d LC_ALL=C\n-p|Office_Laser|-l|\n-p|Label|-l|\n-p|Plotter|-l|\n");
}

// From `lpstat -e` a leading '*' stays part of the name, and "-d" reaches lpoptions as the value
// after "-p", which is why the fake reads `opt--d`.
TEST_F(DiscoveryTest, NoDefaultAndOddNames) {
  write_file(root_ / "names", "*star\n-d\n");
  write_file(root_ / "default", "no system default destination\n");
  write_file(root_ / "opt-*star", "sides/Sides: *one-sided two-sided-long-edge\n");
  write_file(root_ / "opt--d", "Duplex/Duplex: *None\n");
  // A name that begins with "*" is a name, not the default's mark; "-d" stays an argument value.
  EXPECT_EQ(list_printers(), (std::vector<PrinterInfo>{{"*star", false, 1}, {"-d", false, 0}}));
}

// The first call shows that the setup alone yields one printer. Each later change breaks only
// lpstat, and the whole list comes back empty even though names were printed and lpoptions would
// still answer.
TEST_F(DiscoveryTest, AnyLpstatFailureGivesAnEmptyList) {
  write_file(root_ / "names", "Office_Laser\n");
  write_file(root_ / "default", "system default destination: Office_Laser\n");
  write_file(root_ / "opt-Office_Laser", "Duplex/Duplex: *None DuplexTumble\n");
  EXPECT_EQ(list_printers().size(), 1u);

  // The fake's `exit` reads this file, so `lpstat -e` now prints its names and then exits 1.
  write_file(root_ / "names.code", "1");
  EXPECT_TRUE(list_printers().empty()) << "names listed, but lpstat -e failed";
  write_file(root_ / "names.code", "0");
  write_file(root_ / "default.code", "1");
  EXPECT_TRUE(list_printers().empty()) << "lpstat -d failed";

  ::setenv("PATH", (root_ / "nowhere").c_str(), 1);
  EXPECT_TRUE(list_printers().empty()) << "no lpstat at all";
}

// An empty name list with no default reads as an empty vector.
TEST_F(DiscoveryTest, NoPrintersIsAnEmptyList) {
  write_file(root_ / "names", "");
  write_file(root_ / "default", "no system default destination\n");
  EXPECT_TRUE(list_printers().empty());
}

}  // namespace
}  // namespace tabryn::print
