// A control-channel stand-in for tests: listens on 127.0.0.1 at a free port and answers each request
// line through a handler, one connection at a time. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tabryn::mcp::testing {

// What the handler returns for one request line. A reply with no `line` also ends the connection,
// because serve returns whenever `line` is empty.
struct ServerReply {
  std::optional<std::string> line;  // written with a newline; none: no reply
  bool close_after = false;         // close the connection after this request
};

// The accept loop runs on its own thread from construction until destruction. The handler is
// called on that thread, so anything it shares with the test body needs its own synchronization.
// The recorded lines are guarded by `mu_` for the same reason.
class LoopbackServer {
 public:
  using Handler = std::function<ServerReply(const std::string& request_line)>;

  explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port. getsockname below reads the chosen port back,
    // converting it from network byte order.
    a.sin_port = 0;
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_fd_, 8);
    socklen_t len = sizeof a;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // The thread starts last, after `port_` is set, so port() is already valid when the
    // constructor returns.
    thread_ = std::thread([this] { run(); });
  }
  // Setting `stop_` ends both loops within about one 50 ms poll, since each loop checks the flag
  // after every poll timeout. Joining before closing `listen_fd_` keeps the thread from polling a
  // closed descriptor.
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_fd_);
  }

  uint16_t port() const { return port_; }
  // Returns a copy taken under the lock, because the server thread may be appending at the same
  // moment.
  std::vector<std::string> lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }
  int connections() const { return connections_; }

 private:
  // Waits up to 50 ms for `fd` to become readable.
  bool readable(int fd) const {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 50) > 0;
  }

  // Connections are served one at a time: a second client waits in the backlog of 8 until serve
  // returns and its descriptor is closed.
  void run() {
    while (!stop_) {
      if (!readable(listen_fd_)) continue;
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections_;
      serve(fd);
      ::close(fd);
    }
  }

  // Lines already in the buffer are handled before any further recv, so two requests that arrive
  // in one chunk are each recorded and answered. A partial line waits for more bytes. The function
  // returns when the peer closes or errors (n <= 0) or when the reply says to stop.
  void serve(int fd) {
    std::string buf;
    char chunk[4096];
    while (!stop_) {
      if (auto nl = buf.find('\n'); nl != std::string::npos) {
        std::string line = buf.substr(0, nl);
        buf.erase(0, nl + 1);
        {
          std::lock_guard lock(mu_);
          lines_.push_back(line);
        }
        ServerReply reply = handler_(line);
        if (reply.line) {
          std::string out = *reply.line + "\n";
          (void)::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        }
        // Example: the handler returns {"{}", false}, so "{}\n" is sent and the loop goes on; with
        // {nullopt, false}, nothing is sent and the connection is closed.
        if (reply.close_after || !reply.line) return;
        continue;
      }
      if (!readable(fd)) continue;
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      buf.append(chunk, static_cast<size_t>(n));
    }
  }

  Handler handler_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  // Atomic because the destructor writes it on the test thread while run and serve read it.
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  // Declared mutable so the const lines() can lock it.
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

}  // namespace tabryn::mcp::testing
