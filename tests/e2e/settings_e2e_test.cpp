// The settings window of the real client on a private X display: every tab
// in every theme (kept as "settings-t{theme}-{tab}.png" among the test
// artifacts), controls driven with real clicks and saved when Escape closes
// the window, push-to-talk against the loopback service, and the microphone
// test on SDL's disk audio driver.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client_on_desktop.h"

namespace {
using namespace e2e;

// The settings window is 988 x 720 and centred in the 1380 x 842 window.
constexpr int SX = (WINDOW_W - 988) / 2, SY = (WINDOW_H - 720) / 2;
// Middle of each tab row, in navigation order.
constexpr int TAB_MID[7] = {126, 216, 261, 306, 396, 441, 486};
constexpr int TAB_PAGE[7] = {3, 0, 1, 4, 2, 5, 6};
constexpr int TAB_APPEARANCE = 4, TAB_VOICE = 1, TAB_QUALITY = 3, TAB_NOTIFICATIONS = 5;
// The content column starts 246 + 32 px in and is 678 px wide.
constexpr int CONTENT_X = 278, CONTENT_W = 678;
// Buttons and choice rows are at least this tall; thinner runs of a colour are strokes.
constexpr int MIN_CONTROL_HEIGHT = 20;
// The highlighted entry of an open list is at least this tall.
constexpr int MIN_ENTRY_HEIGHT = 12;

Rgb theme_rgb_of(ThemeRole role, int theme) {
  const ImU32 c = theme_color(role, theme);
  return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}
// A colour under the dialog's backdrop (black at 170 / 255).
Rgb dimmed(Rgb c) {
  auto d = [](int v) { return static_cast<int>(std::lround(v * (255.0 - DIALOG_BACKDROP_ALPHA) / 255.0)); };
  return {d(c.r), d(c.g), d(c.b)};
}

nlohmann::json read_json(const std::filesystem::path& path) {
  std::ifstream in(path);
  nlohmann::json value = nlohmann::json::parse(in, nullptr, false);
  return value.is_discarded() ? nlohmann::json() : value;
}

void write_floats(const std::filesystem::path& path, const std::vector<float>& samples) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(float)));
}

// A tone gliding between 300 Hz and 1.5 kHz in bursts of uneven length, so
// the signal matches itself at one lag only.
std::vector<float> gliding_tone_bursts(std::size_t count, unsigned seed) {
  std::vector<float> out(count);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> length(2400, 14400);
  double phase = 0;
  std::size_t i = 0;
  bool on = true;
  while (i < count) {
    const std::size_t end = std::min(count, i + static_cast<std::size_t>(length(rng)));
    for (; i < end; ++i) {
      const double t = static_cast<double>(i) / 48000.0;
      const double hz = 900 + 600 * std::sin(2 * std::numbers::pi * 0.7 * t);
      phase += 2 * std::numbers::pi * hz / 48000.0;
      out[i] = on ? static_cast<float>(0.3 * std::sin(phase)) : 0.0f;
    }
    on = !on;
  }
  return out;
}

// Normalised correlation of y against x delayed by `lag` samples over [from, from + n).
double correlation_at(const std::vector<float>& x, const std::vector<float>& y, std::size_t from, std::size_t n,
                      std::size_t lag) {
  double xy = 0, xx = 0, yy = 0;
  for (std::size_t i = from; i < from + n; ++i) {
    const double a = x[i - lag], b = y[i];
    xy += a * b;
    xx += a * a;
    yy += b * b;
  }
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}

// A microphone and headphones on named pipes that SDL's disk driver reads
// and writes, fed and drained in 5 ms steps on the real clock: the driver
// paces itself by sleeping, which on plain files runs some 5 % fast, so a
// delay measured on files drifts. From `say` on, what went into the
// microphone and what came out of the headphones are recorded side by side.
class PacedAudioPipes {
 public:
  static constexpr std::size_t STEP = 240;  // 5 ms at 48 kHz

  explicit PacedAudioPipes(const std::filesystem::path& dir)
      : mic_path_(dir / "mic.pipe"), ear_path_(dir / "ear.pipe") {
    std::filesystem::remove(mic_path_);
    std::filesystem::remove(ear_path_);
    ::mkfifo(mic_path_.c_str(), 0600);
    ::mkfifo(ear_path_.c_str(), 0600);
    // Read-write keeps the microphone open for SDL without a wait; the
    // headphones are read without waiting, as a device plays.
    mic_ = ::open(mic_path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ear_ = ::open(ear_path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Two pages: the pipes queue no deeper than a sound card's buffer.
    ::fcntl(mic_, F_SETPIPE_SZ, 8192);
    ::fcntl(ear_, F_SETPIPE_SZ, 8192);
    thread_ = std::thread([this] { run(); });
  }
  ~PacedAudioPipes() {
    stop_ = true;
    thread_.join();
    ::close(mic_);
    ::close(ear_);
    std::filesystem::remove(mic_path_);
    std::filesystem::remove(ear_path_);
  }
  bool ready() const { return mic_ >= 0 && ear_ >= 0; }
  std::vector<std::pair<std::string, std::string>> driver_variables() const {
    return {{"SDL_AUDIODRIVER", "disk"},
            {"SDL_DISKAUDIOFILEIN", mic_path_.string()},
            {"SDL_DISKAUDIOFILE", ear_path_.string()},
            {"SDL_DISKAUDIODELAY", "0"}};
  }
  // The microphone hears `mouth` from the next step on (silence after it).
  void say(std::vector<float> mouth) {
    std::lock_guard held(lock_);
    mouth_ = std::move(mouth);
    said_.clear();
    heard_.clear();
    at_ = 0;
    recording_ = true;
  }
  // What the microphone took and the headphones played since `say`, sample
  // for sample on the same clock (zeros where a side was not open).
  std::pair<std::vector<float>, std::vector<float>> recordings() {
    std::lock_guard held(lock_);
    return {said_, heard_};
  }

 private:
  void step() {
    std::array<float, STEP * 2> stereo{};
    auto* bytes = reinterpret_cast<char*>(stereo.data());
    std::size_t got = 0;
    while (got < sizeof stereo) {
      const ssize_t n = ::read(ear_, bytes + got, sizeof stereo - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    std::array<float, STEP> mic{};
    for (std::size_t i = 0; i < STEP; ++i) mic[i] = recording_ && at_ + i < mouth_.size() ? mouth_[at_ + i] : 0.0f;
    // A full pipe means nobody listens yet: those samples were never heard.
    const bool taken = ::write(mic_, mic.data(), sizeof mic) == static_cast<ssize_t>(sizeof mic);
    if (!recording_) return;
    at_ += STEP;
    for (std::size_t i = 0; i < STEP; ++i) {
      said_.push_back(taken ? mic[i] : 0.0f);
      heard_.push_back(stereo[2 * i]);
    }
  }
  void run() {
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      next += std::chrono::microseconds(5000);
      std::this_thread::sleep_until(next);
      std::lock_guard held(lock_);
      step();
    }
  }

  std::filesystem::path mic_path_, ear_path_;
  int mic_ = -1, ear_ = -1;
  std::mutex lock_;
  std::vector<float> mouth_, said_, heard_;
  std::size_t at_ = 0;
  bool recording_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class SettingsOnDesktop : public ClientOnDesktop {
 protected:
  void sign_in_and_start(const std::vector<std::pair<std::string, std::string>>& audio = {}) {
    start_service();
    const ToolResult signed_in = run_tool({KESTRUNE_DEMO_SIGN_IN, LOGIN, PASSWORD}, client_env(home), 30s);
    ASSERT_EQ(signed_in.status, 0) << signed_in.out;
    audio_variables = audio;
    ASSERT_NO_FATAL_FAILURE(start_client_with_audio());
    ASSERT_TRUE(display.wait_for(
        "settings-signed-in", [&](const Screenshot& s) { return shows_main_layout(s); }, 20s))
        << describe_corners(display.screenshot("settings-signed-in"));
  }
  // The client with the audio driver variables of this test in place of "dummy".
  void start_client_with_audio() {
    std::vector<std::string> env = client_env(home);
    for (const auto& [name, value] : audio_variables) {
      std::erase_if(env, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
      env.push_back(name + "=" + value);
    }
    client = ChildProcess({KESTRUNE_EXECUTABLE}, env, artifacts_folder() / "client.log");
    const std::optional<std::string> found = display.find_window("Kestrune", 20s);
    ASSERT_TRUE(found) << "no window titled Kestrune";
    window = *found;
    const std::optional<WindowGeometry> g = display.geometry(window);
    ASSERT_TRUE(g);
    origin = *g;
    activate(window);
  }
  // Points at the control first and clicks after a moment, as a person does.
  void click(int x, int y) {
    // Beside the target without waiting: "--sync" never returns for a pointer already in place.
    display.xdotool({"mousemove", std::to_string(sx(SX + x) - 1), std::to_string(sy(SY + y))});
    std::this_thread::sleep_for(250ms);
    display.click(sx(SX + x), sy(SY + y));
  }
  bool settings_shown(const Screenshot& s, int theme) const {
    return near(s.at(sx(SX + 230), sy(SY + 650)), theme_rgb_of(ThemeRole::panel, theme)) &&
           near(s.at(sx(SX + 700), sy(SY + 12)), theme_rgb_of(ThemeRole::canvas, theme));
  }
  bool tab_selected(const Screenshot& s, int row, int theme) const {
    return near(s.at(sx(SX + 225), sy(SY + TAB_MID[row])), theme_rgb_of(ThemeRole::selected, theme));
  }
  std::optional<Screenshot> open_settings(int theme) {
    display.key("ctrl+comma");
    return display.wait_for(
        "settings-open", [&](const Screenshot& s) { return settings_shown(s, theme); }, 10s);
  }
  std::optional<Screenshot> choose_tab(int row, int theme, const std::string& name) {
    click(100, TAB_MID[row]);
    auto shown = display.wait_for(
        name, [&](const Screenshot& s) { return tab_selected(s, row, theme); }, 10s);
    std::this_thread::sleep_for(300ms);  // a person looks at the page before using it
    return shown;
  }
  // The first and last row of the control filled with `fill` down the column
  // x of the settings window, between from and to. The picture says where a
  // control is: an aim at a computed edge misses it by the pixel that the
  // control's own inset or a card's spacing adds.
  std::optional<std::pair<int, int>> control_rows(const Screenshot& shot, int x, int from, int to, Rgb fill,
                                                  int min_height = MIN_CONTROL_HEIGHT) const {
    int first = -1;
    for (int y = from; y <= to; ++y) {
      const bool in = y < to && near(shot.at(sx(SX + x), sy(SY + y)), fill, 3);
      if (in && first < 0) first = y;
      if (!in && first >= 0) {
        if (y - first >= min_height) return std::pair{first, y - 1};
        first = -1;
      }
    }
    return std::nullopt;
  }
  std::optional<int> control_middle(const Screenshot& shot, int x, int from, int to, Rgb fill) const {
    const auto rows = control_rows(shot, x, from, to, fill);
    if (!rows) return std::nullopt;
    return (rows->first + rows->second) / 2;
  }
  // Clicks the middle of that control as it shows now.
  bool click_control(int x, int from, int to, Rgb fill, const std::string& name) {
    const std::optional<int> y = control_middle(display.screenshot(name), x, from, to, fill);
    if (y) click(x, *y);
    return y.has_value();
  }
  // Clicks a point of the settings window and waits until it shows the selection colour there.
  bool click_to_select(int x, int y, int theme, const std::string& name) {
    click(x, y);
    const auto selected = [&](const Screenshot& s) {
      return near(s.at(sx(SX + x), sy(SY + y)), theme_rgb_of(ThemeRole::selected, theme), 10);
    };
    return display.wait_for(name, selected, 5s).has_value();
  }
  std::filesystem::path settings_file() const { return home / "Kestrune2" / "settings.json"; }
  std::int64_t alice() const { return service->user_id(LOGIN); }
  // Voice frames (kind 1) the service received from the user so far.
  std::size_t voice_frames() const {
    std::size_t n = 0;
    for (const ReceivedFrame& f : service->received())
      n += f.binary && !f.video && f.user == alice() && !f.data.empty() && f.data[0] == 1;
    return n;
  }

  std::vector<std::pair<std::string, std::string>> audio_variables;
};

TEST_F(SettingsOnDesktop, EveryTabInEveryThemeAndTheChangedKeysAreSavedAppliedAndKeptOverARestart) {
  ASSERT_NO_FATAL_FAILURE(sign_in_and_start());
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(open_settings(0)) << "Ctrl+Comma did not open the settings window";
  // Closing saves the document as it stood when the window opened, plus the changes.
  display.key("Escape");
  ASSERT_TRUE(display.wait_for(
      "settings-closed", [&](const Screenshot& s) { return shows_main_layout(s); }, 10s));
  std::this_thread::sleep_for(500ms);
  const nlohmann::json before = read_json(settings_file());
  ASSERT_TRUE(before.is_object());

  ASSERT_TRUE(open_settings(0));
  int current = 0;
  for (int theme : {0, 1, 3, 2}) {
    ASSERT_TRUE(choose_tab(TAB_APPEARANCE, current, "settings-pick"));
    current = theme;
    // The tiles sit under the heading, (678 - 3 x 14) / 4 px wide.
    const int tile = (CONTENT_W - 3 * 14) / 4;
    click(CONTENT_X + theme * (tile + 14) + tile / 2, 180);
    // The next frame paints the window and the main window behind the backdrop in the theme.
    const auto recoloured = display.wait_for(
        "settings-t" + std::to_string(theme) + "-recoloured",
        [&](const Screenshot& s) {
          return settings_shown(s, theme) &&
                 near(s.at(sx(5), sy(WINDOW_H - 5)), dimmed(theme_rgb_of(ThemeRole::background, theme)), 4);
        },
        5s);
    ASSERT_TRUE(recoloured) << "theme " << theme << " did not recolour the windows";
    for (int row = 0; row < 7; ++row)
      ASSERT_TRUE(
          choose_tab(row, theme, "settings-t" + std::to_string(theme) + "-page" + std::to_string(TAB_PAGE[row])))
          << "theme " << theme << ", tab " << row;
  }

  // Controls: a switch, a choice row and a segmented choice.
  ASSERT_TRUE(choose_tab(TAB_NOTIFICATIONS, 2, "settings-notifications"));
  click(CONTENT_X + 300, 190);  // "Скрыть уведомления о сообщениях"
  ASSERT_TRUE(choose_tab(TAB_QUALITY, 2, "settings-quality"));
  const float option = (CONTENT_W - 36 - 6) / 5.0f;
  EXPECT_TRUE(click_to_select(CONTENT_X + 17 + 3 + static_cast<int>(3.1f * option), 148, 2, "settings-kbps"))
      << "128 kbit/s was not selected";
  ASSERT_TRUE(choose_tab(TAB_VOICE, 2, "settings-voice"));
  // "Нажми и говори", the right half of the input mode's row (unselected, so
  // the row's own fill shows through), aimed beside its centred label; the
  // saved document and the engine tell whether it took.
  ASSERT_TRUE(click_control(CONTENT_X + CONTENT_W - 60, 420, 540, theme_rgb_of(ThemeRole::background, 2),
                            "settings-input-mode"))
      << "the input mode row is not on the voice page";
  std::this_thread::sleep_for(500ms);
  display.screenshot("settings-changed");
  display.key("Escape");
  ASSERT_TRUE(display.wait_for(
      "settings-closed-sakura",
      [&](const Screenshot& s) { return near(s.at(sx(5), sy(WINDOW_H - 5)), theme_rgb_of(ThemeRole::background, 2)); },
      10s));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (last_event("voice-engine").find("kbps=128") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(last_event("voice-engine"), "kbps=128 ptt=1 ptt_vk=163 gate=4 noise=1 gain=100");

  const nlohmann::json after = read_json(settings_file());
  nlohmann::json changed = nlohmann::json::object();
  for (const auto& [key, value] : after.items())
    if (!before.contains(key) || before[key] != value) changed[key] = value;
  for (const auto& [key, value] : before.items()) EXPECT_TRUE(after.contains(key)) << key << " was lost";
  EXPECT_EQ(changed, nlohmann::json::parse(R"({"theme": 2, "silent": true, "kbps": 128, "ptt": true})"));
  EXPECT_TRUE(after["theme"].is_number_integer());
  EXPECT_TRUE(after["kbps"].is_number_integer());
  EXPECT_TRUE(after["silent"].is_boolean());
  EXPECT_TRUE(after["ptt"].is_boolean());

  // A restart reads them back: the main window in "Сакура", the same engine values, nothing rewritten.
  client.stop();
  ASSERT_NO_FATAL_FAILURE(start_client_with_audio());
  ASSERT_TRUE(display.wait_for(
      "settings-restarted",
      [&](const Screenshot& s) {
        return near(s.at(sx(5), sy(WINDOW_H - 5)), theme_rgb_of(ThemeRole::background, 2)) &&
               near(s.at(sx(320), sy(WINDOW_H - 3)), theme_rgb_of(ThemeRole::panel, 2));
      },
      20s))
      << "the restarted client is not in the saved theme";
  ASSERT_TRUE(open_settings(2));
  display.key("Escape");
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(last_event("voice-engine"), "kbps=128 ptt=1 ptt_vk=163 gate=4 noise=1 gain=100");
  const nlohmann::json again = read_json(settings_file());
  for (const char* key : {"theme", "silent", "kbps", "ptt"}) EXPECT_EQ(again[key], after[key]) << key;
}

// Both device cards list the sound system's devices after "По умолчанию"; a
// picked device is stored by name, shown on the closed chooser after a
// restart, and "По умолчанию" stores the empty name again.
TEST_F(SettingsOnDesktop, DeviceChoosersStoreThePickedDeviceByNameAndShowItAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(sign_in_and_start());
  const Rgb field = theme_rgb_of(ThemeRole::background, 0), highlight = theme_rgb_of(ThemeRole::accent_strong, 0);
  // The choosers sit under the cards' titles, microphone at the left and
  // headphones at the right; the columns pass right of the names shown.
  const int columns[2] = {CONTENT_X + 230, CONTENT_X + CONTENT_W / 2 + 230};
  // Opens the chooser of a column and clicks the entry `step` rows from the highlighted (current) one.
  const auto pick = [&](int column, int step, const std::string& name) {
    const auto shot = display.screenshot(name + "-closed");
    const auto chooser = control_rows(shot, columns[column], 90, 220, field);
    ASSERT_TRUE(chooser) << "no device chooser in column " << column;
    click(columns[column], (chooser->first + chooser->second) / 2);
    std::optional<std::pair<int, int>> current;
    ASSERT_TRUE(display.wait_for(
        name + "-open",
        [&](const Screenshot& s) {
          current =
              control_rows(s, columns[column], chooser->second + 1, chooser->second + 80, highlight, MIN_ENTRY_HEIGHT);
          return current.has_value();
        },
        5s))
        << "the chooser of column " << column << " did not open";
    const int pitch = current->second - current->first + 1;
    click(columns[column], (current->first + current->second) / 2 + step * pitch);
    std::this_thread::sleep_for(500ms);
  };

  ASSERT_TRUE(open_settings(0));
  ASSERT_NO_FATAL_FAILURE(pick(0, 1, "microphone"));
  ASSERT_NO_FATAL_FAILURE(pick(1, 1, "headphones"));
  display.key("Escape");
  ASSERT_TRUE(display.wait_for(
      "devices-closed", [&](const Screenshot& s) { return shows_main_layout(s); }, 10s));
  std::this_thread::sleep_for(500ms);
  const nlohmann::json picked = read_json(settings_file());
  ASSERT_TRUE(picked["input"].is_string()) << picked.dump();
  ASSERT_TRUE(picked["output"].is_string()) << picked.dump();
  const std::string input = picked["input"], output = picked["output"];
  EXPECT_FALSE(input.empty());
  EXPECT_FALSE(output.empty());
  EXPECT_NE(input, output) << "both choosers listed the same devices";

  // A restart shows the names on the closed choosers.
  client.stop();
  ASSERT_NO_FATAL_FAILURE(start_client_with_audio());
  ASSERT_TRUE(display.wait_for(
      "devices-restarted", [&](const Screenshot& s) { return shows_main_layout(s); }, 20s));
  const auto reopened = open_settings(0);
  ASSERT_TRUE(reopened);
  for (int column = 0; column < 2; ++column) {
    const std::string& name = column == 0 ? input : output;
    const auto chooser = control_rows(*reopened, columns[column], 90, 220, field);
    ASSERT_TRUE(chooser);
    const TextMask mask = render_text_mask(FontFamily::regular, 13.5f, name);
    const int left = column == 0 ? CONTENT_X : CONTENT_X + CONTENT_W / 2;
    const TextMatch found = find_text_in(*reopened, mask, sx(SX + left), sy(SY + chooser->first), sx(SX + left + 40),
                                         sy(SY + chooser->second + 1) - mask.height, BRIGHT, field);
    EXPECT_LT(found.error, 14) << "the chooser of column " << column << " does not show \"" << name << "\"";
  }

  // "По умолчанию" is the row above the picked device.
  ASSERT_NO_FATAL_FAILURE(pick(0, -1, "microphone-default"));
  display.key("Escape");
  ASSERT_TRUE(display.wait_for(
      "devices-default", [&](const Screenshot& s) { return shows_main_layout(s); }, 10s));
  std::this_thread::sleep_for(500ms);
  const nlohmann::json defaulted = read_json(settings_file());
  EXPECT_EQ(defaulted["input"], "") << defaulted.dump();
  EXPECT_EQ(defaulted["output"], output) << defaulted.dump();
}

TEST_F(SettingsOnDesktop, PushToTalkSendsVoiceOnlyWhileTheChosenKeyIsHeld) {
  std::ofstream(settings_file()) << R"({"availability": 1, "ptt": true, "ptt_key": 3, "gate": 0})";
  const auto dir = artifacts_folder();
  write_floats(dir / "ptt-mic.raw", gliding_tone_bursts(48000 * 90, 7));
  ASSERT_NO_FATAL_FAILURE(sign_in_and_start({{"SDL_AUDIODRIVER", "disk"},
                                             {"SDL_DISKAUDIOFILEIN", (dir / "ptt-mic.raw").string()},
                                             {"SDL_DISKAUDIOFILE", (dir / "ptt-speakers.raw").string()}}));
  service->send_json(alice(), {{"t", "voice"}, {"room", 12}});
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(voice_frames(), 0u) << "voice left before the key was pressed";

  ASSERT_EQ(display.xdotool({"keydown", "F8"}).status, 0);
  EXPECT_TRUE(service->wait_until([&] { return voice_frames() >= 25; }, 10s))
      << "only " << voice_frames() << " voice frames while F8 was held";
  ASSERT_EQ(display.xdotool({"keyup", "F8"}).status, 0);
  std::this_thread::sleep_for(400ms);
  const std::size_t released = voice_frames();
  std::this_thread::sleep_for(2s);
  EXPECT_LE(voice_frames(), released + 1) << "voice kept flowing after the key was released";
  std::filesystem::remove(dir / "ptt-mic.raw");
  std::filesystem::remove(dir / "ptt-speakers.raw");
}

TEST_F(SettingsOnDesktop, MicrophoneTestPlaysTheVoiceBackAndMeasuresTheRoomForTheGate) {
  // Without the cleaning steps the loop keeps the waveform, so it can be compared.
  std::ofstream(settings_file())
      << R"({"availability": 1, "noise": false, "echo": false, "auto": false, "highpass": false, "gate": 0,
            "adaptive": false})";
  PacedAudioPipes pipes(artifacts_folder());
  ASSERT_TRUE(pipes.ready());
  // 12 s of tone bursts, then quiet noise of about -48 dBFS.
  std::vector<float> mouth = gliding_tone_bursts(48000 * 12, 3);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-0.0069f, 0.0069f);
  for (int i = 0; i < 48000 * 48; ++i) mouth.push_back(noise(rng));
  ASSERT_NO_FATAL_FAILURE(sign_in_and_start(pipes.driver_variables()));
  ASSERT_TRUE(open_settings(0));
  ASSERT_TRUE(click_control(CONTENT_X + 32, 280, 420, theme_rgb_of(ThemeRole::accent_strong, 0), "mic-test-idle"))
      << "no \"Начать проверку\" button";
  pipes.say(mouth);
  const auto started = std::chrono::steady_clock::now();
  // The stop button "Закончить проверку" comes in place of the start button, below the measuring one.
  ASSERT_TRUE(display.wait_for(
      "mic-test-running",
      [&](const Screenshot& s) { return control_middle(s, CONTENT_X + 32, 280, 460, rgb_of(0x753445)).has_value(); },
      10s))
      << "the test did not start";
  std::this_thread::sleep_until(started + 6s);

  const auto [said, heard] = pipes.recordings();
  ASSERT_GT(heard.size(), 48000u * 5);
  // The loop's delay moves a little when its playback buffer adapts, so each
  // quarter second of the tone from 1 s to 5 s is matched on its own.
  constexpr std::size_t WINDOW = 12000;
  int matched = 0, windows = 0;
  std::vector<double> lags;
  for (std::size_t from = 48000; from + WINDOW <= 48000 * 5; from += WINDOW, ++windows) {
    double best = 0;
    std::size_t best_lag = 0;
    for (std::size_t lag = 0; lag <= 48000 * 300 / 1000; lag += 24) {
      const double c = correlation_at(said, heard, from, WINDOW, lag);
      if (c > best) {
        best = c;
        best_lag = lag;
      }
    }
    const double lag_ms = best_lag / 48.0;
    lags.push_back(lag_ms);
    matched += best >= 0.6 && lag_ms >= 40 && lag_ms <= 200;
  }
  std::sort(lags.begin(), lags.end());
  RecordProperty("loop_windows_matched", std::to_string(matched) + "/" + std::to_string(windows));
  RecordProperty("loop_median_lag_ms", std::to_string(lags[lags.size() / 2]));
  EXPECT_GE(matched, windows * 3 / 4) << "the headphones played the microphone back in " << matched << " of " << windows
                                      << " quarter seconds; median delay " << lags[lags.size() / 2] << " ms";

  // From 12 s on the microphone hears only the room: measure it.
  std::this_thread::sleep_until(started + 13s);
  // "Подобрать порог по 3 с тишины", above the stop button.
  ASSERT_TRUE(click_control(CONTENT_X + 60, 280, 420, theme_rgb_of(ThemeRole::surface, 0), "mic-test-before-measuring"))
      << "no measuring button";
  std::this_thread::sleep_for(5s);
  display.screenshot("mic-test-measured");
  display.key("Escape");
  std::this_thread::sleep_for(1500ms);
  const nlohmann::json saved = read_json(settings_file());
  ASSERT_TRUE(saved["gate"].is_number_integer()) << saved.dump();
  EXPECT_GE(saved["gate"].get<int>(), 6) << saved.dump();
  EXPECT_LE(saved["gate"].get<int>(), 14) << saved.dump();
}
}  // namespace
