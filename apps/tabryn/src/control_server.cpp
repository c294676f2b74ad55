// One thread accepts; one thread per connection reads a line, waits for the UI's answer and writes
// it, so a connection never has two requests outstanding and its replies keep the request order.
#include "control_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "logging.h"
#include "tabryn/core/text.h"
#include "tabryn/core/thread_name.h"
#include "tabryn/jsonfmt/value_text.h"
#include "tabryn/mcp/control_token.h"

namespace tabryn::app::control_server {

namespace {

constexpr std::string_view kTarget = "tabryn::control_server";

// State the acceptor and every connection thread share through one shared_ptr, so it outlives
// start's return. It holds the UI channel sender, the repaint hook, the expected token, the reply
// wait limit and the live connection count.
struct Shared {
  core::Sender<ui::ControlRequest> sender;
  ui::RepaintHandle repaint;
  std::string token;
  std::chrono::milliseconds reply_timeout;
  std::atomic<size_t> connections{0};
};

// send may write only part of the text, so the loop resumes at the offset, and EINTR retries.
// MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. False means the
// connection can't be written any more.
bool write_all(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The trailing newline makes each error reply exactly one line on the wire.
std::string error_line(std::string_view text) {
  nlohmann::json j = nlohmann::json::object();
  j["error"] = std::string(text);
  j["ok"] = false;
  return json::to_compact_text(j) + "\n";
}

// Reads lines through a fixed buffer. A line past the limit is dropped byte by byte as it arrives,
// so a client cannot make the program hold more than the limit.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  enum class Status { Line, TooLong, End };

  // Bytes left from the previous recv are consumed first, so several lines from one read come out
  // one per call. Once a line would pass kMaxRequestBytes + 1 bytes, its memory is freed and the
  // rest up to the newline is skipped. The extra byte allows a trailing \r, which finish strips
  // before the final size check.
  Status next(std::string& line) {
    line.clear();
    bool too_long = false;
    for (;;) {
      while (pos_ < len_) {
        const char* start = buf_ + pos_;
        const char* nl = static_cast<const char*>(std::memchr(start, '\n', len_ - pos_));
        size_t take = nl ? static_cast<size_t>(nl - start) : len_ - pos_;
        if (!too_long) {
          if (line.size() + take > kMaxRequestBytes + 1) {
            too_long = true;
            line.clear();
            line.shrink_to_fit();
          } else {
            line.append(start, take);
          }
        }
        pos_ += take;
        if (nl) {
          ++pos_;
          return finish(line, too_long);
        }
      }
      // recv runs only after the buffer is used up. End of stream or an error ends the line in
      // hand, and a last line without a newline still counts, with no \r stripped.
      ssize_t n = ::recv(fd_, buf_, sizeof buf_, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Clearing pos_ and len_ makes a later call read again rather than replay old bytes.
        pos_ = len_ = 0;
        if (too_long) return Status::TooLong;
        return line.empty() ? Status::End : finish_last(line);
      }
      pos_ = 0;
      len_ = static_cast<size_t>(n);
    }
  }

 private:
  Status finish(std::string& line, bool too_long) {
    if (too_long) return Status::TooLong;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line.size() > kMaxRequestBytes ? Status::TooLong : Status::Line;
  }
  Status finish_last(std::string& line) { return line.size() > kMaxRequestBytes ? Status::TooLong : Status::Line; }

  int fd_;
  char buf_[kReadBufferBytes];
  size_t pos_ = 0;
  size_t len_ = 0;
};

// Each request is answered before the next line is read. Too-long and invalid-JSON lines get an
// error line and reading goes on, while invalid UTF-8 ends the connection without a reply. A wrong
// token gets one unauthorized reply and then ends it, as does a failed write or a refused send to
// the UI.
void serve_connection(std::shared_ptr<Shared> shared, int fd) {
  core::set_thread_name("control-conn");
  // Heap allocation keeps the reader's kReadBufferBytes array off the thread's stack.
  auto reader = std::make_unique<LineReader>(fd);
  std::string line;
  for (;;) {
    auto status = reader->next(line);
    if (status == LineReader::Status::End) break;
    if (status == LineReader::Status::TooLong) {
      (void)write_all(fd, error_line("request too large"));
      continue;
    }
    if (!core::utf8_valid(line)) break;
    nlohmann::json id;
    nlohmann::json params;
    ParsedLine parsed = parse_line(line, id, params);
    if (parsed.kind == ParsedLine::Kind::Blank) continue;
    if (parsed.kind == ParsedLine::Kind::InvalidJson) {
      (void)write_all(fd, parsed.error);
      continue;
    }
    std::string method = std::move(parsed.method);
    // The token is checked on every request, not once per connection.
    if (!control_token::tokens_equal(parsed.token, shared->token)) {
      logging::warn(kTarget, "control request without the right token; connection closed");
      (void)write_all(fd, reply_line(nlohmann::json{{"error", kUnauthorized}, {"ok", false}}, id));
      break;
    }
    // Each request carries its own reply channel, so the UI's answer comes back to this thread
    // only.
    auto [tx, rx] = core::make_channel<nlohmann::json>();
    if (!shared->sender.send(ui::ControlRequest{std::move(tx), std::move(method), std::move(params)})) break;
    if (shared->repaint) shared->repaint();
    nlohmann::json reply;
    // Anything other than a value within reply_timeout becomes a timed-out error, and it is still
    // sent with the request's id.
    if (rx.recv_for(reply, shared->reply_timeout) != core::RecvStatus::Value)
      reply = nlohmann::json{{"error", kTimedOut}, {"ok", false}};
    if (!write_all(fd, reply_line(std::move(reply), id))) break;
  }
  ::close(fd);
  // The count drops only after the socket is closed, so a slot stays taken until its descriptor is
  // released.
  shared->connections.fetch_sub(1);
}

// Runs for the life of the process and never closes the listener. Out of descriptors, it sleeps 50
// ms before retrying instead of spinning, and other accept errors retry at once.
void accept_loop(std::shared_ptr<Shared> shared, int listener) {
  core::set_thread_name("control");
  for (;;) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    // fetch_add reserves a slot first. When the count was already at kMaxConnections, the slot is
    // returned and the socket is closed with no reply.
    if (shared->connections.fetch_add(1) >= kMaxConnections) {
      shared->connections.fetch_sub(1);
      ::close(fd);
      continue;
    }
    // TCP_NODELAY sends each short reply line at once instead of holding it to merge with later
    // data.
    int one = 1;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    try {
      std::thread(serve_connection, shared, fd).detach();
    } catch (const std::system_error&) {
      ::close(fd);
      // If the thread can't start, the slot reserved above is returned.
      shared->connections.fetch_sub(1);
    }
  }
}

}  // namespace

// id is reset to null and params to an empty object first, so a blank or invalid line leaves those
// values. Any valid JSON is a Request; a non-object keeps the defaults and an empty method. Only
// string method and token fields are taken, while id and params keep whatever type they have.
ParsedLine parse_line(std::string_view line, nlohmann::json& id, nlohmann::json& params) {
  ParsedLine out;
  id = nullptr;
  params = nlohmann::json::object();
  if (core::trim_white_space(line).empty()) return out;
  auto parsed = json::parse_json(line);
  if (!parsed) {
    out.kind = ParsedLine::Kind::InvalidJson;
    out.error = error_line("invalid JSON: " + parsed.error().text());
    return out;
  }
  out.kind = ParsedLine::Kind::Request;
  if (parsed->is_object()) {
    if (auto it = parsed->find("id"); it != parsed->end()) id = std::move(*it);
    if (auto it = parsed->find("method"); it != parsed->end() && it->is_string()) out.method = it->get<std::string>();
    if (auto it = parsed->find("params"); it != parsed->end()) params = std::move(*it);
    if (auto it = parsed->find("token"); it != parsed->end() && it->is_string()) out.token = it->get<std::string>();
  }
  return out;
}

std::string reply_line(nlohmann::json reply, const nlohmann::json& id) {
  // The id is attached only to object replies, overwriting any id already there. A non-object
  // reply is written as it is.
  if (reply.is_object()) reply["id"] = id;
  return json::to_compact_text(reply) + "\n";
}

std::expected<Started, std::string> start(uint16_t port, ui::RepaintHandle repaint, std::string token,
                                          std::chrono::milliseconds reply_timeout) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  int one = 1;
  (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    // errno is saved before close, which may change it.
    int e = errno;
    ::close(fd);
    return std::unexpected(std::string(std::strerror(e)));
  }
  socklen_t len = sizeof addr;
  (void)getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // The receiver goes back to the caller to drain the requests, and the sender is shared by every
  // connection thread.
  auto [tx, rx] = core::make_channel<ui::ControlRequest>();
  auto shared = std::make_shared<Shared>();
  shared->sender = std::move(tx);
  shared->repaint = std::move(repaint);
  shared->token = std::move(token);
  shared->reply_timeout = reply_timeout;
  try {
    // If the thread fails to start, the listener is closed here; otherwise the detached acceptor
    // owns it.
    std::thread(accept_loop, shared, fd).detach();
  } catch (const std::system_error& e) {
    ::close(fd);
    return std::unexpected(std::string(e.what()));
  }
  const uint16_t bound = ntohs(addr.sin_port);
  logging::info(kTarget, "control channel listening on 127.0.0.1:{}", bound);
  return Started{std::move(rx), bound};
}

}  // namespace tabryn::app::control_server
