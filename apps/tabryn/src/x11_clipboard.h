// The system clipboard's "HTML Format" on X11: a selection owner of our own, on its own thread
// with its own connection to the display, that offers the copied range as "text/html" (and in the
// "HTML Format" layout under that name) beside its plain text as UTF8_STRING, and that reads those
// targets from whichever program owns the clipboard.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tabryn::app {

// Largest clipboard content read from another program or offered to one (whole transfers only:
// the incremental protocol is not spoken, so larger data is refused).
inline constexpr size_t kMaxClipboardBytes = 64ull << 20;
// How long a read waits for the owner's answer.
inline constexpr std::chrono::milliseconds kClipboardReadTimeout{1000};

// The published "HTML Format" layout around a fragment: the Version, StartHTML, EndHTML,
// StartFragment and EndFragment header (byte offsets, ten digits) over an html and body wrapper.
std::string html_format_wrap(std::string_view fragment);
// The "HTML Format" text of HTML read from another program: kept as it is when it already has the
// header; else the part between <!--StartFragment--> and <!--EndFragment--> (or the whole text)
// becomes the fragment. UTF-16 with a byte-order mark is turned into UTF-8; nothing when the result
// is not valid UTF-8.
std::optional<std::string> html_format_from_clipboard(std::string_view bytes);

class X11Clipboard {
 public:
  // A connection to `display` (DISPLAY when null) with its owner thread; nothing without a display.
  static std::shared_ptr<X11Clipboard> connect(const char* display = nullptr);
  ~X11Clipboard();
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  // Takes the clipboard with both flavours; errors are the host's clipboard sentences.
  std::expected<void, std::string> set(std::string html_fragment, std::string text);
  // The clipboard's HTML in the "HTML Format" layout, or its text; nothing when there is none.
  std::optional<std::string> html();
  std::optional<std::string> text();

  struct Impl;

 private:
  explicit X11Clipboard(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tabryn::app
