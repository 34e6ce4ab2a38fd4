// The desktop integration of the real client on a private X display with
// openbox, a private session bus with python3-dbusmock's notification daemon
// and the loopback service: message notifications and their throttle, the
// focused game as the published activity and its silence, the global hot keys
// (one combination held by another program) and "do not disturb".

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "client_on_desktop.h"

// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {
using namespace e2e;

constexpr int FIRST_SPACE_Y = 11 + 50 + 6 + 6 + 6 + 25;
constexpr std::int64_t ROOM = 10;

class DesktopIntegrationOnDesktop : public ClientOnDesktop {
 protected:
  void TearDown() override {
    game.stop();
    neutral.stop();
    notification_daemon.stop();
    bus.stop();
    if (holder) XCloseDisplay(holder);
    std::error_code ignored;
    if (!calls_log.empty())
      std::filesystem::copy_file(calls_log, artifacts_folder() / "notifications.log",
                                 std::filesystem::copy_options::overwrite_existing, ignored);
    ClientOnDesktop::TearDown();
  }

  // A session bus of the test's own with the mock notification daemon on it.
  void start_notification_bus() {
    const std::string socket = (service_dir / "bus").string();
    bus_address = "unix:path=" + socket;
    bus = ChildProcess({"/usr/bin/dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf", "--nofork",
                        "--nopidfile", "--address=" + bus_address},
                       environment_with({}), artifacts_folder() / "bus.log");
    for (int i = 0; i < 400 && !std::filesystem::exists(socket); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(std::filesystem::exists(socket)) << "the session bus did not start";
    // The calls are logged in this run's own folder and kept with the artifacts at the end.
    calls_log = service_dir / "notifications.log";
    notification_daemon = ChildProcess(
        {"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-l", calls_log.string()},
        environment_with({{"DBUS_SESSION_BUS_ADDRESS", bus_address}}), artifacts_folder() / "notification-daemon.log");
    for (int i = 0; i < 200; ++i) {
      const ToolResult probe = run_tool(
          {"/usr/bin/dbus-send", "--bus=" + bus_address, "--print-reply", "--dest=org.freedesktop.Notifications",
           "/org/freedesktop/Notifications", "org.freedesktop.Notifications.GetCapabilities"},
          environment_with({}));
      if (probe.status == 0) return;
      std::this_thread::sleep_for(50ms);
    }
    FAIL() << "the notification daemon did not answer";
  }

  // The client on this test's bus, with the settings of the run.
  void start_desktop_client() {
    const std::int64_t alice = service->user_id(LOGIN);
    json settings{{"availability", 0},
                  {"desktop", true},
                  {"preview_alert", true},
                  {"notifications", {{std::to_string(alice) + "-" + std::to_string(ROOM), 1}}},
                  {"hud_keys", true},
                  {"game_detect", true},
                  {"game_status", true},
                  {"game_silent", true},
                  {"games", json::array({{{"exe", "game.exe"}, {"label", "  Танки  "}}})}};
    std::ofstream(home / "Kestrune2" / "settings.json") << settings.dump();
    std::vector<std::string> env;
    for (auto& e : client_env(home))
      if (e.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0) env.push_back(e);
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address);
    client = ChildProcess({KESTRUNE_EXECUTABLE}, env, artifacts_folder() / "client.log");
    const std::optional<std::string> found = display.find_window("Kestrune", 20s);
    ASSERT_TRUE(found) << "no window titled Kestrune";
    window = *found;
    origin = *display.geometry(window);
    activate(window);
  }

  // A dialog window of zenity, run as `program` (a copy under another name).
  ChildProcess start_window(const std::filesystem::path& program, const std::string& title) {
    ChildProcess child({program.string(), "--info", "--title=" + title, "--text=" + title},
                       display.env({{"NO_AT_BRIDGE", "1"}, {"DBUS_SESSION_BUS_ADDRESS", bus_address}}),
                       artifacts_folder() / (title + ".log"));
    return child;
  }
  void activate_window(const std::string& title) {
    const auto id = display.find_window(title, 20s);
    ASSERT_TRUE(id) << "no window " << title;
    display.activate(*id);
  }

  // vera's new message in the room, as the service hands it to the members.
  void vera_posts(const std::string& body) {
    json post;
    std::int64_t id = 0;
    service->with_model([&](ServiceModel& model) {
      std::int64_t uid = 0;
      for (const auto& u : model.users)
        if (u.login == "vera") uid = u.id;
      auto& message = model.add_message(ROOM, uid, body);
      id = message.id;
      post = model.message_record(message);
    });
    service->send_json(service->user_id(LOGIN),
                       {{"t", "post"}, {"room", ROOM}, {"id", id}, {"post", post}, {"new", true}});
  }

  std::vector<std::string> notify_calls() const {
    std::ifstream in(calls_log);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
      if (const auto at = line.find(" Notify "); at != std::string::npos) out.push_back(line.substr(at + 1));
    return out;
  }
  bool wait_for_notify(std::size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (notify_calls().size() < count) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
  bool voice_request_where(const std::function<bool(const json&)>& test) const {
    for (const json& r : service->requests("voice"))
      if (test(r)) return true;
    return false;
  }
  TextMatch find(const Screenshot& shot, FontFamily family, float size, const std::string& text, int x0, int y0, int x1,
                 int y1, Rgb colour, Rgb background) const {
    const TextMask mask = render_text_mask(family, size, text);
    return find_text_in(shot, mask, sx(x0), sy(y0), sx(x1) - mask.width, sy(y1) - mask.height, colour, background);
  }

  // The row "Не беспокоить" of the status dialog, which opens in the middle.
  TextMatch find_status_row(const Screenshot& s) const {
    return find(s, FontFamily::bold, 15, "Не беспокоить", WINDOW_W / 2 - 260, 60, WINDOW_W / 2 + 260, 500, BRIGHT,
                theme_rgb(ThemeRole::surface));
  }

  std::string bus_address;
  std::filesystem::path calls_log;
  ChildProcess bus, notification_daemon, game, neutral;
  Display* holder = nullptr;
};

TEST_F(DesktopIntegrationOnDesktop, NotificationsGameActivityHotKeysAndDoNotDisturb) {
  start_service();
  ASSERT_NO_FATAL_FAILURE(start_notification_bus());
  ASSERT_NO_FATAL_FAILURE(start_desktop_client());
  ASSERT_NO_FATAL_FAILURE(fill_form(LOGIN, PASSWORD));
  display.key("Return");
  ASSERT_TRUE(wait_for_event("screen", "main", 20s)) << "the client did not sign in";
  std::this_thread::sleep_for(1000ms);
  display.click(sx(38), sy(FIRST_SPACE_Y));  // the club, with its rooms in the side bar
  std::this_thread::sleep_for(1000ms);

  // Another program has the keyboard: a mention notifies once, the next
  // mention within 1.1 s does not, a message without one neither.
  neutral = start_window("/usr/bin/zenity", "neutral-window");
  ASSERT_NO_FATAL_FAILURE(activate_window("neutral-window"));
  ASSERT_TRUE(wait_for_event("window", "unfocused", 10s));
  vera_posts("@alice привет <b>&</b>");
  ASSERT_TRUE(wait_for_notify(1, 5s)) << "no notification arrived";
  vera_posts("@alice ещё раз");
  vera_posts("без упоминания");
  std::this_thread::sleep_for(1500ms);
  auto calls = notify_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("Notify \"Kestrune\" 0 \"kestrune\" \"Вера Кузнецова\" "
                           "\"@alice привет &lt;b&gt;&amp;&lt;/b&gt;\" [] {\"desktop-entry\": \"kestrune\"",
                           0),
            0u)
      << calls[0];

  // A game in front: its trimmed label is the activity within about 3 s, and
  // it silences notifications.
  const auto game_program = service_dir / "Game.EXE";
  std::filesystem::copy_file("/usr/bin/zenity", game_program);
  std::filesystem::permissions(game_program, std::filesystem::perms::owner_all);
  game = start_window(game_program, "game-window");
  ASSERT_NO_FATAL_FAILURE(activate_window("game-window"));
  const auto activated = std::chrono::steady_clock::now();
  ASSERT_TRUE(service->wait_until(
      [&] {
        for (const json& r : service->requests("activity"))
          if (r.value("label", "") == "Танки") return true;
        return false;
      },
      5s))
      << "no activity was published";
  EXPECT_LT(std::chrono::steady_clock::now() - activated, 3500ms);
  vera_posts("@alice ты в игре?");
  std::this_thread::sleep_for(2000ms);
  EXPECT_EQ(notify_calls().size(), 1u) << "a notification came during the game";

  // Another X client holds Ctrl+Shift+S; joining the voice room grabs the
  // call keys and says so, and Ctrl+Shift+M still mutes with NumLock on.
  ASSERT_TRUE(holder = XOpenDisplay(display.display().c_str()));
  XGrabKey(holder, XKeysymToKeycode(holder, XK_s), ControlMask | ShiftMask, DefaultRootWindow(holder), False,
           GrabModeAsync, GrabModeAsync);
  XSync(holder, False);
  activate(window);
  const Screenshot side = display.screenshot("desktop-side-bar");
  const TextMatch voice_room =
      find(side, FontFamily::regular, 15, "Голосовой", 86, 72, 316, 700, MUTED, theme_rgb(ThemeRole::panel));
  ASSERT_LT(voice_room.error, 30) << "the voice room is not in the side bar";
  display.click(voice_room.x + 10, voice_room.y + 6);
  ASSERT_TRUE(service->wait_until(
      [&] { return voice_request_where([](const json& r) { return r.value("room", 0) == 12; }); }, 10s))
      << "the client did not join the voice room";
  const auto notice = display.wait_for(
      "desktop-hotkey-taken", [&](const Screenshot& s) { return find_notice(s, "Ctrl+Shift+S уже занято").error < 14; },
      10s);
  EXPECT_TRUE(notice) << "no notice about the taken combination";
  display.key("Num_Lock");
  std::this_thread::sleep_for(300ms);
  display.key("ctrl+shift+m");
  EXPECT_TRUE(service->wait_until(
      [&] { return voice_request_where([](const json& r) { return r.value("mute", false) == true; }); }, 5s))
      << "Ctrl+Shift+M did not mute";
  display.key("Num_Lock");

  // "Не беспокоить" from the user panel: mode 2 reaches the service and a
  // mention in another program's focus gives no notification.
  const auto shows_status_rows = [&](const Screenshot& s) { return find_status_row(s).error < 14; };
  std::optional<Screenshot> dialog;
  for (int attempt = 0; attempt < 3 && !dialog; ++attempt) {
    // Pointed first and held like a person's click, so the panel sees the
    // pointer over it before the button goes down.
    display.xdotool({"mousemove", "--sync", std::to_string(sx(140)), std::to_string(sy(WINDOW_H - 40))});
    display.xdotool({"mousemove_relative", "1", "0"});
    std::this_thread::sleep_for(150ms);
    display.xdotool({"mousedown", "3"});
    std::this_thread::sleep_for(80ms);
    display.xdotool({"mouseup", "3"});
    dialog = display.wait_for("desktop-availability", shows_status_rows, 4s);
  }
  ASSERT_TRUE(dialog) << "the status dialog did not open";
  const TextMatch dnd = find_status_row(*dialog);
  display.click(dnd.x + 20, dnd.y + 8);
  ASSERT_TRUE(service->wait_until(
      [&] {
        for (const json& r : service->requests("availability"))
          if (r.value("mode", -1) == 2) return true;
        return false;
      },
      5s))
      << "mode 2 was not sent";
  ASSERT_NO_FATAL_FAILURE(activate_window("neutral-window"));
  ASSERT_TRUE(wait_for_event("window", "unfocused", 10s));
  // No game is in front any more, so only the status can keep this one quiet.
  ASSERT_TRUE(service->wait_until(
      [&] {
        const auto activity = service->requests("activity");
        return !activity.empty() && activity.back().value("label", "?").empty();
      },
      5s))
      << "the game's activity was not cleared";
  std::this_thread::sleep_for(1200ms);
  vera_posts("@alice срочно");
  std::this_thread::sleep_for(2000ms);
  EXPECT_EQ(notify_calls().size(), 1u) << "a notification came in do-not-disturb";
}
}  // namespace
