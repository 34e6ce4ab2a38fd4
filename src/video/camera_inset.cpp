/*
 * Captures a camera for the inset over a share and hands its pictures on. Starting an inset puts a
 * new CompositionCamera into the session and launches a detached thread, which opens the camera,
 * converts frames to BGRA and swaps the newest into that shared object. Control comes back through
 * flags: the thread asks inset_rate around each frame and ends once the session is gone or not
 * running, or the inset is stopped. Where both locks are held, the session's camera lock is taken
 * before the inset's own.
 */
#include "video/camera_inset.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <libyuv/convert_argb.h>

#include "media/image_decode.h"
#include "media/mjpeg_huffman.h"

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto CAMERA_RETRY_DELAY = 350ms;  // a camera just let go of may still be held this long
constexpr std::uint32_t INSET_CAMERA_HEIGHT = 360, INSET_CAMERA_FPS = 30;
constexpr std::uint32_t INSET_PREVIEW_RATE = 8;  // pictures a second while only the preview watches
// Slightly less than a full interval, so a frame that comes a little early is kept: at 30 a second
// the wait is 31.3 ms instead of 33.3, and a frame after 32 ms still passes.
constexpr double FRAME_INTERVAL_SHARE = 0.94;
// Camera pictures are bounded by side as well as by the decoder's memory.
constexpr ImageLimits CAMERA_JPEG_LIMITS{CAMERA_MAX_SIDE, CAMERA_MAX_SIDE, 536'870'912};

// How fast the inset should publish: none when it must end.
std::optional<std::uint32_t> inset_rate(const std::weak_ptr<ScreenSessionState>& weak, const CompositionCamera& inset,
                                        std::uint32_t fps) {
  // The two idle answers differ: none ends the thread, while 0 keeps the camera open and read but
  // publishes nothing, so a paused or unwatched share resumes without reopening the device.
  auto s = weak.lock();
  if (!s || !s->running.load() || inset.stop.load()) return std::nullopt;
  if (s->paused.load()) return 0u;
  if (s->has_viewers.load()) return std::min<std::uint32_t>(fps, 30);
  if (s->preview_only.load() || s->preview_wanted.load()) return INSET_PREVIEW_RATE;
  return 0u;
}

std::optional<std::string> run_camera_capture(const std::string& camera_id, std::uint32_t height, std::uint32_t fps,
                                              const std::weak_ptr<ScreenSessionState>& state,
                                              CompositionCamera& inset) {
  if (!inset_rate(state, inset, fps)) return std::nullopt;
  std::string error;
  auto camera = request_camera_format(height, fps, camera_id, error);
  if (!camera) {
    std::this_thread::sleep_for(CAMERA_RETRY_DELAY);
    if (!inset_rate(state, inset, fps)) return std::nullopt;
    camera = request_camera_format(height, fps, camera_id, error);
    if (!camera) return error;
  }
  // Set a second back so that the first frame passes the interval test; the longest wait, at 8 a
  // second, is 117.5 ms.
  auto last = Clock::now() - 1s;
  CameraFrame frame;
  for (;;) {
    if (!inset_rate(state, inset, fps)) break;
    if (!camera->read_frame(frame, error)) return error;
    auto rate = inset_rate(state, inset, fps);
    if (!rate) break;
    const auto now = Clock::now();
    if (*rate == 0 || now - last < std::chrono::duration<double>(FRAME_INTERVAL_SHARE / *rate)) continue;
    last = now;
    auto picture = std::make_shared<CameraPicture>();
    if (auto e = convert_camera_frame(frame, *picture)) return e;
    picture->taken = Clock::now();
    // Conversion takes time, so the state is asked again: a pause or stop noticed here drops the
    // picture instead of publishing it.
    rate = inset_rate(state, inset, fps);
    if (!rate) break;
    if (*rate == 0) continue;
    {
      // Each picture is a new object and only the pointer changes under the lock, so a reader
      // holding the previous one keeps it intact and does not wait for a conversion.
      std::lock_guard held(inset.lock);
      inset.newest = std::move(picture);
    }
    inset.new_frame = true;
  }
  camera->stop();
  return std::nullopt;
}

void run_composition_thread(std::string camera_id, std::weak_ptr<ScreenSessionState> state,
                            std::shared_ptr<CompositionCamera> inset) {
  std::optional<std::string> result;
  try {
    result = run_camera_capture(camera_id, INSET_CAMERA_HEIGHT, INSET_CAMERA_FPS, state, *inset);
  } catch (...) {
    // An exception leaving the thread's function would end the whole process, so it is turned into
    // an ordinary failure.
    result = "Источник видео недоступен";
  }
  {
    std::lock_guard held(inset->lock);
    inset->newest.reset();
  }
  // An error after a requested stop is of no interest; otherwise the failure is flagged for the
  // status text and the session is told that something changed.
  if (result && !inset->stop.load()) {
    inset->failed = true;
    inset->new_frame = true;
    if (auto s = state.lock()) s->changed = true;
  }
}
}  // namespace

std::unique_ptr<Camera> request_camera_format(std::uint32_t height, std::uint32_t fps, const std::string& camera_id,
                                              std::string& error) {
  CameraRequest wish{false, height * 16 / 9, height, fps};
  auto camera = open_camera(camera_id, wish, error);
  // The fallback covers only opening. A camera that opens but does not start gives null, and
  // run_camera_capture then repeats both steps once after its delay.
  if (!camera) camera = open_camera(camera_id, CameraRequest{true}, error);
  if (!camera) return nullptr;
  if (!camera->start(error)) return nullptr;
  return camera;
}

std::optional<std::string> convert_camera_frame(const CameraFrame& frame, CameraPicture& picture) {
  if (frame.format == CameraPixelFormat::mjpeg) {
    const auto jpeg = with_standard_huffman_tables(frame.bytes);
    auto image = decode_image_bytes(jpeg, CAMERA_JPEG_LIMITS, ImageFormat::jpeg);
    if (!image || image->width <= 0 || image->height <= 0) return std::string(CAMERA_NO_PICTURE_TEXT);
    const auto w = std::uint32_t(image->width), h = std::uint32_t(image->height);
    picture.bgra.resize(std::size_t(w) * h * 4);
    // RGBA in memory is libyuv's "ABGR"; BGRA is its "ARGB".
    libyuv::ABGRToARGB(image->rgba.data(), int(w) * 4, picture.bgra.data(), int(w) * 4, int(w), int(h));
    picture.width = w;
    picture.height = h;
    return std::nullopt;
  }
  if (!decode_camera_frame_bgra(frame, picture.bgra)) return std::string(CAMERA_NO_PICTURE_TEXT);
  picture.width = frame.width;
  picture.height = frame.height;
  return std::nullopt;
}

std::vector<ShareSource> list_camera_sources() {
  std::vector<ShareSource> out;
  for (CameraDevice& device : list_cameras()) {
    ShareSource source;
    source.kind = 2;
    source.name = std::move(device.name);
    source.camera_id = std::move(device.id);
    out.push_back(std::move(source));
  }
  return out;
}

void release_composition_inset(CompositionInset& inset) {
  if (!inset.camera) return;
  // The thread may be past its last check and publish once more after the clearing below; it
  // clears the picture again itself when it ends.
  inset.camera->stop = true;
  std::lock_guard held(inset.camera->lock);
  inset.camera->newest.reset();
}

void start_composition_camera(const std::shared_ptr<ScreenSessionState>& state, const ShareSource& camera,
                              const PipLayout& layout) {
  if (camera.kind != 2 || !state) return;
  auto inset = std::make_shared<CompositionCamera>();
  {
    std::lock_guard held(state->camera_lock);
    if (state->inset) release_composition_inset(*state->inset);
    // A replaced inset keeps its own object with the stop flag set, so the old thread cannot
    // publish into the new one.
    state->inset = CompositionInset{camera.name, inset};
    state->layout = layout;
  }
  state->generation.fetch_add(1);
  state->changed = true;
  // The weak pointer keeps a camera thread from prolonging the life of a finished session; the
  // inset is shared, so the thread can use it after it has been replaced.
  std::thread(run_composition_thread, camera.camera_id, std::weak_ptr<ScreenSessionState>(state), inset).detach();
}

void start_composition_camera(CaptureSession& session, const ShareSource& camera, const PipLayout& layout) {
  start_composition_camera(session.state, camera, layout);
}

void set_pip_layout(CaptureSession& session, const PipLayout& layout) {
  ScreenSessionState& s = *session.state;
  std::lock_guard held(s.camera_lock);
  if (!s.inset) return;
  s.layout = layout;
  // Raised without a new picture, so that a moved or resized inset counts as news even while the
  // camera delivers nothing.
  if (s.inset->camera) s.inset->camera->new_frame = true;
}

void stop_composition_camera(CaptureSession& session) {
  ScreenSessionState& s = *session.state;
  {
    std::lock_guard held(s.camera_lock);
    if (s.inset) release_composition_inset(*s.inset);
    s.inset.reset();
    s.generation.fetch_add(1);
  }
  {
    std::lock_guard held(s.preview_lock);
    s.preview.reset();
  }
  s.changed = true;
}

std::optional<CompositionCameraStatus> composition_camera_status(const CaptureSession& session) {
  ScreenSessionState& s = *session.state;
  std::lock_guard held(s.camera_lock);
  if (!s.inset) return std::nullopt;
  CompositionCameraStatus out;
  out.layout = s.layout;
  const auto& camera = s.inset->camera;
  out.failed = camera && camera->failed.load();
  bool has_picture = false;
  if (camera) {
    std::lock_guard inner(camera->lock);
    has_picture = camera->newest != nullptr;
  }
  // Failure wins over a picture, and a picture over the wait. After a pause the last picture
  // stays, so the name is shown rather than the waiting text.
  out.text = out.failed    ? std::string(CAMERA_BUSY_TEXT)
             : has_picture ? s.inset->camera_name
                           : "Ожидаем · " + s.inset->camera_name;
  return out;
}
