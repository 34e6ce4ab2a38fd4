// The real client against a service that attacks it: a frame nested 200,000
// deep, voice from 20,000 senders nobody knows, six frames of 16 MB, and a
// pasted picture that inflates to 3 GiB. After each the client must still run
// and be connected; its peak resident memory is printed after each step as a
// figure to read, not a target of the test.
#include <signal.h>

#include <cstdio>
#include <fstream>

#include "client_on_desktop.h"
#include "media/image_test_files.h"

namespace e2e {
namespace {

struct Memory {
  long peak_kib = 0;
  long now_kib = 0;
};

Memory memory_of(pid_t pid) {
  Memory m;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") status >> m.peak_kib;
    else if (key == "VmRSS:") status >> m.now_kib;
    status.ignore(1 << 20, '\n');
  }
  return m;
}

class HostileService : public ClientOnDesktop {
 protected:
  void report(const char* step) {
    const Memory m = memory_of(client.pid());
    std::printf("[ memory ] %-34s peak %6.1f MB, now %6.1f MB\n", step, m.peak_kib / 1024.0, m.now_kib / 1024.0);
    std::fflush(stdout);
    RecordProperty(std::string("peak_mb_after_") + step, std::to_string(m.peak_kib / 1024));
  }
  // Running, and signed in on one connection again within the reconnect delay.
  void expect_alive(const char* step) {
    ASSERT_TRUE(client.running()) << "the client ended after " << step;
    EXPECT_TRUE(service->wait_until([&] { return service->open_sessions() == 1; }, 20s))
        << "not connected after " << step;
    report(step);
  }
};

TEST_F(HostileService, TheClientOutlastsDeepFramesUnknownVoiceSendersHugeFramesAndAPastedBomb) {
  // The first "state" opens "общий", so the composer takes the paste.
  std::ofstream(home / "Kestrune2" / "settings.json") << R"({"space": 1, "room": 10})";
  start_service();
  const ToolResult signed_in = run_tool({KESTRUNE_DEMO_SIGN_IN, LOGIN, PASSWORD}, client_env(home), 30s);
  ASSERT_EQ(signed_in.status, 0) << signed_in.out;
  ASSERT_NO_FATAL_FAILURE(start_client());
  ASSERT_TRUE(display.wait_for(
      "hostile-0-signed-in", [&](const Screenshot& s) { return shows_main_layout(s); }, 20s));
  const std::int64_t alice = service->user_id(LOGIN);
  expect_alive("signing in");

  // A message and a state nested 200,000 deep, 400 KB each.
  const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
  service->send_text(alice, R"({"t":"post","room":10,"id":9001,"new":true,"post":)" + deep + "}");
  service->send_text(alice, R"({"t":"state","spaces":)" + deep + "}");
  std::this_thread::sleep_for(1s);
  expect_alive("a frame nested 200,000 deep");

  // Into a call, then voice frames of ten bytes from 20,000 made-up senders.
  service->send_json(alice, {{"t", "voice"}, {"room", 12}});
  std::this_thread::sleep_for(1s);
  display.screenshot("hostile-1-in-call");
  for (std::int64_t sender = 100'000; sender < 120'000; ++sender) {
    std::vector<std::uint8_t> frame{1};
    for (int i = 0; i < 8; ++i) frame.push_back(static_cast<std::uint8_t>(sender >> (8 * i)));
    frame.push_back(0x08);
    service->send_binary(alice, std::move(frame));
  }
  std::this_thread::sleep_for(2s);
  expect_alive("20,000 voice senders");

  // Six frames of 16 MB, each on the connection the client has then.
  const std::string head = R"({"t":"typing","room":10,"user":2,"pad":")";
  const std::string huge = head + std::string((16u << 20) - head.size() - 2, 'x') + "\"}";
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(service->wait_until([&] { return service->open_sessions() == 1; }, 20s));
    service->send_text(alice, huge);
    std::this_thread::sleep_for(500ms);
  }
  expect_alive("six 16 MB frames");

  // A 3 MB picture on the clipboard that inflates to 3 GiB, pasted with Ctrl+Shift+V.
  const auto bomb = test_images::crafted_png(4000, 4000, 6, 8, test_images::deflated_zeros(3ull << 30));
  const auto bomb_file = home / "bomb.png";
  std::ofstream(bomb_file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bomb.data()), static_cast<std::streamsize>(bomb.size()));
  ChildProcess clipboard(
      {"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", bomb_file.string()},
      display.env(), artifacts_folder() / "xclip.log");
  std::this_thread::sleep_for(1s);
  display.activate(window);
  display.click(sx(WINDOW_W / 2), sy(WINDOW_H - 40));
  display.key("ctrl+shift+v");
  // Refused with the paste's own notice, like any picture the client does not take.
  const auto refused = display.wait_for(
      "hostile-2-after-paste",
      [&](const Screenshot& s) {
        return find_notice(s, "Скопируйте изображение размером до 24 мегапикселей").error < 10;
      },
      15s);
  EXPECT_TRUE(refused) << "no notice after the paste";
  clipboard.stop();
  expect_alive("the pasted 3 GiB bomb");
}

}  // namespace
}  // namespace e2e
