// The Windows build of the client (kestrune.exe of the cross build) under
// wine64 on a private X display, against the loopback service of the Linux
// build with its test CA, driven with real input like the Linux client: it
// opens its window, signs in and shows the demo community, keeps the session
// token sealed by DPAPI, takes a join link from a second start through the
// lock file, and resumes the sealed session at its next start. Every state
// is kept as a screenshot among the test artifacts ("windows-*.png").
//
// scripts/test_win64.sh builds the program and runs this test; without the
// program it is skipped. Wine starts slowly: every wait is generous, and the
// Wine prefix (in the Windows build folder) is made once.
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "client_on_desktop.h"

namespace {
using namespace e2e;

// The dialogs' content column: 420 px wide around the window's middle; its
// fields are runs of the fields' colour just inside its left edge.
constexpr int FIELD_PROBE_X = WINDOW_W / 2 - 210 + 8;
constexpr const char* JOIN_CODE = "GameNight202";
// The token the service hands out at the sign-in: long and plain, so that a
// copy of it in the session file could not go unseen.
constexpr const char* TOKEN = "wine-session-token-9d1f0c6b2e7a4f3c8b5d0e1a6c7f2b3d";

// The Windows program sees the machine's root as drive Z:.
std::string windows_path(const std::filesystem::path& path) { return "Z:" + path.string(); }

struct Band {
  int top = 0, bottom = 0;
};

class WindowsClientUnderWine : public ClientOnDesktop {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(KESTRUNE_WINDOWS_EXECUTABLE))
      GTEST_SKIP() << "no " << KESTRUNE_WINDOWS_EXECUTABLE << " (scripts/test_win64.sh builds it)";
    ClientOnDesktop::SetUp();
    ASSERT_NO_FATAL_FAILURE(prepare_prefix());
    // Wine sets %LOCALAPPDATA% from the prefix's user profile whatever the
    // environment says: the program's folder is there, made afresh.
    for (const auto& user :
         std::filesystem::directory_iterator(std::filesystem::path(KESTRUNE_WINE_PREFIX) / "drive_c" / "users"))
      if (user.path().filename() != "Public" && std::filesystem::exists(user.path() / "AppData" / "Local"))
        app_data = user.path() / "AppData" / "Local" / "Kestrune2";
    ASSERT_FALSE(app_data.empty()) << "the Wine prefix has no user profile";
    std::filesystem::remove_all(app_data);
    std::filesystem::create_directories(app_data);
    std::filesystem::copy_file(home / "Kestrune2" / "settings.json", app_data / "settings.json");
  }
  void TearDown() override {
    client.stop();
    // Wine's own server and helper processes of the prefix go with the test.
    run_tool({"/bin/bash", "-c", "exec \"$(command -v wineserver || echo /usr/lib/wine/wineserver)\" -k"}, wine_env(),
             30s);
    std::error_code ignored;
    if (!app_data.empty()) std::filesystem::remove_all(app_data, ignored);
    ClientOnDesktop::TearDown();
  }

  std::vector<std::string> wine_env() const { return display.env({{"WINEPREFIX", KESTRUNE_WINE_PREFIX}}); }

  // Makes the Wine prefix on first use (which takes long), outside the waits for the client.
  void prepare_prefix() const {
    const ToolResult ready =
        run_tool({"/bin/bash", KESTRUNE_WINE_RUN, KESTRUNE_WINE_PREFIX, "cmd", "/c", "exit"}, wine_env(), 300s);
    ASSERT_EQ(ready.status, 0) << "the Wine prefix could not be made: " << ready.out;
  }

  // What the Windows program needs: no sound, this test's service and CA,
  // the event log in the test's home; the paths as Windows paths.
  std::vector<std::string> windows_client_env() const {
    return display.env({{"SDL_AUDIODRIVER", "dummy"},
                        {TEST_SERVICE_HOST_VARIABLE, "localhost:" + std::to_string(service_port)},
                        {TEST_SERVICE_CA_VARIABLE, windows_path(service_dir / "ca.pem")},
                        {TEST_EVENT_LOG_VARIABLE, windows_path(home / EVENT_LOG)}});
  }
  std::vector<std::string> wine_command(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{"/bin/bash", KESTRUNE_WINE_RUN, KESTRUNE_WINE_PREFIX, KESTRUNE_WINDOWS_EXECUTABLE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
  }

  void start_windows_client(const std::string& log) {
    client = ChildProcess(wine_command({}), windows_client_env(), artifacts_folder() / log);
    const std::optional<std::string> found = display.find_window("Kestrune", 180s);
    ASSERT_TRUE(found) << "no window titled Kestrune";
    window = *found;
    std::optional<WindowGeometry> g;
    for (int attempt = 0; attempt < 20 && !g; ++attempt) {
      g = display.geometry(window);
      if (!g) std::this_thread::sleep_for(250ms);
    }
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, WINDOW_W);
    EXPECT_EQ(g->height, WINDOW_H);
    origin = *g;
    display.activate(window);
    EXPECT_TRUE(wait_for_event("window", "focused", 60s)) << "the window did not take the keyboard";
  }

  // The fields of the dialog column: runs of the fields' colour at least 30 px tall.
  std::vector<Band> dialog_fields(const Screenshot& shot) const {
    std::vector<Band> out;
    const Rgb field = theme_rgb(ThemeRole::background);
    int start = -1;
    for (int y = 0; y <= WINDOW_H; ++y) {
      const bool in = y < WINDOW_H && near(shot.at(sx(FIELD_PROBE_X), sy(y)), field, 4);
      if (in && start < 0) start = y;
      if (!in && start >= 0) {
        if (y - start >= 30) out.push_back({start, y});
        start = -1;
      }
    }
    return out;
  }
  // The join dialog of a link: its second field (the code) shows `code`.
  bool shows_join_code(const Screenshot& shot, const std::string& code) const {
    const std::vector<Band> fields = dialog_fields(shot);
    if (fields.size() < 2) return false;
    const TextMask mask = render_text_mask(FontFamily::regular, 15, code);
    const int left = FIELD_PROBE_X - 8;
    const TextMatch found = find_text_in(shot, mask, sx(left), sy(fields[1].top), sx(left + 60),
                                         sy(fields[1].bottom) - mask.height, BRIGHT, theme_rgb(ThemeRole::background));
    return found.error < 14.0;
  }

  // The demo community on the main layout, matched as on the Linux client:
  // entries on the rail, the search icon of the icon font, and the own name
  // with its emoji above U+FFFF in the user panel.
  void expect_demo_community(const Screenshot& main) const {
    const Rgb rail = theme_rgb(ThemeRole::background);
    int drawn = 0;
    for (int y = 70; y < 400; ++y)
      for (int x = 12; x < 64; ++x) drawn += !near(main.at(sx(x), sy(y)), rail, 20);
    EXPECT_GT(drawn, 600) << "no space entries on the rail";

    const TextMask icon = render_text_mask(FontFamily::icons, 19, utf8_of(icon_codepoint("search")));
    const TextMatch search = find_text_in(main, icon, sx(261 - 30), sy(30 - 30), sx(261 + 30) - icon.width,
                                          sy(30 + 30) - icon.height, MUTED, theme_rgb(ThemeRole::panel));
    EXPECT_LT(search.error, 10.0);
    EXPECT_GT(search.ink_hits, 0.85);

    const TextMask name = render_text_mask(FontFamily::bold, 14, SHOWN_NAME);
    const TextMatch own = find_text_in(main, name, sx(130), sy(WINDOW_H - 68), sx(140), sy(WINDOW_H - 30) - name.height,
                                       BRIGHT, theme_rgb(ThemeRole::panel));
    EXPECT_LT(own.error, 10.0);
    EXPECT_GT(own.ink_hits, 0.85);
    EXPECT_TRUE(match_is_monochrome(main, name, own));
    std::printf("search icon: error %.2f, ink %.3f; name with emoji: error %.2f, ink %.3f\n", search.error,
                search.ink_hits, own.error, own.ink_hits);
  }

  std::string session_file_bytes() const {
    std::ifstream in(app_data / "session.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path app_data;  // the Windows program's own folder in the Wine prefix
};

TEST_F(WindowsClientUnderWine, SignsInSealsTheTokenTakesAJoinLinkFromASecondStartAndResumes) {
  start_service();
  service->set_next_token(TOKEN);

  // The window, the sign-in with real input, and the demo community.
  ASSERT_NO_FATAL_FAILURE(start_windows_client("client.log"));
  ASSERT_TRUE(display.wait_for(
      "windows-01-sign-in", [&](const Screenshot& s) { return shows_sign_in(s); }, 60s))
      << "the sign-in card did not show";
  ASSERT_NO_FATAL_FAILURE(fill_form(LOGIN, PASSWORD));
  display.key("Return");
  ASSERT_TRUE(service->wait_for_requests("login", 1, 30s)) << "the service saw no login";
  EXPECT_EQ(service->requests("login").front().value("login", ""), LOGIN);
  const auto main = display.wait_for(
      "windows-02-main-layout", [&](const Screenshot& s) { return shows_main_layout(s); }, 60s);
  ASSERT_TRUE(main) << "the main layout did not show after signing in"
                    << describe_corners(display.screenshot("windows-02-main-layout"));
  expect_demo_community(*main);

  // The stored session is a DPAPI blob: the token is not in it, neither its
  // bytes nor their base64 (of 15 bytes: whole groups of three).
  std::string sealed;
  for (int i = 0; i < 300 && sealed.empty(); ++i) {
    sealed = session_file_bytes();
    if (sealed.empty()) std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(sealed.empty()) << "no session file was written";
  const std::string token(TOKEN);
  for (const std::string& form :
       {token.substr(0, 12), base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(token.data()), 15))})
    EXPECT_EQ(sealed.find(form), std::string::npos) << "the session file holds the token's bytes: " << form;
  EXPECT_GT(sealed.size(), token.size());

  // A second start with a join link: it hands the link to the running
  // program through the lock file and ends without a window of its own; the
  // running one shows the join dialog with the link's code.
  const ToolResult second =
      run_tool(wine_command({std::string("kestrune://join/") + JOIN_CODE}), windows_client_env(), 180s);
  EXPECT_EQ(second.status, 0) << second.out;
  const auto joined = display.wait_for(
      "windows-03-join-dialog", [&](const Screenshot& s) { return shows_join_code(s, JOIN_CODE); }, 60s);
  EXPECT_TRUE(joined) << "the running program did not show the join link's code";
  EXPECT_EQ(kestrune_windows().size(), 1u) << "the second start opened a window";
  EXPECT_FALSE(std::filesystem::exists(app_data / "invitation.txt")) << "the hand-over was not taken";

  // The next start opens the sealed session: it resumes with the token
  // without a sign-in.
  client.stop();
  keep_event_log(home, "events-first.log");
  std::filesystem::remove(home / EVENT_LOG);
  ASSERT_NO_FATAL_FAILURE(start_windows_client("client-resumed.log"));
  ASSERT_TRUE(service->wait_for_requests("resume", 1, 60s)) << "the client did not resume its session";
  EXPECT_EQ(service->requests("resume").front().value("token", ""), TOKEN);
  EXPECT_TRUE(wait_for_event("screen", "main", 60s)) << "the resumed client did not show the main layout";
  EXPECT_TRUE(display.wait_for(
      "windows-04-resumed", [&](const Screenshot& s) { return shows_main_layout(s); }, 60s));
  EXPECT_EQ(service->requests("login").size(), 1u);
}
}  // namespace
