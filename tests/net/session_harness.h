// A client session on its own network thread against a loopback service,
// with the interface queue collected for the test to look at. Times are
// scaled down so reconnects and silence take milliseconds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "state/network_config.h"
#include "loopback_service.h"
#include "net/network_thread.h"
#include "audio/voice_engine.h"
#include "media/video_frame_store.h"
#include "net/protocol.h"
#include "net/session_store.h"
#include "net/transfer.h"
#include "temp_folder.h"

using namespace std::chrono_literals;

// TempFolder (temp_folder.h) is also used as the user's config folder, so the
// secret key of one test never meets another's.

inline SessionTiming fast_timing() {
  SessionTiming t;
  t.ping_interval = 150ms;
  t.silence_limit = 450ms;
  t.connect_timeout = 3000ms;
  t.reconnect_delay_first = 100ms;
  t.reconnect_delay_max = 800ms;
  t.video_pressure_interval = 2000ms;
  return t;
}

// Collects what the session posts to the interface.
class EventLog {
 public:
  explicit EventLog(UiEventReceiver rx) : rx_(std::move(rx)) {}

  // Waits for the next event at or after the cursor that matches; moves the
  // cursor past it. Null when none came in time.
  nlohmann::json next(const std::function<bool(const nlohmann::json&)>& match,
                      std::chrono::milliseconds timeout = 5000ms) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      drain();
      {
        std::lock_guard held(lock_);
        for (std::size_t i = cursor_; i < events_.size(); ++i)
          if (match(events_[i])) {
            cursor_ = i + 1;
            return events_[i];
          }
      }
      if (std::chrono::steady_clock::now() >= deadline) return nullptr;
      std::unique_lock held(lock_);
      wake_.wait_for(held, 10ms);
    }
  }
  nlohmann::json next_type(const std::string& t, std::chrono::milliseconds timeout = 5000ms) {
    return next([&](const nlohmann::json& e) { return type_of(e) == t; }, timeout);
  }
  // Every event of a type once at least `count` of them came (fewer on time-out).
  std::vector<nlohmann::json> wait_all(const std::string& t, std::size_t count,
                                       std::chrono::milliseconds timeout = 5000ms) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      std::vector<nlohmann::json> out;
      for (auto& e : all())
        if (type_of(e) == t) out.push_back(e);
      if (out.size() >= count || std::chrono::steady_clock::now() >= deadline) return out;
      std::unique_lock held(lock_);
      wake_.wait_for(held, 10ms);
    }
  }
  static std::string type_of(const nlohmann::json& e) {
    if (!e.is_object()) return "?";
    auto it = e.find("t");
    return it != e.end() && it->is_string() ? it->get<std::string>() : "?";
  }
  // Types of every event so far (drained now).
  std::vector<std::string> types() {
    drain();
    std::lock_guard held(lock_);
    std::vector<std::string> out;
    for (auto& e : events_) out.push_back(type_of(e));
    return out;
  }
  std::vector<nlohmann::json> all() {
    drain();
    std::lock_guard held(lock_);
    return events_;
  }
  std::vector<UiEvent> media() {
    drain();
    std::lock_guard held(lock_);
    return media_;
  }
  // The events the session posted as its own (never what the service sent).
  std::vector<nlohmann::json> local() {
    drain();
    std::lock_guard held(lock_);
    return local_;
  }
  void repainted() { wake_.notify_all(); }

 private:
  void drain() {
    std::lock_guard held(lock_);
    while (auto e = rx_.try_recv()) {
      if (auto* local = std::get_if<LocalEvent>(&*e)) local_.push_back(local->value);
      if (auto* j = event_json(*e)) events_.push_back(*j);
      else media_.push_back(std::move(*e));
    }
  }
  UiEventReceiver rx_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::vector<nlohmann::json> events_;
  std::vector<UiEvent> media_;
  std::vector<nlohmann::json> local_;  // the session's own events, also in events_
  std::size_t cursor_ = 0;
};

// One client: its network thread runs until stop() (or the destructor) drops
// the request queue's sender.
class Client {
 public:
  Client(const std::filesystem::path& app_data, SessionConfig config,
         SharedVoiceEngine voice = new_shared_voice_engine()) {
    auto [ui_tx, ui_rx] = make_ui_event_channel();
    log_ = std::make_unique<EventLog>(std::move(ui_rx));
    frames_ = std::make_shared<VideoFrameStore>();
    UiEventSink sink{ui_tx, frames_, [log = log_.get()] { log->repainted(); }};
    config.app_data = app_data;
    if (!config.availability) config.availability = availability_from_settings_file(app_data / "settings.json");
    auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
    requests_ = tx;
    thread_ = std::thread([config = std::move(config), sink, rx = std::move(rx), voice]() mutable {
      run_network_thread(std::move(config), std::move(sink), std::move(rx), voice_frame_sink(std::move(voice)));
    });
  }
  ~Client() { stop(); }

  bool send(nlohmann::json request) { return requests_.try_send(NetCommand(std::move(request))) == SendError::none; }
  bool send_command(NetCommand command) { return requests_.try_send(std::move(command)) == SendError::none; }
  EventLog& events() { return *log_; }
  CommandSender& requests() { return requests_; }

  // Closes the request queue and waits for the network thread to end.
  bool stop(std::chrono::milliseconds timeout = 10000ms) {
    requests_ = CommandSender();
    if (!thread_.joinable()) return true;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The thread is joined anyway; the return value tells whether it ended in time.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread watcher([&] {
      thread_.join();
      std::lock_guard held(m);
      done = true;
      cv.notify_all();
    });
    bool in_time;
    {
      std::unique_lock held(m);
      in_time = cv.wait_until(held, deadline, [&] { return done; });
    }
    watcher.join();
    return in_time;
  }

 private:
  std::unique_ptr<EventLog> log_;
  std::shared_ptr<VideoFrameStore> frames_;
  CommandSender requests_;
  std::thread thread_;
};

// Per test: a service with the demo community, a private app-data folder
// and config folder, and helpers to start clients against them.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
    ::setenv("LOCALAPPDATA", home_.path().c_str(), 1);
    app_data_ = home_.path() / "Kestrune2";
    std::filesystem::create_directories(app_data_);
    ServiceOptions options;
    options.record = RecordLimits::for_tests();
    service_ = std::make_unique<LoopbackService>(options);
  }

  SessionConfig config() const {
    SessionConfig c;
    c.base_url = service_->base_url();
    c.extra_ca_file = service_->ca_file().string();
    c.timing = fast_timing();
    c.texts = shared_network_texts();
    return c;
  }
  std::unique_ptr<Client> start(SessionConfig c) { return std::make_unique<Client>(app_data_, std::move(c)); }
  std::unique_ptr<Client> start() { return start(config()); }

  // Signs in as a demo person and waits for "ready".
  std::unique_ptr<Client> signed_in(const std::string& login, const std::string& password, SessionConfig c) {
    auto client = start(std::move(c));
    EXPECT_FALSE(client->events().next_type("login").is_null());
    client->send(login_request(login, password, "", ""));
    EXPECT_FALSE(client->events().next_type("ready").is_null());
    return client;
  }
  std::unique_ptr<Client> signed_in(const std::string& login = "alice", const std::string& password = "alice-pass-1") {
    return signed_in(login, password, config());
  }

  void write_settings(const std::string& text) { std::ofstream(app_data_ / "settings.json") << text; }
  std::filesystem::path session_bin() const { return app_data_ / "session.bin"; }

  TempFolder home_;
  std::filesystem::path app_data_;
  std::unique_ptr<LoopbackService> service_;
};

// A transfer of `size` bytes for room `room`, an upload unless `download`.
inline std::shared_ptr<TransferJob> transfer_job(std::uint64_t size, std::int64_t room, bool download) {
  auto job = std::make_shared<TransferJob>();
  job->size = size;
  job->room = room;
  job->is_download = download;
  return job;
}
