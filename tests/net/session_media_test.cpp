// What rides on a ready connection besides plain requests: messages reaching
// other members, media frames both ways, the video-socket hook, media jobs,
// and the TLS checks that guard all of it.
#include <gtest/gtest.h>

#include <atomic>

#include "net/media_jobs.h"
#include "session_harness.h"
#include "base/json_access.h"

using nlohmann::json;

namespace {
// Builds a frame as a client sends it: the kind byte, then a payload counting up from 1, so
// outgoing(1, 3) is {1, 1, 2, 3}. Distinct bytes let a test notice a shifted or cut payload.
std::vector<std::uint8_t> outgoing(std::uint8_t kind, std::size_t payload_bytes) {
  std::vector<std::uint8_t> out{kind};
  for (std::size_t i = 0; i < payload_bytes; ++i) out.push_back(static_cast<std::uint8_t>(i + 1));
  return out;
}

// Captures the video router's queue so a test can see what reached it.
struct VideoTap {
  // Shared with the factory's lambda, which replaces the receiver behind the pointer when the
  // session asks for its router.
  std::shared_ptr<Receiver<VideoPacket>> rx = std::make_shared<Receiver<VideoPacket>>();
  VideoRouterFactory factory() {
    return [rx = rx](std::shared_ptr<VideoFrameStore>, std::function<void()>) {
      // No real router runs: the session gets the sending end, and packets stay in the queue until
      // next() takes them.
      auto [tx, r] = make_channel<VideoPacket>(VIDEO_ROUTER_QUEUE_CAPACITY);
      *rx = std::move(r);
      return tx;
    };
  }
  // Polls every 5 ms and gives nullopt on time-out, so a lost packet fails the test instead of
  // hanging it.
  std::optional<VideoPacket> next(std::chrono::milliseconds timeout = 3000ms) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto p = rx->try_recv()) return p;
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }
};
}  // namespace

TEST_F(SessionTest, AMessageSentByOneMemberIsPostedToEveryMemberConnection) {
  auto alice = signed_in("alice", "alice-pass-1");
  // A second folder gives boris app data of his own; in app_data_ both clients would meet the same
  // stored session.
  TempFolder other;
  auto boris = std::make_unique<Client>(other.path(), config());
  ASSERT_FALSE(boris->events().next_type("login").is_null());
  boris->send(login_request("boris", "boris-pass-2", "", ""));
  ASSERT_FALSE(boris->events().next_type("ready").is_null());
  alice->send(send_request_message(10, "Всем привет из теста", 0));
  for (auto* client : {alice.get(), boris.get()}) {
    json post = client->events().next_type("post");
    ASSERT_FALSE(post.is_null());
    EXPECT_EQ(post["room"], 10);
    EXPECT_EQ(post["new"], true);
    EXPECT_EQ(post["post"]["body"], "Всем привет из теста");
    EXPECT_EQ(post["post"]["uid"], service_->user_id("alice"));
  }
  boris->send(typing_request(10));
  json typing = alice->events().next_type("typing");
  EXPECT_EQ(typing["user"], service_->user_id("boris"));
}

TEST_F(SessionTest, MediaFramesTravelBetweenPeopleUnderTheRightKeys) {
  VideoTap tap;
  auto voice = new_shared_voice_engine();
  // Set before the client starts, while no network thread knows the engine, so no lock is needed
  // yet. The test keeps its reference to look at the receivers later.
  voice->active = true;
  auto cfg = config();
  cfg.spawn_video_router = tap.factory();
  auto boris = std::make_unique<Client>(app_data_, cfg, voice);
  ASSERT_FALSE(boris->events().next_type("login").is_null());
  boris->send(login_request("boris", "boris-pass-2", "", ""));
  ASSERT_FALSE(boris->events().next_type("ready").is_null());

  TempFolder other;
  auto alice = std::make_unique<Client>(other.path(), config());
  ASSERT_FALSE(alice->events().next_type("login").is_null());
  alice->send(login_request("alice", "alice-pass-1", "", ""));
  ASSERT_FALSE(alice->events().next_type("ready").is_null());
  const std::int64_t alice_id = service_->user_id("alice");
  // Media travels within one call.
  for (auto* client : {alice.get(), boris.get()}) {
    client->send(join_voice_request(12, false, false, false));
    ASSERT_FALSE(client->events().next_type("voice").is_null());
  }
  // The service passes screen video to its watchers and camera video to its subscribers.
  boris->send(watch_request(alice_id, {}));
  boris->send(cameras_request({alice_id}));
  // The frames below travel on alice's connection and could overtake the requests boris makes on
  // his. He sent the watch request before this one, so once "cameras" has arrived the service has
  // both.
  ASSERT_TRUE(service_->wait_for_requests("cameras", 1, 3000ms));

  alice->send_command(outgoing(2, 20));  // screen
  alice->send_command(outgoing(4, 20));  // camera
  alice->send_command(outgoing(1, 3));   // voice
  auto screen = tap.next();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->key, alice_id);
  auto sent = outgoing(2, 20);
  EXPECT_EQ(screen->payload, std::vector<std::uint8_t>(sent.begin() + 1, sent.end()));
  auto camera = tap.next();
  ASSERT_TRUE(camera);
  // Screen video is keyed by the sender's id and camera video by its negative, so two pictures
  // from one person stay apart.
  EXPECT_EQ(camera->key, -alice_id);
  // Voice goes to the engine, not to the tap. Another thread fills the receivers, hence the lock
  // and the repeated look.
  ASSERT_TRUE(service_->wait_until(
      [&] {
        std::lock_guard held(voice->lock);
        return voice->receivers.count(alice_id) == 1;
      },
      3000ms));

  // What the service got from alice carries no sender id: kind byte and payload only.
  auto frames = service_->received();
  // The screen frame was the first one alice sent and boris sends none, so the first binary frame
  // is hers: 1 kind byte and 20 payload bytes make 21.
  auto it = std::find_if(frames.begin(), frames.end(), [](const ReceivedFrame& f) { return f.binary; });
  ASSERT_NE(it, frames.end());
  EXPECT_EQ(it->data.size(), 21u);
}

namespace {
// Takes the place of the video socket: it hands the session a queue and a handle, and records
// starts and aborts. Its lambdas hold a pointer to it, so it must outlive the client; the test
// below declares it first for that reason.
struct FakeVideoSocket {
  std::vector<VideoSocketStart> starts;
  std::vector<std::shared_ptr<Receiver<OutgoingVideo>>> queues;
  std::atomic<int> aborted{0};
  std::mutex lock;

  VideoSocketFactory factory() {
    return [this](VideoSocketStart start) {
      auto [tx, rx] = make_channel<OutgoingVideo>(VIDEO_QUEUE_CAPACITY);
      auto handle = std::make_unique<VideoSocketHandle>();
      handle->queue = tx;
      handle->room = start.room;
      handle->abort = [this] { ++aborted; };
      std::lock_guard held(lock);
      starts.push_back(std::move(start));
      // The receiver is kept so the queue stays open, but no one reads from it, so it fills up
      // after VIDEO_QUEUE_CAPACITY frames.
      queues.push_back(std::make_shared<Receiver<OutgoingVideo>>(std::move(rx)));
      return handle;
    };
  }
  std::size_t started() {
    std::lock_guard held(lock);
    return starts.size();
  }
};
}  // namespace

TEST_F(SessionTest, AVoiceRoomStartsTheVideoSocketAndVideoGoesThroughIt) {
  FakeVideoSocket video;
  auto cfg = config();
  cfg.spawn_video_socket = video.factory();
  auto client = signed_in("alice", "alice-pass-1", cfg);
  client->send(join_voice_request(12, false, false, false));
  ASSERT_FALSE(client->events().next_type("voice").is_null());
  ASSERT_TRUE(service_->wait_until([&] { return video.started() == 1; }, 3000ms));
  {
    std::lock_guard held(video.lock);
    EXPECT_EQ(video.starts[0].room, 12);
    EXPECT_EQ(video.starts[0].uid, service_->user_id("alice"));
    EXPECT_FALSE(video.starts[0].media_key.empty());
    EXPECT_EQ(video.starts[0].url, websocket_url(service_->base_url()));
  }

  // Camera and screen frames fill the video queue; the overflow is reported once.
  for (std::size_t i = 0; i < VIDEO_QUEUE_CAPACITY + 3; ++i) client->send_command(outgoing(4, 8));
  client->send_command(outgoing(1, 8));  // voice still goes over the main connection
  // Three frames more than the queue holds were sent. fast_timing() sets the interval for these
  // notices to 2000 ms, so the burst gives one event, as the count below checks.
  ASSERT_FALSE(client->events().next_type("video_pressure").is_null());
  ASSERT_TRUE(service_->wait_until(
      [&] {
        auto f = service_->received();
        return std::any_of(f.begin(), f.end(), [](const ReceivedFrame& r) { return r.binary; });
      },
      3000ms));
  {
    std::lock_guard held(video.lock);
    // Nothing was taken out and the surplus was dropped, which leaves exactly the capacity.
    EXPECT_EQ(video.queues[0]->waiting(), VIDEO_QUEUE_CAPACITY);
  }
  for (const auto& f : service_->received())
    if (f.binary) {
      // Kind 1 is voice; a 4 here would mean that camera frames went over the main connection.
      EXPECT_EQ(f.data[0], 1);
    }
  auto types = client->events().types();
  EXPECT_EQ(std::count(types.begin(), types.end(), "video_pressure"), 1);

  // The same room keeps the socket; leaving voice stops it.
  client->send(join_voice_request(12, false, false, false));
  // Waiting for this reply makes sure the second join was handled before the client leaves, so the
  // start count of 1 below covers it.
  ASSERT_FALSE(client->events().next_type("voice").is_null());
  client->send(voice_state_request(0, {}));
  ASSERT_TRUE(service_->wait_until([&] { return video.aborted.load() == 1; }, 3000ms));
  EXPECT_EQ(video.started(), 1u);

  // Another room starts a new socket before the old one goes; "left" without
  // a room stops it.
  const std::int64_t alice = service_->user_id("alice");
  service_->send_json(alice, {{"t", "voice"}, {"room", 12}});
  service_->send_json(alice, {{"t", "voice"}, {"room", 21}});
  // The totals run on from one start and one abort above: room 12 adds a start, room 21 adds
  // another and aborts the socket of room 12, which gives 3 and 2.
  ASSERT_TRUE(service_->wait_until([&] { return video.started() == 3 && video.aborted.load() == 2; }, 3000ms));
  service_->send_json(alice, {{"t", "left"}});
  ASSERT_TRUE(service_->wait_until([&] { return video.aborted.load() == 3; }, 3000ms));
  std::lock_guard held(video.lock);
  EXPECT_EQ(video.starts[2].room, 21);
}

namespace {
// A job whose behaviour the test picks, counting how many run at once.
struct ScriptedJob : MediaJob {
  enum class Mode { json, error, nothing, throws, block };
  Mode mode;
  json value;
  // These four point to variables of the test. Only the block mode uses them, so jobs of the other
  // modes can leave them null.
  std::atomic<int>* running;
  std::atomic<int>* peak;
  std::atomic<bool>* release;
  std::atomic<int>* aborted_seen;
  ScriptedJob(Mode m, json v, std::atomic<int>* r = nullptr, std::atomic<int>* p = nullptr,
              std::atomic<bool>* rel = nullptr, std::atomic<int>* ab = nullptr)
      : mode(m), value(std::move(v)), running(r), peak(p), release(rel), aborted_seen(ab) {}
  JobOutcome run(const MediaJobContext& context) override {
    switch (mode) {
      case Mode::json:
        return value;
      case Mode::error:
        return JobError{"сбой диска"};
      case Mode::nothing:
        return std::monostate{};
      case Mode::throws:
        throw std::runtime_error("boom");
      case Mode::block: {
        int now = ++*running;
        int old = peak->load();
        // Raises peak to now unless another job has already set it as high. A failed exchange
        // reloads old, so with now at 3 and peak meanwhile at 4 the loop ends.
        while (now > old && !peak->compare_exchange_weak(old, now)) {}
        while (!release->load() && !context.aborted()) std::this_thread::sleep_for(2ms);
        if (context.aborted()) ++*aborted_seen;
        --*running;
        // Returned after an abort as well, so a result passed on by mistake would show up as a
        // "saved" event.
        return json{{"t", "saved"}};
      }
    }
    return std::monostate{};
  }
};
}  // namespace

TEST_F(SessionTest, MediaJobOutcomesReachTheServiceOrTheInterface) {
  auto client = signed_in();
  using Mode = ScriptedJob::Mode;
  client->send_command(
      std::make_shared<ScriptedJob>(Mode::json, send_file_message(10, "файл", std::string(40, 'A'), 0)));
  // A JSON outcome goes where its type belongs: "send" above to the service, "saved" here to the
  // interface as an event.
  client->send_command(std::make_shared<ScriptedJob>(Mode::json, json{{"t", "saved"}}));
  client->send_command(std::make_shared<ScriptedJob>(Mode::error, json()));
  client->send_command(std::make_shared<ScriptedJob>(Mode::throws, json()));
  client->send_command(std::make_shared<ScriptedJob>(Mode::nothing, json()));
  ASSERT_TRUE(service_->wait_for_requests("send", 1, 3000ms));
  EXPECT_EQ(service_->requests("send")[0]["body"], "файл");
  EXPECT_FALSE(client->events().next_type("saved").is_null());
  std::vector<std::string> notices;
  for (const auto& e : client->events().wait_all("error", 2)) notices.push_back(json_text(e, "message"));
  // The jobs may finish in a different order from run to run, so the notices are sorted before the
  // comparison.
  std::sort(notices.begin(), notices.end());
  // The text of a JobError is shown to the user, while an exception gives a general notice without
  // its "boom".
  EXPECT_EQ(notices, (std::vector<std::string>{"Не удалось передать файл: сбой диска", "Передача прервана"}));
}

TEST_F(SessionTest, AtMostFourJobsRunAndTheEndOfTheConnectionAbortsThemWithoutAReport) {
  auto client = signed_in();
  std::atomic<int> running{0}, peak{0}, aborted{0};
  std::atomic<bool> release{false};
  for (int i = 0; i < 6; ++i)
    client->send_command(
        std::make_shared<ScriptedJob>(ScriptedJob::Mode::block, json(), &running, &peak, &release, &aborted));
  ASSERT_TRUE(service_->wait_until([&] { return running.load() == 4; }, 3000ms));
  // Leaves time for a fifth job to start, which would push peak above 4.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(peak.load(), 4);

  // Comes before the drop, because the client would otherwise be back after a first delay of about
  // 100 ms and the offline state would be short.
  service_->refuse_next_connections(1000);
  service_->drop_connections();
  ASSERT_FALSE(client->events().next_type("offline").is_null());
  ASSERT_TRUE(service_->wait_until([&] { return running.load() == 0; }, 3000ms));
  // release stays false, so a blocked job can leave its loop only through the abort, and the four
  // that ran are counted once each.
  EXPECT_EQ(aborted.load(), 4);
  std::this_thread::sleep_for(100ms);
  for (const auto& t : client->events().types()) EXPECT_NE(t, "saved");
  EXPECT_EQ(peak.load(), 4);  // the two waiting jobs never ran
}

TEST_F(SessionTest, AnUntrustedCertificateIsAFailedConnection) {
  LoopbackService stranger;  // its own CA, which the client does not trust
  auto cfg = config();
  cfg.base_url = stranger.base_url();
  auto client = start(cfg);
  ASSERT_FALSE(client->events().next_type("login").is_null());
  client->send(login_request("alice", "alice-pass-1", "", ""));
  EXPECT_EQ(json_text(client->events().next_type("error"), "message"), "Нет связи с localhost. Проверьте подключение.");
  // The TCP connection was accepted, but no request came through it, so the login and password
  // were not delivered.
  EXPECT_TRUE(stranger.requests().empty());
  EXPECT_GE(stranger.connections_accepted(), 1);
}

TEST_F(SessionTest, ACertificateForAnotherHostIsAFailedConnection) {
  ServiceOptions options;
  options.cert_host = "chat.example.invalid";
  LoopbackService mismatched(options);
  auto cfg = config();
  cfg.base_url = mismatched.base_url();
  cfg.extra_ca_file = mismatched.ca_file().string();  // the chain is trusted, the name is not
  auto client = start(cfg);
  ASSERT_FALSE(client->events().next_type("login").is_null());
  client->send(login_request("alice", "alice-pass-1", "", ""));
  // The notice names the host of the base URL, not the name in the certificate.
  EXPECT_EQ(json_text(client->events().next_type("error"), "message"), "Нет связи с localhost. Проверьте подключение.");
  EXPECT_TRUE(mismatched.requests().empty());
}

TEST_F(SessionTest, TheServiceIsReachedByItsAddressWhenTheCertificateNamesIt) {
  auto cfg = config();
  // The same service and CA as in the other tests, reached by number instead of by name, so the
  // host check has to match an IP address in the certificate.
  cfg.base_url = "https://127.0.0.1:" + std::to_string(service_->port()) + "/ks";
  auto client = start(cfg);
  ASSERT_FALSE(client->events().next_type("login").is_null());
  client->send(login_request("alice", "alice-pass-1", "", ""));
  EXPECT_FALSE(client->events().next_type("ready").is_null());
}
