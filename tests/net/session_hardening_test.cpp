// The session against a service that is not to be trusted, and against its
// own failures: what reaches the interface, what reaches other programs.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>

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
