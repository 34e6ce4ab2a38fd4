// Real clients in a call on one private X display: three people in the demo
// voice room see each other's tiles and a running timer, a mute shows on the
// others' screens, a tile goes into focus and full screen and Escape steps
// back; a call in a direct conversation rings the other person's window,
// which asks for attention and tells a voice call from a video call, and is
// answered (and hung up by one side, which ends it for both) or declined; on the stage a
// raised hand reaches the moderator, who gives the floor, and the speaker's
// voice reaches the moderator's headphones.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "client_on_desktop.h"
#include "ui/icon_map.h"

namespace e2e {
namespace {

// Wide enough for the call header's member count and timer; the second
// window covers only the first one's right edge, beyond its tiles.
constexpr int CALL_W = 1020;
constexpr int SIDE_BAR = 326;
constexpr const char* BORIS = "boris";
constexpr const char* BORIS_PASSWORD = "boris-pass-2";
constexpr const char* VERA = "vera";
constexpr const char* VERA_PASSWORD = "vera-pass-3";
constexpr Rgb MUTED_MIC = rgb_of(0xFF7988);
constexpr Rgb ANSWER_FILL = rgb_of(0x16865C);
// Where the tests look for a dialog's texts, in window coordinates.
constexpr int DIALOG_LEFT = 200, DIALOG_TOP = 60, DIALOG_BOTTOM = 460;
constexpr int TONE_RATE = 48000;
constexpr int TONE_SECONDS = 90;
constexpr double TONE_HZ = 440;

struct Person {
  ChildProcess process;
  std::filesystem::path home;
  std::string window;
  WindowGeometry at;
};

class CallOnDesktop : public ClientOnDesktop {
 protected:
  void TearDown() override {
    for (auto& [name, person] : people) {
      person.process.stop();
      keep_event_log(person.home, "events-" + name + ".log");
      std::error_code ignored;
      if (!person.home.empty()) std::filesystem::remove_all(person.home, ignored);
    }
    ClientOnDesktop::TearDown();
  }

  std::optional<std::string> new_window(std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      for (const auto& w : kestrune_windows()) {
        bool known = false;
        for (const auto& [name, person] : people) known |= person.window == w;
        if (!known) return w;
      }
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }

  // Starts a client, signs it in with real input and moves it to `x`.
  void start_person(const std::string& login, const std::string& password, const std::string& settings, int x,
                    const std::vector<std::pair<std::string, std::string>>& audio = {}) {
    Person& p = people[login];
    p.home = make_home("call-" + login, settings);
    std::vector<std::string> env = client_env(p.home);
    for (const auto& [name, value] : audio) {
      std::erase_if(env, [&](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
      env.push_back(name + "=" + value);
    }
    p.process = ChildProcess({KESTRUNE_EXECUTABLE}, env, artifacts_folder() / ("client-" + login + ".log"));
    ASSERT_TRUE(wait_for_event("screen", "sign-in", 20s, p.home)) << "no sign-in screen for " << login;
    std::optional<WindowGeometry> g;
    for (int attempt = 0; attempt < 5 && !g; ++attempt) {
      const auto found = new_window(20s);
      ASSERT_TRUE(found) << "no window for " << login;
      p.window = *found;
      g = display.geometry(p.window);
    }
    ASSERT_TRUE(g);
    origin = *g;
    activate(p.window, p.home);
    ASSERT_NO_FATAL_FAILURE(fill_form(login, password, p.home));
    display.key("Return");
    ASSERT_TRUE(wait_for_event("screen", "main", 20s, p.home)) << login << " did not sign in";
    display.xdotool({"windowsize", "--sync", p.window, std::to_string(CALL_W), std::to_string(WINDOW_H)});
    display.xdotool({"windowmove", "--sync", p.window, std::to_string(x), "0"});
    std::this_thread::sleep_for(500ms);
    const auto placed = display.geometry(p.window);
    ASSERT_TRUE(placed);
    p.at = *placed;
  }

  // A click like a person's: the pointer moves there, then a press and release.
  void click(const Person& p, int x, int y) {
    display.xdotool({"mousemove", "--sync", std::to_string(p.at.x + x), std::to_string(p.at.y + y)});
    display.xdotool({"mousemove_relative", "1", "0"});
    std::this_thread::sleep_for(80ms);
    display.xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(80ms);
    display.xdotool({"mouseup", "1"});
  }

  void focus(const std::string& login) { activate(people[login].window, people[login].home); }

  bool wait_state(const std::string& login, const std::string& kind, const std::string& value,
                  std::chrono::milliseconds timeout = 15s) {
    return wait_for_event(kind, value, timeout, people[login].home);
  }

  // On a loaded machine a click can go unseen: it is made again while what
  // it does has not happened.
  bool click_until(const Person& p, int x, int y, const std::function<bool()>& done,
                   std::chrono::milliseconds each = 8s) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      click(p, x, y);
      const auto deadline = std::chrono::steady_clock::now() + each;
      while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
      }
    }
    display.screenshot("unseen-click-" + std::to_string(x) + "-" + std::to_string(y));
    return done();
  }

  // Joins a room of the side bar of "Кестрел-клуб", found by its name: the
  // rows above it differ from person to person.
  bool join_side_bar_room(const std::string& login, const std::string& name) {
    focus(login);
    const Person& p = people[login];
    const Screenshot shot = display.screenshot("side-bar-" + login);
    const TextMask mask = render_text_mask(FontFamily::regular, 15, name);
    const TextMatch row = find_text_in(shot, mask, p.at.x + 86, p.at.y + 72, p.at.x + 316 - mask.width,
                                       p.at.y + 700 - mask.height, MUTED, theme_rgb(ThemeRole::panel));
    if (row.error > 30) return false;
    return click_until(p, row.x - p.at.x + 10, row.y - p.at.y + mask.height / 2,
                       [&] { return last_event("call-view", p.home) == "open"; });
  }

  std::size_t requests_where(const std::string& type, const std::function<bool(const json&)>& match) const {
    std::size_t n = 0;
    for (const json& r : service->requests(type)) n += match(r);
    return n;
  }

  // The call header's "{members}  ·  {mm:ss}" as seconds, or -1 when not found.
  int header_seconds(const Screenshot& shot, const Person& p, int members) const {
    const Screenshot::Pixel bg = shot.at(p.at.x + CALL_W - 300, p.at.y + 29);
    double best = 1e9;
    int seconds = -1;
    for (int s = 0; s < 180; ++s) {
      char text[32];
      std::snprintf(text, sizeof text, "%d  ·  %02d:%02d", members, s / 60, s % 60);
      const TextMask mask = render_text_mask(FontFamily::regular, 13, text);
      const TextMatch m =
          find_text_in(shot, mask, p.at.x + SIDE_BAR + 100, p.at.y + 29 - mask.height / 2 - 4, p.at.x + SIDE_BAR + 260,
                       p.at.y + 29 - mask.height / 2 + 4, MUTED, Rgb{bg.r, bg.g, bg.b});
      if (m.error < best) {
        best = m.error;
        seconds = s;
      }
    }
    return best < 12 ? seconds : -1;
  }

  // The muted-microphone badge somewhere in the call area of `p`'s window.
  bool shows_mute_badge(const Screenshot& shot, const Person& p, int x0, int y0, int x1, int y1) const {
    std::string glyph = utf8_of(icon_codepoint("mic-off"));
    const TextMask mask = render_text_mask(FontFamily::icons, 15, glyph);
    // The badge's pixels, then the glyph matched where they are.
    int found_x = -1, found_y = -1;
    for (int y = p.at.y + y0; y < p.at.y + y1 && found_x < 0; ++y)
      for (int x = p.at.x + x0; x < p.at.x + x1; ++x)
        if (near(shot.at(x, y), MUTED_MIC, 10)) {
          found_x = x;
          found_y = y;
          break;
        }
    if (found_x < 0) return false;
    const Screenshot::Pixel bg = shot.at(found_x - 12, found_y);
    const TextMatch m = find_text_in(shot, mask, found_x - mask.width, found_y - mask.height, found_x + 2, found_y + 2,
                                     MUTED_MIC, Rgb{bg.r, bg.g, bg.b});
    return m.error < 20;
  }

  // Where `text` (bold 14, bright by default) shows on `fill` in the middle
  // of the window, where dialogs are, if it does.
  std::optional<std::pair<int, int>> find_label(const Screenshot& shot, const Person& p, const std::string& text,
                                                Rgb fill, FontFamily family = FontFamily::bold, float size = 14,
                                                Rgb ink = BRIGHT) const {
    const TextMask mask = render_text_mask(family, size, text);
    const TextMatch m =
        find_text_in(shot, mask, p.at.x + DIALOG_LEFT, p.at.y + DIALOG_TOP, p.at.x + CALL_W - DIALOG_LEFT - mask.width,
                     p.at.y + DIALOG_BOTTOM - mask.height, ink, fill);
    if (m.error > 14) return std::nullopt;
    return std::pair<int, int>{m.x - p.at.x + mask.width / 2, m.y - p.at.y + mask.height / 2};
  }

  // How far the ring dialog's line under the caller's name is from `text`
  // (bold 13 px, #DBDCE8): the header's band colour is taken beside the
  // best first guess, then the text is matched again there.
  double ring_line_error(const Screenshot& shot, const Person& p, const std::string& text) const {
    const TextMask mask = render_text_mask(FontFamily::bold, 13, text);
    const Rgb ink = rgb_of(0xDBDCE8);
    const TextMatch first =
        find_text_in(shot, mask, p.at.x + DIALOG_LEFT, p.at.y + DIALOG_TOP, p.at.x + CALL_W - DIALOG_LEFT - mask.width,
                     p.at.y + DIALOG_BOTTOM - mask.height, ink, rgb_of(0x161923));
    const Screenshot::Pixel band = shot.at(first.x - 4, first.y + mask.height / 2);
    return find_text_in(shot, mask, first.x - 4, first.y - 4, first.x + 4, first.y + 4, ink,
                        Rgb{band.r, band.g, band.b})
        .error;
  }

  std::string window_state(const Person& p) const {
    return run_tool({"xprop", "-id", p.window, "_NET_WM_STATE"}, display.env()).out;
  }

  // The root mean square of the last half second a disk-driver output wrote
  // (32-bit float stereo at 48 kHz).
  static double recent_level(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    const std::streamoff span = TONE_RATE / 2 * 2 * static_cast<std::streamoff>(sizeof(float));
    if (size < span) return 0;
    std::vector<float> samples(static_cast<std::size_t>(span / sizeof(float)));
    in.seekg(size - span);
    in.read(reinterpret_cast<char*>(samples.data()), span);
    double sum = 0;
    for (float v : samples) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(samples.size()));
  }

  std::map<std::string, Person> people;
};

}  // namespace

TEST_F(CallOnDesktop, ThreePeopleInTheVoiceRoomSeeEachOtherAndAMuteWithinASecond) {
  start_service();
  std::filesystem::remove_all(home);
  const std::string club = R"({"space": 1, "room": 10})";
  ASSERT_NO_FATAL_FAILURE(start_person(VERA, VERA_PASSWORD, club, 450));
  ASSERT_NO_FATAL_FAILURE(start_person(LOGIN, PASSWORD, club, 0));
  ASSERT_NO_FATAL_FAILURE(start_person(BORIS, BORIS_PASSWORD, club, 1920 - CALL_W));
  for (const char* login : {VERA, LOGIN, BORIS}) {
    ASSERT_TRUE(join_side_bar_room(login, "Голосовой")) << login << " did not open the call";
  }
  for (const char* login : {VERA, LOGIN, BORIS})
    EXPECT_TRUE(wait_state(login, "call-layout", "grid 3")) << login << " does not show three tiles";

  // The timer runs: alice's header shows a later time a few seconds on.
  focus(LOGIN);
  const Person& alice = people[LOGIN];
  const int first = header_seconds(display.screenshot("call-01-alice"), alice, 3);
  std::this_thread::sleep_for(2500ms);
  const int second = header_seconds(display.screenshot("call-02-alice-later"), alice, 3);
  EXPECT_GE(first, 0) << "no \"3  ·  mm:ss\" in alice's header";
  EXPECT_GT(second, first) << "the call's timer does not run";

  // Boris mutes; alice's window shows his badge within a second. Her tiles
  // lie left of boris's window, so both stay in view.
  const int tiles_left = SIDE_BAR + 16, tiles_right = CALL_W - 16 - 130;
  ASSERT_FALSE(shows_mute_badge(display.screenshot("call-03-before-mute"), alice, tiles_left, 63, tiles_right, 748));
  focus(BORIS);
  display.key("ctrl+shift+m");
  const auto pressed = std::chrono::steady_clock::now();
  const auto badge = display.wait_for(
      "call-04-boris-muted",
      [&](const Screenshot& s) { return shows_mute_badge(s, alice, tiles_left, 63, tiles_right, 748); }, 5s);
  const auto took = std::chrono::steady_clock::now() - pressed;
  ASSERT_TRUE(badge) << "alice's window shows no mute badge";
  EXPECT_LT(took, 1s) << "the badge took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                      << " ms";

  // A click on boris's tile (the second of alice's column) focuses it; F11
  // goes full screen; Escape steps back one level at a time.
  focus(LOGIN);
  const int tile_w = 396, tile_h = 223, column_left = SIDE_BAR + 16 + (CALL_W - SIDE_BAR - 32 - tile_w) / 2;
  ASSERT_TRUE(click_until(alice, column_left + tile_w / 2, 63 + tile_h + 8 + tile_h / 2, [&] {
    return last_event("call-layout", alice.home) == "focus 3";
  })) << "the click did not focus the tile";
  display.screenshot("call-05-focus");
  display.key("F11");
  ASSERT_TRUE(wait_state(LOGIN, "call-full", "on"));
  std::this_thread::sleep_for(500ms);
  EXPECT_NE(window_state(alice).find("_NET_WM_STATE_FULLSCREEN"), std::string::npos);
  display.screenshot("call-06-full-screen");
  display.key("Escape");
  EXPECT_TRUE(wait_state(LOGIN, "call-full", "off"));
  EXPECT_EQ(last_event("call-layout", alice.home), "focus 3");
  display.key("Escape");
  EXPECT_TRUE(wait_state(LOGIN, "call-layout", "grid 3"));
  EXPECT_EQ(last_event("call-view", alice.home), "open");
  display.key("Escape");
  EXPECT_TRUE(wait_state(LOGIN, "call-view", "closed"));
  display.screenshot("call-07-left-the-view");
}

TEST_F(CallOnDesktop, ACallInAConversationRingsAsItWasPlacedAndEndsForBothWhenOneHangsUp) {
  start_service();
  std::filesystem::remove_all(home);
  const std::string conversation = R"({"space": 3, "room": 30})";
  ASSERT_NO_FATAL_FAILURE(start_person(LOGIN, PASSWORD, conversation, 0));
  ASSERT_NO_FATAL_FAILURE(start_person(BORIS, BORIS_PASSWORD, conversation, 1920 - CALL_W));
  Person& alice = people[LOGIN];
  Person& boris = people[BORIS];

  // "Позвонить" and "Начать видеозвонок" in the conversation's header.
  const int voice_call_x = CALL_W - 244 + 17, video_call_x = CALL_W - 318 + 17;
  auto call = [&](const std::string& shot, int button_x) {
    focus(BORIS);
    EXPECT_TRUE(click_until(boris, button_x, 30, [&] {
      return last_event("call-layout", boris.home) == "waiting";
    })) << "boris does not wait for an answer";
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (last_event("ring", alice.home).rfind("shown", 0) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    display.screenshot(shot);
    return last_event("ring", alice.home).rfind("shown", 0) == 0;
  };

  ASSERT_TRUE(call("ring-01-ringing", voice_call_x)) << "alice's window shows no ringing dialog";
  std::this_thread::sleep_for(300ms);
  // Read after the answer: the search takes its time, the ring does not wait.
  const Screenshot voice_ring = display.screenshot("ring-01b-voice-call");
  EXPECT_NE(window_state(alice).find("_NET_WM_STATE_DEMANDS_ATTENTION"), std::string::npos)
      << "alice's window does not ask for attention";
  focus(LOGIN);
  const std::size_t voices_before = service->requests("voice").size();
  const auto answer = find_label(display.screenshot("ring-02-alice"), alice, "Ответить", ANSWER_FILL);
  ASSERT_TRUE(answer) << "no \"Ответить\" button";
  EXPECT_TRUE(click_until(alice, answer->first, answer->second, [&] {
    return service->requests("voice").size() > voices_before;
  })) << "alice's answer did not join the call";
  EXPECT_TRUE(wait_state(LOGIN, "call-layout", "grid 2")) << "alice is not in the call";
  EXPECT_TRUE(wait_state(BORIS, "call-layout", "grid 2")) << "boris does not see alice in the call";
  display.screenshot("ring-03-both-in-the-call");
  EXPECT_LT(ring_line_error(voice_ring, alice, "Приглашает в голосовой звонок"),
            ring_line_error(voice_ring, alice, "Приглашает в видеозвонок"))
      << "a voice call does not ring as one";

  // Alice hangs up: boris is not left alone in the call, his call ends too.
  focus(LOGIN);
  display.key("Escape");
  ASSERT_TRUE(wait_state(LOGIN, "call-view", "closed"));
  const std::size_t left = requests_where("voice", [](const json& r) { return r.value("room", -1) == 0; });
  ASSERT_TRUE(click_until(
      alice, 296, WINDOW_H - 138 + 29,
      [&] { return requests_where("voice", [](const json& r) { return r.value("room", -1) == 0; }) > left; }))
      << "alice did not hang up";
  EXPECT_TRUE(wait_state(BORIS, "call-view", "closed")) << "boris stays alone in the call";
  std::this_thread::sleep_for(800ms);
  display.screenshot("ring-04-boris-after-alice-hung-up");

  // Boris places a video call: it rings as one; alice declines with Escape.
  ASSERT_TRUE(call("ring-05-video-call", video_call_x)) << "the second ring did not show";
  focus(LOGIN);
  const Screenshot video_ring = display.screenshot("ring-05b-video-call-dialog");
  display.key("Escape");
  EXPECT_TRUE(service->wait_for_requests("decline_call", 1, 5s));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(service->requests("decline_call").size(), 1u);
  EXPECT_TRUE(wait_state(BORIS, "call-view", "closed")) << "boris's call did not end on the decline";
  EXPECT_LT(ring_line_error(video_ring, alice, "Приглашает в видеозвонок"),
            ring_line_error(video_ring, alice, "Приглашает в голосовой звонок"))
      << "a video call rings as a voice call";
}

TEST_F(CallOnDesktop, OnTheStageARaisedHandReachesTheModeratorWhoGivesTheFloor) {
  start_service();
  std::filesystem::remove_all(home);
  // Boris's microphone plays a steady tone through SDL's disk driver, with
  // nothing in his processing chain that would treat it as noise; vera's
  // headphones are a file the test reads.
  const auto tone_file = service_dir / "boris-mic.f32";
  const auto vera_ears = service_dir / "vera-ears.f32";
  {
    std::ofstream out(tone_file, std::ios::binary);
    for (int i = 0; i < TONE_RATE * TONE_SECONDS; ++i) {
      const float v = 0.3f * static_cast<float>(std::sin(2 * 3.14159265358979 * TONE_HZ * i / TONE_RATE));
      out.write(reinterpret_cast<const char*>(&v), sizeof v);
    }
  }
  const std::string club = R"({"space": 1, "room": 10})";
  const std::string plain_voice =
      R"({"space": 1, "room": 10, "gate": 0, "noise": false, "auto": false, "echo": false})";
  ASSERT_NO_FATAL_FAILURE(start_person(
      VERA, VERA_PASSWORD, club, 0,
      {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILEIN", "/dev/zero"}, {"SDL_DISKAUDIOFILE", vera_ears.string()}}));
  ASSERT_NO_FATAL_FAILURE(start_person(
      BORIS, BORIS_PASSWORD, plain_voice, 1920 - CALL_W,
      {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILEIN", tone_file.string()}, {"SDL_DISKAUDIOFILE", "/dev/null"}}));
  Person& vera = people[VERA];
  Person& boris = people[BORIS];
  for (const char* login : {VERA, BORIS}) {
    ASSERT_TRUE(join_side_bar_room(login, "Сцена")) << login << " did not open the stage";
  }
  for (const char* login : {VERA, BORIS})
    ASSERT_TRUE(wait_state(login, "call-layout", "grid 2")) << login << " does not see both on the stage";
  // "Участники звонка" in the call header opens the people dialog with the stage panel.
  const int people_button_x = CALL_W - 9 - 38 * 2 - 17;
  focus(BORIS);
  std::optional<Screenshot> panel;
  for (int attempt = 0; attempt < 2 && !panel; ++attempt) {
    click(boris, people_button_x, 29);
    panel = display.wait_for(
        "stage-01-boris-panel",
        [&](const Screenshot& s) {
          return find_label(s, boris, "Поднять руку", theme_rgb(ThemeRole::accent_strong)).has_value();
        },
        15s);
  }
  ASSERT_TRUE(panel) << "boris's people dialog shows no stage panel";
  const auto ask = find_label(*panel, boris, "Поднять руку", theme_rgb(ThemeRole::accent_strong));
  ASSERT_TRUE(ask) << "no \"Поднять руку\" for boris";
  ASSERT_TRUE(click_until(boris, ask->first, ask->second, [&] { return !service->requests("stage").empty(); }));

  focus(VERA);
  std::optional<Screenshot> hands;
  for (int attempt = 0; attempt < 2 && !hands; ++attempt) {
    click(vera, people_button_x, 29);
    hands = display.wait_for(
        "stage-02-vera-panel",
        [&](const Screenshot& s) {
          return find_label(s, vera, "ПОДНЯЛИ РУКУ", theme_rgb(ThemeRole::canvas), FontFamily::bold, 12, MUTED)
              .has_value();
        },
        15s);
  }
  ASSERT_TRUE(hands) << "vera does not see the raised hand";
  const auto give = find_label(*hands, vera, "Дать слово", theme_rgb(ThemeRole::surface), FontFamily::regular,
                               BODY_TEXT_SIZE, rgb_of(0xDBDCE8));
  ASSERT_TRUE(give) << "no \"Дать слово\" button";
  ASSERT_TRUE(click_until(vera, give->first, give->second, [&] { return service->requests("stage").size() >= 2; }));
  const auto allow = service->requests("stage").back();
  EXPECT_EQ(allow.value("action", ""), "allow");
  display.screenshot("stage-03-floor-given");

  // On the floor boris closes the panel and turns his microphone on; his
  // tone reaches vera's headphones.
  focus(BORIS);
  display.key("Escape");
  std::this_thread::sleep_for(500ms);
  const std::size_t states = service->requests("voice").size();
  display.key("ctrl+shift+m");
  ASSERT_TRUE(service->wait_for_requests("voice", states + 1, 10s));
  EXPECT_FALSE(service->requests("voice").back().value("mute", true)) << "boris's microphone stayed off";
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  double level = 0;
  while (std::chrono::steady_clock::now() < deadline && level < 0.02) {
    std::this_thread::sleep_for(500ms);
    level = recent_level(vera_ears);
  }
  display.screenshot("stage-04-boris-speaks");
  EXPECT_GE(level, 0.02) << "vera does not hear boris's tone";
}
}  // namespace e2e
