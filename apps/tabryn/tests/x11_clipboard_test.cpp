// The "HTML Format" layout, and our selection owner under a virtual X server: another client reads
// the HTML and the text we offer, and we read what another client offers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "x11_clipboard.h"

// Gives posix_spawn the test's own environment for Xvfb.
extern char** environ;

namespace tabryn::app {
namespace {

// The header's offsets as numbers.
size_t offset(const std::string& s, const std::string& key) {
  // Looks for "Key:" and parses up to 10 characters after the colon; stoul stops at the first
  // non-digit, such as the "\r\n" that ends the line. A missing key records a failure and yields
  // 0.
  size_t at = s.find(key + ":");
  EXPECT_NE(at, std::string::npos) << key;
  return at == std::string::npos ? 0 : std::stoul(s.substr(at + key.size() + 1, 10));
}

void expect_fragment(const std::string& wrapped, const std::string& fragment) {
  // Checks the whole layout. The bytes between StartFragment and EndFragment equal the fragment,
  // StartHTML points at "<html>", and EndHTML equals the total length. The ASSERT_LE keeps substr
  // within the string.
  ASSERT_TRUE(wrapped.starts_with("Version:0.9\r\n"));
  const size_t sf = offset(wrapped, "StartFragment"), ef = offset(wrapped, "EndFragment");
  ASSERT_LE(ef, wrapped.size());
  EXPECT_EQ(wrapped.substr(sf, ef - sf), fragment);
  EXPECT_EQ(wrapped.substr(offset(wrapped, "StartHTML"), 6), "<html>");
  EXPECT_EQ(offset(wrapped, "EndHTML"), wrapped.size());
}

TEST(HtmlFormat, HeaderOffsetsPointAtTheFragment) {
  // The cases are an empty fragment, plain markup and multi-byte UTF-8; the offsets are byte
  // counts, so multi-byte characters shift them.
  for (const char* fragment : {"", "<table><tr><td>1</td></tr></table>", "caf\xC3\xA9 \xE6\xBC\xA2"}) {
    SCOPED_TRACE(fragment);
    expect_fragment(html_format_wrap(fragment), fragment);
  }
}

TEST(HtmlFormat, ClipboardHtmlBecomesTheLayout) {
  // Bare HTML becomes the whole fragment. HTML with StartFragment/EndFragment comments contributes
  // only the part between the markers.
  expect_fragment(*html_format_from_clipboard("<meta charset=utf-8><b>x</b>"), "<meta charset=utf-8><b>x</b>");
  expect_fragment(*html_format_from_clipboard("<html><body><!--StartFragment--><i>y</i><!--EndFragment--></body></html>"),
                  "<i>y</i>");
  // UTF-16 with a byte-order mark, as some browsers offer it.
  const std::string utf16("\xFF\xFE<\0b\0>\0\xE9\0<\0/\0b\0>\0", 18);
  expect_fragment(*html_format_from_clipboard(utf16), "<b>\xC3\xA9</b>");
  const std::string kept = html_format_wrap("<p>z</p>");
  // Text that already has the layout is returned unchanged rather than wrapped a second time.
  EXPECT_EQ(html_format_from_clipboard(kept), kept);
  // Bytes that are neither valid UTF-8 nor UTF-16, and a lone NUL, give no HTML.
  EXPECT_EQ(html_format_from_clipboard("\xFF\xFF\xFF"), std::nullopt);
  EXPECT_EQ(html_format_from_clipboard(std::string("\0", 1)), std::nullopt);
}

class ClipboardUnderXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    // An exclusive flock on a shared lock file keeps other test processes that take the same lock
    // from running at the same time. Closing the descriptor in TearDown releases it.
    lock_fd_ = open("/tmp/tabryn-desktop-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock_fd_, 0);
    ASSERT_EQ(flock(lock_fd_, LOCK_EX), 0);
    int pipefd[2];
    // Xvfb picks a free display and, through -displayfd, writes its number and a newline to the
    // pipe's write end. The child closes the read end, and its stderr goes to /dev/null.
    ASSERT_EQ(pipe(pipefd), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, pipefd[0]);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string fd_text = std::to_string(pipefd[1]);
    std::vector<std::string> argv = {"/usr/bin/Xvfb", "-displayfd", fd_text, "-screen", "0", "320x200x24", "-nolisten", "tcp"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&xvfb_pid_, args[0], &fa, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    // The parent closes its own write end so that read sees end-of-file if Xvfb exits without
    // writing; otherwise the loop would block forever.
    close(pipefd[1]);
    std::string number;
    char c;
    while (read(pipefd[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(pipefd[0]);
    ASSERT_FALSE(number.empty());
    display_ = ":" + number;
  }
  void TearDown() override {
    // Terminates and reaps Xvfb so that no server outlives the test.
    if (xvfb_pid_ > 0) {
      kill(xvfb_pid_, SIGTERM);
      waitpid(xvfb_pid_, nullptr, 0);
    }
    if (lock_fd_ >= 0) close(lock_fd_);
  }
  std::string display_;
  pid_t xvfb_pid_ = -1;
  int lock_fd_ = -1;
};

TEST_F(ClipboardUnderXvfb, AnotherClientReadsOurHtmlAndTextAndWeReadTheirs) {
  auto ours = X11Clipboard::connect(display_.c_str());
  // Two connections to the same display act as two separate clients.
  auto theirs = X11Clipboard::connect(display_.c_str());
  ASSERT_TRUE(ours && theirs);
  EXPECT_EQ(theirs->text(), std::nullopt) << "nobody owns the clipboard yet";
  EXPECT_EQ(theirs->html(), std::nullopt);

  const std::string fragment = "<table><tr><td>1</td><td>caf\xC3\xA9</td></tr></table>";
  // set takes the HTML fragment and the plain text. The other client gets the text exactly and the
  // HTML wrapped in the layout.
  ASSERT_TRUE(ours->set(fragment, "1\tcaf\xC3\xA9\n").has_value());
  EXPECT_EQ(theirs->text(), "1\tcaf\xC3\xA9\n");
  auto html = theirs->html();
  ASSERT_TRUE(html.has_value());
  expect_fragment(*html, fragment);
  // The owner answers itself without a round trip through the server.
  EXPECT_EQ(ours->text(), "1\tcaf\xC3\xA9\n");

  // Another program takes the clipboard: we read its content from then on.
  ASSERT_TRUE(theirs->set("<b>theirs</b>", "theirs").has_value());
  // Once the other client owns the clipboard, ours reads its content rather than what it offered
  // itself.
  EXPECT_EQ(ours->text(), "theirs");
  expect_fragment(*ours->html(), "<b>theirs</b>");
}

TEST(X11Clipboard, NoDisplayNoConnection) {
  // With no server on that display, connect returns nullptr.
  EXPECT_EQ(X11Clipboard::connect(":98765"), nullptr);
}

}  // namespace
}  // namespace tabryn::app
