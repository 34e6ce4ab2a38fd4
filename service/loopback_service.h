// The loopback service: a real TLS WebSocket and HTTPS server on 127.0.0.1
// that speaks the client's protocol, records what it receives and can be
// told to misbehave. Tests start one per test on an ephemeral port; the
// program kestrune-service runs one with the demo community.
//
// Main WebSocket ("/ks/connect"): "login", "register", "recover", "resume",
// then "ready", "state", "online"; "history", "send" / "edit" / "delete" ->
// "post" to everyone who may view the room, "react" and "pin" (an updated "post"),
// "pins", "typing", "read", "art", "voice", "ping" -> "pong", "logout". Binary media frames are relayed to the other
// people (in the same voice room when the sender is in one) with the
// sender's id inserted after the kind byte. A first frame "video" opens a
// video connection, which relays kinds 2 and 4 only: screen video to the
// sender's watchers ("watch"), camera video to its subscribers ("cameras").
// HTTPS: POST /ks/files/{room} stores the body in the state folder and
// answers its 40-character id (507 past the sender's quota); GET
// /ks/media/{id} answers the stored bytes. Both need the bearer token
// of a signed-in session.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "service_model.h"
#include "service_share.h"

struct ServiceOptions {
  std::uint16_t port = 0;               // 0: an ephemeral port
  std::filesystem::path state_dir;      // the CA lives here; empty: a fresh temporary folder
  std::filesystem::path ca_out;         // also write the CA PEM here (optional)
  std::string cert_host = "localhost";  // the name the server certificate is issued for
  bool demo = true;                     // start with the demo community
  // Keep the community and the uploads in state_dir (service_store.h) and
  // start from what is there: the program does, so a restart loses nothing.
  // Tests start from the demo community every time unless they ask.
  bool keep_data = false;
  // What one person may upload in all: every file stays on the local disk.
  std::int64_t upload_quota = std::int64_t{1} << 30;
  // What received(), requests() and relayed_video() can tell: nothing unless
  // a test asks (RecordLimits::for_tests()); the program keeps no record.
  RecordLimits record;
};

// What one WebSocket connection may send and have waiting. A frame over its
// limit ends the connection; so does an outgoing queue over its bounds (a
// client that stops reading), except that media frames are dropped once the
// backlog passes the media bounds, as stale voice and video are worth nothing.
// Before sign-in: the largest sign-in request (a resume with a token of up to 16 KiB).
inline constexpr std::size_t SERVICE_FRAME_MAX_BEFORE_SIGN_IN = 24u << 10;
// Signed in: the largest request of the client, a sound of up to 2,000,000 Base64 characters.
inline constexpr std::size_t SERVICE_FRAME_MAX_SIGNED_IN = 2'000'000 + (64u << 10);
// A video connection: a chunk of at most 480,000 bytes behind its 11-byte header and the kind.
inline constexpr std::size_t SERVICE_FRAME_MAX_VIDEO = 512u << 10;
inline constexpr std::size_t SERVICE_QUEUE_MAX_BYTES = 64u << 20;
inline constexpr std::size_t SERVICE_QUEUE_MAX_FRAMES = 4096;
inline constexpr std::size_t SERVICE_MEDIA_BACKLOG_BYTES = 8u << 20;
inline constexpr std::size_t SERVICE_MEDIA_BACKLOG_FRAMES = 512;

// One frame the service received.
struct ReceivedFrame {
  int connection = 0;     // 1, 2, ... in the order connections were accepted
  std::int64_t user = 0;  // the signed-in user, 0 before sign-in
  bool video = false;     // on a video connection
  bool binary = false;
  std::string data;     // the raw frame
  nlohmann::json json;  // the parsed text frame (null when not JSON)
};

class LoopbackService {
 public:
  explicit LoopbackService(ServiceOptions options = {});
  ~LoopbackService();
  LoopbackService(const LoopbackService&) = delete;
  LoopbackService& operator=(const LoopbackService&) = delete;

  std::uint16_t port() const;
  std::string base_url() const;  // "https://localhost:{port}/ks"
  std::filesystem::path ca_file() const;

  // ---- What was received (kept only when ServiceOptions::record asks) ----
  std::vector<ReceivedFrame> received() const;
  // The JSON text frames whose "t" is `type` (every JSON frame when empty).
  std::vector<nlohmann::json> requests(std::string_view type = {}) const;
  // Waits until at least `count` requests of `type` arrived.
  bool wait_for_requests(std::string_view type, std::size_t count, std::chrono::milliseconds timeout) const;
  bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const;
  // The "t" of each request from a signed-in client that no handler took, in order.
  std::vector<std::string> unhandled_requests() const;
  void clear_received();
  int connections_accepted() const;  // TCP connections, refused ones included
  std::vector<std::chrono::steady_clock::time_point> accept_times() const;
  int open_sessions() const;                       // signed-in main connections right now
  std::vector<std::string> http_requests() const;  // "POST /ks/files/10", ...
  // The screen and camera video frames passed on, in order (service_share.h).
  std::vector<RelayedVideo> relayed_video() const;

  // ---- Misbehaviour ----
  void refuse_next_connections(int count);  // close right after accept, before TLS
  void set_silent(bool silent);             // answer nothing, send nothing
  void set_ready_delay(std::chrono::milliseconds delay);
  void set_ready_without_token(bool on);
  void set_next_token(std::string token);                   // the token the next "ready" carries
  void set_auth_error(std::optional<std::string> message);  // answer sign-in and resume with "error"
  void set_http_error(int status);                          // 0: off; otherwise every HTTP request gets it
  void set_http_stall(bool stall);                          // answer HTTP with a head and then nothing
  void drop_connections();                                  // close every TCP connection abruptly

  // ---- Pushing frames ----
  // To every signed-in main connection of `user` (0: every signed-in one).
  void send_text(std::int64_t user, std::string raw);
  void send_json(std::int64_t user, const nlohmann::json& message);
  void send_binary(std::int64_t user, std::vector<std::uint8_t> bytes);
  // A token that resumes as `login`, as if it had signed in before.
  std::string issue_token(const std::string& login);

  // ---- Data ----
  std::int64_t user_id(const std::string& login) const;
  void with_model(const std::function<void(ServiceModel&)>& change);
  std::optional<std::string> stored_media(const std::string& id) const;
  std::string store_media(std::string bytes);  // returns the new id

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};
