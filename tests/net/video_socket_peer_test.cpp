// The video connection against a bare WebSocket peer that the test drives
// byte by byte: frames of every kind, and a peer that stops reading.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "net/video_socket_ws.h"
#include "transfer_test_server.h"

using namespace std::chrono_literals;

namespace {

// Runs the client's video socket against a real TLS endpoint and checks what gets through and what
// ends it. Each test builds a peer, whose thread accepts a single connection, then a Runtime whose
// thread runs the client's executor, and passes both to spawn_video_socket through a
// VideoSocketStart. The peer answers the upgrade, records text frames and, once a first frame
// arrives, sends its prepared binary frames and either reads on or falls silent. Tests see the
// outcome through the router channel, the peer's recorded texts and the handle's queue. Locals are
// destroyed in reverse order, so the handle goes before the runtime and the runtime before the
// peer.
std::string base64(const unsigned char* data, std::size_t n) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < n; i += 3) {
    // Missing bytes of the last group count as zero and their digits become '='. A 20-byte SHA-1
    // digest ends with a group of two bytes, giving 28 characters with one '='.
    std::uint32_t v = data[i] << 16 | (i + 1 < n ? data[i + 1] << 8 : 0) | (i + 2 < n ? data[i + 2] : 0);
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < n ? digits[(v >> 6) & 63] : '=';
    out += i + 2 < n ? digits[v & 63] : '=';
  }
  return out;
}

// One TLS WebSocket peer on loopback for one client connection.
class WebSocketPeer {
 public:
  enum class Mode { talk, stop_reading };

  // The directory must exist before the server context is made in it, and the listener must be
  // open before the thread starts, since serve() accepts on it at once. Clients can therefore use
  // url() as soon as the constructor returns.
  WebSocketPeer(Mode mode, std::vector<std::string> to_send) : mode_(mode), to_send_(std::move(to_send)) {
    dir_ = std::filesystem::temp_directory_path() /
           ("kestrune-wspeer-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
    ctx_ = transfer_test::make_server_context(dir_);
    ::signal(SIGPIPE, SIG_IGN);
    listen_fd_ = transfer_test::listen_loopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  // The flag ends the sleeping loop, and the shutdowns wake a thread blocked in accept or
  // SSL_read. The context is freed only after the join because serve() uses it.
  ~WebSocketPeer() {
    stop_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    if (client_fd_ >= 0) ::shutdown(client_fd_, SHUT_RDWR);
    thread_.join();
    SSL_CTX_free(ctx_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string url() const { return "wss://localhost:" + std::to_string(port_) + "/ks/connect"; }
  std::string ca_file() const { return (dir_ / "ca.pem").string(); }
  // Returns a copy under the lock, as the peer's thread may still be appending.
  std::vector<std::string> texts() {
    std::lock_guard held(lock_);
    return texts_;
  }

 private:
  // Takes exactly n bytes off the front of the buffer, reading more only when it is short. One
  // SSL_read may bring several frames, so the surplus stays for the next call. False means the
  // connection ended or failed first.
  bool read_exact(SSL* ssl, std::string& buffer, std::size_t n, std::string& out) {
    while (buffer.size() < n) {
      char chunk[65536];
      int got = SSL_read(ssl, chunk, sizeof chunk);
      if (got <= 0) return false;
      buffer.append(chunk, std::size_t(got));
    }
    out = buffer.substr(0, n);
    buffer.erase(0, n);
    return true;
  }
  // Writes one final, unmasked frame, as a server must. Lengths from 126 up go as the marker 126
  // and two big-endian bytes: 300 becomes 126, 1, 44.
  static void write_frame(SSL* ssl, std::uint8_t opcode, const std::string& payload) {
    std::string frame(1, char(0x80 | opcode));
    if (payload.size() < 126) {
      frame += char(payload.size());
    } else {
      frame += char(126);
      frame += char(payload.size() >> 8);
      frame += char(payload.size() & 0xFF);
    }
    frame += payload;
    SSL_write(ssl, frame.data(), int(frame.size()));
  }

  void serve() {
    client_fd_ = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client_fd_ < 0) return;
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, client_fd_);
    if (SSL_accept(ssl) == 1) talk(ssl);
    SSL_free(ssl);
    ::close(client_fd_);
  }

  void talk(SSL* ssl) {
    std::string buffer, head;
    while (buffer.find("\r\n\r\n") == std::string::npos) {
      char chunk[4096];
      int got = SSL_read(ssl, chunk, sizeof chunk);
      if (got <= 0) return;
      buffer.append(chunk, std::size_t(got));
    }
    head = buffer.substr(0, buffer.find("\r\n\r\n"));
    // Whatever follows the blank line already belongs to the first WebSocket frame and must stay
    // in the buffer.
    buffer.erase(0, head.size() + 4);
    std::string key;
    for (std::size_t at = 0; at < head.size();) {
      auto end = head.find("\r\n", at);
      std::string line = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
      std::string lower = line;
      for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (lower.rfind("sec-websocket-key:", 0) == 0) {
        // The name and its colon take 18 characters. The value comes from the original line, not
        // the lowered one, because base64 is case-sensitive.
        key = line.substr(18);
        while (!key.empty() && key.front() == ' ') key.erase(0, 1);
      }
      if (end == std::string::npos) break;
      at = end + 2;
    }
    // The client checks this answer: the base64 of the SHA-1 over its key followed by the
    // WebSocket standard's fixed GUID.
    std::string accept_input = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(accept_input.data()), accept_input.size(), digest);
    std::string reply =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        base64(digest, sizeof digest) + "\r\n\r\n";
    SSL_write(ssl, reply.data(), int(reply.size()));
    bool sent = false;
    while (!stop_) {
      std::string h;
      if (!read_exact(ssl, buffer, 2, h)) return;
      std::uint8_t opcode = std::uint8_t(h[0]) & 0x0F;
      // The top bit only says that a mask follows. Client frames are always masked, so the four
      // mask bytes are read below without testing it.
      std::uint64_t length = std::uint8_t(h[1]) & 0x7F;
      std::string ext;
      if (length == 126) {
        if (!read_exact(ssl, buffer, 2, ext)) return;
        length = (std::uint8_t(ext[0]) << 8) | std::uint8_t(ext[1]);
      } else if (length == 127) {
        if (!read_exact(ssl, buffer, 8, ext)) return;
        length = 0;
        for (char c : ext) length = (length << 8) | std::uint8_t(c);
      }
      std::string mask, payload;
      if (!read_exact(ssl, buffer, 4, mask) || !read_exact(ssl, buffer, length, payload)) return;
      for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = char(payload[i] ^ mask[i % 4]);
      if (opcode == 1) {
        std::lock_guard held(lock_);
        texts_.push_back(payload);
      }
      // The prepared frames wait for the client's first frame, so they never overtake its hello.
      if (!sent) {
        sent = true;
        for (const auto& frame : to_send_) write_frame(ssl, 2, frame);
        // The connection stays open but unread, so the transport's buffers fill and the client's
        // writes stall.
        if (mode_ == Mode::stop_reading) {
          while (!stop_) std::this_thread::sleep_for(10ms);
          return;
        }
      }
    }
  }

  Mode mode_;
  std::vector<std::string> to_send_;
  std::filesystem::path dir_;
  SSL_CTX* ctx_ = nullptr;
  int listen_fd_ = -1, client_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::string> texts_;
};

// Lays out a kind byte, the sender as eight little-endian bytes, then the payload. Kind 2 from
// sender 5 with "screen" is 02 05, seven zero bytes and the text, 15 bytes in all.
std::string frame_from(std::uint8_t kind, std::int64_t sender, const std::string& payload) {
  std::string out(1, char(kind));
  for (int i = 0; i < 8; ++i) out += char((std::uint64_t(sender) >> (8 * i)) & 0xFF);
  return out + payload;
}

// The thread is declared last because it runs io as soon as it is built. The work guard keeps
// run() from returning while nothing is pending.
struct Runtime {
  boost::asio::io_context io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work = boost::asio::make_work_guard(io);
  std::thread thread{[this] { io.run(); }};
  ~Runtime() {
    work.reset();
    io.stop();
    thread.join();
  }
};

VideoSocketTiming quick() {
  VideoSocketTiming t;
  t.connect_timeout = 3000ms;
  t.ping_interval = 5000ms;
  t.silence_limit = 10000ms;
  t.send_timeout = 1000ms;
  return t;
}

}  // namespace

TEST(VideoSocketPeer, OnlyCameraAndScreenFramesReachTheRouter) {
  // Only two of the six should pass: "screen" from 5 and "camera" from 6. Kinds 1 and 3 are not
  // video, sender 0 is refused, and the last frame is shorter than the nine-byte header.
  WebSocketPeer peer(WebSocketPeer::Mode::talk,
                     {frame_from(1, 5, "voice"), frame_from(3, 5, "stream"), frame_from(2, 5, "screen"),
                      frame_from(4, 6, "camera"), frame_from(2, 0, "nobody"), std::string("\x02\x05\x00\x00\x00", 5)});
  Runtime runtime;
  auto [router_tx, router_rx] = make_channel<VideoPacket>(VIDEO_ROUTER_QUEUE_CAPACITY);
  VideoSocketStart start;
  start.uid = 42;
  start.media_key = "secret-key";
  start.url = peer.url();
  start.extra_ca_file = peer.ca_file();
  start.router = router_tx;
  start.executor = runtime.io.get_executor();
  auto handle = spawn_video_socket(std::move(start), quick());
  std::vector<VideoPacket> packets;
  for (int i = 0; i < 300 && packets.size() < 2; ++i) {
    while (auto p = router_rx.try_recv()) packets.push_back(std::move(*p));
    std::this_thread::sleep_for(10ms);
  }
  // The two refused frames at the end are sent after the good ones, so this pause gives them time
  // to show up if they were let through.
  std::this_thread::sleep_for(100ms);
  while (auto p = router_rx.try_recv()) packets.push_back(std::move(*p));
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].key, 5);
  EXPECT_EQ(std::string(packets[0].payload.begin(), packets[0].payload.end()), "screen");
  // A camera's key is its sender negated, which keeps it apart from the same user's screen.
  EXPECT_EQ(packets[1].key, -6);
  auto texts = peer.texts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], R"({"key":"secret-key","t":"video","user":42})");
  // The interval is five seconds, so a ping seen this early was sent without waiting for one.
  EXPECT_EQ(texts[1], "ping");
  EXPECT_TRUE(handle->queue_open());
}

TEST(VideoSocketPeer, AFrameThatCannotLeaveInTimeEndsTheSocket) {
  WebSocketPeer peer(WebSocketPeer::Mode::stop_reading, {});
  Runtime runtime;
  VideoSocketStart start;
  start.uid = 1;
  start.media_key = "k";
  start.url = peer.url();
  start.extra_ca_file = peer.ca_file();
  start.executor = runtime.io.get_executor();
  auto handle = spawn_video_socket(std::move(start), quick());
  // Large frames fill the transport's buffers quickly once the peer stops reading.
  std::vector<std::uint8_t> frame(480'000, 7);
  frame[0] = 2;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (handle->queue_open() && std::chrono::steady_clock::now() < deadline) {
    (void)handle->queue.try_send(OutgoingVideo(frame));
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_FALSE(handle->queue_open());
  EXPECT_EQ(handle->queue.try_send(OutgoingVideo(frame)), SendError::closed);
}

TEST(VideoSocketPeer, DroppingTheHandleEndsTheSocketAtOnce) {
  WebSocketPeer peer(WebSocketPeer::Mode::stop_reading, {});
  Runtime runtime;
  VideoSocketStart start;
  start.url = peer.url();
  start.extra_ca_file = peer.ca_file();
  start.executor = runtime.io.get_executor();
  auto handle = spawn_video_socket(std::move(start), quick());
  // This copy of the sender outlives the handle, so the queue can still be probed after the reset.
  auto queue = handle->queue;
  std::this_thread::sleep_for(200ms);
  handle.reset();
  // Two seconds is well below the ten-second silence limit, so that limit cannot be what closes
  // the queue.
  auto deadline = std::chrono::steady_clock::now() + 2s;
  while (queue.try_send(OutgoingVideo({2, 1})) != SendError::closed &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(queue.try_send(OutgoingVideo({2, 1})), SendError::closed);
}
