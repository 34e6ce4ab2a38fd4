// The session against a service that is not to be trusted, and against its
// own failures: what reaches the interface, what reaches other programs.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>

#include "base/json_access.h"
#include "session_harness.h"

using nlohmann::json;

namespace {
// The descriptors of this process connected to `port` on the loopback
// interface from another port: the client's side of its connections.
std::vector<int> client_sockets_to(std::uint16_t port) {
  std::vector<int> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(entry.path().filename().string());
    sockaddr_storage peer{}, local{};
    socklen_t peer_len = sizeof peer, local_len = sizeof local;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) continue;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0) continue;
    auto port_of = [](const sockaddr_storage& a) -> std::uint16_t {
      if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
      if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
      return 0;
    };
    if (port_of(peer) == port && port_of(local) != port) found.push_back(fd);
  }
  return found;
}
}  // namespace

TEST_F(SessionTest, TheMainConnectionIsClosedInProgramsTheClientStarts) {
  auto client = signed_in();
  std::vector<int> sockets = client_sockets_to(service_->port());
  ASSERT_FALSE(sockets.empty());
  for (int fd : sockets) EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
}

TEST_F(SessionTest, MessagesOfTheServiceNeverArriveAsTheClientsOwnEvents) {
  auto client = signed_in();
  const std::vector<std::string> own_before = [&] {
    std::vector<std::string> types;
    for (const auto& e : client->events().local()) types.push_back(EventLog::type_of(e));
    return types;
  }();
  EXPECT_EQ(own_before, std::vector<std::string>{"login"});
  for (const char* type : {"reset", "upload_note", "offline", "login", "saved", "hotkey", "video_pressure"})
    service_->send_json(0, json{{"t", type}, {"room", 10}, {"file", std::string(40, 'e')}});
  service_->send_json(0, json{{"t", "error"}, {"message", "от сервиса"}});
  ASSERT_FALSE(client->events().next([](const json& e) { return json_str(e, "message") == "от сервиса"; }).is_null());
  EXPECT_EQ(client->events().local().size(), 1u);  // still only the first "login"

  // The session's own events are its own: a dropped connection goes offline.
  service_->drop_connections();
  ASSERT_FALSE(client->events().next_type("offline").is_null());
  auto own = client->events().local();
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(EventLog::type_of(own[1]), "offline");
}

TEST_F(SessionTest, AFailureInsideTheNetworkCodeIsReportedAndTheSessionStartsAgain) {
  // The video socket cannot be started once (as when no thread can be made):
  // the failure surfaces in the middle of handling a "voice" message.
  auto failures = std::make_shared<std::atomic<int>>(0);
  SessionConfig c = config();
  c.spawn_video_socket = [failures](VideoSocketStart) -> std::unique_ptr<VideoSocketHandle> {
    if (failures->fetch_add(1) == 0)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return nullptr;
  };
  auto client = signed_in("alice", "alice-pass-1", c);
  service_->send_json(service_->user_id("alice"), json{{"t", "voice"}, {"room", 12}});

  json notice = client->events().next([](const json& e) {
    return EventLog::type_of(e) == "error" && json_str(e, "message") == network_texts().network_failed;
  });
  ASSERT_FALSE(notice.is_null()) << "the failure was not reported";
  // Started again from the stored token: resumed, ready, and requests go out.
  ASSERT_FALSE(client->events().next_type("ready", 10000ms).is_null());
  EXPECT_TRUE(service_->wait_for_requests("resume", 1, 5000ms));
  ASSERT_TRUE(client->send(json{{"t", "typing"}, {"room", 10}}));
  EXPECT_TRUE(service_->wait_for_requests("typing", 1, 5000ms));
  EXPECT_EQ(failures->load(), 1);
  auto local = client->events().local();
  EXPECT_TRUE(std::any_of(local.begin(), local.end(),
                          [](const json& e) { return json_str(e, "message") == network_texts().network_failed; }));
}
