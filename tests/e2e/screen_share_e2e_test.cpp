// A whole screen shared by the real engine on a private display while a
// moving test picture plays on it: the watcher's share of what the service
// relayed, put together again, is a 1920 x 1080 H.264 stream that ffprobe
// and ffmpeg read, starting with an IDR, at the share's frame rate, with a
// key frame at least every 2 s on a still screen and close to the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "desktop_session.h"
#include "net/session_harness.h"
#include "relayed_video_frames.h"
#include "video/screen_session.h"

namespace {

struct LocalEvents {
  UiEventSink sink;
  UiEventReceiver rx;
  LocalEvents() {
    auto [tx, r] = make_ui_event_channel();
    sink = UiEventSink{tx, std::make_shared<VideoFrameStore>(), [] {}};
    rx = std::move(r);
  }
};

// A moving test picture drawn by the server itself at 30 frames a second:
// colour bars that slide and a light square that travels across them, on an
// undecorated window over the whole screen. (A video player at 1080p keeps
// below that rate on a busy machine.)
class MovingPicture {
 public:
  explicit MovingPicture(const std::string& display) : thread_([this, display] { run(display); }) {}
  ~MovingPicture() {
    stop_ = true;
    thread_.join();
  }

 private:
  void run(const std::string& name) {
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0;
    const Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1920, 1080, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, w);
    GC gc = XCreateGC(d, w, 0, nullptr);
    const unsigned long colours[] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0, 0x101010};
    auto next = std::chrono::steady_clock::now();
    for (int frame = 0; !stop_; ++frame) {
      const int shift = (frame * 12) % 240;
      for (int bar = -1; bar < 8; ++bar) {
        XSetForeground(d, gc, colours[(bar + 8) % 8]);
        XFillRectangle(d, w, gc, bar * 240 + shift, 0, 240, 1080);
      }
      XSetForeground(d, gc, 0xF0F0F0);
      XFillRectangle(d, w, gc, (frame * 24) % 1800, 300 + (frame * 7) % 600, 120, 120);
      XSetForeground(d, gc, 0x202080);
      XFillRectangle(d, w, gc, 0, 1000, (frame * 16) % 1920, 40);
      XSync(d, False);
      next += std::chrono::microseconds(33'333);
      std::this_thread::sleep_until(next);
    }
    XFreeGC(d, gc);
    XDestroyWindow(d, w);
    XCloseDisplay(d);
  }
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class ScreenShareE2e : public SessionTest {};

}  // namespace

TEST_F(ScreenShareE2e, MovingScreenReachesItsWatcherAsFullHdH264) {
  PrivateDisplay display;
  ASSERT_TRUE(display.ready());
  ::setenv("DISPLAY", display.display().c_str(), 1);
  const auto folder = artifacts_folder();
  const auto still = folder / "still.png";
  ASSERT_EQ(run_tool({"/usr/bin/ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080",
                      "-frames:v", "1", still.string()},
                     display.env())
                .status,
            0);
  auto moving_picture = std::make_unique<MovingPicture>(display.display());
  std::this_thread::sleep_for(1500ms);

  auto alice = signed_in("alice", "alice-pass-1", config());
  auto boris_home = home_.path() / "boris";
  std::filesystem::create_directories(boris_home);
  auto boris = std::make_unique<Client>(boris_home, config());
  ASSERT_FALSE(boris->events().next_type("login").is_null());
  boris->send(login_request("boris", "boris-pass-2", "", ""));
  ASSERT_FALSE(boris->events().next_type("ready").is_null());
  for (Client* c : {alice.get(), boris.get()}) {
    c->send(join_voice_request(12, false, false, true));
    ASSERT_FALSE(c->events().next_type("voice").is_null());
  }
  const std::int64_t alice_id = service_->user_id("alice"), boris_id = service_->user_id("boris");

  // A 60 fps share of a 30 fps picture: every picture the screen shows is
  // taken, also when the busy machine draws two of them close together.
  auto sources = list_capture_sources();
  ASSERT_FALSE(sources.empty());
  ASSERT_EQ(sources[0].kind, 0);
  EXPECT_EQ(sources[0].monitor.width, 1920);
  LocalEvents events;
  auto session = start_screen_share(sources[0], ShareQuality{1080, 60, 6, false, false, false}, alice->requests(),
                                    events.sink, false, {});

  // Nobody watches yet: nothing leaves the client.
  std::this_thread::sleep_for(1500ms);
  for (const auto& f : service_->received())
    EXPECT_FALSE(f.binary && f.user == alice_id && !f.data.empty() && f.data[0] == 2);

  boris->send(watch_request(alice_id, {}));
  ASSERT_FALSE(alice->events().next_type("viewers").is_null());
  // What the dispatcher does with "viewers" and "video_key".
  ASSERT_TRUE(set_share_has_viewers(*session, true));
  const auto moving_from = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(5000ms);
  const auto moving_to = std::chrono::steady_clock::now();
  const std::string moving_status = share_status_text(*session);

  // The screen stands still: the picture of the source and nothing else.
  moving_picture.reset();
  auto player = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/bin/ffplay", "-loglevel", "quiet", "-fs", "-noborder", "-an", still.string()},
      display.env(), folder / "ffplay-still.log");
  // The player takes its time to start on a busy machine: the screen stands
  // still once nothing but key frames has come for a while.
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(200ms);
    auto so_far = frames_for(*service_, boris_id);
    auto last_change = std::find_if(so_far.rbegin(), so_far.rend(), [](const auto& f) { return !f.key; });
    if (last_change != so_far.rend() && std::chrono::steady_clock::now() - last_change->at > 2500ms) break;
  }
  const auto still_from = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(5500ms);
  const auto still_to = std::chrono::steady_clock::now();
  const std::string status = share_status_text(*session);
  session.reset();

  auto frames = frames_for(*service_, boris_id);
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(frames[0].key);
  EXPECT_GE(frames[0].at, moving_from - 200ms);
  EXPECT_NE(status.find("1080p"), std::string::npos) << status;

  // Moving: pictures keep coming over the last 4 s of the moving picture. How
  // many a second a quiet machine gets is the timed run's figure
  // (scripts/bench.sh); here it is only printed, as a busy machine halves it.
  std::size_t moving_end = 0, counted = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].at <= moving_to) moving_end = i + 1;
    if (frames[i].at > moving_to - 4s && frames[i].at <= moving_to) ++counted;
  }
  const double fps = double(counted) / 4.0;
  EXPECT_GE(counted, 8u) << moving_status;
  const auto moving = folder / "moving.h264";
  write_stream(moving, frames, 0, moving_end);
  auto probe = run_tool({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                         "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", moving.string()},
                        display.env(), 60s);
  ASSERT_EQ(probe.status, 0) << probe.out;
  EXPECT_EQ(probe.out.substr(0, probe.out.find('\n')), "h264,1920,1080," + std::to_string(moving_end)) << probe.out;
  auto first = run_tool({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-read_intervals", "%+#1",
                         "-show_entries", "frame=key_frame,pict_type", "-of", "csv=p=0", moving.string()},
                        display.env(), 60s);
  EXPECT_EQ(first.out.substr(0, first.out.find('\n')), "1,I") << first.out;

  // Still: key frames at most 2 s apart, and nothing but them once the screen stood still.
  std::vector<std::chrono::steady_clock::time_point> keys;
  std::size_t others = 0, last_key = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].at < still_from || frames[i].at > still_to) continue;
    if (frames[i].key) {
      keys.push_back(frames[i].at);
      last_key = i;
    } else {
      ++others;
    }
  }
  ASSERT_GE(keys.size(), 2u);
  for (std::size_t i = 1; i < keys.size(); ++i) EXPECT_LE(keys[i] - keys[i - 1], 2300ms);
  EXPECT_LE(keys.front() - still_from, 2300ms);
  EXPECT_EQ(others, 0u);

  // Close to the source: luma PSNR of the last still frame against the picture shown.
  const auto still_stream = folder / "still.h264", last = folder / "last.png";
  write_stream(still_stream, frames, last_key, last_key + 1);
  ASSERT_EQ(run_tool({"/usr/bin/ffmpeg", "-y", "-loglevel", "error", "-i", still_stream.string(), "-frames:v", "1",
                      last.string()},
                     display.env(), 60s)
                .status,
            0);
  auto psnr = run_tool({"/usr/bin/ffmpeg", "-loglevel", "info", "-i", last.string(), "-i", still.string(), "-lavfi",
                        "[0:v]format=yuv444p[a];[1:v]format=yuv444p[b];[a][b]psnr", "-f", "null", "-"},
                       display.env(), 60s);
  std::smatch match;
  ASSERT_TRUE(std::regex_search(psnr.out, match, std::regex("PSNR y:([0-9.]+)"))) << psnr.out;
  const double y = std::stod(match[1]);
  EXPECT_GE(y, 35.0);
  std::ofstream(folder / "figures.txt") << "fps " << fps << "\nluma psnr " << y << "\nkey frames " << keys.size()
                                        << "\n";
  std::printf("share e2e: %.1f fps (%s), luma PSNR %.2f dB, %zu frames\n", fps, moving_status.c_str(), y,
              frames.size());
}
