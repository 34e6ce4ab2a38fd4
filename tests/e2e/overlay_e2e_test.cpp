// The in-game card of the real client on a private X display with openbox:
// its window, place and size, the empty input region and a click that goes
// through it, staying above a full-screen window, the hot key that hides it,
// its blend under a compositor, the settings page moving it and storing a
// picked game, and the quick-access panel.
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client_on_desktop.h"
#include "ui/theme.h"

// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include "x_window_titles.h"

namespace {
using namespace e2e;

constexpr const char* HUD_TITLE = "Kestrune · В игре";
// The card of a call whose presence list names nobody yet: the header alone.
constexpr int HUD_W = 246, HUD_H = 51;
// The settings window is 988 x 720, centred in the main window; its page
// column starts 278 px in, and the overlay page's tab row is at 486.
constexpr int SETTINGS_X = (WINDOW_W - 988) / 2, SETTINGS_Y = (WINDOW_H - 720) / 2;
constexpr int PAGE_X = SETTINGS_X + 278, PAGE_W = 678;
constexpr int OVERLAY_TAB_Y = SETTINGS_Y + 486;

Rgb theme_rgb_of(ThemeRole role) {
  const ImU32 c = theme_color(role, 0);
  return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}
constexpr Rgb NORMAL = rgb_of(0xDBDCE8);
// A match of the text as the client draws it, not of a plain stretch of its background.
bool shows(const TextMatch& m) { return m.error < 14.0 && m.ink_hits > 0.4; }

class OverlayOnDesktop : public ClientOnDesktop {
 protected:
  void TearDown() override {
    if (x) XCloseDisplay(x);
    ClientOnDesktop::TearDown();
  }
  void start_in_call(const json& settings) {
    start_service();
    const ToolResult signed_in = run_tool({KESTRUNE_DEMO_SIGN_IN, LOGIN, PASSWORD}, client_env(home), 30s);
    ASSERT_EQ(signed_in.status, 0) << signed_in.out;
    std::ofstream(home / "Kestrune2" / "settings.json") << settings.dump();
    ASSERT_NO_FATAL_FAILURE(start_client());
    ASSERT_TRUE(display.wait_for(
        "overlay-signed-in", [&](const Screenshot& s) { return shows_main_layout(s); }, 20s));
    service->send_json(service->user_id(LOGIN), {{"t", "voice"}, {"room", 12}});
    ASSERT_TRUE(x = XOpenDisplay(display.display().c_str()));
    // A window that goes while the tree is read is an ordinary outcome, not a reason to end the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  // A mapped window titled `title`.
  std::optional<Window> titled(Window w, const std::string& title) const {
    const auto found = find_titled_window(x, w, [&](const std::string& name) { return name == title; });
    return found ? std::optional<Window>(found->first) : std::nullopt;
  }
  std::optional<Window> find_titled(const std::string& title, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto w = titled(DefaultRootWindow(x), title)) return w;
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(100ms);
    }
  }
  // The card's window id, once it is mapped.
  std::optional<Window> hud(std::chrono::milliseconds timeout = 10s) const { return find_titled(HUD_TITLE, timeout); }
  bool hud_gone(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!titled(DefaultRootWindow(x), HUD_TITLE)) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  WindowGeometry where(Window w) const { return display.geometry(std::to_string(w)).value_or(WindowGeometry{}); }
  // The root's child that holds `w` (its window manager frame, or itself).
  Window top_level(Window w) const {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    while (XQueryTree(x, w, &root, &parent, &children, &count)) {
      if (children) XFree(children);
      if (parent == root || parent == 0) return w;
      w = parent;
    }
    return w;
  }
  // Whether `upper` is stacked above `lower` among the root's children.
  bool stacked_above(Window upper, Window lower) const {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return false;
    int up = -1, low = -1;
    for (unsigned i = 0; i < count; ++i) {
      if (children[i] == upper) up = static_cast<int>(i);
      if (children[i] == lower) low = static_cast<int>(i);
    }
    if (children) XFree(children);
    return up > low && low >= 0;
  }
  // Asks the window manager for full screen, as a game does.
  void set_full_screen(Window w, bool on) const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(x, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0;
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False));
    e.xclient.data.l[3] = 1;
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(x);
  }
  bool has_state(Window w, const char* state) const {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(x, w, XInternAtom(x, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
      const Atom wanted = XInternAtom(x, state, False);
      for (unsigned long i = 0; i < count; ++i) found = found || reinterpret_cast<Atom*>(data)[i] == wanted;
      XFree(data);
    }
    return found;
  }
  std::string active_window() const { return display.xdotool({"getactivewindow"}).out; }

  Display* x = nullptr;
};

TEST_F(OverlayOnDesktop, TheCardSitsInTheCornerLetsClicksThroughStaysAboveAndHidesWithItsKey) {
  ASSERT_NO_FATAL_FAILURE(start_in_call({{"availability", 1}, {"hud", true}, {"hud_keys", true}}));
  const auto card = hud(15s);
  ASSERT_TRUE(card) << "no window \"" << HUD_TITLE << "\" in the call";
  const WindowGeometry g = where(*card);
  EXPECT_EQ(g.x, 16);
  EXPECT_EQ(g.y, 16);
  EXPECT_EQ(g.width, HUD_W);
  EXPECT_EQ(g.height, HUD_H);
  display.screenshot("overlay-card");

  // The input region is empty: the pointer over the card is over what is below it.
  int count = -1, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(x, *card, ShapeInput, &count, &ordering);
  if (rects) XFree(rects);
  EXPECT_EQ(count, 0) << "the card takes input";
  // Put the main window under the card and click there.
  display.xdotool({"windowmove", "--sync", window, "0", "0"});
  std::this_thread::sleep_for(500ms);
  origin = *display.geometry(window);
  const std::string before = active_window();
  display.click(40, 60);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(active_window(), before) << "a click on the card changed the active window";
  const ToolResult under = display.xdotool({"getmouselocation", "--shell"});
  EXPECT_EQ(under.out.find("WINDOW=" + std::to_string(*card)), std::string::npos) << under.out;
  const Window main_window = static_cast<Window>(std::stoul(window));
  EXPECT_TRUE(under.out.find("WINDOW=" + window) != std::string::npos ||
              under.out.find("WINDOW=" + std::to_string(top_level(main_window))) != std::string::npos)
      << under.out;

  // A full-screen window activated later stays under the card.
  set_full_screen(main_window, true);
  std::this_thread::sleep_for(800ms);
  EXPECT_EQ(where(main_window).width, 1920) << "the main window did not go full screen";
  display.activate(window);
  std::this_thread::sleep_for(800ms);
  display.screenshot("overlay-over-full-screen");
  EXPECT_TRUE(stacked_above(*card, top_level(main_window))) << "the full-screen window covers the card";
  set_full_screen(main_window, false);

  // Ctrl+Shift+O hides the card and brings it back.
  display.key("ctrl+shift+o");
  EXPECT_TRUE(hud_gone(5s)) << "Ctrl+Shift+O did not hide the card";
  display.key("ctrl+shift+o");
  EXPECT_TRUE(hud(5s)) << "Ctrl+Shift+O did not bring the card back";
}

TEST_F(OverlayOnDesktop, UnderACompositorTheCardBlendsWithAWhiteWindowBelow) {
  ChildProcess compositor({"xcompmgr"}, display.env(), artifacts_folder() / "xcompmgr.log");
  std::this_thread::sleep_for(500ms);
  ASSERT_NO_FATAL_FAILURE(start_in_call({{"availability", 1}, {"hud", true}, {"hud_opacity", 50}}));
  // A white window where the card sits, under it.
  const Window white = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 400, 300, 0, 0, WhitePixel(x, 0));
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  XChangeWindowAttributes(x, white, CWOverrideRedirect, &attributes);
  XMapWindow(x, white);
  XLowerWindow(x, white);
  XFlush(x);
  const auto card = hud(15s);
  ASSERT_TRUE(card);
  std::this_thread::sleep_for(1s);
  const Screenshot shot = display.screenshot("overlay-blend");
  // Inside the card, below the header's line: #13141E at half opacity over white.
  const auto p = shot.at(16 + 120, 16 + 45);
  const Rgb blend{(0x13 + 255) / 2, (0x14 + 255) / 2, (0x1E + 255) / 2};
  EXPECT_TRUE(near(p, blend, 12)) << p.r << "," << p.g << "," << p.b;
  XDestroyWindow(x, white);
  XFlush(x);
}

TEST_F(OverlayOnDesktop, TheLowerRightCornerPlacesTheCardAboveThePrimaryScreensLowestStrip) {
  ASSERT_NO_FATAL_FAILURE(start_in_call({{"availability", 1}, {"hud", true}, {"hud_place", 3}}));
  const auto card = hud(15s);
  ASSERT_TRUE(card);
  // The lower right corner of the primary screen, its lowest 40 points left free.
  const WindowGeometry g = where(*card);
  EXPECT_EQ(g.x, 1920 - 16 - HUD_W);
  EXPECT_EQ(g.y, 1080 - 40 - 16 - HUD_H);
}
TEST_F(OverlayOnDesktop, CtrlShiftYOpensTheQuickPanelAboveAndItsFieldSendsToTheOpenRoom) {
  ASSERT_NO_FATAL_FAILURE(start_in_call({{"availability", 1}, {"hud_chat", true}}));
  std::this_thread::sleep_for(1s);
  display.key("ctrl+shift+y");
  const auto panel = find_titled("Kestrune · Быстрый доступ", 10s);
  ASSERT_TRUE(panel) << "Ctrl+Shift+Y opened no quick panel";
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::stoul("0" + active_window()) != *panel && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  EXPECT_EQ(std::stoul("0" + active_window()), *panel) << "the panel is not the active window";
  EXPECT_TRUE(has_state(*panel, "_NET_WM_STATE_ABOVE"));
  EXPECT_TRUE(has_state(*panel, "_NET_WM_STATE_SKIP_TASKBAR"));
  const WindowGeometry g = where(*panel);
  EXPECT_EQ(g.width, 424);
  EXPECT_EQ(g.height, 548);
  display.screenshot("quick-panel");

  // The field holds the keyboard when the panel opens; typing and Return send it.
  display.type("привет из игры");
  display.key("Return");
  EXPECT_TRUE(service->wait_until(
      [&] {
        for (const json& r : service->requests("send"))
          if (r.value("body", std::string()) == "привет из игры") return true;
        return false;
      },
      10s))
      << "the service recorded no \"send\" from the panel";
  display.screenshot("quick-panel-sent");
  // Escape closes the panel; the client goes on.
  display.key("Escape");
  const auto gone = std::chrono::steady_clock::now() + 5s;
  while (titled(DefaultRootWindow(x), "Kestrune · Быстрый доступ") && std::chrono::steady_clock::now() < gone)
    std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(titled(DefaultRootWindow(x), "Kestrune · Быстрый доступ"));
  EXPECT_TRUE(client.running());
}

TEST_F(OverlayOnDesktop, TheOverlayPageMovesTheCardAtOnceAndStoresAPickedGame) {
  // The file dialog answers with an executable named as on another system.
  const auto bin = home / "bin";
  std::filesystem::create_directories(bin / "games");
  const auto game = bin / "games" / "Game.EXE";
  std::ofstream(game) << "#!/bin/sh\n";
  std::filesystem::permissions(game, std::filesystem::perms::owner_all);
  std::ofstream(bin / "zenity") << "#!/bin/sh\necho '" << game.string() << "'\n";
  std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
  ::setenv("PATH", (bin.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")).c_str(), 1);
  ASSERT_NO_FATAL_FAILURE(start_in_call({{"availability", 1}, {"hud", true}, {"game_detect", true}}));
  const auto card = hud(15s);
  ASSERT_TRUE(card);
  EXPECT_EQ(where(*card).x, 16);
  EXPECT_EQ(where(*card).y, 16);

  // Ctrl+Comma opens the settings window; its last tab is the overlay page.
  display.key("ctrl+comma");
  const Rgb canvas = theme_rgb_of(ThemeRole::canvas);
  ASSERT_TRUE(display.wait_for(
      "overlay-page-01-settings",
      [&](const Screenshot& s) { return near(s.at(sx(SETTINGS_X + 700), sy(SETTINGS_Y + 12)), canvas); }, 10s));
  point_and_click(sx(SETTINGS_X + 100), sy(OVERLAY_TAB_Y));
  const TextMask corner = render_text_mask(FontFamily::regular, BODY_TEXT_SIZE, "Слева вверху");
  TextMatch chooser;
  display.wait_for(
      "overlay-page-02-page",
      [&](const Screenshot& s) {
        chooser = find_text_in(s, corner, sx(PAGE_X), sy(SETTINGS_Y + 81), sx(PAGE_X + PAGE_W) - corner.width,
                               sy(SETTINGS_Y + 700) - corner.height, NORMAL, theme_rgb_of(ThemeRole::background));
        return shows(chooser);
      },
      10s);
  ASSERT_TRUE(shows(chooser)) << chooser.error << " " << chooser.ink_hits
                              << "no corner chooser showing \"Слева вверху\" on the overlay page";

  // The chooser's list: "Справа внизу" is its last entry.
  const TextMask lower_right = render_text_mask(FontFamily::regular, BODY_TEXT_SIZE, "Справа внизу");
  TextMatch entry;
  for (int attempt = 0; attempt < 3 && !shows(entry); ++attempt) {
    point_and_click(chooser.x + corner.width / 2, chooser.y + corner.height / 2);
    display.wait_for(
        "overlay-page-03-corners",
        [&](const Screenshot& s) {
          entry = find_text_in(s, lower_right, chooser.x - 20, chooser.y + 10, chooser.x + 60, chooser.y + 200, NORMAL,
                               theme_rgb_of(ThemeRole::panel));
          return shows(entry);
        },
        3s);
  }
  ASSERT_TRUE(shows(entry)) << entry.error << " " << entry.ink_hits << "the corner list shows no \"Справа внизу\"";
  point_and_click(entry.x + lower_right.width / 2, entry.y + lower_right.height / 2);

  // The running card follows at once, while the page still shows.
  const int lower_x = 1920 - 16 - HUD_W, lower_y = 1080 - 40 - 16 - HUD_H;
  const auto picked = std::chrono::steady_clock::now();
  WindowGeometry moved = where(*card);
  while ((moved.x != lower_x || moved.y != lower_y) && std::chrono::steady_clock::now() - picked < 5s) {
    std::this_thread::sleep_for(5ms);
    moved = where(*card);
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - picked).count();
  std::printf("the card moved %.0f ms after the pick\n", ms);
  EXPECT_EQ(moved.x, lower_x);
  EXPECT_EQ(moved.y, lower_y);
  display.screenshot("overlay-page-04-moved");

  // "Игры и активность" opens the game list; the file picked through the
  // dialog is stored by its lower-case name, labelled without ".exe".
  const TextMask section = render_text_mask(FontFamily::bold, 14, "Игры и активность");
  const Screenshot page = display.screenshot("overlay-page-05-before-games");
  const TextMatch header =
      find_text_in(page, section, sx(PAGE_X), sy(SETTINGS_Y + 81), sx(PAGE_X + PAGE_W) - section.width,
                   sy(SETTINGS_Y + 700) - section.height, NORMAL, canvas);
  ASSERT_TRUE(shows(header)) << header.error << " " << header.ink_hits << "no section \"Игры и активность\"";
  point_and_click(header.x + section.width / 2, header.y + section.height / 2);
  const TextMask add = render_text_mask(FontFamily::bold, 14, "Добавить игру из файла");
  TextMatch button;
  display.wait_for(
      "overlay-page-06-games",
      [&](const Screenshot& s) {
        button = find_text_in(s, add, sx(PAGE_X), header.y, sx(PAGE_X + PAGE_W) - add.width,
                              sy(SETTINGS_Y + 700) - add.height, rgb_of(0xF4F4FB), theme_rgb_of(ThemeRole::surface));
        return shows(button);
      },
      5s);
  ASSERT_TRUE(shows(button)) << button.error << " " << button.ink_hits
                             << "the section shows no \"Добавить игру из файла\"";
  point_and_click(button.x + add.width / 2, button.y + add.height / 2);
  // The row of the new game shows its file name.
  const TextMask row = render_text_mask(FontFamily::regular, 12, "game.exe");
  TextMatch listed;
  display.wait_for(
      "overlay-page-07-game-added",
      [&](const Screenshot& s) {
        listed = find_text_in(s, row, sx(PAGE_X), button.y + 10, sx(PAGE_X + PAGE_W) - row.width,
                              std::min(button.y + 120, sy(SETTINGS_Y + 700)), MUTED, canvas);
        return shows(listed);
      },
      10s);
  EXPECT_TRUE(shows(listed)) << listed.error << " " << listed.ink_hits << "the picked game is not listed";
  // Picking it again adds nothing.
  point_and_click(button.x + add.width / 2, button.y + add.height / 2);
  std::this_thread::sleep_for(1500ms);

  // The page's end: the preview, its hint and "Готово".
  display.xdotool({"mousemove", std::to_string(sx(PAGE_X + 200)), std::to_string(sy(SETTINGS_Y + 400))});
  display.xdotool({"mousemove_relative", "1", "0"});
  for (int i = 0; i < 12; ++i) display.xdotool({"click", "5"});
  std::this_thread::sleep_for(500ms);
  display.screenshot("overlay-page-08-end");

  // Closing the window writes the document.
  display.key("Escape");
  const auto settings_file = home / "Kestrune2" / "settings.json";
  nlohmann::json stored;
  const auto saved = std::chrono::steady_clock::now() + 10s;
  do {
    std::this_thread::sleep_for(200ms);
    std::ifstream in(settings_file);
    stored = nlohmann::json::parse(in, nullptr, false);
  } while ((stored.is_discarded() || !stored.contains("games")) && std::chrono::steady_clock::now() < saved);
  ASSERT_FALSE(stored.is_discarded());
  EXPECT_EQ(stored["games"], (nlohmann::json::array({{{"exe", "game.exe"}, {"label", "game"}}}))) << stored.dump();
  EXPECT_EQ(stored["hud_place"], 3);
}
}  // namespace
