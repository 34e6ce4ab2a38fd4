// Two real clients on one private display, both in the room "общий": alice
// records about five seconds from her microphone (SDL's disk driver reading
// a 440 Hz tone) in the recorder dialog and sends it; boris's window shows
// the voice-message row, he clicks it, and his headphones (the disk driver's
// output file) play the same tone.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>

#include "client_on_desktop.h"

namespace e2e {
namespace {

constexpr double TONE_HZ = 440.0;
constexpr Rgb ACCENT_STRONG = rgb_of(0x7961F5);
constexpr Rgb DANGER = rgb_of(0x753445);
constexpr Rgb NORMAL = rgb_of(0xDBDCE8);

struct Found {
  int x = 0, y = 0;  // centre, in screen coordinates
};

class VoiceMessageOnDesktop : public SideBySideClients {
 protected:
  std::vector<std::string> with_audio(std::vector<std::string> env, const std::filesystem::path& in,
                                      const std::filesystem::path& out) const {
    for (auto& v : env)
      if (v.rfind("SDL_AUDIODRIVER=", 0) == 0) v = "SDL_AUDIODRIVER=disk";
    env.push_back("SDL_DISKAUDIOFILEIN=" + in.string());
    env.push_back("SDL_DISKAUDIOFILE=" + out.string());
    return env;
  }

  // Signs a client in and moves its window to the screen's top left.
  void sign_in_and_move(ChildProcess& process, const std::filesystem::path& dir, const std::string& other,
                        const char* login, const char* password, const std::vector<std::string>& env, std::string& id,
                        WindowGeometry& at) {
    ASSERT_NO_FATAL_FAILURE(
        start_and_sign_in(process, dir, env, other, login, password, std::string("voice-") + login + ".log", id));
    ASSERT_NO_FATAL_FAILURE(place(id, 0, at, std::nullopt));
  }

  // The centre of `text` drawn in `fg` over `bg` inside the window `w`.
  std::optional<Found> locate(const Screenshot& shot, const WindowGeometry& w, FontFamily family, float size,
                              const std::string& text, Rgb fg, Rgb bg) const {
    const TextMask mask = render_text_mask(family, size, text);
    const TextMatch m =
        find_text_in(shot, mask, w.x, w.y, w.x + w.width - mask.width, w.y + w.height - mask.height, fg, bg);
    if (m.error > 12.0 || m.ink_hits < 0.5) return std::nullopt;
    return Found{m.x + mask.width / 2, m.y + mask.height / 2};
  }

  std::optional<Found> wait_locate(const std::string& name, const WindowGeometry& w, FontFamily family, float size,
                                   const std::string& text, Rgb fg, Rgb bg, std::chrono::milliseconds timeout) const {
    std::optional<Found> found;
    display.wait_for(
        name, [&](const Screenshot& s) { return (found = locate(s, w, family, size, text, fg, bg)).has_value(); },
        timeout);
    return found;
  }

  void click(const Found& at) const { point_and_click(at.x - 1, at.y); }

  // The centre of the pixels of exactly `fill` inside `w` (a button of a
  // colour nothing else on the screen has); quicker than matching its text.
  std::optional<Found> find_fill(const Screenshot& shot, const WindowGeometry& w, Rgb fill) const {
    long sx = 0, sy = 0, n = 0;
    for (int y = w.y; y < w.y + w.height; ++y)
      for (int x = w.x; x < w.x + w.width; ++x)
        if (shot.contains(x, y) && near(shot.at(x, y), fill, 1)) sx += x, sy += y, ++n;
    if (n < 2000) return std::nullopt;
    return Found{static_cast<int>(sx / n), static_cast<int>(sy / n)};
  }

  // Clicks `at` until `text` shows (a click that lands while the window is
  // busy is tried again, up to three times).
  std::optional<Found> click_until(const Found& at, const std::string& name, const WindowGeometry& w,
                                   const std::string& text, Rgb fg, Rgb bg) const {
    for (int attempt = 0; attempt < 3; ++attempt) {
      click(at);
      if (auto found = wait_locate(name, w, FontFamily::bold, 14, text, fg, bg, 8s)) return found;
    }
    return std::nullopt;
  }

  std::string alice_window, boris_window;
  WindowGeometry alice_at, boris_at;
};

std::vector<float> read_floats(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

// Frequency from the upward zero crossings between `from` and `to`.
double crossing_frequency(const std::vector<float>& s, std::size_t from, std::size_t to) {
  double first = -1, last = -1;
  int cycles = -1;
  for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i)
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double at = (i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      if (first < 0) first = at;
      last = at;
      ++cycles;
    }
  return cycles > 0 ? cycles * 48000.0 / (last - first) : 0.0;
}

}  // namespace

TEST_F(VoiceMessageOnDesktop, ARecordedVoiceMessagePlaysInTheOtherClient) {
  start_service();
  std::filesystem::remove_all(home);
  // The steady tone is no speech: without noise suppression it reaches the file as it is.
  home = make_home("alice", R"({"space": 1, "room": 10, "noise": false})");
  second_home = make_home("boris");
  const auto alice_mic = home / "mic.f32", alice_out = home / "speakers.f32";
  const auto boris_mic = second_home / "mic.f32", boris_out = second_home / "speakers.f32";
  {
    std::ofstream f(alice_mic, std::ios::binary);
    for (int i = 0; i < 48000 * 60; ++i) {
      const float v = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * TONE_HZ * i / 48000.0));
      f.write(reinterpret_cast<const char*>(&v), sizeof v);
    }
    std::ofstream(boris_mic, std::ios::binary) << std::string(48000 * 4 * 2, '\0');
  }
  ASSERT_NO_FATAL_FAILURE(sign_in_and_move(client, home, "", LOGIN, PASSWORD,
                                           with_audio(client_env(home), alice_mic, alice_out), alice_window, alice_at));
  ASSERT_NO_FATAL_FAILURE(sign_in_and_move(second, second_home, alice_window, "boris", "boris-pass-2",
                                           with_audio(client_env(second_home), boris_mic, boris_out), boris_window,
                                           boris_at));

  // Alice: the composer's microphone button opens the recorder.
  activate(alice_window, home);
  origin = alice_at;
  const std::string mic = utf8_of(icon_codepoint("mic"));
  // The composer's row, right of its text; the user panel has a microphone too.
  WindowGeometry composer_row{alice_at.x + 500, alice_at.y + alice_at.height - 80, alice_at.width - 500, 80};
  auto mic_at = wait_locate("voice-01-alice-room", composer_row, FontFamily::icons, 19, mic, MUTED,
                            theme_rgb(ThemeRole::surface), 20s);
  ASSERT_TRUE(mic_at) << "no microphone button in Alice's composer";
  // The dialog sits in the middle of the window, its buttons near its top.
  const WindowGeometry dialog{alice_at.x + 380, alice_at.y + 60, 620, 300};
  auto start = click_until(*mic_at, "voice-02-recorder", dialog, "Начать запись", BRIGHT, ACCENT_STRONG);
  ASSERT_TRUE(start) << "the recorder did not open";
  // The red stop button shows as soon as the microphone runs.
  std::optional<Found> finish;
  for (int attempt = 0; attempt < 3 && !finish; ++attempt) {
    click(*start);
    display.wait_for(
        "voice-03-recording", [&](const Screenshot& s) { return (finish = find_fill(s, dialog, DANGER)).has_value(); },
        5s);
  }
  ASSERT_TRUE(finish) << "the recording did not start";
  const auto recording_started = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(recording_started + 5s);
  auto send = click_until(*finish, "voice-04-kept", dialog, "Отправить", BRIGHT, ACCENT_STRONG);
  ASSERT_TRUE(send) << "no recording was kept";
  for (int attempt = 0; attempt < 3 && !service->wait_for_requests("send", 1, 1ms); ++attempt) {
    click(*send);
    service->wait_for_requests("send", 1, 4s);
  }
  ASSERT_TRUE(service->wait_for_requests("send", 1, 20s)) << "the voice message was not posted";
  const json posted = service->requests("send").front();
  EXPECT_EQ(posted.value("room", 0), 10);
  const std::string file = posted.value("file", "");
  ASSERT_EQ(file.size(), 40u);
  auto stored = service->stored_media(file);
  ASSERT_TRUE(stored);

  // Boris: the row shows in his room; a click fetches and plays it.
  activate(boris_window, second_home);
  auto row = wait_locate("voice-05-boris-row", boris_at, FontFamily::bold, 14, "Голосовое сообщение", NORMAL,
                         theme_rgb(ThemeRole::surface), 20s);
  ASSERT_TRUE(row) << "Boris's window shows no voice-message row";
  const auto fetched = [&] {
    for (const auto& r : service->http_requests())
      if (r == "GET /ks/media/" + file) return true;
    return false;
  };
  for (int attempt = 0; attempt < 3 && !fetched(); ++attempt) {
    click(*row);
    service->wait_until(fetched, 4s);
  }
  ASSERT_TRUE(fetched()) << "Boris did not fetch the recording";
  // The output closes once the message has played; its file then holds it all.
  std::vector<float> heard;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  std::size_t loud = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1s);
    heard = read_floats(boris_out);
    loud = 0;
    for (std::size_t i = 0; i < heard.size(); i += 2) loud += std::fabs(heard[i]) > 0.02f;
    if (loud > 48000 * 4) break;
  }
  display.screenshot("voice-06-boris-played");
  ASSERT_GT(loud, 48000u * 4) << "Boris's headphones did not play the message: " << heard.size() / 2 << " frames";
  // About the five seconds Alice recorded (her clicks take a moment each way).
  EXPECT_LT(loud, 48000u * 9);
  std::vector<float> left;
  for (std::size_t i = 0; i < heard.size(); i += 2) left.push_back(heard[i]);
  std::size_t first = 0;
  while (first < left.size() && std::fabs(left[first]) < 0.02f) ++first;
  const std::size_t from = first + 24000, to = std::min(left.size(), first + 48000 * 4);
  ASSERT_LT(from, to);
  const double hz = crossing_frequency(left, from, to);
  std::printf("Boris heard %.1f Hz over %zu loud frames\n", hz, loud);
  EXPECT_NEAR(hz, TONE_HZ, TONE_HZ * 0.01);
}

}  // namespace e2e
