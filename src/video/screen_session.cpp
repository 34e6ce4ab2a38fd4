#include "video/screen_session.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <variant>

#include "base/latest_slot.h"
#include "ui/text_fit.h"
#include "video/app_audio.h"
#include "video/camera_inset.h"
#include "video/share_encoder.h"
#include "video/video_chunk.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto WAIT_WITH_INSET = 9ms;  // a camera inset brings pictures of its own
constexpr auto WAIT_PLAIN = 80ms;
constexpr auto IDLE_CAPTURE_INTERVAL = 420ms;  // nobody watches: only the preview needs pictures
constexpr auto PREVIEW_ONLY_CAPTURE_INTERVAL = 120ms;
constexpr auto PRESSURE_HOLD = 8s;  // the encoder stays reduced this long after a backed-up queue
constexpr auto INSET_PICTURE_MAX_AGE = 2s;
constexpr std::size_t REQUEST_BACKLOG_LIMIT = 4;  // commands waiting before a frame is held back
constexpr std::uint64_t CAPTURE_MAX_PIXELS = 36'000'000;
constexpr std::uint32_t REDUCED_MAX_HEIGHT = 720, REDUCED_MAX_MBPS = 3;
constexpr std::size_t END_MESSAGE_MAX_CHARS = 140;
constexpr double FRAME_INTERVAL_SHARE = 0.94;  // of 1 / fps: a little early rather than a frame late
constexpr auto CAMERA_RETRY_DELAY = 350ms;     // a camera just let go of may still be held this long

std::atomic<std::uint64_t> next_serial{1};

struct CapturedFrame {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0, height = 0;
  std::uint64_t generation = 0;
};

// The capture's hand-over: one frame, and a newer frame replaces one the
// sender has not taken yet, so a sender that falls behind encodes the newest
// picture instead of one that waited for it. The pixel buffers of replaced
// frames and of frames the sender is done with go back to the capture.
class FrameSlot {
 public:
  // Hands the frame over and gives back a buffer to read the next one into.
  std::vector<std::uint8_t> offer(CapturedFrame&& frame) {
    if (auto back = frames_.put(std::move(frame))) return std::move(back->pixels);
    std::lock_guard held(lock_);
    return std::exchange(spare_, {});
  }
  void give_back(std::vector<std::uint8_t>&& pixels) {
    std::lock_guard held(lock_);
    spare_ = std::move(pixels);
  }
  // A frame, or none after `wait`; `closed` tells that none will come.
  std::optional<CapturedFrame> take(Clock::duration wait, bool& closed) { return frames_.take_for(wait, closed); }
  void close() { frames_.close(); }
  // Frames replaced before the sender took them.
  std::uint64_t dropped() const { return frames_.dropped(); }

 private:
  LatestSlot<CapturedFrame> frames_;
  std::mutex lock_;
  std::vector<std::uint8_t> spare_;
};

ShareQuality read_quality(ScreenSessionState& s) {
  std::lock_guard held(s.quality_lock);
  return s.quality;
}

void set_status(ScreenSessionState& s, std::string text) {
  std::lock_guard held(s.status_lock);
  s.status = std::move(text);
}

// The time between forwarded frames: the share's rate while somebody
// watches, else only what the preview needs.
Clock::duration capture_interval(ScreenSessionState& s) {
  if (s.has_viewers.load()) {
    const double fps = std::max<std::uint32_t>(read_quality(s).fps, 1);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(FRAME_INTERVAL_SHARE / fps));
  }
  return s.preview_only.load() ? Clock::duration(PREVIEW_ONLY_CAPTURE_INTERVAL)
                               : Clock::duration(IDLE_CAPTURE_INTERVAL);
}

// ---- The capture thread ----

struct CaptureThread {
  std::thread thread;
  std::atomic<bool> halt{false};
  std::atomic<bool> ended{false};
  std::optional<std::string> error;  // read after join
};

// Reads pictures at the capture interval and hands them to the slot. Ends
// without an error when the window closes.
void run_capture(ScreenGrabber& grabber, ScreenSessionState& s, FrameSlot& slot, CaptureThread& control) {
  auto last_forwarded = Clock::now() - 2s;
  std::vector<std::uint8_t> pixels;
  while (!control.halt.load()) {
    if (!s.running.load()) break;
    const auto due = last_forwarded + capture_interval(s);
    const auto now = Clock::now();
    if (now < due) {
      std::this_thread::sleep_for(std::min<Clock::duration>(due - now, 20ms));
      continue;
    }
    if (s.paused.load()) {
      std::this_thread::sleep_for(20ms);
      continue;
    }
    std::uint32_t w = 0, h = 0;
    std::string error;
    const std::uint64_t generation = s.generation.load();
    // A picture counts from when it is read, not from when its read ends: a
    // 1080p read takes milliseconds, which would otherwise lengthen every
    // interval and cost a 30 fps share a fifth of its pictures.
    const auto read_at = Clock::now();
    switch (grabber.grab(pixels, w, h, error)) {
      case GrabStatus::closed:
        control.ended = true;
        return;
      case GrabStatus::failed:
        control.error = error;
        control.ended = true;
        return;
      case GrabStatus::unchanged:
        // Nothing new yet: look again in half an interval, so that a picture
        // that changes at the share's rate is not seen one interval late.
        std::this_thread::sleep_for(std::max<Clock::duration>(capture_interval(s) / 2, 5ms));
        continue;
      case GrabStatus::frame:
        break;
    }
    if (w < SHARE_MIN_SIDE || h < SHARE_MIN_SIDE) {
      last_forwarded = read_at;
      continue;
    }
    if (std::uint64_t(w) * h > CAPTURE_MAX_PIXELS) {
      control.error = "Слишком большой источник";
      control.ended = true;
      return;
    }
    last_forwarded = read_at;
    pixels = slot.offer(CapturedFrame{std::move(pixels), w, h, generation});
  }
  control.ended = true;
}

// ---- The sender ----

struct ShareSender {
  std::shared_ptr<ScreenSessionState> state;
  CommandSender requests;
  std::unique_ptr<ShareEncoder> encoder;
  std::vector<std::uint8_t> work;
  Clock::time_point window_start;
  std::uint64_t window_frames = 0, window_bytes = 0;
  Clock::time_point last_preview;
  std::optional<Clock::time_point> pressure_at;
  ShareQuality built;
  bool built_reduced = false;
  // The marks of the last two frames queued; each expires once every chunk
  // of its frame has left (or was dropped). The network may be writing one
  // frame while the next waits: while the older of the two has not left,
  // the path is behind and no picture is encoded.
  std::weak_ptr<const void> in_flight, in_flight_before;
  // A picture was left out for a busy path: the last one goes out once it is
  // free, so a screen that stops moving does not stay behind on the viewers'.
  bool picture_left_out = false;
  DeliveryWindow delivery;
  EncoderRate built_rate, rate;
};

void build_encoder(ShareSender& sender, const ShareQuality& q, bool reduced) {
  const std::uint32_t height = reduced ? std::min(q.height, REDUCED_MAX_HEIGHT) : q.height;
  const std::uint32_t mbps = reduced ? std::min(q.mbps, REDUCED_MAX_MBPS) : q.mbps;
  sender.encoder = configure_h264_encoder(height, q.fps, mbps, q.slides, Clock::now());
  sender.built = q;
  sender.built_reduced = reduced;
  sender.window_start = Clock::now();
  sender.window_frames = sender.window_bytes = 0;
  sender.built_rate = sender.rate = {sender.encoder->codec->rate_fps(), sender.encoder->codec->rate_bits_per_second()};
  sender.delivery = {};
}

// Whether chunks of the frame of `generation` may still go out.
bool may_send(const ScreenSessionState& s, std::uint64_t generation) {
  return s.running.load() && !s.paused.load() && s.generation.load() == generation && s.has_viewers.load();
}

std::optional<std::string> compose_and_send_frame(ShareSender& sender, const CapturedFrame& frame) {
  ScreenSessionState& s = *sender.state;
  const bool preview_only = s.preview_only.load();
  if (!s.running.load() || s.paused.load()) return std::nullopt;
  if (preview_only ? !s.preview_wanted.load() : !(s.has_viewers.load() || s.preview_wanted.load())) return std::nullopt;
  const std::uint64_t generation = s.generation.load();
  if (frame.generation != generation) return std::nullopt;

  auto crop = crop_pixels(s.crop, frame.width, frame.height);
  if (!crop) {
    if (sender.encoder) sender.encoder->force_key = true;
    return std::nullopt;
  }

  std::shared_ptr<const CameraPicture> inset_picture;
  PipLayout layout;
  {
    std::lock_guard held(s.camera_lock);
    if (s.inset && s.inset->camera) {
      CompositionCamera& camera = *s.inset->camera;
      camera.new_frame = false;
      std::lock_guard inner(camera.lock);
      if (camera.newest && Clock::now() - camera.newest->taken > INSET_PICTURE_MAX_AGE) camera.newest.reset();
      inset_picture = camera.newest;
      layout = s.layout;
    }
  }

  std::span<const std::uint8_t> picture(frame.pixels);
  std::uint32_t W = frame.width, H = frame.height;
  if (inset_picture || !s.crop.whole()) {
    sender.work.resize(std::size_t(crop->width) * crop->height * 4);
    const std::size_t row = std::size_t(crop->width) * 4;
    const std::uint8_t* src = frame.pixels.data() + (std::size_t(crop->y) * frame.width + crop->x) * 4;
    if (crop->width == frame.width) {
      std::memcpy(sender.work.data(), src, row * crop->height);
    } else {
      for (std::uint32_t y = 0; y < crop->height; ++y)
        std::memcpy(sender.work.data() + y * row, src + std::size_t(y) * frame.width * 4, row);
    }
    W = crop->width;
    H = crop->height;
    picture = sender.work;
  }
  if (inset_picture && inset_picture->width > 0 && inset_picture->height > 0) {
    if (auto place = place_inset(W, H, inset_picture->width, inset_picture->height, layout))
      draw_inset(sender.work, W, H, inset_picture->bgra, inset_picture->width, inset_picture->height, *place,
                 layout.mirror != 0);
  }

  // The local preview, when asked for and due.
  const bool camera_source = s.camera_source.load();
  const bool large = s.preview_large.load();
  const auto preview_every = camera_source ? 65ms : large ? 100ms : preview_only ? 120ms : 200ms;
  const auto now = Clock::now();
  if (now - sender.last_preview >= preview_every && s.preview_wanted.exchange(false)) {
    sender.last_preview = now;
    PreviewFrame preview = fit_preview_frame(picture, W, H, large || preview_only || camera_source);
    bool stored = false;
    {
      std::lock_guard held(s.preview_lock);
      if (s.generation.load() == generation && !s.paused.load()) {
        s.preview = std::move(preview);
        stored = true;
      }
    }
    if (stored && s.preview_ready) s.preview_ready();
  }

  if (preview_only || !s.has_viewers.load()) return std::nullopt;

  const ShareQuality quality = read_quality(s);
  if (s.pressure.exchange(false)) {
    sender.pressure_at = now;
    if (sender.encoder) sender.encoder->force_key = true;
  }
  const bool reduced = sender.pressure_at && now - *sender.pressure_at < PRESSURE_HOLD;
  if (!sender.encoder || !(quality == sender.built) || reduced != sender.built_reduced)
    build_encoder(sender, quality, reduced);

  if (sender.requests.waiting() >= REQUEST_BACKLOG_LIMIT) {
    s.pressure = true;
    return std::nullopt;
  }
  ShareEncoder& encoder = *sender.encoder;
  // The path is behind: this picture is dropped before it is encoded, which
  // keeps the delay down and the receivers' reference chain whole (an
  // encoded frame is never dropped for being late).
  if (!sender.in_flight_before.expired()) {
    ++sender.delivery.path_behind;
    sender.picture_left_out = true;
    return std::nullopt;
  }
  if (s.changed.exchange(false)) encoder.force_key = true;

  EncodeResult result = fit_and_encode_frame(encoder, picture, W, H, now);
  if (auto* error = std::get_if<EncodeError>(&result)) return error->text;
  auto* encoded = std::get_if<EncodedFrame>(&result);
  if (!encoded) return std::nullopt;

  auto chunks = split_video_frame(*encoded, camera_source ? MEDIA_KIND_CAMERA : MEDIA_KIND_SCREEN);
  const auto mark = std::make_shared<const int>(0);
  sender.in_flight_before = std::exchange(sender.in_flight, mark);
  sender.picture_left_out = false;
  for (auto& chunk : chunks) {
    if (!may_send(s, generation)) {
      encoder.force_key = true;
      return std::nullopt;
    }
    NetCommand command(OutgoingVideo(std::move(chunk), mark));
    if (try_send_command(sender.requests, std::move(command)) != SendError::none) {
      encoder.force_key = true;
      return std::nullopt;
    }
  }

  ++sender.window_frames;
  sender.window_bytes += encoded->bytes.size();
  const double t = std::chrono::duration<double>(Clock::now() - sender.window_start).count();
  if (t >= 1.0) {
    set_status(s, share_status_line(sender.built_reduced, unsigned(encoded->height), double(sender.window_frames) / t,
                                    double(sender.window_bytes) * 8.0 / 1'000'000.0 / t));
    sender.delivery.seconds = t;
    sender.delivery.sent = std::uint32_t(sender.window_frames);
    const EncoderRate next = follow_delivery(sender.built_rate, sender.rate, sender.delivery);
    if (!(next == sender.rate)) {
      encoder.codec->set_rate(next.fps, next.bits_per_second);
      sender.rate = next;
    }
    sender.delivery = {};
    sender.window_start = Clock::now();
    sender.window_frames = sender.window_bytes = 0;
  } else if (encoded->frame_id == 1) {
    set_status(s, std::to_string(encoded->width) + " × " + std::to_string(encoded->height) + " · H.264");
  }
  return std::nullopt;
}

// Monitor or window: the capture thread feeds the slot; a still picture is
// sent again as a key frame every 2 s so that late viewers get a picture.
std::optional<std::string> run_display_capture(ShareSender& sender, const ShareSource& source,
                                               const ShareQuality& quality, const UiEventSink& sink) {
  const bool cursor = quality.cursor;
  ScreenSessionState& s = *sender.state;
  std::unique_ptr<ScreenGrabber> grabber;
  std::string error;
  if (source.kind == 1) {
    const std::uint32_t pid = window_process_id(source.window);
    // 0 stands for a window whose process the window system does not know:
    // a window that went away fails the filter.
    if (pid != source.process_id || !is_shareable_window(source.window)) return "Окно закрыто";
    grabber = open_window_grabber(source.window, cursor, error);
  } else if (source.kind == 0) {
    grabber = open_monitor_grabber(source.monitor, cursor, error);
  } else {
    return "Выберите окно или монитор";
  }
  if (!grabber) return error;

  FrameSlot slot;
  CaptureThread capture;
  capture.thread = std::thread([&] {
    run_capture(*grabber, s, slot, capture);
    slot.close();
  });

  // The application's sound, on a thread of its own that never stops the video.
  if (quality.sound && s.running.load())
    start_app_audio_thread(sink, sender.requests, sender.state, source.kind == 1, source.process_id);

  std::optional<std::string> loop_error;
  std::optional<CapturedFrame> last;
  auto last_send = Clock::now();
  std::uint64_t replaced_seen = 0;
  while (s.running.load() && !capture.ended.load()) {
    bool has_inset;
    {
      std::lock_guard held(s.camera_lock);
      has_inset = s.inset.has_value();
    }
    bool closed = false;
    auto frame = slot.take(has_inset ? Clock::duration(WAIT_WITH_INSET) : Clock::duration(WAIT_PLAIN), closed);
    if (closed) break;
    // Pictures the capture replaced while this thread was busy with an older one.
    const std::uint64_t replaced = slot.dropped();
    sender.delivery.encoder_behind += std::uint32_t(replaced - replaced_seen);
    replaced_seen = replaced;
    if (frame) {
      if (auto e = compose_and_send_frame(sender, *frame)) {
        loop_error = e;
        break;
      }
      if (last) slot.give_back(std::move(last->pixels));
      last = std::move(frame);
      last_send = Clock::now();
      continue;
    }
    const bool viewers = s.has_viewers.load();
    const double v = viewers ? std::max<std::uint32_t>(read_quality(s).fps, 1) : 8.0;
    if (!viewers && !s.preview_wanted.load()) continue;
    const auto now = Clock::now();
    const bool key_due = now - last_send >= SHARE_KEY_FRAME_INTERVAL || s.changed.load();
    if (!last || s.paused.load()) continue;
    bool inset_new = false;
    {
      std::lock_guard held(s.camera_lock);
      inset_new = s.inset && s.inset->camera && s.inset->camera->new_frame.load();
    }
    const bool left_out = sender.picture_left_out && sender.in_flight_before.expired();
    if (!key_due && viewers && !inset_new && !left_out) continue;
    if (now - last_send < std::chrono::duration<double>(FRAME_INTERVAL_SHARE / v)) continue;
    if (key_due && sender.encoder) sender.encoder->force_key = true;
    last->generation = s.generation.load();
    if (auto e = compose_and_send_frame(sender, *last)) {
      loop_error = e;
      break;
    }
    last_send = Clock::now();
  }
  capture.halt = true;
  capture.thread.join();
  if (loop_error) return loop_error;
  return capture.error;
}

// A camera as the shared source: its frames are the pictures, read at the
// share's rate while somebody (or the preview) watches.
std::optional<std::string> run_camera_share(ShareSender& sender, const ShareSource& source) {
  ScreenSessionState& s = *sender.state;
  auto rate = [&]() -> std::uint32_t {
    if (s.paused.load() || !(s.has_viewers.load() || s.preview_wanted.load())) return 0;
    return read_quality(s).fps;
  };
  if (!s.running.load()) return std::nullopt;
  const ShareQuality quality = read_quality(s);
  std::string error;
  auto camera = request_camera_format(quality.height, quality.fps, source.camera_id, error);
  if (!camera) {
    {
      std::unique_lock held(s.device_lock);
      s.device_wake.wait_for(held, CAMERA_RETRY_DELAY, [&] { return s.stopping; });
    }
    if (!s.running.load()) return std::nullopt;
    camera = request_camera_format(quality.height, quality.fps, source.camera_id, error);
    if (!camera) return error;
  }
  {
    std::lock_guard held(s.device_lock);
    if (s.stopping) camera->interrupt();
    s.device = camera.get();
  }
  // The handle must never reach a camera that is gone.
  struct DeviceSlot {
    ScreenSessionState& s;
    ~DeviceSlot() {
      std::lock_guard held(s.device_lock);
      s.device = nullptr;
    }
  } slot{s};
  auto last = Clock::now() - 1s;
  CameraFrame frame;
  CameraPicture picture;
  std::optional<std::string> result;
  while (s.running.load()) {
    if (!camera->read_frame(frame, error)) {
      result = error;
      break;
    }
    if (!s.running.load()) break;
    const std::uint32_t r = rate();
    const auto now = Clock::now();
    if (r == 0 || now - last < std::chrono::duration<double>(FRAME_INTERVAL_SHARE / r)) continue;
    last = now;
    if (auto e = convert_camera_frame(frame, picture)) {
      result = e;
      break;
    }
    CapturedFrame captured{std::move(picture.bgra), picture.width, picture.height, s.generation.load()};
    if (auto e = compose_and_send_frame(sender, captured)) {
      result = e;
      break;
    }
    picture.bgra = std::move(captured.pixels);
  }
  camera->stop();
  return result;
}

void run_screen_sender(UiEventSink sink, ShareSource source, ShareQuality quality,
                       std::shared_ptr<ScreenSessionState> state, CommandSender requests, std::uint64_t serial) {
  ShareSender sender;
  sender.state = state;
  sender.requests = std::move(requests);
  sender.window_start = Clock::now();
  sender.last_preview = Clock::now() - 2s;
  enum class End { clean, error, internal } end = End::clean;
  std::string error;
  try {
    // The codec opens at the first picture's size; what can fail here is
    // the capture.
    build_encoder(sender, quality, false);
    auto e = source.kind == 2 ? run_camera_share(sender, source) : run_display_capture(sender, source, quality, sink);
    if (e) {
      end = End::error;
      error = *e;
    }
  } catch (...) {
    end = End::internal;
  }
  sender.encoder.reset();
  sender.work = {};
  if (!state->running.exchange(false)) return;
  std::string message = end == End::internal ? "Источник видео недоступен"
                        : end == End::error ? "Не удалось продолжить показ. " + ellipsize(error, END_MESSAGE_MAX_CHARS)
                                            : "Источник закрыт. Показ остановлен.";
  post_ui_event(sink, nlohmann::json{{"t", "screen_end"}, {"id", serial}, {"message", message}});
}

}  // namespace

CaptureSession::~CaptureSession() {
  if (state) {
    state->running = false;
    {
      std::lock_guard held(state->device_lock);
      state->stopping = true;
      if (state->device) state->device->interrupt();
    }
    state->device_wake.notify_all();
    {
      std::lock_guard held(state->camera_lock);
      if (state->inset) {
        release_composition_inset(*state->inset);
        state->generation.fetch_add(1);
      }
      state->inset.reset();
    }
  }
  if (sender.joinable()) sender.join();
}

std::shared_ptr<CaptureSession> start_screen_share(const ShareSource& source, ShareQuality quality,
                                                   CommandSender requests, UiEventSink sink, bool preview_only,
                                                   const ShareComposition& composition) {
  const bool camera = source.kind == 2;
  if (camera) {
    quality.height = std::min<std::uint32_t>(quality.height, 1080);
    quality.fps = std::min<std::uint32_t>(quality.fps, 30);
    quality.slides = false;
    quality.sound = false;
  }
  auto state = std::make_shared<ScreenSessionState>();
  state->serial = next_serial.fetch_add(1);
  state->crop = composition.crop;
  state->layout = composition.layout;
  state->quality = quality;
  state->preview_only = preview_only;
  state->camera_source = camera;
  state->preview_ready = sink.repaint;
  if (!camera && composition.camera) start_composition_camera(state, *composition.camera, composition.layout);
  auto session = std::make_shared<CaptureSession>();
  session->source_name = source.name;
  session->state = state;
  session->sender =
      std::thread(run_screen_sender, std::move(sink), source, quality, state, std::move(requests), state->serial);
  return session;
}

std::shared_ptr<CaptureSession> start_share_preview(const ShareSource& source, bool cursor, UiEventSink sink,
                                                    const ShareComposition& composition) {
  // A queue of one whose far end is gone: nothing a preview makes can be sent.
  CommandSender nowhere;
  {
    auto [tx, rx] = make_channel<NetCommand>(1);
    nowhere = std::move(tx);
  }
  ShareQuality quality{480, 10, 1, false, cursor, false};
  return start_screen_share(source, quality, std::move(nowhere), std::move(sink), true, composition);
}

void set_share_quality(CaptureSession& session, const ShareQuality& quality) {
  {
    std::lock_guard held(session.state->quality_lock);
    session.state->quality = quality;
  }
  session.state->changed = true;
}

ShareQuality share_quality(const CaptureSession& session) { return read_quality(*session.state); }

void set_share_paused(CaptureSession& session, bool paused) {
  ScreenSessionState& s = *session.state;
  s.paused = paused;
  if (paused) {
    s.generation.fetch_add(1);
    {
      std::lock_guard held(s.camera_lock);
      if (s.inset && s.inset->camera) {
        std::lock_guard inner(s.inset->camera->lock);
        s.inset->camera->newest.reset();
      }
    }
    std::lock_guard held(s.preview_lock);
    s.preview.reset();
  }
  s.changed = true;
}

std::optional<PreviewFrame> take_preview_frame(CaptureSession& session) {
  session.state->preview_wanted = true;
  std::lock_guard held(session.state->preview_lock);
  return std::exchange(session.state->preview, std::nullopt);
}

std::string share_status_text(const CaptureSession& session) {
  ScreenSessionState& s = *session.state;
  if (s.paused.load()) return "Пауза · видео и звук отключены";
  if (s.has_viewers.load()) {
    std::string status;
    {
      std::lock_guard held(s.status_lock);
      status = s.status;
    }
    if (s.app_audio_active.load() && !s.app_audio_muted.load()) status += " · стерео";
    return status;
  }
  return "Ожидаем зрителей · передача приостановлена";
}

bool set_share_has_viewers(CaptureSession& session, bool has_viewers) {
  const bool before = session.state->has_viewers.exchange(has_viewers);
  if (before == has_viewers) return false;
  session.state->changed = true;
  return true;
}

void request_share_key_frame(CaptureSession& session) { session.state->changed = true; }
void signal_share_pressure(CaptureSession& session) { session.state->pressure = true; }

std::string monitor_source_label(int number, int width, int height, const std::string& friendly_name) {
  std::string label =
      "Экран " + std::to_string(number) + "   ·   " + std::to_string(width) + " × " + std::to_string(height);
  if (!friendly_name.empty()) label += "   ·   " + friendly_name;
  return label;
}

std::string share_status_line(bool reduced, unsigned height, double frames_per_second, double megabits_per_second) {
  char line[128];
  // A still picture sends next to nothing: "0 к/с" would read as a stalled
  // share, so a rate below one frame a second is left out.
  const double fps = std::round(frames_per_second);
  if (fps >= 1)
    std::snprintf(line, sizeof line, "%s%up · %.0f к/с · %.1f Мбит/с", reduced ? "авто · " : "", height, fps,
                  megabits_per_second);
  else
    std::snprintf(line, sizeof line, "%s%up · %.1f Мбит/с", reduced ? "авто · " : "", height, megabits_per_second);
  return line;
}

std::vector<ShareSource> list_capture_sources() {
  std::vector<ShareSource> out;
  int number = 0;
  for (const CaptureMonitor& m : list_capture_monitors()) {
    ShareSource source;
    source.kind = 0;
    source.monitor = m.bounds;
    source.name = monitor_source_label(++number, m.bounds.width, m.bounds.height,
                                       m.name_is_technical ? std::string() : m.friendly_name);
    out.push_back(std::move(source));
  }
  for (const CaptureWindow& w : list_capture_windows()) {
    ShareSource source;
    source.kind = 1;
    source.window = w.id;
    source.process_id = w.process_id;
    source.name = w.title;
    out.push_back(std::move(source));
  }
  for (ShareSource& camera : list_camera_sources()) out.push_back(std::move(camera));
  return out;
}
