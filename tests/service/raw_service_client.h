// A bare WebSocket client of the loopback service for the tests that must
// send what the real client never would: oversized frames, a flood of wrong
// passwords, a connection that stops reading.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class RawServiceClient {
 public:
  // Connects to "/ks/connect" on 127.0.0.1:`port`, trusting `ca_file`.
  RawServiceClient(std::uint16_t port, const std::filesystem::path& ca_file);
  ~RawServiceClient();
  RawServiceClient(const RawServiceClient&) = delete;
  RawServiceClient& operator=(const RawServiceClient&) = delete;

  // False once the connection is gone.
  bool send_text(const std::string& text);
  bool send_json(const nlohmann::json& message);
  bool send_binary(const std::string& bytes);
  // The next text frame parsed, skipping binary ones; nothing when the
  // connection ended or nothing came in time.
  std::optional<nlohmann::json> next_json(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // The next text frame whose "t" is `type`.
  std::optional<nlohmann::json> next_type(const std::string& type,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Whether the service ended the connection (reads until it does or the time is up).
  bool closed_by_service(std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
