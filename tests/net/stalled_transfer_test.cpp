// A peer that stops sending mid-answer: the transfer fails on its own within
// the low-speed window instead of holding its job slot until the total
// time-out.
#include <gtest/gtest.h>

#include <chrono>

#include "net/transfer_http.h"
#include "loopback_service.h"

TEST(StalledTransfer, AnAnswerThatStopsFlowingFailsWithinTheLowSpeedWindow) {
  ServiceOptions options;
  options.demo = true;
  LoopbackService service(options);
  const std::string id = service.store_media(std::string(100'000, 'x'));
  const std::string token = service.issue_token("alice");

  struct Case {
    const char* name;
    bool stall;
    HttpResult::Kind expected;
  };
  const Case cases[] = {
      {"a flowing answer", false, HttpResult::Kind::ok},
      {"a stalled answer", true, HttpResult::Kind::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.set_http_stall(c.stall);
    HttpRequest request;
    request.url = service.base_url() + "/media/" + id;
    request.headers = {"Authorization: Bearer " + token};
    request.extra_ca_file = service.ca_file().string();
    request.low_speed_time_s = 2;
    std::size_t received = 0;
    request.on_body = [&](std::span<const std::uint8_t> piece) {
      received += piece.size();
      return true;
    };
    const auto started = std::chrono::steady_clock::now();
    HttpResult result = perform_http(request);
    EXPECT_EQ(result.kind, c.expected) << result.error;
    if (!c.stall) {
      EXPECT_EQ(received, 100'000u);
    }
    // Far inside the total time-out: the low-speed rule ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  }
}
