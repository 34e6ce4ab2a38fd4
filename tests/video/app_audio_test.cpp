// A share's application sound against a private PulseAudio server with a
// null sink: a window share carries the shared program's tone and not
// another program's, a monitor share carries other programs but never what
// this program plays itself, muting stops the packets, and a machine without
// a sound server shares silently with the warning.
#include <gtest/gtest.h>

#include <SDL.h>
#include <opus/opus.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/screen_capture.h"
#include "share_fixtures.h"
#include "video/app_audio.h"
#include "video/screen_session.h"

extern char** environ;

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

pid_t spawn(const std::vector<std::string>& args, const std::string& out = "/dev/null", char** env = environ) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int r = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), env);
  posix_spawn_file_actions_destroy(&quiet);
  return r == 0 ? pid : 0;
}

void end(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

int run(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
  const pid_t pid = spawn(args, out);
  int status = -1;
  if (pid > 0) waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The power of one frequency in a block of samples.
double goertzel(const std::vector<float>& x, double hz) {
  const double w = 2 * M_PI * hz / 48000.0, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float v : x) {
    const double s = v + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The window of a program that plays a tone; the share follows its owner's sound.
class PlayerWindow : public ShareableWindow {
 public:
  explicit PlayerWindow(pid_t owner) : ShareableWindow(320, 240, "Проигрыватель", 0x406020, owner) {}
};

struct Packets {
  std::vector<std::vector<std::uint8_t>> kind3;
  std::size_t video = 0;
};

Packets collect(CommandReceiver& rx, std::chrono::milliseconds span) {
  Packets out;
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
    auto command = rx.try_recv();
    if (!command) {
      std::this_thread::sleep_for(2ms);
      continue;
    }
    if (queued_video_chunk(*command)) {
      ++out.video;
      continue;
    }
    auto* frame = std::get_if<std::vector<std::uint8_t>>(&*command);
    if (!frame || frame->empty()) continue;
    if ((*frame)[0] == MEDIA_KIND_STREAM_AUDIO) out.kind3.push_back(*frame);
    else ++out.video;
  }
  return out;
}

// The left channel of the packets, decoded as the receivers do.
std::vector<float> decode_left(const std::vector<std::vector<std::uint8_t>>& packets) {
  int status = 0;
  OpusDecoder* decoder = opus_decoder_create(48000, 2, &status);
  std::vector<float> left, pcm(5760 * 2);
  for (const auto& p : packets) {
    EXPECT_LE(p.size(), 1400u);
    const int n = opus_decode_float(decoder, p.data() + 1, opus_int32(p.size() - 1), pcm.data(), 5760, 0);
    EXPECT_EQ(n, 960);  // 20 ms a packet
    for (int i = 0; i < n; ++i) left.push_back(pcm[std::size_t(i) * 2]);
  }
  opus_decoder_destroy(decoder);
  return left;
}

// The tone's level over the other's, in dB, after the first 200 ms.
double ratio_db(const std::vector<float>& x, double tone, double other) {
  std::vector<float> tail(x.begin() + std::min<std::size_t>(x.size(), 9600), x.end());
  return 10 * std::log10((goertzel(tail, tone) + 1e-12) / (goertzel(tail, other) + 1e-12));
}

class AppAudio : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    dir_ = fs::temp_directory_path() / ("kestrune-pulse-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    const std::string socket = (dir_ / "native").string();
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    setenv("HOME", dir_.c_str(), 1);
    // A server left behind by a test that died ends by itself once idle.
    // Off the session bus (also the one the display would lead it to): a
    // server there claims one bus name, and a second test's server would give
    // up on finding it taken.
    std::vector<std::string> kept;
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0 &&
          std::string_view(*e).rfind("DISPLAY=", 0) != 0)
        kept.push_back(*e);
    std::vector<char*> env;
    for (auto& e : kept) env.push_back(e.data());
    env.push_back(nullptr);
    server_ = spawn(
        {"/usr/bin/pulseaudio", "--system=false", "-n", "--daemonize=no", "--exit-idle-time=10", "--disable-shm=true",
         "--use-pid-file=false", "--load=module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
         "--load=module-null-sink sink_name=share_test rate=48000"},
        "/dev/null", env.data());
    for (int i = 0; i < 200; ++i) {
      if (fs::exists(socket) && run({"/usr/bin/pactl", "info"}) == 0) break;
      std::this_thread::sleep_for(50ms);
    }
    for (auto [hz, name] : {std::pair{1000, "a.wav"}, std::pair{440, "b.wav"}})
      run({"/usr/bin/sox", "-q", "-n", "-r", "48000", "-c", "2", (dir_ / name).string(), "synth", "20", "sine",
           std::to_string(hz), "vol", "0.4"});
  }
  static void TearDownTestSuite() {
    end(server_);
    server_ = 0;
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_EQ(run({"/usr/bin/pactl", "info"}), 0) << "no private sound server";
  }
  void TearDown() override {
    for (pid_t p : players_) end(p);
    players_.clear();
  }
  pid_t play(const char* name) {
    const pid_t pid = spawn({"/usr/bin/paplay", "--device=share_test", (dir_ / name).string()});
    players_.push_back(pid);
    return pid;
  }
  static ShareQuality with_sound() { return ShareQuality{480, 15, 1, false, false, true}; }

  static inline fs::path dir_;
  static inline pid_t server_ = 0;
  std::vector<pid_t> players_;
};

// This program's own sound: a tone through SDL, as the call plays its voices.
class OwnTone {
 public:
  explicit OwnTone(double hz) : hz_(hz) {
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 960;
    want.callback = [](void* user, Uint8* stream, int bytes) {
      auto* self = static_cast<OwnTone*>(user);
      auto* out = reinterpret_cast<float*>(stream);
      for (int i = 0; i < bytes / 8; ++i) {
        const float v = 0.4f * float(std::sin(2 * M_PI * self->hz_ * double(self->n_++) / 48000.0));
        out[2 * i] = out[2 * i + 1] = v;
      }
    };
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_) SDL_PauseAudioDevice(device_, 0);
  }
  ~OwnTone() {
    if (device_) SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  bool playing() const { return device_ != 0; }

 private:
  double hz_;
  std::uint64_t n_ = 0;
  SDL_AudioDeviceID device_ = 0;
};
}  // namespace

TEST_F(AppAudio, WindowShareCarriesOnlyTheSharedProgramsSound) {
  const pid_t shared = play("a.wav");  // 1 kHz
  play("b.wav");                       // 440 Hz, another program
  PlayerWindow window(shared);
  auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
  EngineEvents events;
  auto session = start_screen_share(window.source(), with_sound(), tx, events.sink, false, {});
  set_share_has_viewers(*session, true);
  // A null sink renders in long blocks until a recording asks for less: the
  // first second may bring nothing.
  collect(rx, 1000ms);
  const Packets packets = collect(rx, 3000ms);
  EXPECT_TRUE(session->state->app_audio_active.load());
  EXPECT_NE(share_status_text(*session).find(" · стерео"), std::string::npos) << share_status_text(*session);
  ASSERT_GE(packets.kind3.size(), 80u);  // 50 packets a second
  const auto left = decode_left(packets.kind3);
  const double db = ratio_db(left, 1000, 440);
  std::printf("1 kHz over 440 Hz: %.1f dB in %zu packets\n", db, packets.kind3.size());
  EXPECT_GE(db, 30.0);
  EXPECT_GT(goertzel(left, 1000), 1e3);  // the tone is there, not silence

  // The broadcast's sound button: no packets at once.
  session->state->app_audio_muted = true;
  std::this_thread::sleep_for(100ms);
  while (rx.try_recv()) {}
  EXPECT_TRUE(collect(rx, 600ms).kind3.empty());
  EXPECT_EQ(share_status_text(*session).find(" · стерео"), std::string::npos);
  session.reset();
}

TEST_F(AppAudio, MonitorShareLeavesOutWhatThisProgramPlays) {
  OwnTone own(440);
  ASSERT_TRUE(own.playing()) << SDL_GetError();
  play("a.wav");  // 1 kHz from another program
  // This program's tone does reach the sink the share listens to.
  std::this_thread::sleep_for(300ms);
  const std::string inputs = (dir_ / "inputs.txt").string();
  ASSERT_EQ(run({"/usr/bin/pactl", "list", "sink-inputs"}, inputs), 0);
  std::ifstream listing(inputs);
  const std::string text((std::istreambuf_iterator<char>(listing)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("application.process.id = \"" + std::to_string(getpid()) + "\""), std::string::npos) << text;
  const auto monitors = list_capture_monitors();
  ASSERT_FALSE(monitors.empty());
  ShareSource screen;
  screen.kind = 0;
  screen.monitor = monitors[0].bounds;
  screen.name = "Экран 1";
  auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
  EngineEvents events;
  auto session = start_screen_share(screen, with_sound(), tx, events.sink, false, {});
  set_share_has_viewers(*session, true);
  // A null sink renders in long blocks until a recording asks for less: the
  // first second may bring nothing.
  collect(rx, 1000ms);
  const Packets packets = collect(rx, 3000ms);
  ASSERT_GE(packets.kind3.size(), 80u);
  const auto left = decode_left(packets.kind3);
  const double db = ratio_db(left, 1000, 440);
  std::printf("1 kHz over 440 Hz: %.1f dB in %zu packets\n", db, packets.kind3.size());
  EXPECT_GE(db, 30.0);
  EXPECT_GT(goertzel(left, 1000), 1e3);
  session.reset();
}

TEST_F(AppAudio, WithoutASoundServerTheShareGoesOnSilentWithTheWarning) {
  const std::string saved = std::getenv("PULSE_SERVER");
  setenv("PULSE_SERVER", ("unix:" + (dir_ / "nobody-here").string()).c_str(), 1);
  PlayerWindow window(getppid());
  auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
  EngineEvents events;
  auto session = start_screen_share(window.source(), with_sound(), tx, events.sink, false, {});
  set_share_has_viewers(*session, true);
  const auto warning = events.next("screen_warning", 3000ms);
  setenv("PULSE_SERVER", saved.c_str(), 1);
  ASSERT_TRUE(warning);
  EXPECT_EQ((*warning)["id"], session->state->serial);
  EXPECT_EQ((*warning)["message"], APP_AUDIO_WARNING);
  const Packets packets = collect(rx, 1000ms);
  EXPECT_TRUE(packets.kind3.empty());
  EXPECT_GT(packets.video, 0u);
  EXPECT_TRUE(session->state->running.load());
  EXPECT_FALSE(session->state->app_audio_active.load());
}
