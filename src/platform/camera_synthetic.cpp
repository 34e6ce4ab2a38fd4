// The synthetic camera: a fixed picture delivered at the mode's rate in any
// of the formats the program reads, with a real camera's habits where they
// matter to the reader: JPEG frames without Huffman tables, and a device
// that only one stream can hold at a time.
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include <stb/stb_image_write.h>
#include <libyuv/convert_argb.h>

#include "platform/camera.h"
#include "platform/camera_internal.h"

namespace {
using Clock = std::chrono::steady_clock;

// Produces a still test picture, colour bars above a checkerboard, and hands it out as camera
// frames at a steady rate. open_synthetic_camera turns an id and a request into a mode and a
// camera object; start() claims the id and renders the frame once, and read_frame() then only
// waits and copies. The YUV formats take their colours straight from the palette, while RGB, BGR
// and JPEG go through the BGRA picture. Claimed ids sit in a process-wide set under its own lock.
struct Yuv {
  std::uint8_t y, u, v;
};
// Colour bars at 75 % (BT.601, studio range): white, yellow, cyan, green,
// magenta, red, blue, black; then the squares' white and black.
constexpr std::array<Yuv, 10> PALETTE{{{180, 128, 128},
                                       {162, 44, 142},
                                       {131, 156, 44},
                                       {112, 72, 58},
                                       {84, 184, 198},
                                       {65, 100, 212},
                                       {35, 212, 114},
                                       {16, 128, 128},
                                       {235, 128, 128},
                                       {16, 128, 128}}};
// Because 16 is even, both pixels of a YUYV pair and all four of an NV12 chroma block lie in one
// colour, so sharing u and v among them loses nothing.
constexpr std::uint32_t BLOCK = 16;  // every edge of the picture falls on a multiple

// Which palette entry covers (x, y) of a w x h picture.
std::size_t region(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  // The bars fill the top three quarters, rounded down to whole blocks: for h = 180, 135 becomes
  // 128. The min term still gives a very low picture one block of bars, or its full height if it
  // has under 16 rows.
  const std::uint32_t bars_bottom = std::max<std::uint32_t>(h * 3 / 4 / BLOCK * BLOCK, std::min(h, BLOCK));
  if (y >= bars_bottom) return ((x / BLOCK + y / BLOCK) % 2) ? 9 : 8;
  const std::uint32_t blocks = (w + BLOCK - 1) / BLOCK;
  // Scales the block column to 8 bars: at w = 320 there are 20 blocks, so x = 100 is block 6, and
  // 6 * 8 / 20 gives bar 2, cyan.
  return std::min<std::uint32_t>(7, (x / BLOCK) * 8 / blocks);
}

// The BGRA value of each palette entry, as the YUV readers decode it.
const std::array<std::uint32_t, PALETTE.size()>& palette_bgra() {
  static const auto table = [] {
    std::array<std::uint32_t, PALETTE.size()> out{};
    for (std::size_t i = 0; i < PALETTE.size(); ++i) {
      const std::uint8_t nv12[6] = {PALETTE[i].y, PALETTE[i].y, PALETTE[i].y, PALETTE[i].y, PALETTE[i].u, PALETTE[i].v};
      std::uint32_t bgra[4];
      libyuv::NV12ToARGB(nv12, 2, nv12 + 4, 2, reinterpret_cast<std::uint8_t*>(bgra), 8, 2, 2);
      out[i] = bgra[0];
    }
    return out;
  }();
  return table;
}

// Takes out every "define Huffman tables" segment before the first scan, as
// many webcams send their frames.
std::vector<std::uint8_t> without_huffman_tables(const std::vector<std::uint8_t>& jpeg) {
  // The input has to open with the two-byte start-of-image marker, which has no length field.
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  std::size_t i = 2;
  while (i + 4 <= jpeg.size()) {
    const std::uint8_t marker = jpeg[i + 1];
    // The big-endian length counts its own two bytes but not the marker's, hence the step of 2 +
    // length: bytes 01 A2 mean 418, so the next segment starts 420 further on.
    const std::size_t length = (std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
    // Entropy-coded data follows the scan header and can't be walked by lengths, so the rest is
    // copied whole below.
    if (marker == 0xDA) break;
    if (marker != 0xC4) out.insert(out.end(), jpeg.begin() + i, jpeg.begin() + std::min(jpeg.size(), i + 2 + length));
    i += 2 + length;
  }
  if (i < jpeg.size()) out.insert(out.end(), jpeg.begin() + i, jpeg.end());
  return out;
}

std::vector<std::uint8_t> synthetic_frame(CameraPixelFormat format, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> out;
  const std::size_t pixels = std::size_t(w) * h;
  switch (format) {
    case CameraPixelFormat::yuyv:
      out.resize(pixels * 2);
      for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; x += 2) {
          const Yuv c = PALETTE[region(x, y, w, h)];
          std::uint8_t* p = out.data() + (std::size_t(y) * w + x) * 2;
          p[0] = c.y, p[1] = c.u, p[2] = c.y, p[3] = c.v;
        }
      break;
    case CameraPixelFormat::nv12:
      // One luma byte per pixel, then a half-height plane of u, v pairs: 320 x 180 takes 57600 +
      // 28800 bytes.
      out.resize(pixels + pixels / 2);
      for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
          const Yuv c = PALETTE[region(x, y, w, h)];
          out[std::size_t(y) * w + x] = c.y;
          if (x % 2 == 0 && y % 2 == 0) {
            std::uint8_t* uv = out.data() + pixels + std::size_t(y / 2) * w + x;
            uv[0] = c.u, uv[1] = c.v;
          }
        }
      break;
    case CameraPixelFormat::rgb24:
    case CameraPixelFormat::bgr24:
    case CameraPixelFormat::mjpeg: {
      const auto bgra = synthetic_camera_picture(w, h);
      std::vector<std::uint8_t> rgb(pixels * 3);
      const bool bgr = format == CameraPixelFormat::bgr24;
      for (std::size_t i = 0; i < pixels; ++i) {
        rgb[i * 3 + 0] = bgra[i * 4 + (bgr ? 0 : 2)];
        rgb[i * 3 + 1] = bgra[i * 4 + 1];
        rgb[i * 3 + 2] = bgra[i * 4 + (bgr ? 2 : 0)];
      }
      if (format != CameraPixelFormat::mjpeg) return rgb;
      std::vector<std::uint8_t> jpeg;
      stbi_write_jpg_to_func(
          [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
          },
          &jpeg, int(w), int(h), 3, rgb.data(), 100);
      return without_huffman_tables(jpeg);
    }
  }
  return out;
}

// The synthetic devices that stream now: like a V4L2 device, one stream at a time.
// A camera inset's thread is detached and may let its camera go while the
// process exits, so the set and its lock are never destroyed.
std::mutex& streaming_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}
// Touch this only with streaming_lock() held. Entries are whole ids, so the plain id and one with
// a format suffix count as separate devices.
std::set<std::string>& streaming() {
  static auto* ids = new std::set<std::string>;
  return *ids;
}

class SyntheticCamera final : public Camera {
 public:
  SyntheticCamera(std::string id, CameraMode mode) : id_(std::move(id)), mode_(mode) {}
  ~SyntheticCamera() override { stop(); }
  CameraMode mode() const override { return mode_; }
  bool start(std::string& error) override {
    if (started_) return true;
    {
      std::lock_guard held(streaming_lock());
      if (!streaming().insert(id_).second) {
        error = CAMERA_BUSY_TEXT;
        return false;
      }
    }
    // Set only once the id is claimed: a camera refused as busy stays unstarted, so its stop()
    // can't erase the id another camera holds.
    started_ = true;
    frame_ = synthetic_frame(mode_.format, mode_.width, mode_.height);
    next_ = Clock::now();
    return true;
  }
  void stop() override {
    if (!started_) return;
    started_ = false;
    std::lock_guard held(streaming_lock());
    streaming().erase(id_);
  }
  bool read_frame(CameraFrame& frame, std::string& error) override {
    if (!started_) {
      error = CAMERA_NO_PICTURE_TEXT;
      return false;
    }
    {
      std::unique_lock held(wait_lock_);
      wake_.wait_until(held, next_, [&] { return interrupted_; });
      if (interrupted_) {
        error = CAMERA_NO_PICTURE_TEXT;
        return false;
      }
    }
    // The next deadline counts from the last one, not from now, so delays don't add up; 30 fps
    // gives steps of 33333 microseconds. After a stall of 5 s the deadline is pulled up to one
    // second ago, so the reader gets about 30 frames without waiting, not 150.
    next_ = std::max(next_ + std::chrono::microseconds(1'000'000 / std::max<std::uint32_t>(mode_.fps, 1)),
                     Clock::now() - std::chrono::seconds(1));
    frame.format = mode_.format;
    frame.width = mode_.width;
    frame.height = mode_.height;
    frame.bytes = frame_;
    return true;
  }

  void interrupt() override {
    std::lock_guard held(wait_lock_);
    interrupted_ = true;
    wake_.notify_all();
  }

 private:
  std::string id_;
  CameraMode mode_;
  bool started_ = false;
  std::mutex wait_lock_;
  std::condition_variable wake_;
  // Guarded by wait_lock_ and never cleared: after interrupt() this object delivers no more
  // frames, even if it is started again.
  bool interrupted_ = false;
  std::vector<std::uint8_t> frame_;
  Clock::time_point next_;
};

std::optional<CameraPixelFormat> format_named(const std::string& name) {
  if (name == "mjpeg") return CameraPixelFormat::mjpeg;
  if (name == "yuyv") return CameraPixelFormat::yuyv;
  if (name == "nv12") return CameraPixelFormat::nv12;
  if (name == "rgb24") return CameraPixelFormat::rgb24;
  if (name == "bgr24") return CameraPixelFormat::bgr24;
  return std::nullopt;
}
}  // namespace

std::vector<std::uint8_t> synthetic_camera_picture(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
  const auto& palette = palette_bgra();
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      std::memcpy(out.data() + (std::size_t(y) * w + x) * 4, &palette[region(x, y, w, h)], 4);
  return out;
}

bool is_synthetic_camera_id(const std::string& id) {
  return id == SYNTHETIC_CAMERA_ID || id.rfind(std::string(SYNTHETIC_CAMERA_ID) + ":", 0) == 0;
}

std::unique_ptr<Camera> open_synthetic_camera(const std::string& id, const CameraRequest& request, std::string& error) {
  std::vector<CameraPixelFormat> formats{CameraPixelFormat::mjpeg, CameraPixelFormat::yuyv, CameraPixelFormat::nv12,
                                         CameraPixelFormat::rgb24, CameraPixelFormat::bgr24};
  if (id != SYNTHETIC_CAMERA_ID) {
    // Expects an id that is_synthetic_camera_id accepts, so skipping the colon stays within the
    // string; an empty or unknown suffix ends as not found.
    auto only = format_named(id.substr(std::strlen(SYNTHETIC_CAMERA_ID) + 1));
    if (!only) {
      error = "Камера не найдена";
      return nullptr;
    }
    formats = {*only};
  }
  std::vector<CameraMode> modes;
  // Every width and height is even, as the YUYV loop and the NV12 chroma plane need. With two
  // rates each this makes 50 modes, or 10 for an id that names a format.
  constexpr std::pair<std::uint32_t, std::uint32_t> SIZES[] = {
      {320, 180}, {640, 360}, {640, 480}, {1280, 720}, {1920, 1080}};
  for (CameraPixelFormat f : formats)
    for (auto [w, h] : SIZES)
      for (std::uint32_t fps : {15u, 30u}) modes.push_back({f, w, h, fps});
  auto mode = choose_camera_mode(modes, request);
  if (!mode) {
    error = "Камера не отдаёт изображение в поддерживаемом формате";
    return nullptr;
  }
  return std::make_unique<SyntheticCamera>(id, *mode);
}
