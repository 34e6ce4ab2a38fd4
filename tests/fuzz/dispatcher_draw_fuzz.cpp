// libFuzzer target for the interface as the service drives it: each input is
// a sequence of messages, one per line (a line that starts with "!" is one of
// the client's own events), fed through the interface queue to a real
// application record and drawn in headless frames like the window draws them.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/dispatcher.h"
#include "app/update.h"
#include "net/protocol.h"
#include "state/app_state.h"
#include "ui/headless_frame.h"
#include "state/fake_controls.h"

namespace {
constexpr std::size_t MAX_EVENTS = 48;  // per input; more only repeats frames

struct World {
  World() {
    auto base = std::filesystem::temp_directory_path() / ("kestrune-fuzz-ui-" + std::to_string(::getpid()));
    std::filesystem::create_directories(base);
    ::setenv("LOCALAPPDATA", base.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
    frame = std::make_unique<HeadlessFrame>();
  }
  std::unique_ptr<HeadlessFrame> frame;
  Instant now = Clock::now();
  std::unique_ptr<CommandReceiver> requests;
  std::unique_ptr<AppState> app;
};

World& world() {
  static World w;
  return w;
}

std::unique_ptr<AppState> fresh_app(World& w) {
  BuildContext context;
  install_fake_controls(context.controls);
  context.install_fonts = false;
  context.clock = [&w] { return w.now; };
  context.start_network = [&w](UiEventSink, SharedVoiceEngine) {
    auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
    w.requests = std::make_unique<CommandReceiver>(std::move(rx));
    return std::move(tx);
  };
  return build_app(std::move(context));
}

void draw(World& w, AppState& app) {
  w.now += std::chrono::milliseconds(16);
  w.frame->frame([&] { update_app(app); });
  while (w.requests && w.requests->try_recv()) {}
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = world();
  // One record for every input (building one decodes the embedded pictures):
  // each input starts signed out by "reset", then signed in, as almost every
  // screen needs.
  if (!w.app) w.app = fresh_app(w);
  AppState* app = w.app.get();
  handle_local_event(*app, Json{{"t", "reset"}});
  while (app->event_rx.try_recv()) {}
  handle_server_event(*app, Json{{"t", "ready"}, {"uid", 1}});
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::size_t events = 0;
  while (!rest.empty() && events < MAX_EVENTS) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const bool local = !line.empty() && line.front() == '!';
    if (local) line.remove_prefix(1);
    auto value = parse_server_message(line);
    if (!value) continue;
    ++events;
    UiEvent event = local ? UiEvent(LocalEvent{std::move(*value)}) : UiEvent(std::move(*value));
    if (app->events.tx.try_send(std::move(event)) != SendError::none) draw(w, *app);
    if (events % 4 == 0) draw(w, *app);
  }
  draw(w, *app);
  draw(w, *app);
  if (dispatcher_faults(*app) != 0) std::abort();  // a handler met a shape it did not expect
  return 0;
}
