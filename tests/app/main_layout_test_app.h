// A real application record for screen tests: private app data, no fonts
// installed by the record (the headless frame brings them), a request queue
// the test reads, and a clock the test moves.
#pragma once

#include <memory>
#include <vector>

#include "state/app_state.h"
#include "app/temp_app_data.h"
#include "state/fake_controls.h"
#include "state/model_refresh.h"

class ScreenTestApp {
 public:
  explicit ScreenTestApp(std::size_t queue_capacity = COMMAND_QUEUE_CAPACITY) {
    BuildContext context;
    install_fake_controls(context.controls);
    context.install_fonts = false;
    context.decode_pictures_off_thread = false;
    context.clock = [this] { return now; };
    context.start_network = [this, queue_capacity](UiEventSink, SharedVoiceEngine) {
      auto [tx, rx] = make_channel<NetCommand>(queue_capacity);
      requests = std::move(rx);
      return std::move(tx);
    };
    app = build_app(std::move(context));
  }

  // Online as `uid` with `room` of `space` open, where most screen tests start.
  void enter_room(std::int64_t uid, std::int64_t space, std::int64_t room) {
    app->own_uid = uid;
    app->current_space = space;
    app->current_room = room;
    app->is_online = true;
  }

  // The JSON requests queued since the last call.
  std::vector<Json> sent() {
    std::vector<Json> out;
    while (auto command = requests.try_recv())
      if (auto* value = std::get_if<Json>(&*command)) out.push_back(*value);
    return out;
  }
  // The "error" texts posted to the interface queue since the last call.
  std::vector<std::string> posted_errors() {
    std::vector<std::string> out;
    while (auto event = app->event_rx.try_recv())
      if (auto* value = event_json(*event))
        if (value->value("t", "") == "error") out.push_back(value->value("message", ""));
    return out;
  }

  TempAppData data;
  Instant now = Clock::now();
  CommandReceiver requests;
  std::unique_ptr<AppState> app;
};
