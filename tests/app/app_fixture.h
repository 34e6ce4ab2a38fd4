// A real application record for event-sequence tests: private app data, a
// clock the test moves, a headless texture host and the far end of the
// request queue, so a test reads exactly what the client queued.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "state/fake_controls.h"
#include "state/model_refresh.h"
#include "base/events.h"
#include "temp_app_data.h"

// A stand-in for a handle the record only tests for presence (streams,
// recordings, captures); it owns a small allocation of its own.
template <class T>
std::shared_ptr<T> opaque_handle() {
  return std::shared_ptr<T>(reinterpret_cast<T*>(new int(0)), [](T* p) { delete reinterpret_cast<int*>(p); });
}

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_now = Clock::time_point(std::chrono::hours(1000));
    BuildContext context;
    // The record is tested alone, on fakes that do nothing; the machine's
    // sound devices stay out of its tests.
    fakes = install_fake_controls(context.controls);
    context.install_fonts = false;
    context.decode_pictures_off_thread = false;
    context.texture_host = std::make_shared<HeadlessTextureHost>();
    context.clock = [this] { return fake_now; };
    context.start_network = [this](UiEventSink, SharedVoiceEngine) {
      auto [tx, rx] = make_channel<NetCommand>(queue_capacity);
      requests_rx = std::make_unique<CommandReceiver>(std::move(rx));
      return tx;
    };
    app = build_app(std::move(context));
  }
  void TearDown() override { app.reset(); }

  void advance(std::chrono::milliseconds by) { fake_now += by; }

  // Every JSON request queued since the last call, in order.
  std::vector<Json> sent() {
    std::vector<Json> out;
    while (auto command = requests_rx->try_recv())
      if (auto* json = std::get_if<Json>(&*command)) out.push_back(std::move(*json));
    return out;
  }
  // The "t" of every queued request.
  std::vector<std::string> sent_types() {
    std::vector<std::string> out;
    for (const Json& request : sent()) out.push_back(request.value("t", ""));
    return out;
  }
  // Every JSON event the client posted to itself since the last call.
  std::vector<Json> own_events() {
    std::vector<Json> out;
    while (auto event = app->event_rx.try_recv())
      if (auto* json = event_json(*event)) out.push_back(*json);
    return out;
  }

  std::size_t queue_capacity = COMMAND_QUEUE_CAPACITY;
  std::shared_ptr<ControlFakes> fakes;
  TempAppData data;
  Clock::time_point fake_now;
  std::unique_ptr<CommandReceiver> requests_rx;
  std::unique_ptr<AppState> app;
};

// A small community: space 5 with text rooms 10 and 11 and voice room 12,
// a direct-message space 6 with person 2, and people 1 (the user), 2 and 3.
inline Json sample_state() {
  return Json::parse(R"({"t":"state",
    "spaces":[{"id":5,"name":"Клуб","icon":""},{"id":6,"name":"","other":2}],
    "rooms":[{"id":12,"gid":5,"name":"Голос","voice":1},{"id":10,"gid":5,"name":"общий","latest":40,"seen":30},
             {"id":11,"gid":5,"name":"флуд","latest":0},{"id":13,"gid":6,"name":"","latest":0},
             {"id":14,"gid":6,"name":"","voice":1}],
    "people":[{"id":1,"login":"me","name":"Я"},{"id":2,"login":"ann","name":"Аня"},{"id":3,"login":"bob","name":"Боб"}],
    "blocked":[3]})");
}

inline Json message(std::int64_t id, std::int64_t uid, std::string body, std::int64_t room = 10) {
  return Json{{"id", id}, {"uid", uid}, {"rid", room}, {"body", std::move(body)}, {"reply", 0}};
}
