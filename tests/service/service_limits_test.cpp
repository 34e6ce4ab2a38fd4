// What one connection can make the service hold: frames over their limit
// end the connection, a client that stops reading is let go, and nothing a
// connection sends is kept unless a test asks for a record.
#include <gtest/gtest.h>

#include <thread>

#include "loopback_service.h"
#include "raw_service_client.h"

using namespace std::chrono_literals;

namespace {

class ServiceLimits : public ::testing::Test {
 protected:
  explicit ServiceLimits(RecordLimits record = RecordLimits::for_tests())
      : service_(ServiceOptions{.record = record}) {}

  std::unique_ptr<RawServiceClient> connect() {
    return std::make_unique<RawServiceClient>(service_.port(), service_.ca_file());
  }
  std::unique_ptr<RawServiceClient> signed_in(const std::string& login, const std::string& password) {
    auto client = connect();
    client->send_json({{"t", "login"}, {"login", login}, {"password", password}, {"name", ""}, {"otp", ""}});
    EXPECT_TRUE(client->next_type("ready")) << login;
    return client;
  }

  LoopbackService service_;
};

}  // namespace

TEST_F(ServiceLimits, AFrameOverItsLimitEndsTheConnectionWhileTheLargestRequestOfTheClientIsRead) {
  struct Case {
    const char* what;
    bool sign_in;
    std::string frame;
    bool ends;
  };
  const std::string largest_token(16384, 'T');
  const std::string largest_sound(2'000'000, 'A');
  const Case cases[] = {
      {"a resume with the largest token the client keeps", false,
       nlohmann::json{{"t", "resume"}, {"token", largest_token}, {"mode", "normal"}}.dump(), false},
      {"32 KiB before sign-in", false, std::string(32u << 10, ' '), true},
      {"32 MB before sign-in", false, std::string(32u << 20, ' '), true},
      {"a sound of 2,000,000 characters after sign-in", true,
       nlohmann::json{{"t", "sound_add"}, {"space", 1}, {"name", "гонг"}, {"data", largest_sound}}.dump(), false},
      {"3 MB after sign-in", true, std::string(3u << 20, ' '), true},
  };
  for (const auto& c : cases) {
    auto client = c.sign_in ? signed_in("alice", "alice-pass-1") : connect();
    client->send_text(c.frame);
    if (c.ends) {
      EXPECT_TRUE(client->closed_by_service(5s)) << c.what;
    } else if (c.sign_in) {
      // Read and answered: a ping after it still gets its pong.
      EXPECT_TRUE(client->send_json({{"t", "ping"}})) << c.what;
      EXPECT_TRUE(client->next_type("pong")) << c.what;
    } else {
      // Read: the unknown token is refused in words.
      EXPECT_TRUE(client->next_type("error")) << c.what;
    }
  }
}

TEST_F(ServiceLimits, AClientThatStopsReadingLosesMediaAndIsThenDisconnected) {
  auto alice = signed_in("alice", "alice-pass-1");
  const std::int64_t uid = service_.user_id("alice");
  // alice reads nothing from here on. Media past a small backlog is dropped
  // rather than queued, so 64 MB of it leaves her connected...
  for (int i = 0; i < 256; ++i) service_.send_binary(uid, std::vector<std::uint8_t>(256u << 10, 1));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(service_.open_sessions(), 1);
  // ...while messages that pile up past the queue's bound end the connection.
  const std::string filler = nlohmann::json{{"t", "notice"}, {"text", std::string(1u << 20, 'x')}}.dump();
  for (int i = 0; i < 160; ++i) service_.send_text(uid, filler);
  EXPECT_TRUE(service_.wait_until([&] { return service_.open_sessions() == 0; }, 10s));
}

TEST(ServiceRecord, NothingIsKeptUnlessAskedAndAnAskedRecordKeepsTheNewestWithinItsBounds) {
  struct Case {
    const char* what;
    RecordLimits limits;
    std::size_t kept;
  };
  // Every ping below is 1,000 bytes.
  const Case cases[] = {
      {"no record asked (the program)", {}, 0},
      {"three frames", {3, 1u << 20}, 3},
      {"2,500 bytes", {100, 2500}, 2},
      {"room for all, the sign-in too", RecordLimits::for_tests(), 11},
  };
  for (const auto& c : cases) {
    LoopbackService service(ServiceOptions{.record = c.limits});
    RawServiceClient client(service.port(), service.ca_file());
    client.send_json({{"t", "login"}, {"login", "alice"}, {"password", "alice-pass-1"}, {"name", ""}, {"otp", ""}});
    ASSERT_TRUE(client.next_type("ready")) << c.what;
    for (int i = 0; i < 10; ++i) {
      nlohmann::json ping{{"t", "ping"}, {"n", i}, {"pad", ""}};
      ping["pad"] = std::string(1000 - ping.dump().size(), '.');
      client.send_json(ping);
      ASSERT_TRUE(client.next_type("pong")) << c.what;
    }
    const auto kept = service.requests();
    ASSERT_EQ(kept.size(), c.kept) << c.what;
    if (!kept.empty()) EXPECT_EQ(kept.back().value("n", -1), 9) << c.what;
    EXPECT_TRUE(service.relayed_video().empty()) << c.what;
  }
}
