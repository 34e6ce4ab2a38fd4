// kestrune-service: the loopback service as a program, for running the
// client by hand against the demo community.
//   kestrune-service [--port N] [--state-dir DIR] [--ca-out FILE] [--demo | --empty] [--fresh]
// Without options it serves the build's service address (port) and writes
// its CA where the default build of the client trusts it. It keeps what
// people post, upload and register in the state folder (community.db and
// media/) and starts from it the next time, even after being killed;
// --fresh starts from the demo (or empty) community and leaves the stored
// one alone.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "loopback_service.h"

#ifndef KESTRUNE_SERVICE_DEFAULT_PORT
#define KESTRUNE_SERVICE_DEFAULT_PORT 47601
#define KESTRUNE_SERVICE_DEFAULT_STATE "kestrune-service-state"
#define KESTRUNE_SERVICE_DEFAULT_CA ""
#endif

namespace {
volatile std::sig_atomic_t stop_requested = 0;
void on_signal(int) { stop_requested = 1; }
}  // namespace

int main(int argc, char** argv) {
  ServiceOptions options;
  options.port = KESTRUNE_SERVICE_DEFAULT_PORT;
  options.state_dir = KESTRUNE_SERVICE_DEFAULT_STATE;
  options.ca_out = KESTRUNE_SERVICE_DEFAULT_CA;
  options.keep_data = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "kestrune-service: " << arg << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--port") options.port = static_cast<std::uint16_t>(std::stoi(value()));
    else if (arg == "--state-dir") options.state_dir = value();
    else if (arg == "--ca-out") options.ca_out = value();
    else if (arg == "--demo") options.demo = true;
    else if (arg == "--empty") options.demo = false;
    else if (arg == "--fresh") options.keep_data = false;
    else {
      std::cerr
          << "usage: kestrune-service [--port N] [--state-dir DIR] [--ca-out FILE] [--demo | --empty] [--fresh]\n";
      return 2;
    }
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  try {
    LoopbackService service(options);
    std::cout << "kestrune-service: " << service.base_url() << " (CA " << service.ca_file().string() << ")\n";
    if (options.demo) {
      std::cout << "demo accounts:\n";
      for (const auto& a : demo_accounts()) std::cout << "  " << a.login << " / " << a.password << "\n";
    }
    std::cout.flush();
    while (!stop_requested) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } catch (const std::exception& e) {
    std::cerr << "kestrune-service: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
