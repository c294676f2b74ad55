// The control-channel client over POSIX sockets. Only loopback addresses are dialled: the channel
// runs commands without any authentication, so it must never leave the machine. A request that was
// written is never sent again, since the program may already be running it.
#include "tabryn/mcp/app_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tabryn/core/text.h"
#include "tabryn/jsonfmt/value_text.h"

namespace tabryn {

namespace {

std::string errno_text(int e) { return std::strerror(e); }

// A port text as app_address accepts it: optional "+", decimal digits only, at most 65535.
std::optional<uint16_t> parse_port(std::string_view s) {
  // A leading "+" is dropped before the digit check, so "+7979" yields 7979; a lone "+" leaves the
  // text empty and is refused.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint32_t>(c - '0');
    // The bound is checked after every digit, so v never goes past 655359 and cannot overflow;
    // "70000" fails at its fifth digit, while "0" is accepted.
    if (v > 65535) return std::nullopt;
  }
  return static_cast<uint16_t>(v);
}

bool is_loopback(const sockaddr* sa) {
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
    // Bytes 12 to 15 of a mapped address hold the IPv4 address, so byte 12 is its first octet.
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) return in6->sin6_addr.s6_addr[12] == 127;
  }
  return false;
}

// Used only to name a refused address in an error message; it returns "?" when getnameinfo cannot
// format the address.
std::string numeric_host(const sockaddr* sa, socklen_t len) {
  char host[NI_MAXHOST] = {};
  if (getnameinfo(sa, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return "?";
  return host;
}

// Connects `fd` within `timeout`; 0 or an errno value (ETIMEDOUT when the time ran out).
int connect_within(int fd, const sockaddr* sa, socklen_t len, std::chrono::milliseconds timeout) {
  // The socket is made non-blocking so connect returns at once with EINPROGRESS and poll can bound
  // the wait. The saved flags are restored at the end, so later send and recv block again, limited
  // only by the socket timeouts.
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return errno;
  int rc = ::connect(fd, sa, len);
  if (rc != 0 && errno != EINPROGRESS) return errno;
  if (rc != 0) {
    pollfd p{fd, POLLOUT, 0};
    int n;
    do {
      // An interrupted poll is retried with the full timeout again, so signals can stretch the
      // total wait beyond timeout.
      n = poll(&p, 1, static_cast<int>(timeout.count()));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    if (n == 0) return ETIMEDOUT;
    int err = 0;
    socklen_t el = sizeof err;
    // Writability only says that the attempt finished. SO_ERROR tells whether it succeeded, e.g.
    // ECONNREFUSED when nothing listens on the port.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &el) != 0) return errno;
    if (err != 0) return err;
  }
  if (fcntl(fd, F_SETFL, flags) < 0) return errno;
  return 0;
}

// Splits milliseconds into seconds and microseconds: 2500 ms gives tv_sec 2 and tv_usec 500000.
timeval to_timeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  return tv;
}

}  // namespace

AppConnection::~AppConnection() { close(); }

std::string AppConnection::describe() const { return mcp::app_describe(*this); }

// Unread bytes belong to the old socket and would be taken as the next reply, so the buffer is
// emptied together with the descriptor. A second close does nothing more, since fd_ is then -1.
void AppConnection::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}

std::expected<void, std::string> AppConnection::connect() {
  // Any earlier socket is dropped first, so a failed connect leaves fd_ at -1 and the next
  // exchange tries again.
  close();
  std::string host;
  std::string port;
  if (auto colon = address_.rfind(':'); colon != std::string::npos) {
    host = address_.substr(0, colon);
    port = address_.substr(colon + 1);
  } else {
    host = address_;
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // A valid port is rewritten in plain form, so "+07979" becomes "7979"; other text is left for
  // getaddrinfo to read as a service name.
  if (auto p = parse_port(port)) port = std::to_string(*p);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (host.empty() || port.empty()) return std::unexpected("cannot resolve " + address_);
  // EAI_SYSTEM means the reason is held in errno rather than in the getaddrinfo code.
  if (int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    return std::unexpected(std::string(rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc)));
  }
  if (found == nullptr) return std::unexpected("cannot resolve " + address_);

  std::string last_error;
  // Candidates are tried in resolver order, and the first one that connects wins. The message of
  // the latest failure is kept for when none does.
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (!is_loopback(a->ai_addr)) {
      last_error = numeric_host(a->ai_addr, a->ai_addrlen) +
                   " is not a loopback address; the control channel is only reached on this machine";
      continue;
    }
    int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      last_error = errno_text(errno);
      continue;
    }
    if (int err = connect_within(fd, a->ai_addr, a->ai_addrlen, connect_timeout); err != 0) {
      last_error = err == ETIMEDOUT ? "connection timed out" : errno_text(err);
      ::close(fd);
      continue;
    }
    int one = 1;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval tv = to_timeval(io_timeout);
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    (void)setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    fd_ = fd;
    break;
  }
  freeaddrinfo(found);
  // found is freed on every path after a successful getaddrinfo, including the one that broke out
  // of the loop.
  if (fd_ < 0) return std::unexpected(last_error.empty() ? "cannot resolve " + address_ : last_error);
  return {};
}

// Whether the program has closed the connection (or sent bytes nobody asked for), checked before a
// request is written so that a stale connection is replaced before anything is sent on it.
bool AppConnection::peer_closed() const {
  // Leftover buffered bytes arrived without a request, so the connection counts as out of step.
  if (!buffer_.empty()) return true;
  pollfd p{fd_, POLLIN, 0};
  // A zero timeout makes this an instant check: nothing readable means the connection is taken as
  // alive.
  if (poll(&p, 1, 0) <= 0) return false;
  if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return true;
  char c;
  // MSG_PEEK leaves the byte in the socket. A result of 0 means end of stream and 1 a stray byte;
  // the final return handles both.
  ssize_t n = recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  // A transient error tells nothing about the peer, so the connection is kept.
  if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
  return true;  // end of stream, or a stray line that would put every later reply out of step
}

std::expected<std::string, AppIoError> AppConnection::read_line() {
  // scanned marks how far the buffer has already been searched, so the bytes of each chunk are
  // searched for a newline only once.
  size_t scanned = 0;
  char chunk[65536];
  for (;;) {
    if (auto nl = buffer_.find('\n', scanned); nl != std::string::npos) {
      // The returned line keeps its newline; bytes after it stay buffered for the next call.
      std::string line = buffer_.substr(0, nl + 1);
      buffer_.erase(0, nl + 1);
      return line;
    }
    scanned = buffer_.size();
    // A reply longer than kMaxReplyLine without a newline is handed back in pieces of exactly
    // kMaxReplyLine bytes, with the rest coming on later calls.
    if (buffer_.size() >= mcp::kMaxReplyLine) {
      std::string line = buffer_.substr(0, mcp::kMaxReplyLine);
      buffer_.erase(0, mcp::kMaxReplyLine);
      return line;
    }
    // Reading no more than the room left under the cap keeps this loop from growing the buffer
    // past kMaxReplyLine.
    size_t want = std::min(sizeof chunk, mcp::kMaxReplyLine - buffer_.size());
    ssize_t n = recv(fd_, chunk, want, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      std::string text = (e == EAGAIN || e == EWOULDBLOCK) ? "timed out waiting for the reply" : errno_text(e);
      // Every read failure is marked as coming after the request was written, since exchange calls
      // read_line only once the whole line was sent.
      return std::unexpected(AppIoError{std::move(text), true});
    }
    if (n == 0) {
      if (buffer_.empty()) return std::unexpected(AppIoError{"control channel closed", true});
      return std::exchange(buffer_, {});  // a last line without its newline
    }
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

std::expected<std::string, AppIoError> AppConnection::exchange(std::string_view request_line) {
  // A missing or stale socket is replaced before writing. A failed connect is marked as not
  // written, so the caller may send again.
  if (fd_ < 0 || peer_closed()) {
    if (auto c = connect(); !c) return std::unexpected(AppIoError{c.error(), false});
  }
  std::string out(request_line);
  // The newline frames the request, one JSON text per line.
  out.push_back('\n');
  size_t sent = 0;
  while (sent < out.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that
    // would end the process. The loop carries on after partial sends.
    ssize_t n = send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      std::string text = (e == EAGAIN || e == EWOULDBLOCK) ? "timed out sending the request" : errno_text(e);
      // Only a failure before any byte left counts as unwritten; once part of the line went out,
      // the program may already have it.
      return std::unexpected(AppIoError{std::move(text), sent > 0});
    }
    sent += static_cast<size_t>(n);
  }
  auto line = read_line();
  if (!line) return line;
  // A reply that is not valid UTF-8 is refused and counted as written.
  if (!core::utf8_valid(*line)) return std::unexpected(AppIoError{"stream did not contain valid UTF-8", true});
  return line;
}

namespace mcp {

std::string app_describe(const AppConnection& connection) {
  return "connected to the Tabryn app at " + connection.address();
}

std::optional<uint16_t> parse_app_port(std::string_view argument) { return parse_port(argument); }

std::string app_address(std::string_view argument) {
  if (parse_port(argument)) return "127.0.0.1:" + std::string(argument);
  return std::string(argument);
}

std::expected<std::unique_ptr<AppConnection>, std::string> connect_app(const std::string& address) {
  auto conn = std::make_unique<AppConnection>(address);
  // Connecting at once reports a bad address at start rather than at the first call.
  if (auto c = conn->connect(); !c) return std::unexpected(c.error());
  return conn;
}

// An accepted reply is {"ok":true,"result":...}, where a missing result gives null, and "ok":true
// wins even when "error" is also present. A reply whose "error" holds a string fails with that
// text. Anything else, including "ok":false with no error text, fails with "unknown error".
std::expected<nlohmann::json, std::string> reply_outcome(std::string_view line) {
  auto parsed = json::parse_json(core::trim_white_space(line));
  if (!parsed) return std::unexpected("bad reply from app: " + parsed.error().text());
  const nlohmann::json& reply = *parsed;
  if (reply.is_object()) {
    if (auto ok = reply.find("ok"); ok != reply.end() && ok->is_boolean() && ok->get<bool>()) {
      auto result = reply.find("result");
      return result == reply.end() ? nlohmann::json(nullptr) : *result;
    }
    if (auto err = reply.find("error"); err != reply.end() && err->is_string())
      return std::unexpected(err->get<std::string>());
  }
  return std::unexpected(std::string("unknown error"));
}

std::expected<nlohmann::json, std::string> app_call(AppConnection& connection, std::string_view method,
                                                    nlohmann::json params) {
  nlohmann::json request = nlohmann::json::object();
  // Each call takes a fresh request id. The token is added only when one is set.
  request["id"] = connection.take_request_id();
  request["method"] = std::string(method);
  request["params"] = std::move(params);
  if (!connection.token.empty()) request["token"] = connection.token;
  const std::string line = json::to_compact_text(request);

  auto reply = connection.exchange(line);
  if (!reply) {
    // Closing after any failure clears the socket and the buffer, so the retry or the next call
    // starts with a fresh connect.
    connection.close();
    // Only a request that never went out is sent again; one that was written may be running.
    if (!reply.error().request_written) {
      reply = connection.exchange(line);
      if (!reply) connection.close();
    }
    if (!reply) return std::unexpected("Tabryn app at " + connection.address() + " is not reachable: " + reply.error().text);
  }
  // The reply text is parsed as JSON and split into result or error by reply_outcome.
  return reply_outcome(*reply);
}

}  // namespace mcp

std::expected<nlohmann::json, std::string> AppConnection::call(std::string_view method, nlohmann::json params) {
  return mcp::app_call(*this, method, std::move(params));
}

}  // namespace tabryn
