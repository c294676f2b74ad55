// The server loop over two file descriptors. A line is checked for UTF-8 and measured while it is
// read: once it passes the message limit (with some room for white space around the message) its
// bytes are dropped up to the newline, so a client cannot make the server hold an unbounded line.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/mcp/server.h"
#include "utf8_stream.h"

namespace tabryn::mcp {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kMaxKeptLine = kMaxMessageBytes + kLineSlackBytes;

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

struct Line {
  std::string bytes;  // without leading ASCII white space
  bool too_long = false;
  bool valid_utf8 = true;
};

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd), buf_(kReadChunk, '\0') {}

  // true with a line, false at the end of input; an error text when reading fails.
  std::expected<bool, std::string> next(Line& line) {
    line.bytes.clear();
    line.too_long = false;
    utf8_.reset();
    bool any = false;
    bool leading = true;
    for (;;) {
      if (pos_ == len_) {
        ssize_t n = ::read(fd_, buf_.data(), buf_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
        if (n == 0) break;
        pos_ = 0;
        len_ = static_cast<size_t>(n);
      }
      const char* start = buf_.data() + pos_;
      const void* nl = std::memchr(start, '\n', len_ - pos_);
      size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) + 1 : len_ - pos_;
      std::string_view piece(start, take);
      pos_ += take;
      any = true;
      utf8_.feed(piece);
      if (leading) {
        size_t skip = 0;
        while (skip < piece.size() && ascii_space(piece[skip])) ++skip;
        piece.remove_prefix(skip);
        if (!piece.empty()) leading = false;
      }
      if (!line.too_long) {
        if (line.bytes.size() + piece.size() > kMaxKeptLine) {
          line.too_long = true;
          line.bytes.clear();
        } else {
          line.bytes.append(piece);
        }
      }
      if (nl) break;
    }
    line.valid_utf8 = utf8_.valid();
    return any;
  }

 private:
  int fd_;
  std::string buf_;
  size_t pos_ = 0;
  size_t len_ = 0;
  detail::Utf8Stream utf8_;
};

std::expected<void, std::string> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> serve_fds(McpBackend& backend, int in_fd, int out_fd) {
  LineReader reader(in_fd);
  Line line;
  for (;;) {
    auto got = reader.next(line);
    if (!got) return std::unexpected(got.error());
    if (!*got) return {};
    std::optional<std::string> reply;
    if (!line.valid_utf8) {
      reply = json::to_compact_text(error_reply(nullptr, -32700, "message is not valid UTF-8"));
    } else if (line.too_long) {
      reply = json::to_compact_text(error_reply(nullptr, -32600, "message too large (16 MB max)"));
    } else {
      reply = handle_line(backend, line.bytes);
    }
    if (!reply) continue;
    reply->push_back('\n');
    if (auto w = write_all(out_fd, *reply); !w) return w;
  }
}

std::expected<void, std::string> serve_stdio(McpBackend& backend) { return serve_fds(backend, 0, 1); }

}  // namespace tabryn::mcp
