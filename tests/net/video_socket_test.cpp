// The video connection against the loopback service, started by the real
// session when the user joins a voice room.
#include "net/video_socket_ws.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "session_harness.h"

namespace {

VideoSocketTiming fast_video_timing() {
  VideoSocketTiming t;
  t.connect_timeout = 3000ms;
  t.ping_interval = 250ms;
  t.silence_limit = 700ms;
  t.send_timeout = 1000ms;
  return t;
}

// Keeps an eye on every video socket the session starts.
struct Watch {
  std::mutex lock;
  std::vector<std::function<bool()>> open;
  int started() {
    std::lock_guard held(lock);
    return int(open.size());
  }
  bool last_open() {
    std::lock_guard held(lock);
    return !open.empty() && open.back()();
  }
};

// Every frame of the user's video connection, the hello included (the
// service files the hello before it knows whose connection it is).
std::vector<ReceivedFrame> video_frames(const LoopbackService& service, std::int64_t user) {
  auto all = service.received();
  int connection = -1;
  for (auto& f : all)
    if (f.video && f.user == user) connection = f.connection;
  std::vector<ReceivedFrame> out;
  for (auto& f : all)
    if (f.connection == connection) out.push_back(f);
  return out;
}

}  // namespace

class VideoSocketTest : public SessionTest {
 protected:
  SessionConfig video_config(std::shared_ptr<Watch> watch, VideoRouterSender router = {},
                             VideoSocketTiming timing = fast_video_timing()) {
    SessionConfig c = config();
    auto factory = make_video_socket_factory(timing);
    c.spawn_video_socket = [factory, watch](VideoSocketStart start) {
      auto handle = factory(std::move(start));
      std::lock_guard held(watch->lock);
      watch->open.push_back(handle->queue_open);
      return handle;
    };
    if (router) c.spawn_video_router = [router](auto, auto) { return router; };
    return c;
  }
  bool join_voice(Client& client, std::int64_t room) {
    client.send(join_voice_request(room, false, false, true));
    return !client.events().next_type("voice").is_null();
  }
  // Boris signed in beside Alice, both in voice room 12 with their video
  // connections open; null when any step fails. He keeps his own app-data
  // folder, or he would resume as Alice.
  std::unique_ptr<Client> boris_beside(Client& alice, SessionConfig config) {
    auto home = home_.path() / "boris";
    std::filesystem::create_directories(home);
    auto boris = std::make_unique<Client>(home, std::move(config));
    if (boris->events().next_type("login").is_null()) return nullptr;
    boris->send(login_request("boris", "boris-pass-2", "", ""));
    if (boris->events().next_type("ready").is_null() || !join_voice(alice, 12) || !join_voice(*boris, 12))
      return nullptr;
    std::int64_t alice_id = service_->user_id("alice"), boris_id = service_->user_id("boris");
    if (!service_->wait_until(
            [&] { return !video_frames(*service_, alice_id).empty() && !video_frames(*service_, boris_id).empty(); },
            3s))
      return nullptr;
    return boris;
  }
};

TEST_F(VideoSocketTest, SendsItsHelloThenKeepAlivesAtTheirInterval) {
  auto watch = std::make_shared<Watch>();
  auto alice = signed_in("alice", "alice-pass-1", video_config(watch));
  ASSERT_TRUE(join_voice(*alice, 12));
  std::int64_t uid = service_->user_id("alice");
  ASSERT_TRUE(service_->wait_until([&] { return video_frames(*service_, uid).size() >= 3; }, 3s));
  auto frames = video_frames(*service_, uid);
  EXPECT_EQ(frames[0].json.value("t", ""), "video");
  EXPECT_EQ(frames[0].json.value("user", 0), uid);
  EXPECT_FALSE(frames[0].json.value("key", "").empty());
  EXPECT_EQ(frames[1].data, "ping");
  EXPECT_EQ(frames[2].data, "ping");
  EXPECT_EQ(watch->started(), 1);
  EXPECT_TRUE(watch->last_open());
}

TEST_F(VideoSocketTest, CarriesOutgoingVideoAndBringsInOtherPeoplesVideo) {
  auto [router_tx, router_rx] = make_channel<VideoPacket>(VIDEO_ROUTER_QUEUE_CAPACITY);
  auto alice_watch = std::make_shared<Watch>(), boris_watch = std::make_shared<Watch>();
  auto alice = signed_in("alice", "alice-pass-1", video_config(alice_watch, router_tx));
  auto boris = boris_beside(*alice, video_config(boris_watch));
  ASSERT_TRUE(boris);
  std::int64_t boris_id = service_->user_id("boris");
  // Alice receives Boris's camera; his camera frame leaves on his video
  // connection and reaches her router.
  alice->send(cameras_request({boris_id}));
  ASSERT_TRUE(service_->wait_for_requests("cameras", 1, 3s));
  std::vector<std::uint8_t> camera = {4, 9, 8, 7};
  ASSERT_TRUE(boris->send_command(NetCommand(camera)));
  ASSERT_TRUE(service_->wait_until(
      [&] {
        for (auto& f : video_frames(*service_, boris_id))
          if (f.binary && f.data == std::string("\x04\x09\x08\x07", 4)) return true;
        return false;
      },
      3s));
  std::optional<VideoPacket> packet;
  for (int i = 0; i < 200 && !packet; ++i) {
    packet = router_rx.try_recv();
    if (!packet) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->key, -boris_id);
  EXPECT_EQ(packet->payload, (std::vector<std::uint8_t>{9, 8, 7}));
}

TEST_F(VideoSocketTest, SilentServiceEndsTheSocketAndLeavingClosesIt) {
  auto watch = std::make_shared<Watch>();
  auto alice = signed_in("alice", "alice-pass-1", video_config(watch));
  ASSERT_TRUE(join_voice(*alice, 12));
  ASSERT_TRUE(service_->wait_until([&] { return watch->started() == 1; }, 3s));
  // The service answers no ping; past the silence limit the socket ends by itself.
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(service_->wait_until([&] { return !watch->last_open(); }, 3s));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 400ms);
  // A new "voice" with a room starts a fresh socket.
  ASSERT_TRUE(join_voice(*alice, 12));
  ASSERT_TRUE(service_->wait_until([&] { return watch->started() == 2 && watch->last_open(); }, 3s));
  ASSERT_TRUE(join_voice(*alice, 0));
  ASSERT_TRUE(service_->wait_until([&] { return !watch->last_open(); }, 3s));
}

TEST_F(VideoSocketTest, AReaderThatFailsEndsTheSocketSoTheNextCallOpensAFreshOne) {
  // Alice's consumer of received video throws as a frame arrives: the socket
  // must end at once (long before its silence limit) rather than keep taking
  // frames while nothing reads it any more.
  auto [router_tx, router_rx] = make_channel<VideoPacket>(VIDEO_ROUTER_QUEUE_CAPACITY);
  router_rx.set_waker([] { throw std::runtime_error("consumer failed"); });
  auto watch = std::make_shared<Watch>();
  VideoSocketTiming patient = fast_video_timing();
  patient.silence_limit = 20s;
  auto alice = signed_in("alice", "alice-pass-1", video_config(watch, router_tx, patient));
  auto boris = boris_beside(*alice, video_config(std::make_shared<Watch>()));
  ASSERT_TRUE(boris);
  ASSERT_TRUE(watch->last_open());
  // The service passes a camera to its subscribers only.
  alice->send(cameras_request({service_->user_id("boris")}));
  ASSERT_TRUE(service_->wait_for_requests("cameras", 1, 3s));
  ASSERT_TRUE(boris->send_command(NetCommand(std::vector<std::uint8_t>{4, 9, 8, 7})));
  ASSERT_TRUE(service_->wait_until([&] { return !watch->last_open(); }, 3s));
  // The next "voice" with the room starts a fresh socket.
  ASSERT_TRUE(join_voice(*alice, 12));
  ASSERT_TRUE(service_->wait_until([&] { return watch->started() == 2 && watch->last_open(); }, 3s));
}

TEST(VideoSocket, UnreachableServiceEndsTheSocketWithinItsConnectDeadline) {
  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  std::thread runner([&] { io.run(); });
  VideoSocketTiming timing = fast_video_timing();
  timing.connect_timeout = 300ms;
  // A listening socket that never answers the TLS handshake.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(fd, 4);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  VideoSocketStart start;
  start.url = "wss://localhost:" + std::to_string(ntohs(addr.sin_port)) + "/ks/connect";
  start.executor = io.get_executor();
  auto handle = spawn_video_socket(std::move(start), timing);
  EXPECT_TRUE(handle->queue_open());
  auto deadline = std::chrono::steady_clock::now() + 3s;
  while (handle->queue_open() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(handle->queue_open());
  EXPECT_EQ(handle->queue.try_send(OutgoingVideo({2, 1})), SendError::closed);
  handle.reset();
  ::close(fd);
  work.reset();
  runner.join();
}

TEST_F(VideoSocketTest, AFullVideoQueueIsReportedAtMostOnceEveryTwoSeconds) {
  // A video socket that never takes its frames off the queue.
  auto held = std::make_shared<std::vector<Receiver<OutgoingVideo>>>();
  auto lock = std::make_shared<std::mutex>();
  SessionConfig c = config();
  c.spawn_video_socket = [held, lock](VideoSocketStart start) {
    auto [tx, rx] = make_channel<OutgoingVideo>(VIDEO_QUEUE_CAPACITY);
    std::lock_guard guard(*lock);
    held->push_back(std::move(rx));
    auto handle = std::make_unique<VideoSocketHandle>();
    handle->queue = std::move(tx);
    handle->room = start.room;
    return handle;
  };
  auto alice = signed_in("alice", "alice-pass-1", c);
  ASSERT_TRUE(join_voice(*alice, 12));
  ASSERT_TRUE(service_->wait_until(
      [&] {
        std::lock_guard guard(*lock);
        return !held->empty();
      },
      3s));
  auto pressure_count = [&] {
    int n = 0;
    for (auto& t : alice->events().types()) n += t == "video_pressure";
    return n;
  };
  for (std::size_t i = 0; i < VIDEO_QUEUE_CAPACITY + 5; ++i)
    alice->send_command(NetCommand(std::vector<std::uint8_t>{2, 1}));
  ASSERT_FALSE(alice->events().next_type("video_pressure").is_null());
  for (int i = 0; i < 5; ++i) alice->send_command(NetCommand(std::vector<std::uint8_t>{2, 1}));
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(pressure_count(), 1);
  std::this_thread::sleep_for(700ms);
  alice->send_command(NetCommand(std::vector<std::uint8_t>{4, 1}));
  EXPECT_FALSE(alice->events().next_type("video_pressure", 2000ms).is_null());
  EXPECT_EQ(pressure_count(), 2);
}
