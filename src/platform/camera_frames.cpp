#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <libyuv/convert_argb.h>

#include "platform/camera.h"
#include "platform/camera_internal.h"

std::optional<CameraMode> choose_camera_mode(const std::vector<CameraMode>& modes, const CameraRequest& request) {
  if (modes.empty()) return std::nullopt;
  if (request.any) return modes.front();
  auto distance = [](std::uint32_t a, std::uint32_t b) { return a > b ? std::uint64_t(a - b) : std::uint64_t(b - a); };
  const CameraMode* best = nullptr;
  auto key = [&](const CameraMode& m) {
    return std::tuple(distance(m.width, request.width) + distance(m.height, request.height),
                      distance(m.fps, request.fps), m.format == CameraPixelFormat::mjpeg ? 0 : 1);
  };
  for (const CameraMode& m : modes)
    if (!best || key(m) < key(*best)) best = &m;
  return *best;
}

bool decode_camera_frame_bgra(const CameraFrame& frame, std::vector<std::uint8_t>& bgra) {
  const std::uint32_t w = frame.width, h = frame.height;
  if (w == 0 || h == 0 || w > CAMERA_MAX_SIDE || h > CAMERA_MAX_SIDE) return false;
  const std::size_t pixels = std::size_t(w) * h;
  std::size_t needed = 0;
  switch (frame.format) {
    case CameraPixelFormat::yuyv:
      if (w % 2) return false;
      needed = pixels * 2;
      break;
    case CameraPixelFormat::nv12:
      if (w % 2 || h % 2) return false;
      needed = pixels + pixels / 2;
      break;
    case CameraPixelFormat::rgb24:
    case CameraPixelFormat::bgr24:
      needed = pixels * 3;
      break;
    case CameraPixelFormat::mjpeg:
      return false;
  }
  if (frame.bytes.size() < needed) return false;
  bgra.resize(pixels * 4);
  const std::uint8_t* src = frame.bytes.data();
  const int W = int(w), H = int(h);
  int result = -1;
  // libyuv's "ARGB" is B, G, R, A in memory; its "RAW" is R, G, B and its
  // "RGB24" B, G, R.
  switch (frame.format) {
    case CameraPixelFormat::yuyv:
      result = libyuv::YUY2ToARGB(src, W * 2, bgra.data(), W * 4, W, H);
      break;
    case CameraPixelFormat::nv12:
      result = libyuv::NV12ToARGB(src, W, src + pixels, W, bgra.data(), W * 4, W, H);
      break;
    case CameraPixelFormat::rgb24:
      result = libyuv::RAWToARGB(src, W * 3, bgra.data(), W * 4, W, H);
      break;
    case CameraPixelFormat::bgr24:
      result = libyuv::RGB24ToARGB(src, W * 3, bgra.data(), W * 4, W, H);
      break;
    case CameraPixelFormat::mjpeg:
      break;
  }
  return result == 0;
}

bool pack_camera_rows(const std::uint8_t* at, std::size_t length, std::ptrdiff_t stride, CameraPixelFormat format,
                      std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& out) {
  if (width == 0 || height == 0 || width > CAMERA_MAX_SIDE || height > CAMERA_MAX_SIDE) return false;
  std::size_t row = 0, rows = height;
  switch (format) {
    case CameraPixelFormat::yuyv:
      row = std::size_t(width) * 2;
      break;
    case CameraPixelFormat::rgb24:
    case CameraPixelFormat::bgr24:
      row = std::size_t(width) * 3;
      break;
    case CameraPixelFormat::nv12:
      // Both planes share the stride; a bottom-up layout has no meaning here.
      if (stride < 0) return false;
      row = width, rows = std::size_t(height) + height / 2;
      break;
    case CameraPixelFormat::mjpeg:
      return false;
  }
  const std::size_t step = stride == 0 ? row : std::size_t(stride < 0 ? -stride : stride);
  if (step < row || length < step * (rows - 1) + row) return false;
  out.resize(row * rows);
  for (std::size_t y = 0; y < rows; ++y) {
    const std::size_t from = stride < 0 ? (rows - 1 - y) * step : y * step;
    std::memcpy(out.data() + y * row, at + from, row);
  }
  return true;
}
