// Cameras: the V4L2 capture devices of the machine and a synthetic camera
// for machines (and tests) without one. A camera is opened in the mode
// closest to a wish, streams through memory-mapped buffers, and hands out
// frames in the pixel format it delivers; non-JPEG frames are turned into
// BGRA here, JPEG frames are left to the program's checked image decoder.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The pixel formats this program reads.
enum class CameraPixelFormat { mjpeg, yuyv, nv12, rgb24, bgr24 };

// No side of a camera picture may exceed this: a driver or a synthetic
// format that claims more is refused before any buffer is sized from it.
constexpr std::uint32_t CAMERA_MAX_SIDE = 16384;
// The text of a camera that another stream (or program) holds.
inline constexpr const char* CAMERA_BUSY_TEXT = "Камера недоступна";
inline constexpr const char* CAMERA_NO_PICTURE_TEXT = "Нет изображения";
// The id of the synthetic camera; "synthetic:yuyv" and the like offer one format only.
inline constexpr const char* SYNTHETIC_CAMERA_ID = "synthetic";

struct CameraDevice {
  std::string name;  // human-readable
  std::string id;    // the device node, or the synthetic camera's id
};

struct CameraMode {
  CameraPixelFormat format = CameraPixelFormat::mjpeg;
  std::uint32_t width = 0, height = 0;
  std::uint32_t fps = 0;
  bool operator==(const CameraMode&) const = default;
};

// What to open: the mode closest to width x height at fps (nearest size,
// then nearest rate, MJPEG on a tie), or, with `any`, the camera's first mode.
struct CameraRequest {
  bool any = false;
  std::uint32_t width = 0, height = 0, fps = 0;
};

struct CameraFrame {
  CameraPixelFormat format = CameraPixelFormat::mjpeg;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> bytes;
};

class Camera {
 public:
  virtual ~Camera() = default;
  virtual CameraMode mode() const = 0;
  // Starts streaming; CAMERA_BUSY_TEXT when another stream holds the device.
  virtual bool start(std::string& error) = 0;
  virtual void stop() = 0;
  // The next frame, waiting for it; false with `error` when none comes.
  virtual bool read_frame(CameraFrame& frame, std::string& error) = 0;
  // Ends a read_frame that waits, and makes every later one fail at once.
  // Any thread may call it while the camera lives: a stopping share must not
  // sit out the device's wait.
  virtual void interrupt() = 0;
};

// Capture devices in device-node order; the synthetic camera when there is none.
std::vector<CameraDevice> list_cameras();
// Opens (does not start) a camera by id in the mode the request picks; none with `error` set.
std::unique_ptr<Camera> open_camera(const std::string& id, const CameraRequest& request, std::string& error);

// The mode a request picks among the modes a camera offers.
std::optional<CameraMode> choose_camera_mode(const std::vector<CameraMode>& modes, const CameraRequest& request);

// A non-JPEG frame as BGRA (alpha 255, rows packed); false when the frame is
// shorter than its format and size need, or a side is 0 or above the cap.
bool decode_camera_frame_bgra(const CameraFrame& frame, std::vector<std::uint8_t>& bgra);

// The picture the synthetic camera shows at w x h, as BGRA: eight colour bars
// over a row of black and white squares. Every format it delivers decodes to
// exactly this (JPEG within its loss).
std::vector<std::uint8_t> synthetic_camera_picture(std::uint32_t w, std::uint32_t h);
