// The session on loopback TLS: how long a queued request takes to arrive at
// the service as a frame, and how many server messages per second the
// session forwards to the interface queue.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "net/network_thread.h"
#include "net/protocol.h"
#include "media/video_frame_store.h"
#include "service/loopback_service.h"

using namespace std::chrono_literals;

namespace {
// Runs a real client session on its own thread against a service in the same process, with the
// benchmark thread standing in for the interface. Commands go in through `requests` and messages
// come back through `events`, while the service object is called directly to see what arrived or
// to push text. Construction returns only once sign-in has got as far as the "state" message, so
// connecting stays out of the timed loops.
struct SignedInClient {
  std::filesystem::path home;
  std::unique_ptr<LoopbackService> service;
  CommandSender requests;
  UiEventReceiver events;
  std::thread thread;

  SignedInClient() {
    std::random_device rd;
    home = std::filesystem::temp_directory_path() / ("kestrune-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(home / "Kestrune2");
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    service = std::make_unique<LoopbackService>(ServiceOptions{.record = RecordLimits::for_tests()});
    SessionConfig config;
    config.base_url = service->base_url();
    config.extra_ca_file = service->ca_file().string();
    config.app_data = home / "Kestrune2";
    auto [ui_tx, ui_rx] = make_channel<UiEvent>(UI_EVENT_QUEUE_CAPACITY);
    events = std::move(ui_rx);
    UiEventSink sink{ui_tx, std::make_shared<VideoFrameStore>(), nullptr};
    auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
    requests = tx;
    thread = std::thread([config, sink, rx = std::move(rx)]() mutable {
      run_network_thread(std::move(config), std::move(sink), std::move(rx), VoiceFrameSink{});
    });
    wait_for("login");
    requests.try_send(NetCommand(login_request("alice", "alice-pass-1", "", "")));
    wait_for("state");
  }
  ~SignedInClient() {
    // Dropping this sender comes before the join, because closing the command queue is the only
    // stop signal given to the network thread here. The service goes after the join, so the
    // session never outlives its peer.
    requests = CommandSender();
    thread.join();
    service.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
  // Takes events in order and throws away those before the wanted type, so waits must follow the
  // order in which the messages arrive.
  void wait_for(const std::string& type) {
    for (;;) {
      if (auto e = events.try_recv()) {
        if (auto* j = event_json(*e); j && message_type(*j) == type) return;
        continue;
      }
      std::this_thread::sleep_for(1ms);
    }
  }
};
}  // namespace

static void BM_RequestToFrameLatency(benchmark::State& state) {
  SignedInClient client;
  for (auto _ : state) {
    // Without this, the previous iteration's frame would satisfy the wait at once.
    client.service->clear_received();
    client.requests.try_send(NetCommand(typing_request(10)));
    client.service->wait_until([&] { return !client.service->received().empty(); }, 5000ms);
    // Emptied each round so that leftover events don't pile up in the bounded queue.
    while (client.events.try_recv()) {}
  }
}
// Wall time, since the work happens on other threads while this one waits.
BENCHMARK(BM_RequestToFrameLatency)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_ServerMessagesForwardedToTheInterface(benchmark::State& state) {
  SignedInClient client;
  const int batch = static_cast<int>(state.range(0));
  const std::int64_t alice = client.service->user_id("alice");
  nlohmann::json post{{"t", "post"},
                      {"room", 10},
                      {"id", 5000},
                      {"new", true},
                      {"post", {{"id", 5000}, {"uid", 101}, {"body", "Сообщение для замера пропускной способности"}}}};
  std::string text = dump_compact(post);
  std::int64_t forwarded = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) client.service->send_text(alice, text);
    int got = 0;
    auto last = std::chrono::steady_clock::now();
    // A full interface queue drops events; stop waiting for those.
    while (got < batch && std::chrono::steady_clock::now() - last < 2s) {
      if (auto e = client.events.try_recv()) {
        if (auto* j = std::get_if<nlohmann::json>(&*e); j && message_type(*j) == "post") ++got;
        // Any event restarts the 2 s, not just a post, so the limit is on silence and not on the
        // whole batch.
        last = std::chrono::steady_clock::now();
      } else {
        std::this_thread::yield();
      }
    }
    forwarded += got;
  }
  // Only posts that arrived are counted, divided by elapsed time: 3 batches of 1000 in 1.5 s give
  // 2000.
  state.counters["messages_per_second"] =
      benchmark::Counter(static_cast<double>(forwarded), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ServerMessagesForwardedToTheInterface)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
