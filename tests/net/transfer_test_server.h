// A small HTTPS server for transfer tests and the transfer benchmark: it
// records each request's headers, streams bodies without holding them, and
// answers with whatever the test asks (a status, a body, a generated body of
// any length, sent slowly), which the service proper cannot do. Also a
// CONNECT proxy on loopback for proxy tests. Header-only so that the
// benchmark can use it too.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "test_ca.h"

namespace transfer_test {

// Depends on the offset alone, so sender and checker compute it separately. The product by itself
// would repeat every 256 bytes; the shifted term changes it every 8192, so byte 0 is 7 but byte
// 8192 is 6. A lost or misplaced block therefore shows up.
inline std::uint8_t pattern_byte(std::uint64_t i) { return std::uint8_t((i * 31 + 7) ^ (i >> 13)); }

struct RecordedRequest {
  std::string method;
  std::string target;
  // A header sent twice keeps its last value.
  std::map<std::string, std::string> headers;  // names in lower case
  // Counts the full body, even beyond what is stored below.
  std::uint64_t body_size = 0;
  std::string body;  // the first MiB
};

struct Answer {
  int status = 200;
  std::string body;
  // Also becomes the Content-Length, so large answers need no memory beyond one piece.
  std::optional<std::uint64_t> generated_size;  // send this many pattern bytes instead of `body`
  std::chrono::milliseconds piece_delay{0};
  // Must be above zero, or the sending loop would make no progress.
  std::size_t piece_bytes = 65536;
};

// A TLS server context with a fresh certificate for "localhost" (its CA in `dir`).
inline SSL_CTX* make_server_context(const std::filesystem::path& dir) {
  // ca_file() later points clients to ca.pem in this same folder, so it must outlive the server's
  // use.
  auto creds = make_server_credentials(dir, "localhost");
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  BIO* cert = BIO_new_mem_buf(creds.cert_pem.data(), int(creds.cert_pem.size()));
  X509* x = PEM_read_bio_X509(cert, nullptr, nullptr, nullptr);
  SSL_CTX_use_certificate(ctx, x);
  // The context holds its own reference to the certificate, and likewise to the key below, so the
  // local ones are released here.
  X509_free(x);
  BIO_free(cert);
  BIO* key = BIO_new_mem_buf(creds.key_pem.data(), int(creds.key_pem.size()));
  EVP_PKEY* k = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
  SSL_CTX_use_PrivateKey(ctx, k);
  EVP_PKEY_free(k);
  BIO_free(key);
  return ctx;
}

// Leaves the port in the address at 0, so the system picks a free one and tests can run side by
// side. The chosen number is returned through port.
inline int listen_loopback(std::uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(fd, 64);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// Collects threads started by an accept loop so that they can be joined at shutdown.
class ThreadSet {
 public:
  void add(std::thread t) {
    std::lock_guard held(lock_);
    threads_.push_back(std::move(t));
  }
  // Takes the list out under the lock and joins outside it, so that add() is never blocked by a
  // slow thread. Threads added after the swap are missed, so the accept thread must be joined
  // first.
  void join_all() {
    std::vector<std::thread> all;
    {
      std::lock_guard held(lock_);
      all.swap(threads_);
    }
    for (auto& t : all) t.join();
  }

 private:
  std::mutex lock_;
  std::vector<std::thread> threads_;
};

// One thread accepts, and each connection gets its own thread, which serves a single request and
// closes.
class TransferTestServer {
 public:
  using Handler = std::function<Answer(const RecordedRequest&)>;

  TransferTestServer() {
    // The server writes to sockets the client may have closed (an abandoned
    // transfer); that must be an error return, not the end of the test.
    ::signal(SIGPIPE, SIG_IGN);
    dir_ = std::filesystem::temp_directory_path() /
           ("kestrune-transfer-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
    ctx_ = make_server_context(dir_);
    listen_fd_ = listen_loopback(port_);
    accept_thread_ = std::thread([this] { accept_loop(); });
  }
  // The order matters. stop_ is set first so that the failing accept ends the loop; the accept
  // thread is joined before the connections so that no new one can appear; the TLS context is
  // freed once nobody uses it.
  ~TransferTestServer() {
    stop_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    accept_thread_.join();
    connections_.join_all();
    SSL_CTX_free(ctx_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::uint16_t port() const { return port_; }
  std::string base_url() const { return "https://localhost:" + std::to_string(port_) + "/ks"; }
  std::string ca_file() const { return (dir_ / "ca.pem").string(); }
  // May be called between requests to change the answers; a request already being answered keeps
  // the handler it copied.
  void on_request(Handler handler) {
    std::lock_guard held(lock_);
    handler_ = std::move(handler);
  }
  // Returns a copy, since connection threads may be adding to the list.
  std::vector<RecordedRequest> requests() const {
    std::lock_guard held(lock_);
    return requests_;
  }

 private:
  void accept_loop() {
    while (!stop_) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (stop_) return;
        continue;
      }
      connections_.add(std::thread([this, fd] { serve(fd); }));
    }
  }

  // Bytes read past the line stay in buffer for the next call, or as the start of the body, so one
  // buffer must be kept for the whole connection. Returns false if the connection ends before a
  // full line.
  static bool read_line(SSL* ssl, std::string& buffer, std::string& line) {
    for (;;) {
      auto at = buffer.find("\r\n");
      if (at != std::string::npos) {
        line = buffer.substr(0, at);
        buffer.erase(0, at + 2);
        return true;
      }
      char chunk[4096];
      int n = SSL_read(ssl, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer.append(chunk, std::size_t(n));
    }
  }

  static bool write_all(SSL* ssl, const char* data, std::size_t size) {
    while (size > 0) {
      // Capped at one MiB because SSL_write takes an int length.
      int n = SSL_write(ssl, data, int(std::min<std::size_t>(size, 1 << 20)));
      if (n <= 0) return false;
      data += n;
      size -= std::size_t(n);
    }
    return true;
  }

  void serve(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) handle(ssl);
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ::close(fd);
  }

  void handle(SSL* ssl) {
    std::string buffer, line;
    RecordedRequest request;
    if (!read_line(ssl, buffer, line)) return;
    // First and last space enclose the target: "GET /ks/media/x HTTP/1.1" gives "/ks/media/x".
    auto sp1 = line.find(' '), sp2 = line.rfind(' ');
    request.method = line.substr(0, sp1);
    request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    while (read_line(ssl, buffer, line) && !line.empty()) {
      auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
      std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      request.headers[name] = value;
    }
    // Without this header the body counts as empty; chunked bodies are not read.
    std::uint64_t length = request.headers.count("content-length") ? std::stoull(request.headers["content-length"]) : 0;
    // Stores the first MiB and counts everything: an upload of 30,000,000 bytes keeps 1,048,576 of
    // them.
    auto keep = [&](const char* data, std::size_t n) {
      if (request.body.size() < (1u << 20))
        request.body.append(data, std::min<std::size_t>(n, (1u << 20) - request.body.size()));
      request.body_size += n;
    };
    // The start of the body may have arrived together with the headers and is already in buffer.
    std::size_t first = std::min<std::uint64_t>(buffer.size(), length);
    keep(buffer.data(), first);
    std::vector<char> chunk(1 << 16);
    while (request.body_size < length) {
      int n = SSL_read(ssl, chunk.data(), int(std::min<std::uint64_t>(chunk.size(), length - request.body_size)));
      // An upload broken off here is never recorded, so requests() lists complete requests only.
      if (n <= 0) return;
      keep(chunk.data(), std::size_t(n));
    }
    Handler handler;
    {
      // Recorded before the answer goes out, so a client that has its answer finds its request in
      // the list. The handler is copied to be called without the lock.
      std::lock_guard held(lock_);
      requests_.push_back(request);
      handler = handler_;
    }
    Answer answer = handler ? handler(request) : Answer{404};
    std::uint64_t size = answer.generated_size.value_or(answer.body.size());
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nContent-Length: " + std::to_string(size) +
                       "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
    if (!write_all(ssl, head.data(), head.size())) return;
    std::vector<char> piece(answer.piece_bytes);
    // Checking stop_ between pieces lets the destructor end a long, slow answer early.
    for (std::uint64_t sent = 0; sent < size && !stop_;) {
      std::size_t n = std::min<std::uint64_t>(piece.size(), size - sent);
      // The pattern is taken at the offset in the whole body, so piece borders leave no trace in
      // it.
      for (std::size_t i = 0; i < n; ++i)
        piece[i] = answer.generated_size ? char(pattern_byte(sent + i)) : answer.body[sent + i];
      if (!write_all(ssl, piece.data(), n)) return;
      sent += n;
      if (answer.piece_delay.count() > 0) std::this_thread::sleep_for(answer.piece_delay);
    }
  }

  std::filesystem::path dir_;
  SSL_CTX* ctx_ = nullptr;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread accept_thread_;
  ThreadSet connections_;
  mutable std::mutex lock_;
  Handler handler_;
  std::vector<RecordedRequest> requests_;
};

// Tunnels "CONNECT host:port" to that port on 127.0.0.1 and records the targets.
class ConnectProxy {
 public:
  ConnectProxy() {
    listen_fd_ = listen_loopback(port_);
    accept_thread_ = std::thread([this] {
      while (!stop_) {
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
          if (stop_) return;
          continue;
        }
        tunnels_.add(std::thread([this, fd] { tunnel(fd); }));
      }
    });
  }
  // Same order as in TransferTestServer; running tunnels notice stop_ within one poll timeout.
  ~ConnectProxy() {
    stop_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    accept_thread_.join();
    tunnels_.join_all();
  }
  std::uint16_t port() const { return port_; }
  std::vector<std::string> targets() const {
    std::lock_guard held(lock_);
    return targets_;
  }

 private:
  void tunnel(int client) {
    std::string head;
    // The head is read one byte at a time so that no byte meant for the tunnel is swallowed.
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::read(client, &c, 1) == 1) head += c;
    auto sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
    std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    {
      std::lock_guard held(lock_);
      targets_.push_back(head.substr(0, sp1) + " " + target);
    }
    int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Only the port is used, "localhost:4433" giving 4433. The host name is recorded but never
    // looked up.
    addr.sin_port = htons(std::uint16_t(std::stoi(target.substr(target.rfind(':') + 1))));
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      const char ok[] = "HTTP/1.1 200 Connection established\r\n\r\n";
      (void)!::write(client, ok, sizeof ok - 1);
      pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
      char buf[65536];
      while (!stop_) {
        // The 100 ms timeout is there so that an idle tunnel still checks stop_.
        if (::poll(fds, 2, 100) < 0) break;
        bool done = false;
        for (int i = 0; i < 2 && !done; ++i) {
          // Hang-ups and errors count as readable, since the read that follows then returns 0 or
          // less and ends the tunnel.
          if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
          ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
          // fds[1 - i] is the opposite side. The end of either side, or a write that takes fewer
          // bytes, closes both.
          if (n <= 0 || ::write(fds[1 - i].fd, buf, std::size_t(n)) != n) done = true;
        }
        if (done) break;
      }
    }
    ::close(upstream);
    ::close(client);
  }

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread accept_thread_;
  ThreadSet tunnels_;
  mutable std::mutex lock_;
  std::vector<std::string> targets_;
};

}  // namespace transfer_test
