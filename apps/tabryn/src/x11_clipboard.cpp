/*
 * Keeps an X11 clipboard owner on a private display connection and its own thread. set(), html()
 * and text() queue an operation under a mutex, write to an eventfd to wake the thread, then block
 * on a promise that the thread fulfils. The thread's run() loop claims the CLIPBOARD selection for
 * each queued set and starts at most one XConvertSelection read at a time, with a deadline. It
 * also answers other programs' SelectionRequest events from the offered strings and drops those
 * strings on SelectionClear. html_format_wrap builds the "HTML Format" layout for both directions,
 * and the destructor must stop and join the thread before the window and display are released.
 */
#include "x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "tabryn/core/text.h"

namespace tabryn::app {

namespace {

constexpr std::string_view kStartMarker = "<!--StartFragment-->";
constexpr std::string_view kEndMarker = "<!--EndFragment-->";
constexpr const char* kHeldByOther = "The native clipboard is not accessible due to being held by another party.";

// Decodes UTF-16 bytes of the given byte order into UTF-8; a trailing odd byte is ignored and an
// unpaired surrogate becomes U+FFFD. Example: the units D83D DE00 give 0x10000 + (0x3D << 10) +
// 0x200 = 0x1F600, and i skips past the second unit.
std::string utf16_to_utf8(std::string_view b, bool little) {
  std::string out;
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    auto unit = [&](size_t at) -> char32_t {
      const auto lo = static_cast<unsigned char>(b[at + (little ? 0 : 1)]);
      const auto hi = static_cast<unsigned char>(b[at + (little ? 1 : 0)]);
      return static_cast<char32_t>(hi << 8 | lo);
    };
    char32_t c = unit(i);
    // A high surrogate needs a following unit; one sitting in the last unit falls to the branch
    // below and is replaced.
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < b.size()) {
      const char32_t d = unit(i + 2);
      if (d >= 0xDC00 && d < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        i += 2;
      } else {
        // i is not advanced here, so the unit after a bad high surrogate is decoded on its own in
        // the next turn.
        c = 0xFFFD;
      }
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    core::utf8_append(out, c);
  }
  return out;
}

}  // namespace

std::string html_format_wrap(std::string_view fragment) {
  constexpr std::string_view kPrefix = "<html><body>\r\n<!--StartFragment-->";
  constexpr std::string_view kSuffix = "<!--EndFragment-->\r\n</body>\r\n</html>";
  // The header's length is fixed: every offset is written with ten digits.
  const std::string sample = fmt::format(
      "Version:0.9\r\nStartHTML:{:010}\r\nEndHTML:{:010}\r\nStartFragment:{:010}\r\nEndFragment:{:010}\r\n", 0, 0, 0, 0);
  // With ten-digit fields the header is 105 bytes and kPrefix is 34. For the fragment "ab" that
  // gives StartHTML 105, StartFragment 139, EndFragment 141 and EndHTML 141 + 36 = 177, all
  // counted in bytes.
  const size_t start_html = sample.size();
  const size_t start_fragment = start_html + kPrefix.size();
  const size_t end_fragment = start_fragment + fragment.size();
  const size_t end_html = end_fragment + kSuffix.size();
  // Formatted again with the real offsets; the same field widths keep the header exactly
  // sample.size() long, so the offsets computed above still hold.
  std::string out = fmt::format(
      "Version:0.9\r\nStartHTML:{:010}\r\nEndHTML:{:010}\r\nStartFragment:{:010}\r\nEndFragment:{:010}\r\n",
      start_html, end_html, start_fragment, end_fragment);
  out += kPrefix;
  out += fragment;
  out += kSuffix;
  return out;
}

std::optional<std::string> html_format_from_clipboard(std::string_view bytes) {
  std::string text;
  // A leading FF FE byte-order mark means little-endian UTF-16 and FE FF means big-endian; the
  // mark itself is dropped, and without a mark the bytes are taken as UTF-8.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    text = utf16_to_utf8(bytes.substr(2), true);
  } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
             static_cast<unsigned char>(bytes[1]) == 0xFF) {
    text = utf16_to_utf8(bytes.substr(2), false);
  } else {
    text = std::string(bytes);
  }
  // Some programs end the data with a NUL.
  while (!text.empty() && text.back() == '\0') text.pop_back();
  if (text.empty() || !core::utf8_valid(text)) return std::nullopt;
  // Data that already carries the header is handed on unchanged.
  if (text.starts_with("Version:")) return text;
  std::string_view fragment = text;
  // With a start marker, the fragment is what follows it, cut at the end marker if one comes
  // later. Without a start marker the whole text becomes the fragment, so "<b>x</b>" is wrapped
  // whole.
  if (size_t a = fragment.find(kStartMarker); a != std::string_view::npos) {
    fragment.remove_prefix(a + kStartMarker.size());
    if (size_t e = fragment.find(kEndMarker); e != std::string_view::npos) fragment = fragment.substr(0, e);
  }
  return html_format_wrap(fragment);
}

// State shared by the caller-facing methods and the owner thread. m guards stop, own, the offered
// strings and both queues; reading and read_deadline are touched only by the owner thread.
struct X11Clipboard::Impl {
  Display* dpy = nullptr;
  Window win = 0;
  Atom clipboard = 0, targets = 0, utf8 = 0, text_atom = 0, plain_utf8 = 0, html = 0, html_format = 0, incr = 0,
       property = 0;
  int wake_fd = -1;
  // Largest payload that is served or accepted by set(). connect() sets it from both
  // kMaxClipboardBytes and the server's request limit.
  size_t max_transfer = 0;

  std::mutex m;
  bool stop = false;
  // Content we offer while we own the clipboard.
  bool own = false;
  std::string offered_html, offered_text;
  // A queued set(); done carries the outcome back to the blocked caller.
  struct SetOp {
    std::string html, text;
    std::promise<std::expected<void, std::string>> done;
  };
  // A queued read of one target atom; done carries the bytes, or nothing.
  struct ReadOp {
    Atom target;
    std::promise<std::optional<std::string>> done;
  };
  std::deque<SetOp> sets;
  std::deque<ReadOp> reads;
  std::thread thread;

  // Owner-thread state of the read in flight.
  std::optional<ReadOp> reading;
  std::chrono::steady_clock::time_point read_deadline;

  // Adding one to the eventfd counter makes it readable, which ends the owner thread's poll; run()
  // drains the counter again.
  void wake() {
    const uint64_t one = 1;
    (void)!::write(wake_fd, &one, sizeof one);
  }

  // Answers one SelectionRequest from another program. reply.property stays None, which means
  // refusal, unless a property was written, and that happens only while we own CLIPBOARD and the
  // target is one we offer.
  void serve(const XSelectionRequestEvent& req) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = req.display;
    reply.requestor = req.requestor;
    reply.selection = req.selection;
    reply.target = req.target;
    reply.time = req.time;
    reply.property = None;
    // A requestor that names no property gets the data in a property named after the target.
    const Atom prop = req.property != None ? req.property : req.target;
    std::lock_guard lock(m);
    if (own && req.selection == clipboard) {
      const std::string* data = nullptr;
      std::string wrapped;
      Atom type = None;
      if (req.target == targets) {
        const Atom list[] = {targets, html, html_format, utf8, plain_utf8, text_atom};
        XChangeProperty(dpy, req.requestor, prop, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list), static_cast<int>(std::size(list)));
        reply.property = prop;
      } else if (req.target == html) {
        // text/html gets the wrapper and markers but no header; "HTML Format" gets the full layout
        // with offsets.
        wrapped = "<html><body>\r\n" + std::string(kStartMarker) + offered_html + std::string(kEndMarker) +
                  "\r\n</body>\r\n</html>";
        data = &wrapped;
        type = html;
      } else if (req.target == html_format) {
        wrapped = html_format_wrap(offered_html);
        data = &wrapped;
        type = html_format;
      } else if (req.target == utf8 || req.target == plain_utf8 || req.target == text_atom) {
        data = &offered_text;
        // TEXT is answered with data typed UTF8_STRING; the other two text targets keep their own
        // type.
        type = req.target == text_atom ? utf8 : req.target;
      }
      // Content over max_transfer would not fit into one request, so it is refused rather than
      // sent in pieces.
      if (data != nullptr && data->size() <= max_transfer) {
        XChangeProperty(dpy, req.requestor, prop, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
        reply.property = prop;
      }
    }
    // The notification is sent in every case, so the requestor never waits on a refusal.
    XSendEvent(dpy, req.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(dpy);
  }

  // Reads the transfer property in chunks of up to 1 << 20 four-byte units, which is how
  // XGetWindowProperty counts offsets and lengths, and deletes it once all of it is read. Returns
  // nothing on an X error, an INCR transfer, a format other than 8, or a total over
  // kMaxClipboardBytes.
  std::optional<std::string> fetch_property() {
    std::string out;
    long offset = 0;
    for (;;) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(dpy, win, property, offset, 1 << 20, False, AnyPropertyType, &type, &format, &count, &after,
                             &data) != Success) {
        return std::nullopt;
      }
      // Xlib hands format-32 items back as longs, so each one takes sizeof(long) bytes.
      const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(format == 32 ? sizeof(long) : format / 8);
      bool ok = type != incr && format == 8 && out.size() + bytes <= kMaxClipboardBytes;
      if (ok && data != nullptr) out.append(reinterpret_cast<const char*>(data), bytes);
      if (data != nullptr) XFree(data);
      if (!ok) return std::nullopt;
      if (after == 0) break;
      // The offset advances in four-byte units: a 4 MiB chunk moves it by 1 << 20.
      offset += static_cast<long>(count / 4);
    }
    XDeleteProperty(dpy, win, property);
    return out;
  }

  // The owner thread's loop starts queued sets and reads under the lock, flushes, and handles
  // every pending event. It then expires a late read and sleeps in poll until the display
  // connection or the eventfd is readable.
  void run() {
    const int xfd = ConnectionNumber(dpy);
    for (;;) {
      // Start queued work.
      {
        std::unique_lock lock(m);
        if (stop) break;
        while (!sets.empty()) {
          SetOp op = std::move(sets.front());
          sets.pop_front();
          // Each set claims CLIPBOARD anew; the owner query after it is a round trip that shows
          // whether the claim held.
          XSetSelectionOwner(dpy, clipboard, win, CurrentTime);
          if (XGetSelectionOwner(dpy, clipboard) == win) {
            own = true;
            offered_html = std::move(op.html);
            offered_text = std::move(op.text);
            op.done.set_value({});
          } else {
            op.done.set_value(std::unexpected(std::string(kHeldByOther)));
          }
        }
        // Only one read is in flight at a time, because a reply is recognised only as a
        // SelectionNotify on our window; further reads wait in the queue.
        while (!reading && !reads.empty()) {
          ReadOp op = std::move(reads.front());
          reads.pop_front();
          // The server knows the owner at once; our SelectionClear may still be on its way.
          if (own && XGetSelectionOwner(dpy, clipboard) != win) {
            own = false;
            offered_html.clear();
            offered_text.clear();
          }
          // While we own the clipboard, reads are answered from the offered strings without asking
          // the server. HTML comes back in the same wrapped layout that others' HTML is turned
          // into; any other target gets the plain text.
          if (own) {
            std::optional<std::string> v;
            if (op.target == html) v = html_format_wrap(offered_html);
            else v = offered_text;
            op.done.set_value(std::move(v));
            continue;
          }
          // With no owner at all there is nothing to convert, so the read ends empty at once.
          if (XGetSelectionOwner(dpy, clipboard) == None) {
            op.done.set_value(std::nullopt);
            continue;
          }
          // The owner is asked to write the target into our property; its answer arrives as a
          // SelectionNotify and is fetched below.
          XConvertSelection(dpy, clipboard, op.target, property, win, CurrentTime);
          reading = std::move(op);
          // The deadline counts from when the request goes out, not from when the read was queued.
          read_deadline = std::chrono::steady_clock::now() + kClipboardReadTimeout;
        }
      }
      // Sends the requests made above to the server before the thread handles events or waits.
      XFlush(dpy);
      while (XPending(dpy) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == SelectionRequest) {
          serve(ev.xselectionrequest);
        } else if (ev.type == SelectionClear && ev.xselectionclear.selection == clipboard) {
          std::lock_guard lock(m);
          own = false;
          offered_html.clear();
          offered_text.clear();
        } else if (ev.type == SelectionNotify && reading && ev.xselection.selection == clipboard) {
          std::optional<std::string> v;
          if (ev.xselection.property != None) v = fetch_property();
          // HTML is normalised into the "HTML Format" layout; text must be valid UTF-8 or it
          // becomes nothing.
          if (v && reading->target == html) v = html_format_from_clipboard(*v);
          else if (v && !core::utf8_valid(*v)) v.reset();
          reading->done.set_value(std::move(v));
          reading.reset();
        }
      }
      // A read left unanswered within kClipboardReadTimeout ends empty, so its caller is released.
      if (reading && std::chrono::steady_clock::now() >= read_deadline) {
        reading->done.set_value(std::nullopt);
        reading.reset();
      }
      // Sleep until the display or the UI thread has something.
      pollfd fds[2] = {{xfd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
      // While a read is in flight, poll wakes every 50 ms to check the deadline; otherwise it
      // wakes every second. Reading the nonblocking eventfd resets its counter, however many wakes
      // have piled up.
      if (::poll(fds, 2, reading ? 50 : 1000) > 0 && (fds[1].revents & POLLIN)) {
        uint64_t n = 0;
        (void)!::read(wake_fd, &n, sizeof n);
      }
    }
    // Nobody waits forever on a closed clipboard.
    std::lock_guard lock(m);
    // Pending sets get an error and pending reads get nothing, so callers blocked in set(), html()
    // or text() return.
    for (auto& op : sets) op.done.set_value(std::unexpected(std::string("Unknown error while interacting with the clipboard: closed")));
    for (auto& op : reads) op.done.set_value(std::nullopt);
    if (reading) reading->done.set_value(std::nullopt);
  }
};

// Opens the display, creates an unmapped 1x1 window that owns the selection and receives
// transfers, interns the atoms, sizes max_transfer and starts the owner thread. A failure at any
// of these steps frees what was made and returns null.
std::shared_ptr<X11Clipboard> X11Clipboard::connect(const char* display) {
  auto impl = std::make_unique<Impl>();
  impl->dpy = XOpenDisplay(display);
  if (impl->dpy == nullptr) return nullptr;
  Display* d = impl->dpy;
  impl->win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  auto atom = [&](const char* name) { return XInternAtom(d, name, False); };
  impl->clipboard = atom("CLIPBOARD");
  impl->targets = atom("TARGETS");
  impl->utf8 = atom("UTF8_STRING");
  impl->text_atom = atom("TEXT");
  impl->plain_utf8 = atom("text/plain;charset=utf-8");
  impl->html = atom("text/html");
  impl->html_format = atom("HTML Format");
  impl->incr = atom("INCR");
  impl->property = atom("TABRYN_CLIPBOARD");
  long max_request = XExtendedMaxRequestSize(d);
  // XExtendedMaxRequestSize gives zero without the big-requests extension, so the core limit
  // applies. For example, 65535 units gives 65535 * 4 - 1024 = 261116 bytes.
  if (max_request == 0) max_request = XMaxRequestSize(d);
  // Request sizes are in four-byte units; a margin leaves room for the request's own header.
  impl->max_transfer = std::min<size_t>(kMaxClipboardBytes, static_cast<size_t>(max_request) * 4 - 1024);
  impl->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->wake_fd < 0) {
    XCloseDisplay(d);
    return nullptr;
  }
  XFlush(d);
  // The thread keeps a raw pointer. The Impl stays at the same address when its unique_ptr moves
  // into the X11Clipboard, and the destructor joins the thread before the Impl goes.
  Impl* raw = impl.get();
  try {
    raw->thread = std::thread([raw] { raw->run(); });
  } catch (const std::system_error&) {
    close(raw->wake_fd);
    XCloseDisplay(d);
    return nullptr;
  }
  return std::shared_ptr<X11Clipboard>(new X11Clipboard(std::move(impl)));
}

X11Clipboard::X11Clipboard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// stop is set under the lock, then the thread is woken and joined before the window, display and
// eventfd are released, since the thread uses all three until it exits.
X11Clipboard::~X11Clipboard() {
  {
    std::lock_guard lock(impl_->m);
    impl_->stop = true;
  }
  impl_->wake();
  if (impl_->thread.joinable()) impl_->thread.join();
  XDestroyWindow(impl_->dpy, impl_->win);
  XCloseDisplay(impl_->dpy);
  close(impl_->wake_fd);
}

// Oversized content is refused here before it is queued; otherwise the call blocks until the owner
// thread has tried to take the clipboard.
std::expected<void, std::string> X11Clipboard::set(std::string html_fragment, std::string text) {
  if (html_fragment.size() > impl_->max_transfer || text.size() > impl_->max_transfer)
    return std::unexpected(std::string(
        "The image or the text that was about the be transferred to/from the clipboard could not be converted to the "
        "appropriate format."));
  std::future<std::expected<void, std::string>> done;
  {
    std::lock_guard lock(impl_->m);
    impl_->sets.push_back({std::move(html_fragment), std::move(text), {}});
    done = impl_->sets.back().done.get_future();
  }
  impl_->wake();
  return done.get();
}

namespace {
// Queues a read of target and blocks until the owner thread answers. The time a read spends
// waiting behind other queued reads is not bounded by the read timeout.
std::optional<std::string> wait_read(X11Clipboard::Impl& impl, Atom target) {
  std::future<std::optional<std::string>> done;
  {
    std::lock_guard lock(impl.m);
    impl.reads.push_back({target, {}});
    done = impl.reads.back().done.get_future();
  }
  impl.wake();
  return done.get();
}
}  // namespace

std::optional<std::string> X11Clipboard::html() { return wait_read(*impl_, impl_->html); }

// An empty text, including our own empty offer, reads as nothing.
std::optional<std::string> X11Clipboard::text() {
  auto t = wait_read(*impl_, impl_->utf8);
  if (t && t->empty()) return std::nullopt;
  return t;
}

}  // namespace tabryn::app
