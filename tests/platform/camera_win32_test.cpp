// Cameras on Windows: the Media Foundation list (empty under Wine, which has
// no capture device, so the synthetic camera stands in), Media Foundation's
// start-up and shut-down around it leaving the caller's COM apartment as it
// was, and the packing of the rows a Media Foundation buffer holds.
#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <thread>

#include "platform/camera.h"
#include "platform/camera_internal.h"

namespace {
bool has_synthetic(const std::vector<CameraDevice>& list) {
  return std::any_of(list.begin(), list.end(), [](const CameraDevice& d) { return d.id == SYNTHETIC_CAMERA_ID; });
}

// Runs `body` on a thread of its own (a fresh COM state) and waits for it.
template <class Body>
void on_new_thread(Body body) {
  std::thread(body).join();
}
}  // namespace

TEST(Win32Camera, TheListHoldsTheDevicesOrElseTheSyntheticCamera) {
  const auto list = list_cameras();
  ASSERT_FALSE(list.empty());
  const bool devices =
      std::any_of(list.begin(), list.end(), [](const CameraDevice& d) { return d.id.rfind("mf:", 0) == 0; });
  EXPECT_NE(devices, has_synthetic(list));
  for (const CameraDevice& d : list) EXPECT_FALSE(d.name.empty()) << d.id;
  EXPECT_EQ(list_cameras().size(), list.size());  // a second start-up and shut-down gives the same

  std::string error;
  EXPECT_FALSE(open_camera("mf:\\\\?\\usb#vid_0000&pid_0000#missing", {true}, error));
  EXPECT_EQ(error, "Камера не найдена");
  EXPECT_FALSE(open_camera("mf:", {true}, error));
  EXPECT_FALSE(open_camera("\\\\?\\usb#no-prefix", {true}, error));
  // The synthetic camera is there whatever the list says.
  auto camera = open_camera(SYNTHETIC_CAMERA_ID, {false, 640, 360, 30}, error);
  ASSERT_TRUE(camera) << error;
  ASSERT_TRUE(camera->start(error)) << error;
  CameraFrame frame;
  ASSERT_TRUE(camera->read_frame(frame, error)) << error;
  EXPECT_EQ(frame.width, 640u);
  EXPECT_EQ(frame.height, 360u);
}

TEST(Win32Camera, MediaFoundationLeavesTheCallersApartmentAsItWas) {
  // A thread without COM: nothing is left joined after the list.
  on_new_thread([] {
    EXPECT_FALSE(list_cameras().empty());
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(hr, S_OK);  // S_FALSE or RPC_E_CHANGED_MODE would mean a join left behind
    if (SUCCEEDED(hr)) CoUninitialize();
  });
  // A window thread in its single-threaded apartment keeps it, joined once.
  on_new_thread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_FALSE(list_cameras().empty());
    std::string error;
    EXPECT_FALSE(open_camera("mf:missing", {true}, error));
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    // Joined no more: the next join is a first one again.
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(hr, S_OK);
    if (SUCCEEDED(hr)) CoUninitialize();
  });
}

TEST(Win32Camera, BufferRowsArePackedFromTheirStride) {
  using F = CameraPixelFormat;
  // Rows of 6 bytes (two 3-byte pixels, or three 2-byte YUYV pixels) 8 bytes apart.
  const std::vector<std::uint8_t> padded{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  const std::vector<std::uint8_t> top_down{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<std::uint8_t> bottom_up{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
  const std::vector<std::uint8_t> nv12{1, 2, 0, 3, 4, 0, 5, 6, 0};  // 2 x 2: two Y rows, one UV row, stride 3
  struct Case {
    const char* what;
    const std::vector<std::uint8_t>& bytes;
    std::size_t length;
    std::ptrdiff_t stride;
    F format;
    std::uint32_t w, h;
    std::optional<std::vector<std::uint8_t>> packed;
  } cases[] = {
      {"padded rows", padded, padded.size(), 8, F::bgr24, 2, 2, top_down},
      {"the last row needs no padding", padded, 14, 8, F::bgr24, 2, 2, top_down},
      {"one byte short", padded, 13, 8, F::bgr24, 2, 2, std::nullopt},
      {"packed already", top_down, top_down.size(), 0, F::yuyv, 3, 2, top_down},
      {"bottom-up RGB", bottom_up, bottom_up.size(), -6, F::bgr24, 2, 2, top_down},
      {"bottom-up and padded", padded, padded.size(), -8, F::rgb24, 2, 2, bottom_up},
      {"a stride shorter than a row", top_down, top_down.size(), 5, F::bgr24, 2, 2, std::nullopt},
      {"NV12 planes share the stride", nv12, nv12.size(), 3, F::nv12, 2, 2,
       std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}},
      {"NV12 is never bottom-up", nv12, nv12.size(), -3, F::nv12, 2, 2, std::nullopt},
      {"JPEG has no rows", top_down, top_down.size(), 0, F::mjpeg, 2, 2, std::nullopt},
      {"no size", top_down, top_down.size(), 0, F::yuyv, 0, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> out;
    const bool ok = pack_camera_rows(c.bytes.data(), c.length, c.stride, c.format, c.w, c.h, out);
    ASSERT_EQ(ok, c.packed.has_value());
    if (ok) {
      EXPECT_EQ(out, *c.packed);
    }
  }
}
