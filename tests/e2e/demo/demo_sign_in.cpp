// kestrune-demo-sign-in LOGIN PASSWORD: signs in once through the client's
// own network code, so the session token lands in the user's session store
// exactly as after a sign-in in the window; the client started next resumes
// that session without asking. The run script uses it with a demo account of
// the loopback service. Exits 0 once signed in, 1 with the service's message.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "audio/voice_engine.h"
#include "net/network_thread.h"
#include "media/video_frame_store.h"
#include "state/network_config.h"
#include "platform/app_data.h"

namespace {
// The network thread is detached and still running: end the process without
// running static destructors under it.
[[noreturn]] void finish(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kestrune-demo-sign-in LOGIN PASSWORD\n");
    return 2;
  }
  std::error_code ignored;
  std::filesystem::create_directories(app_data_folder(), ignored);

  auto [tx, rx] = make_channel<UiEvent>(UI_EVENT_QUEUE_CAPACITY);
  UiEventSink sink{std::move(tx), std::make_shared<VideoFrameStore>(), [] {}};
  CommandSender requests = start_network(client_session_config(), sink, VoiceFrameSink{});
  nlohmann::json login{{"t", "login"}, {"login", argv[1]}, {"password", argv[2]}, {"name", ""}, {"otp", ""}};
  if (try_send_command(requests, NetCommand(std::move(login))) != SendError::none) finish(1);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    while (auto event = rx.try_recv()) {
      const auto* value = event_json(*event);
      if (value == nullptr || !value->is_object()) continue;
      const std::string type = value->value("t", "");
      if (type == "ready") finish(0);
      if (type == "error") {
        const auto& message = (*value)["message"];
        std::fprintf(stderr, "kestrune-demo-sign-in: %s\n",
                     message.is_string() ? message.get<std::string>().c_str() : "?");
        finish(1);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::fprintf(stderr, "kestrune-demo-sign-in: no answer from the service\n");
  finish(1);
}
