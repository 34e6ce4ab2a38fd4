// service_memory_tool: what a hostile or stuck client costs the service, in
// its resident memory read from /proc (a figure to print, not a test).
//   1. eight 32 MB frames before sign-in, then the disconnect;
//   2. a signed-in client that asks and asks but never reads an answer.
// The service runs in a child process so that only its own memory counts.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "loopback_service.h"
#include "raw_service_client.h"

namespace {
using namespace std::chrono_literals;

long rss_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
void report(pid_t pid, const char* moment) { std::printf("  %-44s %7.1f MB\n", moment, rss_kib(pid) / 1024.0); }

void oversized_frames(pid_t pid, std::uint16_t port, const std::filesystem::path& ca) {
  std::printf("eight 32 MB frames before sign-in\n");
  report(pid, "at the start");
  int connections = 0;
  {
    std::unique_ptr<RawServiceClient> client;
    const std::string frame(32u << 20, ' ');
    for (int i = 0; i < 8; ++i) {
      if (!client || !client->send_text(frame)) {
        client = std::make_unique<RawServiceClient>(port, ca);
        ++connections;
        client->send_text(frame);
      }
      std::this_thread::sleep_for(200ms);
    }
    std::this_thread::sleep_for(1s);
    report(pid, ("after the frames (" + std::to_string(connections) + " connections)").c_str());
  }
  std::this_thread::sleep_for(2s);
  report(pid, "after the disconnect");
}

void reader_that_stops(pid_t pid, std::uint16_t port, const std::filesystem::path& ca) {
  std::printf("a signed-in client that stops reading\n");
  report(pid, "at the start");
  RawServiceClient client(port, ca);
  client.send_json({{"t", "login"}, {"login", "alice"}, {"password", "alice-pass-1"}, {"name", ""}, {"otp", ""}});
  client.next_type("ready");
  // Each request asks for 20,000 pictures, each answered with a frame of its own.
  nlohmann::json art{{"t", "art"}, {"keys", nlohmann::json::array()}};
  for (int i = 0; i < 20'000; ++i) art["keys"].push_back("a" + std::to_string(i));
  int sent = 0;
  for (; sent < 200; ++sent) {
    if (!client.send_json(art)) break;
    if (sent % 50 == 49) report(pid, ("after " + std::to_string(sent + 1) + " requests").c_str());
  }
  std::printf("  the service %s the connection after %d requests\n", client.closed_by_service(3s) ? "ended" : "kept",
              sent);
  std::this_thread::sleep_for(2s);
  report(pid, "afterwards");
}
}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() / ("kestrune-memory-" + std::to_string(getpid()));
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 1;
  const pid_t child = fork();
  if (child == 0) {
    ServiceOptions options;  // as the program runs it: no record
    options.state_dir = dir;
    LoopbackService service(options);
    const std::uint16_t port = service.port();
    if (write(pipe_fds[1], &port, sizeof port) != sizeof port) _exit(1);
    for (;;) pause();
  }
  std::uint16_t port = 0;
  if (read(pipe_fds[0], &port, sizeof port) != sizeof port) return 1;
  oversized_frames(child, port, dir / "ca.pem");
  reader_that_stops(child, port, dir / "ca.pem");
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
